#include "port/os/termination.h"

#include <csignal>
#include <gtest/gtest.h>

namespace port::os {
namespace {

void (*Disposition(int signal))(int) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Each signal is only noted, taken once, and what was there before comes
// back when the handlers go; a signal the process was started ignoring
// (nohup, a background job) stays ignored.
TEST(TerminationTest, SignalsAreNotedOnceAndTheOldDispositionsComeBack) {
    ASSERT_FALSE(TerminationHandlersInstalled());
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);

    InstallTerminationHandlers();
    EXPECT_TRUE(TerminationHandlersInstalled());
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    EXPECT_EQ(TakeTerminationSignal(), 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        ASSERT_EQ(std::raise(signal), 0); // would end the test program without the handler
        EXPECT_EQ(TakeTerminationSignal(), signal);
        EXPECT_EQ(TakeTerminationSignal(), 0);
    }
    std::raise(SIGHUP); // ignored as it was
    EXPECT_EQ(TakeTerminationSignal(), 0);

    std::raise(SIGTERM);
    RemoveTerminationHandlers();
    EXPECT_FALSE(TerminationHandlersInstalled());
    EXPECT_EQ(TakeTerminationSignal(), 0); // forgotten with the handlers
    EXPECT_EQ(Disposition(SIGTERM), SIG_DFL);
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

} // namespace
} // namespace port::os
