/*
 * Drives the framework's window manager adapter and checks the effects on the engine's window
 * manager. The adapter is built without arguments and still reaches the manager the fixture set
 * up. Windows go in as shared views, from which the adapter must find the engine window, and a
 * view may be empty or outlive its window. The first group of tests runs without a Lua script,
 * where script, table and function objects exist but do nothing; the second runs real Lua code
 * through the same interfaces.
 */
#include "engine/ui/windowstyle.h"
#include "helix/hxcscriptqf.h"
#include "helix/hxcwindowmanagerqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "tests/support/uitestkit.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

class WindowManagerAdapterTest : public uitest::UiFixture {
protected:
    hxCWindowManagerQF adapter;
};

TEST_F(WindowManagerAdapterTest, ModalWindowsArePushedAndPoppedByTheirIdText) {
    // The dialog is handed to the modal stack, while the view only refers to it; the view's id
    // text is what later names the level to pop.
    auto* dialog = new uitest::ProbeModal(&journal, "dialog", TRect(0, 0, 100, 100));
    auto view = std::make_shared<hxCWindowQF>(dialog);
    adapter.modalPush(view);
    EXPECT_EQ(manager.GetTopModal(), dialog);
    // An unknown id must leave the stack alone and not pop whatever is on top.
    adapter.modalPop("no such window");
    EXPECT_EQ(manager.GetTopModal(), dialog);
    adapter.modalPop(view->IDGet());
    EXPECT_EQ(manager.GetTopModal(), root);
}

TEST_F(WindowManagerAdapterTest, PushingAWindowThatIsNoModalWindowIsRefused) {
    // Has to exist before the first push, since it is the refusal's log line that is checked.
    uitest::LogCapture log;
    auto* plain = AddProbe(root, "plain", TRect(0, 0, 10, 10));
    std::size_t depth = manager.GetModalDepth();
    adapter.modalPush(std::make_shared<hxCWindowQF>(plain));
    // Nor a view over nothing: an empty level would end the game.
    adapter.modalPush(std::make_shared<hxCWindowQF>(nullptr));
    adapter.modalPush(nullptr);
    EXPECT_EQ(manager.GetModalDepth(), depth);
    EXPECT_EQ(manager.GetTopModal(), root);
    EXPECT_TRUE(log.Contains("ERROR: modalPush refuses a window that is no modal window [plain]"));
    // The refusals must not have led the platform to quit.
    EXPECT_TRUE(platform.quits.empty());
}

TEST_F(WindowManagerAdapterTest, WindowsAreDestroyedAfterTheEventAndListenersRegistered) {
    auto* doomed = AddProbe(root, "doomed", TRect(0, 0, 10, 10));
    bool deleted = false;
    // The probe sets this flag when it is destroyed, so the test can see the moment of deletion
    // without touching the window.
    doomed->deleted = &deleted;
    auto view = std::make_shared<hxCWindowQF>(doomed);
    adapter.eventListenerAdd(view);
    adapter.eventListenerRemove(view);
    // Detached from its parent first; windowDestroy then only queues it. The window stays alive
    // until the pending windows are destroyed, so code still running inside it during an event
    // keeps a valid object.
    root->RemoveChild(doomed);
    adapter.windowDestroy(view);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(manager.IsPendingDestroy(doomed));
    manager.DestroyPendingWindows();
    EXPECT_TRUE(deleted);
    // The view now stands for nothing; destroying it again is nothing.
    adapter.windowDestroy(view);
    // The pointer dangles by now and serves only as a value to look up.
    EXPECT_FALSE(manager.IsPendingDestroy(doomed));
}

TEST_F(WindowManagerAdapterTest, MessageHandlersComeFromTheFrameworkObject) {
    // Plays both parts in one object: the framework interface the adapter accepts and the engine
    // handler that the manager calls. engineHandlerGet() links the two, and removal has to find
    // the same engine pointer that was added.
    struct Handler : TMessageHandler, hxIMessageHandler {
        std::vector<std::string> seen;
        bool HandleMessage(TMessage* message) override {
            seen.push_back(message->GetName().c_str());
            return true;
        }
        TMessageHandler* engineHandlerGet() override { return this; }
    } handler;
    adapter.messageHandlerAdd(handler);
    manager.DeliverMessage(new TMessage(kGeneric, "to handlers"));
    EXPECT_EQ(handler.seen, std::vector<std::string>{"to handlers"});
    EXPECT_TRUE(adapter.messageHandlerRemove(handler));
    // The second removal finds nothing registered and says so.
    EXPECT_FALSE(adapter.messageHandlerRemove(handler));
}

TEST_F(WindowManagerAdapterTest, TheGetterHandsOutOneStatelessAdapter) {
    EXPECT_EQ(hxWindowManagerGet(), hxWindowManagerGet());
    manager.Invalidate();
    hxWindowManagerGet()->invalidate();
    EXPECT_TRUE(manager.NeedsRedraw());
}

TEST_F(WindowManagerAdapterTest, AScriptSideWithoutALuaScriptGivesAnAdapterOverNothing) {
    // Each step gives an object and not null, so game code can chain script, table and function
    // calls without checking in between.
    std::shared_ptr<hxIScript> lua = adapter.scriptGet();
    ASSERT_TRUE(lua);
    EXPECT_FALSE(lua->fileRun("scripts/any.lua"));
    std::shared_ptr<hxILuaTable> table = lua->globalTableGet("t");
    ASSERT_TRUE(table);
    std::shared_ptr<hxILuaFunction> function = table->functionGet("f");
    ASSERT_TRUE(function);
    function->call(0);
    lua->globalStringSet("a", "b");
}

// ---- over a real window script -------------------------------------------------------------

class ScriptAdapterTest : public scripttest::WindowScriptTest {};

TEST_F(ScriptAdapterTest, GlobalsTablesAndFunctionsReachTheUserInterfaceScript) {
    hxCWindowManagerQF adapter;
    std::shared_ptr<hxIScript> lua = adapter.scriptGet();
    ASSERT_TRUE(lua);
    lua->globalStringSet("greeting", "hello");
    EXPECT_EQ(G("greeting"), "hello");

    // The counter starts from nil, so the first call makes it 1 and the second 2; any extra call
    // by the adapters below would show in the number.
    Run("handlers = { ping = function() pinged = (pinged or 0) + 1 end, notAFunction = 3 }");
    std::shared_ptr<hxILuaTable> handlers = lua->globalTableGet("handlers");
    ASSERT_TRUE(handlers);
    // Called once with 0 and once with 1, and the function runs both times.
    handlers->functionGet("ping")->call(0);
    handlers->functionGet("ping")->call(1);
    EXPECT_EQ(G("pinged"), "2");
    // Not a function, not a table: adapters over nothing that do nothing.
    handlers->functionGet("notAFunction")->call(0);
    handlers->functionGet("missing")->call(0);
    // "greeting" holds a string, so indexing it as a table has to be caught by the adapter.
    lua->globalTableGet("greeting")->functionGet("ping")->call(0);
    EXPECT_EQ(G("pinged"), "2");

    AddScript("scripts/set.lua", "fromFile = 'yes'");
    EXPECT_TRUE(lua->fileRun("scripts/set.lua"));
    EXPECT_EQ(G("fromFile"), "yes");
    EXPECT_FALSE(lua->fileRun("scripts/absent.lua"));
}

TEST_F(ScriptAdapterTest, LuaTextsRunWithTheWindowAsTheCurrentParent) {
    hxCWindowManagerQF adapter;
    auto screen = std::make_shared<hxCWindowQF>(root);
    // The window made by the text becomes a descendant of the view's window, here the root.
    EXPECT_TRUE(adapter.luaStringRun(screen, "MakeDialog { Window { name = \"made\" } }"));
    ASSERT_NE(root->FindChild("made", kAnyDepth), nullptr);
    AddScript("scripts/layout.lua", "MakeDialog { Window { name = \"fromFile\" } }");
    // Runs with the window just made as parent, so the new window must land in "made" and not
    // beside it under the root.
    EXPECT_TRUE(adapter.scriptFileRun(screen->childGet("made"), "scripts/layout.lua"));
    TWindow* made = root->FindChild("fromFile", kAnyDepth);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetParent()->GetName().c_str(), "made");
}

} // namespace
