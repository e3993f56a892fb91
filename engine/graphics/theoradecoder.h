#pragma once

// Theora movies in Ogg files, read through the engine's file system. The
// decoder finds the Theora stream among the beginning pages (other streams,
// such as a Vorbis sound track, are skipped), reads its three headers and then
// decodes frames on the movie's own clock: the caller passes the time since the
// movie started and gets the frame due at that time. Frame n is due at
// n x denominator / numerator seconds, computed exactly, so a 29.97 fps movie
// does not drift the way a truncated 33 ms period would.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

struct TVideoStream;

// Chroma layouts of a Theora stream.
constexpr int kTheoraFormat420 = 0;
constexpr int kTheoraFormat422 = 2;
constexpr int kTheoraFormat444 = 3;

// Frame rates a movie may declare. Past the top, a moment of the clock makes
// thousands of frames due at once; near zero, a movie would hold one frame
// for hours.
constexpr uint64_t kMinMovieFrameRate = 1;
constexpr uint64_t kMaxMovieFrameRate = 120;

// Encoded pixels one advance decodes at most (8 frames of 1024 x 1024, at
// least one frame). Frames due before the last that fit are late: they are
// skipped, as players do, and so is every frame after them up to the next key
// frame, which needs none before it; the picture holds meanwhile.
constexpr uint64_t kMaxMoviePixelsPerAdvance = uint64_t(1) << 23;

// Size of each read from the movie file into the Ogg layer.
constexpr int32_t kMovieReadBlock = 0x20000;

class TTheoraDecoder {
public:
    enum class TFrame {
        kIdle, // no movie open (never opened, failed, or already ended)
        kSame, // the frame shown is still the current one
        kNew,  // a new frame was decoded; convert it
        kEnd,  // the movie ran out; reported once, the states are cleared
    };

    TTheoraDecoder();
    ~TTheoraDecoder();
    TTheoraDecoder(const TTheoraDecoder&) = delete;
    TTheoraDecoder& operator=(const TTheoraDecoder&) = delete;

    // Opens a movie; answers its frame rate, 0 on failure (with a log line).
    // Whatever was open before, finished or failed, is cleared first. The
    // frames become a texture, so an encoded frame wider or taller than a
    // texture (kMaxTextureSize) is refused at the header: before the decoder
    // sets aside several frames of it (a header may announce 65535 x 65535
    // macroblocks), and before converting one outlasts the game's frame.
    float Open(const TString& name);
    void Close();
    bool IsOpen() const;

    // Decodes up to the frame due at elapsedMs (milliseconds since the movie
    // started). Late calls decode the frames they missed and answer the last,
    // within kMaxMoviePixelsPerAdvance.
    TFrame Advance(int64_t elapsedMs);
    // The time (ms since the start) at which the next frame is due; a timer
    // armed with it follows the movie's clock.
    int64_t GetNextFrameTime() const;

    // Converts the last decoded frame into 32-bit pixels (memory order blue,
    // green, red, alpha); row i starts at pixels + i x pitch x 4 bytes. The
    // buffer holds at least GetFrameHeight rows of GetFrameWidth pixels. False
    // when no frame was decoded yet.
    bool ConvertFrame(uint8_t* pixels, int pitch) const;

    int GetFrameWidth() const;
    int GetFrameHeight() const;
    int GetPixelFormat() const;
    // Pixels of the encoded frame, which every frame decodes; 0 when closed.
    uint64_t GetEncodedPixels() const;
    // Bytes the library holds for the open movie as its headers declare it
    // (reference frames with their borders, per-block state and token
    // buffers), the Ogg layer's buffers and the conversion's; 0 when closed.
    uint64_t GetPriceBytes() const;
    const TString& GetMovieName() const { return mName; }

private:
    bool ReadBlock();
    // The next page into the stream's page: 1, or 0 when more must be read.
    int PageOut();
    bool NextPacket();

    std::unique_ptr<TVideoStream> mStream;
    TString mName;
};

// BT.601 studio range to 8-bit RGB, integer form.
struct TRgb {
    uint8_t r, g, b;
};
TRgb YuvToRgb(int y, int u, int v);

} // namespace ZB50
