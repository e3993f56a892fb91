// The main menu as the built game lays it out, headless on OpenGL: its
// twinkling stars (an animated texture) and its fireflies (a particle
// effect) show over the garden, and setting them up logs no warning.

#include "engine/graphics/image.h"
#include "engine/graphics/imagefile.h"
#include "engine/platform/clock.h"
#include "engine/platform/taskclockadapter.h"
#include "engine/ui/imagewindows.h"
#include "game/classregistry.h"
#include "game/gameprogram.h"
#include "game/mainmenu.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxisprite.h"
#include "helix/tfxspriteanimtask.h"
#include "tests/content/builttexts.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

class MainMenuContentTest : public scenetest::HiddenSceneFrameTestOn<CHiddenObjectGame> {
protected:
    void SetUp() override {
        HiddenSceneFrameTestOn::SetUp();
        if (IsSkipped()) return;
        game::RegisterGameWindowClasses(*manager);
        InstallImageWindows();
        contenttest::CopyBuilt(
            vfstest::FileLayerTest::root / "assets",
            {"images/menu", "images/ui", "fonts", "fx/menu", "scripts/mainmenu.lua", "scripts/ui.lua"});
        InitFileSystem();
        ASSERT_TRUE(texts.Use(*manager, *script, root));
    }
    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        HiddenSceneFrameTestOn::TearDown();
    }

    contenttest::BuiltTexts texts;
};

// The names of the textures the images below a window show.
void CollectPictures(const TWindow& window, std::set<std::string>& names) {
    for (const TWindow* child : window.GetChildren()) {
        if (const auto* image = dynamic_cast<const TImage*>(child))
            if (image->GetTexture()) names.insert(ImageBareName(image->GetTexture()->GetName()).c_str());
        CollectPictures(*child, names);
    }
}

TEST_F(MainMenuContentTest, TheStarsAndFirefliesShowOverTheGarden) {
    auto* title = new TModalWindow();
    title->SetName("title");
    manager->PushModal(title);
    ASSERT_TRUE(manager->RunScriptFile(title, "scripts/mainmenu.lua"));
    auto* menu = Find<TMainMenu>("mainMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->decorations);
    // A second of frames: the stars turn through their frames, the fireflies
    // come out.
    for (int frame = 0; frame < 30; ++frame)
        Step(33);

    const std::vector<uint32_t> with = DrawFrame();
    menu->decorations->visibleSet(false);
    const std::vector<uint32_t> without = DrawFrame();
    menu->decorations->visibleSet(true);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    // Pixels the decorations brighten, in the sky (the first star) and over
    // the garden (the fireflies).
    const auto brightened = [&](const TRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t a = At(with, x, y), b = At(without, x, y);
                const int lift = Channel(a, 16) + Channel(a, 8) + Channel(a, 0) - Channel(b, 16) -
                                 Channel(b, 8) - Channel(b, 0);
                n += lift > 30 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(brightened(TRect(96 - 24, 64 - 24, 96 + 24, 64 + 24)), 40) << "no star";
    EXPECT_GT(brightened(TRect(0, 480, 1024, 740)), 100) << "no fireflies";
    // (The fixture's own store logs its missing key; the decorations log nothing.)
    for (const char* line : {"Warning", "Animation failure", "twinkle", "fireflies"})
        EXPECT_EQ(LogText().find(line), std::string::npos) << LogText();
}

// The game decodes these pictures while its display opens, for the menu's
// first frame: each must be one the menu shows, or on a first start the
// name dialog over it.
TEST_F(MainMenuContentTest, ThePicturesDecodedAtTheStartAreTheMenusOwn) {
    contenttest::CopyBuilt(vfstest::FileLayerTest::root / "assets", {"scripts/newplayer.lua"});
    InitFileSystem();
    const struct {
        const char* script;
        std::vector<std::string> pictures;
    } screens[] = {
        {"scripts/mainmenu.lua", {std::begin(game::kMenuPictures), std::end(game::kMenuPictures)}},
        {"scripts/newplayer.lua",
         {std::begin(game::kNameDialogPictures), std::end(game::kNameDialogPictures)}},
    };
    for (const auto& screen : screens) {
        auto* modal = new TModalWindow();
        manager->PushModal(modal);
        ASSERT_TRUE(manager->RunScriptFile(modal, screen.script)) << screen.script;
        std::set<std::string> shown;
        CollectPictures(*modal, shown);
        for (const std::string& picture : screen.pictures)
            EXPECT_EQ(shown.count(picture), 1u) << screen.script << " shows no " << picture;
    }
}

// The fireflies' effect task is the one every effect of the game shares,
// and the menu stays under the levels: covered by a level, the menu's clock
// stops, while the level's effects must run on.
TEST_F(MainMenuContentTest, EffectsRunOnWhileALevelCoversTheMenu) {
    // The menu's screen gets a clock of the kind the game's platform makes.
    struct EngineClocks : uitest::FakePlatform {
        std::shared_ptr<TTaskClock> CreateClock() override {
            return std::make_shared<TTaskClockAdapter>(ZB50::CreateClock());
        }
    } clocks;
    manager->SetPlatform(&clocks);
    auto* title = new TModalWindow();
    manager->SetPlatform(&platform);
    title->SetName("title");
    manager->PushModal(title);
    ASSERT_TRUE(manager->RunScriptFile(title, "scripts/mainmenu.lua"));
    ASSERT_NE(Find<TMainMenu>("mainMenu"), nullptr);
    Step(33);
    auto* level = new TModalWindow();
    level->SetName("level");
    manager->PushModal(level);
    std::shared_ptr<hxIFxSprite> effect =
        hxEngineFactoryGet()->fxSpriteCreate("fx/menu/fireflies.lua", 0, hxPoint(0, 0));
    ASSERT_TRUE(effect);
    Step(33);
    TFxSpriteAnimTask* task = hxFxTaskFind();
    ASSERT_NE(task, nullptr);
    const int32_t before = task->GetTime();
    Step(500);
    EXPECT_GE(task->GetTime() - before, 500);
}

} // namespace
