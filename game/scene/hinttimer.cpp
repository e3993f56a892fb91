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

// Whole tenths of the wait that the time waited covers; 10 once it is over.
int32_t TenthsRun(uint32_t waited, int32_t interval) {
    constexpr int32_t kTenths = 10;
    if (interval <= 0 || static_cast<int32_t>(waited) > interval) return kTenths;
    if (static_cast<int32_t>(waited) < 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(waited) * kTenths / interval);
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
    // None stored (a first run): the wait counts as already run. A stored
    // 0 is a hint spent just before the game stopped: its wait begins anew.
    int32_t waited = prefs != nullptr ? prefs->intGet(kWaitedKey, kNoneWaited, kCurrentUser) : kNoneWaited;
    waited = waited < 0 ? interval : std::min(waited, interval);
    start = Now() - static_cast<uint32_t>(waited);
    storedTenths = TenthsRun(static_cast<uint32_t>(waited), interval);
}

CHintTimer::~CHintTimer() {
    Store();
}

void CHintTimer::Store() {
    StoreAt(Now());
}

void CHintTimer::StoreAt(uint32_t now, bool commit) {
    storedTenths = TenthsRun(now - start, interval);
    hxIPrefsDB* prefs = PrefsGet();
    if (prefs == nullptr) return;
    // One commit for both: a kill between two would keep half a wait.
    prefs->intSet(kIntervalKey, interval, kCurrentUser, false);
    prefs->intSet(kWaitedKey, static_cast<int32_t>(now - start), kCurrentUser, commit);
}

void CHintTimer::StoreProgress(uint32_t now) {
    const int32_t tenths = TenthsRun(now - start, interval);
    // A wait begun again (a find) is stored with what began it.
    if (tenths < storedTenths) storedTenths = tenths;
    if (tenths > storedTenths) StoreAt(now);
}

float CHintTimer::ElapsedFraction(uint32_t pausedTime) const {
    const uint32_t t = static_cast<int32_t>(pausedTime) > 0 ? pausedTime : Now();
    if (interval <= 0) return 1.0f;
    const float fraction = static_cast<float>(static_cast<int32_t>(t - start)) / static_cast<float>(interval);
    return std::clamp(fraction, 0.0f, 1.0f);
}
