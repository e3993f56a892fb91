#pragma once

// The single owner of the window trees: the root screen and the modal stack,
// the focus window, the windows waiting for destruction, the queued messages,
// the message handlers and the mouse listeners. The game's update and draw
// callbacks call Update and Draw once per frame, its event callback
// HandleEvent for each platform event. Windows are deleted only at the start
// of an event and at the end of an update pass, never inside a handler.

#include "engine/platform/platformevent.h"
#include "engine/platform/qflist.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "engine/ui/uiservices.h"

#include <deque>
#include <set>
#include <vector>

namespace ZB50 {

class TMessage;
class TModalWindow;
class TScreen;
class TWindow;

// Sees every message that has no window before any window does.
class TMessageHandler {
public:
    virtual ~TMessageHandler() = default;
    // True takes the message (the manager then deletes it).
    virtual bool HandleMessage(TMessage* message) = 0;
};

// Consulted by windows that do not take a hover themselves.
class THoverHandler {
public:
    virtual ~THoverHandler() = default;
    virtual bool OnHover(TWindow* window, const TPoint& point) = 0;
};

class TWindowManager {
public:
    // The new manager becomes the process's instance.
    TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;
    // Destroys every window first.
    virtual ~TWindowManager();

    static TWindowManager* GetInstance();

    // Services; none is owned.
    void SetPlatform(TUiPlatform* platform) { mPlatform = platform; }
    TUiPlatform* GetPlatform() const { return mPlatform; }
    void SetRenderer(TUiRenderer* renderer) { mRenderer = renderer; }
    TUiRenderer* GetRenderer() const { return mRenderer; }
    void SetButtons(TUiButtons* buttons) { mButtons = buttons; }
    TUiButtons* GetButtons() const { return mButtons; }
    // Stores the script and makes the top modal window its current parent.
    void SetWindowScript(TUiScript* script);
    TUiScript* GetScript() const { return mScript; }
    void SetHoverHandler(THoverHandler* handler) { mHoverHandler = handler; }

    // Pushes the screen as the first modal level, sized to the viewport.
    void SetRootWindow(TScreen* root);
    TScreen* GetRootWindow() const { return mRoot; }

    // The modal stack; the top is the level that takes the input.
    void PushModal(TModalWindow* window);
    void PopTopModal();
    // Pops every level above the window named (by name or by its debug id)
    // and that window itself, then resumes the new top's clock.
    void DoPopModal(const TString& name);
    TModalWindow* GetTopModal() const;
    std::size_t GetModalDepth() const { return mModalStack.size(); }
    TModalWindow* GetModalAt(std::size_t levelFromTop) const;

    // True when the focus changed. The previous focus window is not told.
    bool SetFocus(TWindow* window);
    TWindow* GetFocus() const { return mFocus; }

    void Invalidate() { mRedraw = true; }
    bool NeedsRedraw() const { return mRedraw; }

    // Queues a detached window (with its subtree) for deletion.
    void SafeDestroyWindow(TWindow* window);
    void DestroyPendingWindows();
    void DestroyAllWindows();
    // Called by the window destructor.
    void OnWindowDestroyed(TWindow* window);
    bool IsPendingDestroy(TWindow* window) const;
    // Drops the window from the listeners and from the tracking lists of the
    // top modal window and its ancestors.
    void ForgetWindow(TWindow* window);

    // The frame: tasks, queued messages, deferred deletions; then drawing
    // the modal stack from the highest opaque level up.
    bool Update(float elapsedSeconds);
    bool Draw();
    void DrawModalStack();

    bool RunScriptFile(TWindow* window, const TString& fileName);
    bool DoLuaString(TWindow* window, const TString& text);
    void RegisterWindowClass(const TString& luaName, TWindowCreator creator);
    // The label-translation switch; answers the value it replaces.
    bool SetScriptFlag(bool value);
    bool GetScriptFlag() const { return mScriptFlag; }
    void SetTopModalOnly(bool on) { mTopModalOnly = on; }
    bool IsTopModalOnly() const { return mTopModalOnly; }

    bool OnMouseHover(TWindow* window, const TPoint& point);

    // Input.
    void HandleEvent(const TPlatformEvent& event);
    // The number of the event HandleEvent is routing, new for every event;
    // 0 outside HandleEvent. An unhandled press reaches a tracked window
    // again through the hit test, and the window can tell the second
    // delivery from a new press.
    uint32_t GetEventSerial() const { return mRoutedSerial; }
    // Offers the event (its point in the window's coordinates) to the
    // window, moves the focus on a left press, and bubbles what is not
    // handled to the windows behind and to the parents up to the nearest
    // modal window.
    bool DispatchEventToWindow(TWindow* window, const TPlatformEvent& event, bool focusHandled);
    void BroadcastEvent(const TPlatformEvent& event);
    void AddEventListener(TWindow* window);
    void RemoveEventListener(TWindow* window);
    void SetSwallowNextChar(bool on) { mSwallowNextChar = on; }
    bool GetSwallowNextChar() const { return mSwallowNextChar; }

    // Messages; the manager owns every message it is given.
    void PostMessage(TMessage* message);
    void DispatchQueuedMessages();
    void DeliverMessage(TMessage* message);
    // Hands a message that no window took to the scripts.
    void OnScriptMessage(TMessage* message, TLuaFunction* command);
    void AddMessageHandler(TMessageHandler* handler);
    // Hands the handler back without deleting it; false when absent.
    bool RemoveMessageHandler(TMessageHandler* handler);
    std::size_t GetQueuedMessageCount() const { return mQueue.size(); }

    // The message a script's message wrapper holds, else the message itself.
    static TMessage* HeldMessage(TMessage* message);

private:
    void RouteMouse(const TPlatformEvent& event);
    void RouteKey(const TPlatformEvent& event);
    void LeaveTracked();
    // Drops the windows that left the tracking list from the rest of a snapshot.
    static void ResyncTracking(TModalWindow* modal, std::vector<TWindow*>& snapshot, std::size_t from);

    TScreen* mRoot = nullptr;
    bool mAbortDraw = false;
    std::deque<TModalWindow*> mModalStack; // front is the top
    TQfLinkList<TWindow*> mPending;
    bool mDestroying = false;
    bool mTopModalOnly = false;
    bool mRedraw = true;
    TWindow* mFocus = nullptr;
    TUiScript* mScript = nullptr;
    std::deque<TMessage*> mQueue;
    std::vector<TMessageHandler*> mHandlers;
    std::set<TWindow*> mListeners;
    THoverHandler* mHoverHandler = nullptr;
    bool mSwallowNextChar = false;
    uint32_t mEventCount = 0;
    uint32_t mRoutedSerial = 0;
    bool mScriptFlag = false;
    TUiPlatform* mPlatform = nullptr;
    TUiRenderer* mRenderer = nullptr;
    TUiButtons* mButtons = nullptr;
    // Reused every frame, so drawing allocates nothing once it has grown.
    std::vector<TModalWindow*> mDrawLevels;
};

} // namespace ZB50
