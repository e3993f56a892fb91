// Draws N textured alpha-blended sprites of S x S pixels per frame through the
// renderer (effects, draw cache, state caches) on the OpenGL device, offscreen with
// vsync off, and prints the frame rate. Compare with bench_gldevice, which sends the
// same quads straight to the device.
// Usage: bench_renderer [N=2000] [S=64] [frames=100]

#include "engine/graphics/renderer.h"

#include "bench/benchargs.h"
#include "bench/benchrenderer.h"
#include "engine/graphics/rendererhooks.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ZB50;
namespace gfx = port::gfx;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 5;

// A texture as the renderer sees it: one managed device texture.
class BenchTexture final : public TTextureHandle {
public:
    BenchTexture(std::shared_ptr<gfx::Texture> texture, int size)
        : texture_(std::move(texture)), size_(size) {}
    int GetWidth() override { return size_; }
    int GetHeight() override { return size_; }
    bool IsSurface() const override { return true; }
    std::shared_ptr<gfx::Texture> GetDeviceTexture() override { return texture_; }

private:
    std::shared_ptr<gfx::Texture> texture_;
    int size_;
};

} // namespace

int main(int argc, char** argv) {
    const int sprites = BenchArg(argc, argv, 1, 2000), size = BenchArg(argc, argv, 2, 64),
              frames = BenchArg(argc, argv, 3, 100);
    std::string error;
    auto context = gfx::gl::OffscreenContext::Create(kWidth, kHeight, error);
    if (!context) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::shared_ptr<gfx::Device> device = gfx::gl::CreateDevice(error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // The same soft-edged sprite as the device benchmark, uploaded once.
    std::shared_ptr<gfx::Texture> pixels;
    if (gfx::Failed(
            device->CreateTexture(size, size, 1, 0, gfx::format::kA8R8G8B8, gfx::pool::kManaged, pixels))) {
        std::fprintf(stderr, "texture of %d x %d refused\n", size, size);
        return 1;
    }
    gfx::LockedRect lr;
    pixels->LockRect(0, lr, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t a = std::uint32_t(255 * (x + y) / (2 * size));
            static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] =
                a << 24 | 0x3080C0u | (x * 255 / size) << 16;
        }
    pixels->UnlockRect(0);
    const auto texture = std::make_shared<BenchTexture>(pixels, size);

    TRenderer* renderer = StartBenchRenderer(device, kWidth, kHeight);

    // Sprite quads at the device benchmark's positions, as 4-vertex fans.
    std::vector<TVertexColored> quads(std::size_t(sprites) * 4);
    std::uint32_t seed = 1;
    const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
    for (int i = 0; i < sprites; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float x = float((seed >> 8) % std::uint32_t(std::max(1, kWidth - size)));
        seed = seed * 1103515245u + 12345u;
        const float y = float((seed >> 8) % std::uint32_t(std::max(1, kHeight - size)));
        const float s = float(size);
        const TVec2 corners[4] = {TVec2(x, y), TVec2(x + s, y), TVec2(x + s, y + s), TVec2(x, y + s)};
        BuildColoredQuad(&quads[std::size_t(i) * 4], corners, uv, 1.0f, TColor(1, 1, 1, 1));
    }

    auto frame = [&] {
        if (!renderer->BeginDraw()) return;
        device->Clear(gfx::clear::kTarget, 0xFF000000, 1, 0);
        if (renderer->Begin2d()) {
            renderer->GetBasicEffect()->SetTexture(texture);
            for (int i = 0; i < sprites; ++i)
                renderer->DrawVertices(kPrimTriangleFan,
                                       TVertexSet(kVertexQuad, &quads[std::size_t(i) * 4], 4));
            renderer->End2d();
        }
        renderer->EndDraw(0);
        device->Present();
    };
    std::shared_ptr<gfx::Surface> back;
    device->GetBackBuffer(back);
    gfx::Image sync;
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    device->ReadRenderTarget(back, sync);
    const auto timed = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    device->ReadRenderTarget(back, sync); // waits for the last frame
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - timed).count();
    std::printf("frames/s=%.1f\n", frames / seconds);
    TRenderer::DestroyInstance();
    return 0;
}
