/*
 * Follows a level window from its style keys to its end. The first tests read what the window
 * takes from the style: act lists, numbered keys, sounds and decorations. The flow tests then step
 * through a level: cut scenes, the opening dialogue and the fade in, play, the closing dialogue or
 * reward, and the way out to the next level. Most hand-overs go through continuation objects,
 * which a dialogue or reward window runs when it is done, so the last test also checks that they
 * do nothing once their level window is gone.
 */
#include "engine/graphics/sprite.h"
#include "game/scene/gamewindow.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxiimage.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/support/scriptreach.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using scenetest::LevelTest;
using scenetest::TestGameWindow;

// Copies the names into standard strings, so that a whole list can be compared, and printed on
// failure, at once.
std::vector<std::string> Texts(const std::deque<TString>& values) {
    std::vector<std::string> out;
    for (const TString& v : values)
        out.push_back(v.c_str());
    return out;
}

// An empty list fits any act, and a list without a dash is compared as a whole. Otherwise a name
// counts only when a dash follows it, and it must match completely: neither "ACT" in "ACT1-" nor
// "ACT1" in "ACT10-" is enough.
TEST(ActListTest, NamesFollowedByADashAreCompared) {
    struct Case {
        const char* list;
        const char* act;
        bool matches;
    } const cases[] = {
        {"", "ACT3", true},           {"ACT1-ACT2-", "ACT1", true},
        {"ACT1-ACT2-", "ACT2", true}, {"ACT1-ACT2-", "ACT3", false},
        {"ACT1-ACT2", "ACT1", true},  {"ACT1-ACT2", "ACT2", false}, // after the last "-": not compared
        {"ACT1", "ACT1", true},       {"ACT1", "ACT2", false},
        {"ACT1-", "ACT", false},      {"ACT10-", "ACT1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGameWindow::ActListMatches(c.list, c.act), c.matches) << c.list << " / " << c.act;
}

using GameWindowStyleTest = LevelTest;

// A family is read from its first key on and ends at the first gap: animTex0, animTex1 and
// animTex3 give two effects. Textures and particles are counted separately but end up in one list.
// Cut scenes and sounds start with an unnumbered key and go on with 2, so cutScene2 alone yields
// nothing.
TEST_F(GameWindowStyleTest, NumberedFamiliesStopAtTheFirstEmptyKey) {
    struct Case {
        const char* keys;
        size_t effects;
        bool incidental;
        std::vector<std::string> cutScenes;
    } const cases[] = {
        {"animTex1 = 'b.xml'", 0, false, {}},
        {"animTex0 = 'a.xml', animTex1 = 'b.xml', animTex3 = 'd.xml'", 2, false, {}},
        {"animTex0 = 'a.xml', particle0 = 'fx/a.lua', particle2 = 'fx/c.lua'", 2, false, {}},
        {"cutScene2 = 'two.ogv'", 0, false, {}},
        {"cutScene = 'one.ogv', cutScene2 = 'two.ogv', cutScene4 = 'four.ogv'",
         0,
         false,
         {"one.ogv", "two.ogv"}},
        {"incedentalSFX2 = 'b.ogg'", 0, false, {}},
        {"incedentalSFX = 'a.ogg', incedentalSFX2 = 'b.ogg', incedentalSFX4 = 'd.ogg'", 0, true, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for the window of each case, so that one case cannot be mistaken for
        // another.
        const std::string name = "game" + std::to_string(n++);
        TestGameWindow* game = OpenLevel(c.keys, name.c_str());
        ASSERT_NE(game, nullptr) << c.keys;
        EXPECT_EQ(game->layeredEffects.size(), c.effects) << c.keys;
        EXPECT_EQ(game->incidentalSounds != nullptr, c.incidental) << c.keys;
        if (game->incidentalSounds) {
            EXPECT_EQ(game->incidentalSounds->sounds.size(), 2u);
        }
        EXPECT_EQ(Texts(game->cutScenes), c.cutScenes) << c.keys;
        // Closes the level before the next case opens; the frame that follows lets the closed
        // windows be destroyed.
        manager->DoPopModal("level");
        Frame();
    }
}

TEST_F(GameWindowStyleTest, LevelSettingsComeFromTheStyle) {
    // The next level comes from the key that carries the current act's name, here ACT1. The time
    // is given in seconds and reaches the timer in milliseconds, so 90 becomes 90000.
    TestGameWindow* game = OpenLevel("levelName = 'cave', ACT1NextLev = 'scripts/next.lua', time = 90, "
                                     "music = 'm.ogg', ambient = 'wind.ogg', noFade = 1");
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->levelName.c_str(), "cave");
    EXPECT_STREQ(game->nextLevelName.c_str(), "scripts/next.lua");
    EXPECT_EQ(game->timeLimit, 90);
    EXPECT_STREQ(game->music.c_str(), "m.ogg");
    EXPECT_STREQ(game->ambient.c_str(), "wind.ogg");
    EXPECT_TRUE(game->noFade);
    EXPECT_TRUE(game->beginPending);
    EXPECT_TRUE(game->introRunning);
    EXPECT_EQ(level->GetDefaultFocus(), game);
    // The timer is loaded paused with the level's limit.
    ASSERT_NE(Timer(), nullptr);
    EXPECT_TRUE(Timer()->stopped);
    EXPECT_EQ(Timer()->timeLimit, 90000u);

    // The value 2 does not switch fading off, unlike the 1 above, so the key is not read as
    // "anything but zero". Without a key for the act the next level stays empty.
    TestGameWindow* other = OpenLevel("noFade = 2", "other");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->noFade);
    EXPECT_TRUE(other->nextLevelName.IsEmpty());
}

TEST_F(GameWindowStyleTest, IncidentalSoundsWaitFifteenToThirtySecondsByDefault) {
    struct Case {
        const char* delays;
        int32_t min;
        int32_t range;
    } const cases[] = {
        {"", 15000, 15000},
        {"incedentalSFXminDelay = -5, incedentalSFXdelayRange = -1", 15000, 15000},
        {"incedentalSFXminDelay = 2, incedentalSFXdelayRange = 3", 2000, 3000},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "game" + std::to_string(n++);
        TestGameWindow* game =
            OpenLevel(std::string("incedentalSFX = 'drip.ogg', ") + c.delays, name.c_str());
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->incidentalSounds);
        CIncedentalSFXGroup& group = *game->incidentalSounds;
        EXPECT_EQ(group.minDelay, c.min);
        EXPECT_EQ(group.delayRange, c.range);

        // Play begins; from then on the timer counts the wait down.
        game->beginPending = false;
        game->cutScenes.clear();
        Step();
        EXPECT_FALSE(game->introRunning);
        for (int draw = 0; draw < 5; ++draw) {
            const int32_t before = group.countdown;
            ASSERT_GE(before, c.min);
            ASSERT_LE(before, c.min + c.range);
            // Stops one millisecond before the sound is due; the next millisecond brings the
            // countdown to 0, which plays and draws again. From 20000, for instance, Frame(19999)
            // leaves 1.
            Frame(before - 1);
            EXPECT_EQ(group.countdown, 1);
            Frame(1);
            // Played, and a new wait drawn.
            EXPECT_GE(group.countdown, c.min);
            EXPECT_LE(group.countdown, c.min + c.range);
        }
        manager->DoPopModal("level");
        Frame();
    }
}

TEST_F(GameWindowStyleTest, DecorationsShowInTheirSubSceneAndActs) {
    // The first decoration is bound to two acts but to no sub-scene, the second to the cellar but
    // to no act, and the third to neither, so it shows everywhere.
    TestGameWindow* game = OpenLevel(
        "animTex0 = 'a.xml', animTex0Act = 'ACT1-ACT2-', animTex1 = 'b.xml', animTex1Scn = 'cellar', "
        "animTex2 = 'c.xml', animTex2X = 12.5, animTex2Y = 30");
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->layeredEffects.size(), 3u);
    const auto& children = game->effectRoot->engineSpriteGet()->GetChildren();
    EXPECT_EQ(children.GetSize(), 0u) << "shown only once applied";
    // The counts trace as follows: no sub-scene in ACT1 shows the first and third, the cellar in
    // ACT3 the second and third, the attic in ACT2 the first and third, and the attic in ACT3 only
    // the third.
    game->ApplyLayeredEffects("", "ACT1");
    EXPECT_EQ(children.GetSize(), 2u);
    game->ApplyLayeredEffects("cellar", "ACT3");
    EXPECT_EQ(children.GetSize(), 2u);
    game->ApplyLayeredEffects("attic", "ACT2");
    EXPECT_EQ(children.GetSize(), 2u);
    game->ApplyLayeredEffects("attic", "ACT3");
    EXPECT_EQ(children.GetSize(), 1u);
    auto* third = dynamic_cast<CGameWindow::SLayeredAnimSprite*>(game->layeredEffects[2].get());
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(third->sprite);
    EXPECT_FLOAT_EQ(third->sprite->posGet().x, 12.5f);
    EXPECT_FLOAT_EQ(third->sprite->posGet().y, 30.0f);
}

// ---- the level flow ---------------------------------------------------------------------

class LevelFlowTest : public LevelTest {
protected:
    // A level past its opening conversation and fade, in play.
    TestGameWindow* OpenPlayingLevel(const char* style) {
        TestGameWindow* game = OpenLevel(style);
        if (game == nullptr) return nullptr;
        // The first step opens the dialogue and the fade, so both exist when they are ended here.
        // The intro is over only after a further step finds neither of them left.
        Step();
        EndConversation();
        manager->DoPopModal("fadeDialog");
        Step();
        return game;
    }
};

TEST_F(LevelFlowTest, TheLevelStartsBlackAndBeginsAfterItsOpeningDialogue) {
    TestGameWindow* game = OpenLevel("levelName = 'cave', ACT1NextLev = 'scripts/next.lua'");
    ASSERT_NE(game, nullptr);
    // Black first: an opaque overlay in front of the screen the level lives on.
    ASSERT_TRUE(game->fadeOverlay);
    TWindow* overlay = game->fadeOverlay->engineWindowGet();
    ASSERT_NE(overlay, nullptr);
    // The overlay hangs on the menu screen and not on the level, so it covers the whole screen, as
    // its size below confirms.
    EXPECT_EQ(overlay->GetParent(), menu);
    EXPECT_EQ(menu->GetChildren().front(), overlay);
    EXPECT_EQ(overlay->GetWidth(), 1024);
    EXPECT_EQ(overlay->GetHeight(), 768);
    std::shared_ptr<hxITexture> texture = game->fadeOverlay->textureGet();
    ASSERT_TRUE(texture);
    uint32_t* pixels = nullptr;
    uint32_t pitch = 0;
    ASSERT_TRUE(texture->lockTex(&pixels, &pitch));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * pitch + x], 0xFF000000u);
    texture->unlockTex();

    Step();
    EXPECT_FALSE(game->beginPending);
    // The overlay can go now because the fade takes over at full black, level 256, so the screen
    // does not flash up in between.
    EXPECT_FALSE(game->fadeOverlay);
    TWindow* title = root->FindChild("title", kAnyDepth);
    EXPECT_EQ(title->GetRect().left, (1024 - 300) / 2);
    EXPECT_EQ(title->GetRect().top, 50);
    ASSERT_NE(Dialogue(), nullptr);
    // The opening conversation is named after the level with "-pre" added; the closing one uses
    // the bare level name.
    EXPECT_STREQ(Dialogue()->conversationName.c_str(), "cave-pre");
    // The screen fades in from black.
    ASSERT_NE(Fade(), nullptr);
    EXPECT_STREQ(manager->GetTopModal()->GetName().c_str(), "fadeDialog");
    EXPECT_FLOAT_EQ(Fade()->level, 256.0f);
    EXPECT_TRUE(Fade()->direction);

    ASSERT_TRUE(Timer()->stopped);
    ASSERT_TRUE(title->GetFlags() & 0x200);
    // The end of the conversation is what starts play: it clears the title's flag, lets the timer
    // run and refreshes the GUI once. The intro itself lasts until the fade is gone as well.
    EndConversation();
    EXPECT_FALSE(title->GetFlags() & 0x200);
    EXPECT_FALSE(Timer()->stopped);
    EXPECT_EQ(game->guiRefreshes, 1);

    manager->DoPopModal("fadeDialog");
    Step();
    EXPECT_FALSE(game->introRunning);
}

TEST_F(LevelFlowTest, ATitleWiderThanTheScreenStartsAtItsLeftEdge) {
    TestGameWindow* game = OpenLevel("levelName = 'cave'", "game", 1500);
    ASSERT_NE(game, nullptr);
    Step();
    // Centring would give (1024 - 1500) / 2 = -238, so the position is held at 0 and the start of
    // the title stays visible.
    EXPECT_EQ(root->FindChild("title", kAnyDepth)->GetRect().left, 0);
}

TEST_F(LevelFlowTest, CompletingTwicePlaysOneClosingDialogueThenFadesToTheNextLevel) {
    TestGameWindow* game = OpenPlayingLevel("levelName = 'cave', ACT1NextLev = 'scripts/next.lua'");
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(game->introRunning);

    EXPECT_EQ(Run("levelComplete() return 'done'"), "done");
    ASSERT_TRUE(game->levelCompleting);
    // The level's end is stored as it begins: a game killed during the
    // closing lines goes on to the next level.
    EXPECT_EQ(game->progress, std::vector<std::string>{"scripts/next.lua"});
    EXPECT_STREQ(Dialogue()->conversationName.c_str(), "cave");
    // The pointer is kept to prove that neither the script call nor the direct call below replaces
    // the closing dialogue or its continuation.
    CConversationWindow::FncContinue* closing = Dialogue()->continuation;
    ASSERT_NE(closing, nullptr);
    Run("levelComplete()");
    game->CompleteLevelOnce();
    EXPECT_EQ(Dialogue()->continuation, closing) << "the closing dialogue plays once";
    EXPECT_EQ(Dialogue()->lineNumber, 1);

    // Kept beforehand, because the timer can no longer be found by name once the level has closed.
    CTimer* timer = Timer();
    EndConversation();
    // The closing records the next level again, takes the timer out at once
    // (it is deleted after the event) and fades out towards the next level.
    EXPECT_EQ(game->progress, (std::vector<std::string>{"scripts/next.lua", "scripts/next.lua"}));
    EXPECT_EQ(Timer(), nullptr);
    EXPECT_TRUE(manager->IsPendingDestroy(timer));
    ASSERT_NE(Fade(), nullptr);
    EXPECT_STREQ(Fade()->target.c_str(), "scripts/next.lua");
    // The fade starts clear at level 0 and runs to black, the reverse of the one that opened the
    // level.
    EXPECT_FALSE(Fade()->direction);
    EXPECT_FLOAT_EQ(Fade()->level, 0.0f);
    EXPECT_TRUE(game->levelCompleting);
}

TEST_F(LevelFlowTest, WithoutANextLevelTheActRestartsInPlace) {
    TestGameWindow* game = OpenPlayingLevel("levelName = 'cave'");
    ASSERT_NE(game, nullptr);
    game->CompleteLevelOnce();
    EndConversation();
    // There is no level to record, so nothing is stored. The window goes back to its state before
    // the first step and keeps its timer, which is why the next step plays the opening
    // conversation again.
    EXPECT_TRUE(game->progress.empty());
    EXPECT_FALSE(game->levelCompleting);
    EXPECT_TRUE(game->beginPending);
    EXPECT_TRUE(game->introRunning);
    EXPECT_TRUE(game->levelRestarted);
    EXPECT_EQ(game->sceneRefreshes, 1);
    EXPECT_NE(Timer(), nullptr);
    // The next frame starts the act.
    Step();
    EXPECT_STREQ(Dialogue()->conversationName.c_str(), "cave-pre");
}

// A cut-scene name from level data reaches the splash as a value: a quote
// in it is part of the name, and what follows is never run.
TEST_F(LevelFlowTest, ACutSceneNameReachesTheSplashAsItIsWritten) {
    // The name ends in ".swf", which sends it to the splash instead of the movie window. Joined
    // into a line of script, its first quote would end the string and the assignment after it
    // would run.
    const std::string name = "x', '', 1) gHacked = true tostring('.swf";
    TestGameWindow* game = OpenLevel("levelName = 'cave', cutScene = \"" + name + "\"");
    ASSERT_NE(game, nullptr);
    // Replaces the splash function with one that notes its arguments. It is set after the level
    // has opened and before the step that plays the cut scene.
    Run("function DisplaySplash(movie, image, duration)"
        " gSplash = movie .. '|' .. image .. '|' .. tostring(duration) end");
    Step();
    // The whole name arrives as the first argument, followed by an empty image and a duration of
    // 1000.
    EXPECT_EQ(Run("return gSplash"), name + "||1000");
    EXPECT_EQ(Run("return tostring(gHacked)"), "nil");
    EXPECT_TRUE(game->cutScenes.empty());
}

// A level's script state, with the level's bindings, holds the listed
// libraries' functions and no other.
TEST_F(LevelFlowTest, ALevelsScriptReachesOnlyWhatTheLibrariesGive) {
    ASSERT_NE(OpenLevel("levelName = 'cave'"), nullptr);
    Step();
    const std::string walk = Run(ZB50::test::ScriptReachWalk());
    EXPECT_EQ(ZB50::test::UnlistedReach(walk), std::vector<std::string>{});
    const std::vector<std::string> reached = ZB50::test::ReachedLibraryFunctions(walk);
    // A function that must be found shows that the walk really went through the libraries; an
    // empty walk would pass the check above as well.
    EXPECT_NE(std::find(reached.begin(), reached.end(), "_G.string.format"), reached.end());
}

TEST_F(LevelFlowTest, CutScenesPlayInTurnBeforeTheMusic) {
    TestGameWindow* game = OpenLevel("levelName = 'cave', cutScene = 'one.ogv', cutScene2 = 'intro.swf', "
                                     "cutScene3 = 'two.ogv', music = 'music.ogg'");
    ASSERT_NE(game, nullptr);
    Step();
    // A reference to the shared list of started movies, so later checks see new entries without
    // fetching it again.
    auto& started = scenetest::TestMovieWindow::Started();
    EXPECT_EQ(started, std::vector<std::string>{"one.ogv"});
    ASSERT_NE(Movie(), nullptr);
    EXPECT_NE(manager->GetTopModal(), level);
    Step();
    Step();
    EXPECT_EQ(started.size(), 1u) << "the next waits for this one";

    Movie()->Finish(true);
    // The first movie closed its own dialog, so this step moves on to the .swf entry. That one
    // takes no movie window, which leaves only "two.ogv" waiting and one entry in the started
    // list.
    Step(); // the splash: no Flash host, over at once
    EXPECT_EQ(Texts(game->cutScenes), std::vector<std::string>{"two.ogv"});
    Frame();
    EXPECT_EQ(manager->GetTopModal(), level);
    Step();
    EXPECT_EQ(started, (std::vector<std::string>{"one.ogv", "two.ogv"}));
    EXPECT_TRUE(game->introRunning);
    Step();
    EXPECT_TRUE(game->introRunning) << "the music waits for the movie";

    // A movie that leaves its dialog open has it closed by the flow.
    Movie()->Finish(false);
    Step();
    EXPECT_FALSE(game->introRunning);
    Step();
    EXPECT_EQ(manager->GetTopModal(), level);
    EXPECT_EQ(Movie(), nullptr);
    EXPECT_EQ(LogText().find("SafeDestroyWindow twice"), std::string::npos);
}

TEST_F(LevelFlowTest, AWindowWithoutAGrandparentSkipsTheScreenSteps) {
    AddScript("scripts/bare.lua",
              "MakeDialog { TestGameWindow { name = 'bare', levelName = 'cave', w = 1024, h = 768 } }");
    // The bare window is opened straight under the root after the fixture's top screen is gone, so
    // it lacks the surrounding windows that the overlay and the timer need.
    manager->PopTopModal();
    Frame();
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/bare.lua"));
    auto* game = KindCast<TestGameWindow>(root->FindChild("bare", kAnyDepth));
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->fadeOverlay);
    EXPECT_EQ(Timer(), nullptr);
    Step();
    // No dialogue can open: the level begins without it.
    EXPECT_EQ(Dialogue(), nullptr);
    // The GUI refresh normally waits for the end of the opening conversation; with no dialogue to
    // wait for it happens within the step, and the missing window is only logged.
    EXPECT_EQ(game->guiRefreshes, 1);
    EXPECT_NE(LogText().find("ERROR: no Dialogue window"), std::string::npos);
}

TEST_F(LevelFlowTest, TheRewardScreenEndsTheLevelInPlaceOfADialogue) {
    TestGameWindow* game = OpenPlayingLevel("levelName = 'cave', ACT1NextLev = 'scripts/next.lua'");
    ASSERT_NE(game, nullptr);
    // Set by hand, because completing the level the usual way would open the closing dialogue
    // instead of the reward.
    game->levelCompleting = true;
    game->ShowRewardScreen("cave");
    auto* reward = Find<hxCRewardWindow>("rewardScreen");
    ASSERT_NE(reward, nullptr);
    EXPECT_STREQ(reward->levelText.c_str(), "cave");
    ASSERT_NE(reward->continuation, nullptr);
    (*reward->continuation)();
    // Running the reward's continuation records the next level and starts the fade towards it,
    // just as the closing dialogue's does.
    EXPECT_EQ(game->progress, std::vector<std::string>{"scripts/next.lua"});
    EXPECT_STREQ(Fade()->target.c_str(), "scripts/next.lua");
}

// Leaving through the menu while the reward shows counts as the level won;
// once the reward has handed over and the next act plays, its hidden window
// no longer does: Continue comes back to that act.
TEST_F(LevelFlowTest, OnlyAShownRewardMakesLeavingRecordTheNextLevel) {
    TestGameWindow* game = OpenPlayingLevel("levelName = 'cave', ACT1NextLev = 'scripts/next.lua'");
    ASSERT_NE(game, nullptr);
    game->ShowRewardScreen("cave");
    auto* reward = Find<hxCRewardWindow>("rewardScreen");
    ASSERT_NE(reward, nullptr);
    ASSERT_TRUE(reward->IsShown());
    game->messageHandle(std::make_shared<hxCMessageQF>("closeDown"));
    EXPECT_EQ(game->progress, std::vector<std::string>{"scripts/next.lua"});

    game->progress.clear();
    // Hides the window without destroying it, so the level can still find it by name and has to
    // look at its visible flag.
    reward->SetFlags(reward->GetFlags() & ~kWindowVisible);
    game->messageHandle(std::make_shared<hxCMessageQF>("closeDown"));
    EXPECT_TRUE(game->progress.empty());
}

TEST_F(LevelFlowTest, NavigationClosesTowardsItsLevelOnceAndNoFadeCarriesItOutAtOnce) {
    TestGameWindow* game = OpenPlayingLevel("levelName = 'cave', noFade = 1");
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(game->introRunning);

    platform.now = 4321;
    game->PauseTimer();
    EXPECT_EQ(Timer()->pauseStart, 4321u);

    game->CloseLevelTo("scripts/garden.lua");
    // The second call comes after the way out is fixed and changes nothing, so the first target
    // stays.
    game->CloseLevelTo("scripts/attic.lua");
    EXPECT_STREQ(game->nextLevelName.c_str(), "scripts/garden.lua");
    // Where the way out leads is stored as it is taken, before any fade.
    ASSERT_FALSE(game->progress.empty());
    for (const std::string& level : game->progress)
        EXPECT_EQ(level, "scripts/garden.lua");
    EXPECT_EQ(Timer(), nullptr);
    // Without fading the fade carries the step out at once: the level and the
    // fade are closed and the target's screen is open.
    EXPECT_EQ(Fade(), nullptr);
    EXPECT_EQ(root->FindChild("level", kAnyDepth), nullptr);
    EXPECT_STREQ(manager->GetTopModal()->GetName().c_str(), "scripts/garden.lua");
}

// ---- "levelComplete" and the continuations across window lifetimes -----------------------

TEST_F(LevelFlowTest, TheNewestLiveWindowTakesLevelComplete) {
    TestGameWindow* older = OpenLevel("levelName = 'older'", "older");
    TestGameWindow* newer = OpenLevel("levelName = 'newer'", "newer");
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    // The script's levelComplete is a single global shared by both windows, and the one opened
    // last holds it.
    Run("levelComplete()");
    EXPECT_TRUE(newer->levelCompleting);
    EXPECT_FALSE(older->levelCompleting);
    // The test takes over the continuation, and the dialogue's pointer is cleared so that it can
    // neither run nor delete it. It can then be called after its window is gone.
    std::unique_ptr<CConversationWindow::FncContinue> orphaned(Dialogue()->continuation);
    Dialogue()->continuation = nullptr;

    // The newer window dies: the global goes back to the older one, and the
    // newer one's continuation does nothing.
    manager->DoPopModal(newer->GetModalParent()->GetDebugId());
    // Popping only marks the window; this frame destroys it, so the call below really meets a dead
    // owner.
    Frame();
    (*orphaned)();
    // Made while the older window lives and called after its end, so both kinds of continuation
    // are tried without their window.
    std::unique_ptr<CConversationWindow::FncContinue> begin(new CGameWindow::FncLevelBegin(older));
    Run("levelComplete()");
    EXPECT_TRUE(older->levelCompleting);
    EXPECT_STREQ(Dialogue()->conversationName.c_str(), "older");

    manager->DoPopModal(older->GetModalParent()->GetDebugId());
    Frame();
    (*begin)();
    // With the last level window gone the global is removed altogether, so no script can call into
    // a destroyed window through it.
    EXPECT_EQ(Run("return type(levelComplete)"), "nil");
}

} // namespace
