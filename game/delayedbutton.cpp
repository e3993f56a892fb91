/*
 * Holds a button back until the level's play time reaches a delay, and draws the wait as a growing
 * bar. The delay is fixed once, at construction, from the current user's casual-mode preference.
 * No clock is kept here: drawing and the mouse handlers each ask the level's timer window afresh,
 * so veil and mouse lock end together. Either sprite may be missing without changing the wait.
 */
#include "game/delayedbutton.h"

#include "game/gamesettings.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>

namespace {

constexpr const char* kCasualModeKey = "casualMode";
constexpr int32_t kCasualOn = 1;
constexpr int32_t kOutsideCasualFactor = 2;

// Without a settings object or a preferences store this is 0, so DelayFor picks the longer wait.
int32_t CurrentCasualMode() {
    CSettings* settings = game::GetGameSettings();
    if (settings == nullptr || !settings->GetPrefsDB()) return 0;
    hxIPrefsDB& prefs = *settings->GetPrefsDB();
    return prefs.intGet(kCasualModeKey, 0, prefs.currentUserGet());
}

// A sprite is drawn about its centre: placed at half its size, its top-left
// corner lies on the window's. Null for no name or a missing texture.
std::shared_ptr<hxISprite> SpriteWithTopLeftAtOrigin(hxIEngineFactory* factory, const hxStr& name) {
    if (name.IsEmpty()) return nullptr;
    std::shared_ptr<hxITexture> texture = factory->textureLoad(name);
    if (!texture || !texture->engineTextureGet()) return nullptr;
    std::shared_ptr<hxISprite> sprite = factory->spriteFromTextureCreate(texture, 0);
    if (sprite)
        sprite->posSet(hxV3d(0.5f * static_cast<float>(texture->widthGet()),
                             0.5f * static_cast<float>(texture->heightGet()), CDelayedButton::kDepth));
    return sprite;
}

} // namespace

CDelayedButton::CDelayedButton() : delay(DelayFor(CurrentCasualMode())) {}

CDelayedButton::~CDelayedButton() = default;

uint32_t CDelayedButton::DelayFor(int32_t casualMode) {
    // The value 1 gives 35000 ms; 0 or another stored number gives 70000 ms.
    return casualMode == kCasualOn ? kCasualDelayMs : kCasualDelayMs * kOutsideCasualFactor;
}

void CDelayedButton::postChildrenInitHandle(hxIWindowStyle& style) {
    hxCButtonQF::postChildrenInitHandle(style);
    progressPos = hxPoint(style.intGet("animX"), style.intGet("animY"));
    hxIEngineFactory* factory = hxEngineFactoryGet();
    waitSprite = SpriteWithTopLeftAtOrigin(factory, style.stringGet("waitImage"));
    std::shared_ptr<hxITexture> texture = factory->textureLoad(style.stringGet("anim"));
    // A missing texture draws no bar; the button still waits.
    if (!texture || !texture->engineTextureGet()) return;
    progressSprite = factory->spriteFromTextureCreate(texture, 0);
    if (!progressSprite) return;
    progressSprite->posSet(
        hxV3d(static_cast<float>(progressPos.x), static_cast<float>(progressPos.y), kDepth));
    if (std::shared_ptr<hxIDrawSpec> spec = progressSprite->drawSpecGet())
        spec->sourceAreaSet(0, 0, static_cast<uint16_t>(texture->widthGet()),
                            static_cast<uint16_t>(texture->heightGet()));
}

float CDelayedButton::RemainingFraction() const {
    if (shownReady) return 0.0f;
    CTimer* timer = FindTimerWindow();
    // A zero delay must not reach the division below. Without a timer the bar stays empty although
    // IsWaiting lets the mouse through.
    if (timer == nullptr || delay == 0) return 1.0f;
    const float done = std::min(static_cast<float>(timer->elapsed) / static_cast<float>(delay), 1.0f);
    return 1.0f - done;
}

bool CDelayedButton::IsWaiting() const {
    if (shownReady) return false;
    CTimer* timer = FindTimerWindow();
    return timer != nullptr && timer->elapsed < delay;
}

void CDelayedButton::postDrawHandle() {
    if (!progressSprite && !waitSprite) return;
    hxIRenderer* renderer = hxRendererGet();
    // The 2D block is closed below just when this call opened it, on both ways out; otherwise an
    // enclosing block would end early.
    const bool began = renderer->begin2d();
    if (waitSprite && IsWaiting()) waitSprite->draw();
    if (!progressSprite) {
        if (began) renderer->end2d();
        return;
    }
    std::shared_ptr<hxITexture> texture = progressSprite->textureGet();
    const float width = texture ? static_cast<float>(texture->widthGet()) : 0.0f;
    const float remaining = RemainingFraction();
    if (std::shared_ptr<hxIDrawSpec> spec = progressSprite->drawSpecGet())
        spec->scaleSet(1.0f - remaining, 1.0f);
    // Scaling works about the centre, so the centre moves left by half the missing width. With
    // width 200 and 0.75 remaining, the bar is 50 wide and its centre 77 left of progressPos,
    // which puts its left edge 102 left, the same as when full.
    progressSprite->posSet(hxV3d(static_cast<float>(progressPos.x) - 0.5f * width * remaining - kBarLeftInset,
                                 static_cast<float>(progressPos.y), kDepth));
    progressSprite->draw();
    if (began) renderer->end2d();
}

bool CDelayedButton::mouseMoveHandle(const hxPoint&) {
    return IsWaiting();
}

bool CDelayedButton::mouseUpHandle(const hxPoint&) {
    return IsWaiting();
}

bool CDelayedButton::mouseDownHandle(const hxPoint&) {
    return IsWaiting();
}
