/*
 * Tests the value stack that particle nodes compute on. Entries of different widths lie end to end
 * in one float array, with running offsets to mark where they begin. Pop turns the top entries
 * into arguments, which stay readable until something is pushed over them.
 */
#include "engine/graphics/particles/paramtable.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace ZB50;

TEST(ParamTable, PushesRecordWidthsAndRunningOffsets) {
    auto s = std::make_unique<ParamScratch>();
    s->Setup(nullptr);
    EXPECT_EQ(s->table.count, kStackEntries);
    const float a[] = {1, 2};
    const float b[] = {3, 4, 5};
    EXPECT_EQ(ParamTable::AppendFloats(s->stack, a, 2), 1);
    EXPECT_EQ(ParamTable::AppendFloats(s->stack, b, 3), 2);
    EXPECT_EQ(s->stack.mark, 2);
    EXPECT_EQ(s->table.count, 2);
    // Entry 1 starts after two floats and ends at 2 + 3 = 5.
    EXPECT_EQ(s->table.offsets[1], 2);
    EXPECT_EQ(s->table.offsets[2], 5);
    ASSERT_TRUE(s->stack.Pop(2));
    EXPECT_EQ(s->stack.top, 0);
    EXPECT_EQ(s->stack.argumentCount, 2);
    EXPECT_EQ(s->stack.ArgWidth(1), 3);
    EXPECT_EQ(s->stack.Arg(1)[2], 5);
    // ArgFloat counts floats from the start of argument 0 across entry borders: of 1, 2, 3, 4, 5
    // the one at index 4 is 5.
    EXPECT_EQ(s->stack.ArgFloat(0, 4), 5);
    EXPECT_EQ(s->stack.ArgFloat(0, 5), 0); // past the arguments
    EXPECT_EQ(s->stack.Arg(2), nullptr);
    EXPECT_EQ(s->stack.ArgFloatsFrom(0), 5);
    // Too few entries: nothing changes.
    EXPECT_FALSE(s->stack.Pop(3));
    EXPECT_EQ(s->stack.argumentCount, 2);
    // A push over its own arguments (as fPick does) keeps the values.
    EXPECT_TRUE(s->stack.Push(s->stack.Arg(1), 3));
    EXPECT_EQ(s->table.data[0], 3);
    EXPECT_EQ(s->table.data[2], 5);
}

TEST(ParamTable, RefusesPushesPastTheStack) {
    auto s = std::make_unique<ParamScratch>();
    s->Setup(nullptr);
    std::vector<float> wide(255, 1.0f);
    // Four entries of 255 floats are 1020, the whole stack.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s->stack.Push(wide.data(), 255)) << i;
    EXPECT_FALSE(s->stack.Push(1.0f));
    EXPECT_EQ(s->stack.top, 4);
    EXPECT_FALSE(s->stack.Push(wide.data(), 0));

    s->StartParticle();
    // One float each, so this time the number of entries is the limit under test.
    for (int i = 0; i < kStackEntries; ++i)
        ASSERT_TRUE(s->stack.Push(float(i))) << i;
    EXPECT_FALSE(s->stack.Push(1.0f));
    EXPECT_EQ(s->stack.mark, kStackEntries);
}

TEST(ParamTable, SetCountsAndMembers) {
    ParticleContext c;
    const std::uint8_t widths[] = {2, 1, 4};
    ParamTable::SetCounts(c.table, 0, widths, 3);
    c.table.widths = const_cast<std::uint8_t*>(widths);
    EXPECT_EQ(c.table.count, 3);
    EXPECT_EQ(c.table.offsets[3], 7);
    // MemberWidthAt takes a float offset, not a member number. With offsets 0, 2, 3 and 7 a member
    // starts at 2 and at 3, but 4 is inside the last one and gives 0.
    EXPECT_EQ(c.MemberWidthAt(2), 1);
    EXPECT_EQ(c.MemberWidthAt(3), 4);
    EXPECT_EQ(c.MemberWidthAt(4), 0);
    // Beyond the table's 256 offsets: refused.
    ParamTable::SetCounts(c.table, 200, widths, 60);
    // 200 + 60 entries don't fit, and the old counts stay.
    EXPECT_EQ(c.table.count, 3);
}

TEST(ParamTable, TruncToIndex) {
    std::int32_t v = 0;
    EXPECT_TRUE(TruncToIndex(2.9f, v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(TruncToIndex(-2.9f, v));
    EXPECT_EQ(v, -2);
    // 3e9 is beyond a 32-bit signed integer.
    EXPECT_FALSE(TruncToIndex(3e9f, v));
    EXPECT_FALSE(TruncToIndex(std::numeric_limits<float>::quiet_NaN(), v));
}
