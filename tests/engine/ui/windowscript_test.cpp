/*
 * Drives the window script from Lua text and checks what it does to real windows, to the fake
 * services and to the log. Layout tests run a script file against a parent window and then inspect
 * the tree. Binding tests call single functions through Run, which hands results back as text.
 * Coroutine tests start a main script first, then feed it with Deliver and Frame and read the
 * globals it sets. An unset global reads back through G as an empty string, so an empty result
 * there means the line that sets it has not run or set nil.
 */
#include "engine/platform/assetloader.h"
#include "engine/platform/settings.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/windowscript.h"
#include "tests/engine/ui/windowscripttestkit.h"

namespace {

using namespace ZB50;
using scripttest::WindowScriptTest;

// A window that refuses to be activated, so its parent refuses it.
class Refuser : public TWindow {
public:
    bool Activate() override { return false; }
    static TWindow* Create() { return new Refuser(); }
};

// A window whose AddChild refuses everything.
class Closed : public TWindow {
public:
    bool AddChild(TWindow*, bool) override { return false; }
    static TWindow* Create() { return new Closed(); }
};

// Searches the whole subtree, so finding a window says nothing about its level; tests check
// GetParent as well where the place in the tree matters.
TWindow* Child(TWindow* parent, const char* name) {
    return parent->FindChild(name, kAnyDepth);
}

// ---- layouts -------------------------------------------------------------------------

TEST_F(WindowScriptTest, ALayoutBuildsTheTreeItDescribes) {
    // Registration defines the Lua function that the layout calls by name, so it has to come
    // before the file runs.
    script->RegisterWindowClass("Refuser", &Refuser::Create);
    AddScript("scripts/layout.lua", R"(
        MakeDialog {
          Window { name = "panel", x = 10, y = 20, w = 300, h = 200,
            Text { name = "title", x = 5, y = 5, w = 100, h = 20 },
            Group { Button { name = "ok", w = 50, h = 20 }, Button { name = "cancel", w = 60, h = 20 } },
            Refuser { name = "refused", w = 10, h = 10, Window { name = "inside", w = 4, h = 4 } },
            Window { name = "last", w = 7, h = 9 },
          },
        }
        afterPanel = gDialogWidth .. "x" .. gDialogHeight)");
    // Each window that takes children is pushed as the current parent and must be popped again. An
    // equal size afterwards shows that the refused window kept its push and pop paired too.
    std::size_t before = script->GetParentStackSize();
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    EXPECT_EQ(script->GetParentStackSize(), before);

    TWindow* panel = Child(root, "panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetParent(), root);
    EXPECT_EQ(panel->GetRect().left, 10);
    // The rectangle stores edges, not sizes: y = 20 plus h = 200 gives bottom 220.
    EXPECT_EQ(panel->GetRect().bottom, 220);
    // Both flags must be gone by the time the file has run; one left over would mean that an init
    // pass skipped the panel.
    EXPECT_EQ(panel->GetFlags() & (kWindowInitPending | kWindowPostInitPending), 0u);
    // Group makes no window of its own, so "ok" and "cancel" hang directly under the panel like
    // their neighbours.
    for (const char* name : {"title", "ok", "cancel", "refused", "last"}) {
        ASSERT_NE(Child(panel, name), nullptr) << name;
        EXPECT_EQ(Child(panel, name)->GetParent(), panel) << name;
    }
    // The refused window's place is taken by a plain window that got its
    // style and its children.
    TWindow* standIn = Child(panel, "refused");
    EXPECT_STREQ(standIn->GetClassName(), "TWindow");
    EXPECT_EQ(standIn->GetWidth(), 10);
    ASSERT_NE(Child(standIn, "inside"), nullptr);
    EXPECT_EQ(Child(standIn, "inside")->GetParent(), standIn);
    // The two globals describe the window built last, here "last" with 7 by 9, and not the
    // enclosing panel with 300 by 200.
    EXPECT_EQ(G("afterPanel"), "7x9");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(WindowScriptTest, UnknownClassesAndClosedParentsKeepTheStackBalanced) {
    script->RegisterWindowClass("Closed", &Closed::Create);
    // A class function whose creator is gone: the stand-in keeps the tree.
    script->RegisterWindowClass("Mystery", nullptr);
    AddScript("scripts/layout.lua", R"(
        MakeDialog {
          Mystery { name = "m", Window { name = "underM" } },
          Closed { name = "closed", Window { name = "lost", Window { name = "deeper" } } },
          Window { name = "after" },
        })");
    // "Closed" is the hard case: its children are built but cannot be attached, and two levels of
    // them still have to leave the stack as it was.
    std::size_t before = script->GetParentStackSize();
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    EXPECT_EQ(script->GetParentStackSize(), before);
    ASSERT_NE(Child(root, "m"), nullptr);
    EXPECT_EQ(Child(root, "underM")->GetParent(), Child(root, "m"));
    ASSERT_NE(Child(root, "closed"), nullptr);
    // The parent refused "lost", so the search from the root cannot reach it.
    EXPECT_EQ(Child(root, "lost"), nullptr);
    // "after" lands under the root only if the pops for the refused subtree matched its pushes;
    // one pop too few would leave a different parent on top.
    EXPECT_EQ(Child(root, "after")->GetParent(), root);
    // The exact list also shows that "Closed", which has a creator, causes no such warning.
    EXPECT_EQ(LogLinesStarting("Warning: no window class"),
              std::vector<std::string>{"Warning: no window class \"Mystery\"; a plain window stands in"});
}

TEST_F(WindowScriptTest, ClassNamesReachLuaAsValues) {
    script->RegisterWindowClass("Odd", &TWindow::Create);
    // A name that is no Lua identifier defines a global nobody can break out of.
    script->RegisterWindowClass("x'); os = 1 --", &TWindow::Create);
    // Pasted into Lua source, this name would end the string literal and run an assignment to os.
    // Finding a function under the full text shows that it was used as a plain table key.
    EXPECT_EQ(Run("return type(_G[\"x'); os = 1 --\"])"), "function");
    // Nil means that the assignment hidden in the name did not run; otherwise os would be 1.
    EXPECT_EQ(Run("return os"), "nil");
    // The class function writes its own name into the table it is given, and it works outside a
    // MakeDialog call as well.
    EXPECT_EQ(Run("local t = {} ; Odd(t) ; return t.typename"), "Odd");
    EXPECT_EQ(script->GetWindowClass("Odd"), &TWindow::Create);
}

TEST_F(WindowScriptTest, ParentStackBottomIsNeverPopped) {
    // The reset leaves root as the single bottom entry, so both pops below meet a stack that must
    // not shrink.
    script->ResetParentStack(root);
    Run("PopWindow() PopWindow()");
    EXPECT_EQ(script->GetParentStackSize(), 1u);
    EXPECT_EQ(script->GetCurrentParent(), root);
}

TEST_F(WindowScriptTest, LayeredParentsSelectLayers) {
    auto* layered = new TLayeredWindow(2);
    root->AddChild(layered, true);
    // DoSelectLayer takes no window argument and acts on the current parent, so the layered window
    // has to be on top of the stack first.
    script->PushParent(layered);
    Run("DoSelectLayer(1)");
    EXPECT_EQ(layered->GetCurrentLayer(), 1);
    script->PopWindow();
}

// ---- bindings ---------------------------------------------------------------------------

TEST_F(WindowScriptTest, LabelsOfTextsAndButtons) {
    AddScript("scripts/layout.lua", R"(MakeDialog { Window { name = "plain" }, Text { name = "t" } })");
    std::string id = Run("return PushModal('dialog')");
    // The layout is run against the modal window that PushModal has just opened, so the names
    // below are looked up in that dialog.
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(manager->RunScriptFile(top, "scripts/layout.lua"));
    // The fake decides by name what a window is, so "t" must be listed before the label calls.
    // "plain" stays unlisted and is treated as a window without a label, although it exists.
    services.texts.insert("t");
    Run("SetLabel('t', 'Hello') SetLabel('plain', 'ignored')");
    EXPECT_EQ(Run("return GetLabel('t')"), "Hello");
    // A window of the wrong kind and a missing window give different texts, so a script author can
    // tell the two mistakes apart.
    EXPECT_EQ(Run("return GetLabel('plain')"), "plain_is_not_a_TText_window_or_TButton");
    EXPECT_EQ(Run("return GetLabel('nobody')"), "nobody_is_not_found");
    EXPECT_EQ(services.labels.count("plain"), 0u);
    EXPECT_EQ(id, top->GetDebugId().c_str());
    EXPECT_EQ(Run("return GetWindowDepth()"), "2");
}

// A player's text goes into a label or a string's argument escaped; nil,
// as from an unset global, gives an empty text.
TEST_F(WindowScriptTest, ScriptsEscapePlayerTextForMarkup) {
    // The Lua string is <b>50% followed by a space and one backslash, since C++ and Lua each halve
    // the backslashes. The characters <, >, % and the backslash each gain one in front.
    EXPECT_EQ(Run("return EscapeMarkup('<b>50% \\\\')"), "\\<b\\>50\\% \\\\");
    EXPECT_EQ(Run("return EscapeMarkup(nil)"), "");
    EXPECT_EQ(Run("return EscapeMarkup('Ann')"), "Ann");
}

TEST_F(WindowScriptTest, HotKeyTexts) {
    // StripKeyFromLabel returns the label and the key: "E&xit" gives "Exit" and "@x". The extra
    // parentheses keep the first value and select(2, ...) the second. Only the first ampersand is
    // removed, so "a&b&c" becomes "ab&c", and the two-byte letter é after an ampersand yields no
    // key.
    struct {
        const char* call;
        const char* result;
    } const cases[] = {
        {"return (StripKeyFromLabel('E&xit'))", "Exit"},
        {"return select(2, StripKeyFromLabel('E&xit'))", "@x"},
        {"return (StripKeyFromLabel('Exit'))", "Exit"},
        {"return select(2, StripKeyFromLabel('Exit'))", ""},
        {"return select(2, StripKeyFromLabel('A&\\195\\169'))", ""},
        {"return (StripKeyFromLabel('a&b&c'))", "ab&c"},
        {"return TagHotKey('alt-s', 'Save game', '')", "<u>S</u>ave game"},
        {"return TagHotKey('q', 'Save game', '')", "Save game"},
        {"return TagHotKey('', 'Save game', '')", "Save game"},
        {"return TagHotKey('@m', 'Game menu', 'x')", "Ga<u>m</u>e menu"},
    };
    // TagHotKey underlines the first match whatever its case: "alt-s" marks the S of "Save game",
    // and "@m" marks the m inside "Game", not the one that starts "menu". A key that is empty or
    // does not occur leaves the label unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.result) << c.call;
}

TEST_F(WindowScriptTest, MessageUserdata) {
    // The type is a number that Lua joins to the name: a base of 1000 plus 2, then "mine", gives
    // "1002mine".
    EXPECT_EQ(Run("local m = CreateNamedMessage(kUserMessageBase + 2, 'mine') ; return m.type .. m.name"),
              "1002mine");
    // Unknown fields and integer keys read as nil instead of raising an error, so scripts may
    // probe a message.
    EXPECT_EQ(Run("return CreateNamedMessage(1, 'x').window"), "nil");
    EXPECT_EQ(Run("return CreateNamedMessage(1, 'x')[1]"), "nil");
    // A close message takes its name from the current parent, so the stack must have a known
    // window on top.
    script->ResetParentStack(root);
    EXPECT_EQ(Run("local m = CreateCloseMessage() ; return m.type .. '/' .. m.name"),
              "1/" + std::string(root->GetDebugId().c_str()));
    // Collected userdata free their messages (the leak checker would see it).
    Run("for i = 1, 100 do CreateNamedMessage(i, 'garbage') end collectgarbage()");
}

TEST_F(WindowScriptTest, WindowQueriesAndChanges) {
    AddScript("scripts/layout.lua", R"(
        MakeDialog { Window { name = "box", w = 100, h = 50 }, Window { name = "btn", w = 10, h = 10 },
                     Window { name = "pic", w = 1, h = 1 } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    // Roles are given by name after the windows exist: "btn" is a button, "pic" an image with a
    // texture, and "box" neither. "box" therefore serves below as the window that each widget call
    // must leave alone.
    services.buttons.insert("btn");
    services.images.insert("pic");
    services.withTexture.insert("pic");
    TWindow* box = Child(root, "box");

    // kCenter allows for the window's width, (1024 - 100) / 2 = 462. kMax - 60 counts from the
    // bottom edge to the top of the box, 768 - 60 = 708, whatever its height.
    Run("SetPosition('box', kCenter, kMax - 60)");
    EXPECT_EQ(box->GetRect().left, (1024 - 100) / 2);
    EXPECT_EQ(box->GetRect().top, 768 - 60);
    EXPECT_EQ(box->GetWidth(), 100);

    // The result tells whether a window of that name was found, not whether it is now visible.
    EXPECT_EQ(Run("return SetWindowVisible('box', false)"), "true");
    EXPECT_EQ(box->GetFlags() & kWindowVisible, 0u);
    EXPECT_EQ(Run("return SetWindowVisible('nothing', false)"), "false");
    // The fake stores a toggle state for whatever window it is given, so the false for "box" has
    // to come from the binding's own check for a button.
    Run("SetButtonToggleState('btn', true) SetButtonToggleState('box', true)");
    EXPECT_EQ(Run("return GetButtonToggleState('btn')"), "true");
    EXPECT_EQ(Run("return GetButtonToggleState('box')"), "false");

    // A missing scale counts as 1. The call for "box" must not reach SetImage, which would have
    // recorded a second entry.
    Run("SetBitmap('pic', 'images/a.png') SetBitmap('box', 'images/b.png', 2)");
    EXPECT_EQ(services.setImages, std::vector<std::string>{"pic=images/a.png*1.000000"});
    EXPECT_EQ(Run("return ImageLoaded('pic')"), "true");
    EXPECT_EQ(Run("return ImageLoaded('box')"), "false");

    // The fake accepts a command for any window, so a single stored entry shows that "box" was
    // turned away before SetCommand was called.
    Run("SetCommand('btn', function() pressed = true end) SetCommand('box', function() end)");
    ASSERT_EQ(services.commands.size(), 1u);
    services.commands["btn"]->Call();
    EXPECT_EQ(G("pressed"), "true");

    script->ResetParentStack(root);
    Run("RealSetFocus('box')");
    EXPECT_EQ(manager->GetFocus(), box);
    // An unknown name clears the focus instead of leaving it on the previous window.
    Run("RealSetFocus('nobody')");
    EXPECT_EQ(manager->GetFocus(), nullptr);
    // The box leaves the tree at once but waits on the pending list, which is why its pointer can
    // still be compared afterwards.
    Run("DestroyWindow('box')");
    EXPECT_EQ(Child(root, "box"), nullptr);
    EXPECT_TRUE(manager->IsPendingDestroy(box));

    Run("PlaySound('click.ogg') StringToClipboard('copied')");
    EXPECT_EQ(services.sounds, std::vector<std::string>{"click.ogg"});
    EXPECT_EQ(services.clipboard, std::vector<std::string>{"copied"});

    Run("SetTopModalOnly(true)");
    EXPECT_TRUE(manager->IsTopModalOnly());
    Run("SetTopModalOnly(false)");
    EXPECT_FALSE(manager->IsTopModalOnly());
}

TEST_F(WindowScriptTest, DefaultServicesHaveNoWidgetsAndSkipMissingSounds) {
    // Null selects the default services, which recognise no widgets: labels and toggle states fall
    // back as they do for a plain window.
    script->SetServices(nullptr);
    AddScript("scripts/layout.lua", "MakeDialog { Window { name = 'b' } }");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    // The return after PlaySound is reached only if the missing file raises no Lua error.
    EXPECT_EQ(Run("PlaySound('sounds/missing.ogg') return StringToClipboard('x')"), "false");
    EXPECT_EQ(Run("return GetLabel('b')"), "b_is_not_a_TText_window_or_TButton");
    EXPECT_EQ(Run("SetButtonToggleState('b', true) return GetButtonToggleState('b')"), "false");
    // The first false says that StartMovie is defined, the second that the default services
    // started no movie.
    EXPECT_EQ(Run("return tostring(StartMovie == nil) .. tostring(_StartMovie('intro.swf', false, false))"),
              "falsefalse");
    script->SetServices(&services);
}

TEST_F(WindowScriptTest, FillRectIsClippedToTheRoot) {
    // The table holds left, top, right and bottom. Against the 1024 by 768 root, -10 becomes 0 and
    // 900 becomes 768, while 700 and 50 stay.
    Run("FillRect({ -10, 700, 50, 900 }, { 1, 0, 0, 1 })");
    ASSERT_EQ(renderer.fills.size(), 1u);
    EXPECT_EQ(renderer.fills[0].left, 0);
    EXPECT_EQ(renderer.fills[0].top, 700);
    EXPECT_EQ(renderer.fills[0].right, 50);
    EXPECT_EQ(renderer.fills[0].bottom, 768);
    EXPECT_EQ(renderer.clips.size(), 1u); // pushed and popped again
}

TEST_F(WindowScriptTest, SettingsTimeAndRandomNumbers) {
    SetSetting("mykey", "value");
    SetSetting("flag", "1");
    // The stored "value" and the fallback "d" join to "valued", which covers the found and the
    // missing key in one call.
    EXPECT_EQ(Run("return GetConfig('mykey', 'd') .. GetConfig('none', 'd')"), "valued");
    EXPECT_EQ(Run("return tostring(IsEnabled('flag')) .. tostring(IsEnabled('none'))"), "truefalse");
    // Settings live outside the fixture, so they are cleared here to keep them from reaching later
    // tests.
    ClearSettings();
    platform.now = 1234;
    EXPECT_EQ(Run("return GetTimer()"), "1234");
    // Both bounds are allowed results. A number outside them fails the Lua assert, and the chunk
    // then never returns 'ok'.
    EXPECT_EQ(
        Run("for i = 1, 50 do local n = RandRange(-3, -1) ; assert(n >= -3 and n <= -1) end return 'ok'"),
        "ok");
    EXPECT_EQ(Run("local f = RandFloat() ; return f >= 0 and f < 1"), "true");
    // A leading # marks the text itself instead of a key to look up, and is dropped from the
    // result.
    EXPECT_EQ(Run("return GetString('#literal', 1)"), "literal");
}

TEST_F(WindowScriptTest, AssetListsShareOneLoaderPerListAndExtra) {
    AddScript("lists/menu.lua", "menu = { 'images/' }");
    AddScript("images/a.png", "a");
    Run("_Load('lists/menu.lua', 'menu') _Load('lists/menu.lua', 'menu')");
    // Loaders are keyed by list name, colon and extra, so the second identical _Load finds the
    // first loader.
    TAssetLoader* loader = script->FindLoader("lists/menu.lua:menu");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(script->GetLoaderListSize(), 1u);
    // An empty extra is a key of its own, ending in the colon, and so makes a second loader.
    Run("_Load('lists/menu.lua', '')");
    EXPECT_NE(script->FindLoader("lists/menu.lua:"), nullptr);
    EXPECT_EQ(script->GetLoaderListSize(), 2u);
    Run("Unload('lists/menu.lua', 'menu')");
    EXPECT_EQ(script->FindLoader("lists/menu.lua:menu"), nullptr);
    // The reset empties the counted list, yet the loader can still be found by its key. A size of
    // 0 therefore does not mean that no loader is left.
    Run("LoaderReset()");
    EXPECT_EQ(script->GetLoaderListSize(), 0u);
    EXPECT_NE(script->FindLoader("lists/menu.lua:"), nullptr);
}

// ---- the coroutine protocol ---------------------------------------------------------------

TEST_F(WindowScriptTest, AMessageDeliveredWhileWaitingArrivesWithoutACommand) {
    StartMain(R"(return function()
        while true do
          local m, f = HandleGetMessage()
          got = m.type .. "/" .. m.name .. "/" .. tostring(f)
        end
      end)");
    // StartMain runs the returned function up to its first wait, so no Frame is needed before a
    // message can be delivered.
    EXPECT_EQ(script->GetUiState(), kUiWaiting);
    Deliver(kButtonPress, "ok");
    // The button press has type 3, and the second value is nil because the message came without a
    // command.
    EXPECT_EQ(G("got"), "3/ok/nil");
    EXPECT_EQ(script->GetUiState(), kUiWaiting);
    // A wait without a timeout leaves the task idle between messages.
    EXPECT_EQ(script->GetNextFireTime(), kTaskStopped);
}

TEST_F(WindowScriptTest, MessagesPostedWhileBusyArriveLastFirst) {
    StartMain(R"(return function()
        Yield()
        local a = WaitForMessage()
        local b = WaitForMessage()
        order = a.name .. "," .. b.name
        WaitForMessage()
      end)");
    // A bare Yield does not accept messages, so the two deliveries below are queued.
    EXPECT_EQ(script->GetUiState(), kUiRunning); // yielded, not waiting for a message
    Deliver(kGeneric, "first");
    Deliver(kGeneric, "second");
    EXPECT_EQ(G("order"), "");
    // The frame resumes the coroutine after Yield, and both waits are then served from the queue
    // in one go, newest first.
    Frame();
    EXPECT_EQ(G("order"), "second,first");
}

TEST_F(WindowScriptTest, ACommandDuringAWaitRunsInsideTheCoroutineOnce) {
    StartMain(R"(return function()
        while true do
          last = WaitForMessage()
          received = (received or 0) + 1
        end
      end)");
    Run(R"(function Command()
        runs = (runs or 0) + 1
        inside = coroutine.running() ~= nil
        return 'result'
      end)");
    std::unique_ptr<TLuaFunction> command = Function("Command");
    // The caller gets no results, because the command runs in the waiting coroutine; its return
    // value is left in gYieldResult.
    EXPECT_EQ(command->Call(), 0);
    EXPECT_EQ(G("runs"), "1");
    EXPECT_EQ(G("inside"), "true");
    EXPECT_EQ(G("gYieldResult"), "result");
    EXPECT_EQ(G("received"), ""); // the wait goes on
    EXPECT_EQ(script->GetUiState(), kUiWaiting);

    // The button path: a command-only message with its command.
    Deliver(kCommandOnly, "LuaAction:ok", Function("Command").release());
    EXPECT_EQ(G("runs"), "2");
    EXPECT_EQ(G("received"), "");
    // Only an ordinary message ends the wait. A count of 1 and the name "next" show that neither
    // command was passed on as a message.
    Deliver(kGeneric, "next");
    EXPECT_EQ(G("received"), "1");
    EXPECT_EQ(Run("return last.name"), "next");
}

TEST_F(WindowScriptTest, CommandsArrivingWhileBusyAreQueuedForTheNextWait) {
    StartMain(R"(return function()
        Yield()
        WaitForMessage()
      end)");
    Run("function Command() runs = (runs or 0) + 1 end");
    // The coroutine sits in Yield and cannot run the command, so the call only stores it in
    // gCommandQueue.
    EXPECT_EQ(Function("Command")->Call(), 0);
    EXPECT_EQ(G("runs"), "");
    EXPECT_EQ(Run("return #gCommandQueue"), "1");
    // The queue is read when the next wait ends.
    Frame();
    // The frame brings the coroutine into WaitForMessage, but entering a wait does not empty the
    // queue; the message below does.
    EXPECT_EQ(G("runs"), "");
    Deliver(kGeneric, "wake");
    EXPECT_EQ(G("runs"), "1");
    EXPECT_EQ(Run("return #gCommandQueue"), "0");
}

TEST_F(WindowScriptTest, WaitForMessageTimesOutOnTheClock) {
    StartMain(R"(return function()
        result = WaitForMessage(500)
        done = true
        WaitForMessage()
      end)");
    // 100 + 399 = 499 ms is still too early; the next millisecond reaches 500 and ends the wait.
    Frame(100);
    Frame(399);
    EXPECT_EQ(G("done"), "");
    Frame(1);
    EXPECT_EQ(G("done"), "true");
    // A timeout yields nil in place of a message, so the caller can tell the two apart.
    EXPECT_EQ(G("result"), "");
}

TEST_F(WindowScriptTest, ADeferredCommandRunsOutsideAndItsResultComesBack) {
    StartMain(R"(return function()
        gDeferredCommand = function() return coroutine.running() == nil and 'outside' or 'inside' end
        answer = Yield()
        gDeferredCommand = function() error('deferred failure', 0) end
        failed = tostring(Yield())
        WaitForMessage()
      end)");
    // No Frame is called here: each Yield with a deferred command set is resumed straight away,
    // with the command's result as its value.
    EXPECT_EQ(G("answer"), "outside");
    // The text "nil" comes from tostring, so Yield did return after the failing command; an empty
    // string would mean that the line was never reached.
    EXPECT_EQ(G("failed"), "nil");
    EXPECT_EQ(LogLinesStarting("Lua error"), std::vector<std::string>{"Lua error: deferred failure"});
    EXPECT_EQ(script->GetUiState(), kUiWaiting);
}

TEST_F(WindowScriptTest, ACoroutineThatFailsIsLoggedAndLaterMessagesQueue) {
    StartMain(R"(return function()
        local m = WaitForMessage()
        error('broken by ' .. m.name, 0)
      end)");
    // The error is raised with level 0, which leaves out the file and line, so the log text can be
    // compared exactly.
    Deliver(kGeneric, "input");
    EXPECT_EQ(LogLinesStarting("Lua error"), std::vector<std::string>{"Lua error: broken by input"});
    EXPECT_EQ(script->GetUiState(), kUiDone);
    EXPECT_EQ(script->GetChild(), nullptr);
    Deliver(kGeneric, "later");
    // With no coroutine left to read it, the message stays in gMessageQueue; the count 1 joined to
    // its name gives "1later".
    EXPECT_EQ(Run("return #gMessageQueue .. gMessageQueue[1].name"), "1later");
}

TEST_F(WindowScriptTest, PostedValuesComeBackUnchanged) {
    StartMain(R"(return function()
        PostMessage({ note = 'any value' })
        local m = WaitForMessage()
        note = m.note
        PostMessage(CreateNamedMessage(kUserMessageBase, 'typed'))
        m = WaitForMessage()
        typed = m.name .. m.type
        WaitForMessage()
      end)");
    // Only the first post is queued, since the coroutine waits for it before making the second.
    // That is why each post needs a frame of its own.
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    Frame(); // delivery: no window takes it, so it goes to the scripts
    EXPECT_EQ(G("note"), "any value");
    Frame();
    EXPECT_EQ(G("typed"), "typed1000");
}

TEST_F(WindowScriptTest, TextsRunWhileTheCoroutineWaitsLeaveItsStackAlone) {
    StartMain("return function() while true do WaitForMessage() end end");
    // This is the coroutine's own Lua stack. The chunk below runs on it in the middle of a wait,
    // and a value left behind would disturb the resume.
    lua_State* co = script->GetLuaState();
    int top = lua_gettop(co);
    EXPECT_TRUE(script->DoLuaString("ran = coroutine.running() ~= nil"));
    EXPECT_EQ(G("ran"), "true");
    EXPECT_EQ(lua_gettop(co), top);
    EXPECT_EQ(script->GetUiState(), kUiWaiting);
    // Without a coroutine (a close event resumes the script) nothing runs.
    TScript plain;
    // A script that has started no coroutine reports 0 here instead of failing.
    EXPECT_EQ(plain.Resume(0), 0);
}

TEST_F(WindowScriptTest, DestroyWindowSparesTheCurrentParent) {
    auto* panel = new TWindow();
    panel->SetName("panel");
    root->AddChild(panel, true);
    // As current parent the panel is where new windows would be attached, so DestroyWindow has to
    // leave it in the tree.
    script->PushParent(panel);
    Run("DestroyWindow('panel')");
    EXPECT_EQ(panel->GetParent(), root);
    EXPECT_FALSE(manager->IsPendingDestroy(panel));
    script->PopWindow();
}

TEST_F(WindowScriptTest, HandleGetMessageOnlyWaitsInTheCoroutine) {
    // No main script was started, so the call comes from outside the coroutine: it returns no
    // values at all, logs one error and leaves the state new.
    EXPECT_EQ(Run("return select('#', HandleGetMessage())"), "0");
    EXPECT_EQ(LogLinesStarting("ERROR: HandleGetMessage").size(), 1u);
    EXPECT_EQ(script->GetUiState(), kUiNew);
}

TEST_F(WindowScriptTest, TheScriptSideNamesTheLuaScriptBehindIt) {
    TUiScript* side = script;
    // Both sides are compared as TScript pointers, because converting to a base class may change
    // the address.
    EXPECT_EQ(side->GetLuaScript(), static_cast<TScript*>(script));
    EXPECT_EQ(manager->GetScript()->GetLuaScript(), static_cast<TScript*>(script));
    uitest::FakeScript fake;
    EXPECT_EQ(fake.GetLuaScript(), nullptr);
}

} // namespace
