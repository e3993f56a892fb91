#pragma once

// The base of every element of the user interface: a rectangle inside its
// parent with a name, a flag word, an ordered list of children and an
// optional timer. The first child is the front-most: hit-tested first and
// drawn last. A window owns its children and deletes them with itself; the
// window manager owns the trees and deletes windows only between events.

#include "engine/platform/classid.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "engine/ui/windowspider.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>

namespace ZB50 {

class TMessage;
class TModalWindow;
class TWindowAnim;
class TWindowStyle;

// Flag word bits.
constexpr uint32_t kWindowModal = 0x1;      // owns a modal level
constexpr uint32_t kWindowFocusable = 0x2;  // a left press on it or inside takes the focus
constexpr uint32_t kWindowMarked = 0x4;     // set by image and screen windows; no meaning here
constexpr uint32_t kWindowBeginGroup = 0x8; // free for subclasses (buttons: radio group start)
constexpr uint32_t kWindowEnabled = 0x100;
constexpr uint32_t kWindowVisible = 0x200;
constexpr uint32_t kWindowOpaque = 0x1000;
constexpr uint32_t kWindowInitPending = 0x2000;
constexpr uint32_t kWindowPostInitPending = 0x4000;
constexpr uint32_t kWindowSendToParent = 0x10000;
constexpr uint32_t kWindowCloseModal = 0x20000;
constexpr uint32_t kWindowDefaultButton = 0x40000;
constexpr uint32_t kWindowCancelButton = 0x80000;
constexpr uint32_t kWindowSerialMask = 0xff000000; // low 8 bits of the serial number
constexpr int kWindowSerialShift = 24;
constexpr uint32_t kWindowShownBits = kWindowEnabled | kWindowVisible;
constexpr uint32_t kWindowInitialFlags = kWindowShownBits;
// SetFlags leaves these alone and changes only the others.
constexpr uint32_t kWindowFixedFlags = 0xff0000f7;
constexpr uint32_t kWindowChangeableFlags = 0x00ffff08;

// TWindow::ChangeOrder modes; any other mode puts the window before another.
constexpr int kOrderToBack = 0;
constexpr int kOrderToFront = 1;
constexpr int kOrderForward = 2;
constexpr int kOrderBackward = 3;

// FindChild and FindWindowAt depth without a limit.
constexpr int kAnyDepth = -1;

// Exact, case-sensitive equality of names (the string type's own comparison
// follows the collation library).
inline bool SameText(const TString& a, const TString& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

class TWindow {
public:
    TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // Creator of a plain window; its address is the class id.
    static TWindow* Create();
    ZB_ROOT_CLASS_IDENTITY(TWindow)
    virtual ~TWindow();
    virtual bool Activate();
    // Subclasses that override these two call the base operation.
    virtual void Init(TWindowStyle* style);
    virtual void PostChildrenInit(TWindowStyle* style);
    virtual void Draw();
    virtual void PostDraw();
    // Puts a new child in front of the others. With activate, a child whose
    // Activate answers false is taken out again and queued for destruction.
    virtual bool AddChild(TWindow* child, bool activate);
    // Answers false (subclasses may say more).
    virtual bool RemoveChild(TWindow* child);
    virtual void OnModalPopped();
    virtual void SetScroll(float fraction, float second);
    virtual bool OnMessage(TMessage* message);
    // True keeps the timer running.
    virtual bool OnTimer();
    virtual void SetMouseTracking(bool on);
    // Points are in the window's own coordinates.
    virtual bool OnMouseDown(const TPoint& point);
    virtual bool OnMouseButton(const TPoint& point, int code);
    virtual bool OnMouseUp(const TPoint& point);
    virtual bool OnMouseMove(const TPoint& point);
    virtual bool OnMouseLeave();
    virtual bool ReservedQuery();
    virtual bool OnChar(const TString& character);
    // The key code's low 8 bits; as a signed byte it is the engine key code.
    virtual bool OnKeyDown(uint8_t key, int modifiers);
    virtual bool OnKeyUp(uint8_t key);
    virtual bool OnMouseHover(const TPoint& point);
    // The previous focus window is never told that it lost the focus.
    virtual void OnGainFocus(TWindow* previous);
    virtual void OnLoseFocus(TWindow* window);
    virtual void OnFlagsChanged();

    // Tree.
    TWindow* GetParent() const { return mParent; }
    // The nearest ancestor that owns a modal level, when that is a TModalWindow.
    TModalWindow* GetModalParent() const;
    // Depth-first in child-list order, this window included, at most depth
    // levels down (kAnyDepth: no limit).
    TWindow* FindChild(const TString& name, int depth) const;
    void DeleteChildren();
    void ChangeOrder(int mode, TWindow* other);
    bool HasChild(const TWindow* child) const;
    const std::list<TWindow*>& GetChildren() const { return mChildren; }
    // Visits the direct children front to back (reverse: back to front). A
    // visit may remove the child it is given.
    void Walk(TWindowSpider* spider, bool reverse);

    // Geometry: the rectangle is in the parent's coordinates.
    const TRect& GetRect() const { return mRect; }
    int32_t GetWidth() const { return mRect.right - mRect.left; }
    int32_t GetHeight() const { return mRect.bottom - mRect.top; }
    void MoveTo(int32_t x, int32_t y);
    void SetSize(int32_t width, int32_t height);
    TRect GetScreenRect() const;
    TRect GetClientRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
    TPoint ClientToScreen(const TPoint& point) const;
    TPoint ScreenToClient(const TPoint& point) const;
    TPoint ToParent(const TPoint& point) const;
    TPoint FromParent(const TPoint& point) const;
    // The screen rectangle cut by what the ancestors (or the root screen) let show.
    TRect GetVisibleRect() const;
    // Grows to the largest right and bottom edge of the direct children.
    void FitToChildren();
    // Placement from the style keys "x", "y", "w", "h" and "align"; without
    // force, a window whose placement needs its still-zero size waits.
    void ReadLayout(TWindowStyle* style, bool force);
    void ReadLayoutX(TWindowStyle* style, bool force);
    void ReadLayoutY(TWindowStyle* style, bool force);

    // State.
    const TString& GetName() const { return mName; }
    void SetName(const TString& name) { mName = name; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags);
    bool IsShown() const;
    int32_t GetSerial() const { return mSerial; }
    // The serial number as "%8x"; scripts name windows by it.
    TString GetDebugId() const;
    // Expires when the window's destruction starts, so holders of a plain
    // pointer (framework views, wrappers) can tell that it is gone.
    std::weak_ptr<const void> GetAliveToken() const;

    // Hit testing, in this window's coordinates: the front-most enabled and
    // visible child under the point (searching behind `after` when given),
    // else this window.
    TWindow* ChildAt(const TPoint& point, const TWindow* after = nullptr);
    // The deepest window under the point; null for depth 0.
    TWindow* FindWindowAt(const TPoint& point, int depth);

    // Timer, on the clock and task list of the window's modal level.
    TWindowAnim* GetTimerTask();
    void SetTimer(int32_t period, int mode);
    void KillTimer();

    // Delivers a message from the window up through its parents to the
    // nearest modal window, which hands unhandled ones to the scripts.
    static void SendMessageUp(TWindow* window, TMessage* message);

    // Draws the window and its non-modal children, back to front, clipped.
    void DrawTree();

protected:
    // For constructors of subclasses that set bits SetFlags would refuse.
    void SetFlagsDirect(uint32_t flags) { mFlags = flags; }

private:
    friend class TWindowAnim;

    void ForgetTimerTask(TWindowAnim* task);
    // Records in the modal parent whether this opaque window covers it.
    void UpdateCover();
    bool IsCandidate() const;

    TWindow* mParent = nullptr;
    // A std::list rather than the engine's list template: drawing and hit
    // testing walk it every frame, and this walk allocates nothing.
    std::list<TWindow*> mChildren;
    TRect mRect;
    TString mName;
    uint32_t mFlags;
    int32_t mSerial;
    TWindowAnim* mTimerTask = nullptr;
    // Made on the first GetAliveToken; most windows are never asked.
    mutable std::shared_ptr<const bool> mAlive;
};

} // namespace ZB50
