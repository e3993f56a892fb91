#pragma once

#include "port/audio/audioresult.h"
#include "port/audio/audiotypes.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace port {

class SoundBuffer;

enum class AudioOutput {
    kSdl,    // an SDL audio device; when it cannot be opened the mixer runs as kSilent
    kSilent, // no device: cursors follow the clock, nothing is heard
    kManual, // no device and no clock: only Pump moves the cursors (tests)
    kNone,   // creation fails with DSERR_NODRIVER (tests of the caller's no-device path)
};

struct AudioMixerOptions {
    AudioOutput output = AudioOutput::kSdl;
    // Monotonic microseconds that drive the cursors in kSilent mode; empty
    // means the steady clock.
    std::function<std::uint64_t()> clockMicros;
    // Frames per SDL callback.
    std::uint16_t deviceFrames = 1024;
};

// The sound device: owns the secondary buffers' mixer and, when there is one,
// the SDL audio device it feeds (signed 16-bit, stereo, 44100 Hz). Buffers
// keep the mixer alive, so the last of the mixer and its buffers to go closes
// the device.
//
// Threads: any thread may call any operation. One mutex guards the mixer and
// every buffer; the audio callback holds it while it mixes one device period.
// Position notifications are set from inside that critical section.
//
// Without a device the play cursors still advance: in kSilent mode by the
// clock, caught up whenever the mixer or a buffer is called (so a caller that
// polls sees sounds end on time); in any mode without a device by Pump.
class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
public:
    static AudioResult Create(const AudioMixerOptions& options, std::shared_ptr<AudioMixer>* out);
    ~AudioMixer();

    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Records the level (DSSCL_*) and the window; there is nothing to share.
    AudioResult SetCooperativeLevel(void* window, std::uint32_t level);
    std::uint32_t GetCooperativeLevel() const;

    AudioResult GetCaps(AudioCaps* caps);

    // desc.flags with DSBCAPS_PRIMARYBUFFER gives the primary buffer (format
    // only; the output format does not change). Otherwise a secondary buffer:
    // 16-bit PCM, 1 or 2 channels, a size that is a whole number of frames.
    AudioResult CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<SoundBuffer>* out);

    // Mixes `frames` output frames without a device and writes them to `out`
    // (frames * 2 samples, left then right) when it is not null. Fails with
    // DSERR_INVALIDCALL while an SDL device is playing.
    AudioResult Pump(std::uint32_t frames, std::int16_t* out);

    // Marks every secondary buffer lost (stopped, contents cleared) as a
    // device would after losing focus, so callers can test their restore path.
    void LoseBuffers();

    // Output frames mixed since creation, by the device, Pump or the clock.
    std::uint64_t GetFramesMixed();
    // Blocks until at least `frames` output frames have been mixed or
    // `timeoutMs` has passed; returns whether they were. Lets a caller follow
    // a real device's progress without polling. Only a device or another
    // thread's Pump moves the count while this waits.
    bool WaitForFramesMixed(std::uint64_t frames, std::uint32_t timeoutMs);

    // The mode in effect (kSilent when kSdl could not open a device).
    AudioOutput GetOutput() const { return output_; }
    bool HasDevice() const { return device_ != 0; }
    // Why the SDL device did not open, empty when it did or was not asked for.
    const std::string& GetOpenError() const { return openError_; }

private:
    friend class SoundBuffer;

    static constexpr std::uint32_t kMixChunkFrames = 1024;

    AudioMixer() = default;
    bool OpenSdl(std::uint16_t deviceFrames);
    static void SdlCallback(void* self, std::uint8_t* stream, int len);

    // All below run with mutex_ held.
    void CatchUpLocked();
    void MixLocked(std::uint32_t frames, std::int16_t* out);
    void Unregister(SoundBuffer* buffer);

    mutable std::mutex mutex_;
    std::condition_variable mixed_;
    std::uint64_t framesMixed_ = 0;
    std::vector<SoundBuffer*> buffers_;
    std::vector<float> accum_;
    std::vector<std::int16_t> chunk_;

    AudioOutput output_ = AudioOutput::kManual;
    std::uint32_t device_ = 0; // SDL audio device id, 0 when none
    bool sdlInitialised_ = false;
    std::string openError_;
    std::uint32_t coopLevel_ = 0;
    void* window_ = nullptr;

    std::function<std::uint64_t()> clock_;
    std::uint64_t clockStart_ = 0;
    std::uint64_t framesClocked_ = 0;
};

} // namespace port
