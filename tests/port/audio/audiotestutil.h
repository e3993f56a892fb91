/*
 * Helpers for tests that drive a mixer by hand and inspect the samples it produces. A test makes a
 * mixer, makes a buffer on it, fills the buffer through Lock and Unlock, starts it, and then pulls
 * frames with Pump. Buffer sizes and pump lengths are given in frames, while write offsets and
 * cursors are in bytes. Helpers that return a value report failures with EXPECT, since gtest's
 * ASSERT macros need a void function, so a test carries on after such a failure.
 */
#pragma once

#include "port/audio/audiomixer.h"
#include "port/audio/soundbuffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace port::test {

constexpr std::uint32_t kAllControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                       DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 |
                                       DSBCAPS_GLOBALFOCUS;

// With the default manual output a test advances playback itself through Pump, which makes
// positions exact to the frame.
inline std::shared_ptr<AudioMixer> MakeMixer(AudioOutput output = AudioOutput::kManual,
                                             std::function<std::uint64_t()> clock = {}) {
    AudioMixerOptions options;
    options.output = output;
    options.clockMicros = std::move(clock);
    std::shared_ptr<AudioMixer> mixer;
    EXPECT_EQ(AudioMixer::Create(options, &mixer), DS_OK);
    return mixer;
}

inline std::unique_ptr<SoundBuffer> MakeBuffer(AudioMixer& mixer, std::uint16_t channels, std::uint32_t rate,
                                               std::uint32_t frames, std::uint32_t flags = kAllControls) {
    const WaveFormat format = MakePcm16Format(channels, rate);
    SoundBufferDesc desc;
    desc.flags = flags;
    // Converts frames to bytes: 1000 mono 16-bit frames have a blockAlign of 2 and give 2000
    // bytes.
    desc.bufferBytes = frames * format.blockAlign;
    // Points at a local, so the description is valid only until this function returns.
    desc.format = &format;
    std::unique_ptr<SoundBuffer> buffer;
    EXPECT_EQ(mixer.CreateSoundBuffer(desc, &buffer), DS_OK);
    return buffer;
}

// Writes samples through Lock/Unlock starting at a byte offset (wrapping).
inline void WriteSamples(SoundBuffer& buffer, std::uint32_t offset,
                         const std::vector<std::int16_t>& samples) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    ASSERT_EQ(buffer.Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1 + n2, bytes);
    std::memcpy(p1, samples.data(), n1);
    // The second region exists only when the range wraps. n1 counts bytes, hence the cast before
    // it is added to the sample pointer.
    if (n2) std::memcpy(p2, reinterpret_cast<const std::uint8_t*>(samples.data()) + n1, n2);
    ASSERT_EQ(buffer.Unlock(p1, n1, p2, n2), DS_OK);
}

inline std::vector<std::int16_t> Pump(AudioMixer& mixer, std::uint32_t frames) {
    // The non-zero fill makes samples that Pump leaves unwritten show up instead of passing for
    // silence.
    std::vector<std::int16_t> out(frames * kOutputChannels, 0x5555);
    EXPECT_EQ(mixer.Pump(frames, out.data()), DS_OK);
    return out;
}

inline std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& stereo, int channel) {
    std::vector<std::int16_t> out;
    // Samples are interleaved, so channel 0 takes indexes 0, 2, 4 and channel 1 takes 1, 3, 5.
    for (std::size_t i = channel; i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

inline std::vector<std::int16_t> Sine(double hz, std::uint32_t rate, std::uint32_t frames, double amplitude) {
    std::vector<std::int16_t> out(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return out;
}

// Upward zero crossings: one per period of a clean tone.
inline int RisingCrossings(const std::vector<std::int16_t>& s) {
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n;
}

inline std::uint32_t Status(SoundBuffer& buffer) {
    std::uint32_t status = 0xFFFFFFFF;
    EXPECT_EQ(buffer.GetStatus(&status), DS_OK);
    return status;
}

inline std::uint32_t PlayCursor(SoundBuffer& buffer) {
    std::uint32_t play = 0xFFFFFFFF;
    EXPECT_EQ(buffer.GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
}

} // namespace port::test
