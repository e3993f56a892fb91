/*
 * Plays short tones and checks what ends an instance: a pause during a fade, the loss of its
 * sound, or the end of its data. Playback advances by Step(), which also returns the samples mixed
 * in that pass. Completion callbacks go through a queue in the manager, and the tests empty it
 * themselves with DispatchCallbacks(), so waiting for one means alternating the two calls.
 */
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundinstancedata.h"
#include "tests/engine/sound/soundplaybacktest.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

class SoundInstanceTest : public SoundPlaybackTest {
protected:
    // Steps until the instance is done (at most limit passes); the passes taken.
    int RunToEnd(TSoundInstance& instance, int limit = 300) {
        // The limit keeps an instance that never finishes from hanging the test. Callers that care
        // compare the result with the limit.
        int steps = 0;
        while (!instance.IsDonePlaying() && steps < limit) {
            Step();
            ++steps;
        }
        return steps;
    }
};

TEST_F(SoundInstanceTest, PausingAKilledInstanceStopsItAndResumingDoesNothing) {
    std::shared_ptr<TSound> sound = AddSound("hum.pcm", 1, Tone(441, 44100, 44100, 5000));
    std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.0f);
    Step();
    instance->Kill(2.0f); // fading
    Step();
    EXPECT_FALSE(instance->IsDonePlaying());
    // Resuming must neither end the fade early nor revive the instance.
    instance->SetPaused(false);
    EXPECT_FALSE(instance->IsDonePlaying());
    // A pause cannot hold a fade for later: it finishes the instance at once, which therefore does
    // not count as paused, and the next pass is pure silence.
    instance->SetPaused(true);
    EXPECT_TRUE(instance->IsDonePlaying());
    EXPECT_FALSE(instance->IsPaused());
    EXPECT_EQ(Rms(Step()), 0.0);
}

TEST_F(SoundInstanceTest, TheSoundLivesAsLongAsItsInstanceUnlessWarnOnDeadSound) {
    const Samples samples = Tone(441, 44100, 4410, 5000);
    std::shared_ptr<TSound> sound = AddSound("held.pcm", 1, samples);
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    std::weak_ptr<TSound> watch = sound;
    // From here on the instance is what keeps the sound alive, even after it has played to its
    // end.
    sound.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(instance->GetSound(), watch.lock());
    EXPECT_EQ(instance->GetGroup(), 0);
    RunToEnd(*instance);
    EXPECT_FALSE(instance->IsKilled());
    EXPECT_FALSE(watch.expired());
}

TEST_F(SoundInstanceTest, WithWarnOnDeadSoundAnUnheldSoundEndsItsInstances) {
    TScopedSetting warn("warnondeadsound", "1");
    const Samples samples = Tone(441, 44100, 4410, 5000);
    struct Case {
        const char* name;
        bool loop;
        bool killed;
    } cases[] = {
        {"music.pcm?group=1", false, true}, // a group other than 0
        {"loop.pcm", true, true},           // a looping one
        {"effect.pcm", false, false},       // a group-0 one-shot plays to its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that the message logged for one sound cannot count for
        // the next.
        LogCapture caseLog;
        std::shared_ptr<TSound> sound = AddSound(c.name, 1, samples);
        std::shared_ptr<TSoundInstance> instance = sound->Play(c.loop, 0.0f);
        std::weak_ptr<TSound> watch = sound;
        sound.reset();
        EXPECT_FALSE(watch.expired()); // its queued source holds it
        // The sound lasts 4410 / 44100 = 0.1 s, and one pass reads all of it. For a one-shot this
        // drops the last reference to the sound.
        Step();
        if (c.loop) {
            EXPECT_FALSE(watch.expired()); // a loop never lets go of its source
            EXPECT_FALSE(instance->IsDonePlaying());
            continue;
        }
        EXPECT_TRUE(watch.expired()); // read to its end
        // Asked before IsKilled() and the log, since the expected message names IsDonePlaying() as
        // the place where the missing owner is noticed and Kill is called.
        EXPECT_EQ(instance->IsDonePlaying(), c.killed);
        EXPECT_EQ(instance->IsKilled(), c.killed);
        EXPECT_EQ(caseLog.Contains("]::IsDonePlaying() notices no owner - calls Kill."), c.killed)
            << caseLog.Text();
        if (!c.killed) {
            EXPECT_LT(RunToEnd(*instance), 300);
            EXPECT_FALSE(instance->IsKilled());
        }
    }
}

TEST_F(SoundInstanceTest, ACallbackSetAfterTheDataRanOutWaitsForTheSoundsLength) {
    std::shared_ptr<TSound> sound = AddSound("short.pcm", 1, Tone(441, 44100, 11025, 5000)); // 250 ms
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    // Reading runs ahead of playing: the data is used up after one pass, long before the 250 ms
    // have been heard.
    Step(); // everything read
    ASSERT_TRUE(instance->GetData().IsExhausted());
    TRecordingCallBack callback;
    instance->SetCallBack(&callback);
    EXPECT_EQ(instance->GetCallBack(), &callback);
    // With no data left to wait for, the callback is queued at once, but the dispatches below must
    // hold it back until the sound's length has passed.
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 1u);
    for (int i = 0; i < 20 && callback.codes.empty(); ++i) {
        manager->DispatchCallbacks();
        if (callback.codes.empty()) Step();
    }
    ASSERT_EQ(callback.codes, std::vector<int32_t>{kSoundEventSoundDone});
    // Dispatching happens once per pass, so the event may come a little late, below 280 ms, but
    // never before 250 ms.
    EXPECT_GE(callback.times[0], 250);
    EXPECT_LT(callback.times[0], 250 + 30);
}

TEST_F(SoundInstanceTest, ACallbackSetBeforeTheEndIsQueuedWhenTheSourceEnds) {
    std::shared_ptr<TSound> sound = AddSound("short.pcm", 1, Tone(441, 44100, 11025, 5000));
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    TRecordingCallBack callback;
    instance->SetCallBack(&callback);
    // Unlike in the test above, the source still has data, so setting the callback queues nothing
    // yet.
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 0u);
    int steps = 0;
    while (callback.codes.empty() && steps++ < 100) {
        Step();
        manager->DispatchCallbacks();
    }
    EXPECT_EQ(callback.codes, std::vector<int32_t>{kSoundEventSoundDone});
    EXPECT_GE(callback.times[0], 250);
    // Once, however long the instance plays on in silence.
    RunToEnd(*instance);
    // Another dispatch after the instance has finished would deliver a second event if one had
    // been queued.
    manager->DispatchCallbacks();
    EXPECT_EQ(callback.codes.size(), 1u);
}

} // namespace
