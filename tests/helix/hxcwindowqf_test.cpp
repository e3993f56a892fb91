/*
 * Tests the framework's base window in its two roles: as a view that refers to an engine window,
 * and as a self window that is an engine window and receives the engine's events through hooks.
 * The first fixture builds its windows from a Lua layout and looks at initialisation, input and
 * identity. The second builds a small tree by hand and follows messages, timers, adoption and
 * child visits through it. GameWindow writes each hook call into a shared journal, which the
 * fixtures point at their own list, so the tests can compare calls as text. Several tests outlive
 * the object behind a view, which must then answer empty.
 */
#include "engine/ui/text.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxcwindowspiderqf.h"
#include "tests/support/uitestkit.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/helix/gamewindow.h"

#include <gtest/gtest.h>

namespace helixtest {

// Static, so all game windows share it. It is null between tests, and a fixture has to set it
// before the windows whose hooks it wants to record.
std::vector<std::string>* GameWindow::journal = nullptr;

namespace {

using namespace ZB50;
using uitest::Event;

// ---- a game window built by a layout script ------------------------------------------

class LayoutTest : public scripttest::WindowScriptTest {
protected:
    // The journal is set before the layout runs because the init hooks already write during
    // creation. Both classes must be registered under the names the script uses.
    void SetUp() override {
        WindowScriptTest::SetUp();
        GameWindow::journal = &notes;
        script->RegisterWindowClass("GameWindow", &GameWindow::Create);
        script->RegisterWindowClass("HxWindow", &hxCWindowQF::Create);
        // The label stands only in the parent style, to show that a lookup goes on there. The
        // level is not whole, so that reading it as an integer and as a number gives different
        // results.
        AddScript("scripts/layout.lua", R"(
            SetDefaultStyle { parent = { label = "from parent" } }
            MakeDialog {
              GameWindow { name = "outer", x = 0, y = 0, w = 400, h = 300, level = 2.9,
                HxWindow { name = "inner", x = 10, y = 20, w = 50, h = 40 },
              },
            })");
        ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
        outer = static_cast<GameWindow*>(root->FindChild("outer", kAnyDepth));
        inner = root->FindChild("inner", kAnyDepth);
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(inner, nullptr);
    }
    // The journal points into this fixture, so it is cleared before the list goes away and a later
    // window could write to it.
    void TearDown() override {
        GameWindow::journal = nullptr;
        WindowScriptTest::TearDown();
    }

    // Filled by the hooks from SetUp on, so tests that are interested only in later calls clear it
    // first.
    std::vector<std::string> notes;
    GameWindow* outer = nullptr;
    TWindow* inner = nullptr;
};

TEST_F(LayoutTest, InitHooksSeeTheStyleAfterTheEngineReadIt) {
    ASSERT_GE(notes.size(), 2u);
    // The size comes from the style's standard keys; 2.9 truncates; a key
    // only a parent style has is found there.
    EXPECT_EQ(notes[0], "outer:init 400x300 level 2 missing 0 label from parent number 2.900000");
    EXPECT_EQ(notes[1], "outer:post");
    EXPECT_STREQ(inner->GetClassName(), "hxCWindowQF");
}

TEST_F(LayoutTest, AClickTheChildLeavesReachesTheParent) {
    notes.clear();
    // The point lies in the inner window, which covers 10 to 60 across and 20 to 60 down. The
    // outer window sits at 0,0, so the point it is given is still 15,25.
    manager->HandleEvent(Event(kEventLeftDown, 15, 25));
    // The plain framework window has no hooks of its own: the click goes on
    // to the game window, in its coordinates.
    EXPECT_EQ(notes, std::vector<std::string>{"outer:down 15,25"});
}

TEST_F(LayoutTest, KeyHooksGetTheKeyByteAlone) {
    // Key events go to the focused window, so the game window needs the focus before any are sent.
    manager->SetFocus(outer);
    struct Case {
        int code;
        int modifiers;
        const char* seen;
    };
    // The code is a signed number, but the hook sees an unsigned byte: -56 becomes 256 - 56 = 200.
    // The modifiers travel separately and must not change the value, so 'A' stays 65 with any of
    // them.
    const Case cases[] = {
        {'A', 1, "outer:key 65"}, // shift held: the key alone
        {'A', 2 | 4, "outer:key 65"},
        {-56, 0, "outer:key 200"}, // an engine key: its byte zero-extended
    };
    for (const Case& c : cases) {
        notes.clear();
        outer->takeKeys = true;
        manager->HandleEvent(Event(kEventKeyDown, 0, 0, c.code, c.modifiers));
        EXPECT_EQ(notes, std::vector<std::string>{c.seen}) << c.code;
    }
    notes.clear();
    manager->HandleEvent(Event(kEventKeyUp, 0, 0, -56, 1));
    EXPECT_EQ(notes, std::vector<std::string>{"outer:keyup 200"});
}

TEST_F(LayoutTest, ViewAndWindowAgree) {
    hxCWindowQF screen(root);
    // The inner window sits below the outer one, so the search from the root has to go deeper than
    // direct children.
    std::shared_ptr<hxCWindowQF> view = screen.childGet("inner");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->implGet(), inner);
    EXPECT_EQ(view->nameGet(), inner->GetName());
    EXPECT_EQ(view->widthGet(), 50);
    EXPECT_EQ(view->heightGet(), 40);
    EXPECT_EQ(view->posGet().x, 10);
    EXPECT_EQ(view->posGet().y, 20);
    EXPECT_EQ(view->flagsGet(), inner->GetFlags());
    EXPECT_EQ(view->IDGet(), inner->GetDebugId());

    // Written through the view and read from the window itself, so a view that merely remembered
    // the values would fail.
    view->nameSet("renamed");
    view->posSet(5, 6);
    view->sizeSet(70, 80);
    EXPECT_STREQ(inner->GetName().c_str(), "renamed");
    EXPECT_EQ(inner->GetRect().left, 5);
    EXPECT_EQ(inner->GetWidth(), 70);
    EXPECT_EQ(inner->GetHeight(), 80);

    // A self window acts on itself and answers an empty implGet.
    EXPECT_EQ(outer->implGet(), nullptr);
    EXPECT_EQ(outer->widthGet(), 400);
    EXPECT_STREQ(outer->nameGet().c_str(), "outer");
    EXPECT_EQ(outer->engineWindowGet(), static_cast<TWindow*>(outer));
}

TEST_F(LayoutTest, MissingChildAndRootParentGiveEmptyViews) {
    // The result is a view over nothing and not a null pointer, which lets callers go on without a
    // check.
    std::shared_ptr<hxCWindowQF> missing = outer->childGet("nobody");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->implGet(), nullptr);
    // A view over nothing answers empty and does nothing.
    EXPECT_STREQ(missing->nameGet().c_str(), "");
    EXPECT_EQ(missing->widthGet(), 0);
    missing->nameSet("x");
    missing->messageSend(new hxCMessageQF("lost"));

    // The layout was run on the root, so that is the outer window's parent. Asking once more leads
    // above the root and gives an empty view again.
    std::shared_ptr<hxCWindowQF> screen = outer->parentGet();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->implGet(), root);
    std::shared_ptr<hxCWindowQF> aboveRoot = screen->parentGet();
    ASSERT_TRUE(aboveRoot);
    EXPECT_EQ(aboveRoot->implGet(), nullptr);

    // childGet through a view searches the viewed window.
    std::shared_ptr<hxCWindowQF> found = screen->childGet("inner");
    EXPECT_EQ(found->implGet(), inner);
}

TEST_F(LayoutTest, ClassIdentityIsAnsweredAlikeOnBothFaces) {
    hxCWindowQF screen(root);
    std::shared_ptr<hxCWindowQF> view = screen.childGet("outer");
    struct Case {
        const char* what;
        TClassId id;
        bool expected;
    };
    // The same answers are expected from the window itself and from a plain view of it, since a
    // view reports the class of the window it stands for.
    const Case cases[] = {
        {"TWindow", TWindow::GetClassId(), true},
        {"TText", TText::GetClassId(), false},
        {"hxCWindowQF", hxCWindowQF::GetClassId(), true},
        {"own class", GameWindow::GetClassId(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outer->isKindOf(c.id), c.expected) << c.what;
        EXPECT_EQ(outer->inheritsFrom(c.id), c.expected) << c.what;
        EXPECT_EQ(outer->IsKindOf(c.id), c.expected) << c.what;
        EXPECT_EQ(view->isKindOf(c.id), c.expected) << c.what;
    }
    EXPECT_STREQ(outer->classNameGet().c_str(), "GameWindow");
    EXPECT_STREQ(view->classNameGet().c_str(), "GameWindow");
    // The plain framework window answers its own identity.
    std::shared_ptr<hxCWindowQF> plain = screen.childGet("inner");
    EXPECT_STREQ(plain->classNameGet().c_str(), "hxCWindowQF");
    EXPECT_TRUE(plain->isKindOf(hxCWindowQF::GetClassId()));
    EXPECT_FALSE(plain->isKindOf(GameWindow::GetClassId()));
}

// ---- the hook bridge on a window tree -------------------------------------------------

class BridgeTest : public uitest::UiFixture {
protected:
    // The tree is root, probe, game window. Name, place and size are set before the game window
    // has a parent, which shows that a self window needs none for this.
    BridgeTest() {
        GameWindow::journal = &notes;
        parent = AddProbe(root, "parent", TRect(0, 0, 500, 500));
        game = new GameWindow();
        game->nameSet("game");
        game->posSet(10, 10);
        game->sizeSet(100, 100);
        parent->AddChild(game, true);
    }
    ~BridgeTest() override { GameWindow::journal = nullptr; }

    // Holds only what game windows record. The probes write to the fixture's own journal, so each
    // test can tell which kind of window saw a message.
    std::vector<std::string> notes;
    uitest::Probe* parent = nullptr;
    GameWindow* game = nullptr;
};

TEST_F(BridgeTest, AnUntakenMessageReachesTheRootAndIsFreed) {
    // The game window does not take the message, so it climbs to the parent and then to the root;
    // one entry in each record shows that it passes each stop.
    game->messageSend(new hxCMessageQF("hello", game));
    EXPECT_EQ(notes, std::vector<std::string>{"game:message 0 hello"});
    EXPECT_TRUE(Saw("parent:message hello"));
    // The root screen hands it to the scripts, which delete it.
    EXPECT_EQ(script.messages, std::vector<std::string>{"hello"});
}

TEST_F(BridgeTest, AMessageOfASelfWindowNamesThatWindow) {
    // The message stores an engine window. For a self window that is the object itself, for a view
    // the window behind it, and without a sender it is null.
    hxCMessageQF fromSelf("a", game);
    EXPECT_EQ(fromSelf.GetWindow(), static_cast<TWindow*>(game));
    hxCWindowQF view(parent);
    hxCMessageQF fromView("b", &view);
    EXPECT_EQ(fromView.GetWindow(), parent);
    hxCMessageQF fromNone("c");
    EXPECT_EQ(fromNone.GetWindow(), nullptr);
    EXPECT_EQ(fromNone.typeGet(), kGeneric);
}

TEST_F(BridgeTest, AKeptMessageViewReadsEmptyAfterTheDelivery) {
    // Makes the hook take the message, so it goes no further and the scripts receive nothing. The
    // hook also keeps its view of the message, which outlives the engine message.
    game->takeMessages = true;
    game->messageSend(new hxCMessageQF("closeDown", game));
    ASSERT_TRUE(game->keptMessage);
    // The engine message is gone; the view must not reach it.
    EXPECT_STREQ(game->keptMessage->nameGet().c_str(), "");
    // With no message behind it, the view falls back to the generic type.
    EXPECT_EQ(game->keptMessage->typeGet(), kGeneric);
    EXPECT_EQ(game->keptMessage->engineMessageGet(), nullptr);
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(BridgeTest, ASelfMessageReachesTheTopModalWindowsFocus) {
    auto* dialog = new uitest::ProbeModal(&journal, "dialog", TRect(0, 0, 300, 300));
    manager.PushModal(dialog);
    auto* focus = new GameWindow();
    focus->nameSet("focus");
    dialog->AddChild(focus, true);
    // The message is sent to the dialog, not to this child; being the dialog's focus is what
    // brings it here as well.
    dialog->SetDefaultFocus(focus);

    hxCWindowQF top(manager.GetTopModal());
    top.messageSend(new hxCMessageQF("closeDown"));
    EXPECT_TRUE(Saw("dialog:message closeDown"));
    EXPECT_EQ(notes, std::vector<std::string>{"focus:message 0 closeDown"});
}

TEST_F(BridgeTest, WithoutHooksTheTimerKeepsRunning) {
    auto* plain = new hxCWindowQF();
    parent->AddChild(plain, true);
    // This window has no hook to answer the tick. The missing answer must not be taken as a
    // request to stop, or the timer would end after its first tick.
    plain->animationStart(100, hxIAnimTask::eREPEAT_FIXED_RATE);
    game->animationStart(100, hxIAnimTask::eREPEAT_FROM_NOW);
    for (int i = 0; i < 3; ++i) {
        // The clock moves only by hand. Each step is exactly one period of 100, so each update
        // makes one tick due, three in all.
        platform.now += 100;
        manager.Update(0.0f);
    }
    EXPECT_EQ(game->ticks, 3);
    ASSERT_NE(plain->GetTimerTask(), nullptr);
    EXPECT_NE(plain->GetTimerTask()->GetNextFireTime(), kTaskStopped);
}

TEST_F(BridgeTest, AnimationStartModeZeroStopsTheTicks) {
    game->animationStart(100, hxIAnimTask::eREPEAT_FROM_NOW);
    platform.now += 100;
    manager.Update(0.0f);
    ASSERT_EQ(game->ticks, 1);
    // Mode 0 of the engine's own timer would fire on every pass.
    game->animationStart(100, hxIAnimTask::eREPEAT_STOP);
    // Three more periods pass and the count must stay at 1.
    for (int i = 0; i < 3; ++i) {
        platform.now += 100;
        manager.Update(0.0f);
    }
    EXPECT_EQ(game->ticks, 1);
    // It starts again on request.
    game->animationStart(100, hxIAnimTask::eREPEAT_FROM_NOW);
    platform.now += 100;
    manager.Update(0.0f);
    EXPECT_EQ(game->ticks, 2);
}

TEST_F(BridgeTest, AnimationStartOnAViewDrivesTheViewedWindow) {
    hxCWindowQF view(game);
    // Started through a separate view object, yet the tick arrives at the game window: the timer
    // belongs to the viewed window and not to the view.
    view.animationStart(50, hxIAnimTask::eREPEAT_FROM_NOW);
    platform.now += 50;
    manager.Update(0.0f);
    EXPECT_EQ(game->ticks, 1);
}

TEST_F(BridgeTest, SelfWindowsAreAdoptedAndOrphanedByTheirOwnPart) {
    // Game code holds no shared pointer to a self window; one that does not
    // own it stands in for a caller that passes one anyway.
    auto* loose = new GameWindow();
    std::shared_ptr<hxIWindowBase> handle(loose, [](hxIWindowBase*) {});
    hxCWindowQF parentView(parent);
    // A self window answers null to implGet(), so adoption has to go by its engine part; otherwise
    // it would look like an empty view and be ignored.
    parentView.childAdopt(handle);
    EXPECT_EQ(loose->GetParent(), parent);
    parentView.childOrphan(handle);
    EXPECT_EQ(loose->GetParent(), nullptr);

    // A self window adopting: its own part becomes the parent.
    auto* plain = new TWindow();
    std::shared_ptr<hxIWindowBase> plainView = std::make_shared<hxCWindowQF>(plain);
    // The other way round: here the child is a view and the parent is the self window.
    game->childAdopt(plainView);
    EXPECT_EQ(plain->GetParent(), static_cast<TWindow*>(game));
    // Orphaned above, and the handle's deleter does nothing, so the test has to free it. The plain
    // window stays with its new parent.
    delete loose;
}

TEST_F(BridgeTest, SpidersSeeDirectChildrenUntilTheyStop) {
    auto* c1 = new hxCWindowQF();
    c1->nameSet("c1");
    auto* c2 = new hxCWindowQF();
    c2->nameSet("c2");
    auto* c3 = new hxCWindowQF();
    c3->nameSet("c3");
    // Its name is empty, so a visit to it would add an entry to the lists compared below.
    c2->AddChild(new TWindow(), true); // a grandchild is not visited
    // New children go in front: c1 is first in the list.
    game->AddChild(c3, true);
    game->AddChild(c2, true);
    game->AddChild(c1, true);

    // Returning false ends the walk. With stopAt 2 the second visit finds two names and stops;
    // with 0 the size is never equal, as a name is added before the test, so all children are
    // seen.
    struct Counter : hxCWindowSpiderQF {
        std::vector<std::string> seen;
        std::size_t stopAt = 0;
        bool windowVisit(hxIWindow& window) override {
            seen.push_back(window.nameGet().c_str());
            return seen.size() != stopAt;
        }
    };
    Counter stopping;
    stopping.stopAt = 2;
    game->forEachChildWindow(stopping);
    EXPECT_EQ(stopping.seen, (std::vector<std::string>{"c1", "c2"}));
    Counter all;
    hxCWindowQF view(game);
    view.forEachChildWindow(all);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"c1", "c2", "c3"}));
}

TEST_F(BridgeTest, AViewOutlivedByItsWindowAnswersEmpty) {
    auto* doomed = AddProbe(parent, "doomed", TRect(1, 2, 30, 40));
    hxCWindowQF screen(root);
    std::shared_ptr<hxCWindowQF> view = screen.childGet("doomed");
    ASSERT_EQ(view->implGet(), doomed);
    // Detached, queued and then destroyed, so the view below has lost its window while the view
    // object itself lives on.
    parent->RemoveChild(doomed);
    manager.SafeDestroyWindow(doomed);
    manager.DestroyPendingWindows();

    EXPECT_EQ(view->implGet(), nullptr);
    EXPECT_EQ(view->engineWindowGet(), nullptr);
    EXPECT_STREQ(view->nameGet().c_str(), "");
    EXPECT_STREQ(view->IDGet().c_str(), "");
    EXPECT_STREQ(view->classNameGet().c_str(), "");
    EXPECT_EQ(view->widthGet(), 0);
    EXPECT_EQ(view->flagsGet(), 0u);
    EXPECT_FALSE(view->isKindOf(TWindow::GetClassId()));
    view->nameSet("ghost");
    view->posSet(1, 1);
    view->sizeSet(1, 1);
    view->flagsSet(0);
    view->draw();
    view->animationStart(10, hxIAnimTask::eREPEAT_FROM_NOW);
    view->messageSend(new hxCMessageQF("to nobody"));
    EXPECT_EQ(view->childGet("x")->implGet(), nullptr);
    EXPECT_EQ(view->parentGet()->implGet(), nullptr);
    // As a child argument it is nothing too.
    hxCWindowQF(parent).childAdopt(view);
    // Only the game window is left: the doomed one was removed, and adopting the empty view added
    // nothing.
    EXPECT_EQ(parent->GetChildren().size(), 1u);
}

TEST_F(BridgeTest, IdTextIsTheSerialIdModalWindowsArePoppedBy) {
    auto* dialog = new uitest::ProbeModal(&journal, "dialog", TRect(0, 0, 10, 10));
    manager.PushModal(dialog);
    hxCWindowQF view(dialog);
    EXPECT_EQ(view.IDGet(), dialog->GetDebugId());
    EXPECT_EQ(view.IDGet().ByteLength(), 8);
    // The text read through the view is handed straight to the engine's manager, so both sides
    // have to write the id in the same form.
    manager.DoPopModal(view.IDGet());
    EXPECT_EQ(manager.GetTopModal(), root);
}

} // namespace
} // namespace helixtest
