#include "port/os/termination.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace port::os {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Written by the handlers: only lock-free atomics and async-signal-safe calls
// there.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

bool gInstalled = false;
struct sigaction gPrevious[kSignalCount];
bool gReplaced[kSignalCount] = {};
struct sigaction gPreviousAlarm;
bool gAlarmReplaced = false;

// Ends the process as the signal's default action does: no exit handlers, no
// destructors, nothing more written; the store stays as its last commit left
// it.
void EndNow(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal); // not blocked: the handlers run with SA_NODEFER
    _exit(128 + signal);
}

extern "C" void OnTerminationSignal(int signal) {
    int none = 0;
    // A second signal before the loop took the first: the frame never ended.
    if (!gReceived.compare_exchange_strong(none, signal, std::memory_order_relaxed)) EndNow(signal);
    if (gAlarmReplaced) alarm(kTerminationGraceSeconds);
}

extern "C" void OnGraceOver(int) {
    if (const int signal = gReceived.load(std::memory_order_relaxed); signal != 0) EndNow(signal);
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
        // Interrupted waits and reads carry on; the loop looks at the flag
        // anyway. No deferring: ending at once raises the signal again.
        action.sa_flags = SA_RESTART | SA_NODEFER;
        gReplaced[i] = sigaction(kSignals[i], &action, &gPrevious[i]) == 0;
    }
    struct sigaction grace {};
    grace.sa_handler = &OnGraceOver;
    sigemptyset(&grace.sa_mask);
    grace.sa_flags = SA_RESTART;
    gAlarmReplaced = sigaction(SIGALRM, &grace, &gPreviousAlarm) == 0;
}

void RemoveTerminationHandlers() {
    if (!gInstalled) return;
    if (gAlarmReplaced) {
        alarm(0);
        sigaction(SIGALRM, &gPreviousAlarm, nullptr);
        gAlarmReplaced = false;
    }
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (gReplaced[i]) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
    gReceived.store(0);
}

bool TerminationHandlersInstalled() {
    return gInstalled;
}

int TakeTerminationSignal() {
    if (gReceived.load(std::memory_order_relaxed) == 0) return 0;
    // The grace ends first: a signal between the two is a second one.
    if (gAlarmReplaced) alarm(0);
    return gReceived.exchange(0);
}

} // namespace port::os
