// Theora movies through the movie decoder, read as a virtual file: open, then
// play on the movie's clock and convert every new frame, as the movie texture
// does.

#include "engine/graphics/theoradecoder.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes = zbfuzz::WithOggChecksums(data, size);
    zbfuzz::TFuzzFile file("movie.ogv", bytes.data(), bytes.size());
    ZB50::TTheoraDecoder decoder;
    const float rate = decoder.Open(file.GetName());
    if (rate <= 0.0f) return 0;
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
    return 0;
}
