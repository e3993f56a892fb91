#pragma once

// Fakes for the asset tests: an asset kind that records what the loader did
// with it, a renderer link with its mutex and "gfxnull" answer, and a fixture
// with a file layer, an asset manager and its running loader.

#include "engine/platform/asset.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/loader.h"
#include "engine/platform/threadnumber.h"
#include "tests/support/vfstestutil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace assettest {

using namespace ZB50;

// A loader that never finishes its work fails the test instead of hanging it.
constexpr auto kGiveUp = std::chrono::seconds(60);
// The same for a load-at-once wait, which polls every few milliseconds.
constexpr int kGiveUpPolls = 12000;

// The names of processed assets in order, with a wait for a count.
class Recorder {
public:
    void Add(const std::string& name) {
        std::lock_guard<std::mutex> lock(mMutex);
        mNames.push_back(name);
        mChanged.notify_all();
    }
    bool WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, kGiveUp, [&] { return mNames.size() >= count; });
    }
    std::vector<std::string> Names() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNames;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mNames;
};

class FakeAsset : public TAsset {
public:
    explicit FakeAsset(std::string assetName, Recorder* recorder = nullptr)
        : name(std::move(assetName)), mRecorder(recorder) {}
    ~FakeAsset() override {
        if (onDestroy) onDestroy();
    }

    static TClassId TypeId() { return MakeClassId(&FakeAsset::TypeId); }
    const char* GetClassName() const override { return "FakeAsset"; }
    bool IsKindOf(TClassId id) const override { return id == TypeId() || TAsset::IsKindOf(id); }

    bool Process() override {
        ++processCount;
        bool ok = onProcess ? onProcess() : result;
        if (mRecorder) mRecorder->Add(name);
        return ok;
    }
    void OnDeviceLost() override {
        ++lost;
        if (onLost) onLost();
    }
    void OnDeviceRestore() override {
        ++restored;
        if (onRestore) onRestore();
    }

    std::string name;
    bool result = true;
    std::function<bool()> onProcess;
    std::function<void()> onLost;
    std::function<void()> onRestore;
    std::function<void()> onDestroy;
    std::atomic<int> processCount{0};
    int lost = 0;
    int restored = 0;

private:
    Recorder* mRecorder;
};

using FakePtr = std::shared_ptr<FakeAsset>;

// The renderer's side: a mutex the test holds as BeginDraw/EndDraw would,
// and the information query, which runs a hook on every call (the waiting
// caller asks it once per poll).
class FakeRenderer : public TLoaderRendererLink {
public:
    TMutex& GetRendererMutex() override { return mutex; }
    TString GetInfo(const TString& key) override {
        if (key != TString("gfxnull")) return TString();
        if (onPoll) onPoll();
        if (++polls > kGiveUpPolls) gaveUp = true;
        return gfxNull.load() || gaveUp.load() ? "1" : "0";
    }

    TMutex mutex;
    std::atomic<bool> gfxNull{false};
    std::atomic<int> polls{0};
    std::atomic<bool> gaveUp{false};
    std::function<void()> onPoll;
};

// A promise that can be fulfilled more than once.
class Signal {
public:
    void Set() {
        std::call_once(mOnce, [this] { mPromise.set_value(); });
    }
    bool Wait() { return mFuture.wait_for(kGiveUp) == std::future_status::ready; }

private:
    std::promise<void> mPromise;
    std::shared_future<void> mFuture = mPromise.get_future().share();
    std::once_flag mOnce;
};

class AssetTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // Keep the main thread's number apart from the loader's.
        if (GetCurrentThreadNumber() == 0) mainThread = RegisterCurrentThread();
        mainThread = GetCurrentThreadNumber();
        manager = std::make_unique<TAssetManager>();
        ASSERT_EQ(GetAssetManager(), manager.get());
        manager->ClearLoaded();
        loader = manager->GetLoader();
        ASSERT_NE(loader, nullptr);
        SetLoaderRendererLink(&renderer);
    }

    void TearDown() override {
        EXPECT_FALSE(renderer.gaveUp) << "a load-at-once wait did not end";
        SetLoaderRendererLink(nullptr);
        manager.reset();
        FileLayerTest::TearDown();
    }

    FakePtr Make(const std::string& name) { return std::make_shared<FakeAsset>(name, &recorder); }

    // Returns once everything queued before has been processed: an ordinary
    // request marks the end of the queue and a load-at-once request behind
    // it is answered only after the loader has finished with the marker.
    bool Settle() {
        Signal reached;
        auto marker = std::make_shared<FakeAsset>("settle-marker");
        marker->onProcess = [&] {
            reached.Set();
            return true;
        };
        marker->RequestLoad(false);
        if (!reached.Wait()) return false;
        auto last = std::make_shared<FakeAsset>("settle-last");
        last->Load();
        return last->GetLoadState() != kAssetNotLoaded;
    }

    // Returns once the loader has left the request it is on.
    void SyncWithLoader() { TMutexLock lock(loader->GetLoaderMutex()); }

    Recorder recorder;
    FakeRenderer renderer;
    std::unique_ptr<TAssetManager> manager;
    TLoader* loader = nullptr;
    int32_t mainThread = 0;
};

} // namespace assettest
