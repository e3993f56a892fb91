/*
 * Drives one run of the engine from play options. Main parses the command line and calls Run,
 * which finds the asset folder, loads and sorts the input actions, prepares clocks and settings,
 * and then calls EngineMain with callbacks that lead back into Init, Event, Update and Draw. These
 * do the driver's share and pass control to the program's matching callback. Two counters steer
 * the run: mFramesUpdated decides which actions Update injects, mFramesDrawn which screenshots
 * Draw takes and when it quits. Run resets both, so one driver can serve several runs in turn.
 */
#include "engine/platform/playdriver.h"

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/loader.h"
#include "engine/platform/platform.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"
#include "engine/platform/threadnumber.h"
#include "engine/sound/sound.h"
#include "port/gfx/pngwriter.h"
#include "port/os/appframework.h"
#include "port/os/dynlib.h"
#include "port/os/eventinjector.h"
#include "port/os/files.h"
#include "port/os/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ZB50 {
namespace {

namespace fs = std::filesystem;

// Sanitizer builds always tear everything down: their leak check must see
// the whole run end (objects only Lua's own memory points at would read as
// lost otherwise).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMayEndProcessAfterRun = false;
#else
constexpr bool kMayEndProcessAfterRun = true;
#endif

// Far more lines than any run plays.
constexpr std::size_t kMostPlayScriptBytes = 64u << 20;

// Null while there is no platform instance; Inject then drops its action without a report.
port::os::AppFramework* Framework() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? &platform->GetData()->GetFramework() : nullptr;
}

bool LoadEvents(const std::string& path, std::vector<TPlayAction>& actions, std::string& error) {
    // A script is a file of lines; a pipe or device named here is refused, not waited on.
    std::string text;
    if (!port::ReadRegularFile(path, text, kMostPlayScriptBytes)) {
        error = path + ": cannot be read (not a file, or over " + std::to_string(kMostPlayScriptBytes) +
                " bytes)";
        return false;
    }
    if (!ParsePlayScript(text, actions, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool FindPlayAssetRoot(const std::string& given, std::string& root) {
    std::error_code ec;
    fs::path folder = fs::absolute(given, ec).lexically_normal();
    // A trailing slash leaves the last component empty: "/g/assets/" has no file name, but its
    // parent path is "/g/assets", whose name can be compared below.
    if (!folder.has_filename()) folder = folder.parent_path();
    // Tested before the nested case: "/g/assets" gives the root "/g" even if it holds another
    // "assets" inside.
    if (folder.filename() == "assets" && fs::is_directory(folder, ec)) {
        root = folder.parent_path().string();
        return true;
    }
    if (fs::is_directory(folder / "assets", ec)) {
        root = folder.string();
        return true;
    }
    return false;
}

TPlayDriver::TPlayDriver(TPlayProgram program) : mProgram(std::move(program)) {}

int TPlayDriver::Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    TPlayOptions options;
    std::string ownFolder;
    if (mProgram.assetsBesideProgram) {
        const std::string program = port::ProgramPath();
        // Keeps the slash: "/opt/g/play" gives "/opt/g/". Without a slash rfind returns npos, npos
        // + 1 wraps to 0 and the folder stays empty, which ParsePlayOptions takes as no default.
        ownFolder = program.substr(0, program.rfind('/') + 1);
    }
    if (!ParsePlayOptions(args, options, error, mProgram.name, ownFolder)) {
        // The usage text brings its own newline and the short messages do not, so one is added
        // only where it lacks.
        std::fprintf(stderr, "%s%s", error.c_str(), error.empty() || error.back() == '\n' ? "" : "\n");
        return kPlayExitBadArguments;
    }
    return Run(options);
}

int TPlayDriver::Run(const TPlayOptions& options) {
    const char* name = mProgram.name.c_str();
    mOptions = options;
    mActions.clear();
    mNextAction = 0;
    mFramesUpdated = mFramesDrawn = 0;
    mClockTicks = 0;
    mScreenshotFailed = false;
    mScreenshots.clear();

    std::string root;
    if (!FindPlayAssetRoot(mOptions.assetFolder, root)) {
        std::fprintf(stderr, "%s: %s is no folder named \"assets\" and holds none\n", name,
                     mOptions.assetFolder.c_str());
        return kPlayExitBadArguments;
    }
    std::string error;
    if (!mOptions.eventsFile.empty() && !LoadEvents(mOptions.eventsFile, mActions, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return kPlayExitBadArguments;
    }
    // Update stops at the first action whose frame is still ahead, so the joined list must be in
    // frame order; otherwise a late action would hold back earlier ones behind it.
    mActions.insert(mActions.end(), mOptions.events.begin(), mOptions.events.end());
    // Events of one frame keep their order, the script's first.
    std::stable_sort(mActions.begin(), mActions.end(),
                     [](const TPlayAction& a, const TPlayAction& b) { return a.frame < b.frame; });

    // The millisecond source is computed from mFramesUpdated: at 1/60 second a frame, 3 updates
    // give 50 ms. The added 1e-6 keeps a product that rounding leaves just under a whole number,
    // such as 49.9999999, from being floored to 49.
    if (mOptions.headless) {
        port::os::UseHeadlessDrivers();
        // Engine time follows the frames too: timed waits end on the same frame every run.
        SetMillisecondSource(
            [this] { return uint32_t(std::floor(mFramesUpdated * mOptions.frameSeconds * 1000.0 + 1e-6)); });
    }

    // The settings pre-load, with the asset folder's parent as the program folder.
    std::error_code ec;
    const fs::path previousFolder = fs::current_path(ec);
    RegisterCurrentThread();
    SetFileLayerSettingReader(&FindSetting);
    SetStartupPathSettings();
    // From here relative paths resolve against root. The events file was read before this, against
    // the caller's folder, while screenshot files are written during the run and so land relative
    // to root.
    fs::current_path(root, ec);
    SetSetting("programdir", (root + "/").c_str());
    if (!LoadSettingsDocument(kSettingsFileName))
        std::fprintf(stderr, "%s: %s/assets/settings.xml was not loaded\n", name, root.c_str());
    if (mProgram.settings) mProgram.settings();
    RegisterSpeexSource();

    EngineStartParams params;
    params.commandLine = mOptions.engineCommandLine.c_str();
    params.init = [this](const char* commandLine) { return Init(commandLine); };
    params.event = [this](const TPlatformEvent& event) { return Event(event); };
    params.draw = [this] { Draw(); };
    params.update = [this](float elapsedSeconds) { Update(elapsedSeconds); };
    params.shutdown = [this] {
        if (mProgram.shutdown) mProgram.shutdown();
    };
    params.endProcessAfter = mProgram.endProcessAfterRun && kMayEndProcessAfterRun;
    const int exitCode = EngineMain(params);
    std::printf("%s: %d frames drawn, exit code %d\n", name, mFramesDrawn, exitCode);
    // A lost screenshot replaces only a 0: an engine exit code of 5 stays 5, so the more serious
    // failure is not hidden.
    const int result = mScreenshotFailed && exitCode == 0 ? kPlayExitScreenshotFailed : exitCode;
    if (params.endProcessAfter) EndProcessNow(result);

    // The lambda installed above captured this driver; replacing it keeps later time queries from
    // reaching a driver that may be destroyed.
    if (mOptions.headless) SetMillisecondSource({});
    if (!previousFolder.empty()) fs::current_path(previousFolder, ec);
    return result;
}

bool TPlayDriver::Init(const char* commandLine) {
    if (mOptions.refuseInit) return false;
    TPlatform* platform = TPlatform::GetInstance();
    if (mOptions.headless) {
        port::os::AppFramework& framework = platform->GetData()->GetFramework();
        // Each reading moves this clock on by one frame: the first gives 0, the fourth 3 *
        // frameSeconds, which is 0.05 at 1/60. It counts readings, not frames, so an additional
        // read would also advance the time.
        framework.SetClock([this] { return double(mClockTicks++) * mOptions.frameSeconds; });
        // Frames follow the stepped clock, never the display's refresh nor
        // the real-time ticks: each injected event reaches the frame it was
        // injected for, however slowly the machine draws.
        framework.SetFramePacing(false);
        framework.SetTickFrames(false);
    }
    // Two generators are seeded, the engine's own and the C library's behind std::rand; a run
    // repeats only if both start alike.
    if (mOptions.seedGiven) {
        EngineRandom().Seed(mOptions.seed);
        std::srand(mOptions.seed);
    }
    // Images, animation files and sounds load through the asset manager.
    if (TAssetManager* assets = platform->GetData()->GetAssetManager()) {
        RegisterTextureCreators(*assets);
        RegisterAnimatedTextureCreators(*assets);
        RegisterSoundAssets(*assets);
    }
    return mProgram.init ? mProgram.init(commandLine) : true;
}

bool TPlayDriver::Event(const TPlatformEvent& event) {
    if (mOptions.traceEvents)
        std::printf("%s: frame %d event type %d code %d at %d,%d modifiers %d\n", mProgram.name.c_str(),
                    mFramesDrawn, event.type, event.code, event.x, event.y, event.modifiers);
    return mProgram.event ? mProgram.event(event) : true;
}

void TPlayDriver::Update(float elapsedSeconds) {
    // What a frame shows must not depend on how fast the loader thread ran.
    if (mOptions.headless)
        if (TLoader* loader = GetLoader()) loader->WaitIdle();
    // The counter is raised at the end of Update, so actions for frame 0 go in during the first
    // call. With actions at frames 0, 0 and 2, the first call injects two, the second none and the
    // third one.
    while (mNextAction < mActions.size() && mActions[mNextAction].frame <= mFramesUpdated)
        Inject(mActions[mNextAction++]);
    if (mProgram.update) mProgram.update(elapsedSeconds);
    ++mFramesUpdated;
}

void TPlayDriver::Draw() {
    if (mProgram.draw) mProgram.draw();
    // Nor may what a test looks at after the frame, or the input handled
    // before the next one: loads this frame queued finish first.
    if (mOptions.headless)
        if (TLoader* loader = GetLoader()) loader->WaitIdle();
    // Must come before the increment: a request for frame 0 gets the first frame drawn, for which
    // frameDrawn is then told 1.
    TakeScreenshots();
    ++mFramesDrawn;
    if (mProgram.frameDrawn) mProgram.frameDrawn(mFramesDrawn);
    // A frame count of 0 sets no limit. The test follows frameDrawn, so the program still sees the
    // last frame before the quit is asked for.
    if (mOptions.frames > 0 && mFramesDrawn >= mOptions.frames)
        if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(0);
}

void TPlayDriver::Inject(const TPlayAction& action) {
    port::os::AppFramework* framework = Framework();
    if (framework == nullptr) return;
    port::os::EventInjector inject(*framework);
    switch (action.kind) {
    case TPlayActionKind::Move:
        inject.MouseMove(action.x, action.y);
        break;
    case TPlayActionKind::Down:
    case TPlayActionKind::Up:
        inject.MouseButton(action.button, action.kind == TPlayActionKind::Down, action.x, action.y);
        break;
    case TPlayActionKind::Click:
        inject.MouseButton(action.button, true, action.x, action.y);
        inject.MouseButton(action.button, false, action.x, action.y);
        break;
    case TPlayActionKind::Wheel:
        inject.MouseWheel(action.amount, action.x, action.y);
        break;
    case TPlayActionKind::Key:
        // press sends both halves, down before up. Without it, down alone picks the half: true
        // sends only the key-down, false only the key-up.
        if (action.press || action.down) inject.VirtualKey(action.virtualKey, true, action.modifiers);
        if (action.press || !action.down) inject.VirtualKey(action.virtualKey, false, action.modifiers);
        break;
    case TPlayActionKind::Text:
        inject.Text(action.text);
        break;
    case TPlayActionKind::Window:
        inject.Window(static_cast<port::os::WindowAction>(action.windowAction));
        break;
    case TPlayActionKind::Quit:
        if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(action.amount);
        break;
    }
}

bool TPlayDriver::ReadScreen(TScreenImage& image, std::string& error) const {
    TRendererImpl* impl = TRendererImpl::GetInstance();
    port::gfx::Device* device = impl != nullptr ? impl->GetDevice() : nullptr;
    if (device == nullptr) {
        error = "no graphics device";
        return false;
    }
    std::shared_ptr<port::gfx::Surface> back;
    port::gfx::Image read;
    // The second call runs only if the first succeeded, and image is not touched until both have,
    // so a failed read leaves the caller's picture as it was.
    if (!port::gfx::Succeeded(device->GetBackBuffer(back)) ||
        !port::gfx::Succeeded(device->ReadRenderTarget(back, read))) {
        error = "the back buffer cannot be read";
        return false;
    }
    image.width = read.width;
    image.height = read.height;
    image.pixels = std::move(read.pixels);
    return true;
}

// The pointer leads into mScreenshots, so it is valid only until the next Run clears the map or
// the driver is destroyed.
const TScreenImage* TPlayDriver::GetScreenshot(int frame) const {
    auto it = mScreenshots.find(frame);
    return it != mScreenshots.end() ? &it->second : nullptr;
}

void TPlayDriver::TakeScreenshots() {
    const char* name = mProgram.name.c_str();
    for (const TScreenshotRequest& shot : mOptions.screenshots) {
        if (shot.frame != mFramesDrawn) continue;
        TScreenImage image;
        std::string error;
        if (ReadScreen(image, error)) {
            // A request without a path stays in memory for GetScreenshot. The map is keyed by
            // frame, so two such requests for one frame leave a single picture.
            if (shot.path.empty()) {
                mScreenshots[shot.frame] = std::move(image);
                continue;
            }
            port::gfx::Image png;
            png.width = image.width;
            png.height = image.height;
            png.pixels = std::move(image.pixels);
            if (port::gfx::WritePng(shot.path, png, error)) {
                std::printf("%s: frame %d saved as %s\n", name, shot.frame, shot.path.c_str());
                continue;
            }
        }
        // Reached when either the read-back or the PNG write failed, with the reason in error. The
        // run goes on; Run reports the loss through its exit code.
        std::fprintf(stderr, "%s: screenshot of frame %d not saved: %s\n", name, shot.frame, error.c_str());
        mScreenshotFailed = true;
    }
}

} // namespace ZB50
