#include "game/scene/hinttimer.h"

#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"

#include <algorithm>

namespace {

constexpr int32_t kCurrentUser = -2;
constexpr int32_t kCasualModeOn = 1;

hxIPrefsDB* PrefsGet() {
    CSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

} // namespace

CHintTimer::CHintTimer() {
    hxIPrefsDB* prefs = PrefsGet();
    const bool casual = prefs != nullptr && prefs->intGet(kCasualModeKey, 0, kCurrentUser) == kCasualModeOn;
    if (!casual) {
        step *= kExpertFactor;
        defaultInterval *= kExpertFactor;
        maxInterval *= kExpertFactor;
    }
    // Stored values come from a file the player can touch: a wait beyond the
    // longest there is reads as none stored, and the time waited cannot
    // exceed the wait.
    const int32_t longest = kCasualMaxInterval * kExpertFactor;
    int32_t stored = prefs != nullptr ? prefs->intGet(kIntervalKey, 0, kCurrentUser) : 0;
    if (stored < 0 || stored > longest) stored = 0;
    interval = stored != 0 ? stored : defaultInterval;
    int32_t waited = prefs != nullptr ? prefs->intGet(kWaitedKey, 0, kCurrentUser) : 0;
    waited = std::clamp(waited, 0, interval);
    const uint32_t now = Now();
    start = now - static_cast<uint32_t>(waited);
    // Nothing waited: the wait counts as already run.
    if (start == now) start = now - static_cast<uint32_t>(interval);
}

CHintTimer::~CHintTimer() {
    hxIPrefsDB* prefs = PrefsGet();
    if (prefs == nullptr) return;
    prefs->intSet(kIntervalKey, interval, kCurrentUser, true);
    prefs->intSet(kWaitedKey, static_cast<int32_t>(Now() - start), kCurrentUser, true);
}

float CHintTimer::ElapsedFraction(uint32_t pausedTime) const {
    const uint32_t t = static_cast<int32_t>(pausedTime) > 0 ? pausedTime : Now();
    if (interval <= 0) return 1.0f;
    const float fraction = static_cast<float>(static_cast<int32_t>(t - start)) / static_cast<float>(interval);
    return std::clamp(fraction, 0.0f, 1.0f);
}
