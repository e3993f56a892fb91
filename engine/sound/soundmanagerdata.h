#pragma once

// The process's sound device: the software mixer standing in for the
// DirectSound device, with its primary buffer. Made by the sound manager;
// without a device the rest of the sound code still runs and plays nothing.

#include "port/audio/audiomixer.h"
#include "port/audio/audioresult.h"
#include "port/audio/soundbuffer.h"

#include <memory>

namespace ZB50 {

class TSoundManagerData {
public:
    // Opens the device (the SDL one unless the options say otherwise) and
    // publishes it for GetDirectSound; a failure is logged and leaves none.
    explicit TSoundManagerData(const port::AudioMixerOptions& options = {});
    ~TSoundManagerData();
    TSoundManagerData(const TSoundManagerData&) = delete;
    TSoundManagerData& operator=(const TSoundManagerData&) = delete;

    const std::shared_ptr<port::AudioMixer>& GetDevice() const { return mDevice; }

private:
    std::shared_ptr<port::AudioMixer> mDevice;
    std::unique_ptr<port::SoundBuffer> mPrimaryBuffer;
};

// The published device, or null while there is none.
std::shared_ptr<port::AudioMixer> GetDirectSound();

// Called when the main window closes. Nothing registers for it, so it has
// nothing to do.
void NotifyAllSoundBuffers();

// Logs a failed device call: "DX Error: ..." with the source module and line.
void LogSoundError(port::AudioResult code, const char* module, int line);

} // namespace ZB50
