#include "port/audio/audioevent.h"

#include <gtest/gtest.h>
#include <thread>

namespace port {
namespace {

TEST(AudioEvent, AutoResetsAndCountsEverySignal) {
    AudioEvent event;
    EXPECT_FALSE(event.TryWait());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();
    EXPECT_EQ(event.SignalCount(), 2u);
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait()); // two signals before a wait release one waiter
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    EXPECT_EQ(event.SignalCount(), 3u);
}

TEST(AudioEvent, WakesAWaiterOnAnotherThread) {
    AudioEvent event;
    std::thread setter([&event] { event.Set(); });
    EXPECT_TRUE(event.Wait(60000));
    setter.join();
}

} // namespace
} // namespace port
