// The hidden-object scenes of the asset folder the build makes, inside the
// running game (headless, its own renderer, loader and asset cache):
//  - the milliseconds to read each scene's layers into a scene window's
//    objects (mean over the rounds; the first round alone as well);
//  - the frames per second of each scene played as a level (every layer,
//    the close-up entrances' particles, the panel with its word list), and
//    of the busiest one (the slowest) on a line of its own; beside them
//    the number of objects the played scene showed and the "ERROR" lines
//    the run logged (the first few go to the error output);
//  - what one frame of each level costs the device: draw calls, vertices
//    and the screens' worth of pixels filled (counted on a few frames
//    after the timed ones, since counting pixels stalls each frame);
//  - the milliseconds one save of each played scene's state costs, as the
//    frame after a find writes it (the HUD's counts, the state text and the
//    carried items, one commit of the player's store in a folder on disk):
//    the mean and the slowest of a few saves;
//  - the resident memory after the load rounds, which stays flat however
//    many rounds run, at the end of each level, and the process's peak,
//    which stay flat when frames do not queue up behind the display.
// A level's own script "scripts/levels/<name>.lua" is used when the assets
// have it; otherwise a stand-in lays the scene out the way a level does.
// Frames are timed by the wall clock; the engine's clock moves one fixed
// step per frame, so every run plays the same frames.
// Prints one "name=value" figure per line.
//
// With a shots folder, the menu's first frame and each level's first timed
// frame are saved there as PNG files ("menu.png", "<scene>.png"): what a
// change to drawing must leave alone, pixel for pixel.
//
//   bench_hoscenes [rounds] [frames] [asset folder] [shots folder]
#include "bench/benchargs.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/playdriver.h"
#include "engine/platform/programmodule.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gameprogram.h"
#include "game/gamesettings.h"
#include "game/scene/pickableobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiwindowmanager.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 5;
constexpr int kDefaultFrames = 300;
// Frames a level runs before it is timed: its layers uploaded, its opening
// fade and effects started.
constexpr int kWarmUpFrames = 60;
// Frames whose draws, vertices and pixels are counted, after the timed ones.
constexpr int kCountedFrames = 10;
// Saves of each played scene's state that are timed.
constexpr int kSaves = 20;
// Long enough for a slow machine to reach the menu.
constexpr int kMaxMenuFrames = 1200;
constexpr const char* kMenuWindow = "mainMenu";
constexpr const char* kSceneWindow = "hiddenObjectGame";
// Log lines of a failure shown on the error output, at most this many.
constexpr size_t kShownErrors = 5;
constexpr const char* kGuiScript = "scripts/hiddenGUI.lua";
constexpr const char* kStandInGui = "MakeDialog { HiddenGUI { name = 'HiddenGUI', w = 1024, h = 768 } }\n";

struct SceneRun {
    std::string name;
    size_t layers = 0;
    double meanLoadMs = 0;
    double firstLoadMs = 0;
    double fps = 0;
    size_t shownObjects = 0; // the played scene's objects, 0 when it did not open
    double draws = 0, vertices = 0, screensFilled = 0; // per frame
    long residentKb = 0; // when the level closed
    double meanSaveMs = 0, slowestSaveMs = 0;
};

// A figure of the kernel's own count for this process ("VmRSS", "VmHWM"), in KiB.
long ProcessMemoryKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

std::shared_ptr<port::gfx::Device> Device() {
    ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance();
    return platform != nullptr && platform->GetData() != nullptr ? platform->GetData()->GetDevice() : nullptr;
}

// The frame presented last, added to the scene's per-frame figures.
void CountFrame(SceneRun& scene) {
    const auto device = Device();
    port::gfx::gl::FrameCounts counts;
    if (!device || !port::gfx::gl::GetLastFrameCounts(*device, counts)) return;
    const port::gfx::PresentParameters pp = device->GetPresentParameters();
    const double screen = double(pp.backBufferWidth) * pp.backBufferHeight;
    scene.draws += double(counts.draws) / kCountedFrames;
    scene.vertices += double(counts.vertices) / kCountedFrames;
    if (screen > 0) scene.screensFilled += double(counts.pixels) / screen / kCountedFrames;
}

void SaveShot(const ZB50::TPlayDriver& driver, const fs::path& folder, const std::string& name) {
    if (folder.empty()) return;
    ZB50::TScreenImage screen;
    std::string error;
    port::gfx::Image png;
    if (driver.ReadScreen(screen, error)) {
        png.width = screen.width;
        png.height = screen.height;
        png.pixels = std::move(screen.pixels);
        if (port::gfx::WritePng((folder / (name + ".png")).string(), png, error)) return;
    }
    std::fprintf(stderr, "%s not saved: %s\n", name.c_str(), error.c_str());
}

void CountPixels(bool on) {
    if (const auto device = Device()) port::gfx::gl::CountPixels(*device, on);
}

double Since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

ZB50::TWindow* FindWindow(const char* name) {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TScreen* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? root->FindChild(name, ZB50::kAnyDepth) : nullptr;
}

size_t ShownSceneObjects() {
    auto* scene = ZB50::KindCast<CPickableObjectGame>(FindWindow(kSceneWindow));
    return scene != nullptr && scene->objects ? scene->objects->objects.size() : 0;
}

void MeasureSave(SceneRun& scene) {
    auto* level = ZB50::KindCast<CPickableObjectGame>(FindWindow(kSceneWindow));
    if (level == nullptr || level->objects->objects.empty()) return;
    hxCSceneObjectManager::TObjectList& objects = level->objects->objects;
    double total = 0;
    for (int i = 0; i < kSaves; ++i) {
        // Each save follows a change, as a find brings one: an object's
        // found flag turns over, so the stored text differs every time.
        hxCPickableObject* changed = objects[size_t(i) % objects.size()];
        changed->found = !changed->found;
        const Clock::time_point t0 = Clock::now();
        level->PlayStateSave();
        const double ms = Since(t0);
        total += ms;
        scene.slowestSaveMs = std::max(scene.slowestSaveMs, ms);
    }
    scene.meanSaveMs = total / kSaves;
}

// The mini-games' boards are scene folders too; only hidden-object levels
// (or folders without a level, measured through the stand-in) count.
bool IsHiddenObjectLevel(const fs::path& assets, const std::string& name) {
    std::ifstream in(assets / "scripts" / "levels" / (name + ".lua"), std::ios::binary);
    if (!in) return true;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("COrvellaHOG") != std::string::npos;
}

// Scene folders "find/<name>/" that hold prepared layers or the layered file.
std::vector<SceneRun> FindScenes(const fs::path& assets) {
    std::vector<SceneRun> scenes;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(assets / "find", ec)) {
        const std::string name = entry.path().filename().string();
        const bool layers =
            fs::exists(entry.path() / "split" / "coords.txt") || fs::exists(entry.path() / (name + ".psd"));
        if (layers && IsHiddenObjectLevel(assets, name)) scenes.push_back({name});
    }
    std::sort(scenes.begin(), scenes.end(),
              [](const SceneRun& a, const SceneRun& b) { return a.name < b.name; });
    return scenes;
}

std::string SceneFile(const std::string& name) {
    return "find/" + name + "/" + name + ".psd";
}

void MeasureLoad(SceneRun& scene, int rounds) {
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        // Textures the loader still holds from the last round would come
        // from the cache: every round decodes.
        if (ZB50::TAssetManager* manager = ZB50::GetAssetManager()) manager->ClearLoaded();
        CPickableObjectGame reader;
        reader.sceneFile = SceneFile(scene.name).c_str();
        const Clock::time_point t0 = Clock::now();
        reader.ReadSceneLayers();
        const double ms = Since(t0);
        scene.layers = reader.objects->objects.size();
        if (i == 0) scene.firstLoadMs = ms;
        total += ms;
    }
    scene.meanLoadMs = total / rounds;
}

// The level script of the scene, or a stand-in of the same layout kept as
// a memory file (the text must outlive the run).
std::string LevelScript(const std::string& name, std::vector<std::string>& memoryFiles) {
    const std::string own = "scripts/levels/" + name + ".lua";
    if (ZB50::FileExists(own.c_str())) return own;
    const std::string standIn = "scripts/levels/bench_" + name + ".lua";
    memoryFiles.push_back("MakeDialog {\n"
                          "  Window { name = 'sceneHolder', x = 0, y = 0, w = 1024, h = 768,\n"
                          "    COrvellaHOG { name = 'hiddenObjectGame', x = 0, y = 0, w = 1024, h = 768,\n"
                          "      levelName = '" +
                          name +
                          "', randomObjectCount = 16, time = 0,\n"
                          "      GUI = '" +
                          kGuiScript +
                          "' },\n"
                          "  },\n"
                          "}\n");
    ZB50::RegisterMemoryFile(standIn.c_str(), memoryFiles.back().data(), uint32_t(memoryFiles.back().size()));
    return standIn;
}

// Opens the level the way the fade does: a modal window of its own, run
// by its script and adopted by the screen below.
bool OpenLevel(const std::string& script) {
    hxIWindowManager* windows = hxWindowManagerGet();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (windows == nullptr || factory == nullptr) return false;
    std::shared_ptr<hxIModalWindow> modal = factory->modalWindowCreate();
    if (!modal) return false;
    modal->nameSet("benchLevel");
    const bool ran = windows->scriptFileRun(modal, script.c_str());
    if (std::shared_ptr<hxIModalWindow> top = windows->topModalGet()) top->childAdopt(modal);
    windows->modalPush(modal);
    return ran;
}

void CloseLevel() {
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->modalPop("benchLevel");
}

} // namespace

int main(int argc, char** argv) {
    ZB50::SetProgramModuleFolder(ZB_PROGRAM_MODULE_DIR); // the PSD reader lies beside the game
    const int rounds = BenchArg(argc, argv, 1, kDefaultRounds);
    const int frames = BenchArg(argc, argv, 2, kDefaultFrames);
    const fs::path assets = argc > 3 ? fs::path(argv[3]) : fs::path(ZB_GAME_ASSETS);
    const fs::path shots = argc > 4 ? fs::absolute(argv[4]) : fs::path();

    std::random_device random;
    const fs::path data = fs::temp_directory_path() / ("zb-hoscenes-" + std::to_string(random()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    std::vector<SceneRun> scenes = FindScenes(assets);
    if (scenes.empty()) {
        std::printf("error=no scene under %s/find\n", assets.c_str());
        return 1;
    }

    ZB50::TPlayOptions options;
    options.assetFolder = assets.string();
    options.headless = true;
    options.seedGiven = true;
    options.seed = 1;

    std::vector<std::string> memoryFiles;
    memoryFiles.reserve(scenes.size() + 1);
    bool menu = false;
    bool failed = false;
    size_t current = 0;
    int levelFrames = 0;
    Clock::time_point levelStart;
    const ZB50::TPlayDriver* driver = nullptr;
    long residentAfterLoadsKb = 0; // what the load rounds left behind
    ZB50::TPlayProgram program = game::MakeGameProgram();
    program.frameDrawn = [&](int drawn) {
        ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance();
        if (!menu) {
            if (FindWindow(kMenuWindow) == nullptr) {
                if (drawn >= kMaxMenuFrames && platform != nullptr) {
                    failed = true;
                    platform->Quit(1);
                }
                return;
            }
            menu = true;
            SaveShot(*driver, shots, "menu");
            // The saves go to a player's own record, as in play.
            if (CSettings* settings = game::GetGameSettings();
                settings != nullptr && settings->GetNumUsers() == 0)
                settings->AddUser("Bench");
            for (SceneRun& scene : scenes)
                MeasureLoad(scene, rounds);
            residentAfterLoadsKb = ProcessMemoryKb("VmRSS");
            if (!ZB50::FileExists(kGuiScript)) {
                memoryFiles.push_back(kStandInGui);
                ZB50::RegisterMemoryFile(kGuiScript, memoryFiles.back().data(),
                                         uint32_t(memoryFiles.back().size()));
            }
            failed = !OpenLevel(LevelScript(scenes[current].name, memoryFiles));
            levelFrames = 0;
            return;
        }
        ++levelFrames;
        if (levelFrames == kWarmUpFrames) {
            scenes[current].shownObjects = ShownSceneObjects();
            SaveShot(*driver, shots, scenes[current].name);
            levelStart = Clock::now();
        }
        const int timedEnd = kWarmUpFrames + frames;
        if (levelFrames < timedEnd) return;
        if (levelFrames == timedEnd) {
            scenes[current].fps = frames / (Since(levelStart) / 1000.0);
            CountPixels(true);
            return;
        }
        // Each frame reads the counts of the one presented before it.
        if (levelFrames > timedEnd + 1) CountFrame(scenes[current]);
        if (levelFrames <= timedEnd + kCountedFrames) return;
        CountPixels(false);
        scenes[current].residentKb = ProcessMemoryKb("VmRSS");
        MeasureSave(scenes[current]);
        CloseLevel();
        if (++current < scenes.size() && !failed) {
            failed = !OpenLevel(LevelScript(scenes[current].name, memoryFiles));
            levelFrames = 0;
        } else if (platform != nullptr) {
            platform->Quit(0);
        }
    };
    std::vector<std::string> errors;
    const int observer = ZB50::AddLogObserver([&errors](const ZB50::TString& line) {
        if (std::strstr(line.c_str(), "ERROR") != nullptr) errors.emplace_back(line.c_str());
    });
    ZB50::TPlayDriver player(program);
    driver = &player;
    const int rc = player.Run(options);
    ZB50::RemoveLogObserver(observer);
    for (size_t i = 0; i < errors.size() && i < kShownErrors; ++i)
        std::fprintf(stderr, "%s\n", errors[i].c_str());
    std::error_code ec;
    fs::remove_all(data, ec);
    if (!menu || failed || current < scenes.size()) {
        std::printf("error=the levels did not all run (exit %d)\n", rc);
        return 1;
    }
    for (const SceneRun& scene : scenes)
        if (scene.shownObjects == 0) {
            // Frames of an empty level say nothing about the scene.
            std::printf("error=level %s showed no scene\n", scene.name.c_str());
            return 1;
        }

    std::printf("resident_after_loads_mib=%.1f\n", residentAfterLoadsKb / 1024.0);
    const SceneRun* busiest = &scenes.front();
    for (const SceneRun& scene : scenes) {
        std::printf("load_%s_ms=%.2f\n", scene.name.c_str(), scene.meanLoadMs);
        std::printf("load_%s_first_ms=%.2f\n", scene.name.c_str(), scene.firstLoadMs);
        std::printf("layers_%s=%zu\n", scene.name.c_str(), scene.layers);
        std::printf("fps_%s=%.1f\n", scene.name.c_str(), scene.fps);
        std::printf("played_objects_%s=%zu\n", scene.name.c_str(), scene.shownObjects);
        std::printf("draws_%s=%.0f\n", scene.name.c_str(), scene.draws);
        std::printf("vertices_%s=%.0f\n", scene.name.c_str(), scene.vertices);
        std::printf("screens_filled_%s=%.2f\n", scene.name.c_str(), scene.screensFilled);
        std::printf("resident_after_%s_mib=%.1f\n", scene.name.c_str(), scene.residentKb / 1024.0);
        std::printf("save_%s_ms=%.2f\n", scene.name.c_str(), scene.meanSaveMs);
        std::printf("save_%s_slowest_ms=%.2f\n", scene.name.c_str(), scene.slowestSaveMs);
        if (scene.fps < busiest->fps) busiest = &scene;
    }
    std::printf("busiest_scene=%s\n", busiest->name.c_str());
    std::printf("busiest_scene_fps=%.1f\n", busiest->fps);
    std::printf("peak_memory_mib=%.1f\n", ProcessMemoryKb("VmHWM") / 1024.0);
    std::printf("log_errors=%zu\n", errors.size());
    return 0;
}
