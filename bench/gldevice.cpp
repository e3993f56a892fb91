// Draws N alpha-blended textured quads of S x S pixels per frame through the OpenGL
// device, offscreen with vsync off, and prints the frame rate.
// Usage: bench_gldevice [N=2000] [S=64] [frames=100]

#include "bench/benchargs.h"
#include "port/gfx/gl/gldevice.h"

#include "port/gfx/gl/glcontext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace port::gfx;

namespace {

// Measures how fast the device blends many overlapping textured quads. main makes the context and
// device, fills one texture, and builds all vertices plus the indices of one batch before timing.
// The frame lambda then redraws the same data each time, in as many batches as the quad count
// needs. Reading the back buffer before and after the timed frames keeps unfinished drawing out of
// the start and inside the end.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 5;
constexpr int kQuadsPerBatch = 16383; // 4 vertices each within 16-bit indices

// The field order and size must match fvf::kPosColorTex, since the draw call passes raw memory
// with sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

// Maps pixels to clip space with y pointing down, for row vectors, so the offsets sit in row 3.
// With w = 1024, x = 0.5 lands on -1 and x = 1024.5 on 1; y = 0.5 lands on 1, the top.
Matrix Ortho2d(float w, float h) {
    const float l = 0.5f, r = w + 0.5f, t = 0.5f, b = h + 0.5f;
    Matrix m;
    m.m[0][0] = 2 / (r - l);
    m.m[1][1] = 2 / (t - b);
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const int quads = BenchArg(argc, argv, 1, 2000), size = BenchArg(argc, argv, 2, 64),
              frames = BenchArg(argc, argv, 3, 100);
    std::string error;
    // The device needs a live OpenGL context. Being declared first, the context is also destroyed
    // after the device.
    auto context = gl::OffscreenContext::Create(kWidth, kHeight, error);
    if (!context) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto device = gl::CreateDevice(error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // A soft-edged sprite, uploaded once.
    std::shared_ptr<Texture> texture;
    if (Failed(device->CreateTexture(size, size, 1, 0, format::kA8R8G8B8, pool::kManaged, texture))) {
        std::fprintf(stderr, "texture of %d x %d refused\n", size, size);
        return 1;
    }
    LockedRect lr;
    texture->LockRect(0, lr, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Alpha grows along the diagonal, from 0 at the top left to 251 at the far corner when
            // size is 64.
            const std::uint32_t a = std::uint32_t(255 * (x + y) / (2 * size));
            // pitch counts bytes, hence the division by 4 to step in pixels.
            static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] =
                a << 24 | 0x3080C0u | (x * 255 / size) << 16;
        }
    texture->UnlockRect(0);

    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    // A fixed seed gives every run the same layout.
    std::uint32_t seed = 1;
    for (int i = 0; i < quads; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so they are shifted out. max keeps the
        // divisor above 0 when a quad is as wide as the screen. With size 64 the first x is 254.
        const float x = float((seed >> 8) % std::uint32_t(std::max(1, kWidth - size)));
        seed = seed * 1103515245u + 12345u;
        const float y = float((seed >> 8) % std::uint32_t(std::max(1, kHeight - size)));
        const float s = float(size);
        vertices.insert(vertices.end(), {{x, y, 0, 0xFFFFFFFF, 0, 0},
                                         {x + s, y, 0, 0xFFFFFFFF, 1, 0},
                                         {x + s, y + s, 0, 0xFFFFFFFF, 1, 1},
                                         {x, y + s, 0, 0xFFFFFFFF, 0, 1}});
    }
    // One batch of indices serves all batches, because each draw passes its own first vertex. Quad
    // 1 gives 4, 5, 6, 4, 6, 7.
    for (int q = 0; q < std::min(quads, kQuadsPerBatch); ++q) {
        const std::uint16_t b = std::uint16_t(q * 4);
        indices.insert(indices.end(), {b, std::uint16_t(b + 1), std::uint16_t(b + 2), b, std::uint16_t(b + 2),
                                       std::uint16_t(b + 3)});
    }

    // The renderer's 2D state for blend mode 0.
    device->SetTransform(ts::kProjection, Ortho2d(kWidth, kHeight));
    device->SetRenderState(rs::kLighting, 0);
    // The quads all lie at z = 0, so they blend in the order they are submitted.
    device->SetRenderState(rs::kZEnable, 0);
    device->SetRenderState(rs::kCullMode, cull::kNone);
    device->SetRenderState(rs::kAlphaBlendEnable, 1);
    device->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    device->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
    device->SetTextureStageState(0, tss::kAlphaOp, top::kModulate);
    device->SetSamplerState(0, samp::kMinFilter, filter::kLinear);
    device->SetSamplerState(0, samp::kMagFilter, filter::kLinear);
    device->SetFVF(fvf::kPosColorTex);
    device->SetTexture(0, texture);

    auto frame = [&] {
        device->BeginScene();
        device->Clear(clear::kTarget, 0xFF000000, 1, 0);
        for (int first = 0; first < quads; first += kQuadsPerBatch) {
            // The last batch takes what is left: 20000 quads draw as 16383 and then 3617.
            const int n = std::min(kQuadsPerBatch, quads - first);
            device->DrawIndexedPrimitiveUP(prim::kTriangleList, 0, std::uint32_t(n * 4), std::uint32_t(n * 2),
                                           indices.data(), &vertices[std::size_t(first) * 4], sizeof(Vertex));
        }
        device->EndScene();
        device->Present();
    };
    std::shared_ptr<Surface> back;
    device->GetBackBuffer(back);
    Image sync;
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    // Finishes the warm-up frames before the clock starts.
    device->ReadRenderTarget(back, sync);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    device->ReadRenderTarget(back, sync); // waits for the last frame
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames/s=%.1f\n", frames / seconds);
    return 0;
}
