#pragma once

// The level timer, the invisible window "Timer" that every level screen
// carries: it counts the play time, leaving out the time before the level
// begins and the time the game is paused.
//
// This is the part the level flow relies on; the hint recharge and the pause
// overlay come with the timer's own screen work.

#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>

class CTimer : public hxCWindowQF {
    ZB_WINDOW_CLASS(CTimer, hxCWindowQF)

public:
    CTimer() = default;

    // The per-frame count: nothing while stopped; a recorded pause is folded
    // away first.
    bool timerHandle() override;
    // Shows the dark overlay of a paused timer.
    void ShowPauseOverlay();

    // While true the timer counts nothing.
    bool stopped = false;
    // Engine ms when the current pause began; 0: not paused.
    uint32_t pauseStart = 0;
    // Engine ms of the previous count.
    uint32_t lastTick = 0;
    // Play time counted so far, in ms.
    uint32_t elapsed = 0;
    // The level's limit in ms and the engine ms its timer was loaded.
    uint32_t timeLimit = 0;
    uint32_t startTime = 0;
};

// The root screen's descendant "Timer" when it is a CTimer, else null.
CTimer* FindTimerWindow();
