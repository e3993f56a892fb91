#pragma once

#include <cstdint>

// Records and constants shared by the mixer and its buffers. Constants keep
// the names and values of the sound interface the engine was written against.
namespace port {

class AudioEvent;

// The one output format of the mixer: signed 16-bit, stereo, 44100 Hz.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    std::uint16_t formatTag = WAVE_FORMAT_PCM;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0; // blockAlign * samplesPerSec
    std::uint16_t blockAlign = 0;     // channels * bitsPerSample / 8
    std::uint16_t bitsPerSample = 0;
};

// A consistent 16-bit PCM format for the given channel count and rate.
constexpr WaveFormat MakePcm16Format(std::uint16_t channels, std::uint32_t rate) {
    WaveFormat f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.avgBytesPerSec = f.blockAlign * rate;
    f.bitsPerSample = 16;
    return f;
}

// Buffer capability flags.
constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr std::uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr std::uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr std::uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr std::uint32_t DSBCAPS_CTRL3D = 0x00000010;
constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr std::uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr std::uint32_t DSBCAPS_CTRLFX = 0x00000200;
constexpr std::uint32_t DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr std::uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

// Buffer status bits (SoundBuffer::GetStatus).
constexpr std::uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr std::uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr std::uint32_t DSBSTATUS_LOOPING = 0x00000004;

// SoundBuffer::Play flags.
constexpr std::uint32_t DSBPLAY_LOOPING = 0x00000001;

// SoundBuffer::Lock flags.
constexpr std::uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr std::uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

// Limits of secondary buffers.
constexpr std::uint32_t DSBSIZE_MIN = 4;
constexpr std::uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr std::uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 200000;
constexpr std::int32_t DSBVOLUME_MIN = -10000;
constexpr std::int32_t DSBVOLUME_MAX = 0;
constexpr std::int32_t DSBPAN_LEFT = -10000;
constexpr std::int32_t DSBPAN_CENTER = 0;
constexpr std::int32_t DSBPAN_RIGHT = 10000;

// Cooperative levels (AudioMixer::SetCooperativeLevel).
constexpr std::uint32_t DSSCL_NORMAL = 1;
constexpr std::uint32_t DSSCL_PRIORITY = 2;
constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;
constexpr std::uint32_t DSSCL_WRITEPRIMARY = 4;

// Device capability flags (AudioCaps::flags).
constexpr std::uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
constexpr std::uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr std::uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr std::uint32_t DSCAPS_CONTINUOUSRATE = 0x00000010;
constexpr std::uint32_t DSCAPS_EMULDRIVER = 0x00000020;
constexpr std::uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
constexpr std::uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr std::uint32_t DSCAPS_SECONDARY16BIT = 0x00000800;

struct SoundBufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bufferBytes = 0;      // 0 for the primary buffer
    const WaveFormat* format = nullptr; // nullptr for the primary buffer
};

// A position notification: `event` is set each time the play cursor passes
// `offset` (a byte offset inside the buffer). The event is not owned and must
// outlive its registration.
struct PositionNotify {
    std::uint32_t offset = 0;
    AudioEvent* event = nullptr;
};

struct AudioCaps {
    std::uint32_t flags = 0;
    std::uint32_t minSecondarySampleRate = 0;
    std::uint32_t maxSecondarySampleRate = 0;
    std::uint32_t primaryBuffers = 0;
    std::uint32_t playingBuffers = 0; // secondary buffers playing right now
};

} // namespace port
