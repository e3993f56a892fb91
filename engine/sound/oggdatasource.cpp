#include "engine/sound/oggdatasource.h"

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/oggpagewalk.h"
#include "engine/sound/soundstream.h"
#include "engine/sound/vorbissetup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace ZB50 {

namespace {

constexpr const char* kOggExtension = "ogg";

// While the library opens a file or seeks in it, it may read the file this
// many times over, plus kReadSlackBytes; past that it gets a read error. Its
// searches read 64 KB blocks back from the end and bisect, and each
// block's search goes on to the block's end: a real file costs it some
// 200 KB to open and less to seek. Bytes that only look like pages would
// have it pass them again at every step back, the square of their length.
constexpr uint64_t kReadsPerFileByte = 4;
constexpr uint64_t kReadSlackBytes = 1 << 20;
// The end of a link searched for its last page and the page before.
constexpr int64_t kLastPagesWindow = 65536;
constexpr int64_t kLargestPage = 27 + 255 + 255 * 255;

// What the library reads: the file itself when the sound streams, or else
// the file's bytes read once into memory.
struct TOggSource {
    std::unique_ptr<TSoundStream> file;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    uint64_t fileBytes = 0;
    // Bytes the library may still read, and whether it asked past them.
    uint64_t budget = UINT64_MAX;
    bool overBudget = false;
};

size_t SourceRead(void* ptr, size_t size, size_t count, void* data) {
    auto* source = static_cast<TOggSource*>(data);
    if (size == 0 || count == 0) return 0;
    if (source->budget == 0) {
        // A read error: the library gives up on what it was doing.
        source->overBudget = true;
        errno = EIO;
        return 0;
    }
    const size_t wanted = std::min<uint64_t>({size * count, source->budget, INT32_MAX / size * size});
    size_t got = 0;
    if (source->file) {
        const int32_t read = source->file->Read(ptr, static_cast<int32_t>(wanted));
        got = read > 0 ? static_cast<size_t>(read) : 0;
    } else {
        got = std::min(wanted, source->bytes.size() - source->position);
        if (got) std::memcpy(ptr, source->bytes.data() + source->position, got);
        source->position += got;
    }
    source->budget -= got;
    // Only whole items count; the part of a last item is read again later.
    const size_t remainder = got % size;
    if (remainder) {
        if (source->file)
            source->file->Seek(-static_cast<int64_t>(remainder), kSoundSeekCurrent);
        else
            source->position -= remainder;
    }
    return got / size;
}

int SourceSeek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<TOggSource*>(data);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (source->file) {
        const int origin = whence == SEEK_SET   ? kSoundSeekStart
                           : whence == SEEK_CUR ? kSoundSeekCurrent
                                                : kSoundSeekEnd;
        return source->file->Seek(offset, origin) ? 0 : -1;
    }
    // As a file: a place outside it is an error, and the position stays.
    const auto size = static_cast<ogg_int64_t>(source->bytes.size());
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->position)
                                                  : size;
    if (offset < -base || offset > size - base) return -1;
    source->position = static_cast<size_t>(base + offset);
    return 0;
}

int SourceClose(void* data) {
    delete static_cast<TOggSource*>(data);
    return 0;
}

long SourceTell(void* data) {
    auto* source = static_cast<TOggSource*>(data);
    return static_cast<long>(source->file ? source->file->Tell() : static_cast<int64_t>(source->position));
}

// Reads the file's whole content into the source; false when it cannot.
bool ReadIntoMemory(TOggSource& source) {
    TSoundStream& file = *source.file;
    const int64_t size = file.GetSize();
    if (size < 0 || size > INT32_MAX || !file.Seek(0, kSoundSeekStart)) return false;
    try {
        source.bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t got = size ? file.Read(source.bytes.data(), static_cast<int32_t>(size)) : 0;
    // A file that came up short is taken as what it delivered.
    source.bytes.resize(static_cast<size_t>(std::max(got, 0)));
    source.file.reset();
    return true;
}

TOggDataSourceBuilder gOggBuilder;

} // namespace

struct TOggDecoder {
    OggVorbis_File file;
    TOggSource* source = nullptr; // the file's, closed with it

    // Runs an open or a seek of the library within the read budget; true
    // when the library read past it.
    template <typename Call> bool Budgeted(Call call, int& result) {
        source->budget = kReadsPerFileByte * source->fileBytes + kReadSlackBytes;
        source->overBudget = false;
        result = call();
        source->budget = UINT64_MAX;
        return source->overBudget;
    }
};

namespace {

TString OverBudget(const TString& name, const TOggSource& source, const char* doing) {
    return TString::Format(
        "ERROR: OGG file %s refused: the library read more than %llu bytes of it %s", name.c_str(),
        static_cast<unsigned long long>(kReadsPerFileByte * source.fileBytes + kReadSlackBytes), doing);
}

} // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() {
    // Closes the file or frees the memory image through the close callback.
    if (mDecoder) ov_clear(&mDecoder->file);
}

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
    auto* source = new TOggSource;
    source->file = std::move(file);
    source->fileBytes = static_cast<uint64_t>(std::max<int64_t>(source->file->GetSize(), 0));
    if (!stream && !ReadIntoMemory(*source)) {
        delete source;
        LogLine(TString::Format("ERROR: cannot read the sound file %s", name.c_str()));
        return false;
    }
    decoder->source = source;
    int opened = 0;
    const bool overBudget = decoder->Budgeted(
        [&] {
            return ov_open_callbacks(source, &decoder->file, nullptr, 0,
                                     {&SourceRead, &SourceSeek, &SourceClose, &SourceTell});
        },
        opened);
    // The library takes some read errors while it opens a file as the end of
    // what it was looking for, and opens it half known.
    if (opened != 0 || overBudget) {
        LogLine(overBudget ? OverBudget(name, *source, "to open it")
                           : TString("OGG file could not be opened"));
        // A failed open leaves the source to us.
        if (opened == 0)
            ov_clear(&decoder->file);
        else
            delete source;
        return false;
    }
    mDecoder = std::move(decoder);
    mName = name;

    const vorbis_info* info = ov_info(&mDecoder->file, 0);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < kMinSourceRate ||
        info->rate > kMaxSourceRate) {
        LogLine(TString::Format("ERROR: OGG file %s has a format that cannot play (%d channels, %ld Hz)",
                                name.c_str(), info ? info->channels : 0, info ? info->rate : 0L));
        ov_clear(&mDecoder->file);
        mDecoder.reset();
        return false;
    }
    mRate = static_cast<int32_t>(info->rate);
    mChannels = info->channels;
    const int links = static_cast<int>(std::max<long>(ov_streams(&mDecoder->file), 1));
    for (mLinks = 1; mLinks < links; ++mLinks) {
        const vorbis_info* next = ov_info(&mDecoder->file, mLinks);
        if (!next || next->channels != info->channels || next->rate != info->rate) {
            LogLine(TString::Format("OGG file %s changes to %d channels at %ld Hz in its link %d: it plays to "
                                    "that link",
                                    name.c_str(), next ? next->channels : 0, next ? next->rate : 0L, mLinks + 1));
            break;
        }
    }
    // The links' lengths, unless a granule position the stream contradicts
    // tells one.
    uint64_t samples = 0;
    bool known = true;
    for (int link = 0; link < mLinks && known; ++link) {
        const ogg_int64_t total = ov_pcm_total(&mDecoder->file, link);
        // A link with no samples by its positions comes from a first or last
        // position the stream contradicts: its packets are read to their end.
        known = total > 0 && static_cast<uint64_t>(total) <= UINT32_MAX && LastGranuleAgrees(link);
        samples += known ? static_cast<uint64_t>(total) : 0u;
    }
    // Reads address the data with 32-bit offsets.
    known = known && samples * static_cast<uint64_t>(mChannels) * 2u <= UINT32_MAX;
    mLength = known ? samples * static_cast<uint64_t>(mChannels) * 2u : kUnknownSoundLength;
    if (!known)
        LogLine(TString::Format("OGG file %s: the granule position of a last page disagrees with its stream: "
                                "it plays to its end",
                                name.c_str()));
    const int seek = Seek(0);
    if (seek == OV_EBADLINK || mDecoderBroken) {
        if (seek == OV_EBADLINK)
            LogLine(TString::Format("ERROR: OGG file %s cannot be decoded", name.c_str()));
        ov_clear(&mDecoder->file);
        mDecoder.reset();
        return false;
    }
    mPositionKnown = seek == 0;
    mPosition = 0;
    return true;
}

double TOggDataSource::GetDuration() {
    const uint64_t length = mLength;
    if (length == kUnknownSoundLength || mChannels <= 0 || mRate <= 0) return 0.0;
    return static_cast<double>(length) * 0.5 / mChannels / mRate;
}

bool TOggDataSource::LastGranuleAgrees(int link) {
    OggVorbis_File& vf = mDecoder->file;
    TOggSource& source = *mDecoder->source;
    const vorbis_info* info = ov_info(&vf, link);
    if (!vf.offsets || !vf.dataoffsets || !vf.serialnos || !info) return true;
    // The library's end of the last link is where its last page starts.
    const int64_t begin = vf.dataoffsets[link];
    const int64_t end = vf.offsets[link + 1];
    const int64_t from = std::max(begin, end - kLastPagesWindow);
    const int64_t to = std::min<int64_t>(vf.end, end + kLargestPage);
    if (from >= to || SourceSeek(&source, from, SEEK_SET) != 0) return true;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    TOggPageWalk walk;
    const auto bytes = static_cast<long>(to - from);
    char* buffer = ogg_sync_buffer(&sync, bytes);
    const size_t got = buffer ? SourceRead(buffer, 1, static_cast<size_t>(bytes), &source) : 0;
    if (got > 0) walk.Wrote(sync, static_cast<long>(got));
    struct TPage {
        ogg_int64_t granule;
        int packets;
        // Bytes the sync passed over before it: a damaged page, whose
        // packets cannot be counted.
        bool afterGap;
    };
    std::vector<TPage> pages;
    ogg_page page;
    const unsigned char* expected = nullptr;
    bool gap = false;
    while (walk.PageOut(sync, page) == 1) {
        if (from + (page.header - sync.data) > end) break;
        gap = gap || (expected && page.header != expected);
        expected = page.body + page.body_len;
        if (ogg_page_serialno(&page) == vf.serialnos[link]) {
            pages.push_back({ogg_page_granulepos(&page), ogg_page_packets(&page), gap});
            gap = false;
        }
    }
    ogg_sync_clear(&sync);
    if (pages.empty()) return true;
    // The stream's last page ends its last packet: it must tell a position.
    if (pages.back().granule < 0) return false;
    // Back from the last page to the one before that tells a position; a
    // packet gives at most half a long block.
    const ogg_int64_t last = pages.back().granule;
    int64_t packets = 0;
    // Without a page before in the window, the link's start.
    ogg_int64_t before = 0;
    bool found = from == begin;
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if (it != pages.rbegin() && it->granule >= 0) {
            before = it->granule;
            found = true;
            break;
        }
        packets += it->packets;
        if (it->afterGap) return true;
    }
    if (!found) return true;
    const int64_t most = packets * (vorbis_info_blocksize(const_cast<vorbis_info*>(info), 1) / 2);
    return last >= before && last - before <= most;
}

int TOggDataSource::Seek(uint64_t frame) {
    int seek = 0;
    if (mDecoder->Budgeted([&] { return ov_pcm_seek(&mDecoder->file, static_cast<ogg_int64_t>(frame)); },
                           seek)) {
        // The library stands nowhere known, and would search as long again.
        LogLine(OverBudget(mName, *mDecoder->source, "to seek in it"));
        mDecoderBroken = true;
    }
    if (seek == OV_EBADLINK) mDecoderBroken = true;
    // The start is the first page, taken again without the library's sample
    // search: that search trusts the granule positions, and where they are
    // wild it fails or lands past the start that the decoder tool plays.
    if (frame == 0 && !mDecoderBroken &&
        mDecoder->Budgeted([&] { return ov_raw_seek(&mDecoder->file, 0); }, seek)) {
        LogLine(OverBudget(mName, *mDecoder->source, "to seek in it"));
        mDecoderBroken = true;
    }
    return seek;
}

uint32_t TOggDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (!mDecoder || mDecoderBroken) return 0;
    if (!mPositionKnown || offset != mPosition) {
        const int seek = Seek(offset / (2u * static_cast<uint32_t>(mChannels)));
        if (seek != 0) {
            // Decoding from wherever the decoder stopped would hand out the
            // wrong samples.
            mPositionKnown = false;
            return 0;
        }
        mPosition = offset;
        mPositionKnown = true;
    }
    uint32_t written = 0;
    while (written < size) {
        const uint64_t length = mLength;
        const uint64_t at = uint64_t{mPosition} + written;
        uint32_t room = size - written;
        if (length != kUnknownSoundLength) {
            if (at >= length) break;
            room = static_cast<uint32_t>(std::min<uint64_t>(room, length - at));
        }
        const int ask = static_cast<int>(std::min<uint32_t>(room, INT_MAX));
        int bitstream = 0;
        const long got = ov_read(&mDecoder->file, reinterpret_cast<char*>(destination + written), ask, 0, 2,
                                 1, &bitstream);
        // 0 is the end of the stream; a negative answer is damaged data,
        // which ends what this read delivers.
        if (got == OV_EBADLINK) mDecoderBroken = true;
        // The stream's end: where it falls short of a known length, a first
        // position the stream contradicts told it, and the end is the length.
        if (got == 0 && (length == kUnknownSoundLength || at < length)) mLength = at;
        if (got <= 0) break;
        if (bitstream >= mLinks) {
            // A link in another layout: the sound ends before it.
            std::memset(destination + written, 0, static_cast<size_t>(got));
            if (length == kUnknownSoundLength) mLength = at;
            break;
        }
        written += static_cast<uint32_t>(got);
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
