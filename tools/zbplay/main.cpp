// zbplay: the engine test host. Runs the engine without the game: a 1024x768
// window, the asset folder's "scripts/mainloop.lua" through the window script,
// and the window manager in the game callbacks. Headless runs for tests take
// a frame count, a random seed, a script of input events and screenshots.

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"
#include "engine/platform/threadnumber.h"
#include "engine/sound/sound.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "port/gfx/pngwriter.h"
#include "port/os/appframework.h"
#include "port/os/eventinjector.h"
#include "port/os/headless.h"
#include "tools/zbplay/playscript.h"
#include "tools/zbplay/showcasewindows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ZB50;
namespace fs = std::filesystem;

namespace {

constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 768;
constexpr double kHeadlessFrameSeconds = 1.0 / 60.0;
constexpr char kMainScript[] = "scripts/mainloop.lua";
constexpr char kQuitScript[] = "scripts/quitverify.lua";

struct PlayState {
    zbplay::PlayOptions options;
    std::vector<zbplay::PlayAction> actions;
    std::size_t nextAction = 0;
    int framesUpdated = 0;
    int framesDrawn = 0;
    std::uint64_t clockTicks = 0;
    bool failed = false;
};

PlayState gPlay;

port::os::AppFramework* Framework() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? &platform->GetData()->GetFramework() : nullptr;
}

void Inject(const zbplay::PlayAction& action) {
    port::os::AppFramework* framework = Framework();
    if (framework == nullptr) return;
    port::os::EventInjector inject(*framework);
    using zbplay::ActionKind;
    switch (action.kind) {
    case ActionKind::Move:
        inject.MouseMove(action.x, action.y);
        break;
    case ActionKind::Down:
    case ActionKind::Up:
        inject.MouseButton(action.button, action.kind == ActionKind::Down, action.x, action.y);
        break;
    case ActionKind::Click:
        inject.MouseButton(action.button, true, action.x, action.y);
        inject.MouseButton(action.button, false, action.x, action.y);
        break;
    case ActionKind::Wheel:
        inject.MouseWheel(action.amount, action.x, action.y);
        break;
    case ActionKind::Key:
        if (action.press || action.down) inject.VirtualKey(action.virtualKey, true, action.modifiers);
        if (action.press || !action.down) inject.VirtualKey(action.virtualKey, false, action.modifiers);
        break;
    case ActionKind::Text:
        inject.Text(action.text);
        break;
    case ActionKind::Window:
        inject.Window(static_cast<port::os::WindowAction>(action.windowAction));
        break;
    case ActionKind::Quit:
        TPlatform::GetInstance()->Quit(action.amount);
        break;
    }
}

void SaveScreenshots() {
    for (const zbplay::Screenshot& shot : gPlay.options.screenshots) {
        if (shot.frame != gPlay.framesDrawn) continue;
        TRendererImpl* impl = TRendererImpl::GetInstance();
        port::gfx::Device* device = impl != nullptr ? impl->GetDevice() : nullptr;
        std::shared_ptr<port::gfx::Surface> back;
        port::gfx::Image image;
        std::string error = "no graphics device";
        if (device != nullptr && port::gfx::Succeeded(device->GetBackBuffer(back)) &&
            port::gfx::Succeeded(device->ReadRenderTarget(back, image)) &&
            port::gfx::WritePng(shot.path, image, error)) {
            std::printf("zbplay: frame %d saved as %s\n", shot.frame, shot.path.c_str());
            continue;
        }
        std::fprintf(stderr, "zbplay: screenshot of frame %d not saved: %s\n", shot.frame, error.c_str());
        gPlay.failed = true;
    }
}

bool PlayInit(const char*) {
    if (gPlay.options.refuseInit) return false;
    TPlatform* platform = TPlatform::GetInstance();
    if (gPlay.options.headless) {
        // Every frame lasts exactly a sixtieth of a second, whatever the machine.
        platform->GetData()->GetFramework().SetClock(
            [] { return double(gPlay.clockTicks++) * kHeadlessFrameSeconds; });
    }
    if (gPlay.options.seedGiven) {
        EngineRandom().Seed(gPlay.options.seed);
        std::srand(gPlay.options.seed);
    }
    // Images, animation files and sounds load through the asset manager, as the game's would.
    if (TAssetManager* assets = platform->GetData()->GetAssetManager()) {
        RegisterTextureCreators(*assets);
        RegisterAnimatedTextureCreators(*assets);
        RegisterSoundAssets(*assets);
    }
    platform->InitDisplay(kDisplayWidth, kDisplayHeight, false, false, 0);
    zbplay::RegisterShowcaseWindows();
    if (TWindowManager* windows = platform->GetWindowManager())
        if (TUiScript* script = windows->GetScript()) script->RunFile(kMainScript);
    return true;
}

bool PlayEvent(const TPlatformEvent& event) {
    if (gPlay.options.traceEvents)
        std::printf("zbplay: frame %d event type %d code %d at %d,%d modifiers %d\n", gPlay.framesDrawn,
                    event.type, event.code, event.x, event.y, event.modifiers);
    TWindowManager* windows = TPlatform::GetInstance()->GetWindowManager();
    if (event.type == kEventClose) {
        // The close box asks the quit script when there is one, else it quits.
        if (windows != nullptr && windows->GetScript() != nullptr && FileExists(kQuitScript))
            windows->GetScript()->RunFile(kQuitScript);
        else
            TPlatform::GetInstance()->Quit(0);
    }
    if (windows != nullptr) windows->HandleEvent(event);
    return true;
}

void PlayUpdate(float elapsedSeconds) {
    while (gPlay.nextAction < gPlay.actions.size() &&
           gPlay.actions[gPlay.nextAction].frame <= gPlay.framesUpdated)
        Inject(gPlay.actions[gPlay.nextAction++]);
    if (TWindowManager* windows = TPlatform::GetInstance()->GetWindowManager())
        windows->Update(elapsedSeconds);
    ++gPlay.framesUpdated;
}

void PlayDraw() {
    if (TWindowManager* windows = TPlatform::GetInstance()->GetWindowManager()) windows->Draw();
    SaveScreenshots();
    ++gPlay.framesDrawn;
    if (gPlay.options.frames > 0 && gPlay.framesDrawn >= gPlay.options.frames)
        TPlatform::GetInstance()->Quit(0);
}

void PlayShutdown() {
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->DestroyAllWindows();
}

// The engine reads "assets/" below its working folder: the given folder is
// that folder, or holds it.
bool FindAssetRoot(const std::string& given, fs::path& root) {
    std::error_code ec;
    fs::path folder = fs::absolute(given, ec).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    if (folder.filename() == "assets" && fs::is_directory(folder, ec)) {
        root = folder.parent_path();
        return true;
    }
    if (fs::is_directory(folder / "assets", ec)) {
        root = folder;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!zbplay::ParsePlayOptions(args, gPlay.options, error)) {
        std::fprintf(stderr, "%s%s", error.c_str(), error.empty() || error.back() == '\n' ? "" : "\n");
        return 2;
    }
    fs::path root;
    if (!FindAssetRoot(gPlay.options.assetFolder, root)) {
        std::fprintf(stderr, "zbplay: %s is no folder named \"assets\" and holds none\n",
                     gPlay.options.assetFolder.c_str());
        return 2;
    }
    if (!gPlay.options.eventsFile.empty()) {
        std::ifstream in(gPlay.options.eventsFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !zbplay::ParsePlayScript(text.str(), gPlay.actions, error)) {
            std::fprintf(stderr, "zbplay: %s: %s\n", gPlay.options.eventsFile.c_str(),
                         in ? error.c_str() : "cannot be read");
            return 2;
        }
    }
    if (gPlay.options.headless) {
        port::os::UseHeadlessDrivers();
        // Engine time follows the frames too: timed waits end on the same frame every run.
        SetMillisecondSource([] { return uint32_t(std::uint64_t(gPlay.framesUpdated) * 1000u / 60u); });
    }

    // The settings pre-load, with the asset folder's parent as the program folder.
    RegisterCurrentThread();
    SetFileLayerSettingReader(&FindSetting);
    SetStartupPathSettings();
    std::error_code ec;
    fs::current_path(root, ec);
    SetSetting("programdir", (root.string() + "/").c_str());
    if (!LoadSettingsDocument(kSettingsFileName))
        std::fprintf(stderr, "zbplay: %s/assets/settings.xml was not loaded\n", root.string().c_str());
    RegisterSpeexSource();

    EngineStartParams params;
    params.commandLine = gPlay.options.engineCommandLine.c_str();
    params.init = &PlayInit;
    params.event = &PlayEvent;
    params.draw = &PlayDraw;
    params.update = &PlayUpdate;
    params.shutdown = &PlayShutdown;
    const int exitCode = EngineMain(params);
    std::printf("zbplay: %d frames drawn, exit code %d\n", gPlay.framesDrawn, exitCode);
    return gPlay.failed && exitCode == 0 ? 3 : exitCode;
}
