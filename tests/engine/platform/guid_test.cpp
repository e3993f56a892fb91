/*
 * Checks that two new GUIDs differ and carry the version 4 marks.
 */
#include "engine/platform/guid.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace ZB50;

TEST(Guid, FreshRandomVersionFourGuids) {
    TGuid a = CreateGuid();
    TGuid b = CreateGuid();
    EXPECT_NE(std::memcmp(a.bytes, b.bytes, sizeof a.bytes), 0);
    for (const TGuid& g : {a, b}) {
        // The third field is stored little-endian, so the version sits in byte 7, not 6.
        EXPECT_EQ(g.bytes[7] >> 4, 4);
        EXPECT_EQ(g.bytes[8] & 0xC0, 0x80);
    }
}
