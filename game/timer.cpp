/*
 * Counts play time by adding, at each running timerHandle call, the engine time since the previous
 * count. Pause leaves a stamp and a dark overlay; the next timerHandle takes the overlay down and,
 * unless stopped, moves the tick and hint stamps past the pause. Stamp and overlay are separate
 * state, so a pause is recorded even when no overlay can be shown.
 */
#include "game/timer.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/hints.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiimage.h"
#include "helix/hxiplatform.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"

#include <cmath>

using namespace ZB50;

namespace {

constexpr const char* kTimerWindowName = "Timer";
constexpr uint32_t kOpaqueBlack = 0xff000000u;

} // namespace

CTimer::CTimer() : hintTimer(std::make_unique<CHintTimer>()) {}

CTimer::~CTimer() = default;

bool CTimer::OverlayAlive() const {
    return pauseOverlay && pauseOverlay->engineWindowGet() != nullptr;
}

bool CTimer::timerHandle() {
    if (pauseOverlay) {
        // Moving the pointer out leaves the member empty before the window is destroyed; an
        // overlay whose engine window is already gone is only released.
        std::shared_ptr<hxIImage> overlay = std::move(pauseOverlay);
        pauseOverlay.reset();
        if (overlay->engineWindowGet() != nullptr) {
            if (std::shared_ptr<hxCWindowQF> parent = overlay->parentGet()) parent->childOrphan(overlay);
            hxWindowManagerGet()->windowDestroy(overlay);
        }
    }
    if (stopped) return true;
    const uint32_t now = hxPlatformGet()->timeGet();
    if (pauseStart.IsSet()) {
        // Shifting both stamps cuts the pause out: with lastTick 1000, a pause at 1010 and this
        // count at 5010, paused is 4000, lastTick becomes 5000 and elapsed grows by 10.
        const uint32_t paused = now - pauseStart;
        hintTimer->start += paused;
        lastTick += paused;
        pauseStart.Clear();
    }
    elapsed += now - lastTick;
    lastTick = now;
    return true;
}

void CTimer::Pause() {
    pauseStart = hxPlatformGet()->timeGet();
    ShowPauseOverlay();
}

void CTimer::ShowPauseOverlay() {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    if (!parent || parent->engineWindowGet() == nullptr || OverlayAlive()) return;
    pauseOverlay.reset();
    {
        hxIEngineFactory* factory = hxEngineFactoryGet();
        std::shared_ptr<hxIImage> image = factory->imageCreate();
        if (!image) return;
        image->posSet(0, 0);
        image->sizeSet(kScreenWidth, kScreenHeight);
        // The 4 by 3 texture at scale 256 gives exactly 1024 by 768.
        std::shared_ptr<hxITexture> texture =
            factory->textureCreate(kOverlayTextureWidth, kOverlayTextureHeight);
        uint32_t* pixels = nullptr;
        uint32_t pitch = 0;
        if (texture && texture->lockTex(&pixels, &pitch) && pixels != nullptr) {
            for (int32_t y = 0; y < kOverlayTextureHeight; ++y)
                for (int32_t x = 0; x < kOverlayTextureWidth; ++x)
                    pixels[y * pitch + x] = kOpaqueBlack;
            texture->unlockTex();
        }
        image->textureSet(texture, kOverlayScale);
        image->alphaSet(kOverlayAlpha);
        pauseOverlay = std::move(image);
    }
    parent->childAdopt(pauseOverlay);
}

void CTimer::RestartHintTimer(hxCWindowQF* hints, const hxV3d& start) {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr) return;
    // The wait is reset before the window is checked, so it happens even when there is no trail to
    // fly.
    timer->hintTimer->interval = timer->hintTimer->defaultInterval;
    auto* window = dynamic_cast<hxCHints*>(hints);
    CEphemeralMovingSprite* hintTrail = window != nullptr ? window->bonusTrail.get() : nullptr;
    if (hintTrail == nullptr) return;
    const uint32_t now = hxPlatformGet()->timeGet();
    hintTrail->Start(
        hxPoint(static_cast<int32_t>(std::trunc(start.x)), static_cast<int32_t>(std::trunc(start.y))));
    hintTrail->target = hxV3d(kHintTrailTargetX, kHintTrailTargetY, kHintTrailTargetZ);
    hintTrail->lastUpdateTime = now;
}

CTimer* FindTimerWindow() {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? KindCast<CTimer>(root->FindChild(kTimerWindowName, kAnyDepth)) : nullptr;
}
