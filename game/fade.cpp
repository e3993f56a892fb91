/*
 * Darkens or clears the screen step by step with a black overlay, turning the master volume the
 * opposite way, and can lead on to another screen. Reset arms the timer and sets the level to
 * clear; each tick of timerHandle then moves the level one step and redraws, until an end value
 * stops the timer and pops the fade's modal window. When black is reached with a target set,
 * CloseDown shuts the screens above the menu, runs the target's script and records it as progress.
 */
#include "game/fade.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxirenderer.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"

using namespace ZB50;

namespace {

constexpr int32_t kOverlayWidth = 1024;
constexpr int32_t kOverlayHeight = 768;
constexpr int32_t kOverlayTextureWidth = 4;
constexpr int32_t kOverlayTextureHeight = 3;
// 4 by 3 texels times 256 gives the 1024 by 768 that the overlay covers.
constexpr float kOverlayScale = 256.0f;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr const char* kCloseDownMessage = "closeDown";

// The player's sound switch; without a settings object the sound is on.
bool SoundIsOff() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr && settings->IsSoundOff() != 0;
}

void SetMasterVolume(float volume) {
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->SetVolume(volume);
}

void StopSounds(bool onlyEffects) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundsStop(onlyEffects);
}

std::shared_ptr<hxIImage> MakeOverlay() {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return nullptr;
    std::shared_ptr<hxIImage> image = factory->imageCreate();
    if (!image) return nullptr;
    image->posSet(0, 0);
    image->sizeSet(kOverlayWidth, kOverlayHeight);

    // Textures are made outside a frame.
    hxIRenderer* renderer = hxRendererGet();
    const bool drawing = renderer != nullptr && renderer->drawingGet();
    if (drawing) renderer->drawEnd();
    image->textureSet(factory->textureCreate(kOverlayTextureWidth, kOverlayTextureHeight), kOverlayScale);
    if (std::shared_ptr<hxITexture> texture = image->textureGet()) {
        uint32_t* pixels = nullptr;
        uint32_t pitch = 0;
        if (texture->lockTex(&pixels, &pitch) && pixels != nullptr) {
            // The pitch is used as the distance between rows in 32-bit pixels, so it, not the
            // width of 4, leads from row to row.
            for (int32_t y = 0; y < kOverlayTextureHeight; ++y)
                for (int32_t x = 0; x < kOverlayTextureWidth; ++x)
                    pixels[y * pitch + x] = kOpaqueBlack;
            texture->unlockTex();
        }
    }
    if (drawing) renderer->drawBegin();
    return image;
}

} // namespace

CFade::CFade() : overlay(MakeOverlay()) {}

CFade::~CFade() {
    if (!overlay) return;
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->windowDestroy(overlay);
    overlay.reset();
}

void CFade::Reset(const TString& nextTarget) {
    SetTimer(kTickMs, 1);
    level = 0.0f;
    direction = false;
    if (overlay) overlay->alphaSet(0.0f);
    target = nextTarget;
}

void CFade::Restart() {
    Reset(TString());
}

bool CFade::timerHandle() {
    hxIWindowManager* windows = hxWindowManagerGet();
    if (direction) {
        level -= kStep;
        if (level <= 0.0f) {
            level = 0.0f;
            KillTimer();
            if (windows != nullptr) windows->modalPop(kModalName);
        }
    } else {
        // The step is 256 * 16 / 450, about 9.1, so 29 ticks (464 ms) reach the end; the overshoot
        // to about 264 is cut back to 256 to keep alpha and volume within 0 to 1.
        level += kStep;
        if (level >= kFullLevel) {
            level = kFullLevel;
            KillTimer();
            // The fade's own modal window goes first, so that it is not among the screens
            // CloseDown walks through.
            if (windows != nullptr) windows->modalPop(kModalName);
            StopSounds(true);
            if (!target.IsEmpty()) CloseDown();
        }
    }
    if (overlay) overlay->alphaSet(level / kFullLevel);
    // At level 64 the overlay is a quarter opaque and the volume 0.75. With the sound switched off
    // the volume is left alone, as raising it here could make the game audible again.
    if (!SoundIsOff()) SetMasterVolume((kFullLevel - level) / kFullLevel);
    if (windows != nullptr) windows->invalidate();
    return true;
}

void CFade::drawHandle() {
    if (overlay) overlay->draw();
}

void CFade::CloseDown() {
    TWindowManager* engineWindows = TWindowManager::GetInstance();
    hxIWindowManager* windows = hxWindowManagerGet();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (engineWindows == nullptr || windows == nullptr || factory == nullptr) return;
    // Copied: closing the screens may delete this window.
    const TString whole = target;

    // Back to the menu level, as quitting to the menu does, sounds left on.
    for (;;) {
        TModalWindow* top = engineWindows->GetTopModal();
        if (top == nullptr) break;
        TWindow* parent = top->GetParent();
        const TWindow* screen = engineWindows->GetRootWindow();
        // A window whose parent is missing or is the root screen is the bottom one and stays;
        // those stacked above it are closed from the top down.
        if (parent == nullptr || (screen != nullptr && parent->GetDebugId() == screen->GetDebugId())) break;
        const TString id = top->GetDebugId();
        TWindow::SendMessageUp(top, new hxCMessageQF(kCloseDownMessage));
        engineWindows->DoPopModal(id);
    }

    std::shared_ptr<hxIModalWindow> modal = factory->modalWindowCreate();
    if (!modal) return;
    modal->nameSet(whole);
    // With "scripts/a.lua-2" the dash is at 13: "scripts/a.lua" is run, while the modal window
    // keeps the whole name. A path that itself holds a dash would be cut there.
    const int32_t dash = whole.Find("-");
    const TString script = dash >= 0 ? whole.Mid(0, dash) : whole;
    const bool outro = script == kOutroScript;
    if (outro) {
        StopSounds(false);
        if (!SoundIsOff()) SetMasterVolume(1.0f);
    }
    const bool ran = windows->scriptFileRun(modal, script);
    if (!outro) {
        if (std::shared_ptr<hxIModalWindow> top = windows->topModalGet()) top->childAdopt(modal);
        windows->modalPush(modal);
    }

    TSettings* settings = game::GetGameSettings();
    if (outro) {
        if (settings != nullptr) settings->SetGameCompleted(true);
    } else if (!ran) {
        // Recording it would lead "continue" back into a screen that cannot open.
        LogLine(FormatTyped("ERROR: fade target %s did not run; not recorded as the current level", script));
    } else if (settings != nullptr) {
        // Recorded without the dash suffix, so the stored level is a script path that can be run
        // again.
        settings->WriteUserProgress(script);
    }
}
