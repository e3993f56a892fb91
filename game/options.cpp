/*
 * Moves the option values between the preferences, the window's controls and the sound manager.
 * PostChildrenInit sets the controls once the child windows exist; a slider message then changes
 * only the sound group's volume, and the preferences are written only when SaveVolumes runs. Until
 * then a moved slider is heard but not stored.
 */
#include "game/options.h"

#include "engine/platform/platform.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/button.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/message.h"
#include "engine/ui/slider.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxiprefsdb.h"

#include <cmath>

using namespace ZB50;

namespace {

constexpr const char* kFullScreenBox = "fullscreen";
constexpr const char* kMuteBox = "mutebox";
constexpr const char* kFairyLightsBox = "toggleFairyLights";
constexpr const char* kSoundSlider = "sfxlevelslider";
constexpr const char* kMusicSlider = "musiclevelslider";
constexpr const char* kSoundLevelKey = "soundlevel";
constexpr const char* kMusicLevelKey = "musiclevel";
constexpr const char* kSoundOffKey = "soundoff";
constexpr const char* kFairyLightsKey = "fairyLightsOn";
constexpr int32_t kCurrentUser = -2;
// Levels are stored as whole thousandths of the slider's value: 750 stands for 0.75.
constexpr int32_t kDefaultLevel = 750;
constexpr float kLevelScale = 1000.0f;
constexpr int32_t kSoundGroup = 0;
constexpr int32_t kMusicGroup = 1;

TLiveInstanceBinding& SaveVolumesBinding() {
    static TLiveInstanceBinding binding("SaveVolumes");
    return binding;
}

// The pointer is borrowed and may be null, so callers fetch it anew and test it.
hxIPrefsDB* Prefs() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

} // namespace

TOptions::TOptions() {
    SaveVolumesBinding().Add(this, &TOptions::SaveVolumes);
}

TOptions::~TOptions() {
    // Without this the script's global could call SaveVolumes on a destroyed window.
    SaveVolumesBinding().Remove(this);
}

void TOptions::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    // A control the layout lacks, or one of another kind, is passed over.
    auto toggle = [this](const char* name, bool on) {
        if (auto* button = KindCast<TButton>(FindChild(name, kAnyDepth))) button->SetToggleState(on);
    };
    auto slide = [this](const char* name, int32_t level) {
        if (auto* slider = KindCast<TSlider>(FindChild(name, kAnyDepth)))
            slider->SetValue(static_cast<float>(level) / kLevelScale, true);
    };
    const TPlatform* platform = TPlatform::GetInstance();
    // Read from the platform, not the preferences, so the box shows the mode really in use.
    toggle(kFullScreenBox, platform != nullptr && platform->IsFullScreen());
    hxIPrefsDB* prefs = Prefs();
    // Only a stored 1 turns the box on; a missing key reads as 0, and without preferences it is
    // off.
    toggle(kMuteBox, prefs != nullptr && prefs->intGet(kSoundOffKey, 0, kCurrentUser) == 1);
    toggle(kFairyLightsBox, prefs != nullptr && prefs->intGet(kFairyLightsKey, 0, kCurrentUser) == 1);
    slide(kSoundSlider,
          prefs != nullptr ? prefs->intGet(kSoundLevelKey, kDefaultLevel, kCurrentUser) : kDefaultLevel);
    slide(kMusicSlider,
          prefs != nullptr ? prefs->intGet(kMusicLevelKey, kDefaultLevel, kCurrentUser) : kDefaultLevel);
}

// The sender's name picks the sound group. Anything but a value change from one of the two sliders
// returns false; a handled change returns true even when there is no sound manager.
bool TOptions::OnMessage(TMessage* message) {
    if (message == nullptr || message->GetType() != kSliderValChanged) return false;
    int32_t group = 0;
    if (message->GetName() == kSoundSlider) {
        group = kSoundGroup;
    } else if (message->GetName() == kMusicSlider) {
        group = kMusicGroup;
    } else {
        return false;
    }
    auto* slider = KindCast<TSlider>(FindChild(message->GetName(), kAnyDepth));
    if (slider == nullptr) return false;
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->SetGroupVolume(group, slider->GetValue());
    return true;
}

void TOptions::SaveVolumes() {
    hxIPrefsDB* prefs = Prefs();
    if (prefs == nullptr) return;
    auto store = [this, prefs](const char* name, const char* key) {
        // A missing slider leaves its stored level as it was. The fraction is cut off, not
        // rounded: 0.7509 gives 750.9 and is stored as 750, which shows as 0.75 next time.
        if (auto* slider = KindCast<TSlider>(FindChild(name, kAnyDepth)))
            prefs->intSet(key, static_cast<int32_t>(std::trunc(slider->GetValue() * kLevelScale)),
                          kCurrentUser, true);
    };
    store(kSoundSlider, kSoundLevelKey);
    store(kMusicSlider, kMusicLevelKey);
}
