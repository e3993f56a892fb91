#pragma once

// The loader thread: runs the load step of queued assets one at a time at
// below-normal priority, so decoding never stalls the frame loop.
//
// Lock order: the loader mutex before the queue mutex; nothing takes the
// loader mutex while holding the queue mutex. The renderer holds the loader
// mutex on the main thread while the device is lost, which keeps this thread
// idle. Processed assets are handed to a release list that a thread other
// than this one empties, so no asset dies here.

#include "engine/platform/asset.h"
#include "engine/platform/mutex.h"
#include "engine/platform/semaphore.h"
#include "engine/platform/thread.h"
#include "engine/platform/tstring.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace ZB50 {

// A caller waiting for a load-at-once request looks again this often at
// the latest; a finished request wakes it at once.
constexpr int kLoadWaitPollMs = 5;

// What the loader needs from the renderer. The renderer registers one while
// it exists: its mutex (held over a frame and while a texture is locked),
// which a caller waiting for a load-at-once request releases completely, and
// its information query, where "gfxnull" answers "1" with no device or while
// shutting down.
class TLoaderRendererLink {
public:
    virtual ~TLoaderRendererLink() = default;
    virtual TMutex& GetRendererMutex() = 0;
    virtual TString GetInfo(const TString& key) = 0;
};

// Null unregisters; the renderer does so before it goes.
void SetLoaderRendererLink(TLoaderRendererLink* link);
TLoaderRendererLink* GetLoaderRendererLink();

class TLoader : public TThread {
public:
    // Registers the process-wide loader and starts the thread.
    TLoader();
    // Stops and joins the thread, then drops every request and release on
    // the destroying thread.
    ~TLoader() override;

    void Run(const std::atomic<bool>* stop) override;
    // The stop request plus one semaphore release so a waiting thread sees it.
    void RequestStop() override;
    void Stop() { RequestStop(); }

    // Queues the asset; with now set the caller waits for it (see the .cpp).
    void Queue(const TAssetPtr& asset, bool now);
    // Keeps a reference until a thread other than the loader's drops it.
    void QueueRelease(const TAssetPtr& asset);
    // Returns once nothing is queued or loading, or at once when the loader
    // cannot drain (display set-up, device gone, stopped). Headless runs call
    // it every frame so a run does not depend on the loader thread's pace.
    void WaitIdle();
    // Empties the release list; does nothing on the loader thread.
    void ClearCompleted();
    // One request; the body runs it holding the loader mutex.
    void ProcessNext();

    // True on the loader thread while the re-queue flag is set: device work
    // there must be skipped. Lock-free.
    bool IsLoaderThreadBlocked() const;

    // The platform sets the re-queue flag (under the queue mutex) while the
    // display is set up and at the start of a device reset; the next Queue
    // clears it.
    void SetRequeue();
    bool GetRequeue() const { return mRequeue.load(); }
    // The renderer clears the device-ready flag on a device loss and sets it
    // at the next reset, holding the loader mutex in between. Neither flag
    // touches the other.
    void SetDeviceReady(bool ready);
    bool IsDeviceReady() const { return mDeviceReady.load(); }

    TMutex& GetLoaderMutex() { return mLoaderMutex; }
    TMutex& GetQueueMutex() { return mQueueMutex; }
    // -1 until the thread runs.
    int32_t GetLoaderThreadNumber() const { return mThreadNumber.load(); }
    bool IsLoaderThread() const;

private:
    // Whether the body should take another request without a new release:
    // work waits and both flags allow it.
    bool ShouldDrain();
    void WaitForLoad(const TAssetPtr& asset);
    // Counts a finished request and wakes the waiting callers.
    void SignalFinished();
    // Waits one poll interval, or less when a request finishes after the
    // count seen was read.
    void WaitFinished(std::uint64_t seen);
    std::uint64_t FinishedCount();

    TMutex mLoaderMutex;
    TMutex mQueueMutex;
    TQfSemaphore mSemaphore;
    std::atomic<int32_t> mThreadNumber{-1};
    std::atomic<bool> mDeviceReady{true};
    std::atomic<bool> mRequeue{false};
    bool mStarted = false;

    // Guarded by the queue mutex.
    TAssetPtr mCurrent;
    TAssetPtr mPriority;
    std::deque<TAssetPtr> mQueue;
    std::vector<TAssetPtr> mReleaseList;

    // Leaf lock: nothing else is taken while it is held.
    std::mutex mFinishedMutex;
    std::condition_variable mFinishedSignal;
    std::uint64_t mFinished = 0;
};

// The process-wide loader; null before one is made and after it goes.
TLoader* GetLoader();

} // namespace ZB50
