/*
 * Routes the engine's button calls to overridable hooks, and the framework's queries and changes
 * to the engine button acted on. The latter reach their button through windowGet, so the same code
 * serves a self button and a view. The hooks here are empty or answer false, so a class that
 * overrides no mouse hook leaves mouse events to the engine button.
 */
#include "helix/hxcbuttonqf.h"

#include "engine/ui/layeredwindow.h"
#include "helix/hxcwindowstyleqf.h"

using namespace ZB50;

hxCButtonQF::hxCButtonQF() = default;

hxCButtonQF::hxCButtonQF(TButton* viewed) {
    viewSet(viewed);
}

// Gives null when the allocation fails instead of throwing.
TWindow* hxCButtonQF::Create() {
    return new (std::nothrow) hxCButtonQF();
}

TClassId hxCButtonQF::GetClassId() {
    return MakeClassId(&hxCButtonQF::Create);
}

const char* hxCButtonQF::GetClassName() const {
    return "hxCButtonQF";
}

bool hxCButtonQF::IsKindOf(TClassId id) const {
    return id == GetClassId() || TButton::IsKindOf(id);
}

bool hxCButtonQF::InheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

// The engine button is set up first, so the hook sees an initialised button. The style view is a
// local, so the hook must not keep a reference to it.
void hxCButtonQF::Init(TWindowStyle* style) {
    TButton::Init(style);
    hxCWindowStyleQF view(style);
    initHandle(view);
}

void hxCButtonQF::PostChildrenInit(TWindowStyle* style) {
    TButton::PostChildrenInit(style);
    hxCWindowStyleQF view(style);
    postChildrenInitHandle(view);
}

// After the hook, a view also draws the button it wraps; a self button stops at the hook.
void hxCButtonQF::PostDraw() {
    postDrawHandle();
    if (viewIs()) {
        if (TButton* viewed = wrappedGet()) viewed->Draw();
    }
}

bool hxCButtonQF::OnMouseDown(const TPoint& point) {
    return mouseDownHandle(hxPoint(point)) || TButton::OnMouseDown(point);
}

bool hxCButtonQF::OnMouseUp(const TPoint& point) {
    return mouseUpHandle(hxPoint(point)) || TButton::OnMouseUp(point);
}

bool hxCButtonQF::OnMouseMove(const TPoint& point) {
    return mouseMoveHandle(hxPoint(point)) || TButton::OnMouseMove(point);
}

hxStr hxCButtonQF::classNameGet() const {
    const TButton* button = windowGet();
    return button != nullptr ? hxStr(button->GetClassName()) : hxStr();
}

// Asks the button acted on, so a view answers for the viewed button, while IsKindOf answers for
// this object.
bool hxCButtonQF::isKindOf(TClassId id) const {
    const TButton* button = windowGet();
    return button != nullptr && button->IsKindOf(id);
}

bool hxCButtonQF::inheritsFrom(TClassId id) const {
    const TButton* button = windowGet();
    return button != nullptr && button->IsKindOf(id);
}

bool hxCButtonQF::toggleStateGet() const {
    const TButton* button = windowGet();
    return button != nullptr && button->IsOn();
}

void hxCButtonQF::toggleStateSet(bool on) {
    if (TButton* button = windowGet()) button->SetToggleState(on);
}

int32_t hxCButtonQF::visualStateGet() const {
    const TButton* button = windowGet();
    return button != nullptr ? button->GetState() : 0;
}

// The engine takes both sizes together, so the current width is passed back: 80 by 20 with height
// 30 becomes 80 by 30.
void hxCButtonQF::heightSet(int32_t height) {
    if (TButton* button = windowGet()) button->SetSize(button->GetWidth(), height);
}

void hxCButtonQF::widthSet(int32_t width) {
    if (TButton* button = windowGet()) button->SetSize(width, button->GetHeight());
}

void hxCButtonQF::postDrawHandle() {}

void hxCButtonQF::initHandle(hxIWindowStyle&) {}

void hxCButtonQF::postChildrenInitHandle(hxIWindowStyle&) {}

bool hxCButtonQF::mouseMoveHandle(const hxPoint&) {
    return false;
}

bool hxCButtonQF::mouseUpHandle(const hxPoint&) {
    return false;
}

bool hxCButtonQF::mouseDownHandle(const hxPoint&) {
    return false;
}
