#include "game/timer.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"

using namespace ZB50;

namespace {

constexpr const char* kTimerWindowName = "Timer";

} // namespace

bool CTimer::timerHandle() {
    if (stopped) return true;
    const uint32_t now = hxPlatformGet()->timeGet();
    if (pauseStart > 0) {
        lastTick += now - pauseStart;
        pauseStart = 0;
    }
    elapsed += now - lastTick;
    lastTick = now;
    return true;
}

void CTimer::ShowPauseOverlay() {}

CTimer* FindTimerWindow() {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? KindCast<CTimer>(root->FindChild(kTimerWindowName, kAnyDepth)) : nullptr;
}
