#include "engine/sound/speexdatasource.h"

#include "engine/platform/log.h"
#include "engine/sound/oggpagewalk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>
#include <vector>

namespace ZB50 {

namespace {

constexpr const char* kSpeexExtension = "spx";
constexpr int32_t kSpeexReadBlock = 200;
constexpr const char kSpeexMagic[] = "Speex";
constexpr const char kWaveSizeTag[] = "WAVESIZE:";
constexpr int32_t kLargestSpeexVersionId = 1;
// The end of the file searched for the last page, a window at a time back
// from the end; each window is read on by the largest page (27 header bytes,
// 255 lacing values of up to 255 bytes each), so a page that starts in it is
// whole.
constexpr int64_t kLastPageWindow = 65536;
constexpr int64_t kLargestPage = 27 + 255 + 255 * 255;
// Every frame the decoder takes from a packet costs at least 5 bits (band
// flag and mode); a packet that runs out still fills its frames with silence.
constexpr uint64_t kMinFrameBits = 5;

TSpeexDataSourceBuilder gSpeexBuilder;

// The decimal number at the start of the bytes, read as atoi reads it but
// within the packet and without overflow; -1 when it is negative.
int64_t ParseLength(const unsigned char* text, long bytes) {
    char digits[32];
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(bytes, 0L)), sizeof digits - 1);
    std::memcpy(digits, text, n);
    digits[n] = '\0';
    errno = 0;
    const long long value = std::strtoll(digits, nullptr, 10);
    if (value < 0) return -1;
    return std::min<long long>(value, INT32_MAX);
}

// Samples a page's packets reach past its granule position, counted from
// the page before's, in the library tool's own arithmetic (64-bit, then kept
// in an int, so a wild granule position wraps as it does there); negated on
// the stream's last page.
int32_t PageSkip(int64_t packetSamples, int32_t frameSize, int64_t granule, int64_t before, bool last) {
    const uint64_t reach = static_cast<uint64_t>(packetSamples) - (static_cast<uint64_t>(granule) -
                                                                  static_cast<uint64_t>(before));
    const int64_t scaled = static_cast<int64_t>(static_cast<uint64_t>(frameSize) * reach) / frameSize;
    const auto skip = static_cast<int32_t>(scaled);
    return last && skip != INT32_MIN ? -skip : skip;
}

} // namespace

struct TSpeexState {
    SpeexBits bits;
    ogg_sync_state sync;
    ogg_stream_state stream;
    SpeexStereoState* stereo = nullptr;
    // A packet taken out to see what follows it, and its bytes.
    ogg_packet stash{};
    std::vector<unsigned char> stashBytes;
    // Counts what the sync checks; the sound ends where that costs too much.
    TOggPageWalk walk;
    TString name;
};

TSpeexDataSource::TSpeexDataSource() : mState(std::make_unique<TSpeexState>()) {
    mState->stereo = speex_stereo_state_init();
    speex_bits_init(&mState->bits);
    ogg_sync_init(&mState->sync);
}

TSpeexDataSource::~TSpeexDataSource() {
    if (mDecoder) speex_decoder_destroy(mDecoder);
    if (mStreamReady) ogg_stream_clear(&mState->stream);
    ogg_sync_clear(&mState->sync);
    speex_bits_destroy(&mState->bits);
    if (mState->stereo) speex_stereo_state_destroy(mState->stereo);
}

bool TSpeexDataSource::Open(const TString& name) {
    if (mFile) return false;
    mFile = OpenSoundStream(name);
    if (!mFile) return false;
    mState->name = name;
    if (!Decode()) return false;
    while (mExtraHeaders != 0 && mLength == kUnknownSoundLength &&
           mPacketCount <= static_cast<int64_t>(mExtraHeaders) + 1) {
        if (!Decode()) return false;
    }
    if (mLength == kUnknownSoundLength) {
        // The first audio packet tells how much the first page cuts; reads
        // go on from it.
        while (mPacketCount <= static_cast<int64_t>(std::max(mExtraHeaders, 0)) + 2 && Decode()) {
        }
        if (mFirstGranule >= 0 && mFirstIsLast) {
            const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(mFirstSamples, 0)) * mChannels * 2u;
            if (CouldHold(bytes)) mLength = bytes;
        } else if (mFirstGranule >= 0) {
            mLength = LengthFromLastPage();
        }
        if (!mFile) return false;
        if (mLength == kUnknownSoundLength)
            LogLine(TString::Format("Speex file %s tells no length its bytes could hold (in a size header or "
                                    "its last page): it plays to its end",
                                    name.c_str()));
    }
    return true;
}

double TSpeexDataSource::GetDuration() {
    const uint64_t length = mLength;
    if (mChannels <= 0 || mRate <= 0 || length == kUnknownSoundLength) return 0.0;
    return static_cast<double>(length) * 0.5 / mChannels / mRate;
}

bool TSpeexDataSource::CouldHold(uint64_t bytes) const {
    // Reads address the data with 32-bit offsets.
    if (mFrameSize <= 0 || bytes > UINT32_MAX) return false;
    const uint64_t fileBytes = static_cast<uint64_t>(std::max<int64_t>(mFile->GetSize(), 0));
    const uint64_t frames = fileBytes * 8 / kMinFrameBits + static_cast<uint64_t>(mFramesPerPacket);
    const uint64_t samples = bytes / 2u / static_cast<uint64_t>(mChannels);
    return (samples + static_cast<uint64_t>(mFrameSize) - 1) / static_cast<uint64_t>(mFrameSize) <= frames;
}

int64_t TSpeexDataSource::PageSamples(int32_t audio, int32_t packets, int64_t skip) const {
    if (audio <= 0) return 0;
    const int64_t packetSamples = static_cast<int64_t>(mFramesPerPacket) * mFrameSize;
    int64_t samples = audio * packetSamples;
    if (skip > 0) samples -= std::min<int64_t>(skip + mLookahead, mFrameSize);
    // Only the packet that is the page's last by the page's own count.
    if (skip < 0 && packets >= 1 && packets <= audio)
        samples -= packetSamples - std::clamp<int64_t>(packetSamples + skip + mLookahead, 0, packetSamples);
    return samples;
}

uint64_t TSpeexDataSource::LengthFromLastPage() {
    const int64_t size = std::max<int64_t>(mFile->GetSize(), 0);
    const int64_t resume = mFile->Tell();
    struct TPageMark {
        ogg_int64_t granule;
        int packets;
        bool last;
    };
    // From the end back: the stream's last two pages.
    std::vector<TPageMark> marks; // the last first
    bool stopped = false;
    std::vector<TPageMark> window;
    // A window at a time (bytes after the stream leave it as it was).
    for (int64_t to = size; to > 0 && !stopped && marks.size() < 2;) {
        const int64_t from = std::max<int64_t>(to - kLastPageWindow, 0);
        const int64_t end = std::min(size, to + kLargestPage);
        const auto bytes = static_cast<long>(end - from);
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // Its own walk: what it checks is charged to the bytes it reads here.
        TOggPageWalk walk;
        window.clear();
        char* buffer = mFile->Seek(from, kSoundSeekStart) ? ogg_sync_buffer(&sync, bytes) : nullptr;
        const int32_t got = buffer ? mFile->Read(buffer, static_cast<int32_t>(bytes)) : 0;
        if (got > 0) walk.Wrote(sync, got);
        ogg_page page;
        while (got > 0 && walk.PageOut(sync, page) == 1) {
            // Pages that start at or after `to` were found in the window after.
            if (from + (page.header - sync.data) >= to) break;
            if (ogg_page_serialno(&page) != mSpeexSerial) continue;
            window.push_back({ogg_page_granulepos(&page), ogg_page_packets(&page), ogg_page_eos(&page) != 0});
        }
        stopped = got <= 0 || walk.Stopped();
        ogg_sync_clear(&sync);
        for (auto it = window.rbegin(); it != window.rend() && marks.size() < 2; ++it)
            marks.push_back(*it);
        to = from;
    }
    if (resume < 0 || !mFile->Seek(resume, kSoundSeekStart)) {
        // Reading on from the tail would miss the stream.
        mFile.reset();
        return kUnknownSoundLength;
    }
    // A last page that does not end the stream, or a search the walk
    // stopped, may not be the stream's end.
    if (stopped || marks.size() < 2 || !marks[0].last || marks[0].granule <= 0 ||
        marks[0].granule > UINT32_MAX)
        return kUnknownSoundLength;
    // The pages between the first and the last give their granule
    // positions' difference, as an encoder writes them; the last is cut as
    // its granule position says. Its packets must reach that position less
    // no more than their last packet and a frame (the encoder's input ends
    // there); past that, or short of it, the stream contradicts the page and
    // the length is what a read to the end finds.
    const int64_t last = marks[0].granule;
    const int64_t before = marks[1].granule;
    const int64_t packetSamples = static_cast<int64_t>(mFramesPerPacket) * mFrameSize;
    const int64_t packets = marks[0].packets;
    // The page before within the first's and the last's positions keeps
    // the count within 64 bits.
    const bool ordered = before >= mFirstGranule && before <= last;
    const int64_t counted = ordered ? before + packets * packetSamples : 0;
    if (packets <= 0 || !ordered || last > counted || last <= counted - packetSamples - mFrameSize) {
        LogLine(TString::Format(
            "Speex file %s: its last page gives %lld samples, its packets %lld: the stream "
            "tells its length when it has been read",
            mState->name.c_str(), static_cast<long long>(last), static_cast<long long>(counted)));
        return kUnknownSoundLength;
    }
    const int64_t samples = mFirstSamples + (before - mFirstGranule) +
                            PageSamples(marks[0].packets, marks[0].packets,
                                        PageSkip(packets * packetSamples, mFrameSize, last, before, true));
    if (samples < 0) return kUnknownSoundLength;
    const uint64_t bytes = static_cast<uint64_t>(samples) * static_cast<uint64_t>(mChannels) * 2u;
    return CouldHold(bytes) ? bytes : kUnknownSoundLength;
}

bool TSpeexDataSource::ReadPages() {
    if (mPagesReady) return true;
    TOggPageWalk& walk = mState->walk;
    while (!walk.Stopped()) {
        ogg_page page;
        while (walk.PageOut(mState->sync, page) == 1) {
            const int serial = ogg_page_serialno(&page);
            // Once the Speex stream is known, other streams' pages are passed
            // over: they would reset the stream state and lose its packets.
            if (mSpeexSerial != -1 && serial != mSpeexSerial) continue;
            if (!mStreamReady) {
                ogg_stream_init(&mState->stream, serial);
                mStreamReady = true;
            } else if (serial != mState->stream.serialno) {
                ogg_stream_reset_serialno(&mState->stream, serial);
            }
            ogg_stream_pagein(&mState->stream, &page);
            if (mHaveStash) mStashPageApart = true;
            // A page at a time, so each packet is cut by its own page.
            mPage = TSpeexPage{};
            mPage.granule = ogg_page_granulepos(&page);
            mPage.packets = ogg_page_packets(&page);
            mPage.last = ogg_page_eos(&page) != 0;
            if (mPage.granule > 0 && mFrameSize > 0)
                mPage.skip = PageSkip(int64_t{mPage.packets} * mFramesPerPacket * mFrameSize, mFrameSize,
                                      mPage.granule, mLastGranule, mPage.last);
            mLastGranule = mPage.granule;
            mPagesReady = true;
            return true;
        }
        if (walk.Stopped()) {
            LogLine(
                TString::Format("ERROR: Speex file %s ends at bytes that look like pages but are not, too "
                                "many to check",
                                mState->name.c_str()));
            break;
        }
        char* block = ogg_sync_buffer(&mState->sync, kSpeexReadBlock);
        if (!block) return false;
        const int32_t got = mFile->Read(block, kSpeexReadBlock);
        if (got <= 0) break;
        walk.Wrote(mState->sync, got);
    }
    return false;
}

bool TSpeexDataSource::NextPacket(ogg_packet* packet) {
    if (mHaveStash) {
        *packet = mState->stash;
        packet->packet = mState->stashBytes.data();
        mHaveStash = false;
        return true;
    }
    if (!mStreamReady) return false;
    for (;;) {
        const int result = ogg_stream_packetout(&mState->stream, packet);
        if (result == 0) return false;
        if (result < 0) continue; // a gap in the data; the next packet follows
        if (packet->bytes >= 5 && std::memcmp(packet->packet, kSpeexMagic, 5) == 0)
            mSpeexSerial = mState->stream.serialno;
        if (mSpeexSerial != -1 && mSpeexSerial == mState->stream.serialno) return true;
    }
}

bool TSpeexDataSource::Decode() {
    if (mEndOfStream || !mFile) return false;
    const bool stashed = mHaveStash;
    ogg_packet packet;
    bool have = (mHaveStash || mPagesReady) && NextPacket(&packet);
    // A page need not end a packet, so pages are read until one does.
    while (!have) {
        mPagesReady = false;
        if (!ReadPages()) return false;
        have = NextPacket(&packet);
    }
    // The packet taken out ahead belongs to the page it came from.
    TSpeexPage& page = stashed && mStashPageApart ? mStashPage : mPage;

    if (mPacketCount == 0) {
        InitDecoder(packet);
        if (!mDecoder) return false;
        ++page.headers;
    } else if (mPacketCount == 1) {
        // The comment header.
        ++page.headers;
    } else if (mPacketCount <= static_cast<int64_t>(mExtraHeaders) + 1) {
        ++page.headers;
        const long tagBytes = sizeof kWaveSizeTag - 1;
        if (packet.bytes >= tagBytes && std::memcmp(packet.packet, kWaveSizeTag, tagBytes) == 0) {
            const int64_t length = ParseLength(packet.packet + tagBytes, packet.bytes - tagBytes);
            if (length >= 0 && CouldHold(static_cast<uint64_t>(length)))
                mLength = static_cast<uint64_t>(length);
        }
    } else {
        if (mPacketCount == static_cast<int64_t>(std::max(mExtraHeaders, 0)) + 2) {
            mFirstGranule = page.granule;
            mFirstIsLast = page.last;
            mFirstSamples = PageSamples(page.packets - page.headers, page.packets, page.skip);
        }
        if (!DecodeAudio(packet, page)) {
            mBufferFull = false;
            return false;
        }
    }
    ++mPacketCount;
    return true;
}

bool TSpeexDataSource::DecodeAudio(const ogg_packet& packet, TSpeexPage& page) {
    if (!mDecoder || !mBuffer) return false;
    ++page.audio;
    if (packet.e_o_s && mState->stream.serialno == mSpeexSerial) mEndOfStream = true;
    speex_bits_read_from(&mState->bits, reinterpret_cast<char*>(packet.packet),
                         static_cast<int>(packet.bytes));
    int32_t frames = 0;
    for (; frames < mFramesPerPacket; ++frames) {
        int16_t* frame = mBuffer.get() + static_cast<size_t>(frames) * mFrameSize * mChannels;
        const int result = speex_decode_int(mDecoder, &mState->bits, frame);
        // The stream's terminator, or a packet of fewer frames: the next
        // packet goes on.
        if (result == -1) break;
        if (result == -2) {
            LogLine("Decoding error: corrupted stream?");
            return false;
        }
        if (speex_bits_remaining(&mState->bits) < 0) {
            LogLine("Decoding overflow: corrupted stream?");
            return false;
        }
        if (mChannels == 2) speex_decode_stereo_int(frame, mFrameSize, mState->stereo);
    }
    // The samples kept: the page's first packet loses the lookahead it
    // starts with (from its first frame only), the last packet of the
    // stream's last page what lies past its granule position.
    const int64_t packetSamples = static_cast<int64_t>(mFramesPerPacket) * mFrameSize;
    int64_t from = 0;
    int64_t to = static_cast<int64_t>(frames) * mFrameSize;
    if (page.audio == 1 && page.skip > 0 && frames > 0) from = std::min<int64_t>(page.skip + mLookahead, mFrameSize);
    if (page.audio == page.packets && page.skip < 0)
        to = std::min(to, std::clamp<int64_t>(packetSamples + page.skip + mLookahead, 0, packetSamples));
    to = std::max(to, from);
    const int64_t sampleBytes = static_cast<int64_t>(mChannels) * 2;
    mBufferOffset = static_cast<int32_t>(from * sampleBytes);
    mBufferEnd = static_cast<int32_t>(to * sampleBytes);
    mBufferFull = to > from;
    return true;
}

void TSpeexDataSource::InitDecoder(const ogg_packet& packet) {
    std::unique_ptr<SpeexHeader, void (*)(void*)> header(
        speex_packet_to_header(reinterpret_cast<char*>(packet.packet), static_cast<int>(packet.bytes)),
        &speex_header_free);
    if (!header) return;
    if (header->mode < 0 || header->mode >= SPEEX_NB_MODES ||
        header->speex_version_id > kLargestSpeexVersionId)
        return;
    // Everything that sizes the packet buffer or divides a length is checked
    // before anything is made from it.
    if (header->frames_per_packet < 0 || header->frames_per_packet > kMaxSpeexFramesPerPacket ||
        header->rate < kMinSourceRate || header->rate > kMaxSourceRate) {
        LogLine(TString::Format("ERROR: Speex header with %d frames per packet at %d Hz cannot play",
                                header->frames_per_packet, header->rate));
        return;
    }
    const SpeexMode* mode = speex_lib_get_mode(header->mode);
    if (mode->bitstream_version < header->mode_bitstream_version) {
        LogLine(
            "The file was encoded with a newer version of Speex. You need to upgrade in order to play it.");
        return;
    }
    if (mode->bitstream_version > header->mode_bitstream_version) {
        LogLine(
            "The file was encoded with an older version of Speex. You need to upgrade your encoder before it "
            "will work with Zestbox.");
        return;
    }
    void* decoder = speex_decoder_init(mode);
    if (!decoder) {
        LogLine("Decoder initialization failed.");
        return;
    }
    int enhance = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    int frameSize = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    int lookahead = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_LOOKAHEAD, &lookahead);
    const int32_t framesPerPacket = header->frames_per_packet == 0 ? 1 : header->frames_per_packet;
    const int32_t channels = header->nb_channels == 1 ? 1 : 2;
    const size_t samples = static_cast<size_t>(std::max(frameSize, 0)) * framesPerPacket * channels;
    std::unique_ptr<int16_t[]> buffer(samples ? new (std::nothrow) int16_t[samples]() : nullptr);
    if (!buffer) {
        speex_decoder_destroy(decoder);
        LogLine("Decoder initialization failed.");
        return;
    }
    mFrameSize = frameSize;
    mLookahead = std::clamp(lookahead, 0, frameSize);
    mFramesPerPacket = framesPerPacket;
    mChannels = channels;
    mBuffer = std::move(buffer);
    mBufferSize = static_cast<int32_t>(samples * sizeof(int16_t));
    mRate = header->rate;
    if (mChannels == 2) {
        SpeexCallback callback{};
        callback.callback_id = SPEEX_INBAND_STEREO;
        callback.func = &speex_std_stereo_request_handler;
        callback.data = mState->stereo;
        speex_decoder_ctl(decoder, SPEEX_SET_HANDLER, &callback);
    }
    mExtraHeaders = header->extra_headers;
    mDecoder = decoder;
}

bool TSpeexDataSource::Reset() {
    if (mDecoder) speex_decoder_destroy(mDecoder);
    mDecoder = nullptr;
    ogg_sync_reset(&mState->sync);
    mState->walk = TOggPageWalk();
    if (mStreamReady) ogg_stream_clear(&mState->stream);
    mStreamReady = false;
    mBuffer.reset();
    mBufferSize = 0;
    mBufferOffset = 0;
    mBufferEnd = 0;
    mPage = TSpeexPage{};
    mStashPageApart = false;
    mLastGranule = 0;
    speex_stereo_state_reset(mState->stereo);
    mPacketCount = 0;
    mHaveStash = false;
    mPosition = 0;
    mDelivered = 0;
    mEndOfStream = false;
    mPagesReady = false;
    mBufferFull = false;
    mSpeexSerial = -1;
    if (!mFile->Seek(0, kSoundSeekStart)) {
        // Reading on from wherever the file stands would start mid-stream.
        mFile.reset();
        return false;
    }
    return true;
}

int TSpeexDataSource::PacketsFollow(int most) {
    if (mEndOfStream || !mFile) return 0;
    if (!mHaveStash) {
        // The next packet taken out and kept for Decode.
        ogg_packet packet;
        bool have = mPagesReady && NextPacket(&packet);
        while (!have) {
            mPagesReady = false;
            if (!ReadPages()) return 0;
            have = NextPacket(&packet);
        }
        mState->stashBytes.assign(packet.packet, packet.packet + packet.bytes);
        mState->stash = packet;
        mHaveStash = true;
        mStashPage = mPage;
        mStashPageApart = false;
    }
    if (most < 2 || mState->stash.e_o_s) return 1;
    for (;;) {
        ogg_packet packet;
        const int result = ogg_stream_packetpeek(&mState->stream, &packet);
        if (result > 0 && mState->stream.serialno == mSpeexSerial) return 2;
        if (result != 0) {
            // A gap, or another stream's packet, is passed over as reading does.
            ogg_stream_packetout(&mState->stream, &packet);
            continue;
        }
        mPagesReady = false;
        if (!ReadPages()) return 1;
    }
}

uint32_t TSpeexDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (!mFile) return 0;
    if (offset == 0 && mPosition != 0 && !Reset()) return 0;
    mPosition += size;
    uint32_t delivered = 0;
    while (delivered < size) {
        if (!mBufferFull) {
            bool ok = true;
            while (ok && !mBufferFull)
                ok = Decode();
            if (!ok) break;
            mPacketChecked = false;
        }
        uint32_t rest = static_cast<uint32_t>(mBufferEnd - mBufferOffset);
        // A known length ends the stream inside its last packet, as an
        // encoder's input ends; a packet after the one it ends in says the
        // length is wrong, and the stream is read to its end.
        const uint64_t at = mDelivered + delivered;
        if (mLength != kUnknownSoundLength && at + rest >= mLength) {
            if (!mPacketChecked) {
                mPacketChecked = true;
                // The length may end in the frame before the last packet too:
                // the encoder's input ends there when its lookahead fills
                // the last packet.
                const uint64_t frameBytes = static_cast<uint64_t>(mFrameSize) * mChannels * 2u;
                const int most = at + rest - mLength < frameBytes ? 2 : 1;
                if (PacketsFollow(most) >= most) {
                    LogLine(TString::Format("Speex file %s goes on past the length it tells (%llu bytes): it "
                                            "plays to its end",
                                            mState->name.c_str(), static_cast<unsigned long long>(mLength)));
                    mLength = kUnknownSoundLength;
                }
            }
            const uint64_t length = mLength;
            if (length != kUnknownSoundLength) {
                rest = at < length ? static_cast<uint32_t>(length - at) : 0u;
                if (rest == 0) break;
            }
        }
        uint32_t n = size - delivered;
        if (n >= rest) {
            n = rest;
            if (mBufferOffset + static_cast<int32_t>(n) == mBufferEnd) mBufferFull = false;
        }
        std::memcpy(destination + delivered, reinterpret_cast<const uint8_t*>(mBuffer.get()) + mBufferOffset,
                    n);
        mBufferOffset += static_cast<int32_t>(n);
        delivered += n;
    }
    mDelivered += delivered;
    // The end, reached from the first packet on: the length is what was read.
    if (delivered < size) mLength = mDelivered;
    return delivered;
}

std::shared_ptr<TSoundDataSource> TSpeexDataSourceBuilder::Create(const TString& name, bool stream) {
    auto speex = std::make_shared<TSpeexDataSource>();
    if (!speex->Open(name)) return nullptr;
    if (stream || speex->GetLength() == kUnknownSoundLength) return speex;
    if (speex->GetDuration() < kDecodeInMemoryBelowSeconds) {
        // The read may find the stream longer than its length (the length
        // is then unknown, and the sound streams) or shorter (then decoded
        // again to what it holds).
        auto memory = DecodeToMemory(speex);
        if (memory && memory->GetLength() == speex->GetLength()) return memory;
        if (memory && speex->GetLength() < memory->GetLength()) {
            memory = DecodeToMemory(speex);
            if (memory && memory->GetLength() == speex->GetLength()) return memory;
        }
    }
    return speex;
}

void RegisterSpeexDataSource() {
    TSoundDataSourceBuilder::Register(kSpeexExtension, &gSpeexBuilder);
}

} // namespace ZB50
