#include "engine/platform/assetmap.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/loader.h"
#include "engine/platform/mutex.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundinstance.h"
#include "tests/engine/sound/soundplaybacktest.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

class SoundTest : public SoundPlaybackTest {};

TEST_F(SoundTest, NameOptionsGiveGroupAndDecodingChoice) {
    files.Add("a.pcm", PcmFile(1, 8000, Samples(800)));
    struct Case {
        const char* name;
        int32_t group;
        bool inMemory;
    } cases[] = {
        {"a.pcm?group=1,inmemory", 1, true}, {"a.pcm?inmemory,group=1", 1, true},
        {"a.pcm?group=abc", 0, false},       {"a.pcm?Group=3", 0, false},
        {"a.pcm?inmemory", 0, true},         {"a.pcm", 0, false},
        {"a?group=12", 12, false}, // the extension is found
    };
    std::vector<std::shared_ptr<TSound>> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TSound> sound = TSound::Get(c.name, true);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetGroup(), c.group);
        EXPECT_EQ(sound->IsInMemory(), c.inMemory);
        EXPECT_STREQ(sound->GetFileName().c_str(), "a.pcm");
        EXPECT_EQ(pcm.lastStream, !c.inMemory);
        EXPECT_EQ(sound->GetLoadState(), kAssetLoaded);
        // Cached by the asset manager under the whole name; every name is its
        // own sound.
        EXPECT_EQ(TSound::Get(c.name, true), sound);
        EXPECT_EQ(assets->Find(c.name), sound);
        for (const auto& other : held)
            EXPECT_NE(other, sound);
        held.push_back(sound);
    }
    EXPECT_EQ(pcm.creates, static_cast<int>(std::size(cases)));
    EXPECT_STREQ(held[0]->GetClassName(), "TSound");
    EXPECT_TRUE(held[0]->IsKindOf(TSound::GetClassId()));
    EXPECT_TRUE(held[0]->IsAsset(TSound::GetClassId()));
    EXPECT_TRUE(held[0]->IsKindOf(TAsset::TypeId()));
    // The cache holds sounds weakly.
    held.clear();
    assets->ClearLoaded();
    EXPECT_FALSE(assets->Find(cases[0].name));
}

TEST_F(SoundTest, MissingAndUnreadableFiles) {
    EXPECT_FALSE(TSound::Get("", true));
    EXPECT_FALSE(TSound::Get("nowhere.pcm?group=1", true));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(pcm.creates, 0);
    // Nothing was cached: once the file is there, the name finds it.
    files.Add("nowhere.pcm", PcmFile(1, 8000, Samples(80)));
    EXPECT_TRUE(TSound::Get("nowhere.pcm?group=1", true));

    files.Add("broken.pcm", Bytes(3));
    std::shared_ptr<TSound> broken = TSound::Get("broken.pcm", true);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->GetLoadState(), kAssetFailed);
    EXPECT_TRUE(log.Contains("TSound Loader: No valid sound file found: broken.pcm"));
    EXPECT_FALSE(broken->Play(false, 0.0f));
    EXPECT_EQ(broken->GetLength(), 0.0f);
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
}

TEST_F(SoundTest, AQueuedSoundLoadsWhenFirstUsed) {
    files.Add("later.pcm", PcmFile(2, 44100, Samples(44100)));
    std::shared_ptr<TSound> sound;
    {
        // The loader thread stays idle while its mutex is held.
        TMutexLock idle(assets->GetLoader()->GetLoaderMutex());
        sound = TSound::Get("later.pcm", false);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetLoadState(), kAssetNotLoaded);
        EXPECT_EQ(pcm.creates, 0);
    }
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    ASSERT_TRUE(instance);
    EXPECT_EQ(sound->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(manager->GetInstanceCount(), 1u);
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.5f);

    std::shared_ptr<TSound> other = TSound::Get("later.pcm?group=2", false);
    EXPECT_FLOAT_EQ(other->GetLength(), 0.5f); // loads too
    EXPECT_EQ(other->GetLoadState(), kAssetLoaded);
}

TEST_F(SoundTest, TheAssetManagerMakesSoundsOfOggAndSpeexNames) {
    RegisterSoundAssets(*assets);
    RegisterOggDataSource();
    const Bytes ogg = EncodeOggVorbis(1, 22050, Tone(440, 22050, 2205, 8000));
    files.Add("sfx/click.ogg", ogg);
    ResetFileLayer();
    RegisterMemoryFile("sfx/click.ogg", ogg.data(), static_cast<uint32_t>(ogg.size()));

    TAssetPtr asset = assets->LoadAsset("sfx/click?group=3", true, false);
    ASSERT_TRUE(asset);
    ASSERT_TRUE(AssetCast(asset, TSound::GetClassId()));
    auto sound = std::static_pointer_cast<TSound>(asset);
    EXPECT_EQ(sound->GetGroup(), 3);
    EXPECT_STREQ(sound->GetFileName().c_str(), "sfx/click.ogg");
    EXPECT_EQ(sound->GetLoadState(), kAssetLoaded);
    EXPECT_NEAR(sound->GetLength(), 0.1f, 0.01f);
    // The sound's own entry and the manager's aliases all lead to it.
    for (const char* name : {"sfx/click?group=3", "sfx/click.ogg?group=3", "sfx/click"})
        EXPECT_EQ(assets->Find(name), asset) << name;
    EXPECT_EQ(TSound::Get("sfx/click.ogg?group=3", false), sound);

    // The asset map now knows sounds from other assets.
    TAssetMap map;
    map.AddAsset("sfx/click.ogg?group=3", TAssetPtr(), false);
    EXPECT_EQ(map.GetSound("sfx/click.ogg?group=3"), asset);
    map.AddAsset("other", std::make_shared<TAsset>(), false);
    EXPECT_FALSE(map.GetSound("other"));

    RegisterMemoryFile("sfx/click.ogg", nullptr, 0);
    ResetFileLayer();
    SetSoundAssetTypeId(nullptr);
}

// The output file of SDL's disk driver as left-channel samples, and where the
// first sound in it starts (its size when there is none).
Samples ReadDiskOutput(const std::string& file, size_t* first) {
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Samples left = Channel(FromBytes(bytes.data(), bytes.size() / 4 * 4), 0);
    *first = 0;
    while (*first < left.size() && std::abs(left[*first]) < 100)
        ++*first;
    return left;
}

// Sets an environment variable for a scope; SDL reads its driver from them.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old, mHadOld = true;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (mHadOld)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::string mOld;
    bool mHadOld = false;
};

// The one test on a real device: SDL's disk driver writes what it plays to a
// file, which must hold the tone at its pitch and level.
TEST(SoundOnDisk, AToneThroughTheWholeStackReachesTheOutputFile) {
    const std::string file = ::testing::TempDir() + "zb_sound_disk_" + std::to_string(getpid()) + ".raw";
    constexpr double kAmplitude = 12000;
    constexpr int32_t kRate = 44100;
    constexpr size_t kWantFrames = kRate * 3 / 10; // 0.3 s of the tone
    const Bytes ogg = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate * 45 / 100, kAmplitude), 0.6f);
    {
        TScopedEnv driver("SDL_AUDIODRIVER", "disk");
        TScopedEnv output("SDL_DISKAUDIOFILE", file);
        // The engine's own files, asset manager and loader thread.
        ResetFileLayer();
        RegisterMemoryFile("sfx/tone.ogg", ogg.data(), static_cast<uint32_t>(ogg.size()));
        TPcmBuilder registry; // clears the registry when it goes
        RegisterOggDataSource();
        TAssetManager assets;
        assets.ClearLoaded();
        RegisterSoundAssets(assets);
        std::shared_ptr<TSound> sound = std::static_pointer_cast<TSound>(
            AssetCast(assets.LoadAsset("sfx/tone?inmemory", true, false), TSound::GetClassId()));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetLoadState(), kAssetLoaded);
        TSoundManager manager; // the SDL device and the sound thread
        std::shared_ptr<port::AudioMixer> device = GetDirectSound();
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->HasDevice()) << device->GetOpenError();
        std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
        ASSERT_TRUE(instance);
        const uint64_t before = device->GetFramesMixed();
        manager.ServiceInstances(); // starts it now rather than at the thread's next pass
        // The tone starts within the device period after `before`; once the
        // mixer has gone past it by the wanted length and one more period,
        // closing the device (which writes every mixed period) leaves it all
        // in the file.
        constexpr uint64_t kDeviceFrames = 1024;
        ASSERT_TRUE(device->WaitForFramesMixed(before + kWantFrames + 3 * kDeviceFrames, 60000))
            << "the device stopped mixing";
        device.reset();
        instance.reset();
        sound.reset();
        assets.ClearLoaded();
        SetSoundAssetTypeId(nullptr);
    }
    RegisterMemoryFile("sfx/tone.ogg", nullptr, 0);
    ResetFileLayer();

    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Samples samples = FromBytes(bytes.data(), bytes.size() / 4 * 4);
    EXPECT_EQ(Channel(samples, 0), Channel(samples, 1)); // mono on both sides
    size_t first = 0;
    const Samples left = ReadDiskOutput(file, &first);
    std::remove(file.c_str());
    ASSERT_GE(left.size(), first + kWantFrames) << "less than 0.3 s of the tone was written";
    const Samples tone(left.begin() + first + kRate / 20, left.begin() + first + kWantFrames); // 0.25 s
    EXPECT_NEAR(RisingCrossings(tone), 110, 2);                                                // 440 Hz
    EXPECT_NEAR(Rms(tone), kAmplitude / std::sqrt(2.0), 0.05 * kAmplitude);                    // full volume
}

} // namespace
