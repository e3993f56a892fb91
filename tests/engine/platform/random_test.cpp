/*
 * Checks the engine's random generator against the MT19937 sequence, then the conversions built on
 * its outputs. The raw 32-bit outputs are compared with known values and with std::mt19937; the
 * later tests draw from a TRandom and check that doubles, floats and integer ranges keep their
 * limits. The last test covers the helpers that take no generator, after seeding the one
 * EngineRandom returns.
 */
#include "engine/platform/random.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace ZB50;

TEST(Random, SeedByArrayGivesThePublishedOutputs) {
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    const uint32_t expected[] = {1067595299u, 955945823u,  477289528u, 4107218783u, 4228976476u,
                                 3344332714u, 3355579695u, 227628506u, 810200273u,  2591290167u};
    TRandom r;
    r.SeedByArray(key, 4);
    for (uint32_t e : expected)
        EXPECT_EQ(r.Next(), e);
}

TEST(Random, SeedMatchesTheStandardGeneratorAcrossManyRegenerations) {
    for (uint32_t seed : {5489u, 0u, 0xFFFFFFFFu}) {
        TRandom r;
        r.Seed(seed);
        std::mt19937 reference(seed);
        // MT19937 rebuilds its 624-word state once per 624 outputs, so 10000 draws cross that step
        // about 16 times.
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ(r.Next(), reference()) << "seed " << seed << " output " << i;
    }
}

TEST(Random, SeedByArrayOfOtherLengthsStaysInItsState) {
    // Longer than the state runs the first loop over the key; one word and
    // the default constructor work too. Sanitizers check the indices.
    std::vector<uint32_t> longKey(1000);
    for (size_t i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<uint32_t>(i * 2654435761u);
    TRandom a;
    a.SeedByArray(longKey.data(), static_cast<int32_t>(longKey.size()));
    TRandom b;
    const uint32_t one = 7;
    b.SeedByArray(&one, 1);
    TRandom c;
    // A set drops duplicates, so three entries mean the three generators differ in their first
    // output.
    std::set<uint32_t> firsts{a.Next(), b.Next(), c.Next()};
    EXPECT_EQ(firsts.size(), 3u);
}

TEST(Random, DoubleUsesFiftyThreeBitsOfTwoOutputs) {
    TRandom r;
    TRandom copy = r;
    for (int i = 0; i < 1000; ++i) {
        // 27 bits and 26 bits join as a * 2^26 + b, at most 2^53 - 1, so the quotient is exact and
        // stays below 1. The order of the two draws matters.
        uint32_t a = copy.Next() >> 5;
        uint32_t b = copy.Next() >> 6;
        double d = RandomDouble(r);
        EXPECT_EQ(d, (a * 67108864.0 + b) / 9007199254740992.0);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
}

TEST(Random, RangeCoversItsBoundsOnly) {
    TRandom r;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(RandRangeInt(r, 3, 3), 3);

    std::set<int> seen;
    for (int i = 0; i < 600; ++i) {
        int v = RandRangeInt(r, 1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);

    for (int i = 0; i < 100; ++i) {
        int v = RandRangeInt(r, 6, 1); // swapped
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
    }
    for (int i = 0; i < 1000; ++i) {
        int v = RandRangeInt(r, -5, -2);
        ASSERT_GE(v, -5);
        ASSERT_LE(v, -2);
        // The span holds 2^32 values, one more than the largest uint32_t, and any int is a valid
        // result, so only the call itself is exercised.
        RandRangeInt(r, INT_MIN, INT_MAX); // no overflow
    }
}

TEST(Random, FloatStaysBelowOne) {
    struct Case {
        uint32_t output;
        float expected;
    } cases[] = {{0u, 0.0f}, {0x80000000u, 0.5f}, {0x40000000u, 0.25f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(UnitFloatFromOutput(c.output), c.expected) << c.output;
    // Rounded to a float's 24 bits, the first two become 2^32 and would scale to 1.0; 0xFFFFFF7F
    // is the largest output that rounds down, to 2^32 - 256.
    for (uint32_t top : {0xFFFFFFFFu, 0xFFFFFF80u, 0xFFFFFF7Fu}) {
        float f = UnitFloatFromOutput(top);
        EXPECT_LT(f, 1.0f) << top;
        EXPECT_GT(f, 0.9999f) << top;
    }
    TRandom r;
    for (int i = 0; i < 1000; ++i) {
        float f = RandomFloat(r);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

TEST(Random, EngineGeneratorDrawsAndGuidSeedsDiffer) {
    TRandom a;
    TRandom b;
    SeedRandomFromGuids(a);
    SeedRandomFromGuids(b);
    EXPECT_NE(std::make_pair(a.Next(), a.Next()), std::make_pair(b.Next(), b.Next()));

    SeedRandomFromGuids(EngineRandom());
    for (int i = 0; i < 100; ++i) {
        int v = RandRange(10, 12);
        ASSERT_GE(v, 10);
        ASSERT_LE(v, 12);
        float f = RandFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}
