/*
 * Checks the fade between screens and the options window, both on the screen fixture's menu. A
 * fade is driven tick by tick through timerHandle(), or sent straight to its end with CloseDown(),
 * and is then judged by the top modal, the recorded level and the sound volume. The options tests
 * share that fixture and follow a volume from the stored profile to the slider, to the live sound
 * and, on saving, back to the store.
 */
#include "engine/sound/soundmanager.h"
#include "engine/ui/button.h"
#include "engine/ui/message.h"
#include "engine/ui/slider.h"
#include "game/fade.h"
#include "game/gamesettings.h"
#include "game/options.h"
#include "game/settings.h"
#include "tests/game/screenfixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace ZB50;

class FadeTest : public gametest::ScreenTest {};

TEST_F(FadeTest, AFadeToBlackTakes29TicksAndTheSoundFollowsUnlessSwitchedOff) {
    for (int soundOff : {0, 1}) {
        SCOPED_TRACE(soundOff);
        prefs->intSet("soundoff", soundOff, 0, true);
        // Set afresh on each pass, since the pass with sound on leaves the volume at 0. With
        // "soundoff" at 1 the fade must leave this 0.5 alone.
        sound->SetVolume(0.5f);
        CFade* fade = OpenFade();
        ASSERT_NE(fade, nullptr);
        ASSERT_TRUE(fade->overlay);
        // An empty target means that no screen follows, so the menu is on top once the fade
        // closes.
        fade->Reset("");
        for (int tick = 0; tick < 28; ++tick)
            fade->timerHandle();
        // After 28 ticks the level is still just short of 256, so the fade's modal must still be
        // up; the 29th tick reaches 256 exactly and closes it.
        EXPECT_NEAR(fade->level, 254.862f, 0.01f);
        EXPECT_EQ(TopName(), CFade::kModalName);
        fade->timerHandle();
        EXPECT_FLOAT_EQ(fade->level, 256.0f);
        // The fade's modal is gone and no target was carried out.
        EXPECT_EQ(TopName(), "menu");
        EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), soundOff == 0 ? 0.0f : 0.5f);
        Frame();
    }
}

TEST_F(FadeTest, AFadeFromBlackEndsClearAtFullVolume) {
    CFade* fade = OpenFade();
    ASSERT_NE(fade, nullptr);
    // Sets up the end state of a fade to black by hand; a true direction makes the level fall from
    // there to 0.
    fade->level = CFade::kFullLevel;
    fade->direction = true;
    for (int tick = 0; tick < 29; ++tick)
        fade->timerHandle();
    EXPECT_FLOAT_EQ(fade->level, 0.0f);
    EXPECT_EQ(TopName(), "menu");
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 1.0f);
}

TEST_F(FadeTest, TheEndOfAFadeToBlackClosesTheScreensAndRunsItsTarget) {
    AddScript("scripts/garden.lua", "MakeDialog { Window { name = 'bed' } }");
    OpenLevel("levelName = 'cave'");
    CFade* fade = OpenFade();
    ASSERT_NE(fade, nullptr);
    fade->Reset("scripts/garden.lua-2");
    for (int tick = 0; tick < 29; ++tick)
        fade->timerHandle();
    // The level went; the new screen sits on the menu, named with the whole
    // target, and only the script before the "-" is recorded.
    EXPECT_EQ(TopName(), "scripts/garden.lua-2");
    EXPECT_EQ(manager->GetTopModal()->GetParent(), menu);
    // Finding a window from the script proves that the target ran, and not just that a modal with
    // its name was pushed.
    EXPECT_NE(manager->GetTopModal()->FindChild("bed", kAnyDepth), nullptr);
    EXPECT_EQ(root->FindChild("level", kAnyDepth), nullptr);
    EXPECT_EQ(CurrentLevel(), "scripts/garden.lua");
}

TEST_F(FadeTest, ATargetThatCannotRunIsLoggedAndNotRecorded) {
    // A level recorded beforehand shows that the failed target does not overwrite it.
    prefs->stringSet("currLev", "scripts/cave.lua", 0, true);
    CFade* fade = OpenFade();
    ASSERT_NE(fade, nullptr);
    fade->target = "scripts/missing.lua";
    // Skips the ticks. The new modal is pushed and named even though its script fails, but the
    // level is recorded only for a script that ran.
    fade->CloseDown();
    EXPECT_EQ(TopName(), "scripts/missing.lua");
    EXPECT_EQ(CurrentLevel(), "scripts/cave.lua");
    EXPECT_NE(LogText().find("ERROR: fade target scripts/missing.lua did not run"), std::string::npos);
}

TEST_F(FadeTest, TheOutroSetsTheGameCompletedFlagAndPushesNothing) {
    AddScript("scripts/outro.lua", "");
    CFade* fade = OpenFade();
    ASSERT_NE(fade, nullptr);
    // A volume other than full shows that closing down for the outro raises it to 1.
    sound->SetVolume(0.25f);
    fade->target = CFade::kOutroScript;
    fade->CloseDown();
    EXPECT_TRUE(game::GetGameSettings()->IsGameCompleted());
    EXPECT_EQ(TopName(), "menu");
    EXPECT_EQ(CurrentLevel(), "<none>");
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 1.0f);
}

// ---- Options -----------------------------------------------------------------------------

class OptionsTest : public FadeTest {
protected:
    TOptions* OpenOptions() {
        AddScript("scripts/options.lua",
                  "MakeDialog { OptionsWindow { name = 'options', w = 400, h = 300,"
                  " Button { name = 'mutebox' }, Button { name = 'toggleFairyLights' },"
                  " Slider { name = 'sfxlevelslider', w = 100, h = 10 },"
                  " Slider { name = 'musiclevelslider', w = 100, h = 10 } } }");
        EXPECT_TRUE(manager->RunScriptFile(menu, "scripts/options.lua"));
        return Find<TOptions>("options");
    }
    TSlider* Slider(const char* name) { return Find<TSlider>(name); }
};

TEST_F(OptionsTest, ShowsTheProfileAndChangesVolumesLiveButStoresOnlyOnSave) {
    // Levels are stored in thousandths, so 300 shows as 0.3. No "soundlevel" is stored, and its
    // slider falls back to 0.75.
    prefs->intSet("soundoff", 1, 0, true);
    prefs->intSet("musiclevel", 300, 0, true);
    TOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(Find<TButton>("mutebox")->IsOn());
    EXPECT_FALSE(Find<TButton>("toggleFairyLights")->IsOn());
    EXPECT_FLOAT_EQ(Slider("sfxlevelslider")->GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(Slider("musiclevelslider")->GetValue(), 0.3f);

    Slider("sfxlevelslider")->SetValue(0.7505f, true);
    TMessage moved(kSliderValChanged, "sfxlevelslider");
    EXPECT_TRUE(options->OnMessage(&moved));
    EXPECT_FLOAT_EQ(sound->GetEffectiveVolume(0), 0.7505f);
    // The default of -1 comes back, so moving the slider changed the live volume without touching
    // the store.
    EXPECT_EQ(prefs->intGet("soundlevel", -1, 0), -1);
    // A slider name that the window does not know is left unhandled, for others to take.
    TMessage other(kSliderValChanged, "elsewhere");
    EXPECT_FALSE(options->OnMessage(&other));

    Slider("sfxlevelslider")->SetValue(0.1f, true);
    Run("SaveVolumes()");
    EXPECT_EQ(prefs->intGet("soundlevel", -1, 0), 100);
    // 0.7505 is 750.5 thousandths and is stored as 750, not 751.
    Slider("sfxlevelslider")->SetValue(0.7505f, true);
    Run("SaveVolumes()");
    EXPECT_EQ(prefs->intGet("soundlevel", -1, 0), 750);
    EXPECT_EQ(prefs->intGet("musiclevel", -1, 0), 300);
}

} // namespace
