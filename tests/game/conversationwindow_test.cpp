/*
 * Tests the dialogue window from opening to the moment it goes away. A fake string table supplies
 * the lines, Begin looks for the first one, and the script call conversationAdvance() moves to the
 * next until a line number has no text. The window then leaves the tree and runs the continuation
 * it was given. RecordingContinue writes its name into a shared list when it is run and the name
 * with a tilde when it is deleted, so the tests can check both the order and that neither happens
 * twice.
 */
#include "engine/graphics/image.h"
#include "engine/ui/text.h"
#include "game/conversationwindow.h"
#include "game/gamestrings.h"
#include "tests/game/fakestringtable.h"
#include "tests/game/recordingcontinue.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

using gametest::RecordingContinue;

// Supplies the string table and a minimal dialogue layout on top of the level fixture. A test that
// needs another layout replaces scripts/dialogue.lua before it opens the window.
class DialogueTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        strings = std::make_shared<gametest::FakeStringTable>();
        SetGameStringTable(strings);
        // The conversation needs convTxt to be a Text window; a later test swaps its type to show
        // what happens otherwise.
        AddScript("scripts/dialogue.lua",
                  "MakeDialog { Dialogue { name = 'Dialogue' }, Text { name = 'convTxt', w = 400, h = 40 }, "
                  "Bitmap { name = 'convMugShotImg' } }");
    }
    void TearDown() override {
        // The string table is installed globally, so it is taken out again before the base fixture
        // goes, and the next test does not see this one's lines.
        SetGameStringTable(nullptr);
        LevelTest::TearDown();
    }

    CConversationWindow* Open() { return FindOrLoadDialogueWindow(root); }
    TText* Text() { return KindCast<TText>(root->FindChild("convTxt", kAnyDepth)); }
    std::string Shown() { return Text() != nullptr ? Text()->GetLabel().c_str() : "<none>"; }
    // The assertion leaves only this helper, not the calling test, so a failed call still lets the
    // test's later checks run.
    void Advance() { ASSERT_TRUE(manager->DoLuaString(root, "conversationAdvance()")); }

    std::shared_ptr<gametest::FakeStringTable> strings;
    // The log of the continuations: "end" means run, "~end" means deleted.
    std::vector<std::string> runs;
};

TEST_F(DialogueTest, LinesFollowTheSpeakersUntilTheFirstGap) {
    strings->texts = {{"introc1m1", "one"},  {"introc3m2", "two"},  {"introc25m3", "three"},
                      {"introc2m3", "late"}, {"introc1m4", "four"}, {"introc1m6", "after the gap"}};
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->speakerCount, 25);
    dialogue->Begin("intro", new RecordingContinue(runs, "end"));
    EXPECT_EQ(Shown(), "one");
    EXPECT_TRUE(Text()->GetFlags() & CConversationWindow::kTextEnabled);
    // The speech starts one tick later.
    EXPECT_STREQ(dialogue->pendingSpeech.c_str(), "audio/speech/introc1m1");
    dialogue->timerHandle();
    EXPECT_TRUE(dialogue->pendingSpeech.IsEmpty());
    EXPECT_STREQ(dialogue->playingSpeech.c_str(), "audio/speech/introc1m1");

    Advance();
    EXPECT_EQ(Shown(), "two");
    EXPECT_EQ(dialogue->speaker, 3);
    // From speaker 3 upward 25 comes before 2.
    Advance();
    EXPECT_EQ(Shown(), "three");
    EXPECT_EQ(dialogue->speaker, 25);
    Advance(); // 25 wraps to 1
    EXPECT_EQ(Shown(), "four");
    EXPECT_TRUE(runs.empty());

    Advance(); // line 5 is missing: the end
    EXPECT_EQ(Shown(), "four");
    EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
    EXPECT_EQ(Dialogue(), nullptr);
    // The window is out of the tree but its object is still read here, so this check has to come
    // before the next Frame().
    EXPECT_EQ(dialogue->GetParent(), nullptr);
    Frame();
    // The late call reaches no window; the continuation does not run again.
    {
        uitest::LogCapture log;
        EXPECT_FALSE(manager->DoLuaString(root, "conversationAdvance()"));
    }
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(DialogueTest, AConversationWithoutLinesEndsInBegin) {
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    Text()->SetLabel("before");
    dialogue->Begin("silent", new RecordingContinue(runs, "end"));
    EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
    EXPECT_EQ(Shown(), "before");
    EXPECT_TRUE(Text()->GetFlags() & CConversationWindow::kTextEnabled);
    EXPECT_TRUE(dialogue->pendingSpeech.IsEmpty());
    EXPECT_EQ(Dialogue(), nullptr);
    Frame();

    // Without a continuation the window only goes.
    CConversationWindow* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(Dialogue(), nullptr);
    second->Begin("silent", nullptr);
    EXPECT_EQ(Dialogue(), nullptr);
    Frame();
}

TEST_F(DialogueTest, BeginRestartsAndDeletesTheOldContinuationUnrun) {
    strings->texts = {{"ac2m1", "a1"}, {"ac2m2", "a2"}, {"bc1m1", "b1-1"}, {"bc2m1", "b1-2"}};
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    dialogue->Begin("a", new RecordingContinue(runs, "first"));
    Advance();
    EXPECT_EQ(Shown(), "a2");
    dialogue->Begin("b", new RecordingContinue(runs, "second"));
    // Only the deletion is logged: starting b drops the first continuation without running it, and
    // the second is still waiting.
    EXPECT_EQ(runs, (std::vector<std::string>{"~first"}));
    EXPECT_EQ(dialogue->lineNumber, 1);
    // The search starts at the current speaker 2.
    EXPECT_EQ(Shown(), "b1-2");
}

TEST_F(DialogueTest, AContinuationThatBeginsAgainRunsOnce) {
    strings->texts = {{"nextc1m1", "next line"}};
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    auto* first = new RecordingContinue(runs, "first");
    // The hook is called while the first continuation runs, so the window is used again from
    // inside its own ending.
    first->hook = [&] {
        dialogue->Begin("gone", nullptr);                               // ends at once, nothing to run
        dialogue->Begin("next", new RecordingContinue(runs, "second")); // plays on
        dialogue->conversationAdvance();                                // ends "next"
    };
    dialogue->Begin("none", first);
    // The inner conversation finishes completely within the hook, so second is run and deleted
    // before first is deleted. The conversation named gone adds nothing, as it had no
    // continuation.
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second", "~second", "~first"}));
    Frame();
    EXPECT_EQ(Dialogue(), nullptr);
}

TEST_F(DialogueTest, ANewWindowTakesTheGlobalAndSearchesFromSpeakerOne) {
    strings->texts = {{"xc1m1", "one"}};
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->speaker, 1);
    EXPECT_STREQ(dialogue->conversationName.c_str(), "dialogue");
    EXPECT_EQ(dialogue->GetWidth(), 1024);
    EXPECT_EQ(dialogue->GetHeight(), 768);
    dialogue->Begin("x", new RecordingContinue(runs, "end"));
    // A dead window's global is gone with it.
    dialogue->GetParent()->RemoveChild(dialogue);
    manager->SafeDestroyWindow(dialogue);
    Frame();
    ASSERT_EQ(Dialogue(), nullptr);
    // Destroying the window in mid-conversation deletes its continuation without running it.
    EXPECT_EQ(runs, (std::vector<std::string>{"~end"}));
    {
        uitest::LogCapture log;
        EXPECT_FALSE(manager->DoLuaString(root, "conversationAdvance()"));
    }
}

TEST_F(DialogueTest, WithoutTheLayoutWindowsTheConversationEndsAndSaysSo) {
    // convTxt is found by name here but is a Bitmap, so it cannot serve as the text window.
    AddScript("scripts/dialogue.lua",
              "MakeDialog { Dialogue { name = 'Dialogue' }, Bitmap { name = 'convTxt' }, "
              "Bitmap { name = 'convMugShotImg' } }");
    strings->texts = {{"xc1m1", "one"}};
    uitest::LogCapture log;
    CConversationWindow* dialogue = Open();
    ASSERT_NE(dialogue, nullptr);
    dialogue->Begin("x", new RecordingContinue(runs, "end"));
    // The continuation runs although no line could be shown; whatever was to follow the
    // conversation would otherwise never start.
    EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
    EXPECT_TRUE(log.Contains("ERROR:"));
    EXPECT_EQ(Dialogue(), nullptr);
    Frame();
}

TEST_F(DialogueTest, AStarterWithoutADialogueWindowRunsTheContinuation) {
    AddScript("scripts/dialogue.lua", "MakeDialog { Window { name = 'Dialogue' } }");
    uitest::LogCapture log;
    // False reports that no conversation began, yet the continuation has already been run and
    // deleted. A caller must not run or delete it again.
    EXPECT_FALSE(StartConversation(root, "x", new RecordingContinue(runs, "end")));
    EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
    EXPECT_TRUE(log.Contains("ERROR:"));
}

} // namespace
