/*
 * Bundles free functions into a set of callbacks that bring up the window system and then forward
 * events, elapsed time and drawing to it. No state is kept here: each callback looks up the window
 * manager afresh and skips it when there is none. Initialisation has to come first, since it opens
 * the display and starts the script.
 */
#include "tools/zbplay/zbplayprogram.h"

#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "tools/zbplay/showcasewindows.h"

using namespace ZB50;

namespace zbplay {
namespace {

constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 768;
constexpr char kMainScript[] = "scripts/mainloop.lua";
constexpr char kQuitScript[] = "scripts/quitverify.lua";

TWindowManager* Windows() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? platform->GetWindowManager() : nullptr;
}

bool Init(const char*) {
    TPlatform::GetInstance()->InitDisplay(kDisplayWidth, kDisplayHeight, false, false, 0);
    // Must precede the main script, whose layouts may name these classes as soon as it runs.
    zbplay::RegisterShowcaseWindows();
    if (TWindowManager* windows = Windows())
        if (TUiScript* script = windows->GetScript()) script->RunFile(kMainScript);
    return true;
}

bool Event(const TPlatformEvent& event) {
    TWindowManager* windows = Windows();
    if (event.type == kEventClose) {
        // The close box asks the quit script when there is one, else it quits.
        if (windows != nullptr && windows->GetScript() != nullptr && FileExists(kQuitScript))
            windows->GetScript()->RunFile(kQuitScript);
        else
            TPlatform::GetInstance()->Quit(0);
    }
    // Close events get here too, after the quit script or Quit call above.
    if (windows != nullptr) windows->HandleEvent(event);
    return true;
}

void Update(float elapsedSeconds) {
    if (TWindowManager* windows = Windows()) windows->Update(elapsedSeconds);
}

void Draw() {
    if (TWindowManager* windows = Windows()) windows->Draw();
}

void Shutdown() {
    // Asks the manager class directly, so this step does not depend on a platform instance.
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->DestroyAllWindows();
}

} // namespace

TPlayProgram MakeProgram() {
    TPlayProgram program;
    program.name = "zbplay";
    program.init = &Init;
    program.event = &Event;
    program.update = &Update;
    program.draw = &Draw;
    program.shutdown = &Shutdown;
    return program;
}

} // namespace zbplay
