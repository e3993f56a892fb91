#pragma once

// Counting semaphore: starts at 0, holds at most 10000000 counts.

#include <atomic>
#include <cstdint>
#include <semaphore>

namespace ZB50 {

constexpr int32_t kSemaphoreMax = 10000000;

class TQfSemaphore {
public:
    TQfSemaphore() = default;
    virtual ~TQfSemaphore() = default;
    TQfSemaphore(const TQfSemaphore&) = delete;
    TQfSemaphore& operator=(const TQfSemaphore&) = delete;

    // Adds one count; false (nothing added) when the maximum is reached.
    bool Release();
    // Waits without time-out for a count and takes it.
    void Acquire();

private:
    std::counting_semaphore<kSemaphoreMax> mSemaphore{0};
    // Releases not yet taken; keeps Release within the maximum, which the
    // standard semaphore does not check.
    std::atomic<int32_t> mPending{0};
};

} // namespace ZB50
