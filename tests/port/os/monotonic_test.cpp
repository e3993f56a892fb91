#include "port/os/monotonic.h"

#include <gtest/gtest.h>

TEST(Monotonic, NeverGoesBack) {
    std::uint32_t last = port::MonotonicMilliseconds();
    for (int i = 0; i < 100000; ++i) {
        std::uint32_t now = port::MonotonicMilliseconds();
        // Differences modulo 2^32: going back would show as a huge step.
        ASSERT_LT(now - last, 0x80000000u);
        last = now;
    }
}
