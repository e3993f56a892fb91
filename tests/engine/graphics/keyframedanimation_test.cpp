#include "engine/graphics/keyframedanimation.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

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
    EXPECT_EQ(t.KeyFrameTime(*t.GetKeyFrame(5), kKeyFrameTimeDefault), 0);
    EXPECT_EQ(t.ResolveFrameTime(kKeyFrameTimeDefault, 30), 30);
    EXPECT_EQ(t.ResolveFrameTime(kKeyFrameTimePause, 30), 0);
    t.SetDefaultFrameTime(250);
    EXPECT_FLOAT_EQ(t.GetDuration(), 0.5f);

    EXPECT_TRUE(t.IsKindOf(T2dAnimation::GetClassId()));
    EXPECT_TRUE(t.IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(t.GetOwner());
}

} // namespace
