#include "port/os/systemrandom.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

TEST(SystemRandom, FillsLargeAndEmptyBuffers) {
    // Larger than one getrandom call is guaranteed to return.
    std::vector<std::uint8_t> a(1 << 20, 0), b(1 << 20, 0);
    ASSERT_TRUE(port::FillRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(port::FillRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    // The last bytes were written too (all zero has odds of 2^-64).
    std::uint64_t tail = 0;
    for (size_t i = a.size() - 8; i < a.size(); ++i)
        tail |= a[i];
    EXPECT_NE(tail, 0u);
    EXPECT_TRUE(port::FillRandomBytes(nullptr, 0));
}
