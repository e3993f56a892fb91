/*
 * Exercises the particle record store: fixed-size float records that move between a free list and
 * a live list. A test sizes the store with SetCapacity, takes records through Create, and checks
 * order, count and reuse after Remove. Sizing has to come first, because a store without capacity
 * has no free record to hand out.
 */
#include "engine/graphics/particles/particlecollection.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;

namespace {

// Float offsets of the live records, newest first.
std::vector<std::int32_t> LiveOffsets(const TParticleCollection& c) {
    // Offsets are measured in floats from record 0, so with ten floats a record, index 2 appears
    // as 20.
    std::vector<std::int32_t> out;
    for (std::int32_t i = c.FirstLive(); i != TParticleCollection::kNone; i = c.NextLive(i))
        out.push_back(std::int32_t(c.GetRecord(i) - c.GetRecord(0)));
    return out;
}

// Taking a record is two steps: FrontFree only looks at the next free index, and MakeLive then
// claims it. With no free record kNone is returned and nothing is claimed.
std::int32_t Create(TParticleCollection& c) {
    const std::int32_t i = c.FrontFree();
    if (i != TParticleCollection::kNone) c.MakeLive(i);
    return i;
}

} // namespace

TEST(ParticleCollection, HandsOutRecordsFromTheHighestAddressAndReusesTheLastFreed) {
    TParticleCollection c;
    std::vector<float> block(30);
    ASSERT_TRUE(c.SetCapacity(3, 10, block.data()));
    EXPECT_TRUE(c.IsExternal());
    EXPECT_EQ(c.GetCount(), 0);
    // The stride is in bytes: 10 floats of 4 bytes.
    EXPECT_EQ(c.GetStride(), 40);
    EXPECT_EQ(c.GetFreeOrder(), (std::vector<std::int32_t>{2, 1, 0}));
    Create(c);
    Create(c);
    Create(c);
    // Indices were handed out as 2, 1, 0, so newest first gives offsets 0, 10, 20.
    EXPECT_EQ(LiveOffsets(c), (std::vector<std::int32_t>{0, 10, 20}));
    EXPECT_EQ(c.FrontFree(), TParticleCollection::kNone);
    // Removing the middle one answers the record after it.
    EXPECT_EQ(c.Remove(1), 2);
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetFreeOrder(), (std::vector<std::int32_t>{1}));
    Create(c);
    // The freed index 1 comes back as the newest record, so its offset 10 moves to the front.
    EXPECT_EQ(LiveOffsets(c), (std::vector<std::int32_t>{10, 0, 20}));
    // A record that is not live cannot be removed.
    c.Remove(c.FirstLive());
    EXPECT_EQ(c.Remove(1), TParticleCollection::kNone);
    EXPECT_EQ(c.GetCount(), 2);
}

TEST(ParticleCollection, SetCapacityDropsLiveParticles) {
    TParticleCollection c;
    ASSERT_TRUE(c.SetCapacity(4, 3, nullptr));
    EXPECT_FALSE(c.IsExternal());
    Create(c);
    Create(c);
    ASSERT_TRUE(c.SetCapacity(2, 3, nullptr));
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.FirstLive(), TParticleCollection::kNone);
    EXPECT_EQ(c.GetFreeOrder(), (std::vector<std::int32_t>{1, 0}));
    c.Clear();
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_EQ(c.GetStride(), 0);
    EXPECT_FALSE(c.IsExternal());
}

TEST(ParticleCollection, EmptyAndRefusedSizes) {
    TParticleCollection c;
    ASSERT_TRUE(c.SetCapacity(0, 10, nullptr));
    EXPECT_EQ(Create(c), TParticleCollection::kNone);
    EXPECT_FALSE(c.SetCapacity(-1, 10, nullptr));
    EXPECT_EQ(c.GetCapacity(), 0);
    // Too large to allocate fails like an allocation failure, leaving an empty store.
    EXPECT_FALSE(c.SetCapacity(0x7FFFFFFF, 0x7FFFFFFF, nullptr));
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_EQ(Create(c), TParticleCollection::kNone);
}
