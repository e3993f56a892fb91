/*
 * Plays timelines on a clock set by hand and checks the frame shown, whether the instance still
 * runs, and what reaches the log and Lua. Player ties one instance to one clock, and Play takes it
 * through a table of times, which have to rise because the state carries over from step to step.
 * The later tests run key frames with Lua code, which can delay, jump, switch timelines or call
 * one as a subroutine through the instance's own entry in gAnimData.
 */
#include "engine/graphics/animationinstance.h"
#include "tests/engine/graphics/animationtestkit.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace ZB50;
using namespace animtest;

// An instance on a clock that the test moves; frames are read after each update.
struct Player {
    // Frames of 20 ms: well inside the catch-up limit.
    static constexpr int32_t kFrameMs = 20;

    explicit Player(std::shared_ptr<TAnimation> timeline) {
        clock = std::make_shared<ManualClock>();
        instance = T2dAnimationInstance::Create(std::move(timeline), clock);
    }
    // Updates frame by frame up to the time.
    int32_t At(int32_t ms) {
        // Approaches the time in steps of 20 ms and leaves the last stretch to Leap. From 0 to 99
        // it updates at 20, 40, 60, 80 and then 99. One large step would run into the limit on how
        // much time an update makes up.
        while (clock->now + kFrameMs < ms) {
            clock->now += kFrameMs;
            instance->Update();
        }
        return Leap(ms);
    }
    // One update at the time, however far away.
    int32_t Leap(int32_t ms) {
        clock->now = ms;
        instance->Update();
        return instance->GetCurrentFrame();
    }
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<T2dAnimationInstance> instance;
};

struct Step {
    int32_t ms;
    int32_t frame;
    bool running;
};

void Play(Player& player, const std::vector<Step>& steps, const char* what) {
    // Both values are checked at every step, because a timeline that has ended goes on showing its
    // last frame: the frame alone does not tell the two apart.
    for (const Step& s : steps) {
        EXPECT_EQ(player.At(s.ms), s.frame) << what << " at " << s.ms;
        EXPECT_EQ(player.instance->IsRunning(), s.running) << what << " at " << s.ms;
    }
}

TEST(AnimationInstanceTest, StartsBeforeTheFirstUpdateWithNoFrame) {
    Player p(Timeline("main", 100, {Show(4)}));
    EXPECT_EQ(p.instance->GetCurrentFrame(), -1);
    EXPECT_EQ(p.At(0), 4);
}

TEST(AnimationInstanceTest, TimelinesOnAFakeClock) {
    struct Case {
        const char* what;
        std::shared_ptr<TKeyFramedAnimation> timeline;
        std::vector<Step> steps;
    };
    // Times are absolute. In "b" the holds of 30, 50 and 10 ms put the end at 90, where frame 5
    // stays but the instance stops. In "e" a round takes 200 ms, so 500 falls 100 ms into the
    // third one and shows frame 1. In "h" the failed switch uses no time, so frame 3 shows from 0
    // and ends at 100.
    const Case cases[] = {
        {"default-time frames stop on the last one",
         Timeline("a", 100, {Show(0), Show(1), Show(2)}),
         {{0, 0, true}, {99, 0, true}, {100, 1, true}, {250, 2, true}, {300, 2, false}, {5000, 2, false}}},
        {"own times and a time-only wait",
         Timeline("b", 100, {Show(3, 30), Wait(50), Show(5, 10)}),
         {{0, 3, true}, {29, 3, true}, {30, 3, true}, {79, 3, true}, {80, 5, true}, {90, 5, false}}},
        {"a key frame of time 0 holds the timeline",
         Timeline("c", 100, {Show(0), Show(1, 0), Show(2)}),
         {{0, 0, true}, {100, 1, true}, {400, 1, true}, {2000, 1, true}}},
        {"a negative time holds as time 0 does",
         Timeline("d", 100, {Show(0, -7), Show(1)}),
         {{0, 0, true}, {50, 0, true}, {400, 0, true}}},
        {"jumps loop; comments take no time",
         Timeline("e", 100, {Show(0, 100, "top"), Comment("c"), Show(1, 100), Jump("top")}),
         {{0, 0, true}, {100, 1, true}, {200, 0, true}, {300, 1, true}, {500, 1, true}}},
        {"an illegal jump restarts at key frame 0",
         Timeline("g", 100, {Show(0), Show(1), Jump("9")}),
         {{0, 0, true}, {100, 1, true}, {200, 0, true}}},
        {"a failed switch is skipped",
         Timeline("h", 100, {Switch("nowhere"), Show(3)}),
         {{0, 3, true}, {100, 3, false}}},
    };
    // Has to exist before the players run, since the messages checked after the loop are written
    // while they play.
    uitest::LogCapture log;
    for (const Case& c : cases) {
        Player player(c.timeline);
        Play(player, c.steps, c.what);
    }
    EXPECT_TRUE(log.Contains("Timeline g has a jumpto command that references an illegal keyframe 9"));
    EXPECT_TRUE(log.Contains("Animation switch-to command has invalid target animation nowhere"));
}

TEST(AnimationInstanceTest, CatchUpIsCappedPerUpdate) {
    // Leaping to 1000 runs 200 ms, which leads to frame 2, and the other 800 ms are dropped, not
    // saved up. The next 100 ms therefore give frame 3; with time still owed it would be further
    // on.
    Player p(Timeline("main", 100, {Show(0), Show(1), Show(2), Show(3), Show(4), Show(5)}));
    EXPECT_EQ(p.Leap(0), 0);
    EXPECT_EQ(p.Leap(1000), 2); // 200 ms of the 1000 are run
    EXPECT_EQ(p.Leap(1100), 3);
}

TEST(AnimationInstanceTest, ZeroTimeCirclesEndTheUpdate) {
    uitest::LogCapture log;
    // Each jump leads to the other and neither takes time, so an update that followed them to the
    // end would never return. Getting past the two calls is part of the check, and the instance
    // must still count as running.
    Player jumps(Timeline("circle", 100, {Jump("1"), Jump("0")}));
    jumps.At(0);
    jumps.At(150);
    EXPECT_TRUE(jumps.instance->IsRunning());
    EXPECT_TRUE(log.Contains("Timeline circle jumps in a circle that takes no time"));

    TimelineDirectory directory;
    auto file = directory.File("pingpong.xml");
    file->Add(Timeline("ping", 100, {Switch("pong")}));
    file->Add(Timeline("pong", 100, {Switch("ping")}));
    // The same circle made of switches between two timelines of one file, where each switch starts
    // the other timeline afresh.
    Player switches(file->timelines["ping"]);
    switches.At(0);
    switches.At(150);
    switches.At(300);
    EXPECT_TRUE(switches.instance->IsRunning());
}

TEST(AnimationInstanceTest, PauseKeyFrameWaitsForResume) {
    Player p(Timeline("main", 100, {Show(0), Pause(), Show(1), Show(2)}));
    // The pause is reached at 100 ms. A paused instance still counts as running, and frame 0 stays
    // however far the clock moves.
    Play(p, {{0, 0, true}, {100, 0, true}, {5000, 0, true}}, "paused");
    EXPECT_TRUE(p.instance->IsPaused());
    p.instance->SetPaused(false);
    EXPECT_FALSE(p.instance->IsPaused());
    // Resuming moves to the next key frame at once, without an update in between.
    EXPECT_EQ(p.instance->GetCurrentFrame(), 1);
    // The key frame after the pause shows for its own time from the resume.
    Play(p, {{5000, 1, true}, {5099, 1, true}, {5100, 2, true}, {5200, 2, false}}, "resumed");
}

TEST(AnimationInstanceTest, ResumingPastAFinalPauseEndsTheTimeline) {
    Player p(Timeline("main", 100, {Show(0), Pause()}));
    p.At(0);
    p.At(100);
    ASSERT_TRUE(p.instance->IsPaused());
    // No key frame follows the pause, so resuming ends the timeline, with frame 0 still showing.
    p.instance->SetPaused(false);
    EXPECT_FALSE(p.instance->IsRunning());
    EXPECT_EQ(p.instance->GetCurrentFrame(), 0);
}

TEST(AnimationInstanceTest, ElapsedTimeAndRewind) {
    uitest::LogCapture log;
    auto clock = std::make_shared<ManualClock>();
    // A start other than 0 shows that elapsed time counts from the creation of the instance: 1250
    // less 1000 is 0.25 s.
    clock->now = 1000;
    auto instance = T2dAnimationInstance::Create(Timeline("main", 100, {Show(0), Show(1), Show(2)}), clock);
    clock->now = 1250;
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 0.25f);
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.25f);
    clock->now = 2000;
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.3f); // clamped to the duration
    instance->SetPaused(true);
    clock->now = 2500;
    // The pause began at 2000, so elapsed time stands at 1.0 s. Resuming at 2500 leaves out the
    // 500 ms spent paused, which makes 1.1 s at 2600.
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 1.0f);
    instance->SetPaused(false);
    clock->now = 2600;
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 1.1f);

    // A negative time is taken as 0, which is a plain restart and gives no warning.
    instance->SetElapsed(-3.0f);
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 0.0f);
    EXPECT_FALSE(log.Contains("rewinding"));
    // Elapsed time takes the value asked for, but the key frames go back to index 0 and the log
    // says so.
    instance->SetElapsed(0.5f);
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 0.5f);
    EXPECT_TRUE(log.Contains(
        "Zestbox doesn't support arbitrary time offsets within a keyframed animation; rewinding."));
    EXPECT_EQ(instance->GetKeyFrameIndex(), 0);

    // A clock that runs behind the start pulls the start back.
    clock->now = 100;
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.0f);
    instance->Update();
    EXPECT_FLOAT_EQ(instance->GetElapsed(), 0.0f);
}

TEST(AnimationInstanceTest, PausingAtClockTimeZeroIsKept) {
    // A pause that starts at time 0 must not be confused with no pause at all, which would happen
    // if 0 stood for "not paused".
    Player p(Timeline("main", 100, {Show(0), Show(1)}));
    p.instance->SetPaused(true);
    EXPECT_TRUE(p.instance->IsPaused());
    p.clock->now = 500;
    EXPECT_FLOAT_EQ(p.instance->GetElapsed(), 0.0f);
}

TEST(AnimationInstanceTest, SwitchToAnotherFileLeavesItsTexture) {
    TimelineDirectory directory;
    auto door = directory.File("door.xml");
    auto cat = directory.File("cat.xml");
    // A switch target with a file part, "cat.xml<walk>", leaves the current file; the item in
    // brackets names the timeline in the other one.
    door->Add(Timeline("main", 100, {Show(0), Switch("cat.xml<walk>")}));
    cat->Add(Timeline("walk", 100, {Show(7), Show(8)}));
    Player p(door->timelines["main"]);
    EXPECT_EQ(p.At(0), 0);
    EXPECT_FALSE(p.instance->TakePendingTexture());
    EXPECT_EQ(p.At(100), 7);
    // The instance changes timeline by itself but leaves the new file's texture for its user to
    // collect, once for each such switch.
    EXPECT_EQ(p.instance->TakePendingTexture(), cat);
    EXPECT_FALSE(p.instance->TakePendingTexture()); // taken once
    EXPECT_EQ(p.instance->GetKeyFramed(), cat->timelines["walk"]);
    // The new timeline began at the switch, at 100 ms, so its second frame is due at 200.
    EXPECT_EQ(p.At(200), 8);
}

TEST(AnimationInstanceTest, SwitchWithinTheOwner) {
    TimelineDirectory directory;
    auto door = directory.File("door.xml");
    // A bare name is looked up in the timeline's own file. The texture stays the same, so nothing
    // is left to collect.
    door->Add(Timeline("main", 100, {Show(0), Switch("open")}));
    door->Add(Timeline("open", 100, {Show(5)}));
    Player p(door->timelines["main"]);
    p.At(0);
    EXPECT_EQ(p.At(100), 5);
    EXPECT_FALSE(p.instance->TakePendingTexture());
}

// ---- Lua key frames ----------------------------------------------------------------

class AnimationLuaTest : public scripttest::WindowScriptTest {};

TEST_F(AnimationLuaTest, LuaKeyFrames) {
    struct Case {
        const char* what;
        std::shared_ptr<TKeyFramedAnimation> timeline;
        std::vector<Step> steps;
    };
    // In "b" the Lua key frame is reached at 100 and its delay lasts until 600, with frame 0 still
    // showing; the jump then leads to key frame 2, which shows frame 1 until 700. In "d" frame 5
    // takes up the default 100 ms before the next key frame. In "e" the new default of 30 ms
    // applies to both frames, so the end comes at 60.
    const Case cases[] = {
        {"a Lua key frame that sets nothing goes on at once",
         Timeline("a", 100, {Show(0), Lua("x = 1"), Show(1)}),
         {{0, 0, true}, {100, 1, true}}},
        {"delay 500 and jumpto 2 wait on the Lua key frame, then run key frame 2",
         Timeline("b", 100,
                  {Show(0), Lua("thisAnim.delay = 500; thisAnim.jumpto = 2"), Show(1), Show(2, 100)}),
         {{0, 0, true}, {100, 0, true}, {599, 0, true}, {600, 1, true}, {700, 2, true}, {800, 2, false}}},
        {"the prelude's GotoFrame with a label",
         Timeline("c", 100, {Show(0, 100, "top"), Show(1), Lua("GotoFrame('top')")}),
         {{0, 0, true}, {100, 1, true}, {200, 0, true}}},
        {"textureframe alone shows that frame for the default time",
         Timeline("d", 100, {Show(0), Lua("thisAnim.textureframe = 5"), Show(1)}),
         {{0, 0, true}, {100, 5, true}, {199, 5, true}, {200, 1, true}}},
        {"defaulttime changes the default of later frames",
         Timeline("e", 100, {Lua("thisAnim.defaulttime = 30"), Show(0), Show(1)}),
         {{0, 0, true}, {30, 1, true}, {60, 1, false}}},
        {"a negative delay counts as no wait",
         Timeline("f", 100, {Show(0), Lua("thisAnim.delay = -50"), Show(1)}),
         {{0, 0, true}, {100, 1, true}}},
        {"an unknown label starts again at key frame 0",
         Timeline("g", 100, {Show(0), Show(1), Lua("thisAnim.jumpto = 'nowhere'")}),
         {{0, 0, true}, {100, 1, true}, {200, 0, true}, {300, 1, true}}},
    };
    uitest::LogCapture log;
    for (const Case& c : cases) {
        Player player(c.timeline);
        Play(player, c.steps, c.what);
        // Matters most for the delay of -50: of the negative delays only -1 pauses, as the next
        // test shows.
        EXPECT_FALSE(player.instance->IsPaused()) << c.what;
    }
    EXPECT_TRUE(log.Contains("Frame name not found: nowhere"));
}

TEST_F(AnimationLuaTest, DelayOfMinusOnePausesUntilResumed) {
    Player p(
        Timeline("main", 100, {Show(0), Lua("thisAnim.delay = -1; thisAnim.jumpto = 3"), Show(1), Show(2)}));
    p.At(0);
    EXPECT_EQ(p.At(100), 0);
    EXPECT_TRUE(p.instance->IsPaused());
    EXPECT_EQ(p.At(900), 0);
    // The jump set along with the pause is kept until now. Key frame 3 shows frame 2, so frame 1
    // is passed over.
    p.instance->SetPaused(false);
    EXPECT_EQ(p.At(901), 2);
}

TEST_F(AnimationLuaTest, TimelineSwitchFromLuaAndTheSubroutineStack) {
    TimelineDirectory directory;
    auto door = directory.File("door.xml");
    door->Add(Timeline("main", 100, {Show(0), Lua("Gosub('blink')"), Show(1)}));
    door->Add(Timeline("blink", 100, {Show(9), Lua("Returnsub()")}));
    Player p(door->timelines["main"]);
    // The subroutine shows frame 9 from 100 to 200. Returning goes on after the Lua key frame that
    // called it; going back to that key frame itself would call the subroutine again without end.
    Play(p, {{0, 0, true}, {100, 9, true}, {200, 1, true}, {300, 1, false}}, "gosub");

    // The prelude's plain switch lands on the other timeline at the frame asked for.
    door->Add(Timeline("walk", 100, {Show(0), Lua("GotoTimeline('open', 1)")}));
    door->Add(Timeline("open", 100, {Show(5), Show(6)}));
    Player walk(door->timelines["walk"]);
    Play(walk, {{0, 0, true}, {100, 6, true}, {200, 6, false}}, "goto timeline");
}

TEST_F(AnimationLuaTest, NamesReachLuaAsValues) {
    TimelineDirectory directory;
    // The quotes, brackets and Lua statement in these two names would end a string early if they
    // were pasted into source text. They must arrive in Lua unchanged, and gHacked must stay
    // unset.
    auto file = directory.File("it's]].xml");
    file->Add(Timeline("main' ; gHacked = true ; x='", 100,
                       {Lua("gSeen = thisAnim.current.a; gKf = thisAnim.current.kf")}));
    Player p(file->timelines.begin()->second);
    p.At(0);
    EXPECT_EQ(G("gSeen"), "it's]].xml<main' ; gHacked = true ; x='>");
    EXPECT_EQ(G("gKf"), "0");
    EXPECT_EQ(G("gHacked"), "");
}

TEST_F(AnimationLuaTest, EachInstanceOwnsOneEntryUntilItGoes) {
    // Both players share one timeline, so whatever differs between their entries belongs to the
    // instance and not to the timeline.
    auto timeline = Timeline("main", 100, {Lua("gLast = thisAnim"), Show(0)});
    Player a(timeline), b(timeline);
    ASSERT_NE(a.instance->GetLuaKey(), b.instance->GetLuaKey());
    a.At(0);
    b.At(0);
    // Copied now, because the key is still needed after the instance has been destroyed below.
    const std::string keyA = a.instance->GetLuaKey().c_str();
    const std::string keyB = b.instance->GetLuaKey().c_str();
    EXPECT_EQ(keyA.rfind("0x", 0), 0u);
    EXPECT_GE(keyA.size(), 10u);
    EXPECT_EQ(Run("return type(gAnimData['" + keyA + "'].stack)"), "table");
    EXPECT_EQ(Run("return gAnimData['" + keyB + "'].defaultframetime"), "-2");
    // b was updated last, so the global holds b's table: thisAnim is the entry itself and not a
    // copy.
    EXPECT_EQ(Run("return gLast == gAnimData['" + keyB + "']"), "true");
    // Drops the last reference to the first instance. Its entry must go with it, while b's stays
    // although the two share a timeline.
    a.instance.reset();
    EXPECT_EQ(Run("return gAnimData['" + keyA + "']"), "nil");
    EXPECT_EQ(Run("return type(gAnimData['" + keyB + "'])"), "table");
}

} // namespace
