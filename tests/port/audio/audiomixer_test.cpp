/*
 * Checks the mixer through hand-pumped output, a silent mode driven by a supplied clock, and SDL's
 * dummy and disk drivers. In the hand-pumped tests the sound moves on by the frames given to Pump,
 * so samples and cursors can be compared exactly. The SDL tests choose a driver through the
 * environment, which has to be set before the mixer is created, and then wait on mixed frames or
 * on an AudioEvent because the device runs by itself. Buffer lengths passed to MakeBuffer are in
 * frames, while cursors and notification offsets are in bytes: two per mono frame, four per stereo
 * frame.
 */
#include "port/audio/audioevent.h"
#include "port/audio/audiomixer.h"
#include "tests/port/audio/audiotestutil.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace port::test {
namespace {

TEST(AudioMixer, SumsBuffersAndSaturatesToSixteenBits) {
    struct Case {
        std::int16_t a, b, mixed;
    };
    // The last two rows leave the 16-bit range: 30000 + 30000 is 60000 and must clamp to 32767
    // rather than wrap to a negative sample.
    const Case cases[] = {
        {1000, 2000, 3000},
        {-1000, 250, -750},
        {30000, 30000, 32767},
        {-30000, -30000, -32768},
    };
    auto mixer = MakeMixer();
    auto first = MakeBuffer(*mixer, 1, kOutputRate, 8);
    auto second = MakeBuffer(*mixer, 2, kOutputRate, 8);
    ASSERT_EQ(first->Play(DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(second->Play(DSBPLAY_LOOPING), DS_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        // The mono buffer takes 8 samples and the stereo one 16 for the same 8 frames. The mono
        // value must reach both output channels for all 16 mixed samples to match.
        WriteSamples(*first, 0, std::vector<std::int16_t>(8, c.a));
        WriteSamples(*second, 0, std::vector<std::int16_t>(16, c.b));
        // Eight frames are exactly one lap of both loops, so each case starts again at the
        // beginning of freshly written data.
        const auto out = Pump(*mixer, 8);
        EXPECT_EQ(out, std::vector<std::int16_t>(16, c.mixed));
    }
}

TEST(AudioMixer, PumpWithoutOutputOnlyAdvances) {
    auto mixer = MakeMixer();
    auto buffer = MakeBuffer(*mixer, 1, 22050, 100);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(mixer->Pump(5000, nullptr), DS_OK); // crosses the chunk size several times
    // At half the output rate, 5000 output frames consume 2500 source frames, which is 25 whole
    // laps of 100, so the expected cursor is 0.
    EXPECT_EQ(PlayCursor(*buffer), 2500 % 100 * 2u);
    // The mixer's progress counts output frames, heard or not.
    EXPECT_EQ(mixer->GetFramesMixed(), 5000u);
    // A timeout of 0 makes this a poll. The target is inclusive: 5000 is already reached, 5001 is
    // not.
    EXPECT_TRUE(mixer->WaitForFramesMixed(5000, 0));
    EXPECT_FALSE(mixer->WaitForFramesMixed(5001, 0));
}

TEST(AudioMixer, SilentModeFollowsTheClock) {
    std::uint64_t now = 5'000'000;
    // The clock counts microseconds and is captured by reference, so adding to the variable moves
    // time without any sleeping.
    auto mixer = MakeMixer(AudioOutput::kSilent, [&now] { return now; });
    ASSERT_EQ(mixer->GetOutput(), AudioOutput::kSilent);
    EXPECT_FALSE(mixer->HasDevice());
    auto once = MakeBuffer(*mixer, 2, kOutputRate, kOutputRate); // one second
    auto loop = MakeBuffer(*mixer, 1, 22050, 22050);             // one second at half the rate
    AudioEvent half;
    // The stereo buffer holds kOutputRate * 4 bytes, so this offset is its midpoint, reached after
    // half a second.
    const PositionNotify note{kOutputRate * 2, &half};
    ASSERT_EQ(once->SetNotificationPositions(1, &note), DS_OK);
    ASSERT_EQ(once->Play(0), DS_OK);
    ASSERT_EQ(loop->Play(DSBPLAY_LOOPING), DS_OK);

    now += 250'000;
    EXPECT_EQ(PlayCursor(*once), kOutputRate / 4 * 4);
    // The integer division matters: 22050 / 4 gives 5512 whole frames, so the cursor is at byte
    // 11024.
    EXPECT_EQ(PlayCursor(*loop), 22050 / 4 * 2);
    EXPECT_EQ(half.SignalCount(), 0u);

    // Now 0.75 s in: the midpoint at 0.5 s has been passed once and the one-shot buffer is still
    // playing.
    now += 500'000;
    std::uint32_t status = 0;
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    EXPECT_EQ(half.SignalCount(), 1u);

    // A sound ends on time although nothing is heard.
    now += 250'000;
    EXPECT_EQ(Status(*once), 0u);
    EXPECT_EQ(Status(*loop), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(PlayCursor(*loop), 0u);

    // A long stall does not replay notifications without end.
    ASSERT_EQ(once->Play(DSBPLAY_LOOPING), DS_OK);
    // One hour is 3600 laps of the one-second loop, so the cursor is back at 0. The midpoint is
    // crossed 3600 times, yet the count may rise only from 1 to 3.
    now += 3'600'000'000ull;
    EXPECT_EQ(PlayCursor(*once), 0u);
    EXPECT_EQ(half.SignalCount(), 3u);
}

TEST(AudioMixer, NoDriverFailsCreation) {
    AudioMixerOptions options;
    options.output = AudioOutput::kNone;
    std::shared_ptr<AudioMixer> mixer;
    EXPECT_EQ(AudioMixer::Create(options, &mixer), DSERR_NODRIVER);
    EXPECT_EQ(mixer, nullptr);
    // The output is still kNone here, so the null result pointer must be reported ahead of the
    // missing driver.
    EXPECT_EQ(AudioMixer::Create(options, nullptr), DSERR_INVALIDPARAM);
}

TEST(AudioMixer, RejectsFormatsItCannotPlay) {
    auto mixer = MakeMixer();
    struct Case {
        const char* what;
        WaveFormat format;
        std::uint32_t bytes;
        AudioResult result;
    };
    WaveFormat eightBit = MakePcm16Format(1, 22050);
    eightBit.bitsPerSample = 8;
    WaveFormat badAlign = MakePcm16Format(2, 22050);
    // Two channels of 16 bits need a block of 4 bytes, so 2 contradicts the other fields.
    badAlign.blockAlign = 2;
    WaveFormat notPcm = MakePcm16Format(1, 22050);
    notPcm.formatTag = 3;
    // Unsupported formats give DSERR_BADFORMAT, while inconsistent fields or sizes give
    // DSERR_INVALIDPARAM. For example, 1026 bytes leave 2 over after whole 4-byte stereo frames,
    // and 2 bytes hold just one mono frame.
    const Case cases[] = {
        {"ok", MakePcm16Format(2, 44100), 524288, DS_OK},
        {"8-bit", eightBit, 1024, DSERR_BADFORMAT},
        {"3 channels", MakePcm16Format(3, 22050), 1200, DSERR_BADFORMAT},
        {"not pcm", notPcm, 1024, DSERR_BADFORMAT},
        {"rate too low", MakePcm16Format(1, 99), 1024, DSERR_BADFORMAT},
        {"block align", badAlign, 1024, DSERR_INVALIDPARAM},
        {"size not whole frames", MakePcm16Format(2, 44100), 1026, DSERR_INVALIDPARAM},
        {"size too small", MakePcm16Format(1, 44100), 2, DSERR_INVALIDPARAM},
        {"size zero", MakePcm16Format(1, 44100), 0, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundBufferDesc desc;
        desc.flags = kAllControls;
        desc.bufferBytes = c.bytes;
        desc.format = &c.format;
        std::unique_ptr<SoundBuffer> buffer;
        EXPECT_EQ(mixer->CreateSoundBuffer(desc, &buffer), c.result);
        // A buffer must be handed out exactly when creation succeeds.
        EXPECT_EQ(buffer != nullptr, c.result == DS_OK);
    }
    SoundBufferDesc noFormat;
    noFormat.bufferBytes = 1024;
    std::unique_ptr<SoundBuffer> buffer;
    EXPECT_EQ(mixer->CreateSoundBuffer(noFormat, &buffer), DSERR_INVALIDPARAM);
    // A primary buffer must not be given a size, although a secondary one needs it.
    SoundBufferDesc primaryWithSize;
    primaryWithSize.flags = DSBCAPS_PRIMARYBUFFER;
    primaryWithSize.bufferBytes = 1024;
    EXPECT_EQ(mixer->CreateSoundBuffer(primaryWithSize, &buffer), DSERR_INVALIDPARAM);
}

TEST(AudioMixer, CooperativeLevelAndCaps) {
    auto mixer = MakeMixer();
    int window = 0;
    EXPECT_EQ(mixer->SetCooperativeLevel(&window, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(mixer->SetCooperativeLevel(&window, 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(mixer->SetCooperativeLevel(&window, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(mixer->GetCooperativeLevel(), DSSCL_PRIORITY);

    auto buffer = MakeBuffer(*mixer, 1, 22050, 64);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    AudioCaps caps;
    ASSERT_EQ(mixer->GetCaps(&caps), DS_OK);
    // Nothing is pumped after Play, so even this 64-frame one-shot still counts as playing.
    EXPECT_EQ(caps.playingBuffers, 1u);
    EXPECT_EQ(caps.minSecondarySampleRate, DSBFREQUENCY_MIN);
    EXPECT_EQ(caps.maxSecondarySampleRate, DSBFREQUENCY_MAX);
    EXPECT_NE(caps.flags & DSCAPS_SECONDARY16BIT, 0u);
    EXPECT_EQ(mixer->GetCaps(nullptr), DSERR_INVALIDPARAM);
}

TEST(AudioMixer, BuffersKeepTheMixerAlive) {
    auto mixer = MakeMixer();
    std::weak_ptr<AudioMixer> weak = mixer;
    auto buffer = MakeBuffer(*mixer, 1, 22050, 64);
    // From here the buffer holds the last strong reference, so playing still works and releasing
    // the buffer is what frees the mixer.
    mixer.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(buffer->Play(0), DS_OK);
    buffer.reset();
    EXPECT_TRUE(weak.expired());
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because setenv may invalidate the pointer getenv
    // returned. The flag tells a variable that was unset from one that was set but empty.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(AudioMixer, DummyDriverOpensADeviceThatCannotBePumped) {
    // Declared ahead of the mixer so that it is destroyed after it, keeping the driver choice in
    // place for the mixer's whole life.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto mixer = MakeMixer(AudioOutput::kSdl);
    ASSERT_TRUE(mixer->HasDevice()) << mixer->GetOpenError();
    EXPECT_EQ(mixer->GetOutput(), AudioOutput::kSdl);
    // With a device open, its callback does the mixing, so pumping by hand is refused.
    EXPECT_EQ(mixer->Pump(16, nullptr), DSERR_INVALIDCALL);
    auto buffer = MakeBuffer(*mixer, 2, kOutputRate, 4410);
    EXPECT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // The device's own callbacks move the progress a waiter follows.
    EXPECT_TRUE(mixer->WaitForFramesMixed(mixer->GetFramesMixed() + 4096, 60000));
}

// The engine's sound thread writes and steers buffers while the device's
// callback mixes them; every call must go through the mixer's lock.
TEST(AudioMixer, BuffersCanBeDrivenWhileTheDeviceMixes) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioMixerOptions options;
    // A small device block makes callbacks frequent, giving them more chances to overlap the calls
    // in the loop below.
    options.deviceFrames = 64;
    std::shared_ptr<AudioMixer> mixer;
    ASSERT_EQ(AudioMixer::Create(options, &mixer), DS_OK);
    ASSERT_TRUE(mixer->HasDevice()) << mixer->GetOpenError();
    AudioEvent event;
    auto buffer = MakeBuffer(*mixer, 2, 22050, 2048);
    // The buffer is 2048 stereo frames, or 8192 bytes, so the event fires at the start and at the
    // middle of each lap.
    const PositionNotify notes[] = {{0, &event}, {4096, &event}};
    ASSERT_EQ(buffer->SetNotificationPositions(2, notes), DS_OK);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    const std::vector<std::int16_t> block(1024, 1000);
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t play = 0, write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        WriteSamples(*buffer, write, block);
        // Volume is in hundredths of a decibel, so this sweeps from 0 down to -9.9 dB.
        ASSERT_EQ(buffer->SetVolume(-(i % 100) * 10), DS_OK);
        ASSERT_EQ(buffer->SetPan(i % 2 ? 500 : -500), DS_OK);
        ASSERT_EQ(buffer->SetFrequency(22050 + i % 7), DS_OK);
        EXPECT_NE(Status(*buffer) & DSBSTATUS_PLAYING, 0u);
        event.TryWait();
    }
    ASSERT_EQ(buffer->Stop(), DS_OK);
}

TEST(AudioMixer, MissingDriverFallsBackToSilence) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    // Creation must still succeed when the driver cannot be opened; the reason stays readable
    // through GetOpenError and buffers play as usual.
    auto mixer = MakeMixer(AudioOutput::kSdl);
    EXPECT_FALSE(mixer->HasDevice());
    EXPECT_EQ(mixer->GetOutput(), AudioOutput::kSilent);
    EXPECT_FALSE(mixer->GetOpenError().empty());
    auto buffer = MakeBuffer(*mixer, 1, kOutputRate, 64);
    EXPECT_EQ(buffer->Play(0), DS_OK);
}

// The real device path: a tone through SDL's disk driver lands in its file.
TEST(AudioMixer, ToneReachesTheDiskDriverAtPitchAndLevel) {
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string file = ::testing::TempDir() + "zb_audio_disk_" + std::to_string(getpid()) + ".raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    constexpr std::uint32_t kToneFrames = kOutputRate * 3 / 10; // 0.3 s
    constexpr double kAmplitude = 16000;
    {
        AudioEvent end; // outlives the buffer it is registered with
        auto mixer = MakeMixer(AudioOutput::kSdl);
        ASSERT_TRUE(mixer->HasDevice()) << mixer->GetOpenError();
        auto buffer = MakeBuffer(*mixer, 1, kOutputRate, kToneFrames);
        WriteSamples(*buffer, 0, Sine(440, kOutputRate, kToneFrames, kAmplitude));
        ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
        // This is the byte offset of the last mono frame, so the event fires only once the tone
        // has practically been played out.
        const PositionNotify note{(kToneFrames - 1) * 2, &end};
        ASSERT_EQ(buffer->SetNotificationPositions(1, &note), DS_OK);
        ASSERT_EQ(buffer->Play(0), DS_OK);
        ASSERT_TRUE(end.Wait(10000)) << "the device never played the tone to its end";
        // Closing the device flushes the file.
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const auto left = Channel(samples, 0);
    const auto right = Channel(samples, 1);
    ASSERT_EQ(left.size(), right.size());
    // A mono source with no pan set must come out identical on both sides.
    EXPECT_EQ(left, right);

    // Starting from an empty range, the loop finds the first and last non-zero samples, cutting
    // off the silence the device wrote around the tone.
    std::size_t first = left.size(), last = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0) first = std::min(first, i), last = i;
    ASSERT_LT(first, left.size()) << "no sound in " << bytes.size() << " bytes";
    const std::vector<std::int16_t> tone(left.begin() + first, left.begin() + last + 1);
    // Zero samples at the tone's own ends are trimmed as well, hence the tolerance of 2 frames.
    EXPECT_NEAR(static_cast<double>(tone.size()), kToneFrames, 2);
    const double seconds = static_cast<double>(tone.size()) / kOutputRate;
    // At 440 Hz, 0.3 s holds 132 cycles. The tolerance of 10 Hz allows for about 3 crossings more
    // or fewer.
    EXPECT_NEAR(RisingCrossings(tone) / seconds, 440, 10);
    const auto peak = *std::max_element(tone.begin(), tone.end());
    // A volume of -600 is -6 dB, a factor of 10^(-6/20), or about 0.501, so the peak should be
    // near 8016, give or take 800.
    EXPECT_NEAR(peak, kAmplitude * 0.501, kAmplitude * 0.05);
}

} // namespace
} // namespace port::test
