/*
 * Opens the mixer, gives it a 16-bit PCM primary buffer and shares it through a mutex-guarded
 * global, which the destructor withdraws.
 */
#include "engine/sound/soundmanagerdata.h"

#include "engine/platform/log.h"

#include <mutex>

namespace ZB50 {

namespace {

constexpr const char* kModule = "soundmanagerdata";

std::mutex gDeviceMutex;
std::shared_ptr<port::AudioMixer> gDevice;

} // namespace

void LogSoundError(port::AudioResult code, const char* module, int line) {
    const auto dx = static_cast<TDxResult>(code);
    LogLine(FormatDxError(GetDxErrorText(dx), dx, module, line));
}

TSoundManagerData::TSoundManagerData(const port::AudioMixerOptions& options) {
    port::AudioResult r = port::AudioMixer::Create(options, &mDevice);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        mDevice.reset();
        return;
    }
    {
        std::lock_guard lock(gDeviceMutex);
        // Published before the primary buffer is made, so a failure there is logged but leaves the
        // device available.
        gDevice = mDevice;
    }
    port::AudioCaps caps;
    mDevice->GetCaps(&caps);
    port::SoundBufferDesc desc;
    desc.flags = port::DSBCAPS_PRIMARYBUFFER;
    r = mDevice->CreateSoundBuffer(desc, &mPrimaryBuffer);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        return;
    }
    const port::WaveFormat format = port::MakePcm16Format(port::kOutputChannels, port::kOutputRate);
    mPrimaryBuffer->SetFormat(format);
}

TSoundManagerData::~TSoundManagerData() {
    // The buffer was made by the mixer, so it goes first.
    mPrimaryBuffer.reset();
    std::lock_guard lock(gDeviceMutex);
    // If another object has published its own device since, that one stays.
    if (gDevice == mDevice) gDevice.reset();
    mDevice.reset();
}

std::shared_ptr<port::AudioMixer> GetDirectSound() {
    std::lock_guard lock(gDeviceMutex);
    // The copy is made under the lock and shares ownership, so a caller's mixer outlives this
    // global.
    return gDevice;
}

void NotifyAllSoundBuffers() {}

} // namespace ZB50
