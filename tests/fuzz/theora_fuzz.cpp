// Theora movies through the movie decoder, read as a virtual file: open, then
// play on the movie's clock and convert every new frame, as the movie texture
// does.

#include "engine/graphics/theoradecoder.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/oggpages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Steps of the movie clock; a few seconds of play at 25 frames a second.
constexpr int64_t kStepMs = 40;
constexpr int kMaxSteps = 250;
// A header may announce frames of up to 65535 x 65535 macroblocks. Decoding
// such frames is slow, not wrong: a movie with larger frames than this plays
// only its first frame.
constexpr uint64_t kMaxPlayedPixels = uint64_t(1) << 20;
constexpr int kMacroblockPixels = 16 * 16;

// Encoded pixels of one frame as the first Theora identification header of
// the input announces it (macroblock counts, big-endian, behind the version);
// one macroblock when there is none.
uint64_t EncodedPixels(const std::vector<uint8_t>& bytes) {
    static const uint8_t kHeader[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    constexpr size_t kWidthAt = sizeof kHeader + 3;
    const auto it = std::search(bytes.begin(), bytes.end(), std::begin(kHeader), std::end(kHeader));
    const size_t at = static_cast<size_t>(it - bytes.begin());
    if (it == bytes.end() || at + kWidthAt + 4 > bytes.size()) return kMacroblockPixels;
    const uint64_t across = (uint64_t(bytes[at + kWidthAt]) << 8) | bytes[at + kWidthAt + 1];
    const uint64_t down = (uint64_t(bytes[at + kWidthAt + 2]) << 8) | bytes[at + kWidthAt + 3];
    return std::max<uint64_t>(1, across * down) * kMacroblockPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes = zbfuzz::WithOggChecksums(data, size);
    zbfuzz::TFuzzFile file("movie.ogv", bytes.data(), bytes.size());
    ZB50::TTheoraDecoder decoder;
    if (decoder.Open(file.GetName()) <= 0.0f) return 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(decoder.GetFrameWidth()) *
                                static_cast<size_t>(decoder.GetFrameHeight()) * 4);
    const int steps = EncodedPixels(bytes) > kMaxPlayedPixels ? 1 : kMaxSteps;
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
