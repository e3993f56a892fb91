#pragma once

// The engine's application runner. The program entry calls EngineMain once,
// after the settings pre-load and its own settings, with the start values and
// the game's five callbacks; it starts the engine in a fixed order, runs the
// framework's main loop, tears everything down in a fixed order and answers
// the process exit code.

#include "engine/platform/platformdata.h"

namespace ZB50 {

struct EngineStartParams {
    void* instance = nullptr;
    void* previousInstance = nullptr; // passed on, never used
    const char* commandLine = "";
    int show = 0;
    TGameInitFn init;
    TGameEventFn event;
    TGameDrawFn draw;
    TGameUpdateFn update;
    TGameShutdownFn shutdown;
    // Set by a program that ends its process as soon as EngineMain returns
    // (EndProcessNow): after the game's shutdown, the game-state hub and the
    // exit telemetry (sent with the window hidden), EngineMain returns without
    // tearing down the platform, whose memory, threads, window and device the
    // system takes back.
    bool endProcessAfter = false;
};

// Exit code of a "-wnd=" that names no window.
constexpr int kExitBadHostWindow = -1;
// Exit code when the game's init refuses to start.
constexpr int kExitInitFailed = 1;
// The hook library's base name and export; loaded only from the program's folder.
constexpr char kHookLibraryName[] = "qfHarness.so";
constexpr char kHookExport[] = "TestHook";
constexpr char kGlimmerModule[] = "glimmer.qfmod";

int EngineMain(const EngineStartParams& params);

// Ends the process with the code at once: standard output flushed, no
// destructors, no exit handlers.
[[noreturn]] void EndProcessNow(int exitCode);

bool CallGameInit(const char* commandLine, const TGameInitFn& init);
// The update callback, then on every second call the sound callbacks.
void CallGameUpdate(const TGameUpdateFn& update, float elapsedSeconds);
// False when there is no callback, no platform or no window manager.
bool DispatchPlatformEvent(const TGameEventFn& event, const TPlatformEvent& record);
// The main loop's idle hook.
void OnIdle();
// Forwards to the sound layer's registration of the Speex source.
void RegisterSpeexSource();
// Loads the plug-in modules of the asset folder's top level into the game-state hub.
void LoadPluginModules();
// Calls "TestHook" of the hook library beside the program, when there is one.
void RunTestHook(const char* commandLine);

} // namespace ZB50
