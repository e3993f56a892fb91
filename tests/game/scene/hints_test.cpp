/*
 * Drives a hint window and the timer that holds its wait with a clock the tests set and
 * preferences kept in memory, and checks when the hint button comes back. Spending a hint with
 * rechargeStart() lengthens the wait up to a ceiling and restarts it; UpdateButton() then measures
 * the clock against the wait, sizes the recharge picture and switches the button. Between runs the
 * wait lives under two keys, nextHintTimer for its length and lastHintTime for the part already
 * waited. Preferences have to be stored before the timer opens, and the clock moved with At()
 * before UpdateButton() is called.
 */
#include "game/gamesettings.h"
#include "game/scene/hints.h"
#include "game/scene/hinttimer.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxidrawspec.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/panelfixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace ZB50;
using gametest::MemoryPrefs;

constexpr int kButtonX = 900;
constexpr int kButtonY = 700;
constexpr int kRechargeW = 40;
// Thirty rows keep the expected heights whole: 60 % left is 18 rows and 30 % left is 9.
constexpr int kRechargeH = 30;

// A hint window beside its button, the timer, and the recharge picture of
// the scene's GUI "hiddenGUI".
class HintsTest : public scenetest::PanelTest {
protected:
    // The picture's file name is the GUI name followed by "CD", so the two strings here have to
    // change together.
    void SetUp() override {
        PanelTest::SetUp();
        AddPng("gui/hiddenGUICD.png", kRechargeW, kRechargeH);
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
    }

    // An empty value leaves the key unset, which is how a case stands for a player who has nothing
    // stored.
    void Store(const char* key, std::optional<int> value) {
        if (value) prefs->intSet(key, *value, MemoryPrefs::kCurrent, true);
    }
};

TEST_F(HintsTest, TheButtonComesBackWhenTheStoredWaitHasRun) {
    // An empty optional is a key that was not stored; without casualMode the expert waits apply.
    // readyAfterMs is the first millisecond, counted from opening the timer at 0, at which the
    // button is back.
    struct Case {
        const char* what;
        std::optional<int> casual, next, last;
        int readyAfterMs;
    };
    // The wait must be exceeded, not just reached, hence the extra millisecond: 25000 - 7000 + 1 =
    // 18001. Without a usable stored length the default is 20000 casual or 40000 expert, so 40000
    // - 7000 + 1 = 33001 and 20000 - 5000 + 1 = 15001. With no lastHintTime on a first run the
    // wait counts as over, and a negative one ends the same way, as a full wait and not as none.
    const Case cases[] = {
        {"first run", 1, {}, {}, 1},
        {"first run, expert", {}, {}, {}, 1},
        {"casual, 7 s of 25 s waited", 1, 25000, 7000, 18001},
        {"expert, 7 s of the default waited", 0, {}, 7000, 33001},
        {"casual, the whole wait waited", 1, 25000, 25000, 1},
        // Stored values are checked: a wait beyond the longest there is
        // reads as none stored, the time waited is kept within the wait.
        {"wait too long", 1, 90001, 5000, 15001},
        {"negative wait", 1, -5, 5000, 15001},
        {"waited longer than the wait", 1, 25000, 999999, 1},
        {"negative time waited", 1, 25000, -100, 1},
        {"casual, the longest expert wait", 1, 90000, 30000, 60001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh preferences and settings for each case, since closing the timer stores its wait
        // and the next case would start from it. The GUI name belongs to the replaced settings and
        // has to be set again.
        prefs = std::make_shared<MemoryPrefs>();
        prefs->currentUserSet(prefs->AddPlayer("Ann"));
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
        Store("casualMode", c.casual);
        Store("nextHintTimer", c.next);
        Store("lastHintTime", c.last);
        At(0);
        CTimer* timer = OpenTimer();
        CHints* hints = OpenHints();
        ASSERT_NE(timer, nullptr);
        ASSERT_NE(hints, nullptr);
        EXPECT_FALSE(ButtonEnabled());

        // Checking the last millisecond of the wait and the one after it pins the limit exactly.
        At(c.readyAfterMs - 1);
        hints->UpdateButton();
        EXPECT_FALSE(hints->ready);
        EXPECT_FALSE(ButtonEnabled());
        At(c.readyAfterMs);
        hints->UpdateButton();
        EXPECT_TRUE(hints->ready);
        EXPECT_TRUE(ButtonEnabled());
        Close(hints);
        Close(timer);
    }
}

TEST_F(HintsTest, EveryHintLengthensTheWaitUpToTheCeiling) {
    // waits lists the interval the timer opens with, then the interval after each hint.
    struct Case {
        const char* what;
        std::optional<int> casual, next;
        std::vector<int> waits;
    };
    // A hint adds 5000 ms up to 45000 in casual mode and 10000 ms up to 90000 in expert mode. The
    // third case ends on a cut step: 85000 + 10000 would be 95000 and becomes 90000. A stored wait
    // already above the casual ceiling is kept at 90000, neither lengthened nor pulled down to
    // 45000.
    const Case cases[] = {
        {"casual", 1, {}, {20000, 25000, 30000, 35000, 40000, 45000, 45000}},
        {"expert", {}, {}, {40000, 50000, 60000, 70000, 80000, 90000, 90000}},
        {"expert from a casual wait", 0, 45000, {45000, 55000, 65000, 75000, 85000, 90000, 90000}},
        {"casual above its ceiling", 1, 90000, {90000, 90000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one set of preferences, and Store() skips empty values, so a key left by
        // the case before would otherwise be read here.
        prefs->committed.clear();
        Store("casualMode", c.casual);
        Store("nextHintTimer", c.next);
        CTimer* timer = OpenTimer();
        CHints* hints = OpenHints();
        ASSERT_NE(timer, nullptr);
        ASSERT_NE(hints, nullptr);
        // The first entry is read before any hint is spent, so a list of seven waits takes six
        // hints.
        std::vector<int> waits{timer->hintTimer->interval};
        while (waits.size() < c.waits.size()) {
            // Set by hand to stand for a button that has come back, so the loop needn't sit out
            // each wait.
            hints->ready = true;
            // A different time for each hint, 1000, 2000 and so on, shows that the wait restarts
            // from the current clock and not from an earlier start.
            At(int64_t(waits.size()) * 1000);
            hints->rechargeStart();
            EXPECT_FALSE(hints->ready);
            EXPECT_FALSE(ButtonEnabled());
            EXPECT_EQ(timer->hintTimer->start, uint32_t(platform.now));
            waits.push_back(timer->hintTimer->interval);
        }
        EXPECT_EQ(waits, c.waits);
        Close(hints);
        Close(timer);
    }
}

TEST_F(HintsTest, TheWaitIsStoredForTheNextRun) {
    Store("casualMode", 1);
    CTimer* timer = OpenTimer();
    CHints* hints = OpenHints();
    ASSERT_NE(hints, nullptr);
    // The first casual wait of 20 s grows by 5 s with this hint.
    hints->rechargeStart(); // a 25 s wait from now
    At(4000);
    // Closing the timer is what writes the 4000 ms waited so far, and it has to leave nothing
    // pending.
    Close(timer);
    EXPECT_EQ(prefs->intGet("nextHintTimer", -1, MemoryPrefs::kCurrent), 25000);
    EXPECT_EQ(prefs->intGet("lastHintTime", -1, MemoryPrefs::kCurrent), 4000);
    EXPECT_TRUE(prefs->pending.empty());

    // The next run picks the wait up where it stood: 21 s are left.
    CTimer* next = OpenTimer();
    ASSERT_NE(next, nullptr);
    // The hint window stayed open across the change of timer, so UpdateButton() has to work with
    // the newly opened one.
    hints->ready = false;
    // 25000 - 4000 = 21000 ms remain, counted from the new timer's opening at 4000; reaching that
    // exactly is still too early.
    At(4000 + 21000);
    hints->UpdateButton();
    EXPECT_FALSE(hints->ready);
    At(4000 + 21001);
    hints->UpdateButton();
    EXPECT_TRUE(hints->ready);
    Close(hints);
    Close(next);
}

TEST_F(HintsTest, APausedGameClockFreezesTheImageAndTheButton) {
    Store("casualMode", 1);
    CTimer* timer = OpenTimer();
    CHints* hints = OpenHints();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->rechargeSprite);
    // Placed over the button's top edge.
    EXPECT_FLOAT_EQ(hints->rechargeSprite->posGet().x, kButtonX + kRechargeW / 2);
    EXPECT_FLOAT_EQ(hints->rechargeSprite->posGet().y, kButtonY);

    hints->rechargeStart(); // 25 s
    // Returns the number of rows shown, after checking that the picture is cut from the bottom. As
    // the position is a centre, it has to move with the height: 18 rows put it at 700 + 9 = 709.
    auto shown = [&] {
        std::shared_ptr<hxIDrawSpec> spec = hints->rechargeSprite->drawSpecGet();
        const hxRect r = spec->sourceRectGet();
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, kRechargeW);
        // The top edge stays on the button's.
        EXPECT_FLOAT_EQ(hints->rechargeSprite->posGet().y, kButtonY + r.bottom * 0.5f);
        return r.bottom;
    };
    At(10000);
    hints->UpdateButton();
    EXPECT_EQ(shown(), 18); // 60 % of 30 rows left

    // With a pause start set, the game clock stands at 10 s however far the platform's clock runs
    // on.
    timer->pauseStart = uint32_t(platform.now);
    At(40000);
    hints->UpdateButton();
    EXPECT_EQ(shown(), 18);
    EXPECT_FALSE(ButtonEnabled());

    // Play resumes after 30 s of pause; 15 s of the wait are left.
    timer->timerHandle();
    // 10 s before the pause and 7.5 s after it make 17.5 s of 25 s, which leaves 30 % of 30 rows.
    At(40000 + 7500);
    hints->UpdateButton();
    EXPECT_EQ(shown(), 9);
    At(40000 + 15000);
    hints->UpdateButton();
    EXPECT_FALSE(ButtonEnabled());
    At(40000 + 15001);
    hints->UpdateButton();
    EXPECT_TRUE(ButtonEnabled());
    Close(hints);
    Close(timer);
}

// Both calls have to cope with a missing timer, and the button stays off however much time passes.
TEST_F(HintsTest, WithoutATimerNothingRecharges) {
    CHints* hints = OpenHints();
    ASSERT_NE(hints, nullptr);
    hints->rechargeStart();
    At(1000000);
    hints->UpdateButton();
    EXPECT_FALSE(hints->ready);
    EXPECT_FALSE(ButtonEnabled());
    Close(hints);
}

TEST_F(HintsTest, TheLuaGlobalFollowsTheNewestHintWindow) {
    auto type = [&] { return Run("return type(ShowHint)"); };
    EXPECT_EQ(type(), "nil");
    CHints* first = OpenHints();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(type(), "function");
    // Run on the same root, so both hint windows are open at once and the second takes over the
    // global.
    AddScript("scripts/hints2.lua", "MakeDialog { Hints { name = 'Hints2' } }");
    ASSERT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/hints2.lua')"));
    auto* second = Find<CHints>("Hints2");
    ASSERT_NE(second, nullptr);
    // The older window goes first: its closing must not remove a global that now belongs to the
    // second. The call below shows that the function still works with the first window gone.
    Close(first);
    EXPECT_EQ(type(), "function");
    EXPECT_EQ(Run("ShowHint() return 'called'"), "called");
    Close(second);
    EXPECT_EQ(type(), "nil");
}

// A hint spent and the game killed a moment later (nothing more stored):
// the next run resumes the recharge, not a ready button. Also when the kill
// comes on the click's own millisecond.
TEST_F(HintsTest, AHintsRechargeIsStoredWithTheHintAndOutlivesAKill) {
    for (const int killedAfterMs : {0, 100, 500}) {
        SCOPED_TRACE("killed " + std::to_string(killedAfterMs) + " ms after the hint");
        prefs = std::make_shared<MemoryPrefs>();
        prefs->currentUserSet(prefs->AddPlayer("Ann"));
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
        Store("casualMode", 1);
        At(0);
        CTimer* timer = OpenTimer();
        CHints* hints = OpenHints();
        ASSERT_NE(hints, nullptr);
        hints->ready = true;
        At(5000);
        hints->rechargeStart(); // a 25 s wait from here
        At(5000 + killedAfterMs);
        // The kill: only what was committed is left.
        auto kept = std::make_shared<MemoryPrefs>();
        kept->currentUserSet(kept->AddPlayer("Ann"));
        // Copied before the windows close, because closing the timer stores the wait itself and
        // would hide a commit missing from rechargeStart().
        for (const auto& [key, value] : prefs->committed)
            kept->stringSet(key.second.c_str(), value.c_str(), key.first, true);
        Close(hints);
        Close(timer);
        prefs = kept;
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
        // The new run's clock has no tie to the old one; just the stored length and time waited
        // carry over.
        At(100000);
        CTimer* next = OpenTimer();
        CHints* again = OpenHints();
        ASSERT_NE(again, nullptr);
        again->UpdateButton();
        EXPECT_FALSE(again->ready);
        EXPECT_FALSE(ButtonEnabled());
        // The whole 25 s is due again even when the kill came 500 ms after the hint, as the time
        // waited was last committed as 0.
        At(100000 + 25000);
        again->UpdateButton();
        EXPECT_FALSE(again->ready);
        At(100000 + 25001);
        again->UpdateButton();
        EXPECT_TRUE(again->ready);
        Close(again);
        Close(next);
    }
}

// The meter's recharge is stored as it fills: a game killed with the meter
// full comes back full, one killed halfway about halfway (within a tenth),
// without a commit on every frame.
TEST_F(HintsTest, TheMeterComesBackAsItWasAtAKill) {
    for (const int killedAtMs : {12500, 25001, 40000}) {
        SCOPED_TRACE("killed " + std::to_string(killedAtMs) + " ms into a 25 s wait");
        prefs = std::make_shared<MemoryPrefs>();
        prefs->currentUserSet(prefs->AddPlayer("Ann"));
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
        Store("casualMode", 1);
        At(0);
        CTimer* timer = OpenTimer();
        CHints* hints = OpenHints();
        ASSERT_NE(hints, nullptr);
        hints->rechargeStart();
        // Counted after the hint's own commits, so the limit below covers what the filling meter
        // adds.
        const int afterHint = prefs->commits;
        // Steps of 16 ms stand for frames: 40 s gives 2500 of them, against at most 10 commits.
        for (int t = 0; t < killedAtMs; t += 16) {
            At(t);
            hints->UpdateButton();
        }
        At(killedAtMs);
        hints->UpdateButton();
        EXPECT_LE(prefs->commits - afterHint, 10);
        auto kept = std::make_shared<MemoryPrefs>();
        kept->currentUserSet(kept->AddPlayer("Ann"));
        for (const auto& [key, value] : prefs->committed)
            kept->stringSet(key.second.c_str(), value.c_str(), key.first, true);
        Close(hints);
        Close(timer);
        prefs = kept;
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->GetUserProgress().GuiName() = "hiddenGUI";
        At(100000);
        CTimer* next = OpenTimer();
        ASSERT_NE(next, nullptr);
        const float shown = next->hintTimer->ElapsedFraction(0);
        const float atKill = std::min(1.0f, static_cast<float>(killedAtMs) / 25000.0f);
        // The restored meter may lag but not run ahead: killed at 12500 ms, it has to come back
        // between 0.4 and 0.5.
        EXPECT_LE(shown, atKill);
        EXPECT_GE(shown, atKill - 0.1f);
        CHints* again = OpenHints();
        ASSERT_NE(again, nullptr);
        // A full meter still needs one millisecond more, since the wait has to be exceeded.
        At(100001);
        again->UpdateButton();
        EXPECT_EQ(again->ready, atKill >= 1.0f);
        Close(again);
        Close(next);
    }
}

} // namespace
