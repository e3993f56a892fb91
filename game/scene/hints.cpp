/*
 * Runs the wait between two hints and draws it as a shrinking cover over the hint button.
 * rechargeStart opens a wait, disables the button and clears ready; UpdateButton then draws the
 * cover and compares the clock until the wait is over, when it sets ready and enables the button.
 * Start time and length live in the timer window's hintTimer, not here, so without that window no
 * wait starts or ends. The script global reaches ShowHint, which only sends a message up from the
 * top modal window.
 */
#include "game/scene/hints.h"

#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "game/gamesettings.h"
#include "game/scene/ephemeralsprite.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"

#include <algorithm>
#include <cmath>

using namespace ZB50;

namespace {

constexpr float kDepth = 1.0f;

// Built on first use and shared by all instances; initHandle adds the window and the destructor
// removes it, so the global does not keep a destroyed one.
TLiveInstanceBinding& ShowHintBinding() {
    static TLiveInstanceBinding binding(hxCHints::kShowHintGlobal);
    return binding;
}

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

// The timer's clock while it is paused, else the engine clock.
uint32_t TimerNow(const CTimer& timer) {
    // The pause time stands still, so neither the cover nor the wait advances during a pause.
    return timer.pauseStart.IsSet() ? static_cast<uint32_t>(timer.pauseStart) : Now();
}

} // namespace

hxCHints::hxCHints() = default;

hxCHints::~hxCHints() {
    ShowHintBinding().Remove(this);
}

void hxCHints::initHandle(hxIWindowStyle& style) {
    hxCWindowQF::initHandle(style);
    ShowHintBinding().Add(this, &hxCHints::ShowHint);
}

void hxCHints::postChildrenInitHandle(hxIWindowStyle& style) {
    hxCWindowQF::postChildrenInitHandle(style);
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory != nullptr) {
        effectLayer = factory->spriteCreate();
        std::shared_ptr<hxIAnimTask> task = animTaskGet();
        bonusTrail = std::make_unique<CEphemeralMovingSprite>(
            factory->fxSpriteCreate(kBonusTrailScript, 0, hxPoint(0, 0)), effectLayer,
            task ? task->clockGet() : nullptr);
    }
    // Starts locked whatever the stored wait says; the first UpdateButton after the wait has run
    // out unlocks it.
    hintButtonEnable(false);
    ready = false;
}

void hxCHints::ShowHint() {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr)
        TWindow::SendMessageUp(top, new hxCMessageQF(kShowHintMessage));
}

std::shared_ptr<hxCWindowQF> hxCHints::hintButtonGet() {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> button = parent ? parent->childGet(kHintButtonName) : nullptr;
    // A button without an engine window is reported as null, so callers need just one test before
    // using its flags or position.
    return button && button->engineWindowGet() != nullptr ? button : nullptr;
}

void hxCHints::hintButtonEnable(bool enabled) {
    std::shared_ptr<hxCWindowQF> button = hintButtonGet();
    if (!button) return;
    const uint32_t flags = button->flagsGet();
    // Changes the enabled bit alone and keeps the button's other flags.
    button->flagsSet(enabled ? flags | ZB50::kWindowEnabled : flags & ~ZB50::kWindowEnabled);
}

void hxCHints::rechargeStart() {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr) return;
    CHintTimer& wait = *timer->hintTimer;
    wait.start = Now();
    if (wait.interval < wait.maxInterval) {
        // An unset length takes the default first and still grows by one step. With default 30,
        // step 5 and maximum 60, the waits run 35, 40 and so on up to 60, then stay there.
        if (wait.interval == 0) wait.interval = wait.defaultInterval;
        wait.interval = std::min(wait.interval + wait.step, wait.maxInterval);
    }
    hintButtonEnable(false);
    // UpdateButton returns at once while ready is true, so without this the new wait would be
    // neither drawn nor ended.
    ready = false;
    // The hint is spent: its recharge is stored with the click.
    wait.Store();
}

// ---- the game's hint window ------------------------------------------------------

CHints::CHints() = default;

CHints::~CHints() = default;

void CHints::initHandle(hxIWindowStyle& style) {
    hxCHints::initHandle(style);
}

void CHints::postChildrenInitHandle(hxIWindowStyle& style) {
    hxCHints::postChildrenInitHandle(style);
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return;
    CSettings* settings = game::GetGameSettings();
    const hxStr gui = settings != nullptr ? settings->GetUserProgress().GuiName() : hxStr();
    std::shared_ptr<hxITexture> texture =
        factory->textureLoad(TString::Format(kRechargeTextureFormat, gui.c_str()));
    rechargeSprite = factory->spriteFromTextureCreate(texture, 0);
    std::shared_ptr<hxCWindowQF> button = hintButtonGet();
    if (!rechargeSprite || !button || !texture) return;
    const hxPoint at = button->posGet();
    rechargeSprite->posSet(
        hxV3d(static_cast<float>(at.x + texture->widthGet() / 2), static_cast<float>(at.y), kDepth));
}

void CHints::UpdateButton() {
    // Once ready, the cover is no longer drawn and the button stays enabled until rechargeStart.
    if (ready) return;
    UpdateRecharge();
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr) return;
    CHintTimer& wait = *timer->hintTimer;
    const uint32_t now = TimerNow(*timer);
    // What the meter regains is stored as it fills: a kill keeps it.
    wait.StoreProgress(now);
    // Unsigned subtraction stays right when the 32-bit clock wraps: start 4294967290 and now 10
    // give 16.
    if (now - wait.start > static_cast<uint32_t>(wait.interval)) {
        ready = true;
        hintButtonEnable(true);
    }
}

void CHints::UpdateRecharge() {
    if (!rechargeSprite) return;
    CTimer* timer = FindTimerWindow();
    std::shared_ptr<hxCWindowQF> button = hintButtonGet();
    std::shared_ptr<hxITexture> texture = rechargeSprite->textureGet();
    if (timer != nullptr && button && texture) {
        const int32_t w = texture->widthGet(), h = texture->heightGet();
        const float f = timer->hintTimer->ElapsedFraction(TimerNow(*timer));
        // The cover loses height from below as time passes. With height 80 and fraction 0.25, 60
        // rows remain, and the centre is set 30 below the button's y, which keeps the upper edge
        // in place.
        const int32_t visible = static_cast<int32_t>((1.0f - f) * static_cast<float>(h));
        if (std::shared_ptr<hxIDrawSpec> spec = rechargeSprite->drawSpecGet())
            spec->sourceRectSet(0, 0, w, visible);
        const hxPoint at = button->posGet();
        rechargeSprite->posSet(hxV3d(static_cast<float>(at.x) + static_cast<float>(w) * 0.5f,
                                     static_cast<float>(at.y) + static_cast<float>(visible) * 0.5f, kDepth));
    }
    // Also reached without a timer, button or texture; the sprite is then drawn with its previous
    // rectangle and position.
    rechargeSprite->draw();
}
