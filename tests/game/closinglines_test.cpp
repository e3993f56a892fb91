#include "engine/graphics/image.h"
#include "engine/ui/modalwindow.h"
#include "game/closinglines.h"
#include "game/conversationwindow.h"
#include "game/newinventoryshow.h"
#include "tests/game/scene/panelfixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;
using gametest::MemoryPrefs;

// Continue after a kill between an act's last find and its closing lines:
// the screen of the lines, laid out as the game's (the scene's picture, the
// dialogue, the window that plays them).
class ClosingLinesTest : public scenetest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        RegisterWindowClass<CClosingLines>(*manager, "ClosingLines");
        AddScript("scripts/inventoryPopUp.lua",
                  "MakeDialog { Window { name = 'inventoryPopUp', w = 1024, h = 768, "
                  "Text { name = 'description', w = 400, h = 40 }, Bitmap { name = 'frame', w = 120, h = 120 }, "
                  "Bitmap { name = 'image' } } }");
        AddScript("scripts/closinglines.lua",
                  "MakeDialog { Bitmap { name = 'closingScene', w = 1024, h = 768 }, "
                  "Window { name = 'closingPlace', w = 1024, h = 768 } } "
                  "ReadFile('scripts/dialogue.lua') "
                  "MakeDialog { ClosingLines { name = 'closingLines', w = 1, h = 1 } }");
        AddPng("find/room/split/background.png", 64, 48);
        AddPng("inventory/key.png", 20, 20);
    }
    void Stored(const char* key, const char* value) { prefs->stringSet(key, value, MemoryPrefs::kCurrent, true); }
    std::string Committed(const char* key) {
        auto it = prefs->committed.find({0, key});
        return it == prefs->committed.end() ? std::string() : it->second;
    }
    CClosingLines* Open() {
        auto* modal = new TModalWindow();
        modal->SetName("scripts/closinglines.lua");
        manager->PushModal(modal);
        EXPECT_TRUE(manager->RunScriptFile(modal, "scripts/closinglines.lua"));
        return Find<CClosingLines>("closingLines");
    }
    bool Talking() { return Dialogue() != nullptr && Dialogue()->continuation != nullptr; }
};

// The pop-up that was due shows first, over the scene's picture dimmed, and
// is marked shown at once; the lines follow when it closes (by its Close
// button, or after its time), and reading them clears it all. A second
// Continue killed during the lines shows no pop-up again.
TEST_F(ClosingLinesTest, TheDuePopUpShowsOnceBeforeTheLinesOverTheScene) {
    for (const bool closedByButton : {true, false}) {
        SCOPED_TRACE(closedByButton ? "closed by its button" : "closed after its time");
        Stored("closingLines", "street");
        Stored("closingScene", "find/room/split/background.png");
        Stored("closingPopUps", "inventory/key.png\tkey\n");
        CClosingLines* lines = Open();
        ASSERT_NE(lines, nullptr);
        auto* picture = Find<TImage>(CClosingLines::kScenePictureName);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->GetTexture());
        ASSERT_TRUE(lines->popUp);
        EXPECT_NE(root->FindChild("inventoryPopUp", kAnyDepth), nullptr);
        EXPECT_FALSE(Talking());
        // The dialogue's empty panel waits out of sight.
        ASSERT_NE(Dialogue(), nullptr);
        EXPECT_FALSE(Dialogue()->GetFlags() & kWindowVisible);
        EXPECT_EQ(Committed("closingPopUps"), "");
        EXPECT_EQ(Committed("closingLines"), "street");

        if (closedByButton) {
            ASSERT_TRUE(manager->DoLuaString(root, "NewItemPopUpClose()"));
            Frame(16);
        } else {
            Frame(int32_t(CNewInventoryShow::kItemShowMs) - 20);
            EXPECT_TRUE(lines->popUp);
            Frame(20);
        }
        EXPECT_FALSE(lines->popUp);
        Frame(0);
        EXPECT_EQ(root->FindChild("inventoryPopUp", kAnyDepth), nullptr);
        EXPECT_TRUE(Talking());
        EXPECT_TRUE(Dialogue()->GetFlags() & kWindowVisible);

        // Killed during the lines: the next Continue has them, without the pop-up.
        manager->DoPopModal("scripts/closinglines.lua");
        Frame(0);
        lines = Open();
        ASSERT_NE(lines, nullptr);
        EXPECT_FALSE(lines->popUp);
        EXPECT_TRUE(Talking());
        EndConversation();
        EXPECT_EQ(Committed("closingLines"), "");
        EXPECT_EQ(Committed("closingScene"), "");
        manager->DoPopModal("scripts/closinglines.lua");
        Frame(0);
    }
}

// The lines' screen lets the black curtain beneath it show, whether the act's
// end stored the scene's picture (drawn dimmed over the curtain) or, stored
// by an earlier version, none: an empty picture must not pass for a cover,
// or the menu's last frame stays behind the lines.
TEST_F(ClosingLinesTest, TheCurtainBeneathShowsWithOrWithoutAPicture) {
    for (const char* picture : {"find/room/split/background.png", ""}) {
        SCOPED_TRACE(*picture ? "a picture" : "no picture");
        Stored("closingLines", "street");
        Stored("closingScene", picture);
        CClosingLines* lines = Open();
        ASSERT_NE(lines, nullptr);
        ASSERT_NE(lines->GetModalParent(), nullptr);
        EXPECT_FALSE(lines->GetModalParent()->GetFlags() & kWindowOpaque);
        EXPECT_TRUE(Talking());
        manager->DoPopModal("scripts/closinglines.lua");
        Frame(0);
    }
}

// A place stored with the act's end that builds no scene of the level it
// names (a window alone here; the real scene built is the e2e test's), or
// names no level script (a damaged store), leaves nothing shown in the
// lines' place, and the picture shows.
TEST_F(ClosingLinesTest, AStoredPlaceThatBuildsNoSceneOfItsLevelIsRefused) {
    AddScript("scripts/levels/room.lua",
              "MakeDialog { Window { name = 'roomBuilt', w = 1024, h = 768 }, Text { name = 'title', w = 10, h = 10 } }");
    AddScript("scripts/mainloop.lua", "MakeDialog { Window { name = 'roomBuilt', w = 1024, h = 768 } }");
    const struct {
        const char* place;
        bool built;
    } cases[] = {
        {"scripts/levels/room.lua\nroom\nACT1\n0", false},
        {"scripts/mainloop.lua\nroom\nACT1\n0", false},
        {"scripts/levels/../mainloop.lua\nroom\nACT1\n0", false},
        {"scripts/levels/room.lua\nroom\nACT1", false},
        {"scripts/levels/room.lua\nroom\nACT1\n-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        Stored("closingLines", "street");
        Stored("closingScene", "find/room/split/background.png");
        Stored("closingPlace", c.place);
        CClosingLines* lines = Open();
        ASSERT_NE(lines, nullptr);
        TWindow* place = root->FindChild(CClosingLines::kScenePlaceName, kAnyDepth);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->IsShown() && place->FindChild("roomBuilt", kAnyDepth) != nullptr, c.built);
        auto* picture = Find<TImage>(CClosingLines::kScenePictureName);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->IsShown(), !c.built);
        EXPECT_TRUE(Talking());
        EndConversation();
        EXPECT_EQ(Committed("closingPlace"), "");
        manager->DoPopModal("scripts/closinglines.lua");
        Frame(0);
    }
}

} // namespace
