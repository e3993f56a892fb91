/*
 * Converts hue, saturation and value triples with Hsv and compares each channel with a known
 * colour.
 */
#include "tools/toolcommon/colour.h"

#include <gtest/gtest.h>

namespace {

struct HsvCase {
    double h, s, v;
    toolcommon::Rgb expected;
};

// Each sector of the hue circle, the wrap at both ends, and grey.
TEST(ToolColour, HsvCoversTheHueCircle) {
    // Hue counts in turns, so 7/6 wraps to 1/6, yellow, which value 0.5 halves to {0.5, 0.5, 0}.
    // With zero saturation each channel equals the value.
    const HsvCase cases[] = {
        {0.0, 1, 1, {1, 0, 0}},         {1.0 / 6, 1, 1, {1, 1, 0}},  {2.0 / 6, 1, 1, {0, 1, 0}},
        {3.0 / 6, 1, 1, {0, 1, 1}},     {4.0 / 6, 1, 1, {0, 0, 1}},  {5.0 / 6, 1, 1, {1, 0, 1}},
        {1.0, 1, 1, {1, 0, 0}},         {-1.0 / 6, 1, 1, {1, 0, 1}}, {7.0 / 6, 1, 0.5, {0.5, 0.5, 0}},
        {0.3, 0, 0.25, {0.25, 0.25, 0.25}},
    };
    for (const HsvCase& c : cases) {
        const toolcommon::Rgb got = toolcommon::Hsv(c.h, c.s, c.v);
        EXPECT_NEAR(got.r, c.expected.r, 1e-9) << "h=" << c.h;
        EXPECT_NEAR(got.g, c.expected.g, 1e-9) << "h=" << c.h;
        EXPECT_NEAR(got.b, c.expected.b, 1e-9) << "h=" << c.h;
    }
}

} // namespace
