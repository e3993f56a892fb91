// Movie playing cost: Theora movies made with the library's encoder, opened
// and played on the movie's clock a tick every 40 ms, each new frame
// converted into texture pixels as the video window does. Prints, per movie,
// the milliseconds to open it, the work at its start (opening, the first
// frame and its conversion) and the longest tick; a movie the decoder refuses
// prints how long the refusal took.
#include "engine/graphics/theoradecoder.h"
#include "engine/platform/filesystem.h"
#include "tools/toolcommon/theoraencoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ZB50;

namespace {

constexpr int64_t kTickMs = 40;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct MovieShape {
    const char* name;
    int width, height, frames, fps;
    bool textured; // moving noise-like detail, or one flat colour
};

std::vector<uint8_t> Encode(const MovieShape& shape) {
    return toolcommon::EncodeTheora(
        shape.width, shape.height, shape.frames, shape.fps, 40, 1, [&](int frame, toolcommon::YuvFrame& p) {
            uint32_t seed = 7;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    p.y[size_t(y) * p.width + x] =
                        shape.textured ? uint8_t(64 + ((x + 3 * frame) ^ y) % 96 + (seed >> 28)) : 90;
                }
            for (int y = 0; y < p.height / 2; ++y)
                for (int x = 0; x < p.width / 2; ++x) {
                    p.u[size_t(y) * (p.width / 2) + x] =
                        shape.textured ? uint8_t(100 + (x + frame) % 50) : 120;
                    p.v[size_t(y) * (p.width / 2) + x] = shape.textured ? uint8_t(140 - y % 40) : 150;
                }
        });
}

void Measure(const MovieShape& shape) {
    const std::vector<uint8_t> movie = Encode(shape);
    const TString file = TString(shape.name) + ".ogv";
    RegisterMemoryFile(file, movie.data(), static_cast<uint32_t>(movie.size()));
    TTheoraDecoder decoder;
    auto start = std::chrono::steady_clock::now();
    const bool opened = decoder.Open(file) > 0.0f;
    const double openMs = Since(start);
    std::printf("%s_bytes=%zu\n", shape.name, movie.size());
    if (!opened) {
        std::printf("%s_refused_ms=%.2f\n", shape.name, openMs);
        RegisterMemoryFile(file, nullptr, 0);
        return;
    }
    std::printf("%s_open_ms=%.2f\n", shape.name, openMs);
    std::vector<uint8_t> pixels(size_t(decoder.GetFrameWidth()) * size_t(decoder.GetFrameHeight()) * 4);
    double startMs = openMs, longest = 0.0, total = 0.0, longestDecode = 0.0, longestConvert = 0.0;
    int ticks = 0;
    for (int64_t at = 0;; at += kTickMs) {
        start = std::chrono::steady_clock::now();
        const TTheoraDecoder::TFrame frame = decoder.Advance(at);
        const double decodeMs = Since(start);
        if (frame == TTheoraDecoder::TFrame::kNew)
            decoder.ConvertFrame(pixels.data(), decoder.GetFrameWidth());
        const double ms = Since(start);
        if (frame == TTheoraDecoder::TFrame::kEnd || frame == TTheoraDecoder::TFrame::kIdle) break;
        if (at == 0) startMs += ms;
        longest = std::max(longest, ms);
        longestDecode = std::max(longestDecode, decodeMs);
        longestConvert = std::max(longestConvert, ms - decodeMs);
        total += ms;
        ++ticks;
    }
    std::printf("%s_start_ms=%.2f\n", shape.name, startMs);
    std::printf("%s_longest_tick_ms=%.2f\n", shape.name, longest);
    std::printf("%s_longest_decode_ms=%.2f\n", shape.name, longestDecode);
    std::printf("%s_longest_convert_ms=%.2f\n", shape.name, longestConvert);
    std::printf("%s_mean_tick_ms=%.2f\n", shape.name, ticks ? total / ticks : 0.0);
    RegisterMemoryFile(file, nullptr, 0);
}

} // namespace

int main() {
    const MovieShape shapes[] = {
        {"intro_512x384", 512, 384, 90, 15, true},
        {"flat_2048", 2048, 2048, 50, 25, false},
        {"textured_2048", 2048, 2048, 20, 25, true},
        {"flat_4096", 4096, 4096, 10, 25, false},
    };
    for (const MovieShape& shape : shapes)
        Measure(shape);
    return 0;
}
