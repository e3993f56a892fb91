#include "engine/platform/threadnumber.h"

#include <atomic>

namespace ZB50 {

namespace {
std::atomic<int32_t> gThreadCounter{0};
thread_local int32_t tThreadNumber = 0;
thread_local bool tRegistered = false;
} // namespace

int32_t RegisterCurrentThread() {
    // A thread keeps its number: the main thread of a program that starts the
    // engine again must stay 0, or every main-thread-only step refuses.
    if (!tRegistered) {
        tThreadNumber = gThreadCounter.fetch_add(1);
        tRegistered = true;
    }
    return tThreadNumber;
}

int32_t GetCurrentThreadNumber() { return tThreadNumber; }

} // namespace ZB50
