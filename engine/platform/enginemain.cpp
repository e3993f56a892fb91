#include "engine/platform/enginemain.h"

#include "engine/graphics/renderer.h"
#include "engine/platform/clock.h"
#include "engine/platform/commandline.h"
#include "engine/platform/devicecallbacks.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/hostwindow.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/speexdatasource.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/hostservices.h"
#include "engine/ui/windowmanager.h"
#include "port/os/appframework.h"
#include "port/os/dynlib.h"

#include <google/protobuf/stubs/common.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ZB50 {
namespace {

int gUpdateCounter = 0;

using TTestHookFn = void (*)(const char*);

constexpr char kSecondStartLine[] =
    "The game is already running for this user: its window was brought to the front and this start ends.";
// The lock is held, and its holder, running, neither answered nor let go
// within a second.
constexpr char kSecondStartUnansweredLine[] =
    "A game of this user holds the data folder but did not answer within a second: no window was "
    "brought to the front, and this start ends. If no game is running, start again.";
// The lock is held by a game being ended, which did not let go within ten
// seconds.
constexpr char kSecondStartEndingLine[] =
    "A game of this user that is being ended still holds the data folder after ten seconds: this start "
    "ends. Start again once it has gone.";

// "installkey": the program folder (there is no 8.3 form here).
TString ProgramFolderSetting(const TPlatformData& data) {
    return data.GetProgramFolder();
}

} // namespace

void LoadPluginModules() {
    TString name;
    while (ListFolderFiles("", name, false)) {
        if (name == TString(kGlimmerModule)) continue;
        // The empty folder also lists the data folders' top names: the module
        // refuses, with a log line, any file outside the asset tree.
        if (!IsPluginModuleName(name)) continue;
        auto* module = new TDllGameState();
        if (module->Load(name)) {
            if (TGameState* hub = TGameState::Instance()) {
                hub->AddHandler(module);
                continue;
            }
        }
        delete module;
    }
}

bool CallGameInit(const char* commandLine, const TGameInitFn& init) {
    return init ? init(commandLine) : false;
}

void CallGameUpdate(const TGameUpdateFn& update, float elapsedSeconds) {
    if (update) update(elapsedSeconds);
    gUpdateCounter ^= 1;
    if (gUpdateCounter == 0)
        if (TSoundManager* sound = TSoundManager::GetInstance()) sound->DispatchCallbacks();
}

bool DispatchPlatformEvent(const TGameEventFn& event, const TPlatformEvent& record) {
    if (!event) {
        LogLine("No event function registered! ERROR! Abort!");
        return false;
    }
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr || platform->GetWindowManager() == nullptr) return false;
    return event(record);
}

void OnIdle() {
    if (TPlatform* platform = TPlatform::GetInstance()) {
        platform->GetData()->DeliverQueuedEvents();
        platform->GetData()->OnIdleChecks(GetSystemMilliseconds());
    }
}

void RegisterSpeexSource() {
    RegisterSpeexDataSource();
}

void RunTestHook(const char* commandLine) {
    const std::string program = port::ProgramPath();
    if (program.empty()) return;
    const std::string path = program.substr(0, program.rfind('/') + 1) + kHookLibraryName;
    void* library = port::OpenLibrary(path);
    if (library == nullptr) return;
    // Kept loaded: the hook may have left code running.
    if (auto hook = reinterpret_cast<TTestHookFn>(port::LibrarySymbol(library, kHookExport)))
        hook(commandLine != nullptr ? commandLine : "");
}

int EngineMain(const EngineStartParams& params) {
    const char* commandLine = params.commandLine != nullptr ? params.commandLine : "";
    RunTestHook(commandLine);

    const TCommandLine switches = ParseCommandLine(commandLine);
    const bool allowSecond = switches.hostWindowGiven || switches.multiple;

    TPlatformData* data = CreatePlatformData(params.instance, commandLine, params.show, allowSecond);
    if (data->IsSecondInstance()) {
        // No log file yet (opening it would clear the running game's), so
        // the lines also go to whoever started the program.
        if (const std::string warning = data->InstanceLockWarning(); !warning.empty()) {
            LogLine(warning.c_str());
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        const char* line = kSecondStartUnansweredLine;
        if (data->RaisedFirstInstance())
            line = kSecondStartLine;
        else if (data->FirstInstanceEnding())
            line = kSecondStartEndingLine;
        LogLine(line);
        std::fprintf(stderr, "%s\n", line);
        delete data;
        return 0;
    }
    data->SetGameCallbacks(params.event, params.draw, params.update, params.shutdown);

    if (switches.hostWindowGiven) {
        // The host's end must be a connected socket; anything else names no window.
        if (!OpenHostWindow(switches.hostWindow)) {
            delete data;
            return kExitBadHostWindow;
        }
        data->SetHostWindow(switches.hostWindow);
        data->SetEmbedded(true);
        SetSetting("activex", "1");
    }
    if (switches.msn) InstallMsnHandler();
    if (switches.zylom) InstallZylomHandler();
    if (switches.aol) InstallAolHandler();
    if (switches.axTest) {
        data->SetEmbeddedTest(true);
        data->SetEmbedded(true);
    }

    SetWorkingDirectories(data, data->GetGameName());
    if (!data->IsEmbedded() || switches.pq) SetLogDirectory(data->GetUserDataFolder().c_str());
    if (const std::string warning = data->InstanceLockWarning(); !warning.empty()) {
        // Where the player sees it: whoever started the program, and the log.
        LogLine(warning.c_str());
        std::fprintf(stderr, "%s\n", warning.c_str());
    }

    new TPlatform(data);

    if (data->IsEmbeddedTest()) {
        data->SetHostWindow(data->GetFramework().GetWindowId());
        SetSetting("activex", "1");
    }

    TRenderer::GetInstance();
    if (!data->GetFramework().Init())
        LogLine(FormatTyped("ERROR: the window system did not start: %s",
                            data->GetFramework().GetLastError().c_str()));
    if (TSoundManager::GetInstance() == nullptr) new TSoundManager();

    SetSetting("installkey", ProgramFolderSetting(*data));
    SetSetting("startupdir", data->GetStartupFolder());
    if (switches.cheatGiven) SetSetting("cheatcode", switches.cheatCode);
    ApplyCommandLineOptions(commandLine);
    if (switches.pq) InstallMsnHandler();

    LoadPluginModules();
    if (TGameState* hub = TGameState::Instance()) {
        hub->SetState("cmdline", commandLine);
        hub->SetState("commondatadir", data->GetCommonDataFolder());
        hub->SetState("userdatadir", data->GetUserDataFolder());
    }

    port::os::AppFramework& framework = data->GetFramework();
    InstallFrameworkCallbacks(framework, data);
    framework.SetIdleHook(&OnIdle);
    // Alt+Enter is the window procedure's; Escape never quits.
    framework.SetHotkeyHandling(false, true);
    framework.SetCursorSettings(true, true);
    if (!GetSettingBool("nooshotkey")) framework.SetShortcutKeySettings(true, true);
    TPlatform::GetInstance()->CheckSoundManager();

    int exitCode = 0;
    if (CallGameInit(commandLine, params.init)) {
        TRenderer* renderer = TRenderer::GetInstance();
        renderer->PushViewport(renderer->GetViewport());
        exitCode = framework.Run();
    } else {
        LogLine("qfInit returned FALSE: going to immediate shutdown.");
        // A refused start is a failure for whoever started the program.
        exitCode = kExitInitFailed;
    }

    // The framework is shutting down before the window closes: from here on
    // the renderer answers that there is no device to draw on.
    SetSetting("shutdown", "1");
    if (const TGameShutdownFn& shutdown = data->GetShutdownCallback()) shutdown();
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->DestroyAllWindows();
    TGameState::DestroyInstance();
    CloseHostWindow();
    ResetPortalState();
    if (params.endProcessAfter) {
        // The preferences are saved and the metrics written; what is left
        // the system frees faster than a teardown does. The window goes
        // first: the transfers may take up to their time-outs, and a player
        // who chose Quit must not watch a window that no longer answers.
        data->GetFramework().HideWindow();
        SendExitTelemetry();
        return exitCode;
    }
    ReleasePlatform();
    // Frees the model-file schema's defaults; nothing may parse after this.
    google::protobuf::ShutdownProtobufLibrary();
    return exitCode;
}

void EndProcessNow(int exitCode) {
    std::fflush(nullptr);
    _exit(exitCode);
}

} // namespace ZB50
