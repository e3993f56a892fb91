/*
 * Checks that each release lets one Acquire through, across threads too, and that the count stops
 * at kSemaphoreMax.
 */
#include "engine/platform/semaphore.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace ZB50;

TEST(Semaphore, CountsReleasesAndWakesAWaiter) {
    TQfSemaphore s;
    ASSERT_TRUE(s.Release());
    ASSERT_TRUE(s.Release());
    s.Acquire();
    s.Acquire();

    std::atomic<int> taken{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            s.Acquire();
            ++taken;
        }
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s.Release());
    waiter.join();
    EXPECT_EQ(taken.load(), 3);
}

TEST(Semaphore, RefusesReleasesBeyondItsMaximum) {
    TQfSemaphore s;
    for (int i = 0; i < kSemaphoreMax; ++i)
        ASSERT_TRUE(s.Release());
    EXPECT_FALSE(s.Release());
    // Had the refused release raised the count, one Acquire would leave it full and the last
    // Release would fail.
    s.Acquire();
    EXPECT_TRUE(s.Release());
}
