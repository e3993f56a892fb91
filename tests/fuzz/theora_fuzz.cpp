// Theora movies through the movie decoder, read as a virtual file: open, then
// play on the movie's clock and convert every new frame, as the movie texture
// does. What an opened movie held is checked against the decoder's price.

#include "engine/graphics/theoradecoder.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/oggpages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Steps of the movie clock; a few seconds of play at 25 frames a second.
constexpr int64_t kStepMs = 40;
constexpr int kMaxSteps = 250;
// A frame costs a decode of all its pixels however few bytes its packet
// holds, so playing is real time's work: bounded per advance by the decoder,
// and here by the pixels a run may decode (16 frames of 1024 x 1024), at
// least the first step.
constexpr uint64_t kPlayedPixels = uint64_t(1) << 24;

// Besides the decoder's price: the library's copies of the file's bytes (a
// packet gathered from its pages, the comments unpacked at up to a pointer,
// a length and a copy for 4 bytes of packet), counted at 8 bytes a byte of
// input, and this target's own frame of converted pixels.
constexpr uint64_t kBytesPerInputByte = 8;

} // namespace

namespace {

void PlayMovie(const std::vector<uint8_t>& bytes) {
    zbfuzz::TFuzzFile file("movie.ogv", bytes.data(), bytes.size());
    zbfuzz::BeginMeasure();
    ZB50::TTheoraDecoder decoder;
    const float rate = decoder.Open(file.GetName());
    if (rate <= 0.0f) return;
    const uint64_t price = decoder.GetPriceBytes() + kBytesPerInputByte * bytes.size() +
                           uint64_t(decoder.GetFrameWidth()) * uint64_t(decoder.GetFrameHeight()) * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(decoder.GetFrameWidth()) *
                                static_cast<size_t>(decoder.GetFrameHeight()) * 4);
    const uint64_t frames = kPlayedPixels / decoder.GetEncodedPixels();
    const auto framesPerStep = static_cast<uint64_t>(std::ceil(rate * kStepMs / 1000.0f));
    const int steps = static_cast<int>(std::clamp<uint64_t>(frames / framesPerStep, 1, kMaxSteps));
    for (int step = 0; step < steps; ++step) {
        const ZB50::TTheoraDecoder::TFrame frame = decoder.Advance(step * kStepMs);
        if (frame == ZB50::TTheoraDecoder::TFrame::kNew)
            decoder.ConvertFrame(pixels.data(), decoder.GetFrameWidth());
        else if (frame != ZB50::TTheoraDecoder::TFrame::kSame)
            break;
        decoder.GetNextFrameTime();
    }
    zbfuzz::CheckPrice("the Theora header checks", price);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the game reads it, and with its pages' checksums made right.
    for (const std::vector<uint8_t>& bytes : zbfuzz::OggFuzzInputs(data, size))
        PlayMovie(bytes);
    return 0;
}
