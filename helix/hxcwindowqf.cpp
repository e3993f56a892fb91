/*
 * Serves in two roles: as an engine window of its own, or as a view of another window. Calls from
 * the engine, such as Init, Draw and OnMessage, are translated into framework types and sent to
 * the matching handler, whose answer goes back to the engine. Calls from game code act on
 * Target(), which is checked for null because a view can be left without its window. Related
 * windows are returned in new wrappers.
 */
#include "helix/hxcwindowqf.h"

#include "engine/ui/animtask.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "helix/hxcanimtaskqf.h"
#include "helix/hxcimageqf.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxcmodalwindowqf.h"
#include "helix/hxctextqf.h"
#include "helix/hxcwindowspiderqf.h"
#include "helix/hxcwindowstyleqf.h"
#include "helix/hxnew.h"

using namespace ZB50;

hxCWindowQF::hxCWindowQF() = default;

// Makes this object a view, so game code's calls reach the viewed window and not this object's own
// window part.
hxCWindowQF::hxCWindowQF(TWindow* viewed) {
    viewSet(viewed);
}

hxCWindowQF::~hxCWindowQF() = default;

// Gives null when memory runs out, as the allocation does not throw.
TWindow* hxCWindowQF::Create() {
    return new (std::nothrow) hxCWindowQF();
}

// The id comes from the address of Create, so a derived class that must be told apart needs its
// own Create and GetClassId.
TClassId hxCWindowQF::GetClassId() {
    return MakeClassId(&hxCWindowQF::Create);
}

const char* hxCWindowQF::GetClassName() const {
    return "hxCWindowQF";
}

bool hxCWindowQF::IsKindOf(TClassId id) const {
    return id == GetClassId() || TWindow::IsKindOf(id);
}

bool hxCWindowQF::InheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

// The engine part is initialised first, so initHandle works on a window that is already set up.
// The style view is a local object: a handler must not keep a reference to it after returning.
void hxCWindowQF::Init(TWindowStyle* style) {
    TWindow::Init(style);
    hxCWindowStyleQF view(style);
    initHandle(view);
}

void hxCWindowQF::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    hxCWindowStyleQF view(style);
    postChildrenInitHandle(view);
}

// TWindow::Draw is not called, so what appears here is up to drawHandle.
void hxCWindowQF::Draw() {
    drawHandle();
}

void hxCWindowQF::PostDraw() {
    postDrawHandle();
}

// The handler gets a shared view of the message and may keep it, but the message itself is
// reachable only during the call. If the view cannot be made, the message counts as not handled.
bool hxCWindowQF::OnMessage(TMessage* message) {
    std::shared_ptr<hxCMessageQF> view = hxNewShared<hxCMessageQF>(message);
    if (!view) return false;
    bool handled = messageHandle(view);
    // The engine deletes the message after the delivery; a view the hook
    // kept must not reach it then.
    view->detach();
    return handled;
}

bool hxCWindowQF::OnTimer() {
    return timerHandle();
}

bool hxCWindowQF::OnMouseDown(const TPoint& point) {
    return mouseDownHandle(hxPoint(point.x, point.y));
}

// The code is reinterpreted as unsigned, so -1 would arrive as 4294967295.
bool hxCWindowQF::OnMouseButton(const TPoint& point, int code) {
    return mouseButtonHandle(hxPoint(point.x, point.y), static_cast<uint32_t>(code));
}

bool hxCWindowQF::OnMouseUp(const TPoint& point) {
    return mouseUpHandle(hxPoint(point.x, point.y));
}

bool hxCWindowQF::OnMouseMove(const TPoint& point) {
    return mouseMoveHandle(hxPoint(point.x, point.y));
}

bool hxCWindowQF::OnMouseLeave() {
    return mouseLeaveHandle();
}

bool hxCWindowQF::OnChar(const TString& character) {
    return charHandle(hxStr(character));
}

bool hxCWindowQF::OnKeyDown(uint8_t key, int) {
    // The key byte alone, zero-extended; the modifiers are not passed on.
    return keyDownHandle(static_cast<uint32_t>(key));
}

bool hxCWindowQF::OnKeyUp(uint8_t key) {
    return keyUpHandle(static_cast<uint32_t>(key));
}

// The window passed by the engine is dropped; a handler that needs it cannot get it from here.
void hxCWindowQF::OnGainFocus(TWindow*) {
    onGainFocus();
}

std::shared_ptr<hxIModalWindow> hxCWindowQF::modalWindowGet() {
    TWindow* target = Target();
    return hxNewShared<hxCModalWindowQF>(target != nullptr ? target->GetModalParent() : nullptr);
}

// Does nothing by default; derived classes override it to react to focus.
void hxCWindowQF::onGainFocus() {}

hxStr hxCWindowQF::classNameGet() const {
    const TWindow* target = Target();
    return target != nullptr ? hxStr(target->GetClassName()) : hxStr();
}

// Asks the target, while IsKindOf answers for this object itself. On a view of a text window,
// isKindOf with the text class id is true, though IsKindOf need not be.
bool hxCWindowQF::isKindOf(TClassId id) const {
    const TWindow* target = Target();
    return target != nullptr && target->IsKindOf(id);
}

bool hxCWindowQF::inheritsFrom(TClassId id) const {
    // The engine answer of the most derived class.
    const TWindow* target = Target();
    return target != nullptr && target->IsKindOf(id);
}

void hxCWindowQF::nameSet(const hxStr& name) {
    if (TWindow* target = Target()) target->SetName(name);
}

hxStr hxCWindowQF::nameGet() const {
    const TWindow* target = Target();
    return target != nullptr ? hxStr(target->GetName()) : hxStr();
}

hxStr hxCWindowQF::IDGet() const {
    // The serial id, which is what modal windows are popped by.
    const TWindow* target = Target();
    return target != nullptr ? hxStr(target->GetDebugId()) : hxStr();
}

void hxCWindowQF::sizeSet(int32_t width, int32_t height) {
    if (TWindow* target = Target()) target->SetSize(width, height);
}

// Called without the usual null check on the target: skipping the call would leave the message
// undeleted. The caller must not use the message afterwards.
void hxCWindowQF::messageSend(hxCMessageQF* message) {
    // The engine deletes the message in every case, also when no window
    // takes it (or there is no window to start from).
    TWindow::SendMessageUp(Target(), message);
}

int32_t hxCWindowQF::heightGet() const {
    const TWindow* target = Target();
    return target != nullptr ? target->GetHeight() : 0;
}

int32_t hxCWindowQF::widthGet() const {
    const TWindow* target = Target();
    return target != nullptr ? target->GetWidth() : 0;
}

void hxCWindowQF::posSet(int32_t x, int32_t y) {
    if (TWindow* target = Target()) target->MoveTo(x, y);
}

hxPoint hxCWindowQF::posGet() const {
    const TWindow* target = Target();
    if (target == nullptr) return hxPoint();
    return hxPoint(target->GetRect().left, target->GetRect().top);
}

// Both windows must exist, otherwise nothing happens. The same holds for childAdopt.
void hxCWindowQF::childOrphan(std::shared_ptr<hxIWindowBase> child) {
    TWindow* target = Target();
    TWindow* window = hxEngineWindowOf(child.get());
    if (target != nullptr && window != nullptr) target->RemoveChild(window);
}

void hxCWindowQF::childAdopt(std::shared_ptr<hxIWindowBase> child) {
    TWindow* target = Target();
    TWindow* window = hxEngineWindowOf(child.get());
    if (target != nullptr && window != nullptr) target->AddChild(window, true);
}

// Searches below the direct children too, so a grandchild can be found. Each call makes a new
// wrapper: to see whether two results are the same window, compare engineWindowGet, not the shared
// pointers. A name that is not found gives a wrapper over null.
std::shared_ptr<hxCWindowQF> hxCWindowQF::childGet(const hxStr& name) {
    TWindow* target = Target();
    return hxNewShared<hxCWindowQF>(target != nullptr ? target->FindChild(name, kAnyDepth) : nullptr);
}

std::shared_ptr<hxCWindowQF> hxCWindowQF::parentGet() {
    TWindow* target = Target();
    return hxNewShared<hxCWindowQF>(target != nullptr ? target->GetParent() : nullptr);
}

// Null tells callers that this object is the window itself and not a view; engineWindowGet gives
// the window in both roles.
void* hxCWindowQF::implGet() const {
    return viewIs() ? wrappedGet() : nullptr;
}

TWindow* hxCWindowQF::engineWindowGet() const {
    return Target();
}

// The request from game code to draw the target with DrawTree; Draw above is the opposite
// direction, the engine calling in.
void hxCWindowQF::draw() {
    if (TWindow* target = Target()) target->DrawTree();
}

void hxCWindowQF::mouseTrackingSet(bool on) {
    if (TWindow* target = Target()) target->SetMouseTracking(on);
}

void hxCWindowQF::forEachChildWindow(hxCWindowSpiderQF& spider) {
    if (TWindow* target = Target()) target->Walk(&spider, false);
}

uint32_t hxCWindowQF::flagsGet() const {
    const TWindow* target = Target();
    return target != nullptr ? target->GetFlags() : 0;
}

void hxCWindowQF::flagsSet(uint32_t flags) {
    if (TWindow* target = Target()) target->SetFlags(flags);
}

std::shared_ptr<hxIAnimTask> hxCWindowQF::animTaskGet() {
    return hxNewShared<hxCAnimTaskQF>(Target());
}

// For eREPEAT_STOP the period is ignored and SetTimer is not reached. Other modes go to the engine
// by their numeric value.
void hxCWindowQF::animationStart(int32_t period, hxIAnimTask::eREPEAT mode) {
    TWindow* target = Target();
    if (target == nullptr) return;
    if (mode == hxIAnimTask::eREPEAT_STOP) {
        // The engine's mode 0 would fire on every pass: stop the task instead,
        // keeping it, so a wrapper of it stays valid. A window outside any
        // modal window has no timer to stop.
        if (KindCast<TModalWindow>(target) == nullptr && target->GetModalParent() == nullptr) return;
        // A modal window passes the check above even without a modal parent. The task may still be
        // null, and then there is nothing to stop.
        if (TWindowAnim* task = target->GetTimerTask()) task->Stop();
        return;
    }
    target->SetTimer(period, static_cast<int>(mode));
}

// A target of another kind is no error: the cast gives null and the text wrapper is made over
// nothing, so its getters answer empty or 0. Callers should test implGet to learn whether it was a
// text.
std::shared_ptr<hxIText> hxCWindowQF::hxTextFromWindow() {
    return hxNewShared<hxCTextQF>(KindCast<TText>(Target()));
}

// Works by the same cast, for image windows.
std::shared_ptr<hxIImage> hxCWindowQF::hxImageFromWindow() {
    return hxNewShared<hxCImageQF>(KindCast<TImage>(Target()));
}
