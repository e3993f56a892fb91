#include "engine/platform/threadnumber.h"

#include <atomic>

namespace ZB50 {

namespace {
std::atomic<int32_t> gThreadCounter{0};
thread_local int32_t tThreadNumber = 0;
} // namespace

int32_t RegisterCurrentThread() {
    tThreadNumber = gThreadCounter.fetch_add(1);
    return tThreadNumber;
}

int32_t GetCurrentThreadNumber() { return tThreadNumber; }

} // namespace ZB50
