// Theora movies through the movie decoder, read as a virtual file: open, then
// play on the movie's clock and convert every new frame, as the movie texture
// does.

#include "engine/graphics/theoradecoder.h"
#include "tests/fuzz/fuzzinput.h"

#include <vector>

namespace {

// Steps of the movie clock; a few seconds of play at 25 frames a second.
constexpr int64_t kStepMs = 40;
constexpr int kMaxSteps = 250;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("movie.ogv", data, size);
    ZB50::TTheoraDecoder decoder;
    if (decoder.Open(file.GetName()) <= 0.0f) return 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(decoder.GetFrameWidth()) *
                                static_cast<size_t>(decoder.GetFrameHeight()) * 4);
    for (int step = 0; step < kMaxSteps; ++step) {
        const ZB50::TTheoraDecoder::TFrame frame = decoder.Advance(step * kStepMs);
        if (frame == ZB50::TTheoraDecoder::TFrame::kNew)
            decoder.ConvertFrame(pixels.data(), decoder.GetFrameWidth());
        else if (frame != ZB50::TTheoraDecoder::TFrame::kSame)
            break;
        decoder.GetNextFrameTime();
    }
    return 0;
}
