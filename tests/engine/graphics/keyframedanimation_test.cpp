/*
 * Checks how a key-framed animation turns its list of key frames into playing time and jump
 * targets. A frame's stored time is first resolved against a caller's default and then the
 * animation's own; the duration sums the resolved times of shown and time-only frames, in seconds.
 * Jump labels are rewritten into positions inside the jump's argument, from which the leading
 * number can be read back. Most cases build their animation through the shared test kit, while the
 * last one appends frames by hand and resolves the jumps itself.
 */
#include "engine/graphics/keyframedanimation.h"
#include "tests/engine/graphics/animationtestkit.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using namespace animtest;

TEST(KeyFramedAnimationTest, DurationCountsShownTime) {
    struct Case {
        const char* what;
        std::shared_ptr<TKeyFramedAnimation> timeline;
        float seconds;
    } cases[] = {
        {"three default frames", Timeline("a", 100, {Show(0), Show(1), Show(2)}), 0.3f},
        {"pause adds nothing", Timeline("b", 100, {Show(0), Pause(), Show(1)}), 0.2f},
        {"time 0 counts 0", Timeline("c", 100, {Show(0, 0), Wait(250)}), 0.25f},
        {"commands and comments count 0", Timeline("d", 100, {Show(0), Comment("x"), Lua("y"), Jump("0")}),
         0.1f},
        // A negative time other than the two special ones counts 0.
        {"negative time", Timeline("e", 100, {Show(0, -7), Show(1, 40)}), 0.04f},
        {"negative default", Timeline("f", -5, {Show(0), Show(1, 40)}), 0.04f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.timeline->GetDuration(), c.seconds) << c.what;

    // The new default reaches frames that already exist, because they store the "use the default"
    // marker and not a copied time: 2 frames of 30 ms give 0.06 s.
    auto timeline = Timeline("g", 100, {Show(0), Show(1)});
    timeline->SetDefaultFrameTime(30);
    EXPECT_FLOAT_EQ(timeline->GetDuration(), 0.06f);
}

// Resolution falls through two levels: the default marker takes the caller's default, and if that
// is the marker too, the animation's own 80. A pause and any other negative result become 0, so a
// passed default of -9 yields 0 and not 80.
TEST(KeyFramedAnimationTest, TimeResolution) {
    auto timeline = Timeline("main", 80, {});
    struct Case {
        int32_t time, defaultTime, expected;
    } cases[] = {
        {kKeyFrameTimePause, 30, 0},
        {kKeyFrameTimeDefault, 30, 30},
        {kKeyFrameTimeDefault, kKeyFrameTimeDefault, 80},
        {120, 30, 120},
        {0, 30, 0},
        {-3, 30, 0},
        {kKeyFrameTimeDefault, -9, 0},
        {INT32_MIN, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeline->ResolveFrameTime(c.time, c.defaultTime), c.expected)
            << c.time << " " << c.defaultTime;

    EXPECT_EQ(timeline->KeyFrameTime(Jump("0"), 30), 0);
    EXPECT_EQ(timeline->KeyFrameTime(Switch("x"), 30), 0);
    EXPECT_EQ(timeline->KeyFrameTime(Lua("x"), 30), 0);
    // A comment frame still resolves a time here, although the duration leaves it out. Summing
    // this method over the frames would therefore not give the duration.
    EXPECT_EQ(timeline->KeyFrameTime(Comment("x"), 30), 30);
    EXPECT_EQ(timeline->KeyFrameTime(Wait(7), 30), 7);
}

TEST(KeyFramedAnimationTest, JumpLabelsResolveToPositions) {
    // The capture starts before the timeline is built, so a message logged during building is not
    // missed.
    uitest::LogCapture log;
    auto timeline = Timeline("main", 50,
                             {Show(0, kKeyFrameTimeDefault, "start"), Show(1),
                              Show(2, kKeyFrameTimeDefault, "loop"), Show(3, kKeyFrameTimeDefault, "loop"),
                              Jump("loop"), Jump("5"), Jump("5x"), Jump("nowhere")});
    EXPECT_EQ(timeline->FindKeyFrame("loop"), 2); // the first of two
    EXPECT_EQ(timeline->FindKeyFrame("Loop"), -1);
    // The position goes in front and the label stays behind the semicolon, so the argument still
    // shows where it came from.
    EXPECT_STREQ(timeline->GetKeyFrame(4)->argument.c_str(), "2;loop");
    EXPECT_STREQ(timeline->GetKeyFrame(5)->argument.c_str(), "5");
    // An argument that starts with a digit is taken as a position already and left untouched,
    // trailing text included.
    EXPECT_STREQ(timeline->GetKeyFrame(6)->argument.c_str(), "5x");
    EXPECT_EQ(LeadingInteger(timeline->GetKeyFrame(6)->argument), 5);
    // An unknown label falls back to position 0, the first frame, and is reported in the log.
    EXPECT_STREQ(timeline->GetKeyFrame(7)->argument.c_str(), "0;nowhere");
    EXPECT_TRUE(log.Contains("Frame name not found: nowhere"));
    // Eight frames occupy positions 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(timeline->GetKeyFrame(8), nullptr);
    EXPECT_EQ(timeline->GetKeyFrame(-1), nullptr);
}

TEST(KeyFramedAnimationTest, LeadingIntegerSaturates) {
    EXPECT_EQ(LeadingInteger("12;x"), 12);
    EXPECT_EQ(LeadingInteger(""), 0);
    EXPECT_EQ(LeadingInteger("99999999999999"), INT32_MAX);
    EXPECT_EQ(LeadingInteger("-99999999999999"), INT32_MIN);
}

TEST(KeyFramedAnimationTest, PositionsFollowAppendsAfterReading) {
    auto timeline = Timeline("main", 50, {Show(0)});
    // Reading once before the appends matters: a lookup that kept element addresses from this call
    // would fail the checks below.
    ASSERT_NE(timeline->GetKeyFrame(0), nullptr);
    // Appending can move the elements: positions must be read afresh.
    for (int i = 1; i < 100; ++i)
        timeline->GetKeyFrames().PushBack(Show(i));
    ASSERT_EQ(timeline->GetKeyFrameCount(), 100);
    EXPECT_EQ(timeline->GetKeyFrame(0)->frame, 0);
    EXPECT_EQ(timeline->GetKeyFrame(99)->frame, 99);
}

T2dKeyFrame Key(int32_t type, int32_t time, const char* name = "", const char* argument = "") {
    T2dKeyFrame k;
    k.type = type;
    k.time = time;
    k.name = name;
    k.argument = argument;
    return k;
}

TEST(KeyFramedAnimation, JumpsResolveToPositionsAndDurationSumsShownTime) {
    TKeyFramedAnimation t("main", 100);
    t.AppendKeyFrame(Key(kKeyFrameShow, kKeyFrameTimeDefault));
    t.AppendKeyFrame(Key(kKeyFrameShow, kKeyFrameTimeDefault, "loop"));
    t.AppendKeyFrame(Key(kKeyFrameShow, kKeyFrameTimePause, "loop"));
    t.AppendKeyFrame(Key(kKeyFrameTimeOnly, 0));
    t.AppendKeyFrame(Key(kKeyFrameComment, 40));
    t.AppendKeyFrame(Key(kKeyFrameLua, 70, "", "x()"));
    t.AppendKeyFrame(Key(kKeyFrameJumpTo, kKeyFrameTimeDefault, "", "5x"));
    t.AppendKeyFrame(Key(kKeyFrameJumpTo, kKeyFrameTimeDefault, "", "loop"));
    // Resolving comes after all appends so that labels can be found wherever they stand. "loop"
    // names positions 1 and 2; the first wins, giving "1;loop".
    t.ResolveJumps();

    EXPECT_EQ(t.FindKeyFrame("loop"), 1);
    EXPECT_EQ(t.FindKeyFrame("absent"), -1);
    EXPECT_EQ(t.GetKeyFrame(6)->argument, TString("5x"));
    EXPECT_EQ(t.GetKeyFrame(7)->argument, TString("1;loop"));
    EXPECT_EQ(t.GetKeyFrame(8), nullptr);
    // Two 100 ms frames; the pause, the zero-time frame, the comment and the
    // command add nothing.
    EXPECT_FLOAT_EQ(t.GetDuration(), 0.2f);
    EXPECT_EQ(t.KeyFrameTime(*t.GetKeyFrame(4), kKeyFrameTimeDefault), 40);
    // The stored 70 is ignored because the frame is a command.
    EXPECT_EQ(t.KeyFrameTime(*t.GetKeyFrame(5), kKeyFrameTimeDefault), 0);
    EXPECT_EQ(t.ResolveFrameTime(kKeyFrameTimeDefault, 30), 30);
    EXPECT_EQ(t.ResolveFrameTime(kKeyFrameTimePause, 30), 0);
    // Just the two frames at positions 0 and 1 follow the default: 2 × 250 ms is 0.5 s.
    t.SetDefaultFrameTime(250);
    EXPECT_FLOAT_EQ(t.GetDuration(), 0.5f);

    EXPECT_TRUE(t.IsKindOf(T2dAnimation::GetClassId()));
    EXPECT_TRUE(t.IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(t.GetOwner());
}

} // namespace
