/*
 * Checks the Lua functions and globals that scripts build dialogs, splashes, pauses and animations
 * with, by running Lua text and comparing the strings that come back. Run executes a chunk at
 * once, outside the coroutine. StartMain starts a coroutine that goes on until it first waits, and
 * Deliver and Frame then move it along with messages and time. Such a coroutine leaves its results
 * in Lua globals that G reads, where an unset one comes back as an empty string, which is how the
 * tests see that a wait is not over. A modal depth of 1 means that no dialog is open above the
 * root.
 */
#include "engine/ui/screeninit.h"
#include "engine/ui/windowstyle.h"
#include "tests/engine/ui/windowscripttestkit.h"

namespace {

using namespace ZB50;
using scripttest::WindowScriptTest;

class PreludeTest : public WindowScriptTest {
protected:
    // DebugOut keeps its texts for the test instead of dropping them.
    void RecordDebugOut() { Run("debugTexts = {} function DebugOut(t) table.insert(debugTexts, t) end"); }
    // RecordDebugOut must have run first: it creates debugTexts, and table.concat raises an error
    // on nil.
    std::string DebugTexts() { return Run("return table.concat(debugTexts, '|')"); }
};

TEST_F(PreludeTest, Constants) {
    // The place in the list is the expected value, from kGeneric = 0 to kLowMemoryWarning = 13, so
    // the order of the names matters. A failed assert carries the name of the constant that
    // differs.
    EXPECT_EQ(Run(R"(
        local names = { 'kGeneric', 'kCloseWindow', 'kDefaultAction', 'kButtonPress', 'kPressAnyKey',
          'kQuitNow', 'kModalClosed', 'kTextEditChanged', 'kCommandOnly', 'kSliderValChanged',
          'kSliderMouseUp', 'kSliderPageUp', 'kSliderPageDown', 'kLowMemoryWarning' }
        for i, name in ipairs(names) do assert(_G[name] == i - 1, name) end
        return kUserMessageBase .. ' ' .. kCenter .. ' ' .. kMax .. ' ' .. kPushButtonAlignment .. ' ' ..
          kRadioButtonAlignment .. ' ' .. kGameVersion .. ' ' .. kTimeDefault)"),
              "1000 80000 160000 5 4 version -2");
    // The C++ constant has to agree with the 80000 that the Lua side returned above.
    EXPECT_EQ(kCenter, 80000);
    EXPECT_EQ(Run("return gCurID .. gBeginGroup .. type(gCommandQueue) .. type(gAnimData)"),
              "1000tabletable");
}

TEST_F(PreludeTest, ColoursAndDistribution) {
    // Colour parts are scaled from 0..255 to 0..1, so 51 becomes 51 / 255 = 0.2, and a missing
    // alpha becomes 1.
    EXPECT_EQ(Run("local c = Color(255, 0, 51) ; return c[1] .. ',' .. c[2] .. ',' .. c[3] .. ',' .. c[4]"),
              "1,0,0.2,1");
    EXPECT_EQ(Run("local c = FColor(0.5, 1, 0) ; return c[4]"), "1");
    // Three positions split the height into four equal steps: 400 / 4 = 100, with nothing placed
    // on either edge.
    EXPECT_EQ(Run("gDialogHeight = 400 ; return table.concat(DistributeY(3), ',')"), "100,200,300");
    // Two positions give 90 / 3 = 30 as the step. The chunk never declares divisor, so this also
    // holds DistributeX to leaving it behind as a global.
    EXPECT_EQ(
        Run("gDialogWidth = 90 ; local d = DistributeX(2) ; return d[1] .. ',' .. d[2] .. ',' .. divisor"),
        "30,60,3");
}

TEST_F(PreludeTest, StylesAreScopedToTheDialog) {
    // The functions in the dialog table run in their turn among the style entries, so each sees
    // the style of that moment. The appended style supplies the font while size 10 still comes
    // from base, giving "inner10"; ModifyStyle then makes the size 12. After PopStyle a tag in the
    // window's own table wins ("own") and an empty table falls back to "base". The last check
    // compares table identity, not contents.
    EXPECT_EQ(Run(R"(
        local base = { font = 'base', size = 10 }
        SetDefaultStyle(base)
        local seen = {}
        MakeDialog {
          AppendStyle({ font = 'inner' }),
          function() seen[#seen + 1] = GetTag({}, 'font') .. GetTag({}, 'size') end,
          ModifyStyle({ size = 12 }),
          function() seen[#seen + 1] = GetTag({}, 'size') end,
          PopStyle(),
          function() seen[#seen + 1] = GetTag({ font = 'own' }, 'font') .. GetTag({}, 'font') end,
        }
        seen[#seen + 1] = gCurrentDefaultStyle == base and 'restored' or 'leaked'
        return table.concat(seen, ' '))"),
              "inner10 12 ownbase restored");
}

TEST_F(PreludeTest, StylesReachTheWindowsThroughTheDefaultStyle) {
    struct Hook : TWindowCreateHook {
        std::vector<std::string> seen;
        void OnWindowCreated(TWindow* window, TWindowStyle* style) override {
            seen.push_back(std::string(window->GetName().c_str()) + ":" +
                           style->GetString("colour", "none").c_str());
        }
    } hook;
    script->SetCreateHook(&hook);
    script->ResetParentStack(root);
    // Window c stays red because the appended style has no colour and the lookup goes on to the
    // one below it; b's own tag wins for b alone. Window d gets "none", since the first dialog's
    // style ends with that dialog.
    EXPECT_EQ(Run(R"(MakeDialog {
        SetStyle({ colour = 'red' }),
        Window { name = 'a' },
        AppendStyle({ other = 1 }),
        Window { name = 'b', colour = 'blue' },
        Window { name = 'c' },
      }
      MakeDialog { Window { name = 'd' } })"),
              "nil");
    EXPECT_EQ(hook.seen, (std::vector<std::string>{"a:red", "b:blue", "c:red", "d:none"}));
    // The hook lives on this test's stack, so it is detached before the test returns.
    script->SetCreateHook(nullptr);
}

TEST_F(PreludeTest, DoModalReturnsTheValueOfTheClosedDialog) {
    // ModalReturn runs while the dialog script is still loading, before DoModal begins to wait, so
    // the value has to be kept until the dialog closes.
    AddScript("scripts/dialog.lua", "MakeDialog { Window { name = 'inside' } } ModalReturn('chosen')");
    StartMain(R"(return function()
        dialogResult = DoModal('scripts/dialog.lua')
        after = gReturnValue == nil
        WaitForMessage()
      end)");
    TModalWindow* dialog = manager->GetTopModal();
    ASSERT_NE(dialog, root);
    EXPECT_NE(dialog->FindChild("inside", kAnyDepth), nullptr);
    // Another window's closing is remembered, then this one's ends the wait.
    Deliver(kModalClosed, "someone else");
    // The wait compares the message's name with the dialog's own debug id, so a different name
    // leaves DoModal waiting.
    EXPECT_EQ(G("dialogResult"), "");
    Deliver(kModalClosed, dialog->GetDebugId().c_str());
    EXPECT_EQ(G("dialogResult"), "chosen");
    // DoModal clears gReturnValue when it takes the value, so a later dialog cannot pick up this
    // one's answer.
    EXPECT_EQ(G("after"), "true");
    EXPECT_EQ(Run("return gClosedWindows['someone else']"), "true");
}

// Engine code runs texts outside the coroutine (a click in the event pass
// with no coroutine waiting): such a dialog opens, nothing waits for it, and
// its own close ends it.
TEST_F(PreludeTest, ADialogOpenedOutsideTheCoroutineStaysUpWithoutAWait) {
    AddScript("scripts/dialog.lua", "MakeDialog { Window { name = 'inside' } } ModalReturn('chosen')");
    EXPECT_EQ(Run("return tostring(DoModal('scripts/dialog.lua'))"), "nil");
    TModalWindow* dialog = manager->GetTopModal();
    ASSERT_NE(dialog, root);
    EXPECT_NE(dialog->FindChild("inside", kAnyDepth), nullptr);
    EXPECT_EQ(G("gReturnValue"), "chosen"); // nobody took it
    manager->PostMessage(new TMessage(kCloseWindow, dialog->GetDebugId(), nullptr));
    Frame();
    EXPECT_EQ(manager->GetModalDepth(), 1u);

    // DisplayDialog behaves alike outside the coroutine: it returns nil at once and its dialog
    // stays up as the second level.
    EXPECT_EQ(Run("return tostring(DisplayDialog({ 'scripts/dialog.lua' }))"), "nil");
    EXPECT_EQ(manager->GetModalDepth(), 2u);
}

// Waiting needs the coroutine; anywhere else a wait is an error, not a loop
// that never ends.
TEST_F(PreludeTest, WaitsOutsideTheCoroutineAreErrors) {
    for (const char* wait : {"WaitForMessage()", "WaitForCloseMessage('any')", "Pause(100)"}) {
        SCOPED_TRACE(wait);
        // pcall turns the raised error into text, so the answer reads "false " followed by the
        // message; rfind with position 0 then serves as a starts-with test.
        const std::string answer = Run(std::string("local ok, e = pcall(function() ") + wait +
                                       " end) return tostring(ok) .. ' ' .. e");
        EXPECT_EQ(answer.rfind("false ", 0), 0u) << answer;
        EXPECT_NE(answer.find("outside the user-interface coroutine"), std::string::npos) << answer;
    }
    // What was queued is still handed out without waiting.
    EXPECT_EQ(Run("table.insert(gMessageQueue, 'queued') return WaitForMessage()"), "queued");
}

// A dialog whose script fails leaves no modal level behind to swallow the
// input; the failure goes on to the caller.
TEST_F(PreludeTest, ADialogWhoseScriptFailsLeavesNoModalLevel) {
    // The window is made before the error, so a modal level is already open when the script fails.
    // Level 0 keeps Lua from putting the script position before the message, which lets the text
    // be compared whole below.
    AddScript("scripts/broken.lua", "MakeDialog { Window { name = 'half' } } error('broken dialog', 0)");
    StartMain(R"(return function()
        local ok, e = pcall(DoModal, 'scripts/missing.lua')
        missing = tostring(ok) .. ' ' .. tostring(e)
        ok, e = pcall(DoModal, 'scripts/broken.lua')
        broken = tostring(ok) .. ' ' .. tostring(e)
        WaitForMessage()
      end)");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
    EXPECT_EQ(G("missing").rfind("false ", 0), 0u) << G("missing");
    EXPECT_NE(G("missing").find("scripts/missing.lua"), std::string::npos) << G("missing");
    EXPECT_EQ(G("broken"), "false broken dialog");
    // Outside the coroutine too.
    EXPECT_EQ(Run("return tostring(pcall(DoModal, 'scripts/missing.lua'))"), "false");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
}

TEST_F(PreludeTest, EmptyDialogsAndSplashesLeaveNoModalLevel) {
    // The recorder has to be in place before StartMain, because both calls report during the
    // coroutine's first run, with no frame in between.
    RecordDebugOut();
    // The extra parentheses cut the call to exactly one value, so tostring gets nil even if
    // DisplayDialog returns nothing.
    StartMain(R"(return function()
        dialog = tostring((DisplayDialog({})))
        DisplaySplash(nil, nil, 1000)
        splashDone = true
        WaitForMessage()
      end)");
    EXPECT_EQ(G("dialog"), "nil");
    EXPECT_EQ(G("splashDone"), "true");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
    EXPECT_EQ(DebugTexts(), "DisplayDialog called with empty script; aborting|StartMovie nil");
}

TEST_F(PreludeTest, ASplashWhoseImageDidNotLoadEndsAfterItsPauses) {
    struct Hook : TWindowCreateHook {
        std::string seen;
        void OnWindowCreated(TWindow* window, TWindowStyle* style) override {
            seen += std::string(window->GetName().c_str()) + "=" + style->GetString("image", "").c_str() +
                    (style->GetBool("autoscale", false) ? "+autoscale " : " ");
        }
    } hook;
    script->SetCreateHook(&hook);
    StartMain(R"(return function()
        DisplaySplash(nil, 'images/logo.png', 3000)
        splashDone = true
        WaitForMessage()
      end)");
    EXPECT_EQ(manager->GetModalDepth(), 2u);
    EXPECT_EQ(hook.seen, "splashimage=images/logo.png+autoscale ");
    // At most 4 * 30 = 120 of the 3000 asked for can pass here, so the splash has to end early
    // rather than run its full time.
    for (int i = 0; i < 4 && G("splashDone").empty(); ++i)
        Frame(30);
    EXPECT_EQ(G("splashDone"), "true");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
    script->SetCreateHook(nullptr);
}

TEST_F(PreludeTest, ASplashShowsUntilItsTimeOrAKey) {
    // With the window's name in both sets the image counts as loaded, so the splash stays up for
    // its full time.
    services.images.insert("splashimage");
    services.withTexture.insert("splashimage");
    StartMain(R"(return function()
        DisplaySplash(nil, 'images/logo.png', 1000)
        splashDone = true
        repeat local m = WaitForMessage() until m.name == 'go on'
        DisplaySplash(nil, 'images/logo.png', 1000)
        secondDone = true
        WaitForMessage()
      end)");
    // 20 * 40 = 800 is short of the 1000 asked for, so the splash is still up; ten more frames
    // bring it to 1200 and it is gone.
    for (int i = 0; i < 20; ++i)
        Frame(40);
    EXPECT_EQ(G("splashDone"), "");
    for (int i = 0; i < 10; ++i)
        Frame(40);
    EXPECT_EQ(G("splashDone"), "true");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
    // The coroutine's loop drops messages until this name arrives, and only then opens the second
    // splash. Just 120 of its 1000 pass before the key, so it is the key that closes it.
    Deliver(kGeneric, "go on");
    Frame(60);
    Frame(60);
    EXPECT_EQ(manager->GetModalDepth(), 2u);
    Deliver(kPressAnyKey, "key");
    EXPECT_EQ(G("secondDone"), "true");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
}

class FakeMovie : public TScriptMovieHost {
public:
    explicit FakeMovie(int* frames) : mFrames(frames) {}
    bool Start(const TString& movie, bool, bool) override {
        return std::strcmp(movie.c_str(), "intro.swf") == 0;
    }
    // Each query uses up one count, whether or not a frame has passed: starting from 3 it answers
    // true, true, false. The counter belongs to MovieServices, so all hosts made there share it.
    bool IsPlaying() override { return --*mFrames > 0; }
    bool IsReady() override { return true; }
    void Stop() override {}
    TString GetVariable(const TString&, const TString& d) override { return d; }
    bool SetVariable(const TString&, const TString&) override { return true; }

private:
    int* mFrames;
};

class MovieServices : public scripttest::FakeServices {
public:
    int frames = 3;
    int made = 0;
    TScriptMovieHost* CreateMovieHost() override {
        ++made;
        return new FakeMovie(&frames);
    }
};

TEST_F(PreludeTest, MoviesRunThroughDeferredCommands) {
    MovieServices movies;
    script->SetServices(&movies);
    StartMain(R"(return function()
        missing = tostring(StartMovie('other.swf', false, false))
        DisplaySplash('intro.swf', nil, 0)
        movieDone = true
        WaitForMessage()
      end)");
    EXPECT_EQ(G("missing"), "false");
    for (int i = 0; i < 5 && G("movieDone").empty(); ++i)
        Frame(10);
    EXPECT_EQ(G("movieDone"), "true");
    // One host for each start, the refused 'other.swf' included.
    EXPECT_EQ(movies.made, 2);
    EXPECT_EQ(manager->GetModalDepth(), 1u);
    // The services object is local to this test, so the script must let go of it before it is
    // destroyed.
    script->SetServices(nullptr);
}

TEST_F(PreludeTest, PauseEndsEarlyOnAKeyAndKeepsOtherMessages) {
    // The flag lets a key end the first pause, at 200 + 100 = 300. The key itself is not queued,
    // so only the generic message is kept. That message does not cut the second pause short, which
    // runs its 100 and ends at 400.
    StartMain(R"(return function()
        local start = GetTimer()
        Pause(1000, true)
        waited = GetTimer() - start
        kept = #gMessageQueue .. ':' .. gMessageQueue[1].name
        Pause(100)
        shortPause = GetTimer() - start
        WaitForMessage(nil, true)
      end)");
    Frame(200);
    Deliver(kGeneric, "seen during the pause");
    EXPECT_EQ(G("waited"), "");
    Frame(100);
    Deliver(kPressAnyKey, "key");
    EXPECT_EQ(G("waited"), "300");
    EXPECT_EQ(G("kept"), "1:seen during the pause");
    Frame(100);
    EXPECT_EQ(G("shortPause"), "400");
}

TEST_F(PreludeTest, DelayedUnloadsFlushInOrder) {
    // Unload is replaced by a recorder. The second Flush adds nothing, which shows that the first
    // one emptied the list.
    EXPECT_EQ(Run(R"(
        local done = {}
        function Unload(list, extra) table.insert(done, list .. ':' .. tostring(extra)) end
        DelayedUnload('a.lua', 'x')
        DelayedUnload('b.lua')
        Flush()
        Flush()
        return table.concat(done, ' '))"),
              "a.lua:x b.lua:nil");
}

TEST_F(PreludeTest, FlushMessagesEmptiesTheQueues) {
    StartMain(R"(return function()
        Yield()
        FlushMessages()
        left = #gMessageQueue + #gCommandQueue
        WaitForMessage()
      end)");
    // The coroutine is parked in Yield, not waiting for a message, so this delivery does not
    // resume it.
    Deliver(kGeneric, "old");
    Run("table.insert(gCommandQueue, function() end)");
    Frame();
    EXPECT_EQ(G("left"), "");
    Frame(5);
    EXPECT_EQ(G("left"), "0");
}

TEST_F(PreludeTest, AnimationJumps) {
    // Gosub pushes the current place and jumps to frame 2 of 'jump'. Returnsub pops it and goes on
    // one frame past the saved one, 4 + 1 = 5, so the call is not run again. Clearing jumpto in
    // between proves that the 5 comes from Returnsub.
    EXPECT_EQ(Run(R"(
        thisAnim = { stack = {}, current = { a = 'walk', kf = 4 } }
        Gosub('jump', 2)
        local afterGosub = thisAnim.switchtotimeline .. thisAnim.jumpto .. #thisAnim.stack
        thisAnim.jumpto = nil
        Returnsub()
        local back = thisAnim.switchtotimeline .. thisAnim.jumpto .. #thisAnim.stack
        GotoFrame(9)
        GotoTimeline('idle')
        return afterGosub .. ' ' .. back .. ' ' .. thisAnim.jumpto .. thisAnim.switchtotimeline)"),
              "jump21 walk50 9idle");
    Run("thisAnim = { stack = {} } Returnsub()");
    EXPECT_EQ(
        LogLinesStarting("Lua error"),
        std::vector<std::string>{"Lua error: Error! Animation stack empty, but Returnsub() was called!"});
}

TEST_F(PreludeTest, StubsAndHelpers) {
    EXPECT_EQ(
        Run("return tostring((Facebook_PostPhoto())) .. FB_GetScreenWidth() .. FB_GetTopModalWindow() .. "
            "tostring(IsModalWindowOpen()) .. tostring(Facebook_IsVersionTwo())"),
        "nil0falsefalse");
    // A leading '#' marks literal text: the rest comes back as it stands.
    EXPECT_EQ(Run("return GetString('#x', nil, 2)"), "x");
    EXPECT_EQ(Run("local f = SelectLayer(1) ; return type(f)"), "function");
    // GetClosure binds the arguments now and calls later: c() takes none and still gives 2 + 3.
    EXPECT_EQ(Run("local c = GetClosure(function(a, b) return a + b end, 2, 3) ; return c()"), "5");
}

} // namespace
