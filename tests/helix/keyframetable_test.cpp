/*
 * Checks the sampling of a keyframe table: linear interpolation between neighbouring keys, with
 * the last key's time as the period.
 */
#include "helix/keyframetable.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyframeTableTest, SamplesInterpolateWithinThePeriod) {
    const hxKeyframeTable pulse{{0, 0.0f}, {500, 1.0f}, {1000, 0.0f}};
    struct Case {
        uint32_t time;
        float value;
    };
    const Case cases[] = {
        {0, 0.0f},    {250, 0.5f}, {500, 1.0f}, {750, 0.5f}, {1000, 0.0f}, // the period wraps to 0
        {1250, 0.5f}, {100, 0.2f},
    };
    // 1250 wraps to 250, halfway from 0 to 1, which gives 0.5; 100 is a fifth of the way to 500,
    // which gives 0.2.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KeyframeTableSample(pulse, c.time), c.value) << c.time;
}

TEST(KeyframeTableTest, BeforeTheFirstKeyTheFirstValueHolds) {
    const hxKeyframeTable late{{200, 3.0f}, {400, 5.0f}};
    EXPECT_FLOAT_EQ(KeyframeTableSample(late, 100), 3.0f);
    EXPECT_FLOAT_EQ(KeyframeTableSample(late, 300), 4.0f);
}

TEST(KeyframeTableTest, EmptyTablesAndZeroPeriodsSampleZero) {
    EXPECT_EQ(KeyframeTableSample(hxKeyframeTable{}, 123), 0.0f);
    // The last key's time is 0, so the period is zero and the sample is 0, not the key's 7.
    EXPECT_EQ(KeyframeTableSample(hxKeyframeTable{{0, 7.0f}}, 123), 0.0f);
    EXPECT_EQ(KeyframeTableSample(hxKeyframeTable{{0, 7.0f}, {0, 9.0f}}, 0), 0.0f);
}

} // namespace
