#pragma once

// A sound manager on the manually pumped mixer (or without a device), with
// "pcm" sounds in memory, an asset manager whose loader thread loads them,
// and a hand-stepped clock. Step plays one 30 ms pass
// of the sound thread and then the device's output for that time.

#include "engine/platform/assetmanager.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundmanagerdata.h"
#include "engine/sound/soundthread.h"
#include "tests/engine/sound/soundtestutil.h"

#include <gtest/gtest.h>

namespace ZB50::test {

// Records each event with the instance's time.
class TRecordingCallBack : public TSoundCallBack {
public:
    void OnSoundEvent(const std::shared_ptr<TSoundInstance>& instance, int32_t code) override {
        codes.push_back(code);
        times.push_back(instance->GetTime());
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> times;
};

constexpr uint32_t kStepFrames = port::kOutputRate * kSoundServicePeriodMs / 1000;

class SoundPlaybackTest : public ::testing::Test {
protected:
    explicit SoundPlaybackTest(TSoundOutput output = TSoundOutput::kManual) {
        assets = std::make_unique<TAssetManager>();
        assets->ClearLoaded();
        TSoundManagerOptions options;
        options.output = output;
        options.startThread = false;
        manager = std::make_unique<TSoundManager>(options);
    }
    ~SoundPlaybackTest() override {
        manager.reset();
        assets.reset();
    }

    port::AudioMixer& Mixer() { return *manager->GetData()->GetDevice(); }

    std::shared_ptr<TSound> AddSound(const std::string& name, int channels, const Samples& samples,
                                     int32_t rate = port::kOutputRate) {
        const std::string file = name.substr(0, name.find('?'));
        files.Add(file, PcmFile(channels, rate, samples));
        std::shared_ptr<TSound> sound = TSound::Get(name.c_str(), true);
        // The loader keeps what it processed until the main thread lets go.
        assets->ClearLoaded();
        return sound;
    }

    // Stereo output of one pass; silence without a device.
    Samples Step() {
        manager->ServiceInstances();
        Samples out(kStepFrames * 2, 0);
        if (manager->GetData()->GetDevice()) {
            EXPECT_EQ(Mixer().Pump(kStepFrames, out.data()), port::DS_OK);
        }
        TTestTime::Advance(kSoundServicePeriodMs);
        return out;
    }

    LogCapture log;
    TTestTime time;
    TMemoryFiles files;
    TPcmBuilder pcm;
    std::unique_ptr<TAssetManager> assets;
    std::unique_ptr<TSoundManager> manager;
};

} // namespace ZB50::test
