#pragma once

// Stand-in for the hint recharge timer: only the fields the level timer
// moves. The hint logic completes it.

#include <cstdint>

class CHintTimer {
public:
    static constexpr uint32_t kDefaultWaitMs = 20000;

    virtual ~CHintTimer() = default;

    // Engine ms of the last hint or pick.
    uint32_t hintStamp = 0;
    // How long the current recharge lasts, and the full recharge.
    uint32_t currentWait = kDefaultWaitMs;
    uint32_t defaultWait = kDefaultWaitMs;
};
