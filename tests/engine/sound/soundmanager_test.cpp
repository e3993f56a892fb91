/*
 * Checks how the manager handles all its instances together: volumes, pausing, stopping by group,
 * giving back device buffers and delivering queued callbacks. Sounds are started through PlayLoop
 * or directly, and the tests then read the device buffers to see what reached them. The fixture's
 * manager has no thread, so servicing and dispatching happen only where a test calls them; the
 * last test builds a manager that has one. Instances are shared between the test, the manager and
 * its callback queue, so several tests check who still holds one.
 */
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundinstancedata.h"
#include "engine/sound/soundmanager.h"
#include "tests/engine/sound/soundplaybacktest.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

class TCodeRecordingCallBack : public TSoundCallBack {
public:
    // The codes live outside the callback so that a test can still read them after destroying it;
    // the vector must outlive the callback.
    explicit TCodeRecordingCallBack(std::vector<int32_t>* codes) : mCodes(codes) {}
    void OnSoundEvent(const std::shared_ptr<TSoundInstance>&, int32_t code) override {
        mCodes->push_back(code);
    }

private:
    std::vector<int32_t>* mCodes;
};

int32_t BufferVolume(TSoundInstance& instance) {
    // Volumes in millibels are never above 0 here, so a result of 1 means that GetVolume wrote
    // nothing. The instance must still have its buffer, which it loses once the manager stops
    // servicing it.
    int32_t millibels = 1;
    instance.GetData().GetBuffer()->GetVolume(&millibels);
    return millibels;
}

bool BufferPlaying(TSoundInstance& instance) {
    uint32_t status = 0;
    instance.GetData().GetBuffer()->GetStatus(&status);
    return status & port::DSBSTATUS_PLAYING;
}

class SoundManagerTest : public SoundPlaybackTest {
protected:
    std::shared_ptr<TSoundInstance> PlayLoop(const std::string& name) {
        // A "?group=2" ending is cut off for the file name but passed on to TSound::Get, and that
        // is how an instance gets its group.
        std::shared_ptr<TSound> sound = AddSound(name, 1, Tone(441, 44100, 4410, 5000));
        return sound ? sound->Play(true, 0.0f) : nullptr;
    }
};

TEST_F(SoundManagerTest, IsTheProcessWideManagerWhileItLives) {
    EXPECT_EQ(TSoundManager::GetInstance(), manager.get());
    EXPECT_EQ(GetDirectSound(), manager->GetData()->GetDevice());
    manager.reset();
    // The global pointer and the device are cleared with the manager, so code running after
    // teardown finds null and not a dangling pointer.
    EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
    EXPECT_FALSE(GetDirectSound());
}

TEST_F(SoundManagerTest, GroupVolumesMultiplyTheMasterVolume) {
    std::shared_ptr<TSoundInstance> two = PlayLoop("two.pcm?group=2");
    std::shared_ptr<TSoundInstance> three = PlayLoop("three.pcm?group=3");
    manager->SetVolume(0.5f);
    manager->SetGroupVolume(2, 0.5f);
    EXPECT_FLOAT_EQ(manager->GetVolume(kAllSoundGroups), 0.5f);
    // A group's volume is reported with the master already multiplied in: 0.5 * 0.5 = 0.25. Group
    // 3 has no setting of its own and reports the master alone.
    EXPECT_FLOAT_EQ(manager->GetVolume(2), 0.25f);
    EXPECT_FLOAT_EQ(manager->GetVolume(3), 0.5f);
    EXPECT_FLOAT_EQ(manager->GetEffectiveVolume(2), 0.25f);
    // No Step has run since the change, so the setters themselves update buffers that are already
    // playing.
    EXPECT_EQ(BufferVolume(*two), VolumeToMillibels(0.25f));
    EXPECT_EQ(BufferVolume(*three), VolumeToMillibels(0.5f));
    // A new instance starts at its group's volume.
    std::shared_ptr<TSoundInstance> another = PlayLoop("two.pcm?group=2");
    EXPECT_EQ(BufferVolume(*another), VolumeToMillibels(0.25f));
    manager->SetGroupVolume(2, 0.0f);
    EXPECT_EQ(BufferVolume(*two), -10000);
}

TEST_F(SoundManagerTest, PauseReachesEveryInstanceOnceAndResumes) {
    std::shared_ptr<TSoundInstance> a = PlayLoop("a.pcm");
    std::shared_ptr<TSoundInstance> b = PlayLoop("b.pcm?group=1");
    Step();
    EXPECT_TRUE(BufferPlaying(*a) && BufferPlaying(*b));
    manager->SetPaused(true);
    EXPECT_TRUE(manager->IsPaused());
    EXPECT_TRUE(a->IsPaused() && b->IsPaused());
    EXPECT_FALSE(BufferPlaying(*a) || BufferPlaying(*b));
    // An instance started while paused waits, its clock at 0.
    std::shared_ptr<TSoundInstance> c = PlayLoop("c.pcm");
    EXPECT_TRUE(c->IsPaused());
    Step();
    EXPECT_EQ(c->GetTime(), 0);
    EXPECT_EQ(Rms(Step()), 0.0);
    manager->SetPaused(false);
    EXPECT_FALSE(a->IsPaused() || b->IsPaused() || c->IsPaused());
    Step();
    EXPECT_TRUE(BufferPlaying(*a) && BufferPlaying(*b) && BufferPlaying(*c));
    // The step taken while paused left no trace: the clock of c counts from the resume, one step
    // of 30 ms.
    EXPECT_EQ(c->GetTime(), 30);
}

TEST_F(SoundManagerTest, StopGroupKillsAndDropsItsInstances) {
    std::shared_ptr<TSoundInstance> music = PlayLoop("music.pcm?group=1");
    std::shared_ptr<TSoundInstance> four = PlayLoop("four.pcm?group=4");
    std::shared_ptr<TSoundInstance> effect = PlayLoop("effect.pcm");
    ASSERT_EQ(manager->GetInstanceCount(), 3u);
    manager->StopGroup(4);
    // The stopped instance leaves the list within the call, unlike one that ends by itself, which
    // waits for a service pass.
    EXPECT_EQ(manager->GetInstanceCount(), 2u);
    EXPECT_TRUE(four->IsKilled() && four->IsDonePlaying());
    EXPECT_FALSE(music->IsKilled() || effect->IsKilled());
    Step();
    // The other two loops must still be heard, so stopping a group leaves the rest of the mix
    // alone.
    EXPECT_GT(Rms(Step()), 0.0);
    manager->StopGroup(kAllSoundGroups);
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
    EXPECT_TRUE(music->IsDonePlaying() && effect->IsDonePlaying());
    EXPECT_EQ(Rms(Step()), 0.0);
}

// Finished instances that are still held (a caller's play record, a queued
// callback) keep no device buffer once the manager stops servicing them:
// a burst of one-shots started without a frame in between leaves nothing
// of their mixing memory behind.
TEST_F(SoundManagerTest, InstancesItNoLongerServicesGiveBackTheirBuffers) {
    std::shared_ptr<TSound> shot = AddSound("shot.pcm", 1, Tone(441, 44100, 4410, 5000));
    std::vector<std::shared_ptr<TSoundInstance>> played;
    for (int i = 0; i < 3; ++i)
        played.push_back(shot->Play(false, 0.0f));
    std::shared_ptr<TSoundInstance> faded = PlayLoop("faded.pcm");
    std::shared_ptr<TSoundInstance> music = PlayLoop("music.pcm?group=1");
    faded->Kill(0.1f);
    int steps = 0;
    // The three shots start together from the same sound, so waiting for the last one covers them
    // all. The cap ends the loop if one of them hangs.
    while (!(played.back()->IsDonePlaying() && faded->IsDonePlaying()) && steps++ < 200) {
        // Still fading or playing: both keep their buffers.
        EXPECT_TRUE(faded->GetData().GetBuffer() || faded->IsDonePlaying());
        EXPECT_TRUE(played.back()->GetData().GetBuffer() || played.back()->IsDonePlaying());
        Step();
    }
    // The loop can end right after a Step in which an instance finished, so another pass is needed
    // to drop it and release its buffer.
    manager->ServiceInstances();
    EXPECT_EQ(manager->GetInstanceCount(), 1u);
    for (const std::shared_ptr<TSoundInstance>& instance : played)
        EXPECT_EQ(instance->GetData().GetBuffer(), nullptr);
    EXPECT_EQ(faded->GetData().GetBuffer(), nullptr);
    // This is an assertion because BufferPlaying calls straight through the pointer.
    ASSERT_NE(music->GetData().GetBuffer(), nullptr);
    EXPECT_TRUE(BufferPlaying(*music));
    manager->StopGroup(kAllSoundGroups);
    EXPECT_EQ(music->GetData().GetBuffer(), nullptr);
    // Played again, a finished instance stays silent and safe.
    music->Play(0.0f);
    music->SetVolume(0.5f);
    EXPECT_EQ(Rms(Step()), 0.0);
}

TEST_F(SoundManagerTest, TimedCallbacksWaitForTheInstanceClock) {
    std::shared_ptr<TSoundInstance> instance = PlayLoop("a.pcm");
    std::vector<int32_t> codes;
    TCodeRecordingCallBack callback(&codes);
    manager->QueueCallback({instance, &callback, 2000});
    // This entry is due at once but stands behind one that is not; an entry that has to wait must
    // not hold up those after it.
    manager->QueueCallback({instance, &callback, 0});
    manager->QueueCallback({instance, &callback, 2500});
    TTestTime::Advance(1500);
    manager->DispatchCallbacks();
    // The entry for time 0 reports the source as done, while the one for 2000 reports the sound as
    // done further down.
    EXPECT_EQ(codes, std::vector<int32_t>{kSoundEventSourceDone});
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 2u); // looked at once each, put back
    TTestTime::Advance(500);
    manager->DispatchCallbacks();
    // 1500 + 500 is exactly 2000 ms, so an entry is due when the clock reaches its time, not only
    // once it has passed it. The entry for 2500 stays queued.
    EXPECT_EQ(codes, (std::vector<int32_t>{kSoundEventSourceDone, kSoundEventSoundDone}));
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 1u);
}

TEST_F(SoundManagerTest, DeletedCallbacksAreNeverCalled) {
    std::shared_ptr<TSoundInstance> instance = PlayLoop("a.pcm");
    std::vector<int32_t> codes;
    auto callback = std::make_unique<TCodeRecordingCallBack>(&codes);
    instance->SetCallBack(callback.get());
    manager->QueueCallback({instance, callback.get(), 0});
    EXPECT_EQ(instance->GetCallBack(), callback.get());
    // The instance and the queue both hold a plain pointer to the callback. Destroying it must
    // clear the first and disarm the second, or the dispatch below would call a dead object.
    callback.reset();
    EXPECT_EQ(instance->GetCallBack(), nullptr);
    manager->DispatchCallbacks();
    EXPECT_TRUE(codes.empty());
    // The disarmed entry is taken out of the queue, not put back to wait for ever.
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 0u);
}

TEST_F(SoundManagerTest, ACallbackWhoseInstanceNeverAdvancesIsDroppedWhenItDies) {
    std::shared_ptr<TSoundInstance> instance = PlayLoop("a.pcm");
    std::vector<int32_t> codes;
    TCodeRecordingCallBack callback(&codes);
    manager->QueueCallback({instance, &callback, 5000});
    manager->SetPaused(true); // its clock stops
    manager->DispatchCallbacks();
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 1u); // paused, it may still resume
    // Once stopped, the instance can never reach 5000 ms. Its entry has to go at the next
    // dispatch, since the queue's reference would otherwise keep the instance alive.
    manager->StopGroup(kAllSoundGroups);
    manager->DispatchCallbacks();
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 0u);
    EXPECT_TRUE(codes.empty());
    std::weak_ptr<TSoundInstance> watch = instance;
    instance.reset();
    // The test held the last reference, so neither the manager nor the queue has kept one.
    EXPECT_TRUE(watch.expired());
}

TEST_F(SoundManagerTest, TeardownReleasesQueuedCallbacksWithoutCallingThem) {
    std::shared_ptr<TSoundInstance> instance = PlayLoop("a.pcm");
    std::vector<int32_t> codes;
    TCodeRecordingCallBack callback(&codes);
    manager->QueueCallback({instance, &callback, 0});
    manager.reset();
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(instance->IsKilled());
    // Only the test's own reference is left: teardown killed the instance and let go of both the
    // list's and the queue's.
    EXPECT_EQ(instance.use_count(), 1);
}

TEST_F(SoundManagerTest, MasterVolumeChangesWhileTheSoundThreadRuns) {
    // The old manager must go first. Assigning directly would construct the new one while the old
    // still lived, and both use the same global pointer and device.
    manager.reset();
    TSoundManagerOptions options;
    options.output = TSoundOutput::kManual;
    manager = std::make_unique<TSoundManager>(options); // with its thread
    std::shared_ptr<TSoundInstance> instance = PlayLoop("a.pcm");
    // These writes overlap with passes of the sound thread, which reads the volume at the same
    // time.
    for (int i = 0; i < 2000; ++i)
        manager->SetVolume(i % 2 ? 0.25f : 0.75f);
    manager->SetVolume(0.5f);
    manager->ServiceInstances();
    // (0.5 - 1) * 5000 is -2500: the last value set must win over any 0.25 or 0.75 that the thread
    // picked up earlier.
    EXPECT_EQ(BufferVolume(*instance), -2500);
    manager.reset(); // stops the thread first
    EXPECT_TRUE(instance->IsKilled());
}

} // namespace
