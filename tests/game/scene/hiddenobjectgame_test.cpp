/*
 * Covers how a scene reads and writes its settings as text: the choice of panel script by act, the
 * panel name put into the user's progress, the saved block of played sub-scene dialogues and the
 * queue of cut scenes. No level is opened; a bare scene has its fields set directly, one method is
 * called and the result is read from the scene, the text or the global settings. Script and
 * cut-scene cases each get a new scene, because those calls leave their result in it.
 */
#include "game/gamesettings.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/settings.h"
#include "tests/game/scene/mapstyle.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using scenetest::MapStyle;

TEST(HiddenSceneGuiScriptTest, TheLatestListedActNotAfterTheCurrentOne) {
    struct Case {
        std::map<std::string, std::string> keys;
        const char* act;
        const char* script;
    };
    const std::map<std::string, std::string> plainThenAct2 = {{"GUI", "scripts/a.lua"},
                                                              {"GUI2", "scripts/b.lua-ACT2"}};
    // The keys are read in order while the best act so far is kept. For ACT3 with
    // "a.lua-ACT1-ACT3" and then "b.lua-ACT2", the first value scores 3 and the second only 2, so
    // a.lua stays. For ACT2 the first scores 1, as ACT3 is still to come, and b.lua wins with 2.
    // If nothing qualifies, the scene keeps its default script.
    const Case cases[] = {
        {plainThenAct2, "ACT1", "scripts/a.lua"},
        {plainThenAct2, "ACT2", "scripts/b.lua"},
        {plainThenAct2, "ACT3", "scripts/b.lua"},
        {{}, "ACT1", "scripts/hiddenGUI.lua"},
        // Markers on one value and across keys; the best carries over.
        {{{"GUI", "scripts/a.lua-ACT1-ACT3"}, {"GUI2", "scripts/b.lua-ACT2"}}, "ACT2", "scripts/b.lua"},
        {{{"GUI", "scripts/a.lua-ACT1-ACT3"}, {"GUI2", "scripts/b.lua-ACT2"}}, "ACT3", "scripts/a.lua"},
        {{{"GUI", "scripts/a.lua-ACT3"}, {"GUI2", "scripts/b.lua-ACT1"}}, "ACT3", "scripts/a.lua"},
        // A later plain value overrides; a gap ends the keys.
        {{{"GUI", "scripts/a.lua-ACT1"}, {"GUI2", "scripts/p.lua"}}, "ACT2", "scripts/p.lua"},
        {{{"GUI", "scripts/a.lua"}, {"GUI3", "scripts/c.lua"}}, "ACT1", "scripts/a.lua"},
        // Only acts not after the current one count.
        {{{"GUI", "scripts/a.lua-ACT4"}}, "ACT2", "scripts/hiddenGUI.lua"},
    };
    for (const Case& c : cases) {
        // Only the first value is named, and an empty map has no first element to read.
        SCOPED_TRACE(std::string(c.act) + " " + (c.keys.empty() ? "" : c.keys.begin()->second));
        CHiddenObjectGame scene;
        scene.act = c.act;
        MapStyle style;
        style.values = c.keys;
        scene.SelectGuiScript(style);
        EXPECT_STREQ(scene.guiScript.c_str(), c.script);
    }
}

TEST(HiddenSceneGuiScriptTest, TheGuiNameIsTheBareFileName) {
    // PublishGuiName writes into the global settings, so they must exist before it is called. They
    // are deleted at the end so that they do not outlast the test.
    game::CreateGameSettings();
    CHiddenObjectGame scene;
    scene.PublishGuiName();
    EXPECT_STREQ(game::GetGameSettings()->GetUserProgress().GuiName().c_str(), "hiddenGUI");
    // The leading folder and the extension are dropped, but a folder below the first stays in the
    // name.
    scene.guiScript = "gui/dusk/panel.lua";
    scene.PublishGuiName();
    EXPECT_STREQ(game::GetGameSettings()->GetUserProgress().GuiName().c_str(), "dusk/panel");
    game::DeleteGameSettings();
}

TEST(HiddenSceneDialogueBlockTest, WrittenAndReadBack) {
    CHiddenObjectGame scene;
    scene.subSceneDialoguesPlayed = {2, 5};
    // The block is appended, so text already there stays in front. A blank follows each piece, End
    // included.
    hxStr text = "x ";
    scene.SaveExtraState(text);
    EXPECT_STREQ(text.c_str(), "x subSceneDialogue 2 5 End ");
    scene.subSceneDialoguesPlayed.clear();
    hxStr none;
    // With nothing played the block is still written, only without numbers.
    scene.SaveExtraState(none);
    EXPECT_STREQ(none.c_str(), "subSceneDialogue End ");

    struct Case {
        const char* text;
        std::vector<int32_t> played;
    };
    const Case cases[] = {
        {"1 PCK-a 1 0End subSceneDialogue 2 5 End ", {2, 5}},
        {"subSceneDialogue End ", {}},
        {"no block here", {}},
        {"subSceneDialogue", {}},
        // A last number without its blank still counts, and the reading stops.
        {"subSceneDialogue 2 5End ", {2, 5}},
        {"subSceneDialogue 7", {7}},
        // An empty piece is no number.
        {"subSceneDialogue  3  End ", {3}},
        {"subSceneDialogue x 4 End ", {4}},
    };
    for (const Case& c : cases) {
        // The leftover 9 proves that loading replaces the list, even when the text holds no block
        // at all.
        scene.subSceneDialoguesPlayed = {9};
        scene.LoadExtraState(c.text);
        EXPECT_EQ(scene.subSceneDialoguesPlayed, c.played) << c.text;
    }
}

} // namespace

namespace {

TEST(HiddenSceneCutSceneTest, CutScenesNamedForAnotherActAreLeftOut) {
    MapStyle style;
    // A cut scene's marker must equal the current act. Unlike the panel scripts, an earlier act
    // does not carry over, so ACT3 gets just the unmarked intro. The marker is cut off the queued
    // name.
    style.values = {
        {"cutScene", "intro.ogv"}, {"cutScene2", "dusk.ogv-ACT2"}, {"cutScene3", "dawn.ogv-ACT1"}};
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"ACT1", {"intro.ogv", "dawn.ogv"}},
        {"ACT2", {"intro.ogv", "dusk.ogv"}},
        {"ACT3", {"intro.ogv"}},
    };
    for (const auto& [act, expected] : cases) {
        CHiddenObjectGame scene;
        scene.act = act;
        scene.PlayCutScene(style);
        std::vector<std::string> queued;
        for (const ZB50::TString& name : scene.cutScenes)
            queued.push_back(name.c_str());
        EXPECT_EQ(queued, expected) << act;
    }
}

} // namespace
