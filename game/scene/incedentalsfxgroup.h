#pragma once

// A level's incidental sounds: one of them, chosen at random, plays now and
// then; the game window counts the wait down on its timer and draws the next
// one from delayNext. Random numbers come from hxIPlatform::randomGet.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <vector>

class CIncedentalSFXGroup {
public:
    // Delays in seconds; a negative one reads as 0. Draws the first wait.
    CIncedentalSFXGroup(int32_t minSeconds, int32_t rangeSeconds, const std::vector<ZB50::TString>& files);
    virtual ~CIncedentalSFXGroup() = default;

    // Plays one sound once, in the effects group.
    virtual void play();
    // A sound drawn at random; empty without sounds.
    virtual ZB50::TString soundPick();
    virtual int32_t delayGet();

    // A new wait: random mod (range + 1) + minimum, in ms.
    int32_t delayNext();

    int32_t minDelay = 0;
    int32_t delayRange = 0;
    int32_t countdown = 0;
    std::vector<ZB50::TString> sounds;
};
