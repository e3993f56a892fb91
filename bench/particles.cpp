// Runs one Lua particle system with 5000 live particles (moving, fading, expiring and
// replaced every frame) and draws it through the renderer on the OpenGL device, offscreen
// with vsync off; prints the frame rate of update plus draw, and of the update alone.
// Usage: bench_particles [particles=5000] [frames=200]

#include "bench/benchargs.h"
#include "bench/benchrenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace ZB50;
namespace gfx = port::gfx;

namespace {

// Fills a scripted effect with particles and times it twice: first as whole frames of update, draw
// and present, then as updates alone on the same, already populated system. Reading the back
// buffer before and after the frame loop keeps unfinished GPU work from slipping across the timed
// limits. The context has to exist before the device, and the device before the renderer.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 10;
// Simulated time per frame, whatever the real frame took, so 200 frames always advance the effect
// by 2400 ms.
constexpr std::int32_t kStepMs = 12;

// The two %d are the particle capacity and the target count, and main passes the same number for
// both. Any other percent sign added here would have to be doubled for the formatter. Update tops
// the effect up: with 4960 of 5000 alive it creates 40.
const char kEffect[] = R"(
SetNumParticles(%d)
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
pPosition:Init(Vec2(512, 384))
pVelocity:Init(f2dRadius(fRange(Vec2(20, 0), Vec2(200, 0))[1]) + Vec2(0, -40))
pLife:Init(fRange(Vec2(400, 0), Vec2(2000, 0))[1])
pScale:Init(fRange(Vec2(2, 0), Vec2(6, 0))[1])
pColor:Init(fHsl(Color(0.1, 1, 0.5, 1)))
SetUpGravity(60)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(pColor, fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local target = %d
function Update(seconds)
    CreateParticles(target - GetParticleCount())
end
)";

} // namespace

int main(int argc, char** argv) {
    const int particles = BenchArg(argc, argv, 1, 5000), frames = BenchArg(argc, argv, 2, 200);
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
    TRenderer* renderer = StartBenchRenderer(device, kWidth, kHeight);

    {
        // The enclosing block destroys the system before the renderer is taken down at the end.
        TLuaParticleSystem system;
        // Seeded before the load, so runs start from the same random sequence.
        TLuaParticleSystem::GetRandom().Seed(1);
        if (!system.Load(TString::Format(kEffect, particles, particles))) {
            std::fprintf(stderr, "effect did not load\n");
            return 1;
        }
        // The update runs even when BeginDraw refuses the frame. End2d and EndDraw are called only
        // after their own begin has succeeded.
        auto frame = [&] {
            system.Update(kStepMs);
            if (!renderer->BeginDraw()) return;
            // Additive blending builds on what the target holds, so each frame starts from opaque
            // black.
            device->Clear(gfx::clear::kTarget, 0xFF000000, 1, 0);
            if (renderer->Begin2d()) {
                system.Draw(TVec3());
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
        // Waits for the warm-up frames, whose cost would otherwise fall into the timed loop.
        device->ReadRenderTarget(back, sync);
        // A sample taken after warm-up, not an average over the timed frames.
        const int live = system.GetCollection().GetCount();
        auto timed = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            frame();
        device->ReadRenderTarget(back, sync); // waits for the last frame
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - timed).count();
        std::printf("live particles=%d\n", live);
        std::printf("frames/s=%.1f\n", frames / seconds);
        timed = std::chrono::steady_clock::now();
        // Nothing is drawn here, so the clock can stop without a read back.
        for (int i = 0; i < frames; ++i)
            system.Update(kStepMs);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - timed).count();
        std::printf("updates/s=%.1f\n", frames / seconds);
    }
    TRenderer::DestroyInstance();
    return 0;
}
