#include "port/os/termination.h"

#include <atomic>
#include <csignal>
#include <cstddef>

namespace port::os {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Written by the handler: only a lock-free atomic store is safe there.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

bool gInstalled = false;
struct sigaction gPrevious[kSignalCount];
bool gReplaced[kSignalCount] = {};

extern "C" void OnTerminationSignal(int signal) {
    gReceived.store(signal, std::memory_order_relaxed);
}

} // namespace

void InstallTerminationHandlers() {
    if (gInstalled) return;
    gInstalled = true;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        gReplaced[i] = false;
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted waits and reads carry on; the loop looks at the flag anyway.
        action.sa_flags = SA_RESTART;
        gReplaced[i] = sigaction(kSignals[i], &action, &gPrevious[i]) == 0;
    }
}

void RemoveTerminationHandlers() {
    if (!gInstalled) return;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (gReplaced[i]) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
    gReceived.store(0);
}

bool TerminationHandlersInstalled() {
    return gInstalled;
}

int TakeTerminationSignal() {
    return gReceived.exchange(0);
}

} // namespace port::os
