#include "engine/graphics/animation.h"
#include "engine/graphics/keyframedanimation.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

// The last "<" divides the name: "a<b<c>" gives the item "c" and the file "a<b". A ">" before it
// is ordinary text, as in "a>b<c".
TEST(AngleTagTest, SplitsFileAndItem) {
    struct Case {
        const char* name;
        const char* item;
        const char* file;
    } cases[] = {
        {"door.xml<open>", "open", "door.xml"},
        {"door.xml", "", "door.xml"},
        {"a<b<c>", "c", "a<b"},
        // No ">" after the last "<": the item runs to the end of the name.
        {"door.xml<open", "open", "door.xml"},
        {"a>b<c", "c", "a>b"},
        {"<>", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ExtractAngleTag(c.name).c_str(), c.item) << c.name;
        EXPECT_STREQ(AssetNameBeforeItem(c.name).c_str(), c.file) << c.name;
    }
}

// Stands for another animation, as a proxy of a loaded one would.
class Standing : public TAnimation {
public:
    explicit Standing(std::shared_ptr<TAnimation> target) : TAnimation("proxy"), target(std::move(target)) {}
    std::shared_ptr<TAnimation> GetTarget() const override { return target; }
    float GetDuration() const override { return 0.0f; }
    std::shared_ptr<TAnimation> target;
};

TEST(AnimationClassTest, ClassTestsFollowTheHierarchyAndTheTarget) {
    auto timeline = std::make_shared<TKeyFramedAnimation>("main", 50);
    EXPECT_TRUE(timeline->IsKindOf(TKeyFramedAnimation::GetClassId()));
    EXPECT_TRUE(timeline->IsKindOf(T2dAnimation::GetClassId()));
    EXPECT_TRUE(timeline->IsKindOf(TAnimation::GetClassId()));
    EXPECT_TRUE(timeline->IsKindOf(TAsset::TypeId()));
    EXPECT_STREQ(timeline->GetClassName(), "TKeyFramedAnimation");

    // The proxy is no T2dAnimation itself. IsKindOf says yes because it also asks the target,
    // while IsAsset looks at the proxy alone.
    Standing proxy(timeline);
    EXPECT_TRUE(proxy.IsKindOf(T2dAnimation::GetClassId()));
    EXPECT_FALSE(proxy.IsAsset(T2dAnimation::GetClassId()));
    // Without a target, IsKindOf has only the proxy's own class to go by.
    Standing empty(nullptr);
    EXPECT_FALSE(empty.IsKindOf(T2dAnimation::GetClassId()));
}

} // namespace
