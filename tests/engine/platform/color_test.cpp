/*
 * Checks the conversions between a colour of four float channels, a packed 32-bit colour and hue,
 * saturation and lightness. The packed word has alpha in its top byte, then red, green and blue,
 * and the tests compare whole words so that a channel spilling into its neighbour is noticed.
 * Float input is clamped, integer input is masked. Exact comparison is used where a result must
 * not carry rounding, and a small tolerance where it may.
 */
#include "engine/platform/color.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace ZB50 {
namespace {

// Each channel is limited to 0..1, scaled by 255 and truncated. A NaN channel packs as 0, so it
// cannot reach the conversion to an integer, which would be undefined.
TEST(Color, PackFromFloat) {
    struct Case {
        TColor in;
        std::uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFF7F00u}, // 127.5 truncates to 127
        {{0, 0, 0, 0}, 0x00000000u},
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        // Out-of-range channels are clamped, so nothing spills into the next byte.
        {{1.5f, 0, 0, 0}, 0x00FF0000u},
        {{0, 0, 2.0f, 0}, 0x000000FFu},
        {{-0.5f, 1, 0, 0}, 0x0000FF00u},
        {{0, 0, 0, 300.0f}, 0xFF000000u},
        {{nan, 0, 0, 1}, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b << "," << c.in.a);
        EXPECT_EQ(TPackedColor(c.in).value, c.word);
    }
}

// Unlike floats, integers are not clamped: 511 is 0x1FF and keeps 0xFF, -1 also gives 0xFF, and
// 0x102 gives 0x02.
TEST(Color, PackFromIntegersKeepsLowBytes) {
    const TPackedColor p(511, 0, 0, 128);
    EXPECT_EQ(p.Red(), 255);
    EXPECT_EQ(p.Green(), 0);
    EXPECT_EQ(p.Blue(), 0);
    EXPECT_EQ(p.Alpha(), 128);
    EXPECT_EQ(TPackedColor(-1, 0x102, 3, 0x1FF).value, 0xFFFF0203u);
}

TEST(Color, PackedLayoutAndAlpha) {
    TPackedColor p(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(p.value, 0x44112233u);
    unsigned char bytes[4];
    // Copying the bytes shows the order in memory, which matches the expected one on a
    // little-endian machine, where the low byte of the word comes first.
    std::memcpy(bytes, &p, sizeof bytes);
    // Vertex colours are read as bytes blue, green, red, alpha.
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);

    p.SetAlpha(0xAB);
    EXPECT_EQ(p.value, 0xAB112233u);
    EXPECT_EQ(TPackedColor().value, 0u);
    EXPECT_EQ(TPackedColor(0x80FF0040u).Alpha(), 0x80);
}

TEST(Color, SetFromPacked) {
    TColor c;
    c.SetFromPacked(TPackedColor(0x80FF0040u));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 64 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
    // Whole bytes survive a round trip.
    for (std::uint32_t word : {0x00000000u, 0xFFFFFFFFu, 0x7F80017Eu, 0x12345678u}) {
        c.SetFromPacked(TPackedColor(word));
        // Packing truncates, so a byte whose quotient by 255 came back slightly too small would
        // drop by one here.
        EXPECT_EQ(TPackedColor(c).value, word) << std::hex << word;
    }
}

// Hue is a fraction of the full circle, so one third is green. Lightness 0 or 1 gives black or
// white whatever the hue, and saturation 0 gives a grey equal to the lightness. Alpha is passed
// through.
TEST(Color, HslToRgb) {
    struct Case {
        float h, s, l;
        TColor rgb;
    };
    const Case exact[] = {
        {1.0f / 3.0f, 1, 0.5f, {0, 1, 0, 1}},   {0.0f, 1, 0, {0, 0, 0, 1}},
        {0.7f, 0.4f, 0, {0, 0, 0, 1}},          {0.25f, 1, 1, {1, 1, 1, 1}},
        {0.9f, 0.5f, 1, {1, 1, 1, 1}},          {0.4f, 0, 0.3f, {0.3f, 0.3f, 0.3f, 1}},
        {0.1f, 0, 0.8f, {0.8f, 0.8f, 0.8f, 1}},
    };
    for (const Case& c : exact) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.l);
        const TColor out = HslToRgb(c.h, c.s, c.l, 1.0f);
        EXPECT_EQ(out.r, c.rgb.r);
        EXPECT_EQ(out.g, c.rgb.g);
        EXPECT_EQ(out.b, c.rgb.b);
        EXPECT_EQ(out.a, 1.0f);
    }

    // Pure red: the single-precision thirds leave a trace of blue.
    const TColor red = HslToRgb(0, 1, 0.5f, 0.25f);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_GE(red.b, 0.0f);
    EXPECT_LT(red.b, 0.000001f);
    EXPECT_EQ(red.a, 0.25f);

    // The two dark channels may keep a rounding trace from the hue of two thirds, but the full one
    // must be exactly 1.
    const TColor blue = HslToRgb(2.0f / 3.0f, 1, 0.5f, 1);
    EXPECT_NEAR(blue.r, 0.0f, 1e-6f);
    EXPECT_NEAR(blue.g, 0.0f, 1e-6f);
    EXPECT_EQ(blue.b, 1.0f);
}

} // namespace
} // namespace ZB50
