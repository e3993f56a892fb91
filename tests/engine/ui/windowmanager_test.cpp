/*
 * Drives a window manager with platform events, posted messages, modal pushes and pops, and draws,
 * then compares what the windows, the script and the platform recorded. Probe windows write
 * entries such as "edit:down" to one shared journal, so the order of the entries shows the path an
 * event or a frame took. The fixtures build a small window tree and clear the journal last.
 * Destruction is delayed: a popped or destroyed window stays queued until a later event, update or
 * explicit call deletes it, and several tests depend on that gap.
 */
#include "engine/ui/animtask.h"
#include "engine/ui/windowmanager.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

// root (1024x768)
//  └ dialog, modal, at (100,100) 600x400
//     ├ ok (a button) at (500,350)
//     └ panel (0,0)-(600,300)
//        ├ button  (10,10)-(110,60)   front-most, lies over the picture
//        ├ picture (0,0)-(300,200)
//        └ edit    (400,10)-(550,40)  focusable
class RoutingTest : public UiFixture {
protected:
    RoutingTest() {
        dialog = new ProbeModal(&journal, "dialog", TRect(100, 100, 700, 500));
        manager.PushModal(dialog);
        panel = AddProbe(dialog, "panel", TRect(0, 0, 600, 300));
        ok = new FakeButton(&journal, "ok", TRect(500, 350, 580, 390));
        dialog->AddChild(ok, true);
        // The order of these calls sets the stacking: the button is added after the picture and is
        // therefore hit first where the two overlap.
        edit = AddProbe(panel, "edit", TRect(400, 10, 550, 40), kWindowFocusable);
        picture = AddProbe(panel, "picture", TRect(0, 0, 300, 200));
        button = AddProbe(panel, "button", TRect(10, 10, 110, 60));
        // Entries written while the tree was built are dropped, so a test compares only what it
        // caused itself.
        journal.clear();
    }

    // Screen coordinates of a point given in the panel's (= the dialog's) coordinates.
    static TPlatformEvent At(int type, int x, int y) { return Event(type, x + 100, y + 100); }

    // Plain pointers into the window tree. This class deletes none of them, and a test that
    // destroys a window must not use its pointer after the deletion.
    ProbeModal* dialog = nullptr;
    Probe* panel = nullptr;
    Probe* edit = nullptr;
    Probe* picture = nullptr;
    Probe* button = nullptr;
    FakeButton* ok = nullptr;
};

// The point (420,20) lies in the edit, whose corner is at (400,10), so the edit hears it in its
// own coordinates as (20,10). Taking the focus counts as handling the press, which is why the
// panel and the dialog have no entry the first time.
TEST_F(RoutingTest, LeftPressOnFocusableWindowTakesTheFocusAndIsConsumed) {
    ASSERT_EQ(manager.GetFocus(), dialog);
    manager.HandleEvent(At(kEventLeftDown, 420, 20));
    EXPECT_EQ(journal, (Journal{"edit:down", "edit:focus"}));
    EXPECT_EQ(manager.GetFocus(), edit);
    EXPECT_EQ(edit->last.x, 20);
    EXPECT_EQ(edit->last.y, 10);

    // Already focused: the unhandled press now bubbles.
    journal.clear();
    manager.HandleEvent(At(kEventLeftDown, 420, 20));
    EXPECT_EQ(journal, (Journal{"edit:down", "panel:down", "dialog:down"}));
}

// The point (20,20) lies in both the button and the picture. The press goes to the front sibling,
// then to the one behind, then up through the parents, and is converted for each window: x is 20 -
// 10 = 10 for the button but stays 20 for the picture at the panel's origin.
TEST_F(RoutingTest, UnhandledPressFallsThroughToSiblingBehindThenBubblesToTheModalWindow) {
    manager.HandleEvent(At(kEventLeftDown, 20, 20));
    EXPECT_EQ(journal, (Journal{"button:down", "picture:down", "panel:down", "dialog:down"}));
    EXPECT_EQ(picture->last.x, 20);
    EXPECT_EQ(picture->last.y, 20);
    EXPECT_EQ(button->last.x, 10);

    journal.clear();
    button->handles.insert(kEventLeftDown);
    manager.HandleEvent(At(kEventLeftDown, 20, 20));
    EXPECT_EQ(journal, (Journal{"button:down"}));
}

// The point (50,350) is below the panel, which ends at y = 300, and left of the ok button, so the
// dialog alone lies under it.
TEST_F(RoutingTest, UnhandledReleaseOverEmptyDialogPostsOneMouseUpMessage) {
    manager.HandleEvent(At(kEventLeftUp, 50, 350));
    EXPECT_EQ(script.messages, (std::vector<std::string>{"mouse:up"}));
    EXPECT_EQ(script.types, (std::vector<int32_t>{kPressAnyKey}));

    // A handled release posts nothing.
    script.messages.clear();
    picture->handles.insert(kEventLeftUp);
    // Inside the picture but clear of the button, which ends at (110,60), so the picture is the
    // window that handles this release.
    manager.HandleEvent(At(kEventLeftUp, 150, 150));
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(RoutingTest, UnhandledKeysBecomeKeyAndRawScriptMessages) {
    manager.SetFocus(edit);
    journal.clear();
    // The pointer position (-50,-50) is outside the whole screen, so the focus alone decides where
    // these keys go.
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, kKeyF1));
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, 'A'));
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, kKeyEscape));
    manager.HandleEvent(Event(kEventKeyUp, -50, -50, 'A')); // releases post nothing
    // F1 reaches the script under a key name, while 'A' and escape arrive as "raw:" followed by
    // the character itself.
    EXPECT_EQ(script.messages, (std::vector<std::string>{"key:F1", "raw:A", "raw:\x1b"}));
    // The key went to the focus window and up to the modal window; the
    // message then came down from the focus window again.
    EXPECT_EQ(journal[0], "edit:key -100");
    EXPECT_EQ(journal[1], "panel:key -100");
    EXPECT_TRUE(Saw("edit:message key:F1"));
    EXPECT_TRUE(Saw("dialog:message key:F1"));

    // Once the focus window handles the key press, no script message is made from it.
    edit->handles.insert(kEventKeyDown);
    script.messages.clear();
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, 'B'));
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(RoutingTest, KeysWithoutFocusWindowPostNothing) {
    // The dialog is still open here; without a focus window the key is not turned into a message
    // on the dialog's behalf.
    manager.SetFocus(nullptr);
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, kKeyF1));
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, 'A'));
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(RoutingTest, HotKeySwallowsTheNextCharacterOnly) {
    dialog->SetHotKey("control-S", "ok");
    manager.SetFocus(edit);
    journal.clear();
    manager.HandleEvent(Event(kEventKeyDown, -50, -50, 'S', kModCtrl));
    EXPECT_TRUE(Saw("ok:action"));
    EXPECT_TRUE(script.messages.empty());

    // Control-S also produces a character event, 19 or \x13. It belongs to the key press that the
    // hot key already used, so the focused edit must not receive it as typed text. The 'x' after
    // it arrives, which shows that just one character is held back.
    manager.HandleEvent(Event(kEventChar, -50, -50, 19));
    EXPECT_FALSE(Saw("edit:char \x13"));
    manager.HandleEvent(Event(kEventChar, -50, -50, 'x'));
    EXPECT_TRUE(Saw("edit:char x"));
}

TEST_F(RoutingTest, QuitNowMessageQuitsWithoutReachingAnyWindow) {
    // The message names the edit as its target, yet the manager acts on the quit type first: the
    // platform is asked to quit with 0, and neither the edit nor the script hears of it.
    manager.PostMessage(new TMessage(kQuitNow, "bye", edit));
    manager.DispatchQueuedMessages();
    EXPECT_EQ(platform.quits, (std::vector<int>{0}));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(RoutingTest, WindowDestroyedDuringItsOwnEventIsDeletedAfterIt) {
    bool deleted = false;
    Probe* doomed = AddProbe(panel, "doomed", TRect(200, 250, 260, 290));
    doomed->deleted = &deleted;
    // This callback runs inside the window's own mouse handler, so deleting the window at once
    // would leave that handler working on a freed object. The window is therefore detached from
    // its parent and only queued for deletion.
    doomed->onDown = [&](Probe* self) {
        self->GetParent()->RemoveChild(self);
        manager.SafeDestroyWindow(self);
        manager.SafeDestroyWindow(self); // twice: queued once
        EXPECT_FALSE(deleted);
    };
    LogCapture log;
    manager.HandleEvent(At(kEventLeftDown, 210, 260));
    // OnMouseDown went on to note the press after queueing itself.
    EXPECT_TRUE(Saw("doomed:down"));
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(log.Contains("Warning:: Calling SafeDestroyWindow twice on the same window"));

    // The next event is what lets the manager delete the queued window; the pointer is now far
    // from where that window stood.
    manager.HandleEvent(At(kEventMove, 5, 5));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(panel->HasChild(doomed));
}

TEST_F(RoutingTest, MessageForWindowDestroyedBeforeDeliveryGoesToHandlersThenFocus) {
    // Records the name of each message it is offered and replies with answer. That starts as
    // false, so the first message passes on to the windows.
    struct Taker : TMessageHandler {
        std::vector<std::string>* seen;
        bool answer = false;
        bool HandleMessage(TMessage* m) override {
            seen->push_back(m->GetName().c_str());
            return answer;
        }
    };
    std::vector<std::string> seen;
    auto* handler = new Taker;
    handler->seen = &seen;
    manager.AddMessageHandler(handler);
    manager.SetFocus(edit);
    journal.clear();

    // The order of these steps makes the case: the message is queued with the picture as its
    // target, the picture is really deleted by DestroyPendingWindows, and only then is the queue
    // run. The message must have lost its target by then, or it would be delivered to a freed
    // window.
    manager.PostMessage(new TMessage(kGeneric, "late", picture));
    panel->RemoveChild(picture);
    manager.SafeDestroyWindow(picture);
    manager.DestroyPendingWindows();
    manager.DispatchQueuedMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"late"}));
    EXPECT_EQ(journal.front(), "edit:message late");
    EXPECT_EQ(script.messages, (std::vector<std::string>{"late"}));

    // A handler that answers true takes the message from the windows.
    handler->answer = true;
    journal.clear();
    manager.PostMessage(new TMessage(kGeneric, "taken"));
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(journal.empty());
    // Removal answers whether the handler was registered, so the second call says false. The test
    // deletes the handler itself, after the manager has let go of it.
    EXPECT_TRUE(manager.RemoveMessageHandler(handler));
    EXPECT_FALSE(manager.RemoveMessageHandler(handler));
    delete handler;
}

TEST_F(RoutingTest, MessageWithoutScriptIsLoggedAndDeleted) {
    // With no script there is no last receiver for the message, and the log line is what shows
    // that it went unprocessed.
    manager.SetWindowScript(nullptr);
    LogCapture log;
    manager.PostMessage(new TMessage(kGeneric, "lost"));
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(log.Contains("without processing [no script]"));
}

TEST_F(RoutingTest, TrackedWindowsHearLeavesAndMayStopTracking) {
    picture->SetMouseTracking(true);
    edit->SetMouseTracking(true);
    ASSERT_TRUE(dialog->IsTracked(picture));
    // The picture stays tracked after its leave; the edit stops tracking then.
    struct Quitter : Probe {
        using Probe::Probe;
        bool OnMouseLeave() override {
            Add("leave");
            // Tracking ends from within the leave call, while the manager is still going through
            // its tracked windows, so that pass has to cope with a window dropping out of it.
            SetMouseTracking(false);
            return false;
        }
    };
    auto* quitter = new Quitter(&journal, "quitter", TRect(560, 250, 590, 280));
    panel->AddChild(quitter, true);
    quitter->SetMouseTracking(true);
    // With its own tracking off, the edit's two move entries below come from elsewhere: one when
    // the picture leaves the move unhandled and it passes on, one because the edit is under the
    // pointer.
    edit->SetMouseTracking(false);
    journal.clear();

    // A move over the edit: outside both tracked windows.
    manager.HandleEvent(At(kEventMove, 420, 20));
    // The picture hears the leave and then the move (which, unhandled,
    // bubbles on); the quitter stopped tracking in its leave and hears no
    // move; then the move goes to the window under the pointer.
    EXPECT_EQ(journal, (Journal{"picture:leave", "picture:move", "edit:move", "panel:move", "quitter:leave",
                                "edit:move", "panel:move"}));
    EXPECT_FALSE(dialog->IsTracked(quitter));
}

// A tracked window under the pointer that leaves a press unhandled hears it
// in the tracking pass and again through the hit test; the event's serial
// tells the two deliveries of one press from the next press.
TEST_F(RoutingTest, ATrackedWindowHearsAnUnhandledPressTwiceUnderOneSerial) {
    Probe* pad = AddProbe(panel, "pad", TRect(200, 250, 260, 290));
    pad->SetMouseTracking(true);
    std::vector<uint32_t> serials;
    pad->onDown = [&](Probe*) { serials.push_back(manager.GetEventSerial()); };
    // The serial is 0 outside event handling and nonzero within it. Two presses with two
    // deliveries each give four records of the form s, s, t, t, where s and t differ.
    EXPECT_EQ(manager.GetEventSerial(), 0u);
    manager.HandleEvent(At(kEventLeftDown, 210, 260));
    manager.HandleEvent(At(kEventLeftDown, 210, 260));
    ASSERT_EQ(serials.size(), 4u);
    EXPECT_NE(serials[0], 0u);
    EXPECT_EQ(serials[0], serials[1]);
    EXPECT_EQ(serials[2], serials[3]);
    EXPECT_NE(serials[1], serials[2]);
    EXPECT_EQ(manager.GetEventSerial(), 0u);
}

TEST_F(RoutingTest, LeaveEventTellsEveryTrackedWindow) {
    picture->SetMouseTracking(true);
    button->SetMouseTracking(true);
    manager.HandleEvent(Event(kEventLeave));
    // Exactly two entries: a leave is not passed up to the parents, and windows without tracking
    // do not hear it.
    EXPECT_EQ(journal, (Journal{"picture:leave", "button:leave"}));
}

TEST_F(RoutingTest, ListenersHearEveryMouseEventAndMayDestroyEachOther) {
    manager.AddEventListener(picture);
    manager.AddEventListener(button);
    // Whichever hears first takes the other out; the other is then not called.
    picture->onDown = [&](Probe*) {
        // The other window leaves the listener list before it is detached and queued, so the
        // manager keeps no listener that is about to be deleted. Both callbacks do the same, which
        // makes the test independent of the order in which listeners are called.
        manager.RemoveEventListener(button);
        panel->RemoveChild(button);
        manager.SafeDestroyWindow(button);
    };
    button->onDown = [&](Probe*) {
        manager.RemoveEventListener(picture);
        panel->RemoveChild(picture);
        manager.SafeDestroyWindow(picture);
    };
    // The press is over the edit, outside both the picture and the button, so either of them can
    // hear it only as a listener.
    manager.HandleEvent(At(kEventLeftDown, 420, 20));
    int heard = 0;
    for (const std::string& e : journal)
        if (e == "picture:down" || e == "button:down") ++heard;
    EXPECT_EQ(heard, 1);
    // One more event gives the manager the chance to delete the queued window while the surviving
    // one is still a listener.
    manager.HandleEvent(At(kEventMove, 1, 1));
}

TEST_F(RoutingTest, CloseEventResumesTheScriptAndEmptyStackDropsEvents) {
    manager.HandleEvent(Event(kEventClose));
    EXPECT_EQ(script.resumes, 1);
    // From here the stack holds no level at all. The press is dropped without a journal entry and
    // without a request to quit, unlike the empty top level in the next test.
    manager.DestroyAllWindows();
    journal.clear();
    manager.HandleEvent(At(kEventLeftDown, 20, 20));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(platform.quits.empty());
}

TEST_F(RoutingTest, EmptyTopLevelAsksThePlatformToQuit) {
    // A null level is an entry on the stack, not an empty stack: the next event finds no window on
    // top and asks the platform to quit with 0. The pop at the end takes the null entry off again.
    manager.PushModal(nullptr);
    manager.HandleEvent(At(kEventLeftDown, 20, 20));
    EXPECT_EQ(platform.quits, (std::vector<int>{0}));
    EXPECT_TRUE(journal.empty());
    manager.PopTopModal();
}

// ---- modal stack -----------------------------------------------------------

TEST_F(UiFixture, PushingWidthZeroModalTakesItsParentsSize) {
    // A width of zero asks for the parent's size, here the root's 1024x768. The later dialog has a
    // real rect, (10,20)-(210,120), and so keeps its own 200x100.
    auto* full = new ProbeModal(&journal, "full", TRect(0, 0, 0, 0));
    manager.PushModal(full);
    EXPECT_EQ(full->GetWidth(), 1024);
    EXPECT_EQ(full->GetHeight(), 768);
    EXPECT_EQ(full->GetParent(), root);
    EXPECT_EQ(manager.GetFocus(), full);
    EXPECT_EQ(script.parents, (std::vector<TWindow*>{full}));

    auto* small = new ProbeModal(&journal, "small", TRect(10, 20, 210, 120));
    manager.PushModal(small);
    EXPECT_EQ(small->GetWidth(), 200);
    EXPECT_EQ(small->GetHeight(), 100);
}

// Stacks three dialogs on the root, each with a child named after it, such as "one.child".
// levels[0] is the lowest dialog and levels[2] the top one. The root counts as a level too, so
// popping all three leaves a depth of 1.
class ModalStackTest : public UiFixture {
protected:
    ModalStackTest() {
        for (const char* name : {"one", "two", "three"}) {
            auto* m = new ProbeModal(&journal, name, TRect(0, 0, 100, 100));
            AddProbe(m, (std::string(name) + ".child").c_str(), TRect(0, 0, 10, 10));
            manager.PushModal(m);
            levels.push_back(m);
        }
        journal.clear();
    }
    std::vector<ProbeModal*> levels;
};

TEST_F(ModalStackTest, DoPopModalByNamePopsEveryLevelAboveAndTheNamedOne) {
    manager.DoPopModal("one");
    EXPECT_EQ(manager.GetTopModal(), root);
    EXPECT_EQ(manager.GetModalDepth(), 1u);
    EXPECT_EQ(manager.GetFocus(), root);
    // Descendants heard that their level was popped; deletion waits.
    EXPECT_TRUE(Saw("three.child:popped"));
    EXPECT_TRUE(Saw("one.child:popped"));
    EXPECT_TRUE(manager.IsPendingDestroy(levels[0]));
}

TEST_F(ModalStackTest, DoPopModalByDebugIdAndByUnknownName) {
    TString id = levels[1]->GetDebugId();
    manager.DoPopModal(id);
    EXPECT_EQ(manager.GetTopModal(), levels[0]);
    // The new top's clock was paused under the popped levels and runs again.
    auto* clock = dynamic_cast<FakeClock*>(levels[0]->GetClock().get());
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->IsPaused());

    // Paused by hand so that the next call has something to change: an unknown name pops no level,
    // yet the top level's clock is set running again.
    clock->Pause();
    manager.DoPopModal("nobody");
    EXPECT_EQ(manager.GetTopModal(), levels[0]);
    EXPECT_FALSE(clock->IsPaused());
}

TEST_F(ModalStackTest, CloseWindowMessageNamingADialogPopsIt) {
    // The name is that of the middle dialog, so "three" above it goes as well and "one" becomes
    // the top.
    manager.PostMessage(new TMessage(kCloseWindow, "two"));
    manager.DispatchQueuedMessages();
    EXPECT_EQ(manager.GetTopModal(), levels[0]);
    // An empty name is not the modal window's business: the scripts get it.
    manager.PostMessage(new TMessage(kCloseWindow, ""));
    manager.DispatchQueuedMessages();
    EXPECT_EQ(manager.GetTopModal(), levels[0]);
    EXPECT_EQ(script.messages.back(), "");
}

TEST_F(ModalStackTest, PoppedModalPostsModalClosedWithItsIdWhenDeleted) {
    // The id is read while the window exists, because Update deletes it. The steps must stay in
    // this order: the pop queues the window, Update deletes it and so posts the message, and the
    // dispatch delivers that message to the script.
    TString id = levels[2]->GetDebugId();
    manager.PopTopModal();
    manager.Update(0.0f); // deletes it; its message is queued then
    manager.DispatchQueuedMessages();
    ASSERT_FALSE(script.messages.empty());
    EXPECT_EQ(script.messages.back(), id.c_str());
    EXPECT_EQ(script.types.back(), kModalClosed);
}

TEST_F(ModalStackTest, PopClearsTheLevelsTasks) {
    struct Counter : TTask {
        int* runs;
        bool Run() override {
            ++*runs;
            return true;
        }
    };
    int runs = 0;
    auto* task = new Counter;
    task->runs = &runs;
    levels[2]->AddTask(task);
    manager.Update(0.0f);
    EXPECT_EQ(runs, 1);
    manager.PopTopModal();
    // The task list is emptied by the pop itself and not by the later deletion. The window is
    // still alive here and can be asked, and the Update that follows adds no run.
    EXPECT_EQ(levels[2]->GetTaskList().GetSize(), 0u);
    manager.Update(0.0f);
    EXPECT_EQ(runs, 1);
}

// ---- drawing ---------------------------------------------------------------

class DrawTest : public UiFixture {
protected:
    DrawTest() {
        dialog = new ProbeModal(&journal, "dialog", TRect(100, 100, 700, 500));
        manager.PushModal(dialog);
        // Fills the dialog exactly, 600x400 from its origin.
        inner = AddProbe(dialog, "inner", TRect(0, 0, 600, 400));
        journal.clear();
    }
    ProbeModal* dialog = nullptr;
    Probe* inner = nullptr;
};

TEST_F(DrawTest, LevelsDrawBottomUpParentsBeforeChildren) {
    AddProbe(root, "backdrop", TRect(0, 0, 1024, 768));
    journal.clear();
    EXPECT_TRUE(manager.Draw());
    // The root fills first and then draws its own child, so the backdrop ends up beneath the
    // dialog's level.
    EXPECT_EQ(journal, (Journal{"fill", "backdrop:draw", "dialog:draw", "inner:draw"}));
    EXPECT_EQ(renderer.begins, 1);
    EXPECT_EQ(renderer.ends, 1);
    EXPECT_FALSE(manager.NeedsRedraw());
}

TEST_F(DrawTest, OpaqueModalCoveringTheScreenHidesTheLevelsBelow) {
    // A new level is a child of the dialog, so this covers the screen.
    auto* cover = new ProbeModal(&journal, "cover", TRect(-100, -100, 924, 668));
    manager.PushModal(cover);
    Probe* sheet = AddProbe(cover, "sheet", TRect(0, 0, 1024, 768));
    // The cover's corner (-100,-100) in a dialog at (100,100) is screen point (0,0), and its size
    // is 924 + 100 = 1024 by 668 + 100 = 768. Only the sheet is given the flag; the cover shows it
    // as well and loses it again together with the sheet.
    sheet->SetFlags(sheet->GetFlags() | kWindowOpaque);
    ASSERT_TRUE(cover->GetFlags() & kWindowOpaque);
    journal.clear();
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"cover:draw", "sheet:draw"}));

    // Dropping the sheet's opaque flag uncovers the levels below.
    sheet->SetFlags(sheet->GetFlags() & ~kWindowOpaque);
    EXPECT_FALSE(cover->GetFlags() & kWindowOpaque);
    journal.clear();
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"fill", "dialog:draw", "inner:draw", "cover:draw", "sheet:draw"}));
}

TEST_F(DrawTest, OpaqueModalCoveringPartOfTheScreenHidesNothing) {
    // The dialog becomes opaque through this child, but it covers only 600x400 of the 1024x768
    // screen. The root would show around it, so the fill must still happen.
    inner->SetFlags(inner->GetFlags() | kWindowOpaque);
    ASSERT_TRUE(dialog->GetFlags() & kWindowOpaque);
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"fill", "dialog:draw", "inner:draw"}));
}

TEST_F(DrawTest, ScreenFillsUnderASmallerDialogOnlyWithAlwaysFill) {
    // With this off, the root skips its fill while a dialog is above it. After the pop the root is
    // the top level and fills again, although the setting has not changed.
    root->SetAlwaysFill(false);
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"dialog:draw", "inner:draw"}));
    manager.PopTopModal();
    manager.Update(0.0f);
    journal.clear();
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"fill"}));
}

TEST_F(DrawTest, PopInDrawPhaseTaskKeepsTheFramePopInDrawStopsIt) {
    struct Popper : TTask {
        TWindowManager* m;
        // Ready in the draw phase only, so the pop happens inside manager.Draw, before any level
        // has been drawn.
        bool IsReady(int phase) override { return phase == kPhaseDraw; }
        bool Run() override {
            m->PopTopModal();
            return false;
        }
    };
    auto* popper = new Popper;
    popper->m = &manager;
    platform.tasks.Add(popper);
    manager.Draw();
    // The dialog is gone before its turn, so the frame goes on with what is left, the root's fill,
    // and no "dialog:draw" appears.
    EXPECT_EQ(journal, (Journal{"inner:popped", "fill"}));

    // A window that pops its level from Draw stops the levels after it.
    auto* top = new ProbeModal(&journal, "top", TRect(0, 0, 50, 50));
    manager.PushModal(top);
    struct PopOnDraw : Probe {
        using Probe::Probe;
        TWindowManager* m = nullptr;
        void Draw() override {
            Add("draw");
            m->PopTopModal();
        }
    };
    auto* bomb = new PopOnDraw(&journal, "bomb", TRect(0, 0, 1024, 768));
    bomb->m = &manager;
    // The bomb sits in the root, below the level called "top". Its Draw pops that level while the
    // frame is under way, so "top:draw" must not follow.
    root->AddChild(bomb, true);
    journal.clear();
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"fill", "bomb:draw"}));
}

TEST_F(DrawTest, DeviceNotReadyBeginsAndEndsAnEmptyFrame) {
    platform.deviceReady = false;
    EXPECT_TRUE(manager.Draw());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(renderer.begins, 1);
    // A frame that fails to begin must not be ended: ends stays at the 1 left by the first, empty
    // frame.
    renderer.beginOk = false;
    EXPECT_FALSE(manager.Draw());
    EXPECT_EQ(renderer.ends, 1);
}

TEST_F(DrawTest, ChildrenOutsideTheClipAreSkipped) {
    // The inner window is 600 wide and this child starts at x = 700, so no part of it can show.
    // The next child lies inside, but SetFlags replaces its whole flag set with kWindowEnabled,
    // which leaves it hidden.
    AddProbe(inner, "outside", TRect(700, 0, 800, 50));
    AddProbe(inner, "hidden", TRect(0, 0, 50, 50))->SetFlags(kWindowEnabled);
    journal.clear();
    manager.Draw();
    EXPECT_EQ(journal, (Journal{"fill", "dialog:draw", "inner:draw"}));
}

TEST_F(UiFixture, UpdateWithoutPlatformAnswersFalse) {
    manager.SetPlatform(nullptr);
    EXPECT_FALSE(manager.Update(0.0f));
    // Putting the platform back shows that its absence alone caused the false answer.
    manager.SetPlatform(&platform);
    EXPECT_TRUE(manager.Update(0.0f));
}

TEST_F(UiFixture, ScriptFlagAnswersThePreviousValue) {
    // The flag starts out false, and each call returns the value it replaces, so a caller can
    // restore it later.
    EXPECT_FALSE(manager.SetScriptFlag(true));
    EXPECT_TRUE(manager.SetScriptFlag(false));
}

} // namespace
} // namespace ZB50::uitest
