#include "engine/graphics/sprite.h"
#include "engine/ui/text.h"
#include "game/daysofnimbrelui.h"
#include "game/hiscorewindow.h"
#include "game/rewardwindow.h"
#include "game/scene/cursormanager.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "game/userprogress.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiwindowstyle.h"
#include "tests/game/memoryprefs.h"
#include "tests/game/scene/cursorfiles.h"
#include "tests/game/hudlayout.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tests/support/imagefixtures.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using scenetest::Shape;
using scenetest::ShapeLayer;

constexpr int kPanelY = 700;

// Three bonus items that count on the HUD and a plain list item.
mkscene::Scene BonusScene() {
    mkscene::Scene s;
    s.width = scenetest::kW;
    s.height = scenetest::kH;
    s.layers = {
        ShapeLayer("Background", 0, 0, scenetest::kW, scenetest::kH, {40, 60, 80, 255}, Shape::Rectangle),
        ShapeLayer("BNS-item3-1", 2, 2, 6, 6, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("BNS-item1-1", 10, 2, 6, 6, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("BNS-item2-2", 18, 2, 6, 6, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("PCK-cup", 26, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle),
    };
    return s;
}

// The game's scene class laid out as "COrvellaHOG", with the collection HUD
// from a test "gui2/gui2.lua" (the panel at y 700, three slots and the
// score) in the level, for the player "Ann"; its frames drawn on the OpenGL
// device.
class NimbrelSceneTest : public scenetest::HiddenSceneFrameTestOn<CNimbrelHiddenObjectGame> {
protected:
    void SetUp() override {
        sceneClass = "COrvellaHOG";
        HiddenSceneFrameTestOn::SetUp();
        if (IsSkipped()) return;
        prefs = std::make_shared<gametest::MemoryPrefs>();
        ann = prefs->AddPlayer("Ann");
        prefs->currentUserSet(ann);
        prefs->stringSet("name", "Ann", ann, true);
        game::AdoptGameSettings(new CSettings(prefs));
        RegisterWindowClass<CDaysOfNimbrelUI>(*manager, "daysOfNimbrelUI");
        for (const auto& [name, content] : gametest::HudAssets(kPanelY))
            AddScript(name, content);
        AddScript(
            "scripts/hud.lua",
            "MakeDialog { daysOfNimbrelUI { name = 'daysOfNimbrelUI', item1 = 1, item2 = 2, item3 = 3 } }");
    }

    // The scene with the HUD beside it; the level then begins.
    CNimbrelHiddenObjectGame* Open(const mkscene::Scene& s = BonusScene(), const std::string& keys = "") {
        if (OpenScene(s, keys, false) == nullptr) return nullptr;
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/hud.lua"));
        Begin();
        return scene;
    }
    CDaysOfNimbrelUI* Hud() { return CNimbrelHiddenObjectGame::HudGet(); }
    std::string TextOf(const char* name) {
        auto* text = KindCast<TText>(root->FindChild(name, kAnyDepth));
        return text != nullptr ? text->GetLabel().c_str() : "<none>";
    }
    int PanelY() { return root->FindChild("gui2Bg", kAnyDepth)->GetRect().top; }
    int RowsOf(const char* name) {
        int rows = 0;
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            rows +=
                std::string(prefs->stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str()) == name;
        return rows;
    }
    int ScoreOf(const char* name) {
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            if (std::string(prefs->stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str()) == name)
                return prefs->intGet(hxStr::Format("hiScore%d", row), 0, -1);
        return -1;
    }
    // The level closes as the level flow closes it.
    void CloseLevel() {
        manager->DoPopModal("level");
        Frame(0);
        scene = nullptr;
        gui = nullptr;
    }

    std::shared_ptr<gametest::MemoryPrefs> prefs;
    int32_t ann = 0;
};

TEST_F(NimbrelSceneTest, PickUpsCountScoreAndSlideThePanelOnTheTimerClock) {
    ASSERT_NE(Open(), nullptr);
    CDaysOfNimbrelUI* hud = Hud();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(Timer(), nullptr);
    EXPECT_TRUE(hud->active);
    ASSERT_FALSE(hud->setupPending);
    EXPECT_EQ(PanelY(), kPanelY);

    // The "Timer" clock at 0 means no slide: the first pick-up comes later.
    Play(100);
    Click("BNS-item3-1");
    EXPECT_TRUE(Object("BNS-item3-1")->found);
    EXPECT_EQ(hud->slots[2].count, 1);
    EXPECT_EQ(hud->score, 100);
    EXPECT_EQ(TextOf("txt-item3"), "1");
    EXPECT_EQ(TextOf("score"), "100");
    EXPECT_TRUE(hud->collecting);
    EXPECT_EQ(hud->slideStart, Timer()->elapsed);

    // The panel slides in over 500 ms, stays until 4500 ms and is back at
    // 5000 ms, also when no frame falls on the end.
    struct Moment {
        int32_t ms;
        int y;
        bool collecting;
    };
    const Moment moments[] = {{250, kPanelY / 2, true},
                              {250, 0, true},
                              {4000, 0, true},
                              {250, kPanelY / 2, true},
                              {400, kPanelY, false}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        Play(m.ms);
        Step(0);
        EXPECT_EQ(PanelY(), m.y);
        EXPECT_EQ(hud->collecting, m.collecting);
    }

    Click("BNS-item2-2");
    EXPECT_EQ(hud->slots[1].count, 2);
    EXPECT_EQ(TextOf("txt-item2"), "2");
    // Only the named single items score.
    EXPECT_EQ(hud->score, 100);
    Click("BNS-item1-1");
    EXPECT_EQ(hud->slots[0].count, 1);
    EXPECT_EQ(TextOf("score"), "150");
}

TEST_F(NimbrelSceneTest, QuickMissesBringTheWarningAndTheCrazyCursorAtThePointer) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(gui, nullptr);
    hxCCursorManager* cursor = gui->cursorManager.get();
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->threshold, hxCCursorManager::kExpertThreshold);
    // Empty screen beside the small scene picture: every click misses.
    const hxPoint pointer(500, 400);
    game::GetGameSettings()->PointerPosition() = pointer;
    for (int i = 0; i < hxCCursorManager::kExpertThreshold + 1; ++i)
        Click(pointer);
    EXPECT_EQ(cursor->missCount, hxCCursorManager::kExpertThreshold + 1);
    Step();
    ASSERT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);
    EXPECT_NE(root->FindChild("crazyWarning", kAnyDepth), nullptr);

    // The crazy cursor sits at the pointer, within its shake.
    const std::shared_ptr<hxIAnimatedSprite>& crazy = cursor->kindCursors[hxCCursorManager::kKindCrazy];
    ASSERT_TRUE(crazy);
    Step();
    const int shake = 30;
    EXPECT_LE(std::abs(crazy->posGet().x - float(pointer.x + scenetest::kCrazyW / 2)), shake);
    EXPECT_LE(std::abs(crazy->posGet().y - float(pointer.y + scenetest::kCrazyH / 2)), shake);

    // The frame shows it there, over the scene and beside the HUD, and
    // nowhere else: one miss above the threshold shakes it by at most 10
    // and 20 pixels.
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    const TRect shaken(pointer.x - 10, pointer.y - 20, pointer.x + scenetest::kCrazyW + 10,
                       pointer.y + scenetest::kCrazyH + 20);
    const int ink = Count(frame, shaken, CursorInk);
    EXPECT_GE(ink, (scenetest::kCrazyW - 2) * (scenetest::kCrazyH - 2));
    EXPECT_EQ(Count(frame, TRect(0, 0, kScreenW, kScreenH), CursorInk), ink);
    // The HUD's panel is drawn in the same frame.
    EXPECT_TRUE(WhiteInk(At(frame, 200, kPanelY + 30)));
}

TEST_F(NimbrelSceneTest, ALevelEndsWithItsDialogueOrTheRewardScreenByName) {
    ASSERT_NE(Open(), nullptr);
    struct Case {
        const char* level;
        const char* act;
        bool dialogue;
        const char* reward;
    };
    const Case cases[] = {
        {"tallyExp", "ACT2", true, ""},        {"blackboard", "ACT1", true, ""},
        {"blackboard2", "ACT1", true, ""},     {"streets", "ACT3", true, ""},
        {"street", "ACT1", false, "street"},   {"cave", "ACT2", false, "cave-ACT2"},
        {"Streets", "ACT1", false, "Streets"}, {"blackboard3", "ACT4", false, "blackboard3-ACT4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        scene->levelName = c.level;
        scene->act = c.act;
        EXPECT_EQ(scene->EndsWithDialogue(), c.dialogue);
        if (!c.dialogue) {
            EXPECT_STREQ(scene->RewardNameGet().c_str(), c.reward);
        }
    }
    scene->levelName = "cave";
    scene->act = "ACT2";
    scene->CompleteLevel();
    auto* reward = Find<hxCRewardWindow>("rewardScreen");
    ASSERT_NE(reward, nullptr);
    EXPECT_STREQ(reward->levelText.c_str(), "cave-ACT2");
}

TEST_F(NimbrelSceneTest, BeforeTheStreetEachLevelStartsTheCollectionAfresh) {
    prefs->intSet("item1", 1, ann, true);
    prefs->intSet("item2", 2, ann, true);
    prefs->intSet("score", 300, ann, true);
    // The fade records the level it opens before the level's first frame.
    game::GetGameSettings()->WriteUserProgress("scripts/levels/street.lua");
    ASSERT_NE(Open(), nullptr);
    // No scene state "street" yet: the stored counts are marked unwritten.
    EXPECT_EQ(prefs->intGet("item1", 0, ann), -1);
    EXPECT_EQ(prefs->intGet("item2", 0, ann), -1);
    EXPECT_EQ(prefs->intGet("score", 0, ann), -1);
    // The new game starts in this level, so "Continue" still comes back to it.
    EXPECT_STREQ(game::GetGameSettings()->GetCompletedLevelName().c_str(), "scripts/levels/street.lua");
    EXPECT_STREQ(prefs->stringGet("currLev", "", ann).c_str(), "scripts/levels/street.lua");
    CloseLevel();

    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    progress.SceneStates()[hxStr("street")] = "x";
    progress.Save(*prefs, ann);
    prefs->intSet("item1", 1, ann, true);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(prefs->intGet("item1", 0, ann), 1);
}

TEST_F(NimbrelSceneTest, TheFairyLightsFollowThePlayersPreference) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->decorationLayer);
    std::shared_ptr<hxIAnimatedSprite> light = hxEngineFactoryGet()->animatedSpriteCreate(0);
    ASSERT_TRUE(light);
    gui->lights.push_back(light);
    gui->LightsOn();
    auto lit = [&] {
        return light->engineSpriteGet() && light->engineSpriteGet()->GetParent() != nullptr &&
               light->engineSpriteGet()->GetParent() == gui->decorationLayer->engineSpriteGet().get();
    };
    ASSERT_TRUE(lit());
    struct Case {
        int preference; // -1: never set
        bool litAfter;
    };
    const Case cases[] = {{-1, false}, {1, true}, {2, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        gui->LightsOn();
        if (c.preference >= 0) prefs->intSet("fairyLightsOn", c.preference, ann, true);
        scene->UpdateObjects();
        EXPECT_EQ(lit(), c.litAfter);
    }
    // The settings' toggle switches a running scene's lights at once.
    prefs->intSet("fairyLightsOn", 0, ann, true);
    game::GetGameSettings()->ToggleFairyLights();
    EXPECT_EQ(prefs->intGet("fairyLightsOn", -9, ann), 1);
    EXPECT_TRUE(lit());
    game::GetGameSettings()->ToggleFairyLights();
    EXPECT_EQ(prefs->intGet("fairyLightsOn", -9, ann), 0);
    EXPECT_FALSE(lit());
}

TEST_F(NimbrelSceneTest, ASceneWithoutAListHidesTheHud) {
    ASSERT_NE(OpenScene(BonusScene(), "forcedEmptyScene = 1", false), nullptr);
    ASSERT_TRUE(manager->RunScriptFile(level, "scripts/hud.lua"));
    ASSERT_TRUE(scene->objects->forcedEmpty);
    Begin();
    ASSERT_NE(Hud(), nullptr);
    EXPECT_FALSE(Hud()->GetFlags() & kWindowVisible);
}

TEST_F(NimbrelSceneTest, BonusItemsCountForTheNewestLiveSceneAndNoneAfterTheLast) {
    ASSERT_NE(Open(), nullptr);
    CNimbrelHiddenObjectGame* first = scene;
    auto sceneOf = [] {
        auto* action =
            dynamic_cast<CNimbrelHiddenObjectGame::FncBonusItemItemPickup*>(hxCBonusObject::pickupAction);
        auto* nonList = dynamic_cast<CNimbrelHiddenObjectGame::FncBonusNonListItemItemPickup*>(
            hxCBonusNonListObject::pickupAction);
        EXPECT_EQ(action != nullptr ? action->scene : nullptr, nonList != nullptr ? nonList->scene : nullptr);
        return action != nullptr ? action->scene : nullptr;
    };
    EXPECT_EQ(sceneOf(), first);
    hxIWindowStyle none;
    auto second = std::make_unique<CNimbrelHiddenObjectGame>();
    second->postChildrenInitHandle(none);
    EXPECT_EQ(sceneOf(), second.get());
    second.reset();
    EXPECT_EQ(sceneOf(), first);
    CloseLevel();
    EXPECT_EQ(hxCBonusObject::pickupAction, nullptr);
    EXPECT_EQ(hxCBonusNonListObject::pickupAction, nullptr);
}

TEST_F(NimbrelSceneTest, ClosingTwoScenesOfOneGameLeavesOneHighScoreRow) {
    // A game under way (the street is behind it) with the running total of
    // its earlier levels; only what a scene adds enters.
    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    progress.SceneStates()[hxStr("street")] = "x";
    progress.Save(*prefs, ann);
    prefs->intSet("score", 500, ann, true);
    ASSERT_NE(Open(), nullptr);
    Click("BNS-item3-1");
    CloseLevel();
    EXPECT_EQ(RowsOf("Ann"), 1);
    EXPECT_EQ(ScoreOf("Ann"), 600);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Hud()->score, 600);
    Click("BNS-item1-1");
    CloseLevel();
    EXPECT_EQ(RowsOf("Ann"), 1);
    EXPECT_EQ(ScoreOf("Ann"), 650);
    EXPECT_EQ(prefs->intGet("score", 0, ann), 650);
}

// Every commit of a scene's save: the stored score has its high-score row,
// so a game killed between two commits and resumed keeps one row.
TEST_F(NimbrelSceneTest, TheScoreAndItsHighScoreRowAreCommittedTogether) {
    struct CheckedPrefs : gametest::MemoryPrefs {
        void commit() override {
            MemoryPrefs::commit();
            if (check) check(*this);
        }
        std::function<void(CheckedPrefs&)> check;
    };
    auto checked = std::make_shared<CheckedPrefs>();
    checked->committed = prefs->committed;
    checked->users = prefs->users;
    checked->current = ann;
    prefs = checked;
    game::AdoptGameSettings(new CSettings(prefs));
    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    progress.SceneStates()[hxStr("street")] = "x";
    progress.Save(*prefs, ann);
    prefs->intSet("score", 500, ann, true);
    HiScoreInsert(*prefs, 500, "Ann");
    int commits = 0;
    checked->check = [&](CheckedPrefs& store) {
        ++commits;
        const std::string score = store.committed[{ann, "score"}];
        int rows = 0;
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            if (store.committed[{-1, "hiScoreName" + std::to_string(row)}] == "Ann") {
                ++rows;
                const std::string rowScore = store.committed[{-1, "hiScore" + std::to_string(row)}];
                EXPECT_EQ(rowScore, score) << "commit " << commits;
            }
        EXPECT_EQ(rows, 1) << "commit " << commits;
    };
    ASSERT_NE(Open(), nullptr);
    Click("BNS-item3-1");
    Frame(int32_t(CPickableObjectGame::kStateSaveDelayMs) + 100);
    EXPECT_EQ(prefs->committed[std::make_pair(ann, std::string("score"))], "600");
    EXPECT_GT(commits, 0);
    CloseLevel();
    checked->check = nullptr;
}

// An act's end is committed as it happens, with where play goes on and the
// closing lines still to be read, before its completion plays and whatever
// window is on top: a kill at any moment after it keeps it.
TEST_F(NimbrelSceneTest, AnActsEndIsCommittedAsItHappens) {
    const char* kLevel = "scripts/levels/lvl.lua";
    const char* kNext = "scripts/levels/next.lua";
    mkscene::Scene oneAct = BonusScene();
    oneAct.layers.push_back(ShapeLayer("PCK-dish", 34, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle));
    mkscene::Scene twoActs = BonusScene();
    twoActs.layers.push_back(ShapeLayer("ACT1-PCK-dish", 34, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle));
    twoActs.layers.push_back(ShapeLayer("ACT2-PCK-vase", 42, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle));
    // The mark the game's scenes show their main list by.
    for (mkscene::Scene* s : {&oneAct, &twoActs})
        s->layers.push_back(ShapeLayer("SUBH0", 60, 40, 2, 2, {255, 0, 0, 255}, Shape::Rectangle));
    struct Case {
        const char* what;
        const mkscene::Scene& scene;
        const char* keys;
        bool menuOver;         // the scene's menu opened right after the last find
        const char* continues; // the level Continue opens
        const char* prefix;    // the stored state's start: the act done
    };
    const Case cases[] = {
        {"the level's last find", oneAct, "ACT1NextLev = 'scripts/levels/next.lua'", false, kNext, "c1 "},
        {"under the scene's menu", oneAct, "ACT1NextLev = 'scripts/levels/next.lua'", true, kNext, "c1 "},
        {"the first of two acts", twoActs, "ACT2NextLev = 'scripts/levels/next.lua'", false, kLevel, "c1 "},
        {"the first act under the menu", twoActs, "ACT2NextLev = 'scripts/levels/next.lua'", true, kLevel,
         "c1 "},
    };
    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progress.SceneStates().clear();
        progress.SceneStates()[hxStr("street")] = "x";
        progress.Save(*prefs, ann);
        game::GetGameSettings()->WriteUserProgress(kLevel);
        ASSERT_NE(Open(c.scene, c.keys), nullptr);
        Click("PCK-cup");
        Click("PCK-dish");
        ASSERT_TRUE(Object("PCK-dish")->found);
        if (c.menuOver) {
            auto* menuOverLevel = new TModalWindow();
            menuOverLevel->SetName("pause");
            manager->PushModal(menuOverLevel);
            Frame(int32_t(CPickableObjectGame::kStateSaveDelayMs) + 100);
        } else {
            for (int i = 0; i < 20 && !scene->levelCompleting; ++i)
                Play(int32_t(CHiddenObjectGame::kFadeMs) / 4);
            ASSERT_TRUE(scene->levelCompleting);
        }
        // What a kill now leaves.
        EXPECT_EQ(prefs->committed[std::make_pair(ann, std::string("currLev"))], c.continues);
        std::string stored;
        for (int32_t n = 0; n < 8 && stored.empty(); ++n)
            if (prefs->committed[{ann, "lev" + std::to_string(n)}] == levelName)
                stored = prefs->committed[{ann, "levData" + std::to_string(n)}];
        EXPECT_EQ(stored.rfind(c.prefix, 0), 0u) << stored;
        EXPECT_NE(stored.find("PCK-dish 1 1End "), std::string::npos) << stored;
        // And the act's closing lines, still to be read.
        EXPECT_EQ(prefs->committed[std::make_pair(ann, std::string("closingLines"))], levelName);
        if (c.menuOver) manager->DoPopModal("pause");
        CloseLevel();
    }
}

// A game killed mid-scene: what it had committed is all a fresh start reads.
TEST_F(NimbrelSceneTest, FindsReachTheStoreWithTheirClicksAndAFreshStartResumesThem) {
    // A game under way (the street is behind it) with the total of its
    // earlier levels in the high-score table.
    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    progress.SceneStates()[hxStr("street")] = "x";
    progress.Save(*prefs, ann);
    prefs->intSet("score", 500, ann, true);
    HiScoreInsert(*prefs, 500, "Ann");
    mkscene::Scene s = BonusScene();
    s.layers.push_back(ShapeLayer("PCK-dish", 34, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle));
    s.layers.push_back(ShapeLayer("INV-rope", 42, 2, 6, 6, {0, 0, 255, 255}, Shape::Rectangle));
    s.layers.push_back(ShapeLayer("INV-hook", 50, 2, 6, 6, {0, 0, 255, 255}, Shape::Rectangle));
    ASSERT_NE(Open(s), nullptr);
    const auto storedState = [&](const gametest::MemoryPrefs& store) {
        for (int32_t n = 0;; ++n) {
            auto name = store.committed.find({ann, "lev" + std::to_string(n)});
            if (name == store.committed.end()) return std::string();
            if (name->second == levelName) {
                auto text = store.committed.find({ann, "levData" + std::to_string(n)});
                return text == store.committed.end() ? std::string() : text->second;
            }
        }
    };
    const std::string before = storedState(*prefs);

    Click("BNS-item3-1");
    Click("PCK-cup");
    Click("INV-rope");
    ASSERT_TRUE(Object("INV-rope")->found);
    // Each click stored what it did at once, before any frame: a kill
    // right after it keeps it.
    const std::string saved = storedState(*prefs);
    EXPECT_NE(saved, before);
    for (const char* record : {"BNS-item3-1 1 1End ", "PCK-cup 1 1End ", "PCK-dish 1 0End "})
        EXPECT_NE(saved.find(record), std::string::npos) << record << " in " << saved;
    EXPECT_EQ(prefs->committed.count({ann, "item3"}), 1u);
    EXPECT_TRUE(prefs->pending.empty());

    // The kill: a fresh start sees only the committed store.
    auto fresh = std::make_shared<gametest::MemoryPrefs>();
    fresh->committed = prefs->committed;
    fresh->users = prefs->users;
    fresh->current = ann;
    CloseLevel();
    game::AdoptGameSettings(new CSettings(fresh));
    prefs = fresh;
    ASSERT_NE(Open(s), nullptr);
    for (const char* name : {"BNS-item3-1", "PCK-cup", "INV-rope"})
        EXPECT_TRUE(Object(name)->found) << name;
    EXPECT_FALSE(Object("PCK-dish")->found);
    EXPECT_FALSE(Object("INV-hook")->found);
    EXPECT_TRUE(static_cast<hxCInventoryObject*>(Object("INV-rope"))->inBar);
    ASSERT_NE(Hud(), nullptr);
    EXPECT_EQ(Hud()->slots[2].count, 1);
    EXPECT_EQ(Hud()->score, 600);

    // The resumed scene plays on to its end, and its total takes the row
    // of the game's total.
    Play(100);
    for (const char* name : {"BNS-item1-1", "PCK-dish", "INV-hook"}) {
        Click(name);
        EXPECT_TRUE(Object(name)->found) << name;
    }
    for (int i = 0; i < 20 && !scene->levelCompleting; ++i)
        Play(int32_t(CHiddenObjectGame::kFadeMs));
    EXPECT_TRUE(scene->levelCompleting);
    EXPECT_NE(Find<hxCRewardWindow>("rewardScreen"), nullptr);
    CloseLevel();
    EXPECT_EQ(RowsOf("Ann"), 1);
    EXPECT_EQ(ScoreOf("Ann"), 650);
}

// The player leaves by the menu (or is closed) in the moment between a
// level's last find and its reward screen, while the find still fades or
// shows in the new-item pop-up: Continue goes on where play would have gone,
// to the next level after the level's last act, to the next act after an
// earlier one, and to the same act while it has finds left.
TEST_F(NimbrelSceneTest, LeavingAsTheLastFindFadesContinuesWherePlayGoesOn) {
    // The cup, the bonus items and the layers named; with a list, the mark
    // the game's scenes show their main list by.
    const auto sceneOf = [](std::vector<const char*> names, bool list) {
        mkscene::Scene s = BonusScene();
        int x = 34;
        for (const char* name : names) {
            s.layers.push_back(ShapeLayer(name, x, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle));
            x += 8;
        }
        if (list) s.layers.push_back(ShapeLayer("SUBH0", 60, 40, 2, 2, {255, 0, 0, 255}, Shape::Rectangle));
        return s;
    };
    struct Case {
        const char* what;
        mkscene::Scene scene;
        const char* keys;
        std::vector<const char*> finds;
        const char* continues; // the level Continue opens
        const char* act;       // the act it resumes in, when that is this level
    };
    const char* kLevel = "scripts/levels/lvl.lua";
    const char* kNext = "scripts/levels/next.lua";
    const char* kLastAct = "ACT1NextLev = 'scripts/levels/next.lua'";
    const Case cases[] = {
        {"the last act done", sceneOf({"PCK-dish"}, true), kLastAct, {"PCK-cup", "PCK-dish"}, kNext, ""},
        {"a find left", sceneOf({"PCK-dish"}, true), kLastAct, {"PCK-cup"}, kLevel, "ACT1"},
        {"the last find in its pop-up", sceneOf({"INV-rope"}, false), kLastAct, {"PCK-cup", "INV-rope"},
         kNext, ""},
        {"a find in its pop-up, one left", sceneOf({"INV-rope", "INV-hook"}, false), kLastAct,
         {"PCK-cup", "INV-rope"}, kLevel, "ACT1"},
        {"the first of two acts done", sceneOf({"ACT1-PCK-dish", "ACT2-INV-rope"}, true),
         "ACT2NextLev = 'scripts/levels/next.lua'", {"PCK-cup", "PCK-dish"}, kLevel, "ACT2"},
    };
    TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progress.SceneStates().clear();
        progress.SceneStates()[hxStr("street")] = "x";
        progress.Save(*prefs, ann);
        // The fade records the level it opens.
        game::GetGameSettings()->WriteUserProgress(kLevel);
        ASSERT_NE(Open(c.scene, c.keys), nullptr);
        for (const char* name : c.finds) {
            Click(name);
            ASSERT_TRUE(Object(name)->found) << name;
        }
        Play(int32_t(CHiddenObjectGame::kFadeMs) / 2);
        ASSERT_FALSE(scene->levelCompleting);
        CloseDown();
        CloseLevel();
        EXPECT_STREQ(game::GetGameSettings()->GetCompletedLevelName().c_str(), c.continues);
        EXPECT_EQ(prefs->committed[std::make_pair(ann, std::string("currLev"))], c.continues);
        if (*c.act == 0) continue;
        // Continue: the level resumes in its act, with something to find.
        ASSERT_NE(Open(c.scene, c.keys), nullptr);
        EXPECT_STREQ(scene->act.c_str(), c.act);
        Play(int32_t(CHiddenObjectGame::kFadeMs) * 2);
        EXPECT_NE(scene->objects->firstRemainingFind(scene, true), nullptr);
        EXPECT_FALSE(scene->levelCompleting);
        EXPECT_EQ(Find<hxCRewardWindow>("rewardScreen"), nullptr);
        CloseLevel();
    }
}

} // namespace
