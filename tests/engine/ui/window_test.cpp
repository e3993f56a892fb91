/*
 * Exercises windows as a live tree: class identity, flags, hit testing, sibling order,
 * reparenting, deferred deletion, layout from a style, timers and alive tokens. Many of the tests
 * share one small tree under a modal dialog and read the outcome from return values, the probes'
 * journal or the captured log. Deletion through the manager takes two calls: SafeDestroyWindow
 * queues a window and DestroyPendingWindows deletes it. Time is moved by hand, by raising
 * platform.now and then calling manager.Update.
 */
#include "engine/ui/animtask.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/window.h"
#include "engine/ui/windowstyle.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

TEST(WindowIdentity, KindTestsFollowTheClassChain) {
    struct Case {
        TWindow* window;
        const char* name;
        bool window_, modal, screen, layered;
    };
    TWindow plain;
    TModalWindow modal;
    TScreen screen;
    TLayeredWindow layered(2);
    // The columns spell out the chain: a screen is also a modal window and a window, while a
    // layered window is a window but not a modal one.
    const Case cases[] = {
        {&plain, "TWindow", true, false, false, false},
        {&modal, "TModalWindow", true, true, false, false},
        {&screen, "TScreen", true, true, true, false},
        {&layered, "TLayeredWindow", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.window->GetClassName(), c.name);
        EXPECT_EQ(c.window->IsKindOf(TWindow::GetClassId()), c.window_);
        EXPECT_EQ(c.window->IsKindOf(TModalWindow::GetClassId()), c.modal);
        EXPECT_EQ(c.window->IsKindOf(TScreen::GetClassId()), c.screen);
        EXPECT_EQ(c.window->InheritsFrom(TLayeredWindow::GetClassId()), c.layered);
        // TMessage is the negative control: none of the four objects may claim it, so a kind test
        // that said yes to everything would fail here.
        EXPECT_FALSE(c.window->IsKindOf(TMessage::GetClassId()));
    }
    // The static_cast hides the real type, so KindCast must find it from the object at run time. A
    // window of the wrong kind gives null, as the next line shows.
    EXPECT_EQ(KindCast<TModalWindow>(static_cast<TWindow*>(&screen)), &screen);
    EXPECT_EQ(KindCast<TModalWindow>(&plain), nullptr);
    EXPECT_EQ(TWindow::GetClassId(), MakeClassId(&TWindow::Create));
    EXPECT_TRUE(screen.GetFlags() & kWindowOpaque);
    EXPECT_TRUE(screen.GetName() == "_screen_");
}

TEST(WindowFlags, SerialNumberFillsTheTopByte) {
    TWindow first;
    // Construct until the serial's low byte is 43 (as for the 300th window).
    std::vector<std::unique_ptr<TWindow>> made;
    TWindow* w = &first;
    // Searches for the wanted low byte instead of counting to it, so the result does not depend on
    // how many windows were made earlier. The vector keeps the new windows alive while w points at
    // the last one.
    while ((w->GetSerial() & 0xff) != 43) {
        made.push_back(std::make_unique<TWindow>());
        w = made.back().get();
    }
    // 43 is 0x2b, which sits in bits 24 to 31; the low 24 bits are the flags of a newly made
    // window.
    EXPECT_EQ(w->GetFlags(), 0x2b000300u);
    // The width in %8x pads with spaces, not zeros: a serial of 0x12b becomes five spaces and
    // "12b", so the id stays 8 characters long.
    EXPECT_EQ(w->GetDebugId(), TString::Format("%8x", static_cast<unsigned>(w->GetSerial())));
    EXPECT_EQ(w->GetDebugId().Length(), 8);
}

TEST(WindowFlags, ProtectedBitsKeepTheirValueAndWarn) {
    LogCapture log;
    TWindow w;
    uint32_t start = w.GetFlags();
    // Clearing the shown bits is an ordinary change, so it must take effect without a warning.
    w.SetFlags(start & ~kWindowShownBits);
    EXPECT_EQ(w.GetFlags(), start & ~kWindowShownBits);
    EXPECT_FALSE(log.Contains("unchangeable"));

    // A plain window cannot be turned into a modal one by its flags: the bit stays clear, and the
    // log names just the rejected bit in hex.
    w.SetFlags(start | kWindowModal);
    EXPECT_EQ(w.GetFlags() & kWindowModal, 0u);
    EXPECT_TRUE(log.Contains("unchangeable flags: 00000001"));

    // Writing 0 asks to wipe the serial in the top byte as well; that part must survive.
    w.SetFlags(0);
    EXPECT_EQ(w.GetFlags() & kWindowSerialMask, start & kWindowSerialMask);
}

// The dialog is 400 by 300 at (100, 100), with a and b as 100 by 100 children and a1 as a 10 by 10
// child of a. Rectangles are relative to the parent, and the latest child added stands in front,
// so the dialog lists b before a.
class WindowTreeTest : public UiFixture {
protected:
    WindowTreeTest() {
        dialog = new ProbeModal(&journal, "dialog", TRect(100, 100, 500, 400));
        manager.PushModal(dialog);
        a = AddProbe(dialog, "a", TRect(10, 10, 110, 110));
        b = AddProbe(dialog, "b", TRect(200, 10, 300, 110));
        a1 = AddProbe(a, "a1", TRect(5, 5, 15, 15));
        // Drops the events caused by building the tree, so that a test can compare the whole
        // journal with its own events.
        journal.clear();
    }
    ProbeModal* dialog = nullptr;
    Probe* a = nullptr;
    Probe* b = nullptr;
    Probe* a1 = nullptr;
};

TEST_F(WindowTreeTest, HitTestingEdgesDepthAndHiddenParents) {
    // Right and bottom edges are outside, left and top inside.
    EXPECT_EQ(dialog->ChildAt(TPoint(110, 50)), dialog);
    EXPECT_EQ(dialog->ChildAt(TPoint(50, 110)), dialog);
    EXPECT_EQ(dialog->ChildAt(TPoint(10, 10)), a);
    // (16, 16) in the dialog is (6, 6) inside a, which falls within a1's 5 to 15.
    EXPECT_EQ(dialog->FindWindowAt(TPoint(16, 16), kAnyDepth), a1);
    EXPECT_EQ(dialog->FindWindowAt(TPoint(16, 16), 0), nullptr);
    // The dialog counts as level 1 here. The point lies over a on level 2, so the answer is null
    // rather than the dialog; (150, 200) touches no child and does give the dialog.
    EXPECT_EQ(dialog->FindWindowAt(TPoint(16, 16), 1), nullptr);
    EXPECT_EQ(dialog->FindWindowAt(TPoint(150, 200), 1), dialog);
    EXPECT_EQ(dialog->FindWindowAt(TPoint(50, 50), 2), a);

    // Hiding a removes its whole branch from hit testing. a1's own flags are not touched, which is
    // why it is shown again as soon as a is.
    a->SetFlags(a->GetFlags() & ~kWindowVisible);
    EXPECT_EQ(dialog->FindWindowAt(TPoint(16, 16), kAnyDepth), dialog);
    EXPECT_FALSE(a1->IsShown());
    a->SetFlags(a->GetFlags() | kWindowVisible);
    EXPECT_TRUE(a1->IsShown());

    // Looking behind a window skips it and those in front of it.
    Probe* under = AddProbe(dialog, "under", TRect(0, 0, 400, 300));
    dialog->RemoveChild(under);
    dialog->AddChild(under, false);
    under->ChangeOrder(kOrderToBack, nullptr);
    EXPECT_EQ(dialog->ChildAt(TPoint(20, 20), a), under);
    // Nothing stands behind the rearmost child, so the search ends at the dialog itself.
    EXPECT_EQ(dialog->ChildAt(TPoint(20, 20), under), dialog);
}

TEST_F(WindowTreeTest, UseBeforeInitIsReportedOnce) {
    LogCapture log;
    // Sets both pending bits by hand to imitate a window whose initialisation has not run yet. The
    // first use must report both and clear them, which keeps later uses from reporting again.
    a->SetFlags(a->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    a->FindWindowAt(TPoint(1, 1), kAnyDepth);
    EXPECT_TRUE(log.Contains("ERROR: TWindow[a]"));
    EXPECT_TRUE(log.Contains("being used before TWindow::Init() was called"));
    EXPECT_TRUE(log.Contains("being used before TWindow::PostChildrenInit() was called"));
    EXPECT_EQ(a->GetFlags() & (kWindowInitPending | kWindowPostInitPending), 0u);
}

TEST_F(WindowTreeTest, ChangeOrderMovesAmongSiblings) {
    Probe* c = AddProbe(dialog, "c", TRect(0, 0, 1, 1));
    // Spells the child list from front to back, one letter per window.
    auto order = [&] {
        std::string s;
        for (TWindow* w : dialog->GetChildren())
            s += w->GetName().c_str();
        return s;
    };
    ASSERT_EQ(order(), "cba");
    struct Case {
        Probe* who;
        int mode;
        Probe* other;
        const char* after;
    };
    // The cases run in sequence, each starting from the order the one before it left. Moving past
    // either end changes nothing. Mode 7 with sibling c puts a directly in front of c; a1 is not a
    // sibling, so a then goes to the back.
    const Case cases[] = {
        {c, kOrderToBack, nullptr, "bac"},
        {c, kOrderToFront, nullptr, "cba"},
        {c, kOrderForward, nullptr, "cba"},
        {a, kOrderBackward, nullptr, "cba"},
        {b, kOrderBackward, nullptr, "cab"},
        {b, kOrderForward, nullptr, "cba"},
        {a, 7, c, "acb"},
        {a, 7, a1, "cba"},
    };
    for (const Case& k : cases) {
        k.who->ChangeOrder(k.mode, k.other);
        EXPECT_EQ(order(), k.after) << k.who->GetName().c_str() << " mode " << k.mode;
    }
}

TEST_F(WindowTreeTest, WalkVisitsDirectChildrenAndToleratesRemovingTheVisitedOne) {
    struct Names : TWindowSpider {
        std::string seen;
        int stopAfter = -1;
        TWindow* removeFrom = nullptr;
        bool Visit(TWindow* w) override {
            seen += w->GetName().c_str();
            if (removeFrom) removeFrom->RemoveChild(w);
            // Returning false ends the walk. Starting at 1, the counter reaches 0 on the first
            // visit; starting at -1, it moves away from 0 and the walk runs to its end.
            return --stopAfter != 0;
        }
    };
    Names all;
    dialog->Walk(&all, false);
    EXPECT_EQ(all.seen, "ba"); // not the dialog, not a1
    Names reverse;
    dialog->Walk(&reverse, true);
    EXPECT_EQ(reverse.seen, "ab");
    Names first;
    first.stopAfter = 1;
    dialog->Walk(&first, false);
    EXPECT_EQ(first.seen, "b");

    // Each visited window leaves the list during its own visit. The walk must still reach b after
    // a is gone, without skipping it or using a stale position.
    Names removing;
    removing.removeFrom = dialog;
    dialog->Walk(&removing, true);
    EXPECT_EQ(removing.seen, "ab");
    EXPECT_TRUE(dialog->GetChildren().empty());
    // The dialog no longer lists these two, so the test hands them to the manager for deletion.
    manager.SafeDestroyWindow(a);
    manager.SafeDestroyWindow(b);
}

TEST_F(WindowTreeTest, AddChildKeepsOneEntryAndMovesBetweenParents) {
    dialog->AddChild(a, true);
    EXPECT_EQ(dialog->GetChildren().size(), 2u);
    EXPECT_EQ(dialog->GetChildren().back(), a); // kept its place

    b->AddChild(a1, true);
    EXPECT_FALSE(a->HasChild(a1));
    EXPECT_EQ(a1->GetParent(), b);

    // A window cannot become its own descendant.
    LogCapture log;
    // b is now a1's parent, so this would close a loop in the tree. The refusal must also leave b
    // where it was.
    EXPECT_FALSE(a1->AddChild(b, true));
    EXPECT_FALSE(b->AddChild(b, true));
    EXPECT_EQ(b->GetParent(), dialog);
}

// Deletes a1 directly, bypassing the queue. Its destructor has to unhook it from a, or the
// following Draw would follow a dangling pointer.
TEST_F(WindowTreeTest, WindowDeletedWhileItsParentListsItLeavesTheList) {
    delete a1;
    EXPECT_TRUE(a->GetChildren().empty());
    manager.Draw(); // walks a's children
}

// Deleting a also deletes its children, so a1 could be reached twice: through a and through its
// own queue entry. Whichever goes first, the other route must no longer lead to it.
TEST_F(WindowTreeTest, QueuedWindowInsideAnotherQueuedWindowIsDeletedOnce) {
    bool gone = false;
    a1->deleted = &gone;
    manager.SafeDestroyWindow(a1); // still a child of a
    dialog->RemoveChild(a);
    manager.SafeDestroyWindow(a);
    manager.DestroyPendingWindows();
    EXPECT_TRUE(gone);
}

TEST_F(WindowTreeTest, ModalWindowThatIsItsOwnDefaultFocusKeepsTheFocus) {
    dialog->SetDefaultFocus(dialog);
    EXPECT_EQ(manager.GetFocus(), dialog);
    manager.SetFocus(dialog);
    EXPECT_EQ(manager.GetFocus(), dialog);
}

TEST_F(WindowTreeTest, ChildRefusingActivationIsQueuedForDestruction) {
    struct Refuser : Probe {
        using Probe::Probe;
        bool Activate() override { return false; }
    };
    auto* r = new Refuser(&journal, "r", TRect(0, 0, 5, 5));
    // When Activate refuses, AddChild undoes the link and queues the window itself, so the caller
    // must not delete it.
    EXPECT_FALSE(dialog->AddChild(r, true));
    EXPECT_EQ(r->GetParent(), nullptr);
    EXPECT_FALSE(dialog->HasChild(r));
    EXPECT_TRUE(manager.IsPendingDestroy(r));
}

// Depth 0 looks at the dialog alone, 1 adds a and b, and 2 adds a1; unlike in FindWindowAt, the
// starting window is level 0. Names are case-sensitive.
TEST_F(WindowTreeTest, FindChildSearchesDepthFirstWithinTheDepth) {
    EXPECT_EQ(dialog->FindChild("dialog", 0), dialog);
    EXPECT_EQ(dialog->FindChild("a1", 1), nullptr);
    EXPECT_EQ(dialog->FindChild("a1", 2), a1);
    EXPECT_EQ(dialog->FindChild("a1", kAnyDepth), a1);
    EXPECT_EQ(dialog->FindChild("A1", kAnyDepth), nullptr);
    // The search for a modal parent starts above the window, so a modal window does not find
    // itself.
    EXPECT_EQ(dialog->GetModalParent(), root);
    EXPECT_EQ(a1->GetModalParent(), dialog);
}

// Offsets add up along the parents: a1's left edge is 100 + 10 + 5 = 115 on the screen and its
// bottom is 100 + 10 + 15 = 125.
TEST_F(WindowTreeTest, GeometryConversionsAndFitToChildren) {
    EXPECT_EQ(a1->GetScreenRect().left, 115);
    EXPECT_EQ(a1->GetScreenRect().bottom, 125);
    TPoint p = a1->ClientToScreen(TPoint(1, 2));
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 117);
    TPoint q = a1->ScreenToClient(p);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.y, 2);
    EXPECT_EQ(a->ToParent(TPoint(0, 0)).x, 10);
    EXPECT_EQ(a->FromParent(TPoint(10, 10)).y, 0);

    // Never shrinks; grows to the children's far edges; grandchildren don't count.
    a->FitToChildren();
    EXPECT_EQ(a->GetWidth(), 100);
    AddProbe(a, "wide", TRect(50, 60, 250, 90));
    AddProbe(a1, "deep", TRect(0, 0, 900, 900));
    // The right edge of "wide" at 250 sets the new width. Its bottom at 90 is less than the
    // present 100, so the height stays.
    a->FitToChildren();
    EXPECT_EQ(a->GetWidth(), 250);
    EXPECT_EQ(a->GetHeight(), 100);
    TWindow lonely;
    lonely.SetSize(7, 8);
    lonely.FitToChildren();
    EXPECT_EQ(lonely.GetWidth(), 7);

    // The visible rectangle is cut by the ancestors.
    Probe* spill = AddProbe(b, "spill", TRect(50, -20, 300, 50));
    // b covers 300 to 400 across and 110 to 210 down on the screen. Unclipped, spill would cover
    // 350 to 600 and 90 to 160, so b cuts its top and right sides.
    TRect v = spill->GetVisibleRect();
    EXPECT_EQ(v.left, 350);
    EXPECT_EQ(v.top, 110);
    EXPECT_EQ(v.right, 400);
    EXPECT_EQ(v.bottom, 160);
}

TEST_F(WindowTreeTest, HidingAWindowTellsTrackedDescendantsThatThePointerLeft) {
    a->SetMouseTracking(true);
    a1->SetMouseTracking(true);
    b->SetMouseTracking(true);
    // Clearing the enabled bit alone is enough to send the leave events. The inner window is told
    // first, and b, outside the branch, hears nothing.
    a->SetFlags(a->GetFlags() & ~kWindowEnabled);
    EXPECT_EQ(journal, (Journal{"a1:leave", "a:leave"}));
    journal.clear();
    a->SetFlags(a->GetFlags() & ~kWindowVisible); // already not shown
    EXPECT_TRUE(journal.empty());
}

TEST_F(WindowTreeTest, RemovingChildForgetsItsTrackingAndCover) {
    a->SetMouseTracking(true);
    a->SetSize(400, 300);
    a->MoveTo(0, 0);
    a->SetFlags(a->GetFlags() | kWindowOpaque);
    // a now fills the dialog's 400 by 300 and is opaque, so the dialog counts as covered and
    // becomes opaque too. Both effects depend on a and must end with its removal.
    EXPECT_TRUE(dialog->IsCoveredBy(a));
    EXPECT_TRUE(dialog->GetFlags() & kWindowOpaque);
    EXPECT_FALSE(dialog->RemoveChild(a));
    EXPECT_FALSE(dialog->IsTracked(a));
    EXPECT_FALSE(dialog->IsCoveredBy(a));
    EXPECT_FALSE(dialog->GetFlags() & kWindowOpaque);
    EXPECT_TRUE(dialog->IsTrackingChanged());
    manager.SafeDestroyWindow(a);
}

TEST_F(WindowTreeTest, DeleteChildrenQueuesThemAndDeletionIsDeferred) {
    bool aGone = false;
    a->deleted = &aGone;
    // The list empties at once, but the objects live on until DestroyPendingWindows, so code still
    // running in a child does not lose it.
    dialog->DeleteChildren();
    EXPECT_TRUE(dialog->GetChildren().empty());
    EXPECT_FALSE(aGone);
    manager.DestroyPendingWindows();
    EXPECT_TRUE(aGone);
}

// Both the manager and the dialog hold a pointer to a1; its deletion must reset both to null, or
// later focus handling would use freed memory.
TEST_F(WindowTreeTest, DestroyedFocusAndDefaultFocusAreCleared) {
    manager.SetFocus(a1);
    dialog->SetDefaultFocus(a1);
    a->RemoveChild(a1);
    manager.SafeDestroyWindow(a1);
    manager.DestroyPendingWindows();
    EXPECT_EQ(manager.GetFocus(), nullptr);
    EXPECT_EQ(dialog->GetDefaultFocus(), nullptr);
}

TEST_F(WindowTreeTest, InitReadsNameAndLayoutAndPostChildrenInitWarnsWhenRepeated) {
    auto style = std::make_shared<TStyleMap>();
    style->Set("name", TStyleValue::String("styled"))
        .Set("x", TStyleValue::Number(kCenter))
        .Set("w", TStyleValue::Number(100))
        .Set("fit", TStyleValue::Bool(true));
    TWindowStyle ws(style);
    auto* w = new TWindow();
    w->SetFlags(w->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    dialog->AddChild(w, true);
    w->Init(&ws);
    EXPECT_TRUE(w->GetName() == "styled");
    // Centred in the parent: (400 - 100) / 2 = 150. The window therefore has to be added to the
    // dialog before Init runs.
    EXPECT_EQ(w->GetRect().left, 150);
    EXPECT_EQ(w->GetFlags() & kWindowInitPending, 0u);

    LogCapture log;
    w->PostChildrenInit(&ws);
    EXPECT_FALSE(log.Contains("PostChildrenInit()"));
    // The first call was due and stays silent; only the repeat is logged, with the class and the
    // styled name in the message.
    w->PostChildrenInit(&ws);
    EXPECT_TRUE(log.Contains("TWindow["));
    EXPECT_TRUE(log.Contains(":TWindow:styled]::PostChildrenInit()"));
}

// ---- timers ----------------------------------------------------------------

TEST_F(WindowTreeTest, TimerRunsOnItsModalLevelAndStopsWhenOnTimerSaysSo) {
    a->stopTimerAfter = 3;
    a->SetTimer(100, kTimerFixedRate);
    ASSERT_NE(a->GetTimerTask(), nullptr);
    // The task sits in the list of the enclosing modal window, not of the window that asked for
    // it, which ties the timer to that level.
    EXPECT_TRUE(dialog->GetTaskList().Contains(a->GetTimerTask()));
    for (int i = 0; i < 5; ++i) {
        platform.now += 100;
        // The elapsed time passed in is 0, so the firings follow platform.now alone.
        manager.Update(0.0f);
    }
    EXPECT_EQ(a->timerFirings, 3);
    EXPECT_EQ(dialog->GetTaskList().GetSize(), 0u);
}

TEST_F(WindowTreeTest, TimerPausesWhileAnotherLevelLiesOnTop) {
    a->SetTimer(100, kTimerFixedRate);
    platform.now += 100;
    manager.Update(0.0f);
    EXPECT_EQ(a->timerFirings, 1);
    manager.PushModal(new ProbeModal(&journal, "over", TRect(0, 0, 10, 10)));
    // Ten intervals pass under the other window. They are not made up later: after the pop, one
    // more interval brings the count to 2.
    platform.now += 1000;
    manager.Update(0.0f);
    EXPECT_EQ(a->timerFirings, 1);
    manager.DoPopModal("over");
    platform.now += 100;
    manager.Update(0.0f);
    EXPECT_EQ(a->timerFirings, 2);
}

TEST_F(WindowTreeTest, KilledOrDeletedWindowsLeaveTheirTaskToEnd) {
    a->SetTimer(100, kTimerFixedRate);
    a->KillTimer();
    EXPECT_EQ(a->GetTimerTask() != nullptr, true); // a fresh one on request
    // Asking for the task above created a new one, so it has to be killed as well.
    a->KillTimer();
    b->SetTimer(100, kTimerFixedRate);
    dialog->RemoveChild(b);
    manager.SafeDestroyWindow(b);
    manager.DestroyPendingWindows();
    platform.now += 100;
    // b is already deleted when its task comes up here. The task must notice that and end without
    // calling it, and both lists of leftovers must be gone afterwards.
    manager.Update(0.0f);
    EXPECT_EQ(a->timerFirings, 0);
    EXPECT_EQ(dialog->GetTaskList().GetSize(), 0u);
}

TEST(WindowTimer, WindowOutsideAnyModalWindowGetsNoTimer) {
    LogCapture log;
    TWindow w;
    // Without a modal window above it there is no task list to hold the timer, so the request is
    // logged and dropped.
    w.SetTimer(100, kTimerFixedRate);
    EXPECT_EQ(w.GetTimerTask(), nullptr);
    EXPECT_TRUE(log.Contains("asks for a timer outside any modal window"));
}

// ---- liveness ----------------------------------------------------------------

TEST(WindowAliveToken, ExpiresWhenTheWindowIsDestroyed) {
    auto* parent = new TWindow();
    auto* child = new TWindow();
    parent->AddChild(child, false);
    // Weak pointers watch the windows without keeping them alive. They have no equality operator,
    // so the check below uses owner_before: if neither token orders before the other, both share
    // one owner.
    std::weak_ptr<const void> parentToken = parent->GetAliveToken();
    std::weak_ptr<const void> childToken = child->GetAliveToken();
    EXPECT_FALSE(parentToken.expired());
    // One token per window, however often it is asked for.
    EXPECT_FALSE(childToken.owner_before(child->GetAliveToken()) ||
                 child->GetAliveToken().owner_before(childToken));
    delete parent; // takes the child with it
    EXPECT_TRUE(parentToken.expired());
    EXPECT_TRUE(childToken.expired());
}

} // namespace
} // namespace ZB50::uitest
