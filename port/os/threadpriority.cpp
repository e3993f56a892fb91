/*
 * Maps the engine's thread priorities to steps in nice value and applies them to the calling
 * thread through its kernel thread id.
 */
#include "port/os/threadpriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace port {

namespace {

constexpr int kAboveNormalNice = -5;
constexpr int kBelowNormalNice = 5;
constexpr int kIdleNice = 19;
constexpr int kMinNice = -20;
constexpr int kMaxNice = 19;

id_t CurrentTid() {
    return static_cast<id_t>(syscall(SYS_gettid));
}

} // namespace

int CurrentThreadNice() {
    // A nice value of -1 is valid too, so errno is what tells it from a failure.
    errno = 0;
    return getpriority(PRIO_PROCESS, CurrentTid());
}

bool SetCurrentThreadPriority(int priority) {
    int delta = 0;
    switch (priority) {
    case kThreadPriorityAboveNormal:
        delta = kAboveNormalNice;
        break;
    case kThreadPriorityBelowNormal:
        delta = kBelowNormalNice;
        break;
    case kThreadPriorityIdle:
        delta = kIdleNice;
        break;
    default:
        // Normal leaves the current nice value alone; it does not undo an earlier change.
        return true;
    }
    // Steps add up over calls: from 5, idle gives 5 + 19 = 24, clamped to 19.
    int nice = std::clamp(CurrentThreadNice() + delta, kMinNice, kMaxNice);
    // On Linux a thread id names one thread here, not the whole process.
    return setpriority(PRIO_PROCESS, CurrentTid(), nice) == 0;
}

} // namespace port
