#include "engine/platform/assetmanager.h"
#include "engine/platform/loader.h"
#include "engine/platform/threadnumber.h"
#include "tests/engine/platform/assettestutil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ZB50;
using namespace assettest;

namespace {

using Names = std::vector<std::string>;

class LoaderTest : public AssetTest {
protected:
    // An asset whose load step blocks until the gate opens, so the test can
    // line requests up behind it.
    FakePtr MakeGate() {
        FakePtr gate = Make("gate");
        gate->onProcess = [this] {
            gateEntered.Set();
            return gateOpen.Wait();
        };
        return gate;
    }

    Signal gateEntered;
    Signal gateOpen;
};

} // namespace

TEST_F(LoaderTest, QueueOrderWithALoadAtOnceJumpingAheadAndDuplicatesMerged) {
    FakePtr gate = MakeGate();
    gate->RequestLoad(false);
    ASSERT_TRUE(gateEntered.Wait());

    FakePtr a = Make("a"), b = Make("b"), c = Make("c");
    a->RequestLoad(false);
    b->RequestLoad(false);
    c->RequestLoad(false);
    b->RequestLoad(false);

    // The loader uploads under the renderer mutex, which the waiting main
    // thread holds twice over (a frame and a texture lock).
    std::atomic<bool> uploaded{false};
    c->onProcess = [&] {
        if (renderer.mutex.Lock(60000)) {
            uploaded = true;
            renderer.mutex.Unlock();
        }
        return true;
    };
    renderer.onPoll = [&] { gateOpen.Set(); };
    renderer.mutex.Lock();
    renderer.mutex.Lock();
    c->Load();
    EXPECT_EQ(c->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(renderer.mutex.GetDepth(), 2);
    EXPECT_EQ(renderer.mutex.GetOwner(), mainThread);
    renderer.mutex.Unlock();
    renderer.mutex.Unlock();

    ASSERT_TRUE(Settle());
    EXPECT_EQ(recorder.Names(), (Names{"gate", "c", "a", "b"}));
    EXPECT_EQ(c->processCount, 1);
    EXPECT_EQ(b->processCount, 1);
    for (const FakePtr& asset : {gate, a, b, c})
        EXPECT_EQ(asset->GetLoadState(), kAssetLoaded) << asset->name;
}

TEST_F(LoaderTest, LoadAtOnceForTheRequestBeingProcessedWaitsWithoutQueueingItAgain) {
    FakePtr gate = MakeGate();
    gate->RequestLoad(false);
    ASSERT_TRUE(gateEntered.Wait());
    renderer.onPoll = [&] { gateOpen.Set(); };
    // Its state was set to 0 again by the request and the loader finishes it.
    gate->Load();
    EXPECT_EQ(gate->GetLoadState(), kAssetLoaded);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gate->processCount, 1);
}

TEST_F(LoaderTest, TwoCallersWaitingAtOnceBothGetTheirAsset) {
    FakePtr gate = MakeGate();
    gate->RequestLoad(false);
    ASSERT_TRUE(gateEntered.Wait());

    // The gate opens once both callers are waiting, so the second request
    // has taken the priority slot from the first.
    std::mutex pollMutex;
    std::set<std::thread::id> waiting;
    renderer.onPoll = [&] {
        std::lock_guard<std::mutex> lock(pollMutex);
        waiting.insert(std::this_thread::get_id());
        if (waiting.size() == 2) gateOpen.Set();
    };
    FakePtr first = Make("first"), second = Make("second");
    std::thread other([&] {
        RegisterCurrentThread();
        first->Load();
    });
    second->Load();
    other.join();
    EXPECT_EQ(first->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(second->GetLoadState(), kAssetLoaded);
}

TEST_F(LoaderTest, LoadAtOnceOnTheLoaderThreadReturnsAtOnceAndQueuesNothing) {
    FakePtr inner = Make("inner");
    FakePtr outer = Make("outer");
    std::atomic<int> innerState{-1};
    outer->onProcess = [&] {
        inner->Load();
        innerState = inner->GetLoadState();
        return true;
    };
    outer->RequestLoad(false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(innerState, kAssetNotLoaded);
    EXPECT_EQ(inner->processCount, 0);
    EXPECT_EQ(recorder.Names(), (Names{"outer"}));
}

TEST_F(LoaderTest, WithoutADeviceALoadAtOnceQueuesAndReturns) {
    FakePtr asset = Make("asset");
    renderer.gfxNull = true;
    {
        // The loader cannot run meanwhile.
        TMutexLock hold(loader->GetLoaderMutex());
        asset->Load();
        EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded);
    }
    renderer.gfxNull = false;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
}

TEST_F(LoaderTest, LoadAtOnceWhileTheDeviceIsLostDoesNotDeadlock) {
    // The renderer's device loss: flag cleared, loader mutex held on the
    // main thread until the reset.
    loader->SetDeviceReady(false);
    loader->GetLoaderMutex().Lock();
    FakePtr asset = Make("asset");
    asset->Load();
    EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded);

    loader->SetDeviceReady(true);
    loader->GetLoaderMutex().Unlock();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
}

TEST_F(LoaderTest, WaitIdleReturnsOnceEveryQueuedRequestIsDoneOrTheLoaderCannotDrain) {
    FakePtr gate = MakeGate();
    gate->RequestLoad(false);
    ASSERT_TRUE(gateEntered.Wait());
    FakePtr a = Make("a"), b = Make("b");
    a->RequestLoad(false);
    b->RequestLoad(false);
    std::thread opener([this] { gateOpen.Set(); });
    loader->WaitIdle();
    opener.join();
    for (const FakePtr& asset : {gate, a, b})
        EXPECT_EQ(asset->GetLoadState(), kAssetLoaded) << asset->name;

    // With the device gone nothing drains: the wait ends at once.
    loader->SetDeviceReady(false);
    FakePtr held = Make("held");
    {
        TMutexLock hold(loader->GetLoaderMutex());
        held->RequestLoad(false);
        loader->WaitIdle();
        loader->SetDeviceReady(true);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(held->GetLoadState(), kAssetLoaded);
}

TEST_F(LoaderTest, RequestsFinishedWhileRequeueingAreAllLoadedAfterTheNextRequest) {
    std::vector<FakePtr> assets{Make("a"), Make("b"), Make("c")};
    std::atomic<int> blockedSeen{0};
    {
        TMutexLock hold(loader->GetLoaderMutex());
        for (const FakePtr& asset : assets) {
            asset->onProcess = [&] {
                if (loader->IsLoaderThreadBlocked()) ++blockedSeen;
                return true;
            };
            asset->RequestLoad(false);
        }
        // The platform starts a display set-up after they were queued.
        loader->SetRequeue();
    }
    ASSERT_TRUE(recorder.WaitForCount(3));
    SyncWithLoader();
    EXPECT_EQ(blockedSeen, 3);
    EXPECT_FALSE(loader->IsLoaderThreadBlocked()) << "only the loader thread is blocked";
    for (const FakePtr& asset : assets)
        EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded) << asset->name;

    // One more request clears the flag; every put-back request follows it,
    // although they got no semaphore release of their own.
    FakePtr next = Make("next");
    next->RequestLoad(false);
    EXPECT_FALSE(loader->GetRequeue());
    ASSERT_TRUE(Settle());
    assets.push_back(next);
    for (const FakePtr& asset : assets)
        EXPECT_EQ(asset->GetLoadState(), kAssetLoaded) << asset->name;
    EXPECT_EQ(recorder.Names(), (Names{"a", "b", "c", "a", "b", "c", "next"}));
}

TEST_F(LoaderTest, RequestsPutBackOverADeviceLossFinishAfterTheReset) {
    FakePtr gate = MakeGate();
    gate->RequestLoad(false);
    ASSERT_TRUE(gateEntered.Wait());

    // A flag set before the loss survives it.
    loader->SetRequeue();
    loader->SetDeviceReady(false);
    EXPECT_TRUE(loader->GetRequeue());
    // Lost while the gate asset is being processed: it is put back.
    gateOpen.Set();
    loader->GetLoaderMutex().Lock();
    EXPECT_EQ(gate->GetLoadState(), kAssetNotLoaded);
    FakePtr a = Make("a"), b = Make("b");
    a->RequestLoad(false);
    b->RequestLoad(false);
    EXPECT_FALSE(loader->GetRequeue());
    EXPECT_FALSE(loader->IsDeviceReady());

    // The reset: the platform marks re-queueing, the renderer resumes the
    // loader; neither flag touches the other.
    loader->SetRequeue();
    loader->SetDeviceReady(true);
    EXPECT_TRUE(loader->GetRequeue());
    loader->GetLoaderMutex().Unlock();
    // Three releases were made: the gate twice, then a, all put back.
    ASSERT_TRUE(recorder.WaitForCount(3));
    SyncWithLoader();
    for (const FakePtr& asset : {gate, a, b})
        EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded) << asset->name;

    // The restore queues something; everything put back is loaded.
    FakePtr restored = Make("restored");
    restored->RequestLoad(false);
    ASSERT_TRUE(Settle());
    for (const FakePtr& asset : {gate, a, b, restored})
        EXPECT_EQ(asset->GetLoadState(), kAssetLoaded) << asset->name;
}

TEST_F(LoaderTest, FailedLoadIsRecordedAndRunsAgainOnlyWhenRequested) {
    FakePtr asset = Make("broken");
    asset->result = false;
    asset->Load();
    EXPECT_EQ(asset->GetLoadState(), kAssetFailed);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asset->processCount, 1);
    asset->result = true;
    asset->Load();
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(asset->processCount, 2);
}

TEST_F(LoaderTest, ProcessedAssetsDieOnTheThreadThatEmptiesTheReleaseList) {
    std::atomic<int32_t> diedOn{-1};
    std::weak_ptr<FakeAsset> watch;
    {
        FakePtr asset = Make("asset");
        asset->onDestroy = [&] { diedOn = GetCurrentThreadNumber(); };
        watch = asset;
        asset->RequestLoad(false);
    }
    // Emptying the list on the loader thread does nothing.
    std::atomic<bool> survived{false};
    FakePtr clearer = Make("clearer");
    clearer->onProcess = [&] {
        loader->ClearCompleted();
        survived = !watch.expired();
        return true;
    };
    clearer->RequestLoad(false);
    ASSERT_TRUE(recorder.WaitForCount(2));
    SyncWithLoader();
    EXPECT_TRUE(survived);
    EXPECT_FALSE(watch.expired());

    manager->ClearLoaded();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(diedOn, mainThread);
}

TEST_F(LoaderTest, ProcessWideLoaderAndStop) {
    ASSERT_TRUE(Settle());
    EXPECT_EQ(GetLoader(), loader);
    EXPECT_GE(loader->GetLoaderThreadNumber(), 0);
    EXPECT_NE(loader->GetLoaderThreadNumber(), mainThread);
    manager.reset();
    EXPECT_EQ(GetLoader(), nullptr);
    EXPECT_EQ(GetAssetManager(), nullptr);
}

// Two threads load 1000 small assets, some at once, while the main thread
// draws frames under the renderer mutex and loads at once inside them.
TEST_F(LoaderTest, StressTwoLoadingThreadsWhileTheMainThreadDraws) {
    constexpr int kAssets = 1000;
    static const char kBytes[] = "x";
    for (int i = 0; i < kAssets; ++i)
        RegisterMemoryFile(TString::Format("stress/%04d.png", i), kBytes, 1);

    std::atomic<int> made{0};
    manager->SetCreator("png", [&](const TString& name, bool) -> TAssetPtr {
        auto asset = std::make_shared<FakeAsset>(name.c_str());
        // Stands in for a texture upload.
        asset->onProcess = [this] {
            TMutexLock upload(renderer.mutex);
            return true;
        };
        manager->Add(name, asset, true);
        asset->RequestLoad(false);
        ++made;
        return asset;
    });

    std::vector<TAssetPtr> held[2];
    std::atomic<int> running{2};
    auto work = [&](int which) {
        RegisterCurrentThread();
        for (int i = which; i < kAssets; i += 2) {
            bool now = i % 7 == 0;
            held[which].push_back(manager->LoadAsset(TString::Format("stress/%04d", i), now, false));
            if (i % 10 == 0)
                held[which].push_back(manager->LoadAsset(
                    TString::Format("stress/%04d.png", (i + 501) % kAssets), false, false));
        }
        --running;
    };
    std::thread first(work, 0), second(work, 1);

    std::vector<TAssetPtr> mainHeld;
    auto allLoaded = [&] {
        for (const auto& list : held)
            for (const TAssetPtr& asset : list)
                if (!asset || asset->GetLoadState() != kAssetLoaded) return false;
        return true;
    };
    for (int frame = 0; running > 0 || !allLoaded(); ++frame) {
        renderer.mutex.Lock(); // BeginDraw
        if (frame % 16 == 0 && frame / 16 < kAssets) {
            TAssetPtr asset = manager->LoadAsset(
                TString::Format("stress/%04d.png", frame / 16 * 37 % kAssets), true, false);
            EXPECT_TRUE(asset && asset->GetLoadState() == kAssetLoaded);
            mainHeld.push_back(asset);
        }
        renderer.mutex.Unlock(); // EndDraw
        manager->ClearLoaded();  // the next event
        std::this_thread::yield();
    }
    first.join();
    second.join();

    EXPECT_EQ(held[0].size() + held[1].size(), size_t(kAssets + kAssets / 10));
    EXPECT_TRUE(allLoaded());
    EXPECT_GE(made, kAssets);
}
