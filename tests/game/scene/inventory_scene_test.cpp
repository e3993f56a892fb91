#include "game/scene/ephemeralsprite.h"
#include "game/scene/guiinventory.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hintfinder.h"
#include "game/scene/hints.h"
#include "game/scene/hinttimer.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/timer.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tools/mkscene/scenewriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZB50;
using HiddenScenePlayTest = scenetest::HiddenScenePlayTestOn<scenetest::PlayedScene>;

// A plain item to find first, and two parts of one lamp that combine into
// its wick.
mkscene::Scene LampScene() {
    mkscene::Scene s;
    s.width = scenetest::kW;
    s.height = scenetest::kH;
    s.layers = {
        mkscene::ShapeLayer("Background", 0, 0, scenetest::kW, scenetest::kH, {40, 60, 80, 255},
                            mkscene::Shape::Rectangle),
        mkscene::ShapeLayer("PCK-apple", 2, 2, 8, 8, {255, 0, 0, 255}, mkscene::Shape::Rectangle),
        mkscene::ShapeLayer("INV-lamp-oil", 20, 2, 8, 8, {0, 255, 0, 255}, mkscene::Shape::Rectangle),
        mkscene::ShapeLayer("INV-lamp-oil-wick", 40, 2, 8, 8, {0, 0, 255, 255}, mkscene::Shape::Rectangle),
    };
    return s;
}

// The level with a hint button and its "Hints" window in the panel's
// layout, icons for the lamp's parts and the hint dialogue's layout.
class InventoryLevelTest : public HiddenScenePlayTest {
protected:
    void SetUp() override {
        HiddenScenePlayTest::SetUp();
        if (IsSkipped()) return;
        RegisterWindowClass<CHints>(*manager, "Hints");
        AddScript(
            "scripts/hiddenGUI.lua",
            "MakeDialog { HiddenGUI { name = 'HiddenGUI', w = 1024, h = 768 }, "
            "Button { name = 'hintButton', x = 900, y = 700, w = 60, h = 40 }, Hints { name = 'Hints' } }");
        AddScript("scripts/hintDialogue/hintDialogue.lua",
                  "MakeDialog { Window { name = 'hintDialogue' }, Text { name = 'description', w = 400, h = "
                  "40 } }");
        AddScript("fx/hints/hint.lua", "function Update(s) end\n");
        for (const char* icon : {"oil", "oil-wick", "wick"})
            Picture(std::string("find/icons/") + icon, scenetest::kIconSide, scenetest::kIconSide);
        // The bar's panel, which raises the bar under the pointer.
        Picture("gui/panel_inv", scenetest::kPanelW, scenetest::kPanelH);
        // The hint sound: the audio manager keeps each sound it plays.
        const auto sound = vfstest::FileLayerTest::root / "assets" / "audio" / "sfx" / "hint.ogg";
        std::filesystem::create_directories(sound.parent_path());
        std::ofstream(sound, std::ios::binary) << "OggS";
        InitFileSystem();
        hxAudioManagerGet()->release();
    }
    void TearDown() override {
        hxAudioManagerGet()->release();
        HiddenScenePlayTest::TearDown();
    }
    // An opaque w x h picture at "assets/" + name + ".png".
    void Picture(const std::string& name, int w, int h) {
        const std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0xFF);
        const auto file = vfstest::FileLayerTest::root / "assets" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        std::string error;
        ASSERT_TRUE(mkscene::WritePng(rgba, w, h, file.string(), error)) << error;
    }

    hxCGUIInventory& Bar() { return *gui->inventory; }
    hxCInventoryObject* Item(const char* name) { return dynamic_cast<hxCInventoryObject*>(Object(name)); }
    // Finds an item and lets its pop-up run out.
    void Collect(const char* name) {
        Click(name);
        ASSERT_TRUE(Object(name)->found) << name;
        Play(2500);
        Step();
        ASSERT_FALSE(scene->inventoryPopup->open) << name;
    }
    // The bar raised under the pointer, then a click on slot i.
    void ClickSlot(size_t i) {
        const hxV3d at = hxCGUIInventory::slotPlaceGet(i);
        const hxPoint point(int32_t(at.x), int32_t(at.y));
        manager->HandleEvent(uitest::Event(kEventMove, point.x, point.y));
        Play(600);
        Click(point);
    }
    std::vector<std::string> SlotNames() {
        std::vector<std::string> names;
        for (auto& slot : Bar().slots)
            names.push_back(slot->object->name.c_str());
        return names;
    }
    bool InPlay(const hxCPickableObject* object) {
        const auto& objects = scene->objects->objects;
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
    bool HintButtonEnabled() {
        TWindow* button = root->FindChild("hintButton", kAnyDepth);
        return button != nullptr && (button->GetFlags() & kWindowEnabled) != 0;
    }
    // The text of the open hint dialogue, or "" without one.
    std::string HintDialogueText() {
        if (root->FindChild("hintDialogue", kAnyDepth) == nullptr) return "";
        TWindow* text = manager->GetTopModal()->FindChild("description", kAnyDepth);
        hxCWindowQF view(text);
        std::shared_ptr<hxIText> field = text != nullptr ? view.hxTextFromWindow() : nullptr;
        return field ? field->textGet().c_str() : "";
    }
    // The hint asked for from Lua, as the hint button's script asks.
    void AskHint() {
        ASSERT_TRUE(manager->DoLuaString(root, "ShowHint()"));
        Step();
    }
    std::pair<int32_t, int32_t> At(const char* name) {
        const hxPoint c = Centre(name);
        return {c.x, c.y};
    }
    // Where the sparkle stands, or (-1, -1) while none runs.
    std::pair<int32_t, int32_t> Sparkle() {
        CEphemeralSprite* effect = scene->hintFinder ? scene->hintFinder->effect.get() : nullptr;
        if (effect == nullptr || !effect->IsRunning() || !effect->parent) return {-1, -1};
        const hxV3d at = effect->parent->posGet();
        return {int32_t(at.x), int32_t(at.y)};
    }
    // What a lost device brings: the platform's reset task rebuilds the scene.
    void LoseDevice() {
        ASSERT_TRUE(scene->textureListener);
        scene->textureListener->Run();
        Step();
    }
};

TEST_F(InventoryLevelTest, HintsItemsAndALostDeviceOnTheLevel) {
    ASSERT_NE(OpenScene(LampScene()), nullptr);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(Find<CHints>("Hints"), nullptr);

    // A hint: the sparkle on the first unfound item and the button off
    // until the wait is over.
    ASSERT_EQ(hxAudioManagerGet()->cachedSoundCountGet(), 0u);
    AskHint();
    EXPECT_EQ(Sparkle(), At("PCK-apple"));
    EXPECT_EQ(hxAudioManagerGet()->cachedSoundCountGet(), 1u);
    EXPECT_FALSE(HintButtonEnabled());
    const uint32_t wait = timer->hintTimer->interval;
    ASSERT_GT(wait, 0u);
    Play(int32_t(wait) - 20);
    EXPECT_FALSE(HintButtonEnabled());
    Play(20);
    Step();
    EXPECT_TRUE(HintButtonEnabled());

    // Two items in the bar; one held and dropped on the scenery says it
    // cannot be used there.
    Collect("INV-lamp-oil");
    Collect("INV-lamp-oil-wick");
    ASSERT_EQ(SlotNames(), (std::vector<std::string>{"INV-lamp-oil", "INV-lamp-oil-wick"}));
    ClickSlot(0);
    ASSERT_EQ(Bar().heldItemGet(), Item("INV-lamp-oil"));
    Click(hxPoint(30, 40));
    EXPECT_EQ(Bar().heldItemGet(), nullptr);
    const std::string told = HintDialogueText();
    EXPECT_EQ(told.rfind("cantUse", 0), 0u) << told;
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"INV-lamp-oil", "INV-lamp-oil-wick"}));
    // The next click closes the dialogue.
    Click(hxPoint(30, 40));
    EXPECT_EQ(root->FindChild("hintDialogue", kAnyDepth), nullptr);

    // The device goes while an item is held: slots, the held item and hints
    // carry over to the rebuilt objects.
    ClickSlot(0);
    ASSERT_NE(Bar().heldItemGet(), nullptr);
    LoseDevice();
    ASSERT_EQ(SlotNames(), (std::vector<std::string>{"INV-lamp-oil", "INV-lamp-oil-wick"}));
    for (auto& slot : Bar().slots)
        EXPECT_TRUE(InPlay(slot->object)) << slot->object->name.c_str();
    ASSERT_EQ(Bar().heldItemGet(), Item("INV-lamp-oil"));

    // The held part on the other: one slot, the wick.
    ClickSlot(1);
    ASSERT_EQ(Bar().slots.size(), 1u);
    hxCInventoryObject* wick = Bar().slots[0]->object;
    EXPECT_TRUE(InPlay(wick));
    EXPECT_STREQ(wick->combinedName.c_str(), "INV-lamp-wick");
    // The wick took the held part's slot, which stays on the cursor.
    EXPECT_EQ(wick, Item("INV-lamp-oil"));
    EXPECT_EQ(Bar().heldItemGet(), wick);
    EXPECT_TRUE(Item("INV-lamp-oil-wick")->used);
    Click(hxPoint(30, 40));
    EXPECT_EQ(Bar().heldItemGet(), nullptr);
    Click(hxPoint(30, 40));

    // Hints still work on the new objects once the wait is over.
    Play(int32_t(timer->hintTimer->interval));
    Step();
    ASSERT_TRUE(HintButtonEnabled());
    AskHint();
    EXPECT_EQ(Sparkle(), At("PCK-apple"));
    EXPECT_FALSE(HintButtonEnabled());
    for (hxCPickableObject* pointed : scene->hintFinder->history)
        EXPECT_TRUE(InPlay(pointed));
}

} // namespace
