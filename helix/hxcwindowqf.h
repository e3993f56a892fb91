#pragma once

// The framework's engine-backed window and the base of every game window.
// A self window (made by the window-class registry through Create, or as the
// base of a game window class) is itself the engine window: the window
// manager routes its events and draws it, and each engine operation is
// passed on to an hxIWindow hook with framework arguments. Game classes
// override the hooks, never the engine operations.
//
// The same class is also a view of another engine window (what childGet and
// parentGet hand out): its own engine part stays detached, and the
// operations act on the viewed window. A view outlived by its window, or
// made over none, acts as a window over nothing: it answers empty and does
// nothing.

#include "engine/ui/window.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxiwindow.h"

#include <memory>

class hxIImage;
class hxIModalWindow;
class hxIText;

class hxCWindowQF : public hxIComponentWrapper<ZB50::TWindow>, public hxIWindow {
public:
    // A self window.
    hxCWindowQF();
    // A view of the engine window (null: of nothing).
    explicit hxCWindowQF(ZB50::TWindow* viewed);
    ~hxCWindowQF() override;

    // The creator of the class; its address is the class id.
    static ZB50::TWindow* Create();
    static ZB50::TClassId GetClassId();

    // Engine face.
    const char* GetClassName() const override;
    bool IsKindOf(ZB50::TClassId id) const override;
    bool InheritsFrom(ZB50::TClassId id) const override;
    void Init(ZB50::TWindowStyle* style) override;
    void PostChildrenInit(ZB50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool OnMessage(ZB50::TMessage* message) override;
    bool OnTimer() override;
    bool OnMouseDown(const ZB50::TPoint& point) override;
    bool OnMouseButton(const ZB50::TPoint& point, int code) override;
    bool OnMouseUp(const ZB50::TPoint& point) override;
    bool OnMouseMove(const ZB50::TPoint& point) override;
    bool OnMouseLeave() override;
    bool OnChar(const ZB50::TString& character) override;
    bool OnKeyDown(uint8_t key, int modifiers) override;
    bool OnKeyUp(uint8_t key) override;
    void OnGainFocus(ZB50::TWindow* previous) override;

    // The nearest modal ancestor of the window acted on; a wrapper over
    // nothing when there is none.
    virtual std::shared_ptr<hxIModalWindow> modalWindowGet();
    // Called when the window gains the focus.
    virtual void onGainFocus();

    // hxIWindowBase.
    hxStr classNameGet() const override;
    bool isKindOf(ZB50::TClassId id) const override;
    bool inheritsFrom(ZB50::TClassId id) const override;
    void nameSet(const hxStr& name) override;
    hxStr nameGet() const override;
    hxStr IDGet() const override;
    void sizeSet(int32_t width, int32_t height) override;
    void messageSend(hxCMessageQF* message) override;
    int32_t heightGet() const override;
    int32_t widthGet() const override;
    void posSet(int32_t x, int32_t y) override;
    hxPoint posGet() const override;
    void childOrphan(std::shared_ptr<hxIWindowBase> child) override;
    void childAdopt(std::shared_ptr<hxIWindowBase> child) override;
    std::shared_ptr<hxCWindowQF> childGet(const hxStr& name) override;
    std::shared_ptr<hxCWindowQF> parentGet() override;
    void* implGet() const override;
    ZB50::TWindow* engineWindowGet() const override;

    // hxIWindow.
    void draw() override;
    void mouseTrackingSet(bool on) override;
    void forEachChildWindow(hxCWindowSpiderQF& spider) override;
    uint32_t flagsGet() const override;
    void flagsSet(uint32_t flags) override;
    std::shared_ptr<hxIAnimTask> animTaskGet() override;
    void animationStart(int32_t period, hxIAnimTask::eREPEAT mode) override;

    // The viewed window as a text (or image) wrapper: over it when it is a
    // kind of text (image) window, else over nothing.
    std::shared_ptr<hxIText> hxTextFromWindow();
    std::shared_ptr<hxIImage> hxImageFromWindow();

private:
    ZB50::TWindow* Target() const { return const_cast<hxCWindowQF*>(this)->targetGet(); }
};
