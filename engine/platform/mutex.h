#pragma once

// A recursive lock that knows its owner (engine thread number) and depth,
// with scope guards. Process-local; the name is kept for the log.

#include "engine/platform/tstring.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZB50 {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

struct TMutexData;

class TMutex {
public:
    TMutex();
    virtual ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    // Waits up to timeoutMs (kInfinite for ever); true when held.
    bool Lock(uint32_t timeoutMs = kInfinite);
    void Unlock();

    int32_t GetDepth() const { return mDepth.load(); }
    int32_t GetOwner() const { return mOwner.load(); }
    TString GetName() const;

private:
    friend class TMutexUnlocker;
    // Releases every hold of the calling thread; the number released.
    int32_t ReleaseAll();

    std::unique_ptr<TMutexData> mData;
    std::atomic<int32_t> mDepth{0};
    std::atomic<int32_t> mOwner{0};
};

class TMutexLock {
public:
    explicit TMutexLock(TMutex& mutex, uint32_t timeoutMs = kInfinite)
        : mMutex(mutex), mLocked(mutex.Lock(timeoutMs)) {}
    ~TMutexLock() {
        if (mLocked) mMutex.Unlock();
    }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;
    bool IsLocked() const { return mLocked; }

private:
    TMutex& mMutex;
    bool mLocked;
};

// Releases every hold the calling thread has on the mutex and takes them
// again at the end of the scope.
class TMutexUnlocker {
public:
    explicit TMutexUnlocker(TMutex& mutex);
    ~TMutexUnlocker();
    TMutexUnlocker(const TMutexUnlocker&) = delete;
    TMutexUnlocker& operator=(const TMutexUnlocker&) = delete;
    int32_t GetReleased() const { return mReleased; }

private:
    TMutex& mMutex;
    int32_t mReleased = 0;
};

} // namespace ZB50
