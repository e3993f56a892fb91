/*
 * Exercises a sound buffer through its public calls and checks the result in mixed output,
 * cursors, status flags and event counts. Most tests fill a ring with known samples, start it,
 * pump an exact number of frames and compare what comes out sample by sample. Buffers usually run
 * at the output rate, so one buffer frame becomes one output frame and the cursor can be worked
 * out by hand. Sizes passed to the helpers are frames, but Lock, cursors and notification offsets
 * use bytes: 2 per mono frame, 4 per stereo frame.
 */
#include "port/audio/audioevent.h"
#include "port/audio/soundbuffer.h"
#include "tests/port/audio/audiotestutil.h"

#include <gtest/gtest.h>
#include <string>

namespace port::test {
namespace {

// Consecutive values make a skipped, repeated or reordered frame visible in the output. Tests
// start at 1 so that no sample can be mistaken for silence.
std::vector<std::int16_t> Ramp(std::int16_t first, std::uint32_t count) {
    std::vector<std::int16_t> r(count);
    for (std::uint32_t i = 0; i < count; ++i)
        r[i] = static_cast<std::int16_t>(first + i);
    return r;
}

class SoundBufferTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so no buffer or position carries over from one
    // test to the next.
    std::shared_ptr<AudioMixer> mixer = MakeMixer();
};

TEST_F(SoundBufferTest, LockWrapsAndPlaybackCrossesTheEndInOrder) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 1000);
    // 400 frames written from frame 800: 200 at the end of the ring, 200 at its start.
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // The ring is 2000 bytes long, so 800 bytes from offset 1600 split into 400 up to the end and
    // 400 from the start.
    ASSERT_EQ(buffer->Lock(1600, 800, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 400u);
    EXPECT_EQ(n2, 400u);
    ASSERT_NE(p2, nullptr);
    const auto ramp = Ramp(1, 400);
    std::memcpy(p1, ramp.data(), n1);
    // The source offset counts samples and n2 counts bytes: 200 samples are the 400 bytes already
    // copied.
    std::memcpy(p2, ramp.data() + 200, n2);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(buffer->SetCurrentPosition(1600), DS_OK);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    const auto out = Pump(*mixer, 400);
    EXPECT_EQ(Channel(out, 0), ramp);
    EXPECT_EQ(Channel(out, 1), ramp);
    // Playback went from frame 800 through 1200, which is frame 200 of the 1000-frame ring, or
    // byte 400.
    EXPECT_EQ(PlayCursor(*buffer), 400u);
}

TEST_F(SoundBufferTest, StereoFramesKeepTheirChannels) {
    auto buffer = MakeBuffer(*mixer, 2, kOutputRate, 4);
    WriteSamples(*buffer, 0, {1, -1, 2, -2, 3, -3, 4, -4});
    ASSERT_EQ(buffer->Play(0), DS_OK);
    // One frame more than the buffer holds is pumped, so the last pair must be silence after the
    // one-shot ends.
    EXPECT_EQ(Pump(*mixer, 5), (std::vector<std::int16_t>{1, -1, 2, -2, 3, -3, 4, -4, 0, 0}));
}

TEST_F(SoundBufferTest, LoopingRepeatsWithoutAGap) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 100);
    WriteSamples(*buffer, 0, Ramp(1, 100));
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    const auto left = Channel(Pump(*mixer, 350), 0);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], static_cast<std::int16_t>(i % 100 + 1)) << "frame " << i;
    EXPECT_EQ(Status(*buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(PlayCursor(*buffer), 100u); // 350 mod 100 frames, 2 bytes each
}

TEST_F(SoundBufferTest, OneShotStopsAfterTheLastFrame) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 100);
    WriteSamples(*buffer, 0, Ramp(1, 100));
    ASSERT_EQ(buffer->Play(0), DS_OK);
    EXPECT_EQ(Status(*buffer), DSBSTATUS_PLAYING);
    const auto left = Channel(Pump(*mixer, 150), 0);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], i < 100 ? static_cast<std::int16_t>(i + 1) : 0) << "frame " << i;
    // Running off the end clears the playing flag and rewinds to 0, unlike Stop, which leaves the
    // cursor where it was.
    EXPECT_EQ(Status(*buffer), 0u);
    EXPECT_EQ(PlayCursor(*buffer), 0u);
    // Played again, it starts over.
    ASSERT_EQ(buffer->Play(0), DS_OK);
    EXPECT_EQ(Channel(Pump(*mixer, 2), 0), Ramp(1, 2));
}

TEST_F(SoundBufferTest, StopKeepsThePositionAndPlayResumesFromIt) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 100);
    WriteSamples(*buffer, 0, Ramp(1, 100));
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    Pump(*mixer, 30);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(Status(*buffer), 0u);
    EXPECT_EQ(PlayCursor(*buffer), 60u);
    // Pumping the mixer while the buffer is stopped gives silence and must not move its cursor,
    // which is read again below.
    EXPECT_EQ(Channel(Pump(*mixer, 10), 0), std::vector<std::int16_t>(10, 0));
    EXPECT_EQ(PlayCursor(*buffer), 60u);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // 30 frames were heard before the stop, so the next sample is number 31.
    EXPECT_EQ(Channel(Pump(*mixer, 10), 0), Ramp(31, 10));

    // Moving the cursor while stopped rounds down to a frame.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // Byte 21 is the second byte of frame 10, so the cursor becomes 20 and playback starts with
    // sample 11.
    ASSERT_EQ(buffer->SetCurrentPosition(21), DS_OK);
    EXPECT_EQ(PlayCursor(*buffer), 20u);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    EXPECT_EQ(Channel(Pump(*mixer, 2), 0), Ramp(11, 2));
}

TEST_F(SoundBufferTest, VolumeInHundredthsOfADecibel) {
    struct Case {
        std::int32_t set;
        std::int32_t stored;
        double gain;
    };
    // The gain is 10^(set / 2000), so -600 gives about 0.501 and -2000 gives 0.1. Settings outside
    // -10000 to 0 are clamped rather than refused: -20000 is stored as -10000 and 500 as 0.
    const Case cases[] = {
        {0, 0, 1.0},           {-600, -600, 0.501},   {-2000, -2000, 0.1},
        {-10000, -10000, 0.0}, {-20000, -10000, 0.0}, {500, 0, 1.0},
    };
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 16);
    WriteSamples(*buffer, 0, std::vector<std::int16_t>(16, 20000));
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(buffer->SetVolume(c.set), DS_OK);
        // Starts at a value that no case expects, so a GetVolume that writes nothing is noticed.
        std::int32_t stored = 1;
        ASSERT_EQ(buffer->GetVolume(&stored), DS_OK);
        EXPECT_EQ(stored, c.stored);
        const auto out = Pump(*mixer, 1);
        // The tolerance of 41 absorbs the three-digit gains in the table and the rounding to 16
        // bits.
        EXPECT_NEAR(out[0], 20000 * c.gain, 20000 * 0.002 + 1);
        EXPECT_EQ(out[0], out[1]);
    }
    EXPECT_FLOAT_EQ(MillibelsToGain(-600), 0.50118723f);
}

TEST_F(SoundBufferTest, PanAttenuatesTheOppositeSide) {
    struct Case {
        std::int32_t pan;
        double left;
        double right;
    };
    // A negative pan lowers the right side and a positive one the left, on the same scale as the
    // volume; the other side keeps its full level. -30000 goes beyond the range and acts like
    // DSBPAN_LEFT.
    const Case cases[] = {
        {DSBPAN_CENTER, 1.0, 1.0}, {DSBPAN_LEFT, 1.0, 0.0}, {DSBPAN_RIGHT, 0.0, 1.0},
        {-600, 1.0, 0.501},        {600, 0.501, 1.0},       {-30000, 1.0, 0.0},
    };
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 16);
    WriteSamples(*buffer, 0, std::vector<std::int16_t>(16, 20000));
    // A volume below full shows that the two controls combine: with pan -600 the left side is
    // about 10020 and the right about 5020.
    ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        const auto out = Pump(*mixer, 1);
        // Pan multiplies with the volume.
        EXPECT_NEAR(out[0], 20000 * 0.501 * c.left, 25);
        EXPECT_NEAR(out[1], 20000 * 0.501 * c.right, 25);
    }
    std::int32_t pan = 0;
    ASSERT_EQ(buffer->GetPan(&pan), DS_OK);
    // The last case set -30000, so this proves the stored pan is clamped as well as the audible
    // one.
    EXPECT_EQ(pan, DSBPAN_LEFT);
}

TEST_F(SoundBufferTest, FrequencyIsResampledToTheOutputRate) {
    struct Case {
        std::uint32_t formatRate;
        std::uint32_t playRate; // DSBFREQUENCY_ORIGINAL keeps the format's
        double toneHz;
        double heardHz;
    };
    // The pitch scales with playRate / formatRate: 440 Hz at 22050 / 44100 is heard as 220 Hz, and
    // 300 Hz at 33075 / 11025 as 900 Hz.
    const Case cases[] = {
        {22050, DSBFREQUENCY_ORIGINAL, 440, 440},
        {44100, DSBFREQUENCY_ORIGINAL, 440, 440},
        {44100, 22050, 440, 220},
        {11025, 33075, 300, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatRate);
        SCOPED_TRACE(c.playRate);
        // The buffer is destroyed at the end of each pass, and the next case relies on its tone
        // leaving the mix with it.
        auto buffer = MakeBuffer(*mixer, 1, c.formatRate, c.formatRate); // one second
        WriteSamples(*buffer, 0, Sine(c.toneHz, c.formatRate, c.formatRate, 12000));
        ASSERT_EQ(buffer->SetFrequency(c.playRate), DS_OK);
        std::uint32_t hz = 0;
        ASSERT_EQ(buffer->GetFrequency(&hz), DS_OK);
        // DSBFREQUENCY_ORIGINAL is zero, and GetFrequency answers with the format's own rate
        // instead of that zero.
        EXPECT_EQ(hz, c.playRate ? c.playRate : c.formatRate);
        ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
        const auto left = Channel(Pump(*mixer, kOutputRate / 2), 0); // half a second
        // Half a second holds half as many periods as the frequency in Hz. The margin of 2 covers
        // crossings cut off at the ends.
        EXPECT_NEAR(RisingCrossings(left), c.heardHz / 2, 2);
        // Linear interpolation keeps the level of a tone well below the Nyquist rate.
        EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 12000, 600);
        // Half a second consumes hz / 2 source frames of 2 bytes, wrapped at the ring size. For
        // 11025 played at 33075 that is 16537 frames, or 33074 bytes, and modulo 22050 it leaves
        // 11024.
        EXPECT_EQ(PlayCursor(*buffer), hz / 2 * 2 % (c.formatRate * 2));
    }
}

TEST_F(SoundBufferTest, NotificationsFireOncePerPassInCursorOrder) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 400);
    AudioEvent events[3];
    // Given out of order; offset 201 lies inside frame 100.
    const PositionNotify notes[] = {{600, &events[2]}, {0, &events[0]}, {201, &events[1]}};
    // The offsets stand for frames 300, 0 and 100. Events are numbered by ring position, so a
    // correct pass reads 012 whatever the order of the list.
    ASSERT_EQ(buffer->SetNotificationPositions(3, notes), DS_OK);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);

    std::string order;
    std::uint64_t seen[3] = {};
    // Steps of 10 frames are shorter than the gaps between notifications, so at most one event
    // should fire per step and the string records their order.
    for (int step = 0; step < 80; ++step) { // two passes in steps of 10 frames
        Pump(*mixer, 10);
        for (int e = 0; e < 3; ++e) {
            const std::uint64_t count = events[e].SignalCount();
            if (count != seen[e]) {
                EXPECT_EQ(count, seen[e] + 1) << "event " << e << " fired twice in one step";
                order += static_cast<char>('0' + e);
                seen[e] = count;
            }
        }
    }
    EXPECT_EQ(order, "012012");
    // Two signals came in but only one wait succeeds: signals do not pile up, while SignalCount
    // keeps the total.
    EXPECT_TRUE(events[0].TryWait());
    EXPECT_FALSE(events[0].TryWait());

    // The list changes only while stopped; offsets must lie inside the buffer.
    EXPECT_EQ(buffer->SetNotificationPositions(3, notes), DSERR_INVALIDCALL);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // The buffer is 400 frames of 2 bytes, so 800 is the first offset outside it.
    const PositionNotify outside[] = {{800, &events[0]}};
    EXPECT_EQ(buffer->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
    const PositionNotify noEvent[] = {{0, nullptr}};
    EXPECT_EQ(buffer->SetNotificationPositions(1, noEvent), DSERR_INVALIDPARAM);
    // An empty list removes the notifications, which is why a full pass below leaves the count at
    // 2.
    EXPECT_EQ(buffer->SetNotificationPositions(0, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    Pump(*mixer, 400);
    EXPECT_EQ(events[0].SignalCount(), 2u);
}

TEST_F(SoundBufferTest, OneShotSignalsItsLastFrameAndNothingAfter) {
    auto buffer = MakeBuffer(*mixer, 2, kOutputRate, 100);
    AudioEvent last, first;
    // Offset 396 is frame 99 at 4 bytes a frame, the last one in the buffer.
    const PositionNotify notes[] = {{396, &last}, {0, &first}};
    ASSERT_EQ(buffer->SetNotificationPositions(2, notes), DS_OK);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    // Plays frames 0 to 98, stopping just short of the one that signals.
    Pump(*mixer, 99);
    EXPECT_EQ(last.SignalCount(), 0u);
    // Goes far past the end. The first event must stay at one signal, since rewinding to offset 0
    // when the sound ends is not a second pass over it.
    Pump(*mixer, 500);
    EXPECT_EQ(last.SignalCount(), 1u);
    EXPECT_EQ(first.SignalCount(), 1u);
}

TEST_F(SoundBufferTest, WriteCursorLeadsWhilePlaying) {
    auto buffer = MakeBuffer(*mixer, 2, kOutputRate, 4410);
    std::uint32_t play = 1, write = 1;
    ASSERT_EQ(buffer->SetCurrentPosition(400), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    // While the buffer is stopped the two cursors coincide; the lead appears only with playback.
    EXPECT_EQ(write, 400u);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(write, 400u + 441 * 4); // 10 ms at 44100 Hz, 4 bytes a frame

    // Near the end the write cursor wraps.
    ASSERT_EQ(buffer->SetCurrentPosition(4400 * 4), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // Frame 4400 plus a lead of 441 is 4841, which wraps to frame 431, or byte 1724.
    EXPECT_EQ(write, (4400u + 441 - 4410) * 4);

    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    // The region starts at the write cursor, byte 1724, well before the end of the ring, so a
    // single region can hold the 8 bytes.
    ASSERT_EQ(buffer->Lock(0, 8, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(n1, 8u);
    ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
}

TEST_F(SoundBufferTest, LockAndUnlockCheckTheirArguments) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 50); // 100 bytes
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    struct Case {
        std::uint32_t offset, bytes, flags;
        AudioResult result;
        std::uint32_t first, second;
    };
    // The last two columns are the expected region sizes. DSBLOCK_ENTIREBUFFER overrides the byte
    // count of 0 but keeps the offset, so from 50 the ring splits into 50 and 50. Without it a
    // length of 0, a length above 100 or an offset equal to the size is refused.
    const Case cases[] = {
        {0, 100, 0, DS_OK, 100, 0},
        {90, 20, 0, DS_OK, 10, 10},
        {50, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 50, 50},
        {100, 4, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, 101, 0, DSERR_INVALIDPARAM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.bytes);
        n1 = n2 = 0;
        ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result);
        // A refused Lock hands out nothing, so there is no region to unlock.
        if (c.result != DS_OK) continue;
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Without room for a second region only the first is handed out.
    ASSERT_EQ(buffer->Lock(90, 20, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(buffer->Lock(0, 4, nullptr, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);

    // Unlock takes only what Lock handed out.
    ASSERT_EQ(buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::int16_t own[50] = {};
    EXPECT_EQ(buffer->Unlock(own, 100, nullptr, 0), DSERR_INVALIDPARAM);
    // One byte more than the region that was handed out.
    EXPECT_EQ(buffer->Unlock(p1, 101, nullptr, 0), DSERR_INVALIDPARAM);
    // Starts 60 bytes into the region and would end at byte 110, past the 100 handed out.
    EXPECT_EQ(buffer->Unlock(static_cast<std::uint8_t*>(p1) + 60, 50, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDPARAM);
    // The refused calls above leave the lock open, so a correct Unlock still goes through.
    EXPECT_EQ(buffer->Unlock(p1, 100, nullptr, 0), DS_OK);
}

TEST_F(SoundBufferTest, WritesReachTheRingOnlyAtUnlock) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 4);
    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_EQ(buffer->Lock(0, 8, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    const std::int16_t data[4] = {7, 7, 7, 7};
    std::memcpy(p1, data, sizeof data);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // The sevens are in the locked region but not yet in the ring, so the mixer still hears the
    // initial silence.
    EXPECT_EQ(Channel(Pump(*mixer, 4), 0), std::vector<std::int16_t>(4, 0));
    // Only the bytes reported as written are published.
    ASSERT_EQ(buffer->Unlock(p1, 4, nullptr, 0), DS_OK);
    // The 4 bytes reported are two samples. The previous pump covered the whole ring, so this one
    // begins at frame 0 again.
    EXPECT_EQ(Channel(Pump(*mixer, 4), 0), (std::vector<std::int16_t>{7, 7, 0, 0}));
}

TEST_F(SoundBufferTest, EachLockHasItsOwnCopyOfTheRingUntilUnlock) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 8); // 16 bytes
    WriteSamples(*buffer, 0, Ramp(1, 8));
    void* a = nullptr;
    void* b = nullptr;
    std::uint32_t na = 0, nb = 0;
    // Two open locks over the same bytes: each starts from what the ring holds.
    ASSERT_EQ(buffer->Lock(4, 8, &a, &na, nullptr, nullptr, 0), DS_OK);
    // Taken before the first lock is released, so it must not see the nines written there. It
    // covers samples 1 to 4 and the first lock samples 3 to 6, so they overlap in 3 and 4.
    ASSERT_EQ(buffer->Lock(0, 8, &b, &nb, nullptr, nullptr, 0), DS_OK);
    ASSERT_NE(a, b);
    std::int16_t seen[4];
    std::memcpy(seen, a, sizeof seen);
    EXPECT_EQ(std::vector<std::int16_t>(seen, seen + 4), Ramp(3, 4));
    const std::int16_t nines[4] = {9, 9, 9, 9};
    std::memcpy(a, nines, sizeof nines);
    ASSERT_EQ(buffer->Unlock(a, na, nullptr, 0), DS_OK);
    // An unlocked copy is gone: its pointer is refused, and the other lock
    // still holds what the ring held when it was taken.
    EXPECT_EQ(buffer->Unlock(a, na, nullptr, 0), DSERR_INVALIDPARAM);
    std::memcpy(seen, b, sizeof seen);
    EXPECT_EQ(std::vector<std::int16_t>(seen, seen + 4), Ramp(1, 4));
    // Publishes just samples 1 and 2. Unlocking the full 8 bytes would put the old 3 and 4 back
    // over the nines.
    ASSERT_EQ(buffer->Unlock(b, 4, nullptr, 0), DS_OK);

    ASSERT_EQ(buffer->Play(0), DS_OK);
    EXPECT_EQ(Channel(Pump(*mixer, 8), 0), (std::vector<std::int16_t>{1, 2, 9, 9, 9, 9, 7, 8}));
}

// The engine's pattern for a short one-shot in a large ring: its sound in
// the first half, silence after it and in the second half.
TEST_F(SoundBufferTest, OneShotKeepsInMemoryOnlyThePagesItsSoundWrote) {
    // The ring is 128 pages and each half is 64. A stereo frame takes 4 bytes, so kRing / 4 is the
    // ring's length in frames.
    constexpr std::uint32_t kPage = 4096, kRing = 524288, kHalf = kRing / 2;
    constexpr std::uint32_t kSoundBytes = 3 * kPage + 100; // ends inside the fourth page
    auto buffer = MakeBuffer(*mixer, 2, kOutputRate, kRing / 4);
    EXPECT_EQ(buffer->GetWrittenBytes(), 0u);

    std::vector<std::int16_t> half(kHalf / 2, 0);
    // The values run from 1 to 1000 and are never zero, so each of the four pages the sound
    // touches holds something other than silence.
    for (std::uint32_t i = 0; i < kSoundBytes / 2; ++i)
        half[i] = static_cast<std::int16_t>(1 + i % 1000);
    WriteSamples(*buffer, 0, half);
    WriteSamples(*buffer, kHalf, std::vector<std::int16_t>(kHalf / 2, 0));
    // Both halves were written in full, yet only the sound's pages count: zeros written to a page
    // that has held no sound take no memory. The fourth page counts whole although the sound fills
    // just 100 bytes of it.
    EXPECT_EQ(buffer->GetWrittenBytes(), 4 * kPage);

    ASSERT_EQ(buffer->Play(0), DS_OK);
    std::vector<std::int16_t> heard = Channel(half, 0); // the sound, then silence
    // Takes the left channel of the first half, 65536 frames; the resize adds the silent second
    // half.
    heard.resize(kRing / 4, 0);
    EXPECT_EQ(Channel(Pump(*mixer, kRing / 4), 0), heard);
    EXPECT_EQ(buffer->GetWrittenBytes(), 4 * kPage) << "playing reads no page that was never written";

    // Silence over a page that held sound does reach it.
    WriteSamples(*buffer, 0, std::vector<std::int16_t>(kHalf / 2, 0));
    ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    // kSoundBytes / 4 frames span exactly the stretch where the sound used to be. Skipping zeros
    // here as on untouched pages would leave the old sound audible.
    EXPECT_EQ(Channel(Pump(*mixer, kSoundBytes / 4), 0), std::vector<std::int16_t>(kSoundBytes / 4, 0));

    mixer->LoseBuffers();
    EXPECT_EQ(buffer->GetWrittenBytes(), 0u);
}

TEST_F(SoundBufferTest, ControlsNeedTheirCapabilityFlags) {
    // Passing no flags leaves out every control, so getters and setters alike must be refused.
    auto bare = MakeBuffer(*mixer, 1, kOutputRate, 16, 0);
    std::int32_t value = 0;
    std::uint32_t hz = 0;
    AudioEvent event;
    const PositionNotify note{0, &event};
    EXPECT_EQ(bare->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->GetVolume(&value), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->GetFrequency(&hz), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetNotificationPositions(1, &note), DSERR_CONTROLUNAVAIL);
    // It still plays at full volume.
    WriteSamples(*bare, 0, std::vector<std::int16_t>(16, 1000));
    ASSERT_EQ(bare->Play(0), DS_OK);
    EXPECT_EQ(Pump(*mixer, 1)[0], 1000);

    auto full = MakeBuffer(*mixer, 1, kOutputRate, 16);
    EXPECT_EQ(full->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
    // The upper limit itself is accepted; one above it is not.
    EXPECT_EQ(full->SetFrequency(DSBFREQUENCY_MAX), DS_OK);
    // 16 mono frames take 32 bytes, so this is the first offset past the end.
    EXPECT_EQ(full->SetCurrentPosition(32), DSERR_INVALIDPARAM);
}

TEST_F(SoundBufferTest, LostBuffersRefuseWorkUntilRestored) {
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 16);
    WriteSamples(*buffer, 0, std::vector<std::int16_t>(16, 1000));
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    mixer->LoseBuffers();
    // The status is exactly the lost flag, so the loss also ended the looping playback.
    EXPECT_EQ(Status(*buffer), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    // Settings do not depend on the sample memory and can be changed while the buffer is lost.
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);

    ASSERT_EQ(buffer->Restore(), DS_OK);
    // Restore clears the lost flag but does not resume playback; Play has to be called again, and
    // the samples have to be written again to be heard.
    EXPECT_EQ(Status(*buffer), 0u);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // The contents went with the loss.
    EXPECT_EQ(Pump(*mixer, 1)[0], 0);
}

TEST_F(SoundBufferTest, PrimaryBufferCarriesOnlyAFormat) {
    // A primary buffer is described without a size or a format, and it starts out as 44100 Hz
    // stereo.
    SoundBufferDesc desc;
    desc.flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    std::unique_ptr<SoundBuffer> primary;
    ASSERT_EQ(mixer->CreateSoundBuffer(desc, &primary), DS_OK);
    EXPECT_TRUE(primary->IsPrimary());
    WaveFormat format;
    ASSERT_EQ(primary->GetFormat(&format), DS_OK);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.channels, 2);

    const WaveFormat mono = MakePcm16Format(1, 22050);
    ASSERT_EQ(primary->SetFormat(mono), DS_OK);
    ASSERT_EQ(primary->GetFormat(&format), DS_OK);
    EXPECT_EQ(format.samplesPerSec, 22050u);
    WaveFormat eightBit = mono;
    eightBit.bitsPerSample = 8;
    EXPECT_EQ(primary->SetFormat(eightBit), DSERR_BADFORMAT);
    // Play is accepted although there are no samples to lock or write.
    EXPECT_EQ(primary->Play(DSBPLAY_LOOPING), DS_OK);
    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);

    auto secondary = MakeBuffer(*mixer, 1, kOutputRate, 16);
    // SetFormat belongs to the primary buffer; a secondary one keeps the format it was created
    // with.
    EXPECT_EQ(secondary->SetFormat(mono), DSERR_INVALIDCALL);
    // The output format does not follow the primary's.
    WriteSamples(*secondary, 0, std::vector<std::int16_t>(16, 500));
    ASSERT_EQ(secondary->Play(0), DS_OK);
    // The primary is now mono at 22050 Hz, but two pumped frames still give four samples, each
    // mono sample going to both sides.
    EXPECT_EQ(Pump(*mixer, 2), (std::vector<std::int16_t>{500, 500, 500, 500}));
}

} // namespace
} // namespace port::test
