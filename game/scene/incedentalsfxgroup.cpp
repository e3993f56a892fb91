/*
 * Picks background sounds at random and works out the random waits between them, all in
 * milliseconds after the constructor. play leaves countdown alone and delayNext returns its wait
 * without storing it, so the owner has to set countdown itself.
 */
#include "game/scene/incedentalsfxgroup.h"

#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"

#include <algorithm>

namespace {

constexpr int32_t kMsPerSecond = 1000;
// Larger waits would overflow the millisecond fields.
constexpr int32_t kMaxSeconds = 1000000;

int32_t SecondsToMs(int32_t seconds) {
    return std::clamp(seconds, 0, kMaxSeconds) * kMsPerSecond;
}

} // namespace

CIncedentalSFXGroup::CIncedentalSFXGroup(int32_t minSeconds, int32_t rangeSeconds,
                                         const std::vector<ZB50::TString>& files)
    : minDelay(SecondsToMs(minSeconds)), delayRange(SecondsToMs(rangeSeconds)), sounds(files) {
    countdown = delayNext();
}

int32_t CIncedentalSFXGroup::delayNext() {
    const uint32_t r = hxPlatformGet()->randomGet();
    // The + 1 keeps the divisor above 0 when the range is 0. With a 5 s minimum and a 10 s range,
    // a random 12000 gives 12000 % 10001 + 5000 = 6999 ms.
    return static_cast<int32_t>(r % (static_cast<uint32_t>(delayRange) + 1u) +
                                static_cast<uint32_t>(minDelay));
}

ZB50::TString CIncedentalSFXGroup::soundPick() {
    if (sounds.empty()) return ZB50::TString();
    const uint32_t r = hxPlatformGet()->randomGet();
    return sounds[r % sounds.size()];
}

void CIncedentalSFXGroup::play() {
    const ZB50::TString file = soundPick();
    if (!file.IsEmpty()) hxAudioManagerGet()->soundPlay(file, false, false, kAudioGroupEffects);
}

int32_t CIncedentalSFXGroup::delayGet() {
    return countdown;
}
