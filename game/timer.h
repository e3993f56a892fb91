#pragma once

// The level timer, the invisible window "Timer" that every level screen
// carries: it counts the play time, leaving out the time before the level
// begins and the time the game is paused. It owns the hint recharge timer
// and shows the dark pause overlay.

#include "engine/ui/windowclass.h"
#include "game/scene/hinttimer.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxIImage;

// When the current pause began. Set beside the stamp, so a pause stamped at
// engine time 0 still counts; assigning a time stamps a pause.
class TPauseStamp {
public:
    TPauseStamp& operator=(uint32_t time) {
        mTime = time;
        mSet = true;
        return *this;
    }
    operator uint32_t() const { return mTime; }
    bool IsSet() const { return mSet; }
    void Clear() {
        mTime = 0;
        mSet = false;
    }

private:
    uint32_t mTime = 0;
    bool mSet = false;
};

class CTimer : public hxCWindowQF {
    ZB_WINDOW_CLASS(CTimer, hxCWindowQF)

public:
    // The overlay image covers the screen; its texture is a small black one
    // drawn at a scale.
    static constexpr int32_t kScreenWidth = 1024;
    static constexpr int32_t kScreenHeight = 768;
    static constexpr int32_t kOverlayTextureWidth = 4;
    static constexpr int32_t kOverlayTextureHeight = 3;
    static constexpr float kOverlayScale = 256.0f;
    static constexpr float kOverlayAlpha = 0.78125f;
    // Where the bonus hint trail flies to.
    static constexpr float kHintTrailTargetX = 1000.0f;
    static constexpr float kHintTrailTargetY = 740.0f;
    static constexpr float kHintTrailTargetZ = 1.0f;

    CTimer();
    ~CTimer() override;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // The per-frame count: removes a shown overlay, then counts nothing while
    // stopped; a recorded pause is folded away first.
    bool timerHandle() override;
    // Shows the dark overlay over the timer's parent until the next count.
    void ShowPauseOverlay();
    // A pause from now: the play time and the hint wait stand still until
    // the next count, under the dark overlay.
    void Pause();
    // A bonus hint pickup: the hint wait goes back to its default (its start
    // stays) and the "Hints" window's bonus trail flies from the pickup to
    // the hint button; nothing without a "Timer" window.
    static void RestartHintTimer(hxCWindowQF* hints, const hxV3d& start);

    std::unique_ptr<CHintTimer> hintTimer;
    // While true the timer counts nothing.
    bool stopped = false;
    TPauseStamp pauseStart;
    // Engine ms of the previous count.
    uint32_t lastTick = 0;
    // Play time counted so far, in ms.
    uint32_t elapsed = 0;
    std::shared_ptr<hxIImage> pauseOverlay;
    // The level's limit in ms and the engine ms its timer was loaded.
    uint32_t timeLimit = 0;
    uint32_t startTime = 0;

private:
    bool OverlayAlive() const;
};

// The root screen's descendant "Timer" when it is a CTimer, else null.
CTimer* FindTimerWindow();
