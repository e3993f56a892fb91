// Content generation cost: one hidden-object scene (painting, objects,
// clutter) written as prepared layers, PSD and composite; the sound effects;
// one music loop; and everything the game's asset folder gets from the tool,
// on two threads as on the smallest build machine. Prints one "name=value"
// figure per line, in milliseconds.
#include "tools/mkcontent/gamecontent.h"
#include "tools/mkcontent/sceneart.h"
#include "tools/mkcontent/synth.h"
#include "tools/mkscene/scenewriter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    std::random_device random;
    fs::path folder = fs::temp_directory_path() / ("zb-contentgen-" + std::to_string(random()));
    std::string error;

    auto t0 = std::chrono::steady_clock::now();
    mkscene::Scene scene = mkcontent::MakeHiddenObjectScene({});
    std::printf("scene_paint_ms=%.0f\n", Since(t0));
    t0 = std::chrono::steady_clock::now();
    bool ok = mkscene::WriteSplit(scene, (folder / "split").string(), error) &&
              mkscene::WritePsd(scene, (folder / "scene.psd").string(), error) &&
              mkscene::WriteCompositePng(scene, (folder / "scene.png").string(), error);
    std::printf("scene_write_ms=%.0f\n", Since(t0));

    t0 = std::chrono::steady_clock::now();
    std::string bytes;
    for (const std::string& name : mkcontent::EffectNames())
        ok = ok && mkcontent::EncodeOggVorbis(mkcontent::SynthEffect(name, 1), 1, bytes, error);
    std::printf("effects_ms=%.0f\n", Since(t0));

    t0 = std::chrono::steady_clock::now();
    ok = ok &&
         mkcontent::EncodeOggVorbis(mkcontent::SynthMusic(1, mkcontent::Mood::Calm, 8, 92), 1, bytes, error);
    std::printf("music_loop_ms=%.0f\n", Since(t0));

    // The smallest machine the game is built on has two cores.
    constexpr int kBuildThreads = 2;
    t0 = std::chrono::steady_clock::now();
    ok = ok && mkcontent::WriteGameContent(folder / "game", 1, kBuildThreads, error);
    std::printf("game_content_2_threads_ms=%.0f\n", Since(t0));

    fs::remove_all(folder);
    if (!ok) std::printf("error=%s\n", error.c_str());
    return ok ? 0 : 1;
}
