#include "engine/graphics/theoradecoder.h"

#include "engine/graphics/imagefile.h"
#include "engine/platform/file.h"
#include "engine/platform/log.h"
#include "engine/sound/oggpagewalk.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vector>

namespace ZB50 {

// The decoding state of one movie. Each init flag says which library state
// needs clearing, so a failed open or a finished movie releases exactly what
// it set up and a new open starts clean.
struct TVideoStream {
    ogg_sync_state sync{};
    ogg_page page{};
    ogg_packet packet{};
    ogg_stream_state theora{};
    theora_info info{};
    theora_comment comment{};
    theora_state state{};
    yuv_buffer yuv{};
    TFile file;
    // Counts what the sync checks; the movie ends where that costs too much.
    TOggPageWalk walk;

    bool syncInit = false;
    bool infoInit = false;
    bool streamInit = false;
    bool decoderInit = false;
    bool hasPicture = false;
    // Set when a frame was skipped: the ones after it wait for a key frame.
    bool awaitingKeyFrame = false;
    // The conversion's chroma terms, three rows of the frame's width.
    std::vector<int32_t> chromaTerms;
    int64_t framesShown = 0;
};

namespace {

// BT.601 studio range in integers: each channel is (luma term + chroma
// term) / 256, clamped; the chroma terms carry the rounding.
struct TChromaTerms {
    int red, green, blue;
};

TChromaTerms ChromaTerms(int u, int v) {
    const int d = u - 128;
    const int e = v - 128;
    return {409 * e + 128, -100 * d - 208 * e + 128, 516 * d + 128};
}

int LumaTerm(int y) {
    return 298 * (y - 16);
}

uint8_t Channel(int luma, int chroma) {
    const int value = (luma + chroma) >> 8;
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

void LogMovie(const char* what, const TString& name) {
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s", what, name.c_str());
    LogLine(TString(line));
}

} // namespace

TRgb YuvToRgb(int y, int u, int v) {
    const int l = LumaTerm(y);
    const TChromaTerms terms = ChromaTerms(u, v);
    return {Channel(l, terms.red), Channel(l, terms.green), Channel(l, terms.blue)};
}

TTheoraDecoder::TTheoraDecoder() : mStream(std::make_unique<TVideoStream>()) {}

TTheoraDecoder::~TTheoraDecoder() {
    Close();
}

void TTheoraDecoder::Close() {
    TVideoStream& s = *mStream;
    // The decoder refers to the info record, so it goes first.
    if (s.decoderInit) theora_clear(&s.state);
    if (s.infoInit) {
        theora_comment_clear(&s.comment);
        theora_info_clear(&s.info);
    }
    if (s.streamInit) ogg_stream_clear(&s.theora);
    if (s.syncInit) ogg_sync_clear(&s.sync);
    s.file.Close();
    s.decoderInit = s.infoInit = s.streamInit = s.syncInit = false;
    s.hasPicture = false;
    s.awaitingKeyFrame = false;
    s.framesShown = 0;
    s.yuv = yuv_buffer{};
    s.chromaTerms = std::vector<int32_t>();
    s.walk = TOggPageWalk();
}

bool TTheoraDecoder::IsOpen() const {
    return mStream->decoderInit;
}

bool TTheoraDecoder::ReadBlock() {
    TVideoStream& s = *mStream;
    if (s.walk.Stopped()) return false;
    char* buffer = ogg_sync_buffer(&s.sync, kMovieReadBlock);
    if (!buffer) return false;
    const int32_t got = s.file.Read(buffer, kMovieReadBlock);
    if (got <= 0) return false;
    s.walk.Wrote(s.sync, got);
    return true;
}

int TTheoraDecoder::PageOut() {
    TVideoStream& s = *mStream;
    const bool stopped = s.walk.Stopped();
    const int got = s.walk.PageOut(s.sync, s.page);
    if (!stopped && s.walk.Stopped())
        LogMovie("Movie ends at bytes that look like pages but are not, too many to check", mName);
    return got;
}

float TTheoraDecoder::Open(const TString& name) {
    Close();
    mName = name;
    TVideoStream& s = *mStream;
    if (!s.file.Open(name, kFileRead)) {
        LogMovie("Cannot open movie", name);
        return 0.0f;
    }
    ogg_sync_init(&s.sync);
    s.syncInit = true;
    theora_info_init(&s.info);
    theora_comment_init(&s.comment);
    s.infoInit = true;

    // Every stream starts with a page of its own before any data page: try
    // each of those until the Theora one accepts its first header.
    int headers = 0;
    bool searching = true;
    while (searching && ReadBlock()) {
        while (PageOut() > 0) {
            if (!ogg_page_bos(&s.page)) {
                if (s.streamInit) ogg_stream_pagein(&s.theora, &s.page);
                searching = false;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&s.page));
            ogg_stream_pagein(&test, &s.page);
            if (!s.streamInit && ogg_stream_packetout(&test, &s.packet) == 1 &&
                theora_decode_header(&s.info, &s.comment, &s.packet) == 0) {
                std::memcpy(&s.theora, &test, sizeof test);
                s.streamInit = true;
                headers = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!s.streamInit) {
        LogMovie("No Theora stream in movie", name);
        Close();
        return 0.0f;
    }

    while (headers < 3) {
        const int got = ogg_stream_packetout(&s.theora, &s.packet);
        if (got < 0 || (got == 1 && theora_decode_header(&s.info, &s.comment, &s.packet) != 0)) {
            LogMovie("Bad Theora headers in movie", name);
            Close();
            return 0.0f;
        }
        if (got == 1) {
            ++headers;
        } else if (PageOut() > 0) {
            ogg_stream_pagein(&s.theora, &s.page); // pages of other streams are refused
        } else if (!ReadBlock()) {
            LogMovie("Movie ends inside the Theora headers", name);
            Close();
            return 0.0f;
        }
    }

    const theora_info& info = s.info;
    const uint64_t perSecond = info.fps_numerator;
    const uint64_t seconds = info.fps_denominator;
    if (seconds == 0 || perSecond < kMinMovieFrameRate * seconds ||
        perSecond > kMaxMovieFrameRate * seconds) {
        char what[128];
        std::snprintf(what, sizeof what, "Movie frame rate %lu/%lu is outside %lu to %lu fps",
                      static_cast<unsigned long>(perSecond), static_cast<unsigned long>(seconds),
                      static_cast<unsigned long>(kMinMovieFrameRate),
                      static_cast<unsigned long>(kMaxMovieFrameRate));
        LogMovie(what, name);
        Close();
        return 0.0f;
    }
    const uint32_t side = static_cast<uint32_t>(GetMaxTextureSize());
    if (info.width > side || info.height > side) {
        char what[128];
        std::snprintf(what, sizeof what,
                      "Movie frame %lux%lu is larger than the %lu pixels a side of a texture",
                      static_cast<unsigned long>(info.width), static_cast<unsigned long>(info.height),
                      static_cast<unsigned long>(side));
        LogMovie(what, name);
        Close();
        return 0.0f;
    }
    if (info.frame_width == 0 || info.frame_height == 0 || theora_decode_init(&s.state, &s.info) != 0) {
        LogMovie("Unusable Theora stream in movie", name);
        Close();
        return 0.0f;
    }
    s.decoderInit = true;
    s.chromaTerms.resize(size_t(3) * info.frame_width);
    const double rate = double(info.fps_numerator) / double(info.fps_denominator);
    char line[512];
    std::snprintf(line, sizeof line,
                  "Ogg logical stream %lx is Theora %dx%d %.02f fps video\n"
                  "Encoded frame content is %dx%d with %dx%d offset\n",
                  static_cast<unsigned long>(s.theora.serialno), int(info.width), int(info.height), rate,
                  int(info.frame_width), int(info.frame_height), int(info.offset_x), int(info.offset_y));
    LogLine(TString(line));

    while (PageOut() > 0)
        ogg_stream_pagein(&s.theora, &s.page);
    return static_cast<float>(rate);
}

// The next packet of the stream into s.packet, reading more of the file as
// needed; false at the end of the file.
bool TTheoraDecoder::NextPacket() {
    TVideoStream& s = *mStream;
    for (;;) {
        const int got = ogg_stream_packetout(&s.theora, &s.packet);
        if (got == 1) return true;
        if (got < 0) continue; // a gap in the stream: skip to the next packet
        if (PageOut() > 0) {
            ogg_stream_pagein(&s.theora, &s.page);
            continue;
        }
        if (!ReadBlock()) return false;
    }
}

int64_t TTheoraDecoder::GetNextFrameTime() const {
    const TVideoStream& s = *mStream;
    if (!s.decoderInit) return 0;
    // Frame n is due at ceil(n x 1000 x den / num) ms.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(s.framesShown) * 1000u * s.info.fps_denominator;
    return static_cast<int64_t>((scaled + s.info.fps_numerator - 1) / s.info.fps_numerator);
}

TTheoraDecoder::TFrame TTheoraDecoder::Advance(int64_t elapsedMs) {
    TVideoStream& s = *mStream;
    if (!s.decoderInit) return TFrame::kIdle;
    if (elapsedMs < 0) elapsedMs = 0;
    // Frames due by now: every n with n x 1000 x den <= elapsed x num.
    const unsigned __int128 due = static_cast<unsigned __int128>(elapsedMs) * s.info.fps_numerator /
                                      (1000u * uint64_t(s.info.fps_denominator)) +
                                  1;
    const uint64_t decodable =
        std::max<uint64_t>(1, kMaxMoviePixelsPerAdvance / std::max<uint64_t>(1, GetEncodedPixels()));
    bool decoded = false;
    while (static_cast<unsigned __int128>(s.framesShown) < due) {
        if (!NextPacket()) {
            Close();
            return TFrame::kEnd;
        }
        if (due - static_cast<uint64_t>(s.framesShown) > decodable)
            s.awaitingKeyFrame = true;
        else if (theora_packet_iskeyframe(&s.packet) == 1)
            s.awaitingKeyFrame = false;
        if (!s.awaitingKeyFrame) {
            // A packet the decoder rejects still takes its frame's slot, so
            // the frames after it keep their times; the last picture stays.
            if (theora_decode_packetin(&s.state, &s.packet) >= 0 &&
                theora_decode_YUVout(&s.state, &s.yuv) == 0)
                s.hasPicture = true;
            decoded = true;
        }
        ++s.framesShown;
    }
    return decoded && s.hasPicture ? TFrame::kNew : TFrame::kSame;
}

// Pixels are written as whole words, blue in the lowest byte.
static_assert(std::endian::native == std::endian::little);

bool TTheoraDecoder::ConvertFrame(uint8_t* pixels, int pitch) const {
    TVideoStream& s = *mStream;
    if (!s.decoderInit || !s.hasPicture || !pixels) return false;
    const yuv_buffer& yuv = s.yuv;
    // The picture lies at its offset inside the coded frame (an encoder pads
    // the frame to whole macroblocks around it), measured from the top.
    const int left = int(s.info.offset_x);
    const int top = int(s.info.offset_y);
    const int width = std::min(GetFrameWidth(), yuv.y_width - left);
    const int height = std::min(GetFrameHeight(), yuv.y_height - top);
    if (width <= 0 || height <= 0) return false;
    const int format = GetPixelFormat();
    // A chroma sample covers the luma samples of its position in the frame,
    // so the picture's offset is halved with the plane, not apart from it.
    const int columnShift = format == kTheoraFormat444 ? 0 : 1;
    const int rowShift = format == kTheoraFormat420 ? 1 : 0;
    // Each chroma row's share of the three channels, spread over the row's
    // pixels once, so that the pass over the pixels runs without gathers.
    int32_t* red = s.chromaTerms.data();
    int32_t* green = red + width;
    int32_t* blue = green + width;
    int chromaRow = -1;
    for (int i = 0; i < height; ++i) {
        const int row = (top + i) >> rowShift;
        if (row != chromaRow) {
            chromaRow = row;
            const uint8_t* u = yuv.u + ptrdiff_t(row) * yuv.uv_stride;
            const uint8_t* v = yuv.v + ptrdiff_t(row) * yuv.uv_stride;
            for (int j = 0; j < width; ++j) {
                const int column = (left + j) >> columnShift;
                const TChromaTerms terms = ChromaTerms(u[column], v[column]);
                red[j] = terms.red;
                green[j] = terms.green;
                blue[j] = terms.blue;
            }
        }
        const uint8_t* luma = yuv.y + ptrdiff_t(top + i) * yuv.y_stride + left;
        uint8_t* out = pixels + ptrdiff_t(i) * pitch * 4;
        for (int j = 0; j < width; ++j) {
            const int l = LumaTerm(luma[j]);
            // Blue, green, red, alpha in memory order.
            const uint32_t pixel = uint32_t(Channel(l, blue[j])) | uint32_t(Channel(l, green[j])) << 8 |
                                   uint32_t(Channel(l, red[j])) << 16 | 0xFF000000u;
            std::memcpy(out + 4 * ptrdiff_t(j), &pixel, sizeof pixel);
        }
    }
    return true;
}

int TTheoraDecoder::GetFrameWidth() const {
    return mStream->decoderInit ? int(mStream->info.frame_width) : 0;
}
int TTheoraDecoder::GetFrameHeight() const {
    return mStream->decoderInit ? int(mStream->info.frame_height) : 0;
}
int TTheoraDecoder::GetPixelFormat() const {
    return mStream->decoderInit ? int(mStream->info.pixelformat) : 0;
}
uint64_t TTheoraDecoder::GetEncodedPixels() const {
    return mStream->decoderInit ? uint64_t(mStream->info.width) * mStream->info.height : 0;
}

uint64_t TTheoraDecoder::GetPriceBytes() const {
    if (!mStream->decoderInit) return 0;
    // The decoder keeps three reference frames, each plane with a border of
    // 16 pixels on every side, and per 8x8 block its state, buffer offsets
    // and up to 129 bytes of tokens (160 counted); per macroblock a map of
    // its blocks (128 counted). Chroma planes are counted at the luma
    // plane's border, which is at least theirs. Then the read buffers and
    // the conversion's rows.
    constexpr uint64_t kReferenceFrames = 3;
    constexpr uint64_t kBorder = 16;
    constexpr uint64_t kBytesPerBlock = 160;
    constexpr uint64_t kBytesPerMacroblock = 128;
    const uint64_t width = mStream->info.width;
    const uint64_t height = mStream->info.height;
    // Chroma samples for every four luma samples, both planes.
    uint64_t chromaQuarters = 2;
    if (GetPixelFormat() == kTheoraFormat422) chromaQuarters = 4;
    if (GetPixelFormat() == kTheoraFormat444) chromaQuarters = 8;
    const uint64_t padded = (width + 2 * kBorder) * (height + 2 * kBorder);
    const uint64_t blocks = width / 8 * (height / 8);
    return kReferenceFrames * padded * (4 + chromaQuarters) / 4 +
           kBytesPerBlock * blocks * (4 + chromaQuarters) / 4 +
           kBytesPerMacroblock * (width / 16) * (height / 16) + 2 * static_cast<uint64_t>(kMovieReadBlock) +
           sizeof(int32_t) * mStream->chromaTerms.size();
}

} // namespace ZB50
