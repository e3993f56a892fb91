// A level left halfway through the menu and taken up again by the same
// player; and the same with the player's stored state damaged in between.

#include "game/scene/guiinventory.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "engine/ui/windowclass.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Items the player finds before it leaves: the carried item and two more.
constexpr int kFindsBeforeQuit = 3;
constexpr char kCarried[] = "INV-rope";

// A small first level of the test's own: a carried item listed first, so it
// is among the first finds, and plain items spread over the upper screen.
mkscene::Scene ResumeScene() {
    mkscene::Scene s;
    s.layers.push_back(mkscene::ShapeLayer("Background", 0, 0, 1024, 768, {50, 60, 70, 255}, mkscene::Shape::Rectangle));
    s.layers.push_back(mkscene::ShapeLayer(kCarried, 80, 80, 60, 60, {20, 40, 220, 255}, mkscene::Shape::Ellipse));
    const char* items[] = {"PCK-cup", "PCK-dish", "PCK-bell", "PCK-comb", "PCK-lamp", "PCK-vase"};
    int x = 220;
    for (const char* item : items) {
        s.layers.push_back(mkscene::ShapeLayer(item, x, 120 + (x % 3) * 90, 60, 60, {220, 60, 40, 255},
                                               mkscene::Shape::Rectangle));
        x += 120;
    }
    return s;
}

// What the resumed level shows once it has begun.
struct Resumed {
    bool reached = false;
    std::vector<std::string> found;
    std::vector<std::string> carried;
};

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
        overlay.Write("scripts/hiddenGUI.lua", kHiddenGuiStandIn);
        overlay.Write("scripts/intro.lua", IntroStandIn());
        overlay.Write(std::string("scripts/levels/") + kFirstLevel + ".lua",
                      HiddenLevelScript(kFirstLevel, "slider"));
        ASSERT_TRUE(overlay.WriteScene(kFirstLevel, ResumeScene(), error)) << error;
        options.assets = overlay.Assets();
        options.dataHome = overlay.DataHome();
    }

    // A new player plays the first level halfway and leaves it by the menu.
    void PlayHalfway() {
        TestPlayer player(options);
        player.menuChoices = {"newGame"};
        player.quitLevel = kFirstLevel;
        player.quitAfterFinds = kFindsBeforeQuit;
        EXPECT_EQ(player.Run(), 0);
        ASSERT_EQ(player.Failure(), "");
        ASSERT_TRUE(player.Found().count(kFirstLevel));
        firstFinds = player.Found().at(kFirstLevel);
        ASSERT_GE(firstFinds.size(), size_t(kFindsBeforeQuit));
        ASSERT_NE(std::find(firstFinds.begin(), firstFinds.end(), kCarried), firstFinds.end());
    }

    // The same player starts the game again and goes on from the menu by
    // the choice ("play": as the menu offers).
    Resumed PlayOn(const char* choice) {
        Resumed seen;
        TestPlayer player(options);
        player.menuChoices = {choice};
        player.stopWhen = [&](TestPlayer&, const Screen& screen) {
            if (screen.kind != "scene" || screen.level != kFirstLevel) return false;
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            if (scene->beginPending || !scene->objects) return false;
            seen.reached = true;
            for (hxCPickableObject* object : scene->objects->objects)
                if (object->found) seen.found.push_back(object->name.c_str());
            if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
                for (const auto& slot : bar->slots)
                    if (slot->object != nullptr) seen.carried.push_back(slot->object->name.c_str());
            return true;
        };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        return seen;
    }

    fs::path Store() const { return overlay.DataHome() / "brassKite" / "Orvella Jubiloom" / "prefsdb.dat"; }

    AssetOverlay overlay;
    PlayerOptions options;
    std::vector<std::string> firstFinds;
    ZB50::test::LogCapture log;
};

TEST_F(ResumeTest, FoundItemsStayFoundAndTheCarriedItemStaysCarried) {
    PlayHalfway();
    ASSERT_FALSE(HasFailure());
    // The menu offers the level left halfway.
    const Resumed seen = PlayOn("continue");
    ASSERT_TRUE(seen.reached);
    for (const std::string& name : firstFinds)
        EXPECT_NE(std::find(seen.found.begin(), seen.found.end(), name), seen.found.end()) << name;
    EXPECT_EQ(seen.found.size(), firstFinds.size());
    EXPECT_NE(std::find(seen.carried.begin(), seen.carried.end(), kCarried), seen.carried.end());
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
}

TEST_F(ResumeTest, ADamagedStoreLetsThePlayerStartAfresh) {
    struct Case {
        const char* name;
        // Damages the stored file in place.
        void (*damage)(const fs::path& store);
        // An empty file holds nothing to lose, so nothing is said of it.
        bool logged;
    };
    const Case cases[] = {
        {"cut to half", [](const fs::path& store) { fs::resize_file(store, fs::file_size(store) / 2); }, true},
        {"emptied", [](const fs::path& store) { fs::resize_file(store, 0); }, false},
        {"garbage in the middle",
         [](const fs::path& store) {
             std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(std::streamoff(fs::file_size(store) / 3));
             const std::string junk(64, '\x5a');
             file.write(junk.data(), std::streamsize(junk.size()));
         },
         true},
    };
    // One game left halfway; each case damages a copy of what it stored.
    PlayHalfway();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(Store()));
    const fs::path played = overlay.Folder() / "played";
    fs::copy(overlay.DataHome(), played, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(overlay.DataHome());
        fs::copy(played, overlay.DataHome(), fs::copy_options::recursive);
        c.damage(Store());
        log.Clear();

        // The player is asked for again and begins anew.
        const Resumed seen = PlayOn("play");
        EXPECT_TRUE(seen.reached);
        EXPECT_TRUE(seen.found.empty()) << seen.found.size() << " items found after the damage";
        // The damaged file is kept beside the new store for a look later.
        EXPECT_EQ(log.Contains("is not a preferences store"), c.logged) << log.Text();
        EXPECT_EQ(fs::exists(Store().string() + ".bad"), c.logged);
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

} // namespace
