/*
 * Runs the modal stack of a window system and carries input, messages, drawing and deletion
 * through it. HandleEvent first delivers waiting messages and deletes pending windows, then routes
 * the event to tracked windows, to the window under the point or to the focus window;
 * DispatchEventToWindow bubbles what is left unhandled. A popped window leaves the stack at once,
 * but its deletion waits in mPending, so callers further up can still use its pointer. Since
 * handlers may push, pop or untrack windows, the loops work on copies and check the live state
 * again after a call. Platform, renderer and script are borrowed, and most paths check them for
 * null.
 */
#include "engine/ui/windowmanager.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/listops.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/task.h"
#include "engine/ui/window.h"

#include <algorithm>

namespace ZB50 {

namespace {

// Set by the newest manager's constructor. A manager being destroyed clears it only if it still
// points to that manager.
TWindowManager* gInstance = nullptr;

// These three are the names carried by the kPressAnyKey messages that RouteMouse and RouteKey post
// for input no window handled.
constexpr const char* kMouseUpMessage = "mouse:up";
constexpr const char* kKeyMessagePrefix = "key:";
constexpr const char* kRawMessagePrefix = "raw:";

// Types whose point DispatchEventToWindow must convert each time it passes the event to another
// window.
bool IsMouseEvent(int type) {
    return type == kEventLeftDown || type == kEventButton || type == kEventLeftUp || type == kEventMove ||
           type == kEventHover;
}

// The right and bottom edges are outside: a rectangle from 10 to 20 contains 10 and 19 but not 20,
// so a point on the shared edge of two adjoining windows hits just one of them.
bool Hits(const TRect& r, const TPoint& p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Equal edges count as contained, so a window exactly as large as the root covers it.
bool Contains(const TRect& outer, const TRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// A window counts as within itself, so a check against a subtree includes the root of that
// subtree.
bool IsWithin(const TWindow* window, const TWindow* ancestor) {
    for (const TWindow* w = window; w != nullptr; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

bool NamesWindow(const TWindow* window, const TString& name) {
    return window != nullptr && (SameText(window->GetName(), name) || SameText(window->GetDebugId(), name));
}

// Copies the event with another point and keeps the other fields, so one event can be offered to
// several windows, each in its own coordinates.
TPlatformEvent At(const TPlatformEvent& event, const TPoint& point) {
    TPlatformEvent copy = event;
    copy.x = point.x;
    copy.y = point.y;
    return copy;
}

} // namespace

TWindowManager::TWindowManager() {
    gInstance = this;
}

// The windows go first, while GetInstance still answers this manager to code run by their
// destructors.
TWindowManager::~TWindowManager() {
    DestroyAllWindows();
    if (gInstance == this) gInstance = nullptr;
}

TWindowManager* TWindowManager::GetInstance() {
    return gInstance;
}

// Set the platform before calling this: without its task list the script's task is not added here.
// The Contains check keeps a second call with the same script from adding the task twice.
void TWindowManager::SetWindowScript(TUiScript* script) {
    mScript = script;
    if (mScript != nullptr && GetTopModal() != nullptr) mScript->PushParent(GetTopModal());
    // The user-interface coroutine runs in the update phase of the platform's task list.
    TTask* task = mScript != nullptr ? mScript->GetTask() : nullptr;
    TTaskList* tasks = mPlatform != nullptr ? mPlatform->GetTaskList() : nullptr;
    if (task != nullptr && tasks != nullptr && !tasks->Contains(task)) tasks->Add(task);
}

// A root pushed on an empty stack gets no parent from PushModal to take its size from, so the
// viewport gives it one. The Activate at the end runs after that size is set.
void TWindowManager::SetRootWindow(TScreen* root) {
    if (root == nullptr) return;
    mRoot = root;
    PushModal(root);
    if (mRenderer != nullptr) {
        TRect viewport = mRenderer->GetViewport();
        root->SetSize(viewport.right - viewport.left, viewport.bottom - viewport.top);
    }
    root->Activate();
}

// Null means either an empty stack or a null top level; GetModalDepth tells the two apart.
TModalWindow* TWindowManager::GetTopModal() const {
    return mModalStack.empty() ? nullptr : mModalStack.front();
}

// Level 0 is the top; a level past the bottom answers null.
TModalWindow* TWindowManager::GetModalAt(std::size_t levelFromTop) const {
    return levelFromTop < mModalStack.size() ? mModalStack[levelFromTop] : nullptr;
}

// Order matters here: the old top's tracked windows hear that the mouse left while that window is
// still the top, and only then does the new level go on.
void TWindowManager::PushModal(TModalWindow* window) {
    TModalWindow* old = GetTopModal();
    if (old != nullptr && old->HasTracked()) {
        for (TWindow* tracked : old->GetTrackedSnapshot())
            if (tracked->GetModalParent() != nullptr) tracked->OnMouseLeave();
    }
    mModalStack.push_front(window);
    if (window == nullptr) {
        // An empty level: the next event asks the platform to quit.
        Invalidate();
        return;
    }
    if (old != nullptr) {
        // The new level becomes a child of the old one. Walks along GetParent from the top, as in
        // DoPopModal and ForgetWindow, rely on this to reach the lower levels.
        old->AddChild(window, false);
        if (old->GetClock()) old->GetClock()->Pause();
    }
    SetFocus(window);
    if (mScript != nullptr) mScript->ResetParentStack(window);
    window->Activate();
    // A width of 0 means that no size has been set even after Activate, so the window fills its
    // parent.
    if (window->GetWidth() == 0 && window->GetParent() != nullptr)
        window->SetSize(window->GetParent()->GetWidth(), window->GetParent()->GetHeight());
    Invalidate();
}

// Detaches the top level and queues it for deletion. The object stays alive until
// DestroyPendingWindows, which is why the lines after SafeDestroyWindow may still use it. The
// lower level's clock is not resumed here; DoPopModal does that.
void TWindowManager::PopTopModal() {
    if (mModalStack.empty()) return;
    TModalWindow* window = mModalStack.front();
    if (window != nullptr) {
        if (window->GetParent() != nullptr) window->GetParent()->RemoveChild(window);
        SafeDestroyWindow(window);
    }
    mModalStack.pop_front();
    if (window != nullptr) window->ClearTasks();
    if (!mModalStack.empty()) {
        // Script parent and focus move to the new top together, so that neither keeps pointing at
        // the popped window.
        if (mScript != nullptr) mScript->ResetParentStack(GetTopModal());
        SetFocus(GetTopModal());
    } else if (mScript != nullptr) {
        mScript->ResetParentStack(nullptr);
    }
    // Deletion is deferred, so the popped subtree is still whole and can be walked after the new
    // top has taken over.
    if (window != nullptr) {
        TModalPoppedSpider popped;
        window->Walk(&popped, false);
    }
    Invalidate();
    // Stops a DrawModalStack in progress, whose copied levels no longer match the stack.
    mAbortDraw = true;
}

// Looks for the name before popping, because the loop below would empty the stack for a name that
// is not there. With C over B over A, the name B pops C and B and leaves A on top.
void TWindowManager::DoPopModal(const TString& name) {
    bool matched = false;
    for (TWindow* w = GetTopModal(); w != nullptr && !matched; w = w->GetParent())
        matched = NamesWindow(w, name);
    if (matched) {
        while (!mModalStack.empty()) {
            TModalWindow* popped = mModalStack.front();
            PopTopModal();
            // The name can still be read after the pop because the window is only queued for
            // deletion.
            if (NamesWindow(popped, name)) break;
        }
    }
    TModalWindow* top = GetTopModal();
    if (top != nullptr && top->GetClock()) top->GetClock()->Resume();
}

// OnGainFocus is called even when the window already has the focus; the result tells whether
// anything changed.
bool TWindowManager::SetFocus(TWindow* window) {
    TWindow* previous = mFocus;
    mFocus = window;
    if (window != nullptr) window->OnGainFocus(previous);
    return previous != window;
}

// Detach the window from its parent first. A repeated call logs a warning and does not queue the
// window again, which would delete it twice.
void TWindowManager::SafeDestroyWindow(TWindow* window) {
    if (window == nullptr) return;
    if (IsPendingDestroy(window)) {
        LogLine(FormatTyped("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                            static_cast<const void*>(window), window->GetName()));
    } else {
        mPending.PushBack(window);
    }
    // Messages to the window or anything inside it stay queued but lose their target, so
    // DeliverMessage later treats them as messages without a window.
    for (TMessage* message : mQueue)
        if (message->GetWindow() != nullptr && IsWithin(message->GetWindow(), window))
            message->SetWindow(nullptr);
    ForgetWindow(window);
}

bool TWindowManager::IsPendingDestroy(TWindow* window) const {
    return ListContains<TWindow*>(mPending, window);
}

// Removes just this window, not its children, and passes over parents that are not modal.
void TWindowManager::ForgetWindow(TWindow* window) {
    mListeners.erase(window);
    for (TWindow* w = GetTopModal(); w != nullptr; w = w->GetParent())
        if (TModalWindow* modal = KindCast<TModalWindow>(w)) modal->RemoveTracked(window);
}

// mDestroying turns away a nested call from a destructor, which would otherwise clear the list
// under this loop.
void TWindowManager::DestroyPendingWindows() {
    if (mPending.IsEmpty() || mDestroying) return;
    mDestroying = true;
    // Windows queued by a destructor meanwhile are appended and reached too.
    for (auto it = mPending.Begin(), end = mPending.End(); !it->Equals(*end); it->Next()) {
        TWindow* window = it->Get();
        // Emptying the slot before the delete keeps OnWindowDestroyed and IsPendingDestroy from
        // finding a window that is already being destroyed.
        it->Get() = nullptr;
        delete window;
    }
    mPending.Clear();
    mDestroying = false;
    Invalidate();
}

// Clears the manager's references to a window under destruction, however the deletion began.
void TWindowManager::OnWindowDestroyed(TWindow* window) {
    if (window == nullptr) return;
    // A window deleted while still listed somewhere must not be reached
    // through the list later.
    std::erase_if(mModalStack,
                  [window](TModalWindow* m) { return m != nullptr && static_cast<TWindow*>(m) == window; });
    if (mRoot == window) mRoot = nullptr;
    // Entries are set to null, not removed, because DestroyPendingWindows may be walking this
    // list; deleting null does nothing.
    for (auto it = mPending.Begin(), end = mPending.End(); !it->Equals(*end); it->Next())
        if (it->Get() == window) it->Get() = nullptr;
    for (TMessage* message : mQueue)
        if (message->GetWindow() == window) message->SetWindow(nullptr);

    if (mFocus == window) SetFocus(nullptr);
    ForgetWindow(window);
    for (TWindow* w = GetTopModal(); w != nullptr; w = w->GetParent()) {
        TModalWindow* modal = KindCast<TModalWindow>(w);
        if (modal == nullptr) break;
        if (modal->GetDefaultFocus() == window) modal->SetDefaultFocus(nullptr);
        if (modal->IsCoveredBy(window)) modal->SetCover(window, false);
    }
}

// The handler list is swapped out first, so a handler whose destructor calls RemoveMessageHandler
// does not change the vector being walked. Messages go last, because popping and destroying
// windows still looks through the queue.
void TWindowManager::DestroyAllWindows() {
    std::vector<TMessageHandler*> handlers;
    handlers.swap(mHandlers);
    for (TMessageHandler* handler : handlers)
        delete handler;
    while (!mModalStack.empty())
        PopTopModal();
    DestroyPendingWindows();
    std::deque<TMessage*> queue;
    queue.swap(mQueue);
    for (TMessage* message : queue)
        delete message;
}

// The elapsed time is not used. Platform tasks run first, so messages they post are delivered in
// the same pass, and deletion comes last so that the steps before it can still use windows they
// popped.
bool TWindowManager::Update(float) {
    if (mPlatform == nullptr) return false;
    if (TTaskList* tasks = mPlatform->GetTaskList()) tasks->Run(kPhaseUpdate);
    DispatchQueuedMessages();
    if (TModalWindow* top = GetTopModal()) top->RunTasks(kPhaseUpdate);
    DestroyPendingWindows();
    return true;
}

// False means that no frame was completed: the top level is missing, the renderer is missing or
// refused to begin, or EndDraw failed.
bool TWindowManager::Draw() {
    mAbortDraw = false;
    if (GetTopModal() == nullptr) return false;
    if (mPlatform != nullptr && mPlatform->IsRenderDeviceReady()) {
        if (TTaskList* tasks = mPlatform->GetTaskList()) tasks->Run(kPhaseDraw);
        if (TModalWindow* top = GetTopModal()) top->RunTasks(kPhaseDraw);
    }
    // A draw-phase task that popped a level does not cancel this frame.
    mAbortDraw = false;
    if (mRenderer == nullptr || !mRenderer->BeginDraw()) return false;
    mRenderer->ClearDepth(1.0f);
    // Cleared before drawing, so an Invalidate made while drawing survives and asks for another
    // frame.
    mRedraw = false;
    DrawModalStack();
    return mRenderer->EndDraw(1);
}

void TWindowManager::DrawModalStack() {
    if (mAbortDraw || mPlatform == nullptr || mModalStack.empty() || !mPlatform->IsRenderDeviceReady())
        return;
    if (mTopModalOnly) {
        if (TModalWindow* top = GetTopModal()) top->DrawTree();
        return;
    }
    // Without a root screen, the bottom level's rectangle stands in as the area an opaque level
    // must cover.
    TWindow* root = mRoot != nullptr ? static_cast<TWindow*>(mRoot) : mModalStack.back();
    // Drawing starts from the bottom level unless the search finds a covering one. With four
    // levels and level 1 opaque over the whole root, levels 2 and 3 are skipped and level 1 is
    // drawn before level 0.
    std::size_t start = mModalStack.size() - 1;
    if (root != nullptr) {
        TRect rootRect = root->GetScreenRect();
        for (std::size_t i = 0; i < mModalStack.size(); ++i) {
            TModalWindow* m = mModalStack[i];
            if (m != nullptr && (m->GetFlags() & kWindowOpaque) && Contains(m->GetScreenRect(), rootRect)) {
                start = i;
                break;
            }
        }
    }
    // Lower levels first, so the higher ones appear above them. The levels
    // are copied: a window's Draw may push or pop one.
    mDrawLevels.assign(mModalStack.begin(), mModalStack.begin() + static_cast<std::ptrdiff_t>(start) + 1);
    for (auto it = mDrawLevels.rbegin(); it != mDrawLevels.rend(); ++it) {
        // Checked before each level, since the device may stop being ready between two of them.
        if (!mPlatform->IsRenderDeviceReady()) break;
        if (*it != nullptr) (*it)->DrawTree();
        if (mAbortDraw) break;
    }
    mDrawLevels.clear();
}

// The window is the script's current parent only while the file runs. PopWindow runs on failure
// too, which keeps the parent stack balanced.
bool TWindowManager::RunScriptFile(TWindow* window, const TString& fileName) {
    if (mScript == nullptr) {
        LogLine(FormatTyped("TWindowManager::RunScriptFile(%s) without a window script", fileName));
        return false;
    }
    mScript->PushParent(window);
    bool ok = mScript->RunFile(fileName);
    mScript->PopWindow();
    return ok;
}

bool TWindowManager::DoLuaString(TWindow* window, const TString& text) {
    if (mScript == nullptr) {
        LogLine(TString("TWindowManager::DoLuaString without a window script"));
        return false;
    }
    mScript->PushParent(window);
    bool ok = mScript->DoLuaString(text);
    mScript->PopWindow();
    return ok;
}

// Needs SetWindowScript first: without a script the registration is logged and dropped, not kept
// for later.
void TWindowManager::RegisterWindowClass(const TString& luaName, TWindowCreator creator) {
    if (mScript == nullptr) {
        LogLine(FormatTyped("TWindowManager::RegisterWindowClass(%s) without a window script", luaName));
        return;
    }
    mScript->RegisterWindowClass(luaName, creator);
}

bool TWindowManager::SetScriptFlag(bool value) {
    bool previous = mScriptFlag;
    mScriptFlag = value;
    return previous;
}

bool TWindowManager::OnMouseHover(TWindow* window, const TPoint& point) {
    return mHoverHandler != nullptr && mHoverHandler->OnHover(window, point);
}

// ---- input -----------------------------------------------------------------

void TWindowManager::HandleEvent(const TPlatformEvent& event) {
    // Skips 0 when the counter wraps, since 0 stands for no event being routed: after 4294967295
    // comes 1.
    if (++mEventCount == 0) ++mEventCount;
    // Restores the previous serial on every way out. If a handler calls HandleEvent again, the
    // outer event gets its own number back afterwards.
    struct RoutedSerial {
        uint32_t& current;
        uint32_t outer;
        ~RoutedSerial() { current = outer; }
    } routed{mRoutedSerial, mRoutedSerial};
    mRoutedSerial = mEventCount;
    if (mPlatform != nullptr) mPlatform->ClearLoaded();
    DispatchQueuedMessages();
    if (event.type == kEventClose && mScript != nullptr) mScript->Resume(0);
    // Done before routing, so windows popped by earlier work or by the messages just delivered
    // cannot receive this event.
    DestroyPendingWindows();
    if (mModalStack.empty()) return;
    // A null top level is the request to quit made by PushModal(nullptr).
    if (mModalStack.front() == nullptr) {
        if (mPlatform != nullptr) mPlatform->Quit(0);
        return;
    }
    switch (event.type) {
    case kEventLeftDown:
    case kEventButton:
    case kEventLeftUp:
    case kEventMove:
    case kEventHover:
        RouteMouse(event);
        break;
    case kEventLeave:
        BroadcastEvent(event);
        LeaveTracked();
        DispatchQueuedMessages();
        break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
        RouteKey(event);
        break;
    case kEventActivate:
        break;
    default:
        DispatchQueuedMessages();
        DispatchEventToWindow(GetTopModal(), event, false);
        break;
    }
}

// Only entries from the given index on are dropped, so the caller's loop index stays valid. With
// A, B, C and index 1, an untracked B leaves A, C. Newly tracked windows are not added.
void TWindowManager::ResyncTracking(TModalWindow* modal, std::vector<TWindow*>& snapshot, std::size_t from) {
    if (from >= snapshot.size()) return;
    auto gone = std::remove_if(snapshot.begin() + static_cast<std::ptrdiff_t>(from), snapshot.end(),
                               [modal](TWindow* w) { return !modal->IsTracked(w); });
    snapshot.erase(gone, snapshot.end());
}

// OnMouseLeave may change the tracking list or the modal stack. A changed list shortens the rest
// of the snapshot; another top modal ends the walk.
void TWindowManager::LeaveTracked() {
    TModalWindow* modal = GetTopModal();
    if (modal == nullptr || !modal->HasTracked()) return;
    std::vector<TWindow*> snapshot = modal->GetTrackedSnapshot();
    modal->ClearTrackingChanged();
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        snapshot[i]->OnMouseLeave();
        if (GetTopModal() != modal) return;
        if (modal->IsTrackingChanged()) {
            modal->ClearTrackingChanged();
            ResyncTracking(modal, snapshot, i + 1);
        }
    }
}

// Listeners see the event first, then the tracked windows, then the window found by the hit test.
// A tracked window that handles it ends the routing, and messages queued meanwhile wait for the
// next dispatch.
void TWindowManager::RouteMouse(const TPlatformEvent& event) {
    BroadcastEvent(event);
    TModalWindow* modal = GetTopModal();
    if (modal == nullptr) return;
    int mouseMode = mPlatform != nullptr ? mPlatform->GetMouseMode() : 0;
    TPoint point(event.x, event.y);
    if (modal->HasTracked()) {
        std::vector<TWindow*> snapshot = modal->GetTrackedSnapshot();
        modal->ClearTrackingChanged();
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            TWindow* tracked = snapshot[i];
            bool dispatch = true;
            // In mouse mode 0, a point outside a tracked window makes it leave. If it is still
            // tracked after that, it receives the event all the same.
            if (!Hits(tracked->GetScreenRect(), point) && mouseMode == 0) {
                tracked->OnMouseLeave();
                if (GetTopModal() != modal) return;
                dispatch = modal->IsTracked(tracked);
            }
            if (dispatch) {
                // In the other mouse modes a move reaches tracked windows with its point
                // unconverted.
                bool keepGameCoords = event.type == kEventMove && mouseMode != 0;
                TPlatformEvent copy = keepGameCoords ? event : At(event, tracked->ScreenToClient(point));
                if (DispatchEventToWindow(tracked, copy, false)) return;
            }
            if (GetTopModal() != modal) return;
            if (modal->IsTrackingChanged()) {
                modal->ClearTrackingChanged();
                ResyncTracking(modal, snapshot, i + 1);
            }
        }
    }
    // In mode 1, moves end here, without a hit test.
    if (event.type == kEventMove && mouseMode == 1) return;
    TWindow* target = modal->FindWindowAt(modal->ScreenToClient(point), kAnyDepth);
    if (target == nullptr) target = modal;
    bool handled = DispatchEventToWindow(target, At(event, target->ScreenToClient(point)), false);
    // Only a release that nothing handled becomes a message; an unhandled press does not.
    if (!handled && event.type == kEventLeftUp)
        PostMessage(new TMessage(kPressAnyKey, kMouseUpMessage, nullptr));
    DispatchQueuedMessages();
}

// An unhandled key press becomes a kPressAnyKey message, named from the engine key name for a
// negative code and from the raw code otherwise. Key releases, characters and keys pressed without
// a focus window post nothing.
void TWindowManager::RouteKey(const TPlatformEvent& event) {
    if (mFocus != nullptr) {
        bool handled = DispatchEventToWindow(mFocus, event, false);
        if (!handled && event.type == kEventKeyDown) {
            TString name;
            if (event.code < 0) {
                name = TString(kKeyMessagePrefix) + EngineKeyName(event.code);
            } else {
                name = kRawMessagePrefix;
                name += event.code;
            }
            PostMessage(new TMessage(kPressAnyKey, name, nullptr));
        }
    } else {
        DispatchEventToWindow(GetTopModal(), event, false);
    }
    DispatchQueuedMessages();
}

// Each step offers the event to one window and then calls itself for the next, until a window
// handles it, a modal window is reached or no parent is left.
bool TWindowManager::DispatchEventToWindow(TWindow* window, const TPlatformEvent& event, bool focusHandled) {
    if (window == nullptr) return false;
    TPoint point(event.x, event.y);
    bool handled = false;
    switch (event.type) {
    case kEventLeftDown:
        handled = window->OnMouseDown(point);
        break;
    case kEventButton:
        handled = window->OnMouseButton(point, event.code);
        break;
    case kEventLeftUp:
        handled = window->OnMouseUp(point);
        break;
    case kEventMove:
        handled = window->OnMouseMove(point);
        break;
    case kEventHover:
        handled = window->OnMouseHover(point);
        break;
    case kEventKeyDown:
        // The cast keeps the low eight bits, so code -1 arrives as 255; RouteKey still names the
        // key from the full signed code.
        handled = window->OnKeyDown(static_cast<uint8_t>(event.code), event.modifiers);
        break;
    case kEventKeyUp:
        handled = window->OnKeyUp(static_cast<uint8_t>(event.code));
        break;
    case kEventChar:
        // Works once: the next character is reported as handled without reaching a window, and the
        // flag is cleared.
        if (mSwallowNextChar) {
            mSwallowNextChar = false;
            return true;
        }
        handled = window->OnChar(TString(event.code));
        break;
    default:
        break;
    }

    // Runs after the window's own OnMouseDown. The nearest shown, focusable window on the way up
    // takes the focus; if it already has it, the press goes on bubbling.
    if (event.type == kEventLeftDown && !focusHandled) {
        for (TWindow* w = window; w != nullptr; w = w->GetParent()) {
            if ((w->GetFlags() & kWindowFocusable) && w->IsShown()) {
                // The press is spent on moving the focus and goes no further.
                if (w != mFocus && SetFocus(w)) return true;
                break;
            }
        }
    }

    // A modal window ends the bubbling, so input does not reach the levels beneath it.
    if (handled || (window->GetFlags() & kWindowModal)) return handled;
    TWindow* parent = window->GetParent();
    if (parent == nullptr) return false;
    bool mouse = IsMouseEvent(event.type);
    TPlatformEvent copy = mouse ? At(event, window->ToParent(point)) : event;
    TWindow* behind = parent->ChildAt(TPoint(copy.x, copy.y), window);
    if (behind != parent) {
        // Fall through to whatever lies behind the window before the parent.
        TPoint game = parent->ClientToScreen(TPoint(copy.x, copy.y));
        TWindow* deepest = behind->FindWindowAt(behind->ScreenToClient(game), kAnyDepth);
        if (deepest == nullptr) deepest = behind;
        if (mouse) copy = At(copy, deepest->ScreenToClient(game));
        return DispatchEventToWindow(deepest, copy, focusHandled);
    }
    return DispatchEventToWindow(parent, copy, focusHandled);
}

// The results are ignored, so a listener cannot keep the event from the normal routing.
void TWindowManager::BroadcastEvent(const TPlatformEvent& event) {
    if (mListeners.empty()) return;
    // A snapshot: a listener's handler may add, remove or destroy listeners.
    std::vector<TWindow*> listeners(mListeners.begin(), mListeners.end());
    for (TWindow* listener : listeners)
        if (mListeners.count(listener) != 0) DispatchEventToWindow(listener, event, false);
}

// The listeners form a set, so adding a window twice has no further effect.
void TWindowManager::AddEventListener(TWindow* window) {
    if (window != nullptr) mListeners.insert(window);
}

void TWindowManager::RemoveEventListener(TWindow* window) {
    mListeners.erase(window);
}

// ---- messages --------------------------------------------------------------

TMessage* TWindowManager::HeldMessage(TMessage* message) {
    // Delete the message that was passed in, not the one returned here. DeliverMessage allows for
    // a wrapper that answers null.
    if (TLuaMessageWrapper* wrapper = KindCast<TLuaMessageWrapper>(message)) return wrapper->GetLuaMessage();
    return message;
}

void TWindowManager::PostMessage(TMessage* message) {
    if (message != nullptr) mQueue.push_back(message);
}

// Each message leaves the queue before delivery, so a nested call cannot deliver it twice.
// Messages posted during delivery are handled in the same loop.
void TWindowManager::DispatchQueuedMessages() {
    while (!mQueue.empty()) {
        TMessage* message = mQueue.front();
        mQueue.pop_front();
        DeliverMessage(message);
    }
}

// A quit message goes straight to the platform, past handlers and windows. A message with a window
// goes to that window without being shown to the handlers.
void TWindowManager::DeliverMessage(TMessage* message) {
    if (message == nullptr) return;
    TMessage* held = HeldMessage(message);
    int32_t type = held != nullptr ? held->GetType() : message->GetType();
    if (type == kQuitNow) {
        delete message;
        if (mPlatform != nullptr) mPlatform->Quit(0);
        return;
    }
    TWindow* target = message->GetWindow();
    if (target == nullptr) {
        if (held != nullptr) {
            // The list is copied because a handler may add or remove handlers; one that has been
            // removed meanwhile is skipped.
            std::vector<TMessageHandler*> handlers = mHandlers;
            for (TMessageHandler* handler : handlers) {
                if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end()) continue;
                if (handler->HandleMessage(held)) {
                    delete message;
                    return;
                }
            }
        }
        // A message that no handler took goes to the focus window, or else to the top modal
        // window; with neither, it is deleted.
        target = mFocus != nullptr ? mFocus : GetTopModal();
        if (target == nullptr) {
            delete message;
            return;
        }
    }
    // The message is handed over here and must not be used after this call.
    TWindow::SendMessageUp(target, message);
}

// Without a script the message ends here and is deleted, since nothing else will take it.
void TWindowManager::OnScriptMessage(TMessage* message, TLuaFunction* command) {
    if (mScript != nullptr) {
        mScript->OnScriptMessage(message, command);
        return;
    }
    LogLine(FormatTyped(
        "TWindowManager::OnScriptMessage dumps message[%p] command[%p] without processing [no script]",
        static_cast<const void*>(message), static_cast<const void*>(command)));
    delete message;
}

// Takes ownership: DestroyAllWindows deletes each entry, so a handler must come from new and be
// added just once.
void TWindowManager::AddMessageHandler(TMessageHandler* handler) {
    if (handler != nullptr) mHandlers.push_back(handler);
}

// After true the caller owns the handler again and must delete it.
bool TWindowManager::RemoveMessageHandler(TMessageHandler* handler) {
    auto it = std::find(mHandlers.begin(), mHandlers.end(), handler);
    if (it == mHandlers.end()) return false;
    mHandlers.erase(it);
    return true;
}

} // namespace ZB50
