#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundinstance.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "tests/engine/sound/soundplaybacktest.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

constexpr int32_t kRate = 22050;

// Ogg files made here, played on a sound manager without a device that the
// test steps 30 ms at a time.
class AudioManagerTest : public SoundPlaybackTest {
protected:
    AudioManagerTest() : SoundPlaybackTest(ZB50::TSoundOutput::kNone) {}
    void SetUp() override {
        RegisterOggDataSource();
        AddOgg("click.ogg", 0.2);
        AddOgg("chime.ogg", 0.5);
        AddOgg("theme.ogg", 1.0);
        AddOgg("other.ogg", 1.0);
    }
    void TearDown() override { audio.release(); }
    void AddOgg(const std::string& name, double seconds) {
        files.Add(name,
                  EncodeOggVorbis(1, kRate, Tone(440, kRate, static_cast<uint32_t>(seconds * kRate), 8000)));
    }
    // Steps the sound thread and the main thread's callback dispatch.
    void Run(int milliseconds) {
        for (int t = 0; t < milliseconds; t += static_cast<int>(kSoundServicePeriodMs)) {
            Step();
            manager->DispatchCallbacks();
        }
    }
    // The engine instance of the manager's newest record.
    std::shared_ptr<TSoundInstance> Newest() {
        return audio.recordCountGet() > 0 ? audio.recordInstanceGet(audio.recordCountGet() - 1) : nullptr;
    }

    hxCAudioManagerQF audio;
};

} // namespace

TEST_F(AudioManagerTest, AFinishedSoundForgetsItsRecordButStaysCached) {
    audio.soundPlay("click.ogg", false, false, 0);
    EXPECT_TRUE(audio.soundPlayingGet("click.ogg"));
    EXPECT_EQ(audio.recordCountGet(), 1u);
    Run(600);
    EXPECT_FALSE(audio.soundPlayingGet("click.ogg"));
    EXPECT_EQ(audio.recordCountGet(), 0u);
    EXPECT_EQ(audio.cachedSoundCountGet(), 1u);
    // Played again from the cache.
    audio.soundPlay("click.ogg", false, false, 0);
    EXPECT_TRUE(audio.soundPlayingGet("click"));
    EXPECT_EQ(audio.cachedSoundCountGet(), 1u);
}

TEST_F(AudioManagerTest, ACompletionRemovesTheFinishedSoundsOwnRecord) {
    // The looping play of the same file comes first in the records: were the
    // first record of the file removed, the loop would lose its record and
    // play on beyond the reach of soundStop, and the finished sound's would
    // stay behind.
    audio.soundPlay("click.ogg", true, false, 0);
    audio.soundPlay("click.ogg", false, false, 0);
    EXPECT_EQ(audio.recordCountGet(), 2u);
    Run(600);
    EXPECT_EQ(audio.recordCountGet(), 1u);
    EXPECT_TRUE(audio.soundPlayingGet("click.ogg"));
    audio.soundStop("click.ogg");
    EXPECT_EQ(audio.recordCountGet(), 0u);
    Step();
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
}

TEST_F(AudioManagerTest, OverlappingPlaysEachRemoveTheirOwnRecord) {
    audio.soundPlay("chime.ogg", false, false, 0);
    Run(240);
    audio.soundPlay("chime.ogg", false, false, 0);
    Run(360); // the first has finished, the second plays on
    EXPECT_EQ(audio.recordCountGet(), 1u);
    EXPECT_TRUE(audio.soundPlayingGet("chime.ogg"));
    Run(300);
    EXPECT_EQ(audio.recordCountGet(), 0u);
    EXPECT_FALSE(audio.soundPlayingGet("chime.ogg"));
}

TEST_F(AudioManagerTest, MusicSwitchesAtOnceAndKeepsPlayingTheSameFile) {
    audio.musicPlay("theme.ogg");
    ASSERT_EQ(audio.recordCountGet(), 1u);
    std::shared_ptr<TSoundInstance> theme = Newest();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->GetGroup(), kAudioGroupMusic);
    audio.musicPlay("theme.ogg");
    EXPECT_EQ(audio.recordCountGet(), 1u);
    EXPECT_EQ(manager->GetInstanceCount(), 1u);

    audio.musicPlay("other.ogg");
    EXPECT_TRUE(theme->IsDonePlaying());
    EXPECT_EQ(audio.recordCountGet(), 1u);
    EXPECT_EQ(audio.cachedSoundCountGet(), 1u); // the old music's sound is dropped
    EXPECT_TRUE(audio.soundPlayingGet("other"));
    EXPECT_FALSE(audio.soundPlayingGet("theme"));
}

// Were the sound cached by file alone, the music would play as the first
// play's effect: in the effects' group, at their volume, silenced with them
// and left playing by the next switch of music.
TEST_F(AudioManagerTest, AFileFirstPlayedAsAnEffectStillPlaysAsMusic) {
    audio.soundPlay("theme.ogg", false, false, 0);
    std::shared_ptr<TSoundInstance> effect = Newest();
    audio.musicPlay("theme.ogg");
    EXPECT_EQ(audio.recordCountGet(), 2u);
    EXPECT_EQ(audio.cachedSoundCountGet(), 2u);
    std::shared_ptr<TSoundInstance> music = Newest();
    ASSERT_TRUE(effect);
    ASSERT_TRUE(music);
    EXPECT_EQ(music->GetGroup(), kAudioGroupMusic);
    // Stopping the effects leaves it playing; the next switch stops it.
    audio.soundsStop(true);
    EXPECT_TRUE(effect->IsDonePlaying());
    EXPECT_FALSE(music->IsDonePlaying());
    audio.musicPlay("other.ogg");
    EXPECT_TRUE(music->IsDonePlaying());
}

TEST_F(AudioManagerTest, StoppingByPartOfTheNameStopsTheFirstMatch) {
    audio.soundPlay("click.ogg", true, false, 0);
    audio.soundPlay("chime.ogg", true, false, 0);
    audio.soundStop("nothing");
    EXPECT_EQ(audio.recordCountGet(), 2u);
    audio.soundStop("chime");
    EXPECT_EQ(audio.recordCountGet(), 1u);
    EXPECT_FALSE(audio.soundPlayingGet("chime"));
    EXPECT_TRUE(audio.soundPlayingGet("click"));
    EXPECT_EQ(audio.cachedSoundCountGet(), 2u);
}

TEST_F(AudioManagerTest, StoppingEverythingAlsoSilencesOtherEngineSounds) {
    std::shared_ptr<TSoundInstance> button = TSound::Get("chime.ogg", true)->Play(true, 0.0f);
    audio.musicPlay("theme.ogg");
    audio.soundPlay("click.ogg", true, false, 0);

    audio.soundsStop(true);
    EXPECT_FALSE(audio.soundPlayingGet("click"));
    EXPECT_TRUE(audio.soundPlayingGet("theme"));
    EXPECT_FALSE(button->IsDonePlaying());
    EXPECT_EQ(audio.recordCountGet(), 1u);

    audio.soundsStop(false);
    EXPECT_TRUE(button->IsDonePlaying());
    EXPECT_EQ(audio.recordCountGet(), 0u);
    EXPECT_EQ(audio.cachedSoundCountGet(), 0u);
    EXPECT_EQ(manager->GetInstanceCount(), 0u);
}

TEST_F(AudioManagerTest, MissingAndUndecodableFilesPlayNothing) {
    audio.soundPlay("missing.ogg", false, false, 0);
    EXPECT_EQ(audio.cachedSoundCountGet(), 0u);
    files.Add("broken.ogg", Bytes(64, 0x5a));
    audio.soundPlay("broken.ogg", false, false, 0);
    EXPECT_EQ(audio.cachedSoundCountGet(), 1u);
    EXPECT_EQ(audio.recordCountGet(), 0u);
    EXPECT_FALSE(audio.soundPlayingGet("broken"));
}

TEST_F(AudioManagerTest, ReleaseForgetsEverythingWithoutStoppingAndLaterCompletionsFindNothing) {
    audio.soundPlay("click.ogg", false, false, 0);
    audio.musicPlay("theme.ogg");
    std::weak_ptr<TSound> click = TSound::Get("click.ogg?group=0,inmemory", false);
    audio.release();
    EXPECT_EQ(audio.recordCountGet(), 0u);
    EXPECT_EQ(audio.cachedSoundCountGet(), 0u);
    EXPECT_EQ(manager->GetInstanceCount(), 2u);
    Run(600); // the click ends; its callback went with its record
    manager->StopGroup(kAllSoundGroups);
    assets->ClearLoaded();
    EXPECT_TRUE(click.expired());
}

TEST_F(AudioManagerTest, TheGetterHandsOutOneManagerThatReleaseEmpties) {
    hxCAudioManagerQF* shared = hxAudioManagerGet();
    EXPECT_EQ(shared, hxAudioManagerGet());
    shared->soundPlay("click.ogg", false, false, 0);
    hxAudioManagerRelease();
    EXPECT_EQ(shared->recordCountGet(), 0u);
    EXPECT_EQ(shared->cachedSoundCountGet(), 0u);
}
