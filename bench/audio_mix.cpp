// Cost of the software mixer: milliseconds of CPU to mix one second of output
// from 16 playing buffers (resampled and not), and the share of real time
// that is.
#include "port/audio/audiomixer.h"
#include "port/audio/soundbuffer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

// Times the mixer alone, with the sound pulled by hand instead of played. A manual-output mixer
// gets sixteen looping buffers, then Pump fills the same one-second array five times. The time
// over those calls gives both printed figures.
int main() {
    using namespace port;
    AudioMixerOptions options;
    options.output = AudioOutput::kManual;
    std::shared_ptr<AudioMixer> mixer;
    if (AudioMixer::Create(options, &mixer) != DS_OK) return 1;

    constexpr int kBuffers = 16;
    // At 44100 Hz in 16-bit stereo this lasts about 3 s, less than the 5 s mixed, so the buffers
    // have to loop.
    constexpr std::uint32_t kBytes = 524288;
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < kBuffers; ++i) {
        // Odd i is stereo, and multiples of three run at 22050 Hz: buffer 3 is both.
        const WaveFormat format = MakePcm16Format(i % 2 ? 2 : 1, i % 3 ? 44100 : 22050);
        SoundBufferDesc desc;
        desc.flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
        desc.bufferBytes = kBytes;
        desc.format = &format;
        std::unique_ptr<SoundBuffer> buffer;
        if (mixer->CreateSoundBuffer(desc, &buffer) != DS_OK) return 1;
        buffer->SetVolume(-300);
        buffer->Play(DSBPLAY_LOOPING);
        buffers.push_back(std::move(buffer));
    }

    std::vector<std::int16_t> out(kOutputRate * kOutputChannels);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kSeconds = 5;
    for (int s = 0; s < kSeconds; ++s)
        mixer->Pump(kOutputRate, out.data());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        kSeconds;
    std::printf("mix_ms_per_second_16_buffers %.3f\n", ms);
    // ms out of 1000 ms, times 100: 20 ms gives 2 percent.
    std::printf("mix_share_of_real_time_percent %.3f\n", ms / 10.0);
    return 0;
}
