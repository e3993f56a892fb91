/*
 * Plays sounds on a manually pumped mixer and checks the samples that come out, the reads made of
 * the source and the state of the device buffer. A test adds a sound held in memory, plays it and
 * calls Step, which services the instances, pulls 30 ms of stereo output and then moves the clock,
 * in that order. So the clock already stands 30 ms past the last pass when a test looks. Playback
 * runs round a ring of two halves, and the recorded reads show when a half was filled. Without a
 * device, the clock alone ends a sound.
 */
#include "engine/sound/sound.h"
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundinstancedata.h"
#include "engine/sound/soundmanager.h"
#include "tests/engine/sound/soundplaybacktest.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

// A mono frame is one 16-bit sample, so half the ring holds half as many frames as bytes.
constexpr uint32_t kHalfFramesMono = kSoundHalfBytes / 2;

// A recognisable pattern: every frame differs from its neighbours.
Samples Pattern(uint32_t frames) {
    Samples s(frames);
    // Frame 0 is -10000 and frame 1 is -9963. Values stay between -10000 and 9999, so the cast to
    // int16_t loses nothing.
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 20000) - 10000);
    return s;
}

TEST(SoundVolume, HundredthsOfADecibel) {
    // Between 0 and 1 the result is (volume - 1) * 5000, cut toward zero: 0.25 gives -3750, and
    // 1e-6 gives -4999.995, hence -4999. Zero itself drops to -10000, as do the negative number
    // and NaN, while 1.5 is held at 0.
    struct Case {
        float volume;
        int32_t millibels;
    } cases[] = {
        {0.0f, -10000}, {0.5f, -2500},   {0.01f, -4950}, {1.0f, 0},     {0.25f, -3750},
        {1.5f, 0},      {-0.5f, -10000}, {1e-6f, -4999}, {NAN, -10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeToMillibels(c.volume), c.millibels) << c.volume;
}

class SoundInstanceDataTest : public SoundPlaybackTest {};

TEST_F(SoundInstanceDataTest, AShortSoundGivesOneDataHalfThenSilenceThenDone) {
    const Samples samples = Pattern(11025); // a quarter of a second
    std::shared_ptr<TSound> sound = AddSound("short.pcm", 1, samples);
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    ASSERT_TRUE(instance);
    Samples left;
    int steps = 0;
    // The cap of 200 steps, six seconds of sound, keeps an instance that fails to finish from
    // hanging the test; the assertion after the loop tells the two exits apart.
    while (!instance->IsDonePlaying() && steps++ < 200) {
        const Samples out = Step();
        const Samples l = Channel(out, 0);
        EXPECT_EQ(l, Channel(out, 1));
        left.insert(left.end(), l.begin(), l.end());
    }
    ASSERT_TRUE(instance->IsDonePlaying());
    // This has to hold before the next line, which takes samples.size() elements from left.
    ASSERT_GE(left.size(), samples.size());
    EXPECT_EQ(Samples(left.begin(), left.begin() + samples.size()), samples);
    EXPECT_TRUE(std::all_of(left.begin() + samples.size(), left.end(), [](int16_t v) { return v == 0; }));
    // Done once the play cursor has left the half that held the data.
    EXPECT_GE(left.size(), kHalfFramesMono);
    EXPECT_LE(left.size(), kHalfFramesMono + 2 * kStepFrames);
    // One read asked for exactly the data; the second half found the queue empty.
    ASSERT_EQ(pcm.last->reads.size(), 1u);
    // 11025 frames of two bytes are 22050 bytes: the request is cut to the sound's length, not the
    // size of the half.
    EXPECT_EQ(pcm.last->reads[0].size, samples.size() * 2);
    uint32_t status = 0;
    ASSERT_EQ(instance->GetData().GetBuffer()->GetStatus(&status), port::DS_OK);
    EXPECT_FALSE(status & port::DSBSTATUS_PLAYING);
    // The silence after the sound and in the second half costs no memory:
    // the ring holds the sound's pages alone.
    constexpr size_t kPage = 4096;
    // 22050 bytes reach into a sixth page, so the expected figure is 6 * 4096 = 24576.
    EXPECT_EQ(instance->GetData().GetBuffer()->GetWrittenBytes(),
              (samples.size() * 2 + kPage - 1) / kPage * kPage);
    // Finishing does not take the instance off the manager's list; the next service pass does.
    EXPECT_EQ(manager->GetInstanceCount(), 1u);
    manager->ServiceInstances();
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
}

TEST_F(SoundInstanceDataTest, LoopingHasNoGap) {
    const Samples samples = Pattern(1000);
    std::shared_ptr<TSound> sound = AddSound("loop.pcm", 1, samples);
    std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.0f);
    Samples left;
    // Four seconds: through both halves and around the ring.
    for (int i = 0; i < 135; ++i) {
        const Samples l = Channel(Step(), 0);
        left.insert(left.end(), l.begin(), l.end());
    }
    EXPECT_FALSE(instance->IsDonePlaying());
    size_t mismatches = 0;
    // Output frame 1000 must be sample 0 again. One missing or extra frame at a seam would shift
    // all that follows, so a gap shows up as a large count.
    for (size_t i = 0; i < left.size(); ++i)
        mismatches += left[i] != samples[i % samples.size()];
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(SoundInstanceDataTest, AFadeOutPlaysUntilItEnds) {
    std::shared_ptr<TSound> sound = AddSound("hum.pcm", 1, Tone(441, 44100, 44100, 10000));
    std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.0f);
    for (int i = 0; i < 10; ++i)
        Step();
    instance->Kill(0.3f); // ten passes of the sound thread
    // The killed flag is set at once, although the sound plays on until the fade ends.
    EXPECT_TRUE(instance->IsKilled());
    // This step is the first pass of the fade, which is why passes starts at 1. A tone of
    // amplitude 10000 has an RMS near 7071, so a level above 5000 means the fade has only begun.
    double previous = Rms(Channel(Step(), 0));
    EXPECT_GT(previous, 5000);
    int passes = 1;
    while (!instance->IsDonePlaying() && passes < 20) {
        const double rms = Rms(Channel(Step(), 0));
        // A step does not hold a whole number of the tone's cycles, so the level can wobble
        // slightly; the margin of 1.0 allows for that.
        EXPECT_LE(rms, previous + 1.0);
        previous = rms;
        ++passes;
    }
    EXPECT_TRUE(instance->IsDonePlaying());
    EXPECT_GE(passes, 10);
    EXPECT_LE(passes, 12);
    EXPECT_EQ(Rms(Channel(Step(), 0)), 0.0);
}

TEST_F(SoundInstanceDataTest, AFadeInRampsTheVolumeUp) {
    std::shared_ptr<TSound> sound = AddSound("hum.pcm", 1, Tone(441, 44100, 44100, 10000));
    std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.5f);
    int32_t millibels = 0;
    port::SoundBuffer* buffer = instance->GetData().GetBuffer();
    ASSERT_EQ(buffer->GetVolume(&millibels), port::DS_OK);
    EXPECT_EQ(millibels, -10000);
    for (int i = 0; i < 9; ++i)
        Step(); // 270 ms: the next pass sees the ramp past half way
    // The ninth Step serviced at 240 ms and only then moved the clock to 270 ms, so the buffer
    // needs another pass to catch up. 270 / 500 is 0.54, and (0.54 - 1) * 5000 is -2300.
    manager->ServiceInstances();
    buffer->GetVolume(&millibels);
    EXPECT_NEAR(millibels, -2300, 1); // 270 of 500 ms
    // The last of these passes runs at 540 ms, beyond the end of the ramp, so the volume has
    // settled at full.
    for (int i = 0; i < 10; ++i)
        Step();
    buffer->GetVolume(&millibels);
    EXPECT_EQ(millibels, 0);
    EXPECT_FALSE(instance->IsDonePlaying());
}

TEST_F(SoundInstanceDataTest, StopWithAFadeNeverRefillsTheHalfThatIsPlaying) {
    // Thirteen seconds: more than four halves.
    std::shared_ptr<TSound> sound = AddSound("long.pcm", 1, Pattern(13 * 44100));
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    port::SoundBuffer* buffer = instance->GetData().GetBuffer();
    // Fills: first half, second half, first half again, then the second half
    // once the cursor has wrapped into the first.
    int steps = 0;
    while (pcm.last->reads.size() < 4 && steps++ < 300)
        Step();
    ASSERT_EQ(pcm.last->reads.size(), 4u);
    uint32_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // The test depends on this position: the second half is already filled while the cursor is
    // still in the first, so a refill now would overwrite sound being played.
    ASSERT_LT(play, kSoundHalfBytes);

    instance->Kill(3.0f);
    while (pcm.last->reads.size() == 4 && steps++ < 400) {
        Step();
        buffer->GetCurrentPosition(&play, nullptr);
        if (pcm.last->reads.size() == 4) {
            // The cursor crosses the boundary while the mixer is pumped, and a fill can only
            // follow in a later pass. The allowance is two steps of two-byte frames.
            EXPECT_LT(play, kSoundHalfBytes + 2 * kStepFrames * 2);
        }
    }
    // The next fill came only once the cursor had moved on to the second half.
    ASSERT_EQ(pcm.last->reads.size(), 5u);
    EXPECT_GT(play, kSoundHalfBytes);
    // The four earlier reads covered four whole halves, so the fifth goes on where they ended; the
    // fade skips nothing.
    EXPECT_EQ(pcm.last->reads[4].offset, 4 * kSoundHalfBytes);
    EXPECT_FALSE(instance->IsDonePlaying());
}

TEST_F(SoundInstanceDataTest, AnEmptyLoopingSourceStops) {
    // The first source has a header and no samples. The second claims 2000 bytes but returns 0
    // from each read. Looping means starting again at the end, so either could go round for ever
    // unless playing gives up.
    struct Case {
        const char* what;
        uint32_t frames;
        bool deliversNothing;
    } cases[] = {{"no data", 0, false}, {"a source that never delivers", 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<TSound> sound = AddSound(std::string(c.what) + ".pcm", 1, Pattern(c.frames));
        // AddSound has just built the source that pcm.last holds, and the flag must be set before
        // Play starts reading from it.
        pcm.last->deliversNothing = c.deliversNothing;
        std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.0f);
        int steps = 0;
        while (!instance->IsDonePlaying() && steps++ < 10)
            EXPECT_EQ(Rms(Step()), 0.0);
        EXPECT_TRUE(instance->IsDonePlaying());
    }
}

TEST_F(SoundInstanceDataTest, ALostBufferIsRestoredAndTheSoundStillEnds) {
    const Samples samples = Pattern(11025);
    std::shared_ptr<TSound> sound = AddSound("short.pcm", 1, samples);
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    Step();
    Step();
    Mixer().LoseBuffers();
    Samples left;
    int steps = 0;
    while (!instance->IsDonePlaying() && steps++ < 300) {
        const Samples l = Channel(Step(), 0);
        left.insert(left.end(), l.begin(), l.end());
    }
    EXPECT_TRUE(instance->IsDonePlaying());
    // What was lost is gone; playing went on with silence and then ended.
    EXPECT_LE(left.size(), kHalfFramesMono + 2 * kStepFrames);
}

TEST_F(SoundInstanceDataTest, PauseStopsWhereItIsAndResumesThere) {
    const Samples samples = Pattern(1000);
    std::shared_ptr<TSound> sound = AddSound("loop.pcm", 1, samples);
    std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0.0f);
    for (int i = 0; i < 10; ++i)
        Step();
    const int32_t before = instance->GetTime();
    manager->SetPaused(true);
    // Pausing is a state, not a count: the single resume below undoes both calls.
    manager->SetPaused(true);
    EXPECT_TRUE(instance->IsPaused());
    EXPECT_EQ(Rms(Step()), 0.0);
    EXPECT_EQ(Rms(Step()), 0.0);
    // Two steps moved the engine clock by 60 ms, yet the instance's own time stands still.
    EXPECT_EQ(instance->GetTime(), before);
    manager->SetPaused(false);
    EXPECT_FALSE(instance->IsPaused());
    const Samples left = Channel(Step(), 0);
    // Ten steps of 1323 frames make 13230, so the first frame after the pause must be sample 230
    // of the loop.
    const size_t played = 10 * kStepFrames;
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], samples[(played + i) % samples.size()]) << i;
    EXPECT_EQ(instance->GetTime(), before + 30);
}

TEST_F(SoundInstanceDataTest, AFinishedInstanceStaysSilentWhenResumed) {
    std::shared_ptr<TSound> sound = AddSound("short.pcm", 1, Pattern(1000));
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    int steps = 0;
    while (!instance->IsDone() && steps++ < 200)
        Step();
    ASSERT_TRUE(instance->IsDone());
    // Still listed until the next pass drops it.
    manager->SetPaused(true);
    // Resuming reaches the instances still listed, and it must not restart the buffer of one that
    // has finished.
    manager->SetPaused(false);
    EXPECT_EQ(Rms(Step()), 0.0);
}

class NoDeviceTest : public SoundPlaybackTest {
protected:
    // The device pointer is null here, so tests on this fixture must not call Mixer, which
    // dereferences it. Step checks first and returns silence.
    NoDeviceTest() : SoundPlaybackTest(ZB50::TSoundOutput::kNone) {}
};

class TCountingCallBack : public TSoundCallBack {
public:
    void OnSoundEvent(const std::shared_ptr<TSoundInstance>&, int32_t code) override {
        codes.push_back(code);
    }
    std::vector<int32_t> codes;
};

TEST_F(NoDeviceTest, InstancesStillFinishOnTimeAndCallBack) {
    EXPECT_FALSE(GetDirectSound());
    EXPECT_TRUE(log.Contains("DX Error: DSERR_NODRIVER")) << log.Text();
    std::shared_ptr<TSound> sound = AddSound("second.pcm", 1, Pattern(44100));
    std::shared_ptr<TSoundInstance> once = sound->Play(false, 0.0f);
    std::shared_ptr<TSoundInstance> looped = sound->Play(true, 0.0f);
    EXPECT_TRUE(log.Contains("Warning: No DirectSound handle found. No sound device on system?"));
    TCountingCallBack callback;
    once->SetCallBack(&callback);
    for (int i = 0; i < 33; ++i) { // 990 ms
        Step();
        manager->DispatchCallbacks();
    }
    EXPECT_FALSE(once->IsDonePlaying());
    // Step services before it moves the clock, so this pass still sees 990 ms. The next one sees
    // 1020 ms, past the sound's one second.
    Step();
    Step(); // 1050 ms
    EXPECT_TRUE(once->IsDonePlaying());
    manager->DispatchCallbacks();
    // Comparing the whole vector also shows that the event came once and that the earlier
    // dispatches delivered nothing.
    EXPECT_EQ(callback.codes, std::vector<int32_t>{kSoundEventSoundDone});
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_FALSE(looped->IsDonePlaying());
    // A kill without a fade takes effect in the call itself; no further pass is needed.
    looped->Kill(0.0f);
    EXPECT_TRUE(looped->IsDonePlaying());
}

} // namespace
