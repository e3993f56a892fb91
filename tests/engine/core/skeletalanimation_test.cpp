/*
 * Checks skeletal animations: sampling channels by key and time, looking up channels by bone,
 * dropping malformed ones, saving and rebuilding, and playing through an instance on a clock.
 * Channel builds keys whose values follow from their index, so a sampled translation tells both
 * the channel and the position between keys. Messages go through
 * BuildSkeletalAnimationFromMessage, which also puts the result in the asset manager if there is
 * one to hold it. TStandIn covers animations that merely lead to another.
 */
#include "engine/core/skeletalanimation.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "tests/support/platformtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using ZbProtoBuf::SkeletalAnimation;
using TChannel = TSkeletalAnimation::TChannel;

constexpr float kPi = 3.14159265358979f;

// Rotation about z by the angle (radians).
TVec4 AboutZ(float angle) {
    // A quaternion holds half the angle: for 90 degrees, z and w are both sin 45 = cos 45, about
    // 0.7071.
    return TVec4(0, 0, std::sin(angle / 2), std::cos(angle / 2));
}

// Key k: rotation k * 30 degrees about z, translation (base + k, 0, 0), scale (1 + k, 1, 1).
TChannel Channel(const char* key, int keys, float base = 0.0f) {
    TChannel channel;
    channel.key = key;
    // All three lists get the same length, which is what a well-formed channel needs. With four
    // keys and base 0 the last key is 90 degrees, translation 3 and scale 4.
    for (int k = 0; k < keys; ++k) {
        channel.rotations.push_back(AboutZ(static_cast<float>(k) * kPi / 6));
        channel.translations.emplace_back(base + static_cast<float>(k), 0.0f, 0.0f);
        channel.scales.emplace_back(1.0f + static_cast<float>(k), 1.0f, 1.0f);
    }
    return channel;
}

TEST(SkeletalAnimationTest, SamplesBetweenAndAtKeys) {
    // The one-key channel comes first: the key count is that of "arm".
    const TSkeletalAnimation animation(
        "walk", {Channel("one", 1, 7), Channel("arm", 4), Channel("short", 2, 10), Channel("twin", 2, 100),
                 Channel("twin", 2, 200)},
        2.0f);
    // Four keys over 2 seconds give 2 keys a second, half a second apart. The last key therefore
    // lies at 1.5 seconds, not at the end of the duration.
    EXPECT_EQ(animation.GetKeyCount(), 4);
    EXPECT_FLOAT_EQ(animation.GetFrameRate(), 2.0f);
    EXPECT_FLOAT_EQ(animation.GetDuration(), 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* key;
        float time;
        float translationX;
        float scaleX;
        float angle; // of the sampled rotation about z, degrees
    };
    // At 0.75 s "arm" is at key 0.75 * 2 = 1.5, halfway between keys 1 and 2: translation 1.5,
    // scale 2.5, 45 degrees. At 1.9 s it is past key 3 and holds that key instead of wrapping to
    // the start; negative and NaN times give key 0. "short" uses the same spacing, so at 1.2 s it
    // has long reached its own last key. "twin" shows that the first of two equal keys wins.
    const Case cases[] = {
        {"arm", 0.0f, 0.0f, 1.0f, 0.0f},      {"arm", 0.75f, 1.5f, 2.5f, 45.0f},  {"arm", 1.5f, 3.0f, 4.0f, 90.0f},
        {"arm", 1.9f, 3.0f, 4.0f, 90.0f},     {"arm", 9.0f, 3.0f, 4.0f, 90.0f},   {"arm", -1.0f, 0.0f, 1.0f, 0.0f},
        {"arm", nan, 0.0f, 1.0f, 0.0f},       {"one", 1.3f, 7.0f, 1.0f, 0.0f},    {"short", 0.25f, 10.5f, 1.5f, 15.0f},
        {"short", 1.2f, 11.0f, 2.0f, 30.0f},  {"twin", 0.25f, 100.5f, 1.5f, 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.time));
        TVec4 rotation;
        TVec3 translation;
        TVec3 scale;
        ASSERT_TRUE(animation.Sample(c.key, c.time, rotation, translation, scale));
        EXPECT_NEAR(translation.x, c.translationX, 1e-5f);
        EXPECT_NEAR(scale.x, c.scaleX, 1e-5f);
        // The expected angle is turned into a quaternion and its z and w are compared directly, so
        // a result of the opposite sign would fail although it is the same rotation.
        const TVec4 expected = AboutZ(c.angle * kPi / 180);
        EXPECT_NEAR(rotation.z, expected.z, 1e-5f);
        EXPECT_NEAR(rotation.w, expected.w, 1e-5f);
    }

    // No channel: false, and the results stay as they were.
    TVec4 rotation(9, 9, 9, 9);
    TVec3 translation(9, 9, 9);
    TVec3 scale(9, 9, 9);
    EXPECT_FALSE(animation.Sample("leg", 0.5f, rotation, translation, scale));
    EXPECT_EQ(translation, TVec3(9, 9, 9));
    EXPECT_EQ(scale, TVec3(9, 9, 9));
    EXPECT_EQ(rotation.w, 9.0f);
}

// Bones find their channel by key among many: the first of a repeated key,
// none for a key no channel has, and keys compared as texts up to a zero
// byte, as a comparison of them reads.
TEST(SkeletalAnimationTest, EachBoneFindsTheFirstChannelOfItsKey) {
    std::vector<TChannel> channels;
    // Each channel's base is its own number, so the translation at key 0 names the channel that
    // was found.
    for (int i = 0; i < 300; ++i)
        channels.push_back(Channel(TString::Format("n%d", i).c_str(), 2, static_cast<float>(i)));
    // Repeats "n7" with another base: a look-up that let later entries replace earlier ones would
    // give 1000 instead of 7.
    channels.push_back(Channel("n7", 2, 1000.0f));
    TChannel zero = Channel("", 2, 2000.0f);
    // The length is passed because the text has a zero byte inside it. Compared up to that byte it
    // equals "z", so it comes before the plain "z" below and wins with 2000.
    zero.key = TString("z\0tail", 6);
    channels.push_back(zero);
    channels.push_back(Channel("z", 2, 3000.0f));
    channels.push_back(Channel("", 2, 4000.0f));
    const TSkeletalAnimation animation("walk", channels, 1.0f);

    const struct Case {
        TString bone;
        bool found;
        float translationX; // at key 0
    } cases[] = {
        {"n0", true, 0.0f},        {"n7", true, 7.0f},          {"n299", true, 299.0f},
        {"n300", false, 0.0f},     {"N7", false, 0.0f},         {"z", true, 2000.0f},
        {TString("z\0other", 7), true, 2000.0f}, {"", true, 4000.0f},
    };
    for (const Case& c : cases) {
        TVec4 rotation(9, 9, 9, 9);
        // The -1 marks a result that wasn't written, which is what the check expects for a bone
        // without a channel.
        TVec3 translation(-1, -1, -1), scale;
        EXPECT_EQ(animation.Sample(c.bone, 0.0f, rotation, translation, scale), c.found) << c.bone.c_str();
        EXPECT_FLOAT_EQ(translation.x, c.found ? c.translationX : -1.0f) << c.bone.c_str();
    }
}

TEST(SkeletalAnimationTest, DurationWithoutFiniteFrameRateSamplesTheFirstKey) {
    const float inf = std::numeric_limits<float>::infinity();
    // Four keys divided by these durations would give a rate that is infinite, -4, NaN and 0 in
    // turn. For an infinite duration and time even the product 0 * infinity is NaN, which is no
    // usable key index. Each pair must end at key 0.
    for (float duration : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), inf}) {
        SCOPED_TRACE(duration);
        const TSkeletalAnimation animation("a", {Channel("arm", 4)}, duration);
        for (float time : {0.0f, 0.5f, 3.0f, inf}) {
            TVec4 rotation;
            // Starts away from zero, so that a translation of 0 proves the first key was written.
            TVec3 translation(9, 9, 9);
            TVec3 scale;
            ASSERT_TRUE(animation.Sample("arm", time, rotation, translation, scale));
            EXPECT_EQ(translation, TVec3(0, 0, 0));
        }
    }
    // No channel with two keys: no spacing at all.
    EXPECT_EQ(TSkeletalAnimation("a", {Channel("one", 1)}, 2.0f).GetKeyCount(), 0);
}

// Takes the three counts separately to allow lists of unequal length. Rotations are all the
// identity and scales all 1, since the lengths are what matter here.
void AddKeys(SkeletalAnimation::AnimationChannel& channel, int rotations, int translations, int scales) {
    for (int i = 0; i < rotations; ++i) {
        auto* value = channel.add_rotations()->mutable_value();
        value->set_x(0);
        value->set_y(0);
        value->set_z(0);
        value->set_w(1);
    }
    for (int i = 0; i < translations; ++i) {
        auto* t = channel.add_translations();
        t->set_x(static_cast<float>(i));
        t->set_y(0);
        t->set_z(0);
    }
    for (int i = 0; i < scales; ++i) {
        auto* s = channel.add_scales();
        s->set_x(1);
        s->set_y(1);
        s->set_z(1);
    }
}

TEST(SkeletalAnimationTest, MalformedChannelsAreLeftOut) {
    struct Case {
        const char* key;
        int rotations, translations, scales;
        bool kept;
    };
    // A channel is kept if it has at least one rotation and no fewer translations and scales than
    // rotations. Three rotations with one translation fail, while 2, 5 and 4 pass with keys to
    // spare.
    const Case cases[] = {
        {"none", 0, 2, 2, false},     {"fewTranslations", 3, 1, 3, false}, {"fewScales", 3, 3, 2, false},
        {"extraKeys", 2, 5, 4, true}, {"whole", 2, 2, 2, true},
    };
    SkeletalAnimation message;
    message.set_name("bad");
    message.set_duration(1.0f);
    for (const Case& c : cases) {
        auto* channel = message.add_channels();
        channel->set_bone_name(c.key);
        AddKeys(*channel, c.rotations, c.translations, c.scales);
    }
    // Starts before the build, so that the warnings given while building are caught.
    test::LogCapture log;
    const auto animation = BuildSkeletalAnimationFromMessage("models/m", message);
    ASSERT_TRUE(animation);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TVec4 rotation;
        TVec3 translation;
        TVec3 scale;
        // The same flag decides both checks: a dropped channel can't be sampled and has a warning,
        // a kept one can be sampled and has none.
        EXPECT_EQ(animation->Sample(c.key, 0.9f, rotation, translation, scale), c.kept);
        EXPECT_EQ(log.Contains(std::string("Warning: animation channel ") + c.key + " has"), !c.kept) << log.Text();
    }
    // Every kept list is cut to the rotations: saving writes no extra key.
    SkeletalAnimation saved;
    animation->SaveToMessage(saved);
    // The kept channels stay in message order, so index 0 is "extraKeys", whose 5 translations and
    // 4 scales are down to 2 each.
    ASSERT_EQ(saved.channels_size(), 2);
    EXPECT_EQ(saved.channels(0).translations_size(), 2);
    EXPECT_EQ(saved.channels(0).scales_size(), 2);

    // Channels handed to the constructor are held to the same rule.
    TChannel shortScales = Channel("arm", 3);
    shortScales.scales.pop_back();
    // Three rotations with two scales break the rule, and so does the empty channel, which has no
    // rotation at all.
    const TSkeletalAnimation direct("direct", {shortScales, TChannel{}}, 1.0f);
    EXPECT_TRUE(direct.GetChannels().empty());
}

TEST(SkeletalAnimationTest, RoundTripAndCache) {
    const TSkeletalAnimation original("run", {Channel("arm", 3), Channel("leg", 1, 4)}, 1.5f);
    SkeletalAnimation message;
    original.SaveToMessage(message);
    SkeletalAnimation reread;
    // Goes through bytes, so that what is checked is the stored form and not just the message in
    // memory.
    ASSERT_TRUE(reread.ParseFromString(message.SerializeAsString()));
    EXPECT_EQ(reread.name(), "run");
    EXPECT_FLOAT_EQ(reread.duration(), 1.5f);

    // Must exist before the build, which enters the animation under the file name with its own
    // name in angle brackets.
    TAssetManager manager;
    const auto animation = BuildSkeletalAnimationFromMessage("models/m", reread);
    ASSERT_TRUE(animation);
    EXPECT_EQ(manager.Find("models/m<run>"), animation);
    // Already loaded when built, with no loader involved; Process then simply succeeds.
    EXPECT_EQ(animation->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(animation->Process());
    ASSERT_EQ(animation->GetChannels().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const TChannel& a = original.GetChannels()[i];
        const TChannel& b = animation->GetChannels()[i];
        EXPECT_EQ(a.key.Compare(b.key), 0);
        ASSERT_EQ(a.rotations.size(), b.rotations.size());
        for (std::size_t k = 0; k < a.rotations.size(); ++k) {
            // Exact comparison: floats are stored as they are, so nothing may change on the way
            // through.
            EXPECT_EQ(a.rotations[k].z, b.rotations[k].z);
            EXPECT_EQ(a.rotations[k].w, b.rotations[k].w);
            EXPECT_EQ(a.translations[k], b.translations[k]);
            EXPECT_EQ(a.scales[k], b.scales[k]);
        }
    }
}

// Stands for another animation, as proxies do.
class TStandIn : public TAnimation {
public:
    // Inside the initializer, the moved target is the parameter, which hides the member of the
    // same name.
    explicit TStandIn(std::shared_ptr<TAnimation> target) : TAnimation("standIn"), target(std::move(target)) {}
    std::shared_ptr<TAnimation> GetTarget() const override { return target; }
    float GetDuration() const override { return 0.0f; }
    bool Process() override { return true; }

private:
    std::shared_ptr<TAnimation> target;
};

TEST(SkeletalAnimationTest, KindsAndProxies) {
    const auto skeletal = std::make_shared<TSkeletalAnimation>("s", std::vector<TChannel>{}, 1.0f);
    EXPECT_STREQ(skeletal->GetClassName(), "TSkeletalAnimation");
    for (TClassId id : {TSkeletalAnimation::GetClassId(), T3dAnimation::GetClassId(), TAnimation::GetClassId(),
                        TAsset::TypeId()})
        EXPECT_TRUE(skeletal->IsKindOf(id));
    EXPECT_FALSE(skeletal->IsKindOf(T2dAnimation::GetClassId()));

    EXPECT_EQ(Get3dAnimation(skeletal), skeletal);
    EXPECT_EQ(Get3dAnimation(std::make_shared<TStandIn>(std::make_shared<TStandIn>(skeletal))), skeletal);
    EXPECT_FALSE(Get3dAnimation(std::make_shared<TStandIn>(nullptr)));
    EXPECT_FALSE(Get3dAnimation(nullptr));
    // TStandIn derives from plain TAnimation, so the kind test can say yes only by asking the
    // target.
    EXPECT_TRUE(std::make_shared<TStandIn>(skeletal)->IsKindOf(T3dAnimation::GetClassId()));
}

TEST(SkeletalAnimationTest, InstanceKeepsItsWeightAndClampedTime) {
    const auto animation = std::make_shared<TSkeletalAnimation>("s", std::vector<TChannel>{Channel("a", 2)}, 2.0f);
    const auto clock = CreateClock();
    const auto instance = T3dAnimationInstance::Create(animation, clock, 0.25f);
    EXPECT_FLOAT_EQ(instance->GetWeight(), 0.25f);
    // Weights aren't limited to 1; 3 is kept as given.
    instance->SetWeight(3.0f);
    EXPECT_FLOAT_EQ(instance->GetWeight(), 3.0f);
    EXPECT_FLOAT_EQ(T3dAnimationInstance::Create(animation, clock)->GetWeight(), 1.0f);
    // The clock counts in milliseconds and the instance in seconds, so 750 becomes 0.75. At 5000
    // the time stops at the duration of 2 seconds.
    clock->SetTime(750);
    EXPECT_FLOAT_EQ(instance->GetTime(), 0.75f);
    clock->SetTime(5000);
    EXPECT_FLOAT_EQ(instance->GetTime(), 2.0f);
    EXPECT_EQ(instance->GetAnimation(), animation);
}

} // namespace
} // namespace ZB50
