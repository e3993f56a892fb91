#include "engine/sound/oggdatasource.h"

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundstream.h"
#include "engine/sound/vorbissetup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZB50 {

namespace {

constexpr const char* kOggExtension = "ogg";
constexpr int32_t kReadBlock = 16384;
constexpr int kHeaderPackets = 3;
// Untrimmed samples between seek points (the first at the first page after
// the headers): a read from another frame decodes at most this many
// samples, and the page it lands in, before its own.
constexpr uint64_t kSeekPointSamples = 8192;
// An identification header up to its channels and rate.
constexpr long kIdentificationBytes = 16;
constexpr long kNoGranule = -1;
constexpr uint8_t kLacingContinues = 255;

// What the decoder reads: the file itself when the sound streams, or else
// the file's bytes read once into memory.
struct TOggSource {
    std::unique_ptr<TSoundStream> file;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int64_t openedSize = -1;

    // Whether the streamed file's size is no longer what it was opened at.
    bool Resized() const { return file && file->GetSize() != openedSize; }

    int32_t Read(char* buffer, int32_t size) {
        if (file) {
            const int32_t got = file->Read(buffer, size);
            return got > 0 ? got : 0;
        }
        const size_t got = std::min(static_cast<size_t>(size), bytes.size() - position);
        if (got) std::memcpy(buffer, bytes.data() + position, got);
        position += got;
        return static_cast<int32_t>(got);
    }

    bool SeekTo(uint64_t offset) {
        if (file) return file->Seek(static_cast<int64_t>(offset), kSoundSeekStart);
        if (offset > bytes.size()) return false;
        position = static_cast<size_t>(offset);
        return true;
    }

    // Reads the file's whole content into memory; false when it cannot.
    bool ReadIntoMemory() {
        const int64_t size = file->GetSize();
        if (size < 0 || size > INT32_MAX || !file->Seek(0, kSoundSeekStart)) return false;
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const int32_t got = size ? file->Read(bytes.data(), static_cast<int32_t>(size)) : 0;
        // A file that came up short is taken as what it delivered.
        bytes.resize(static_cast<size_t>(std::max(got, 0)));
        file.reset();
        return true;
    }
};

// The pages of a source from an offset on, each with the offset it starts at.
class TPageReader {
public:
    TPageReader() { ogg_sync_init(&mSync); }
    ~TPageReader() { ogg_sync_clear(&mSync); }
    TPageReader(const TPageReader&) = delete;
    TPageReader& operator=(const TPageReader&) = delete;

    bool Start(TOggSource& source, uint64_t offset) {
        ogg_sync_reset(&mSync);
        mOffset = offset;
        return source.SeekTo(offset);
    }

    // False at the end of the bytes.
    bool Next(TOggSource& source, ogg_page& page, uint64_t& at) {
        for (;;) {
            const long result = ogg_sync_pageseek(&mSync, &page);
            if (result > 0) {
                at = mOffset;
                mOffset += static_cast<uint64_t>(result);
                return true;
            }
            if (result < 0) {
                mOffset += static_cast<uint64_t>(-result);
                continue;
            }
            char* buffer = ogg_sync_buffer(&mSync, kReadBlock);
            const int32_t got = buffer ? source.Read(buffer, kReadBlock) : 0;
            if (got <= 0) return false;
            ogg_sync_wrote(&mSync, got);
        }
    }

    // The offset of the next byte not yet handed out.
    uint64_t Offset() const { return mOffset; }

private:
    ogg_sync_state mSync;
    uint64_t mOffset = 0;
};

size_t PacketHash(const ogg_packet& packet) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes)));
}

bool IsIdentification(const ogg_page& page) {
    return page.body_len >= kIdentificationBytes && page.body[0] == 1 &&
           std::memcmp(page.body + 1, "vorbis", 6) == 0;
}

// One stream's headers as the library reads them, and the packets it
// decodes by their block sizes.
struct TVorbisHeaders {
    vorbis_info info;
    vorbis_comment comment;
    int count = 0;
    int modeBits = -1;
    std::vector<unsigned char> identification;

    TVorbisHeaders() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~TVorbisHeaders() {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    TVorbisHeaders(const TVorbisHeaders&) = delete;
    TVorbisHeaders& operator=(const TVorbisHeaders&) = delete;

    bool Complete() const { return count == kHeaderPackets; }

    // False when the library refuses the header.
    bool Take(ogg_packet& packet) {
        if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0) return false;
        if (count == 0) identification.assign(packet.packet, packet.packet + packet.bytes);
        if (count == kHeaderPackets - 1) {
            ogg_packet first{};
            first.packet = identification.data();
            first.bytes = static_cast<long>(identification.size());
            modeBits = VorbisModeBits(first, packet);
            if (modeBits < 0) return false;
        }
        ++count;
        return true;
    }

    // The block size of a packet the decoder takes as audio, or -1. Asked
    // for its size, the library takes a long block's packet that ends before
    // its two window bits, and decoding it, refuses it: such a packet is
    // passed over here, where the samples are counted, and by the decoder.
    long BlockSize(ogg_packet& packet) {
        const long size = vorbis_packet_blocksize(&info, &packet);
        if (size < 0) return -1;
        const bool maybeLong = size == vorbis_info_blocksize(&info, 1);
        if (maybeLong && packet.bytes * 8 < 1 + modeBits + 2) return -1;
        return size;
    }
};

// A place to start decoding from: a page, and the link's untrimmed samples
// before the first sample that decoding from its first packet gives.
struct TSeekPoint {
    uint64_t offset;
    uint64_t samples;
};

} // namespace

struct TVorbisLink {
    uint64_t begin = 0; // its first page
    uint64_t end = 0;   // the next link's first page, or the file's end
    int serial = 0;
    uint64_t skip = 0;   // samples before time zero
    uint64_t frames = 0; // what it plays
    uint64_t first = 0;  // the sound's frame at its start
    std::vector<TSeekPoint> points;
    // Of its header packets as the file was opened: a streamed file changed
    // since (rewritten with other channels, or headers never scanned) is
    // not decoded with what it holds now.
    size_t headerHashes[kHeaderPackets] = {};
};

namespace {

// Walks a file's pages once, counting every link's samples packet by
// packet as the decoder will decode them, and reading its first and last
// granule positions against that count.
class TLinkWalk {
public:
    explicit TLinkWalk(const TString& name) : mName(name) {}
    ~TLinkWalk() { CloseStream(); }

    // What the walk found: the links to play, their layout, and whether the
    // first opened at all.
    std::vector<TVorbisLink> links;
    int32_t channels = 0;
    long rate = 0;
    bool opened = false;

    void Walk(TOggSource& source) {
        TPageReader pages;
        if (!pages.Start(source, 0)) return;
        ogg_page page;
        uint64_t at = 0;
        while (!mStopped && pages.Next(source, page, at))
            Page(page, at);
        if (!mStopped) EndLink(pages.Offset());
    }

private:
    void Page(ogg_page& page, uint64_t at) {
        const int serial = ogg_page_serialno(&page);
        // A file that does not begin a stream at its first page is no Ogg
        // Vorbis file the library opens.
        if (!mBegun && !ogg_page_bos(&page)) {
            mStopped = true;
            return;
        }
        mBegun = true;
        if (ogg_page_bos(&page)) {
            if (mInLink && mData && mSerials.count(serial) == 0) {
                EndLink(at);
                if (mStopped) return;
            }
            if (!mInLink) {
                mInLink = true;
                mLink = TVorbisLink();
                mLink.begin = at;
                mData = false;
                mSerials.clear();
                mCount = TCount();
            }
            mSerials.insert(serial);
            if (!mStream && IsIdentification(page)) OpenStream(serial);
        } else {
            mData = true;
        }
        if (!mStream || serial != mLink.serial || mBroken) return;
        TakePage(page, at);
    }

    void OpenStream(int serial) {
        mStream = true;
        mBroken = false;
        ogg_stream_init(&mState, serial);
        mHeaders = std::make_unique<TVorbisHeaders>();
        mLink.serial = serial;
    }

    void CloseStream() {
        if (mStream) ogg_stream_clear(&mState);
        mStream = false;
        mHeaders.reset();
    }

    void TakePage(ogg_page& page, uint64_t at) {
        TCount& c = mCount;
        const bool continued = ogg_page_continued(&page) != 0;
        const long pageno = ogg_page_pageno(&page);
        // A fresh decoder started at this page takes the packets that begin
        // on it; the walk's stream, going on from the page before, takes the
        // same ones after the packet the page completes, unless the pages
        // disagree on where a packet ends.
        if (mHeaders->Complete() && !c.pending && pageno == c.pageno + 1 && continued == c.midPacket &&
            (mLink.points.empty() || c.samples >= c.pointSamples + kSeekPointSamples)) {
            c.pending = true;
            c.pendingSkip = continued ? 1 : 0;
            c.pendingOffset = at;
        }
        c.pageno = pageno;
        const int segments = page.header[26];
        c.midPacket = segments > 0 && page.header[27 + segments - 1] == kLacingContinues;
        ogg_stream_pagein(&mState, &page);
        ogg_packet packet;
        int result = 0;
        while ((result = ogg_stream_packetout(&mState, &packet)) != 0) {
            if (result < 0) {
                c.pending = false;
                continue;
            }
            if (!mHeaders->Complete()) {
                const size_t hash = PacketHash(packet);
                if (!mHeaders->Take(packet)) {
                    mBroken = true;
                    return;
                }
                mLink.headerHashes[mHeaders->count - 1] = hash;
                continue;
            }
            const bool skipped = c.pending && c.pendingSkip > 0;
            if (skipped) --c.pendingSkip;
            const long block = mHeaders->BlockSize(packet);
            if (block < 0) continue;
            if (c.lastBlock >= 0) c.samples += static_cast<uint64_t>((c.lastBlock + block) / 4);
            c.lastBlock = block;
            c.audio = true;
            if (c.pending && !skipped) {
                mLink.points.push_back({c.pendingOffset, c.samples});
                c.pointSamples = c.samples;
                c.pending = false;
            }
        }
        if (!c.audio) return;
        const int64_t granule = ogg_page_granulepos(&page);
        c.lastPageGranule = granule;
        c.lastPageEos = ogg_page_eos(&page) != 0;
        c.lastPage = at;
        if (granule == kNoGranule) return;
        if (!c.first.known) {
            c.first = {true, granule, c.samples};
            c.firstPage = at;
        } else if (!c.second.known) {
            c.second = {true, granule, c.samples};
        }
        c.previous = c.last;
        c.last = {true, granule, c.samples};
    }

    // Ends the link being walked where the next begins (or the file ends).
    void EndLink(uint64_t end) {
        if (!mInLink) return;
        mInLink = false;
        const int number = static_cast<int>(links.size()) + 1;
        const bool first = links.empty();
        if (!mStream || mBroken || !mHeaders->Complete()) {
            if (!first)
                LogLine(TString::Format("OGG file %s has no Vorbis stream that decodes in its link %d: it plays "
                                        "to that link",
                                        mName.c_str(), number));
            mStopped = true;
            CloseStream();
            return;
        }
        const int32_t linkChannels = mHeaders->info.channels;
        const long linkRate = mHeaders->info.rate;
        CloseStream();
        if (first) {
            channels = linkChannels;
            rate = linkRate;
            opened = true;
        } else if (linkChannels != channels || linkRate != rate) {
            LogLine(TString::Format("OGG file %s changes to %d channels at %ld Hz in its link %d: it plays to "
                                    "that link",
                                    mName.c_str(), linkChannels, linkRate, number));
            mStopped = true;
            return;
        }
        mLink.end = end;
        Trim();
        mLink.first = links.empty() ? 0 : links.back().first + links.back().frames;
        links.push_back(std::move(mLink));
    }

    // The samples before time zero and the end, from the granule positions
    // of the link's first and last pages that tell one.
    void Trim() {
        const TCount& c = mCount;
        uint64_t end = c.samples;
        uint64_t skip = 0;
        if (c.first.known && c.firstPage == c.lastPage) {
            // One page of samples: its position cuts the end, not the start.
            if (c.first.granule >= 0 && static_cast<uint64_t>(c.first.granule) <= c.samples)
                end = static_cast<uint64_t>(c.first.granule);
        } else if (c.first.known) {
            // The first position less the samples of its page's packets is
            // the time of the first sample; before zero, those are dropped.
            // Below zero, a position drops more than its page: a damaged one
            // would silence the sound, so the next position must agree.
            if (c.first.granule < 0 && !c.SecondAgrees()) {
                LogLine(TString::Format("OGG file %s: the granule position of a first page disagrees with "
                                        "its stream: it plays from its start",
                                        mName.c_str()));
            } else if (c.first.granule < 0)
                skip = c.first.samples + static_cast<uint64_t>(-(c.first.granule + 1)) + 1;
            else if (static_cast<uint64_t>(c.first.granule) < c.first.samples)
                skip = c.first.samples - static_cast<uint64_t>(c.first.granule);
            skip = std::min(skip, c.samples);
            // The last page's position cuts its packets' samples, measured
            // from the page before that tells one: a damaged first position
            // leaves the end alone.
            const bool told = c.lastPageGranule != kNoGranule;
            bool agrees = told && c.previous.known && c.last.granule >= c.previous.granule;
            if (agrees) {
                const auto delta =
                    static_cast<uint64_t>(c.last.granule) - static_cast<uint64_t>(c.previous.granule);
                agrees = delta <= c.samples - c.previous.samples;
                if (agrees) end = c.previous.samples + delta;
            }
            if (!agrees && (told || c.lastPageEos))
                LogLine(TString::Format("OGG file %s: the granule position of a last page disagrees with its "
                                        "stream: it plays to its end",
                                        mName.c_str()));
        }
        mLink.skip = skip;
        mLink.frames = end > skip ? end - skip : 0;
    }

    // A page's granule position and the untrimmed samples its packets end at.
    struct TPosition {
        bool known = false;
        int64_t granule = 0;
        uint64_t samples = 0;
    };

    struct TCount {
        uint64_t samples = 0; // untrimmed, after the packets so far
        long lastBlock = -1;
        bool audio = false;
        // The first two pages that tell a position, and the last two.
        TPosition first;
        TPosition second;
        TPosition previous;
        TPosition last;
        uint64_t firstPage = 0;
        // The stream's last page with samples.
        uint64_t lastPage = 0;
        int64_t lastPageGranule = kNoGranule;
        bool lastPageEos = false;
        // The seek point being made, and the page sequence it needs.
        bool pending = false;
        int pendingSkip = 0;
        uint64_t pendingOffset = 0;
        uint64_t pointSamples = 0;
        long pageno = -2;
        bool midPacket = false;

        // Whether the second position is as far on from the first as its
        // samples go, or less (the last page's cut); no second agrees.
        bool SecondAgrees() const {
            if (!second.known) return true;
            if (second.granule < first.granule) return false;
            const auto delta = static_cast<uint64_t>(second.granule) - static_cast<uint64_t>(first.granule);
            return delta <= second.samples - first.samples;
        }
    };

    const TString& mName;
    TVorbisLink mLink;
    TCount mCount;
    std::set<int> mSerials; // of the link's first pages
    bool mBegun = false;
    bool mInLink = false;
    bool mData = false;
    bool mStream = false;
    bool mBroken = false;
    bool mStopped = false;
    ogg_stream_state mState{};
    std::unique_ptr<TVorbisHeaders> mHeaders;
};

// A float sample as the library's own reader turns it to 16 bits.
inline int16_t ToPcm16(float sample) {
#if defined(__SSE2__)
    int value = _mm_cvtsd_si32(_mm_set_sd(static_cast<double>(sample * 32768.f)));
#else
    const double scaled = static_cast<double>(sample * 32768.f);
    int value = scaled >= -2147483648.0 && scaled < 2147483648.0 ? static_cast<int>(std::nearbyint(scaled)) : INT_MIN;
#endif
    if (value > 32767) value = 32767;
    if (value < -32768) value = -32768;
    return static_cast<int16_t>(value);
}

TOggDataSourceBuilder gOggBuilder;

} // namespace

// Decodes one link at a time, from its first page or a seek point.
struct TOggDecoder {
    TString name;
    TOggSource source;
    std::vector<TVorbisLink> links;
    TPageReader pages;
    std::unique_ptr<TVorbisHeaders> headers;
    ogg_stream_state stream{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool streamReady = false;
    bool dspReady = false;
    // Set once the library failed to set a link's decoder up (it keeps what
    // it half built and would decode with it), or the file changed: nothing
    // more is asked of it.
    bool broken = false;
    int link = -1;
    // The link's untrimmed sample that the decoder gives next.
    uint64_t samples = 0;

    ~TOggDecoder() { Clear(); }

    void Clear() {
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        dspReady = false;
        if (streamReady) ogg_stream_clear(&stream);
        streamReady = false;
        headers.reset();
        link = -1;
    }

    // Starts the link's decoding at its first packet; false when it cannot.
    bool Enter(int index) {
        Clear();
        if (broken) return false;
        const TVorbisLink& l = links[static_cast<size_t>(index)];
        if (!pages.Start(source, l.begin)) return false;
        ogg_stream_init(&stream, l.serial);
        streamReady = true;
        headers = std::make_unique<TVorbisHeaders>();
        ogg_packet packet;
        while (!headers->Complete()) {
            const int result = NextPacket(l, packet);
            if (result <= 0) return false;
            if (PacketHash(packet) != l.headerHashes[headers->count]) {
                Changed();
                return false;
            }
            if (!headers->Take(packet)) return false;
        }
        if (vorbis_synthesis_init(&dsp, &headers->info) != 0) {
            broken = true;
            return false;
        }
        vorbis_block_init(&dsp, &block);
        dspReady = true;
        link = index;
        samples = 0;
        return true;
    }

    // The file is not what it was opened as: it is decoded no further.
    void Changed() {
        LogLine(TString::Format("OGG file %s changed since it was opened: it plays no further", name.c_str()));
        broken = true;
    }

    // Goes on decoding from the seek point of the current link.
    bool Jump(const TSeekPoint& point) {
        if (!pages.Start(source, point.offset)) return false;
        ogg_stream_reset_serialno(&stream, links[static_cast<size_t>(link)].serial);
        vorbis_synthesis_restart(&dsp);
        samples = point.samples;
        return true;
    }

    // 1 with a packet of the link, 0 at its end, -1 for a gap.
    int NextPacket(const TVorbisLink& l, ogg_packet& packet) {
        for (;;) {
            const int result = ogg_stream_packetout(&stream, &packet);
            if (result != 0) return result;
            ogg_page page;
            uint64_t at = 0;
            do {
                if (pages.Offset() >= l.end || !pages.Next(source, page, at) || at >= l.end) return 0;
            } while (ogg_page_serialno(&page) != l.serial);
            ogg_stream_pagein(&stream, &page);
        }
    }

    // Decoded samples ready in `pcm`: their count, 0 at the link's end, -1
    // at a gap in its packets.
    int Decode(float**& pcm) {
        const TVorbisLink& l = links[static_cast<size_t>(link)];
        for (;;) {
            const int ready = vorbis_synthesis_pcmout(&dsp, &pcm);
            if (ready > 0) return ready;
            ogg_packet packet;
            const int result = NextPacket(l, packet);
            if (result <= 0) return result;
            if (headers->BlockSize(packet) < 0) continue;
            // The library would cut samples by the packet's position on its
            // own, and only those it still holds; the reads cut them as the
            // walk counted them.
            packet.granulepos = kNoGranule;
            packet.e_o_s = 0;
            if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
        }
    }
};

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() = default;

bool TOggDataSource::Open(const TString& name, bool stream) {
    if (mDecoder) return false;
    std::unique_ptr<TSoundStream> file = OpenSoundStream(name);
    if (!file) file = OpenSoundStream(name + ".ogg");
    if (!file) return false;

    // The library would unpack every setup header of the file on opening it.
    const std::string refusal = VorbisSetupRefusal([&file](char* buffer, int32_t size) {
        const int32_t got = file->Read(buffer, size);
        return got > 0 ? got : 0;
    });
    if (!refusal.empty() || !file->Seek(0, kSoundSeekStart)) {
        LogLine(TString::Format("ERROR: OGG file %s refused: %s", name.c_str(),
                                refusal.empty() ? "it cannot be read again" : refusal.c_str()));
        return false;
    }

    auto decoder = std::make_unique<TOggDecoder>();
    decoder->name = name;
    decoder->source.openedSize = file->GetSize();
    decoder->source.file = std::move(file);
    if (!stream && !decoder->source.ReadIntoMemory()) {
        LogLine(TString::Format("ERROR: cannot read the sound file %s", name.c_str()));
        return false;
    }
    TLinkWalk walk(name);
    walk.Walk(decoder->source);
    if (!walk.opened) {
        LogLine("OGG file could not be opened");
        return false;
    }
    if (walk.channels < 1 || walk.channels > 2 || walk.rate < kMinSourceRate || walk.rate > kMaxSourceRate) {
        LogLine(TString::Format("ERROR: OGG file %s has a format that cannot play (%d channels, %ld Hz)",
                                name.c_str(), walk.channels, walk.rate));
        return false;
    }
    mRate = static_cast<int32_t>(walk.rate);
    mChannels = walk.channels;
    decoder->links = std::move(walk.links);
    if (!decoder->Enter(0)) {
        LogLine(TString::Format("ERROR: OGG file %s cannot be decoded", name.c_str()));
        return false;
    }
    // Reads address the data with 32-bit offsets.
    const uint64_t frameBytes = 2u * static_cast<uint64_t>(mChannels);
    const TVorbisLink& last = decoder->links.back();
    mLength = std::min<uint64_t>(last.first + last.frames, UINT32_MAX / frameBytes) * frameBytes;
    mDecoder = std::move(decoder);
    mName = name;
    mPosition = 0;
    mPositionKnown = true;
    return true;
}

double TOggDataSource::GetDuration() {
    const uint64_t length = mLength;
    if (length == kUnknownSoundLength || mChannels <= 0 || mRate <= 0) return 0.0;
    return static_cast<double>(length) * 0.5 / mChannels / mRate;
}

uint32_t TOggDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (!mDecoder || mDecoder->broken) return 0;
    TOggDecoder& d = *mDecoder;
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(mChannels);
    if (!mPositionKnown || offset != mPosition) {
        mPositionKnown = false;
        // Seek points and links are offsets into the file as it was opened.
        if (d.source.Resized()) {
            d.Changed();
            return 0;
        }
        const uint64_t frame = offset / frameBytes;
        // The link that holds the frame (the last one past the end).
        const auto holder = std::upper_bound(d.links.begin() + 1, d.links.end(), frame,
                                             [](uint64_t f, const TVorbisLink& link) { return f < link.first; });
        const auto index = static_cast<size_t>(holder - d.links.begin()) - 1;
        const TVorbisLink& l = d.links[index];
        const uint64_t target = std::min(frame - l.first, l.frames) + l.skip;
        // The last seek point before the target. Within the link the
        // decoder has set up, it goes back by one too: entering the link
        // again reads its headers again, a megabyte where a picture is in
        // the comments, at every loop.
        const auto after = std::upper_bound(l.points.begin(), l.points.end(), target,
                                            [](uint64_t t, const TSeekPoint& p) { return t < p.samples; });
        const TSeekPoint* point = after != l.points.begin() ? &*(after - 1) : nullptr;
        const bool behind = d.samples > target;
        if (static_cast<int>(index) != d.link || (behind && !point)) {
            if (!d.Enter(static_cast<int>(index))) return 0;
        }
        // Onwards, when the point lies past where the decoder stands.
        if (point && (point->samples > d.samples || d.samples > target) && !d.Jump(*point)) {
            d.Clear();
            return 0;
        }
        mPosition = offset;
        mPositionKnown = true;
    }
    uint32_t written = 0;
    while (written + frameBytes <= size) {
        const uint64_t length = mLength;
        const uint64_t at = uint64_t{mPosition} + written;
        if (at >= length) break;
        const uint64_t frame = at / frameBytes;
        if (d.link < 0) break;
        const TVorbisLink* l = &d.links[static_cast<size_t>(d.link)];
        if (frame >= l->first + l->frames) {
            // On to the next link, from its first packet.
            const int next = d.link + 1;
            if (static_cast<size_t>(next) >= d.links.size()) break;
            if (d.Enter(next)) continue;
            // A link that cannot be decoded ends the sound.
            mLength = at;
            break;
        }
        float** pcm = nullptr;
        const int ready = d.Decode(pcm);
        if (ready < 0) break; // a gap ends what this read delivers
        if (ready == 0) {
            // The packets end before the positions said: the end is here.
            mLength = at;
            break;
        }
        const uint64_t want = frame - l->first + l->skip;
        if (d.samples < want) {
            const auto drop = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(ready), want - d.samples));
            vorbis_synthesis_read(&d.dsp, drop);
            d.samples += static_cast<uint64_t>(drop);
            continue;
        }
        const uint64_t room = std::min<uint64_t>({(size - written) / frameBytes, l->first + l->frames - frame,
                                                  (length - at) / frameBytes, static_cast<uint64_t>(ready)});
        const auto count = static_cast<int>(room);
        auto* out = reinterpret_cast<int16_t*>(destination + written);
        if (mChannels == 1) {
            for (int i = 0; i < count; ++i)
                out[i] = ToPcm16(pcm[0][i]);
        } else {
            for (int i = 0; i < count; ++i) {
                out[2 * i] = ToPcm16(pcm[0][i]);
                out[2 * i + 1] = ToPcm16(pcm[1][i]);
            }
        }
        vorbis_synthesis_read(&d.dsp, count);
        d.samples += static_cast<uint64_t>(count);
        written += static_cast<uint32_t>(count) * frameBytes;
    }
    mPosition += written;
    return written;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Create(const TString& name, bool stream) {
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(name, stream)) return nullptr;
    if (stream) return ogg;
    if (ogg->GetDuration() < kDecodeInMemoryBelowSeconds || GetSettingBool("keepogguncompressed")) {
        // A read that finds the stream shorter than its length leaves the
        // length at its end: decoded again to what it holds.
        auto memory = DecodeToMemory(ogg);
        if (memory && ogg->GetLength() < memory->GetLength()) memory = DecodeToMemory(ogg);
        if (memory && memory->GetLength() == ogg->GetLength()) return memory;
    }
    return ogg;
}

void RegisterOggDataSource() {
    TSoundDataSourceBuilder::Register(kOggExtension, &gOggBuilder);
}

} // namespace ZB50
