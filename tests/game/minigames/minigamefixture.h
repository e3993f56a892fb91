#pragma once

// A mini-game level as the game plays it, headless: the level fixture (fake
// clock, seeded engine generator, timer, dialogue and reward scripts) plus a
// layered scene written under "find/<level>/split/" with a tiny PNG per
// layer, the success-effect script, and a layout that makes the game window
// of the test's class by name.

#include "engine/platform/platformevent.h"
#include "engine/platform/random.h"
#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxifxsprite.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/levelfixture.h"
#include "tools/mkscene/scenewriter.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace minigametest {

class MiniGameTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AddScript(hxCMiniGame::kSuccessEffectScript, "function Update(s) end\n");
    }

    // Writes the scene's layers and "coords.txt" for the level and scans
    // the asset tree again.
    void WriteScene(const mkscene::Scene& scene, const std::string& levelName = "lvl") {
        std::string error;
        const std::string folder =
            (vfstest::FileLayerTest::root / "assets" / "find" / levelName / "split").string();
        ASSERT_TRUE(mkscene::WriteSplit(scene, folder, error)) << error;
        ZB50::InitFileSystem();
    }

    // Opens a level modal over the menu with one window of the Lua class,
    // named "game", and the style keys; null when it was not made.
    template <class T> T* OpenGame(const std::string& luaClass, const std::string& keys) {
        level = new ZB50::TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        AddScript("scripts/minigame.lua", "MakeDialog { " + luaClass +
                                              " { name = 'game', w = 1024, h = 768, levelName = 'lvl', " +
                                              keys + " } }");
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/minigame.lua"));
        return ZB50::KindCast<T>(level->FindChild("game", ZB50::kAnyDepth));
    }

    // Plays the level's opening (its first frame, the opening conversation
    // and the fade-in) without moving the clock; the game's timer runs from
    // now on every frame.
    void Begin() {
        Step(0);
        EndConversation();
        // The conversation is over: its window goes, as the dialogue's own
        // end does.
        if (CConversationWindow* dialogue = Dialogue()) {
            dialogue->GetParent()->RemoveChild(dialogue);
            manager->SafeDestroyWindow(dialogue);
        }
        manager->DoPopModal("fadeDialog");
        Step(0);
    }

    void CloseGame() {
        manager->DoPopModal("level");
        Frame();
    }

    // The reward windows below the screen.
    int RewardScreens() {
        int count = 0;
        ForEachDescendant(root,
                          [&](ZB50::TWindow* w) { count += w->GetName() == ZB50::TString("rewardScreen"); });
        return count;
    }

    template <class F> static void ForEachDescendant(ZB50::TWindow* window, const F& f) {
        for (ZB50::TWindow* child : window->GetChildren()) {
            f(child);
            ForEachDescendant(child, f);
        }
    }

    // A click as the player makes it, through the window manager: the
    // pointer moves there, the button goes down and up, a frame follows.
    void PlayerClick(const hxPoint& at) {
        Press(at);
        Step(16);
    }
    // A double click: the system hands on its second press as a press of its
    // own, here 80 ms after the first, with frames in between.
    void PlayerDoubleClick(const hxPoint& at) {
        Press(at);
        for (int frame = 0; frame < 5; ++frame)
            Step(16);
        PlayerClick(at);
    }
    // The button goes down at from, the pointer moves to to, the button goes
    // up there.
    void PlayerDrag(const hxPoint& from, const hxPoint& to) {
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventMove, from.x, from.y));
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventLeftDown, from.x, from.y));
        Step(16);
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventMove, (from.x + to.x) / 2, (from.y + to.y) / 2));
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventMove, to.x, to.y));
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventLeftUp, to.x, to.y));
        Step(16);
    }

    // Where each live success effect was placed.
    using Point = std::pair<int32_t, int32_t>;
    static std::vector<Point> EffectPoints(const hxCMiniGame& game) {
        std::vector<Point> points;
        for (const auto& effect : game.liveEffects) {
            const hxV3d at = effect->effect ? effect->effect->posGet() : hxV3d(-9999, -9999, 0);
            points.emplace_back(int32_t(at.x), int32_t(at.y));
        }
        return points;
    }

private:
    void Press(const hxPoint& at) {
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventMove, at.x, at.y));
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventLeftDown, at.x, at.y));
        manager->HandleEvent(ZB50::uitest::Event(ZB50::kEventLeftUp, at.x, at.y));
    }
};

// The game of class Game noting, in place of the player's store, each store
// of the level play goes on in.
template <class Game> class StoreNoting : public Game {
    ZB_WINDOW_CLASS(StoreNoting, Game)

public:
    void WriteNextLevelProgress(const ZB50::TString& level) override { stored.push_back(level.c_str()); }

    std::vector<std::string> stored;
};

// The style key of a level that goes on to the level kNextLevel.
constexpr char kNextLevel[] = "scripts/levels/next.lua";
inline const std::string kNextLevelKey = std::string("ACT1NextLev = '") + kNextLevel + "'";

// A one-colour layer.
inline mkscene::Layer Box(const std::string& name, int x, int y, int w, int h, uint8_t shade = 200) {
    return mkscene::ShapeLayer(name, x, y, w, h, {shade, uint8_t(255 - shade), 90, 255},
                               mkscene::Shape::Rectangle);
}

} // namespace minigametest
