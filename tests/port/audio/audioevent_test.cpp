#include "port/audio/audioevent.h"

#include <gtest/gtest.h>
#include <memory>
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

// A waiter may free the event the moment its wait returns (a buffer's owner
// waiting for the last notification); the setter must be done with it by then.
TEST(AudioEvent, WaiterMayDestroyTheEventAtOnce) {
    for (int i = 0; i < 200; ++i) {
        auto event = std::make_unique<AudioEvent>();
        std::thread setter([e = event.get()] { e->Set(); });
        ASSERT_TRUE(event->Wait(60000));
        event.reset();
        setter.join();
    }
}

} // namespace
} // namespace port
