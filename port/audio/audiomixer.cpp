/*
 * Mixes the playing secondary buffers into 16-bit stereo output and keeps their play cursors
 * moving when nothing is heard. Frames are requested by the SDL callback, by Pump or by the clock
 * in silent mode, and all three end in MixLocked. That method asks each registered buffer to add
 * its samples or just to advance. One mutex covers the mixer and its buffers, so methods ending in
 * Locked expect it to be held already. Calls that report or change buffer state catch up with the
 * clock first.
 */
#include "port/audio/audiomixer.h"

#include "port/audio/soundbuffer.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace port {

namespace {

std::uint64_t SteadyMicros() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool ValidSecondaryFormat(const WaveFormat& f, AudioResult* error) {
    if (f.formatTag != WAVE_FORMAT_PCM || f.bitsPerSample != 16 || (f.channels != 1 && f.channels != 2) ||
        f.samplesPerSec < DSBFREQUENCY_MIN || f.samplesPerSec > DSBFREQUENCY_MAX) {
        *error = DSERR_BADFORMAT;
        return false;
    }
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a
    // blockAlign of 4 and 176400 bytes per second.
    if (f.blockAlign != f.channels * 2 || f.avgBytesPerSec != f.blockAlign * f.samplesPerSec) {
        *error = DSERR_INVALIDPARAM;
        return false;
    }
    return true;
}

} // namespace

AudioResult AudioMixer::Create(const AudioMixerOptions& options, std::shared_ptr<AudioMixer>* out) {
    if (!out) return DSERR_INVALIDPARAM;
    out->reset();
    if (options.output == AudioOutput::kNone) return DSERR_NODRIVER;

    std::shared_ptr<AudioMixer> mixer(new (std::nothrow) AudioMixer());
    if (!mixer) return DSERR_OUTOFMEMORY;
    try {
        // Both scratch buffers must have their full size before OpenSdl, since the callback may
        // run as soon as the device is unpaused.
        mixer->accum_.assign(kMixChunkFrames * kOutputChannels, 0.0f);
        mixer->chunk_.assign(kMixChunkFrames * kOutputChannels, 0);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    mixer->clock_ = options.clockMicros ? options.clockMicros : SteadyMicros;
    mixer->output_ = options.output;
    if (options.output == AudioOutput::kSdl && !mixer->OpenSdl(options.deviceFrames))
        mixer->output_ = AudioOutput::kSilent;
    mixer->clockStart_ = mixer->clock_();
    *out = std::move(mixer);
    return DS_OK;
}

bool AudioMixer::OpenSdl(std::uint16_t deviceFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        openError_ = SDL_GetError();
        return false;
    }
    sdlInitialised_ = true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = deviceFrames ? deviceFrames : 1024;
    want.callback = &AudioMixer::SdlCallback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts, so the callback always sees our format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        openError_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlInitialised_ = false;
        return false;
    }
    device_ = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

AudioMixer::~AudioMixer() {
    // Closing waits for a running callback, which needs this object.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (sdlInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioMixer::SdlCallback(void* self, std::uint8_t* stream, int len) {
    auto* mixer = static_cast<AudioMixer*>(self);
    const std::uint32_t frameBytes = kOutputChannels * sizeof(std::int16_t);
    std::uint32_t frames = static_cast<std::uint32_t>(len) / frameBytes;
    std::lock_guard<std::mutex> lock(mixer->mutex_);
    while (frames > 0) {
        // chunk_ holds kMixChunkFrames frames, so a longer request is served in pieces: 2500
        // frames become 1024, 1024 and 452.
        const std::uint32_t n = std::min(frames, kMixChunkFrames);
        mixer->MixLocked(n, mixer->chunk_.data());
        std::memcpy(stream, mixer->chunk_.data(), n * frameBytes);
        stream += n * frameBytes;
        frames -= n;
    }
}

void AudioMixer::CatchUpLocked() {
    if (output_ != AudioOutput::kSilent) return;
    const std::uint64_t now = clock_();
    if (now <= clockStart_) return;
    // The target comes from the whole time since the start, not from the last call, so rounding
    // does not add up: 1 ms gives 44 frames, yet 10 ms gives 441.
    const std::uint64_t target = (now - clockStart_) * kOutputRate / 1000000u;
    if (target <= framesClocked_) return;
    // framesClocked_ counts only the clock's share. Frames from Pump raise framesMixed_ as well,
    // and must not be taken for time that has passed.
    std::uint64_t frames = target - framesClocked_;
    framesClocked_ = target;
    while (frames > 0) {
        // MixLocked takes a 32-bit count, so a very long gap is passed on in parts.
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 1u << 30));
        MixLocked(n, nullptr);
        frames -= n;
    }
}

void AudioMixer::MixLocked(std::uint32_t frames, std::int16_t* out) {
    framesMixed_ += frames;
    // Waiters wake here but cannot test the count until the mutex is released, by which time the
    // buffers have been mixed too.
    mixed_.notify_all();
    if (!out) {
        // Nothing to hear: buffers only advance their cursors.
        for (SoundBuffer* b : buffers_)
            b->MixLocked(frames, nullptr);
        return;
    }
    while (frames > 0) {
        const std::uint32_t n = std::min(frames, kMixChunkFrames);
        std::fill(accum_.begin(), accum_.begin() + n * kOutputChannels, 0.0f);
        for (SoundBuffer* b : buffers_)
            b->MixLocked(n, accum_.data());
        // The sums are already on the 16-bit scale and are limited only after all buffers have
        // been added: two samples of 30000 make 60000, which is written as 32767.
        for (std::uint32_t i = 0; i < n * kOutputChannels; ++i) {
            const float v = std::nearbyint(accum_[i]);
            out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
        }
        out += n * kOutputChannels;
        frames -= n;
    }
}

std::uint64_t AudioMixer::GetFramesMixed() {
    std::lock_guard<std::mutex> lock(mutex_);
    CatchUpLocked();
    return framesMixed_;
}

bool AudioMixer::WaitForFramesMixed(std::uint64_t frames, std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Brings the count up to date once, so a total that the clock has already reached returns
    // without waiting.
    CatchUpLocked();
    return mixed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return framesMixed_ >= frames; });
}

AudioResult AudioMixer::Pump(std::uint32_t frames, std::int16_t* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With an open device the callback alone moves the cursors; a second source would make them
    // run ahead of what is heard.
    if (device_ != 0) return DSERR_INVALIDCALL;
    MixLocked(frames, out);
    return DS_OK;
}

AudioResult AudioMixer::SetCooperativeLevel(void* window, std::uint32_t level) {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mutex_);
    coopLevel_ = level;
    window_ = window;
    return DS_OK;
}

std::uint32_t AudioMixer::GetCooperativeLevel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return coopLevel_;
}

AudioResult AudioMixer::GetCaps(AudioCaps* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mutex_);
    // Sounds that ended by the clock since the last call must stop before the playing buffers are
    // counted.
    CatchUpLocked();
    *caps = AudioCaps{};
    caps->flags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE |
                  DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
    caps->minSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->maxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->primaryBuffers = 1;
    for (const SoundBuffer* b : buffers_)
        if (b->playing_) ++caps->playingBuffers;
    return DS_OK;
}

AudioResult AudioMixer::CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<SoundBuffer>* out) {
    if (!out) return DSERR_INVALIDPARAM;
    out->reset();
    const bool primary = (desc.flags & DSBCAPS_PRIMARYBUFFER) != 0;
    WaveFormat format;
    if (primary) {
        // The primary buffer takes neither a size nor a format from the caller; it reports the
        // fixed output format and is not entered in buffers_.
        if (desc.bufferBytes != 0 || desc.format != nullptr) return DSERR_INVALIDPARAM;
        format = MakePcm16Format(kOutputChannels, kOutputRate);
    } else {
        if (!desc.format) return DSERR_INVALIDPARAM;
        AudioResult error = DS_OK;
        if (!ValidSecondaryFormat(*desc.format, &error)) return error;
        format = *desc.format;
        // The size must be whole frames: with a blockAlign of 4, 4096 bytes hold 1024 frames,
        // while 4098 would end in half a frame.
        if (desc.bufferBytes < DSBSIZE_MIN || desc.bufferBytes > DSBSIZE_MAX ||
            desc.bufferBytes % format.blockAlign != 0)
            return DSERR_INVALIDPARAM;
    }
    std::unique_ptr<SoundBuffer> buffer;
    try {
        // shared_from_this works because Create, the only way to get a mixer, puts it in a shared
        // pointer.
        buffer.reset(new SoundBuffer(shared_from_this(), desc.flags, format, desc.bufferBytes, primary));
        if (!primary) {
            // Time already passed is mixed before the new buffer joins the list. If push_back
            // throws, the lock is released before the buffer is destroyed.
            std::lock_guard<std::mutex> lock(mutex_);
            CatchUpLocked();
            buffers_.push_back(buffer.get());
        }
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    *out = std::move(buffer);
    return DS_OK;
}

// Locks the mutex itself, so the caller must not hold it: std::mutex is not recursive. A buffer
// that is not in the list, such as the primary one, changes nothing.
void AudioMixer::Unregister(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

void AudioMixer::LoseBuffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cursors first move to the present, so playback up to the moment of loss still counts.
    CatchUpLocked();
    for (SoundBuffer* b : buffers_) {
        b->lost_ = true;
        b->playing_ = false;
        b->looping_ = false;
        b->ring_.Clear();
        b->written_.assign(b->written_.size(), false);
        // Regions still locked by a caller keep their memory, but their copies are zeroed so that
        // the old samples do not survive in them.
        for (SoundBuffer::OpenLock& open : b->locks_)
            std::fill_n(open.copy.get(), open.bytes, 0);
    }
}

} // namespace port
