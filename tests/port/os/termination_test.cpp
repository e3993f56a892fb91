#include "port/os/termination.h"

#include <csignal>
#include <unistd.h>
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

// A loop that never takes the signal (a frame that never ends) cannot keep
// the process alive: a second signal ends it at once, and so does the end of
// the first one's grace, each with the signal's own default action.
TEST(TerminationDeathTest, AnUntakenSignalEndsTheProcessAtTheNextOneOrAfterItsGrace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallTerminationHandlers();
            std::raise(SIGTERM);
            std::raise(SIGINT);
            _exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(
        {
            InstallTerminationHandlers();
            std::raise(SIGTERM);
            // The grace is timed by an alarm; its end comes at once here.
            if (alarm(0) != kTerminationGraceSeconds) _exit(1);
            std::raise(SIGALRM);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

// Taking the signal ends its grace; the next signal starts a new one.
TEST(TerminationTest, ATakenSignalEndsItsGrace) {
    InstallTerminationHandlers();
    std::raise(SIGTERM);
    EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
    EXPECT_EQ(alarm(0), 0u);
    std::raise(SIGALRM); // nothing untaken: nothing ends
    std::raise(SIGINT);
    EXPECT_EQ(TakeTerminationSignal(), SIGINT);
    RemoveTerminationHandlers();
}

} // namespace
} // namespace port::os
