/*
 * Lowers the priority inside short-lived threads and compares nice values there and in the
 * starting thread, joining each before its result is read.
 */
#include "port/os/threadpriority.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

TEST(ThreadPriority, LowersOnlyTheCallingThread) {
    const int before = port::CurrentThreadNice();
    int inside = 0;
    int normal = 0;
    std::thread([&] {
        EXPECT_TRUE(port::SetCurrentThreadPriority(port::kThreadPriorityBelowNormal));
        inside = port::CurrentThreadNice();
    }).join();
    std::thread([&] {
        EXPECT_TRUE(port::SetCurrentThreadPriority(7)); // not a level: stays normal
        normal = port::CurrentThreadNice();
    }).join();
    // Nice stops at 19: from 0 this expects 5, from 16 it expects 19, not 21.
    EXPECT_EQ(inside, std::min(before + 5, 19));
    EXPECT_EQ(normal, before);
    EXPECT_EQ(port::CurrentThreadNice(), before);
}
