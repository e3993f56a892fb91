#pragma once

// A button: toggle and visual state, size, and the hooks of game buttons. A
// mouse hook that answers true keeps the event from the engine button.

#include "helix/hxiwindowbase.h"

#include <cstdint>

class hxIWindowStyle;

class hxIButton : public hxIWindowBase {
public:
    virtual bool toggleStateGet() const = 0;
    virtual void toggleStateSet(bool on) = 0;
    // 0 normal, 1 pressed, 2 roll-over, 3 selected.
    virtual int32_t visualStateGet() const = 0;
    virtual void heightSet(int32_t height) = 0;
    virtual void widthSet(int32_t width) = 0;

    // Hooks.
    virtual void postDrawHandle() = 0;
    virtual void initHandle(hxIWindowStyle& style) = 0;
    virtual void postChildrenInitHandle(hxIWindowStyle& style) = 0;
    virtual bool mouseMoveHandle(const hxPoint& point) = 0;
    virtual bool mouseUpHandle(const hxPoint& point) = 0;
    virtual bool mouseDownHandle(const hxPoint& point) = 0;
};
