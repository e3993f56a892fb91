#pragma once

// The framework's engine-backed button and the base of every game button. A
// self button (made by the window-class registry through Create, or as the
// base of a game button) is itself the engine button, and its mouse, init
// and draw operations are passed on to the hxIButton hooks first: a mouse
// hook that answers true keeps the event from the engine button. A view
// acts on another engine button; over nothing it answers empty and does
// nothing.

#include "engine/ui/button.h"
#include "helix/hxcwindowbaseqf.h"
#include "helix/hxibutton.h"

class hxCButtonQF : public hxCWindowBaseQF<hxIButton, ZB50::TButton, hxIComponentWrapper<ZB50::TButton>> {
public:
    // A self button.
    hxCButtonQF();
    // A view of the engine button (null: of nothing).
    explicit hxCButtonQF(ZB50::TButton* viewed);

    // The creator of the class; its address is the class id.
    static ZB50::TWindow* Create();
    static ZB50::TClassId GetClassId();

    // Engine face.
    const char* GetClassName() const override;
    bool IsKindOf(ZB50::TClassId id) const override;
    bool InheritsFrom(ZB50::TClassId id) const override;
    void Init(ZB50::TWindowStyle* style) override;
    void PostChildrenInit(ZB50::TWindowStyle* style) override;
    void PostDraw() override;
    bool OnMouseDown(const ZB50::TPoint& point) override;
    bool OnMouseUp(const ZB50::TPoint& point) override;
    bool OnMouseMove(const ZB50::TPoint& point) override;

    // hxIWindowBase identity: the engine answers of the button acted on.
    hxStr classNameGet() const override;
    bool isKindOf(ZB50::TClassId id) const override;
    bool inheritsFrom(ZB50::TClassId id) const override;

    // hxIButton.
    bool toggleStateGet() const override;
    void toggleStateSet(bool on) override;
    int32_t visualStateGet() const override;
    void heightSet(int32_t height) override;
    void widthSet(int32_t width) override;
    void postDrawHandle() override;
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    bool mouseMoveHandle(const hxPoint& point) override;
    bool mouseUpHandle(const hxPoint& point) override;
    bool mouseDownHandle(const hxPoint& point) override;
};
