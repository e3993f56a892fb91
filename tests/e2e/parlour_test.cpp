// The parlour as a player meets it, begun straight from the prologue: the
// chest's close-up left by its button, and the garden gate once its padlock
// is open.

#include "engine/ui/text.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/gamesettings.h"
#include "game/scene/actionobject.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hintfinder.h"
#include "game/scene/hints.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxisprite.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/platformtestutil.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

namespace {

using namespace e2e;
using ZB50::KindCast;

constexpr char kLevel[] = "parlour";

class ParlourTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
        // The prologue's Begin leads to the parlour instead of the first scene.
        std::string intro = ZB50::test::ReadWholeFile(overlay.Assets() / "scripts/intro.lua");
        const std::string first = "\"street\")";
        const size_t at = intro.find(first);
        ASSERT_NE(at, std::string::npos) << intro;
        intro.replace(at, first.size(), std::string("\"") + kLevel + "\")");
        overlay.Write("scripts/intro.lua", intro);
        options.assets = overlay.Assets();
        options.dataHome = overlay.DataHome();
    }

    // The parlour's scene once it has begun and stands still, else null.
    static CHiddenObjectGame* Settled(const Screen& screen) {
        auto* scene = KindCast<CHiddenObjectGame>(screen.window);
        if (screen.kind != "scene" || screen.level != kLevel || scene == nullptr || !scene->objects) return nullptr;
        return scene->beginPending || scene->levelCompleting || scene->IsBusy() ? nullptr : scene;
    }

    // The scene's object of that name, also once found and out of play.
    static hxCPickableObject* Object(CHiddenObjectGame& scene, const char* name) {
        for (hxCPickableObject* object : scene.objects->objects)
            if (object->name == hxStr(name)) return object;
        return nullptr;
    }

    AssetOverlay overlay;
    PlayerOptions options;
};

// The texts of the parlour's conversation lines in the string table.
std::vector<std::string> ParlourLines(const std::string& strings) {
    static const std::regex row(
        "<Data ss:Type=\"String\">(parlour[^<]*c[0-9]+m[0-9]+)</Data></Cell><Cell><Data "
        "ss:Type=\"String\">([^<]*)<");
    std::vector<std::string> lines;
    for (std::sregex_iterator it(strings.begin(), strings.end(), row), end; it != end; ++it)
        lines.push_back((*it)[2].str());
    return lines;
}

// Pixels of the two pictures that differ within size pixels of the point.
int Differing(const ZB50::TScreenImage& a, const ZB50::TScreenImage& b, const hxPoint& at, int size) {
    int count = 0;
    for (int y = std::max(0, at.y - size); y < std::min(a.height, at.y + size); ++y)
        for (int x = std::max(0, at.x - size); x < std::min(a.width, at.x + size); ++x) {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (a.pixels[i] != b.pixels[i]) ++count;
        }
    return count;
}

// The close-up's button back to the room: once the room shows, the pointer
// resting where the button was shows no arrow; the room there looks as it
// does with the pointer far away.
TEST_F(ParlourTest, TheChestsWayBackLeavesNoArrowWhereThePointerRests) {
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    enum class Step { OpenChest, CloseIt, Back, LookThere, LookAway, Done };
    Step step = Step::OpenChest;
    hxPoint rest;
    ZB50::TScreenImage there, away;
    std::string error;
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        CHiddenObjectGame* scene = Settled(screen);
        if (screen.level != kLevel || screen.kind != "scene") return false;
        if (scene == nullptr) {
            p.Wait(5);
            return true;
        }
        const int32_t subScene = scene->objects->currentSubScene;
        hxCPickableObject* target = nullptr;
        switch (step) {
        case Step::OpenChest:
            target = subScene == 0 ? Object(*scene, "SUB1-chest") : nullptr;
            if (target != nullptr && p.ClickObject(*scene, target, "the chest")) step = Step::CloseIt;
            break;
        case Step::CloseIt:
            target = subScene == 1 ? Object(*scene, "SUB0-back") : nullptr;
            if (target != nullptr && target->attached && p.ClickObject(*scene, target, "the way back"))
                step = Step::Back;
            break;
        case Step::Back:
            if (subScene == 0) step = Step::LookThere;
            break;
        case Step::LookThere:
            rest = game::GetGameSettings()->PointerPosition();
            if (!p.Driver()->ReadScreen(there, error)) p.Fail(error);
            // Far from the corner, where no arrow drawn there can reach.
            p.MoveTo(rest.x < 512 ? rest.x + 400 : rest.x - 400, rest.y < 384 ? rest.y + 300 : rest.y - 300);
            step = Step::LookAway;
            break;
        case Step::LookAway:
            if (!p.Driver()->ReadScreen(away, error)) p.Fail(error);
            step = Step::Done;
            break;
        case Step::Done:
            break;
        }
        p.Wait(10);
        return true;
    };
    player.stopWhen = [&](TestPlayer&, const Screen&) { return step == Step::Done; };
    EXPECT_EQ(player.Run(), 0);
    ASSERT_EQ(player.Failure(), "");
    ASSERT_EQ(step, Step::Done);
    ASSERT_EQ(there.pixels.size(), away.pixels.size());
    ASSERT_FALSE(there.pixels.empty());
    // The way back sat in the room's top right corner.
    EXPECT_GT(rest.x, 512);
    EXPECT_LT(rest.y, 200);
    EXPECT_EQ(Differing(there, away, rest, 48), 0) << "at " << rest.x << "," << rest.y;
}

// The second act: once the key has opened the padlock nothing is left to
// find, and the hint points at the open gateway; clicked there, the garden
// comes. On the way every one of the parlour's lines is spoken: none waits
// for an ending the way on by the gate never reaches.
TEST_F(ParlourTest, OnceThePadlockOpensTheHintPointsAtTheGateway) {
    // The hint's wait passes in fewer frames; the player stands still for
    // all of it after the lock opens.
    options.framesPerSecond = 10;
    options.stepLimit = 1500;
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    bool asked = false;
    std::string hinted;
    hxV3d sparkle, gate;
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        auto* scene = KindCast<CHiddenObjectGame>(screen.window);
        if (screen.kind != "scene" || screen.level != kLevel || scene == nullptr || !scene->objects ||
            scene->act != hxStr("ACT2") || !hinted.empty())
            return false;
        hxCPickableObject* lock = Object(*scene, "PRE-key-padlock");
        if (lock == nullptr || !lock->found) return false;
        // From here on the player only asks for the hint and looks.
        if (Settled(screen) == nullptr) {
            p.Wait(5);
            return true;
        }
        if (asked) {
            // The hint shows: what it points at is the player's next click.
            if (scene->hintFinder && scene->hintFinder->effect->IsRunning() && !scene->hintFinder->history.empty()) {
                hxCPickableObject* target = scene->hintFinder->history.back();
                hinted = target->name.c_str();
                gate = target->posGet();
                sparkle = scene->hintFinder->effect->parent->posGet();
                return false;
            }
            p.Wait(5);
            return true;
        }
        int x = 0, y = 0;
        ZB50::TWindow* button = TestPlayer::Shown(screen.modal, hxCHints::kHintButtonName);
        if (button != nullptr && (button->GetFlags() & ZB50::kWindowEnabled) != 0 &&
            TestPlayer::CentreOf(button, x, y)) {
            p.Tried("asked for a hint with the padlock open");
            p.Click(x, y);
            asked = true;
        }
        p.Wait(10);
        return true;
    };
    std::set<std::string> spoken;
    player.eachFrame = [&](TestPlayer&) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        auto* text =
            root != nullptr ? KindCast<ZB50::TText>(root->FindChild("convTxt", ZB50::kAnyDepth)) : nullptr;
        if (text != nullptr) spoken.insert(text->GetLabel().c_str());
    };
    player.stopWhen = [](TestPlayer&, const Screen& screen) { return screen.level == "garden"; };
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Failure(), "");
    const std::vector<std::string> lines =
        ParlourLines(ZB50::test::ReadWholeFile(overlay.Assets() / "strings.xml"));
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_EQ(spoken.count(line), 1u) << "never spoken: " << line;
    EXPECT_EQ(hinted, "NAVE-garden_gate");
    EXPECT_EQ(int(sparkle.x), int(gate.x));
    EXPECT_EQ(int(sparkle.y), int(gate.y));
    const std::vector<std::string>& screens = player.Screens();
    EXPECT_NE(std::find(screens.begin(), screens.end(), "scene:garden"), screens.end());
}

} // namespace
