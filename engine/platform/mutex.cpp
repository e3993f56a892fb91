#include "engine/platform/mutex.h"

#include "engine/platform/threadnumber.h"

#include <chrono>
#include <mutex>

namespace ZB50 {

struct TMutexData {
    TString name;
    std::recursive_timed_mutex mutex;
    bool lastWaitOk = false;
};

TMutex::TMutex() : mData(std::make_unique<TMutexData>()) {
    // Eight hex digits as the log always showed: the low half of the address.
    mData->name = TString::Format(
        "ZestBoxMutex.%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mData.get()) & 0xFFFFFFFFu));
}

TMutex::~TMutex() = default;

bool TMutex::Lock(uint32_t timeoutMs) {
    bool ok;
    if (timeoutMs == kInfinite) {
        mData->mutex.lock();
        ok = true;
    } else {
        ok = mData->mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    if (ok) {
        mData->lastWaitOk = true;
        mOwner.store(GetCurrentThreadNumber());
        mDepth.fetch_add(1);
    }
    return ok;
}

void TMutex::Unlock() {
    mDepth.fetch_sub(1);
    mData->mutex.unlock();
}

TString TMutex::GetName() const {
    return mData->name;
}

int32_t TMutex::ReleaseAll() {
    if (mOwner.load() != GetCurrentThreadNumber()) return 0;
    // Thread numbers can repeat (unregistered threads read 0): only a
    // successful try proves no other thread holds it, and then every
    // counted hold is ours.
    if (!mData->mutex.try_lock()) return 0;
    int32_t depth = mDepth.load();
    mData->mutex.unlock();
    for (int32_t i = 0; i < depth; ++i)
        Unlock();
    return depth;
}

TMutexUnlocker::TMutexUnlocker(TMutex& mutex) : mMutex(mutex), mReleased(mutex.ReleaseAll()) {}

TMutexUnlocker::~TMutexUnlocker() {
    for (int32_t i = 0; i < mReleased; ++i)
        mMutex.Lock();
    mReleased = 0;
}

} // namespace ZB50
