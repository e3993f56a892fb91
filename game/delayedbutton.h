#pragma once

// A button ("DelayedButton") that cannot be used until the level has been
// played for a while: its mouse events are swallowed until the play time of
// the level's "Timer" window reaches the delay, and a progress bar over it
// fills from left to right meanwhile. Without a timer it is usable at once.
// A layout may give it a veil ("waitImage"), drawn over the button and its
// label while it waits, so that it does not look ready before it is.

#include "engine/ui/windowclass.h"
#include "helix/hxcbuttonqf.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxISprite;

class CDelayedButton : public hxCButtonQF {
    ZB_WINDOW_CLASS(CDelayedButton, hxCButtonQF)

public:
    static constexpr uint32_t kCasualDelayMs = 35000;
    // The sprite is drawn about its centre; the bar's left edge sits this far
    // left of the texture's half width.
    static constexpr float kBarLeftInset = 2.0f;
    static constexpr float kDepth = 1.0f;

    CDelayedButton();
    ~CDelayedButton() override;

    // Twice as long outside casual mode (1).
    static uint32_t DelayFor(int32_t casualMode);

    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void postDrawHandle() override;
    bool mouseMoveHandle(const hxPoint& point) override;
    bool mouseUpHandle(const hxPoint& point) override;
    bool mouseDownHandle(const hxPoint& point) override;

    // 1.0 down to 0.0 as the play time reaches the delay; 1.0 without a timer.
    float RemainingFraction() const;
    bool IsWaiting() const;

    uint32_t delay;
    std::shared_ptr<hxISprite> progressSprite;
    hxPoint progressPos;
    // The veil; null without one.
    std::shared_ptr<hxISprite> waitSprite;
    // Drawn ready whatever the timer says: the level built again behind
    // closing lines, where the button had been pressed.
    bool shownReady = false;
};
