// Image decoding cost: a generated 1024x768 picture saved as PNG and as JPEG
// (quality 0.9) in memory, then decoded again and again.
// Prints one "name=value" figure per line, in milliseconds per decode.
#include "engine/graphics/imagestream.h"
#include "engine/graphics/jpegcodec.h"
#include "engine/graphics/pngcodec.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace ZB50;

namespace {

constexpr int kWidth = 1024, kHeight = 768, kRounds = 20;

// Smooth gradients with some texture, like a painted scene, so neither codec
// meets a trivially compressible image.
std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29);
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + grain);
            p[1] = uint8_t(y * 255 / kHeight);
            p[2] = uint8_t((x ^ y) & 0xFF);
            p[3] = uint8_t(255 - (x + y) % 64);
        }
    return pixels;
}

template <typename Decode> void Measure(const char* name, const std::vector<uint8_t>& file, Decode decode) {
    double total = 0;
    for (int i = 0; i < kRounds; ++i) {
        TMemoryImageStream stream(file, name);
        const auto t0 = std::chrono::steady_clock::now();
        if (!decode(stream)) {
            std::printf("%s_ms=failed\n", name);
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("%s_ms=%.2f\n", name, total / kRounds);
}

} // namespace

int main() {
    const std::vector<uint8_t> picture = MakePicture();
    TMemoryImageStream png, jpeg;
    if (!SavePngImage(png, picture.data(), kWidth, kHeight, kWidth * 4) ||
        !SaveJpegImage(jpeg, 0.9f, kWidth, kHeight, kWidth * 4, picture.data())) {
        std::printf("save=failed\n");
        return 1;
    }
    Measure("png_1024x768", png.Bytes(), [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        bool alpha = false;
        const bool ok = LoadPngForTexture(s, pixels, w, h, alpha);
        ReleasePngPixels(pixels);
        return ok;
    });
    Measure("jpeg_1024x768", jpeg.Bytes(), [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        const bool ok = LoadJpegImage(s, pixels, w, h);
        ReleaseJpegPixels(pixels);
        return ok;
    });
    return 0;
}
