// Texture load cost: a generated 1024x768 picture written as a PNG and as a
// JPEG (quality 0.9) into a scratch asset folder, then loaded again and again
// into surface textures on the OpenGL device (file read, decode, device upload).
// Prints one "name=value" figure per line, in milliseconds per load.
// Argument 1: rounds (default 10).
#include "bench/benchargs.h"
#include "bench/benchrenderer.h"
#include "engine/graphics/imagestream.h"
#include "engine/graphics/jpegcodec.h"
#include "engine/graphics/pngcodec.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/filesystem.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// Encodes one generated picture in both formats, brings up an offscreen GL device and times the
// texture loads of each file. Both encodings come from the same pixels, so the figures compare the
// formats on equal content. The order in main matters: the files are in place and the scratch
// folder is the working directory before the file system starts, and the renderer is running
// before Measure asks for device textures.
constexpr int kWidth = 1024, kHeight = 768;

// Smooth gradients with grain, like a painted scene.
std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            // The top three bits of the seed add 0 to 7 as grain. Red therefore stays between 28
            // and 235, and the conversion from double to a byte is well defined.
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.013) + int(seed >> 29));
            p[1] = uint8_t(y * 255 / kHeight);
            // Blue climbs by 3 per pixel and wraps: in row 0, x = 85 gives 255 and x = 86 gives
            // 258 & 0xFF = 2, so the picture has hard edges too.
            p[2] = uint8_t((x * 3 + y) & 0xFF);
            p[3] = 255;
        }
    return pixels;
}

// If the file can't be opened, the stream is already in a failed state, the write does nothing and
// the result is false.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void Measure(const char* figure, const char* file, int rounds) {
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // No asset manager: nothing is cached, each get loads the file again.
        auto texture = TSurfaceTexture::GetOrLoad(file, true);
        // Taken before the checks and before the texture goes out of scope, so neither validation
        // nor release counts towards the load.
        const auto t1 = std::chrono::steady_clock::now();
        // Requiring a device texture makes sure the load got as far as the device, not just
        // through decoding. One bad round gives up the whole figure.
        if (!texture || texture->GetWidth() != kWidth || !texture->GetDeviceTexture()) {
            std::printf("%s=failed\n", figure);
            return;
        }
        total += std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::printf("%s=%.2f\n", figure, total / rounds);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchArg(argc, argv, 1, 10);
    const std::vector<uint8_t> picture = MakePicture();
    TMemoryImageStream png, jpeg;
    // Encoding happens before a device or folder exists, so a failure here can return at once with
    // nothing to undo.
    if (!SavePngImage(png, picture.data(), kWidth, kHeight, kWidth * 4) ||
        !SaveJpegImage(jpeg, 0.9f, kWidth, kHeight, kWidth * 4, picture.data())) {
        std::printf("save=failed\n");
        return 1;
    }

    std::string error;
    // Declared before the device so that it is destroyed after it. CreateDevice is called only
    // once a context has been made.
    auto context = port::gfx::gl::OffscreenContext::Create(64, 64, error);
    std::shared_ptr<port::gfx::Device> device = context ? port::gfx::gl::CreateDevice(error) : nullptr;
    if (!device) {
        std::printf("device=failed\n");
        return 1;
    }
    StartBenchRenderer(device, 64, 64);

    const auto previous = std::filesystem::current_path();
    // The random suffix keeps runs at the same time out of each other's folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("zb-textureload-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "assets");
    std::filesystem::current_path(folder);
    int status = 0;
    if (WriteBytes(folder / "assets" / "picture.png", png.Bytes()) &&
        WriteBytes(folder / "assets" / "picture.jpg", jpeg.Bytes())) {
        InitFileSystem();
        Measure("png_1024x768_texture_ms", "picture.png", rounds);
        Measure("jpeg_1024x768_texture_ms", "picture.jpg", rounds);
    } else {
        std::printf("write=failed\n");
        status = 1;
    }
    // Leaves the scratch folder before deleting it. With an error_code, a removal that fails does
    // not throw, so the exit status still gets returned.
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    TRenderer::DestroyInstance();
    device.reset();
    return status;
}
