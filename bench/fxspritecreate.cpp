// Times the engine factory's FX sprite: a new framework sprite with its own
// (unused) particle system and the loaded one, the script compiled and run,
// and the sprite entered into the FX task. Prints the milliseconds of one
// create, and of one particle system alone for comparison.
// Usage: bench_fxspritecreate [rounds=200]

#include "bench/benchargs.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"
#include "helix/hxcquintfoldenginefactory.h"
#include "helix/hxifxsprite.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

using namespace ZB50;

namespace {

const char kEffect[] = R"(
SetNumParticles(200)
pLife = Allocate(1)
pPosition:Init(dLocus)
pLife:Init(fRange(Vec2(400, 0), Vec2(900, 0))[1])
pLife:Anim(pLife - fAge())
Anim(fExpire(fLessEqual(pLife, 0)))
function Update(seconds)
    CreateParticles(seconds * 100)
end
)";

// The window system's platform, for its task list and time only.
class BenchPlatform : public TUiPlatform {
public:
    int32_t GetTimer() override { return 0; }
    std::shared_ptr<TTaskClock> CreateClock() override { return nullptr; }
    TTaskList* GetTaskList() override { return &tasks; }
    int GetMouseMode() override { return 0; }
    bool IsRenderDeviceReady() override { return false; }
    void Quit(int) override {}
    void OpenUrl(const TString&) override {}
    void ClearLoaded() override {}

    TTaskList tasks;
};

template <class F> double MillisecondsPerRound(int rounds, F&& round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        round();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchArg(argc, argv, 1, 200);
    const auto previous = std::filesystem::current_path();
    const auto folder =
        std::filesystem::temp_directory_path() / ("zb-fxsprite-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "assets" / "fx");
    std::filesystem::current_path(folder);
    int status = 0;
    {
        std::ofstream(folder / "assets" / "fx" / "bench.lua") << kEffect;
        InitFileSystem();
        TAssetManager assets;
        BenchPlatform platform;
        TWindowManager windows;
        windows.SetPlatform(&platform);
        hxCQuintfoldEngineFactory factory;

        // The first load compiles the script into the cache; the rounds time the rest.
        std::shared_ptr<hxIFxSprite> first = factory.fxSpriteCreate("fx/bench.lua", 0, hxPoint(512, 384));
        if (!first || first->doneGet()) {
            std::printf("fxsprite=failed\n");
            status = 1;
        } else {
            std::vector<std::shared_ptr<hxIFxSprite>> kept;
            kept.reserve(static_cast<size_t>(rounds));
            const double create = MillisecondsPerRound(rounds, [&] {
                kept.push_back(factory.fxSpriteCreate("fx/bench.lua", 0, hxPoint(512, 384)));
            });
            kept.clear();
            std::vector<std::unique_ptr<TLuaParticleSystem>> systems;
            systems.reserve(static_cast<size_t>(rounds));
            const double system = MillisecondsPerRound(
                rounds, [&] { systems.push_back(std::make_unique<TLuaParticleSystem>()); });
            systems.clear();
            std::printf("fxspritecreate_ms=%.3f\n", create);
            std::printf("particlesystem_ms=%.3f\n", system);
        }
        first.reset();
        platform.tasks.Clear();
    }
    ResetFileLayer();
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
