/*
 * Checks that the result codes map to distinguishable texts and that the failure test tells real
 * errors from codes that only inform.
 */
#include "port/gfx/result.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace port::gfx {
namespace {

TEST(ResultTest, EveryCodeHasItsOwnNameAndDescription) {
    const Result codes[] = {result::kOk,
                            result::kDeviceLost,
                            result::kDeviceNotReset,
                            result::kInvalidCall,
                            result::kOutOfVideoMemory,
                            result::kNotAvailable,
                            result::kWasStillDrawing,
                            result::kOutOfMemory,
                            result::kFail};
    std::set<std::string> texts;
    // Name and description are joined before the set drops duplicates, so two codes collide only
    // if both parts match; nine different pairs must remain.
    for (Result r : codes)
        texts.insert(std::string(ResultName(r)) + ": " + ResultDescription(r));
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_STREQ(ResultName(result::kDeviceLost), "D3DERR_DEVICELOST");
    EXPECT_STREQ(ResultName(0x12345678), "Unknown");
    EXPECT_TRUE(Failed(result::kOutOfVideoMemory));
    // A code other than kOk can still count as success.
    EXPECT_FALSE(Failed(result::kNoAutoGen));
}

} // namespace
} // namespace port::gfx
