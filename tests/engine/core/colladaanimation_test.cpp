/*
 * Feeds small COLLADA documents, put together from strings, through the reader and checks the
 * skeletal animations that come out. After each Read a test looks at items.animations, at ok and,
 * where a refusal is expected, at the captured log. The tests cover how libraries and channels map
 * to animations, which channels are dropped while the document still loads, which accessor numbers
 * fail it with a line, and how a matrix key splits into translation, scale and rotation.
 */
#include "engine/core/colladareader.h"
#include "engine/core/skeletalanimation.h"
#include "engine/platform/quat.h"
#include "tests/engine/core/colladareadtest.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

// One call makes one library, so the number of calls decides how many libraries the document
// holds.
std::string Animations(const std::string& animations) {
    return "<library_animations>" + animations + "</library_animations>";
}

// The channel of the one animation, which must have one.
class ColladaAnimationTest : public ColladaReadTest {
protected:
    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. The
    // result can therefore be null, when nothing was read or the asset is no TSkeletalAnimation,
    // and callers assert on it before use.
    std::shared_ptr<TSkeletalAnimation> OneAnimation(const std::string& body, const std::string& asset = "") {
        EXPECT_TRUE(Read(Document(body, asset)));
        EXPECT_TRUE(ok);
        EXPECT_EQ(items.animations.size(), 1u);
        return items.animations.empty() ? nullptr
                                        : std::dynamic_pointer_cast<TSkeletalAnimation>(items.animations[0]);
    }
};

void ExpectVec(const TVec3& v, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST_F(ColladaAnimationTest, AnimationsOfALibraryMergeIntoOne) {
    // Both animation elements end up in one asset with a channel for each target, in document
    // order. The key is the target up to the slash: hip from hip/transform, knee from knee/matrix.
    // The channels end at 2 and 1.5, and the duration is the later of the two.
    auto animation =
        OneAnimation(Animations(Animation("a", "hip/transform", "0 0.5 2", 3, {TMat4(), TMat4(), TMat4()}) +
                                Animation("b", "knee/matrix", "0 1.5", 2, {TMat4(), Translation(0, 1, 0)})));
    ASSERT_NE(animation, nullptr);
    EXPECT_STREQ(animation->GetName().c_str(), "animation");
    // Only the last time counts: keys are spaced evenly.
    EXPECT_FLOAT_EQ(animation->GetDuration(), 2.0f);
    const auto& channels = animation->GetChannels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_STREQ(channels[0].key.c_str(), "hip");
    EXPECT_EQ(channels[0].rotations.size(), 3u);
    EXPECT_STREQ(channels[1].key.c_str(), "knee");
    ASSERT_EQ(channels[1].translations.size(), 2u);
    ExpectVec(channels[1].translations[1], 0, 1, 0, "knee key 1");
}

TEST_F(ColladaAnimationTest, EveryLibraryMakesItsOwnAnimation) {
    const std::string one = Animations(Animation("a", "hip/transform", "0 1", 2, {TMat4(), TMat4()}));
    const std::string two = Animations(Animation("b", "knee/transform", "0 3", 2, {TMat4(), TMat4()}));
    ASSERT_TRUE(Read(Document(one + two)));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.animations.size(), 2u);
    for (const auto& animation : items.animations)
        EXPECT_STREQ(animation->GetName().c_str(), "animation");
    // Both assets have the same name, so their order tells them apart: the second comes from the
    // times 0 and 3.
    EXPECT_FLOAT_EQ(items.animations[1]->GetDuration(), 3.0f);
}

// Each case spoils one thing about a channel. A skipped channel is no failure: ok stays true and
// the library, left without channels, makes no animation.
TEST_F(ColladaAnimationTest, ChannelsThatAreNoWholeMatrixOfWellFormedKeysAreSkipped) {
    const std::vector<TMat4> keys = {TMat4(), TMat4()};
    // A time source "t" of one key and a value source of 12 values per key.
    const std::string oneTime = Source("short-time", "0", 1, "T");
    // This accessor is sound in itself, as 2 elements of stride 12 fill the 24 values exactly. It
    // is the channel that falls away, because a key has to be a whole matrix of 16 values.
    const std::string twelve =
        "<source id=\"twelve\"><float_array id=\"twelve-array\" count=\"24\">" +
        std::string("1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1 0") +
        "</float_array><technique_common><accessor source=\"#twelve-array\" count=\"2\" stride=\"12\">"
        "<param name=\"M\" type=\"float3x4\"/></accessor></technique_common></source>";
    // The param has a type but no name, and an unnamed param selects none of the values.
    const std::string unnamed = MatrixSource("unnamed", keys, "type=\"float4x4\"");
    // Makes a sampler and a channel that reads it into hip/transform. An empty in or out leaves
    // that input away, which the cases without an input or output rely on.
    const auto sampled = [](const std::string& id, const std::string& in, const std::string& out) {
        return "<sampler id=\"" + id + "\">" +
               (in.empty() ? "" : "<input semantic=\"INPUT\" source=\"#" + in + "\"/>") +
               (out.empty() ? "" : "<input semantic=\"OUTPUT\" source=\"#" + out + "\"/>") +
               "</sampler><channel source=\"#" + id + "\" target=\"hip/transform\"/>";
    };
    const std::pair<const char*, std::string> cases[] = {
        {"one matrix element", Animation("a", "node/transform(0)(3)", "0 1", 2, keys)},
        {"a translate element", Animation("a", "node/translate", "0 1", 2, keys)},
        {"no target", "<animation><channel source=\"#s\"/></animation>"},
        {"missing sampler", "<animation><channel source=\"#nowhere\" target=\"hip/transform\"/></animation>"},
        {"no input", "<animation>" + MatrixSource("k", keys) + sampled("s", "", "k") + "</animation>"},
        {"no output", "<animation>" + oneTime + sampled("s", "short-time", "") + "</animation>"},
        {"fewer values than times", "<animation>" + Source("t3", "0 1 2", 3, "T") + MatrixSource("k", keys) +
                                        sampled("s", "t3", "k") + "</animation>"},
        {"twelve values a key", "<animation>" + Source("t2", "0 1", 2, "T") + twelve +
                                    sampled("s", "t2", "twelve") + "</animation>"},
        {"no named value", "<animation>" + Source("t2", "0 1", 2, "T") + unnamed +
                               sampled("s", "t2", "unnamed") + "</animation>"},
        {"no time", "<animation>" + Source("t0", "", 0, "T") + MatrixSource("k", keys) +
                        sampled("s", "t0", "k") + "</animation>"},
    };
    for (const auto& [name, animation] : cases) {
        ASSERT_TRUE(Read(Document(Animations(animation)))) << name;
        EXPECT_TRUE(ok) << name;
        EXPECT_TRUE(items.animations.empty()) << name;
    }
}

// A channel finds its sampler among many siblings by id: the first of an id
// given twice, none for an id that is missing.
TEST_F(ColladaAnimationTest, ChannelsFindTheFirstSamplerOfTheirId) {
    // The two sources differ only in the sign of y, so the translation checked at the end tells
    // which sampler of id s was used.
    std::string body = "<animation>" + Source("t", "0", 1, "T") +
                       MatrixSource("up", {Translation(0, 1, 0)}) + MatrixSource("down", {Translation(0, -1, 0)});
    // The ids s0 to s99 all begin with the wanted id s, so only a match of the whole id finds the
    // right sampler behind them.
    for (int i = 0; i < 100; ++i)
        body += "<sampler id=\"s" + std::to_string(i) + "\"/>";
    body += "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" "
            "source=\"#up\"/></sampler><sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/>"
            "<input semantic=\"OUTPUT\" source=\"#down\"/></sampler>";
    // These channels target hip and the good one targets knee: a single channel with the key knee
    // shows that none of them found a sampler.
    for (int i = 0; i < 100; ++i)
        body += "<channel source=\"#missing\" target=\"hip/transform\"/>";
    body += "<channel source=\"#s\" target=\"knee/transform\"/></animation>";
    auto animation = OneAnimation(Animations(body));
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->GetChannels().size(), 1u);
    EXPECT_STREQ(animation->GetChannels()[0].key.c_str(), "knee");
    ExpectVec(animation->GetChannels()[0].translations[0], 0, 1, 0, "the first sampler of id s");
}

// An accessor's numbers are unsigned in the format. A negative one, or an
// element whose last selected value lies past the array (a huge count that a
// negative offset cancels included), refuses the accessor with a line before
// anything is read or allocated from it: no key list of 2^31 matrices.
TEST_F(ColladaAnimationTest, AccessorsReachingOutsideTheirArraysAreRefusedWithALine) {
    // The document itself is sound with sound numbers.
    ASSERT_TRUE(Read(AccessorNumbersDocument("2", "0", "16")));
    // With count 2, offset 0 and stride 16 the second matrix ends at index 0 + 16 + 15 = 31, the
    // last of the 32 values.
    EXPECT_TRUE(ok) << log.Text();
    EXPECT_EQ(items.animations.size(), 1u);

    // The last index is offset + (count - 1) * stride, plus 15 for the matrix accessor and 0 for
    // the time accessor. Count 2147483647 with offset 0 and stride 1 gives 2147483661 and
    // 2147483646. With all three at 2147483647 the sum needs 64 bits.
    const struct Case {
        const char* count;
        const char* offset;
        const char* stride;
        // The refusal of the time accessor (none when empty), then the key
        // accessor's.
        std::string timeLine;
        // Filled in every case. In the last one the time accessor is still whole, as its second
        // element lies at 1 + 16 = 17, while the matrix reaches 1 + 16 + 15 = 32.
        std::string keyLine;
    } cases[] = {
        {"2147483647", "-2147483646", "1", "offset -2147483646 is negative", "offset -2147483646 is negative"},
        {"-2147483646", "2147483647", "1", "count -2147483646 is negative", "count -2147483646 is negative"},
        {"2147483647", "2147483646", "-1", "stride -1 is negative", "stride -1 is negative"},
        {"2147483647", "-2147483648", "1", "offset -2147483648 is negative", "offset -2147483648 is negative"},
        {"134217728", "-2147483632", "16", "offset -2147483632 is negative", "offset -2147483632 is negative"},
        {"-1", "0", "16", "count -1 is negative", "count -1 is negative"},
        {"2", "-1", "16", "offset -1 is negative", "offset -1 is negative"},
        {"2147483647", "0", "1", "its last element ends at index 2147483646, past an array of 32 values",
         "its last element ends at index 2147483661, past an array of 32 values"},
        {"2", "2147483647", "16", "its last element ends at index 2147483663, past an array of 32 values",
         "its last element ends at index 2147483678, past an array of 32 values"},
        {"2147483647", "2147483647", "2147483647", "its last element ends at index 4611686014132420609, past an array of 32 values",
         "its last element ends at index 4611686014132420624, past an array of 32 values"},
        {"1000000000", "0", "16", "its last element ends at index 15999999984, past an array of 32 values",
         "its last element ends at index 15999999999, past an array of 32 values"},
        // One value past: the second key's last value is the array's 33rd.
        {"2", "1", "16", "", "its last element ends at index 32, past an array of 32 values"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.count) + " " + c.offset + " " + c.stride;
        log.Clear();
        ASSERT_TRUE(Read(AccessorNumbersDocument(c.count, c.offset, c.stride))) << name;
        EXPECT_FALSE(ok) << name;
        EXPECT_TRUE(items.animations.empty()) << name;
        // An empty timeLine leaves a search text that ends at "refused: ", so the expected count
        // of 0 rules out any refusal of the time accessor.
        EXPECT_EQ(log.Count("Collada models/robot: accessor of \"a-time\" refused: " + c.timeLine),
                  c.timeLine.empty() ? 0 : 1)
            << name << "\n"
            << log.Text();
        EXPECT_EQ(log.Count("Collada models/robot: accessor of \"a-keys\" refused: " + c.keyLine), 1)
            << name << "\n"
            << log.Text();
    }
}

TEST_F(ColladaAnimationTest, KeysSplitIntoTranslationScaleAndRotation) {
    // Uniform scale 2 with a quarter turn about z; scales 1, 2, 3 alone.
    TMat4 turned = TurnZ(90, 1, 2, 3);
    // Row and column 3 are left out, so the translation 1, 2, 3 is not doubled and the unit of
    // 0.01 alone turns it into 0.01, 0.02, 0.03.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            turned.m[r][c] *= 2.0f;
    TMat4 stretched = Translation(0, 0, 0);
    stretched.m[0][0] = 1;
    stretched.m[1][1] = 2;
    stretched.m[2][2] = 3;
    auto animation = OneAnimation(Animations(Animation("a", "hip/transform", "0 1", 2, {turned, stretched})),
                                  "<unit meter=\"0.01\"/>");
    ASSERT_NE(animation, nullptr);
    const auto& channel = animation->GetChannels().at(0);
    // The unit scales translations only.
    ExpectVec(channel.translations[0], 0.01f, 0.02f, 0.03f, "turned translation");
    ExpectVec(channel.scales[0], 2, 2, 2, "turned scale");
    // The expected rotation comes from the same turn without scale or translation. A match shows
    // that the factor 2 was divided out before the rotation was taken from the matrix.
    TQuat expected;
    expected.FromMatrix(TurnZ(90));
    const TVec4& q = channel.rotations[0];
    EXPECT_NEAR(q.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(q.x, expected.x, 1e-5f);
    EXPECT_NEAR(q.y, expected.y, 1e-5f);
    // A quarter turn has a half angle of 45 degrees, whose sine is sqrt(0.5). The sign is left to
    // the comparison with expected.z.
    EXPECT_NEAR(std::abs(q.z), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.z, expected.z, 1e-5f);
    EXPECT_NEAR(q.w, expected.w, 1e-5f);

    ExpectVec(channel.translations[1], 0, 0, 0, "stretched translation");
    ExpectVec(channel.scales[1], 1, 2, 3, "stretched scale");
    // A matrix that only stretches must give the identity rotation, 0, 0, 0, 1, even with a
    // different scale on each axis.
    EXPECT_NEAR(channel.rotations[1].x, 0, 1e-6f);
    EXPECT_NEAR(channel.rotations[1].y, 0, 1e-6f);
    EXPECT_NEAR(channel.rotations[1].z, 0, 1e-6f);
    EXPECT_NEAR(channel.rotations[1].w, 1, 1e-6f);
}

} // namespace
} // namespace ZB50
