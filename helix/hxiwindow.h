#pragma once

// A window that game code drives and whose events it handles: the window
// operations, then the hooks that game window classes override. Boolean
// hooks answer true when they handled the event; unhandled input goes on to
// the parent.

#include "helix/hxianimtask.h"
#include "helix/hxiwindowbase.h"

#include <cstdint>
#include <memory>

class hxCWindowSpiderQF;
class hxIWindowStyle;

class hxIWindow : public hxIWindowBase {
public:
    // Makes nothing; its address is the interface's class id.
    static hxIWindow* Create();
    static ZB50::TClassId classIdGet();

    hxStr classNameGet() const override;
    bool isKindOf(ZB50::TClassId id) const override;

    // Draws the window and its visible subtree at once.
    virtual void draw() = 0;
    // Adds the window to, or removes it from, its modal window's
    // mouse-tracking list.
    virtual void mouseTrackingSet(bool on);
    // Offers each direct child, first to last, until the spider answers false.
    virtual void forEachChildWindow(hxCWindowSpiderQF& spider) = 0;
    virtual uint32_t flagsGet() const = 0;
    // Only the bits the engine lets change are changed.
    virtual void flagsSet(uint32_t flags) = 0;
    virtual std::shared_ptr<hxIAnimTask> animTaskGet() = 0;
    // Starts, restarts or stops (mode eREPEAT_STOP) the window's timer; each
    // tick calls timerHandle.
    virtual void animationStart(int32_t period, hxIAnimTask::eREPEAT mode) = 0;

    // Hooks.
    virtual bool mouseLeaveHandle();
    virtual bool mouseMoveHandle(const hxPoint& point);
    // The message lives only during the call: the view must not be kept.
    virtual bool messageHandle(std::shared_ptr<hxCMessageQF> message);
    // The payload is the engine event's button or wheel word.
    virtual bool mouseButtonHandle(const hxPoint& point, uint32_t payload);
    virtual bool mouseUpHandle(const hxPoint& point);
    virtual bool mouseDownHandle(const hxPoint& point);
    // The engine's key byte, zero-extended.
    virtual bool keyDownHandle(uint32_t key);
    virtual bool keyUpHandle(uint32_t key);
    // One typed character.
    virtual bool charHandle(hxStr text);
    // True keeps the timer running.
    virtual bool timerHandle();
    // After the engine has read the style's standard keys.
    virtual void initHandle(hxIWindowStyle& style);
    // After the window's children were created.
    virtual void postChildrenInitHandle(hxIWindowStyle& style);
    // Before the children draw.
    virtual void drawHandle();
    // After the children drew.
    virtual void postDrawHandle();
};
