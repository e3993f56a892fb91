#include "engine/platform/loader.h"

#include "engine/platform/threadnumber.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace ZB50 {

namespace {

// Below normal, as TThread::Start reads it.
constexpr int kLoaderPriority = -1;

std::atomic<TLoader*> gLoader{nullptr};
std::atomic<TLoaderRendererLink*> gRendererLink{nullptr};
// Set on the loader's own thread, so the test holds even where engine thread
// numbers were never registered and repeat.
thread_local const TLoader* tRunningLoader = nullptr;

} // namespace

void SetLoaderRendererLink(TLoaderRendererLink* link) {
    gRendererLink.store(link);
}

TLoaderRendererLink* GetLoaderRendererLink() {
    return gRendererLink.load();
}

TLoader* GetLoader() {
    return gLoader.load();
}

TLoader::TLoader() {
    gLoader.store(this);
    mStarted = Start(kLoaderPriority);
}

TLoader::~TLoader() {
    TLoader* self = this;
    gLoader.compare_exchange_strong(self, nullptr);
    Join();
    // Dropped here, on the destroying thread, outside the lock.
    TAssetPtr current, priority;
    std::deque<TAssetPtr> queue;
    std::vector<TAssetPtr> released;
    {
        TMutexLock lock(mQueueMutex);
        current.swap(mCurrent);
        priority.swap(mPriority);
        queue.swap(mQueue);
        released.swap(mReleaseList);
    }
}

void TLoader::RequestStop() {
    TThread::RequestStop();
    mSemaphore.Release();
}

bool TLoader::IsLoaderThread() const {
    return tRunningLoader == this;
}

bool TLoader::IsLoaderThreadBlocked() const {
    return mRequeue.load() && IsLoaderThread();
}

void TLoader::SetRequeue() {
    TMutexLock lock(mQueueMutex);
    mRequeue.store(true);
}

void TLoader::SetDeviceReady(bool ready) {
    TMutexLock lock(mQueueMutex);
    mDeviceReady.store(ready);
}

void TLoader::Run(const std::atomic<bool>* stop) {
    tRunningLoader = this;
    mThreadNumber.store(GetCurrentThreadNumber());
    while (!stop->load()) {
        mSemaphore.Acquire();
        if (stop->load()) break;
        // Requests put back while the flags forbade them got no release of
        // their own, so keep going while work waits and the flags allow it.
        // The loader mutex is let go between requests so the renderer can
        // take it on a device loss.
        do {
            TMutexLock lock(mLoaderMutex);
            ProcessNext();
        } while (!stop->load() && ShouldDrain());
    }
    tRunningLoader = nullptr;
}

bool TLoader::ShouldDrain() {
    TMutexLock lock(mQueueMutex);
    return (mPriority || !mQueue.empty()) && !mRequeue.load() && mDeviceReady.load();
}

void TLoader::ProcessNext() {
    TAssetPtr asset;
    {
        TMutexLock lock(mQueueMutex);
        if (mPriority) {
            asset = std::move(mPriority);
            mPriority.reset();
        } else if (!mQueue.empty()) {
            asset = std::move(mQueue.front());
            mQueue.pop_front();
        } else {
            return;
        }
        mCurrent = asset;
    }

    int32_t state = asset->GetLoadState();
    if (state == kAssetNotLoaded)
        state = asset->Process() ? kAssetLoaded : kAssetFailed;
    else if (state != kAssetLoaded)
        state = kAssetFailed;

    // Our own references move into a container under the lock, so the last
    // one is never dropped on this thread.
    TMutexLock lock(mQueueMutex);
    if (mRequeue.load() || !mDeviceReady.load()) {
        // Finished during a display set-up or with the device gone: loaded
        // again later. The state is written once, so a waiting caller never
        // sees a passing "loaded".
        asset->SetLoadState(kAssetNotLoaded);
        mQueue.push_back(std::move(asset));
    } else {
        asset->SetLoadState(state);
        mReleaseList.push_back(std::move(asset));
        mCurrent.reset();
    }
    SignalFinished();
}

void TLoader::SignalFinished() {
    {
        std::lock_guard<std::mutex> guard(mFinishedMutex);
        ++mFinished;
    }
    mFinishedSignal.notify_all();
}

std::uint64_t TLoader::FinishedCount() {
    std::lock_guard<std::mutex> guard(mFinishedMutex);
    return mFinished;
}

void TLoader::WaitFinished(std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mFinishedMutex);
    mFinishedSignal.wait_for(lock, std::chrono::milliseconds(kLoadWaitPollMs),
                             [&] { return mFinished != seen || IsStopRequested(); });
}

void TLoader::Queue(const TAssetPtr& asset, bool now) {
    if (!asset) return;
    if (!now) {
        TMutexLock lock(mQueueMutex);
        mRequeue.store(false);
        mQueue.push_back(asset);
        mSemaphore.Release();
        return;
    }

    // The loader cannot wait for itself.
    if (IsLoaderThread()) return;
    {
        TMutexLock lock(mQueueMutex);
        mRequeue.store(false);
        if (asset != mCurrent) {
            // An earlier load-at-once request keeps its place at the front;
            // dropping it would leave its caller waiting for ever.
            if (mPriority && mPriority != asset) mQueue.push_front(std::move(mPriority));
            mPriority = asset;
            auto it = std::find(mQueue.begin(), mQueue.end(), asset);
            if (it != mQueue.end()) mQueue.erase(it);
        }
        mSemaphore.Release();
    }
    WaitForLoad(asset);
}

void TLoader::WaitForLoad(const TAssetPtr& asset) {
    TLoaderRendererLink* link = GetLoaderRendererLink();
    // The loader takes the renderer mutex to upload textures: release every
    // hold this thread has for the whole wait.
    std::optional<TMutexUnlocker> unlocker;
    if (link) unlocker.emplace(link->GetRendererMutex());
    for (;;) {
        // Read before the state, so a request finishing after the checks
        // below ends the wait at once.
        const std::uint64_t seen = FinishedCount();
        if (asset->GetLoadState() != kAssetNotLoaded) return;
        if (link && link->GetInfo("gfxnull") == TString("1")) return;
        // With the device gone the loader is held idle (and whatever it
        // finishes is put back); a stopped loader runs nothing. Waiting on
        // either would never end.
        if (!mDeviceReady.load() || !mStarted || IsStopRequested()) return;
        ClearCompleted();
        if (asset->GetLoadState() != kAssetNotLoaded) return;
        WaitFinished(seen);
    }
}

void TLoader::WaitIdle() {
    if (IsLoaderThread()) return;
    TLoaderRendererLink* link = GetLoaderRendererLink();
    std::optional<TMutexUnlocker> unlocker;
    if (link) unlocker.emplace(link->GetRendererMutex());
    for (;;) {
        const std::uint64_t seen = FinishedCount();
        {
            TMutexLock lock(mQueueMutex);
            if (!mPriority && mQueue.empty() && !mCurrent) break;
            if (mRequeue.load() || !mDeviceReady.load()) break;
        }
        if (!mStarted || IsStopRequested()) break;
        WaitFinished(seen);
    }
    ClearCompleted();
}

void TLoader::QueueRelease(const TAssetPtr& asset) {
    if (!asset) return;
    TMutexLock lock(mQueueMutex);
    mReleaseList.push_back(asset);
}

void TLoader::ClearCompleted() {
    if (IsLoaderThread()) return;
    std::vector<TAssetPtr> released;
    {
        TMutexLock lock(mQueueMutex);
        released.swap(mReleaseList);
    }
    // Dropped here, outside the lock: a destructor may look at the cache.
}

} // namespace ZB50
