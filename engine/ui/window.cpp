/*
 * Keeps the tree of interface windows: linking and ownership of children, placement from style
 * keys, flags, hit testing, timers, message delivery and drawing. Child list order drives both
 * directions of use, since hit tests read it from the front and drawing from the back. Many
 * operations look up the nearest modal ancestor through the parent links, because that window
 * holds the mouse tracking and cover records, so those records are dropped while the links still
 * stand. Layout runs in two passes: Init places what it can, and PostChildrenInit repeats it once
 * the children can give the size.
 */
#include "engine/ui/window.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/animtask.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <algorithm>

namespace ZB50 {

namespace {

// Every window takes the next number; unsigned so that it wraps cleanly.
uint32_t gNextSerial = 0;

TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

void MarkDirty() {
    if (TWindowManager* m = Manager()) m->Invalidate();
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const TRect& outer, const TRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Right and bottom edges are outside: a rectangle from 0 to 10 is hit at 0 and 9 but not at 10.
// Two siblings that touch therefore never both claim a point, and an empty rectangle is never hit.
bool Hits(const TRect& r, const TPoint& p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

} // namespace

// The low 8 bits of the serial are copied into the top byte of the flags: serial 0x105 gives
// 0x05000300. Windows whose serials differ by 256 share that byte, so only mSerial tells them
// apart.
TWindow::TWindow() : mSerial(static_cast<int32_t>(gNextSerial++)) {
    mFlags =
        kWindowInitialFlags | ((static_cast<uint32_t>(mSerial) << kWindowSerialShift) & kWindowSerialMask);
}

TWindow* TWindow::Create() {
    return new TWindow();
}

TWindow::~TWindow() {
    // Goes first, so that token holders already see the window as gone while the steps below call
    // out to other objects.
    mAlive.reset();
    if (mTimerTask != nullptr) {
        // The task stays with its list, which deletes it when it next runs.
        mTimerTask->DetachWindow();
        mTimerTask = nullptr;
    }
    MarkDirty();
    // The modal window is found through mParent, which still stands here; its cover entry must not
    // outlive this window.
    if (TModalWindow* modal = GetModalParent()) modal->SetCover(this, false);
    // Deleting a window its parent still lists would leave the parent a
    // dangling child; take it out first.
    if (mParent != nullptr) mParent->mChildren.remove(this);
    // The child leaves the list before it is deleted, so its own destructor finds nothing to
    // remove here. Reading the front anew each round keeps no iterator across a delete.
    while (!mChildren.empty()) {
        TWindow* child = mChildren.front();
        mChildren.pop_front();
        delete child;
    }
    if (TWindowManager* m = Manager()) m->OnWindowDestroyed(this);
}

bool TWindow::Activate() {
    return true;
}

// A null style acts as an empty one. Layout is not forced here, so an axis that needs a still
// unknown size is left for PostChildrenInit.
void TWindow::Init(TWindowStyle* style) {
    SetFlags(mFlags & ~kWindowInitPending);
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    SetName(s.GetString("name", TString()));
    ReadLayout(&s, false);
}

// Fitting comes before the layout, so that alignment works with the size the children gave. The
// layout is forced because no later pass will place the window.
void TWindow::PostChildrenInit(TWindowStyle* style) {
    if ((mFlags & kWindowPostInitPending) == 0)
        LogLine(FormatTyped("TWindow[%p:%s:%s]::PostChildrenInit()", static_cast<const void*>(this),
                            GetClassName(), mName));
    SetFlags(mFlags & ~kWindowPostInitPending);
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    if (s.GetBool("fit", false)) FitToChildren();
    ReadLayout(&s, true);
}

void TWindow::Draw() {}
void TWindow::PostDraw() {}

bool TWindow::AddChild(TWindow* child, bool activate) {
    if (child == nullptr) return false;
    // Climbing from this window finds the child if it is this window or one of its ancestors.
    // Linking it would close a loop, and the walks up the parent links would never end.
    for (TWindow* w = this; w != nullptr; w = w->mParent) {
        if (w == child) {
            LogLine(FormatTyped("ERROR: AddChild[%p:%s] refuses a window that would contain itself",
                                static_cast<const void*>(child), child->mName));
            return false;
        }
    }
    // A window lives in one child list only; two would delete it twice.
    if (child->mParent != nullptr && child->mParent != this) child->mParent->RemoveChild(child);
    // A window already listed here keeps its place in the order; adding it again does not bring it
    // to the front.
    if (!HasChild(child)) {
        mChildren.push_front(child);
        child->mParent = this;
    }
    // The size stays the same; the call is made for its cover update, which can reach the modal
    // window only now that the parent is set.
    child->SetSize(child->GetWidth(), child->GetHeight());
    // On refusal the modal window is looked up before mParent is cleared, as the lookup needs that
    // link. Destruction goes to the manager when there is one, and the child is deleted at once
    // only without it.
    if (activate && !child->Activate()) {
        if (TModalWindow* modal = child->GetModalParent()) modal->ForgetWindow(child);
        child->mParent = nullptr;
        mChildren.remove(child);
        if (TWindowManager* m = Manager())
            m->SafeDestroyWindow(child);
        else
            delete child;
        return false;
    }
    return true;
}

// Unlinks without deleting, so the caller becomes responsible for the window. Since success also
// answers false, the result cannot show whether anything was removed.
bool TWindow::RemoveChild(TWindow* child) {
    if (child == nullptr || !HasChild(child)) return false;
    MarkDirty();
    // Must come before mParent is cleared, or the modal window could no longer be found and would
    // keep a pointer to the removed child.
    if (TModalWindow* modal = child->GetModalParent()) {
        modal->RemoveTracked(child);
        modal->SetCover(child, false);
    }
    child->mParent = nullptr;
    mChildren.remove(child);
    return false;
}

void TWindow::OnModalPopped() {}
void TWindow::SetScroll(float, float) {}
bool TWindow::OnMessage(TMessage*) {
    return false;
}
bool TWindow::OnTimer() {
    return false;
}

void TWindow::SetMouseTracking(bool on) {
    TModalWindow* modal = GetModalParent();
    if (modal == nullptr) return;
    if (on)
        modal->AddTracked(this);
    else
        modal->RemoveTracked(this);
}

bool TWindow::OnMouseDown(const TPoint&) {
    return false;
}
bool TWindow::OnMouseButton(const TPoint&, int) {
    return false;
}
bool TWindow::OnMouseUp(const TPoint&) {
    return false;
}
bool TWindow::OnMouseMove(const TPoint&) {
    return false;
}
bool TWindow::OnMouseLeave() {
    return false;
}
bool TWindow::ReservedQuery() {
    return false;
}
bool TWindow::OnChar(const TString&) {
    return false;
}
bool TWindow::OnKeyDown(uint8_t, int) {
    return false;
}
bool TWindow::OnKeyUp(uint8_t) {
    return false;
}

bool TWindow::OnMouseHover(const TPoint& point) {
    TWindowManager* m = Manager();
    return m != nullptr && m->OnMouseHover(this, point);
}

void TWindow::OnGainFocus(TWindow*) {}
void TWindow::OnLoseFocus(TWindow*) {}
void TWindow::OnFlagsChanged() {}

// The search starts at the parent, so a modal window gets the level around it and never itself. It
// ends at the first window with the modal flag, whatever the cast gives.
TModalWindow* TWindow::GetModalParent() const {
    for (TWindow* w = mParent; w != nullptr; w = w->mParent)
        if (w->mFlags & kWindowModal) return KindCast<TModalWindow>(w);
    return nullptr;
}

// Depth 0 tests this window alone and 1 adds its direct children; kAnyDepth starts at -1 and
// counts away from 0, so it never stops the search. With duplicate names, a match deep inside a
// front child wins over a later sibling.
TWindow* TWindow::FindChild(const TString& name, int depth) const {
    if (SameText(mName, name)) return const_cast<TWindow*>(this);
    if (depth == 0) return nullptr;
    for (TWindow* child : mChildren)
        if (TWindow* found = child->FindChild(name, depth - 1)) return found;
    return nullptr;
}

void TWindow::DeleteChildren() {
    ChildrenDelete spider(this, Manager());
    Walk(&spider, false);
}

bool TWindow::HasChild(const TWindow* child) const {
    return std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end();
}

// Splicing relinks the existing node, so nothing is allocated and no other iterator into the list
// is disturbed.
void TWindow::ChangeOrder(int mode, TWindow* other) {
    if (mParent == nullptr) return;
    std::list<TWindow*>& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) return;
    switch (mode) {
    case kOrderToBack:
        siblings.splice(siblings.end(), siblings, it);
        break;
    case kOrderToFront:
        siblings.splice(siblings.begin(), siblings, it);
        break;
    case kOrderForward:
        if (it != siblings.begin()) siblings.splice(std::prev(it), siblings, it);
        break;
    case kOrderBackward:
        // Inserting before the element two places on swaps this window with its next sibling:
        // moving B in A, B, C gives A, C, B.
        if (std::next(it) != siblings.end()) siblings.splice(std::next(it, 2), siblings, it);
        break;
    default: {
        // Null, this window itself or a window that is not a sibling all give the list's end, so
        // the window then goes to the back.
        auto before = other != this ? std::find(siblings.begin(), siblings.end(), other) : siblings.end();
        siblings.splice(before, siblings, it);
        break;
    }
    }
    MarkDirty();
}

// A visit that answers false ends the walk. Only the visited child may be removed: the iterator
// already rests on the next one, and removing that sibling would invalidate it.
void TWindow::Walk(TWindowSpider* spider, bool reverse) {
    if (spider == nullptr || mChildren.empty()) return;
    // Each step is taken before the visit, so a visit may remove the child
    // it was given.
    if (!reverse) {
        for (auto it = mChildren.begin(); it != mChildren.end();) {
            TWindow* child = *it;
            ++it;
            if (!spider->Visit(child)) return;
        }
        return;
    }
    for (auto it = std::prev(mChildren.end());;) {
        TWindow* child = *it;
        // Noted before the visit, because afterwards the node may be gone and begin() may have
        // changed.
        bool first = it == mChildren.begin();
        if (!first) --it;
        if (!spider->Visit(child) || first) return;
    }
}

void TWindow::MoveTo(int32_t x, int32_t y) {
    int32_t w = GetWidth();
    int32_t h = GetHeight();
    mRect = TRect(x, y, x + w, y + h);
    MarkDirty();
}

void TWindow::SetSize(int32_t width, int32_t height) {
    mRect.right = mRect.left + width;
    mRect.bottom = mRect.top + height;
    MarkDirty();
    UpdateCover();
}

// Both edges of an axis move by the ancestor's near edge, so the size is kept: (10, 5, 30, 15) in
// a parent at (100, 50) becomes (110, 55, 130, 65).
TRect TWindow::GetScreenRect() const {
    TRect r = mRect;
    for (const TWindow* p = mParent; p != nullptr; p = p->mParent) {
        r.left += p->mRect.left;
        r.top += p->mRect.top;
        r.right += p->mRect.left;
        r.bottom += p->mRect.top;
    }
    return r;
}

TPoint TWindow::ClientToScreen(const TPoint& point) const {
    TRect r = GetScreenRect();
    return TPoint(point.x + r.left, point.y + r.top);
}

TPoint TWindow::ScreenToClient(const TPoint& point) const {
    TRect r = GetScreenRect();
    return TPoint(point.x - r.left, point.y - r.top);
}

TPoint TWindow::ToParent(const TPoint& point) const {
    return TPoint(point.x + mRect.left, point.y + mRect.top);
}

TPoint TWindow::FromParent(const TPoint& point) const {
    return TPoint(point.x - mRect.left, point.y - mRect.top);
}

// Recurses outward, cutting at each level, until a screen returns its rectangle uncut. A modal or
// parentless window is cut by the root window instead of a parent.
TRect TWindow::GetVisibleRect() const {
    TRect own = GetScreenRect();
    if (IsKindOf(TScreen::GetClassId())) return own;
    const TWindow* outer = nullptr;
    if ((mFlags & kWindowModal) == 0 && mParent != nullptr) {
        outer = mParent;
    } else if (TWindowManager* m = Manager()) {
        outer = m->GetRootWindow();
    }
    TRect r = own;
    // The test against this window stops a root that is not a screen from recursing into itself.
    if (outer != nullptr && outer != this) r.Intersect(own, outer->GetVisibleRect());
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    return r;
}

void TWindow::FitToChildren() {
    GetLargest spider(GetWidth(), GetHeight());
    Walk(&spider, false);
    SetSize(spider.GetWidth(), spider.GetHeight());
}

// The axes are independent: one may be placed now while the other still waits.
void TWindow::ReadLayout(TWindowStyle* style, bool force) {
    ReadLayoutX(style, force);
    ReadLayoutY(style, force);
}

namespace {

// One axis of ReadLayout; the two differ only in keys, bits and edges.
struct TAxis {
    const char* posKey;
    const char* sizeKey;
    int32_t centreBit;
    int32_t farBit;
};

// False means that this axis cannot be placed yet; the callers then ignore pos and size and leave
// the window as it is.
bool LayoutAxis(const TWindow& w, TWindowStyle* style, bool force, const TAxis& axis, int32_t ownPos,
                int32_t ownSize, int32_t parentSize, int32_t& pos, int32_t& size) {
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    pos = s.GetInt(axis.posKey, 0);
    size = s.GetInt(axis.sizeKey, ownSize);
    int32_t align = s.GetInt("align", -1);
    // -1 stands for a missing key; used as a mask it would have every alignment bit set.
    if (align == -1) align = 0;
    bool aligned = (align & (axis.centreBit | axis.farBit)) != 0;
    TWindow* parent = w.GetParent();
    // A parent of zero extent gives nothing to resolve relative sizes, special positions or
    // alignment against, so even a forced pass gives up.
    if (parent != nullptr && parentSize == 0 &&
        (size < 0 || size >= kFarFrom || pos >= kCentredFrom || aligned))
        return false;
    // The size is still unknown; PostChildrenInit places the window later.
    if (!force && size == 0 && (aligned || pos >= kCentredFrom)) return false;
    ResolvePlacement(pos, size, (align & axis.centreBit) != 0, (align & axis.farBit) != 0, parent != nullptr,
                     parentSize);
    // What the window already has (not 0) wins over the style.
    if (ownPos != 0) pos = ownPos;
    // Zero counts as unset: an own position of 40 beats a style value of 10, while a window at 0
    // takes the 10. This also makes the second pass keep non-zero results of the first.
    if (ownSize != 0) size = ownSize;
    return true;
}

} // namespace

void TWindow::ReadLayoutX(TWindowStyle* style, bool force) {
    static constexpr TAxis kAxisX{"x", "w", kHAlignCenter, kHAlignRight};
    int32_t x = 0;
    int32_t w = 0;
    int32_t parentWidth = mParent != nullptr ? mParent->GetWidth() : 0;
    if (!LayoutAxis(*this, style, force, kAxisX, mRect.left, GetWidth(), parentWidth, x, w)) return;
    // The move comes first so that the cover update inside SetSize sees the final horizontal
    // position.
    MoveTo(x, mRect.top);
    SetSize(w, GetHeight());
}

void TWindow::ReadLayoutY(TWindowStyle* style, bool force) {
    static constexpr TAxis kAxisY{"y", "h", kVAlignCenter, kVAlignBottom};
    int32_t y = 0;
    int32_t h = 0;
    int32_t parentHeight = mParent != nullptr ? mParent->GetHeight() : 0;
    if (!LayoutAxis(*this, style, force, kAxisY, mRect.top, GetHeight(), parentHeight, y, h)) return;
    MoveTo(mRect.left, y);
    SetSize(GetWidth(), h);
}

// The nearest modal window, this one included, settles the answer, and nothing above it counts. A
// tree with no modal window is not shown, whatever its flags.
bool TWindow::IsShown() const {
    for (const TWindow* w = this; w != nullptr; w = w->mParent) {
        if (w->mFlags & kWindowModal) return (w->mFlags & kWindowShownBits) == kWindowShownBits;
        if ((w->mFlags & kWindowShownBits) != kWindowShownBits) return false;
    }
    return false;
}

void TWindow::SetFlags(uint32_t flags) {
    uint32_t old = mFlags;
    // Taken before the flags change, to be compared with the state afterwards.
    bool wasShown = IsShown();
    uint32_t fixed = (old ^ flags) & kWindowFixedFlags;
    if (fixed != 0)
        LogLine(FormatTyped(
            "Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable flags: "
            "%08x",
            static_cast<const void*>(this), mName, fixed));
    // With old flags 0x05000300, asking for 0x00000101 stores 0x05000100: visibility is cleared,
    // the serial byte stays and the modal bit is refused. The warning shows 05000001, so callers
    // should start from GetFlags().
    mFlags = (flags & kWindowChangeableFlags) | (old & ~kWindowChangeableFlags);
    if (mFlags != old) OnFlagsChanged();
    if ((mFlags ^ old) & kWindowVisible) MarkDirty();
    TModalWindow* modal = GetModalParent();
    if (modal == nullptr) return;
    UpdateCover();
    // Only a real change from shown to hidden sends leave calls; a window under an already hidden
    // parent gets no second one.
    if (wasShown && !IsShown()) {
        TLeaveSpider leave(modal);
        Walk(&leave, false);
        if (modal->IsTracked(this)) OnMouseLeave();
    }
}

TString TWindow::GetDebugId() const {
    return TString::Format("%8x", static_cast<unsigned>(mSerial));
}

// All callers share one token. A holder should test it and not keep a locked copy, since that
// would stop the token from expiring with the window.
std::weak_ptr<const void> TWindow::GetAliveToken() const {
    if (!mAlive) mAlive = std::make_shared<const bool>(true);
    return mAlive;
}

// Opacity alone is not enough: the part left visible must contain the modal window's whole
// rectangle. The result is recorded either way, so a window that shrinks or stops being opaque
// loses its cover.
void TWindow::UpdateCover() {
    TModalWindow* modal = GetModalParent();
    if (modal == nullptr) return;
    bool covers = (mFlags & kWindowOpaque) != 0 && Contains(GetVisibleRect(), modal->GetScreenRect());
    modal->SetCover(this, covers);
}

// Follows the same path as IsShown, but a tree without a modal window passes here.
bool TWindow::IsCandidate() const {
    for (const TWindow* w = this; w != nullptr; w = w->mParent) {
        if ((w->mFlags & kWindowShownBits) != kWindowShownBits) return false;
        if (w->mFlags & kWindowModal) return true;
    }
    return true;
}

// Passing the previous result as `after` steps through overlapping children from front to back;
// getting this window back marks the end. An `after` that is not a child also ends the search.
TWindow* TWindow::ChildAt(const TPoint& point, const TWindow* after) {
    auto it = mChildren.begin();
    if (after != nullptr) {
        it = std::find(mChildren.begin(), mChildren.end(), after);
        if (it != mChildren.end()) ++it;
    }
    for (; it != mChildren.end(); ++it) {
        TWindow* child = *it;
        if (child->IsCandidate() && Hits(child->mRect, point)) return child;
    }
    return this;
}

TWindow* TWindow::FindWindowAt(const TPoint& point, int depth) {
    if (mFlags & kWindowInitPending) {
        LogLine(FormatTyped(
            "ERROR: %s[%s][%p] being used before TWindow::Init() was called in the base class. Are "
            "you forgetting to call the base class?",
            GetClassName(), mName, static_cast<const void*>(this)));
        // Cleared directly, not through SetFlags, so the error is logged once and no flag hook
        // runs in the middle of a hit test.
        mFlags &= ~kWindowInitPending;
    }
    if (mFlags & kWindowPostInitPending) {
        LogLine(FormatTyped(
            "ERROR: %s[%s][%p] being used before TWindow::PostChildrenInit() was called in the base "
            "class. Are you forgetting to call the base class?",
            GetClassName(), mName, static_cast<const void*>(this)));
        mFlags &= ~kWindowPostInitPending;
    }
    if (depth == 0) return nullptr;
    TWindow* child = ChildAt(point, nullptr);
    if (child == this) return this;
    // The point is shifted into the child's coordinates: (25, 12) over a child at (20, 10) becomes
    // (5, 2). If the depth runs out at that child, the answer is null, not this window.
    return child->FindWindowAt(child->FromParent(point), depth - 1);
}

TWindowAnim* TWindow::GetTimerTask() {
    if (mTimerTask != nullptr) return mTimerTask;
    // A modal window serves as its own owner; this is tried first because GetModalParent skips the
    // window itself.
    TModalWindow* owner = KindCast<TModalWindow>(this);
    if (owner == nullptr) owner = GetModalParent();
    if (owner == nullptr) {
        LogLine(
            FormatTyped("ERROR: %s[%s] asks for a timer outside any modal window", GetClassName(), mName));
        return nullptr;
    }
    // The owner's task list holds the task and deletes it; mTimerTask is a plain pointer that must
    // be cleared when the two part.
    mTimerTask = new TWindowAnim(this, owner->GetClock());
    owner->AddTask(mTimerTask);
    return mTimerTask;
}

void TWindow::SetTimer(int32_t period, int mode) {
    if (TWindowAnim* task = GetTimerTask()) task->SetTimer(period, mode);
}

// The task is detached, not deleted, as it belongs to the list. A later SetTimer makes a new one.
void TWindow::KillTimer() {
    if (mTimerTask == nullptr) return;
    mTimerTask->DetachWindow();
    mTimerTask = nullptr;
}

void TWindow::ForgetTimerTask(TWindowAnim* task) {
    // The comparison keeps a task that was detached earlier from clearing the pointer to its
    // successor.
    if (mTimerTask == task) mTimerTask = nullptr;
}

// Takes over the message: each way out either deletes it or passes it to the manager, so the
// caller must not touch it afterwards.
void TWindow::SendMessageUp(TWindow* window, TMessage* message) {
    if (message == nullptr) return;
    TWindowManager* manager = Manager();
    for (TWindow* w = window; w != nullptr; w = w->mParent) {
        if (w->OnMessage(message)) {
            delete message;
            return;
        }
        // Reached only when the modal window itself declined. Its default focus is asked next,
        // then the scripts; the message never climbs past this level.
        if (w->mFlags & kWindowModal) {
            TModalWindow* modal = KindCast<TModalWindow>(w);
            TWindow* focus = modal != nullptr ? modal->GetDefaultFocus() : nullptr;
            if (focus != nullptr && focus->OnMessage(TWindowManager::HeldMessage(message))) {
                delete message;
                return;
            }
            if (manager != nullptr)
                manager->OnScriptMessage(message, nullptr);
            else
                delete message;
            return;
        }
    }
    delete message;
}

// Only visibility is tested, so a disabled window is still drawn.
void TWindow::DrawTree() {
    if ((mFlags & kWindowVisible) == 0) return;
    TWindowManager* manager = Manager();
    TUiRenderer* renderer = manager != nullptr ? manager->GetRenderer() : nullptr;
    if (renderer == nullptr) return;
    TRect screen = GetScreenRect();
    TRect clip;
    clip.Intersect(renderer->GetClipRect(), screen);
    // An empty clip skips the whole subtree, children included. The return stands before the
    // pushes, which keeps them balanced with the pops below.
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    // The viewport takes the full rectangle and only the clip is cut, so a partly hidden window
    // keeps its origin.
    renderer->PushViewport(screen);
    renderer->PushClipRect(clip);
    Draw();
    // Back to front, stepping before each child draws (as Walk does).
    if (!mChildren.empty()) {
        for (auto it = std::prev(mChildren.end());;) {
            TWindow* child = *it;
            bool first = it == mChildren.begin();
            if (!first) --it;
            if ((child->mFlags & kWindowModal) == 0) child->DrawTree();
            if (first) break;
        }
    }
    // Runs after the children with this window's viewport and clip still in force, so it can paint
    // over them.
    PostDraw();
    renderer->PopViewport();
    renderer->PopClipRect();
}

} // namespace ZB50
