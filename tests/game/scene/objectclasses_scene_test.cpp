#include "engine/graphics/image.h"
#include "engine/ui/text.h"
#include "game/gamesettings.h"
#include "game/scene/actionobject.h"
#include "game/scene/guiinventory.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "game/userprogress.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tools/mkscene/scenewriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using mkscene::Shape;
using mkscene::ShapeLayer;
using HiddenScenePlayTest = scenetest::HiddenScenePlayTestOn<scenetest::PlayedScene>;

constexpr int kClassesW = 128;
constexpr int kClassesH = 96;
// The lamp's effect runs this many FX steps of 12 ms; frames of 24 ms
// advance it two steps each.
constexpr int kLampEffectSteps = 40;
constexpr int32_t kFxStepMs = 12;
constexpr int32_t kFrameMs = 2 * kFxStepMs;
constexpr char kLevelKeys[] = "shade = 'lamp', gate = 'street'";

// Level A: two lamp parts that combine into the wick the lamp needs; the
// lit lamp lifts the shade that covers part of the scene. A rope opens the
// chest, which switches its coin on. A sign with a tip and an arrow through
// the gate to the street.
mkscene::Scene LevelA() {
    mkscene::Scene s;
    s.width = kClassesW;
    s.height = kClassesH;
    s.layers = {
        ShapeLayer("Background", 0, 0, kClassesW, kClassesH, {40, 60, 80, 255}, Shape::Rectangle),
        ShapeLayer("INV-lamp-oil", 2, 2, 8, 8, {0, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("INV-lamp-oil-wick", 12, 2, 8, 8, {0, 0, 255, 255}, Shape::Rectangle),
        ShapeLayer("INV-rope-rope", 22, 2, 8, 8, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("PRE-wick-lamp", 30, 30, 16, 16, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("MSK-shade", 60, 30, 16, 16, {90, 90, 90, 255}, Shape::Rectangle),
        ShapeLayer("PRD-rope-chest", 90, 30, 12, 12, {120, 60, 0, 255}, Shape::Rectangle),
        ShapeLayer("-PCK-chest_coin", 92, 60, 6, 6, {255, 200, 0, 255}, Shape::Rectangle),
        ShapeLayer("MSG-sign", 20, 60, 8, 8, {255, 255, 255, 255}, Shape::Rectangle),
        ShapeLayer("NAVN-gate", 110, 2, 12, 12, {0, 128, 0, 255}, Shape::Rectangle),
        ShapeLayer("KEY-brass_key", 40, 70, 8, 8, {200, 160, 40, 255}, Shape::Rectangle),
        ShapeLayer("INV-pole-pole", 32, 2, 8, 8, {160, 80, 40, 255}, Shape::Rectangle),
        ShapeLayer("SUB2-cupboard", 60, 70, 12, 12, {100, 50, 20, 255}, Shape::Rectangle),
        // Sub-scene 1: a close-up with a note, no way in from here.
        ShapeLayer("Background", 0, 0, kClassesW, kClassesH, {20, 20, 20, 255}, Shape::Rectangle),
        ShapeLayer("MSG-note", 10, 10, 8, 8, {255, 255, 255, 255}, Shape::Rectangle),
        // Sub-scene 2: the cupboard, with the hook that goes on the pole.
        ShapeLayer("Background", 0, 0, kClassesW, kClassesH, {60, 40, 20, 255}, Shape::Rectangle),
        ShapeLayer("INV-pole-pole-hook", 40, 40, 8, 8, {180, 180, 180, 255}, Shape::Rectangle),
        ShapeLayer("SUB0-back", 2, 80, 12, 12, {0, 0, 0, 255}, Shape::Rectangle),
    };
    return s;
}

// Level B, played after level A: a crate that opens with the hook carried
// over from level A, and an apple.
mkscene::Scene LevelB() {
    mkscene::Scene s;
    s.width = kClassesW;
    s.height = kClassesH;
    s.layers = {
        ShapeLayer("Background", 0, 0, kClassesW, kClassesH, {70, 90, 50, 255}, Shape::Rectangle),
        ShapeLayer("PCK-apple", 2, 2, 8, 8, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("PRE-hook-crate", 30, 30, 16, 16, {140, 100, 60, 255}, Shape::Rectangle),
    };
    return s;
}

// Levels on the played-level fixture with item icons, the bar's panel, the
// hint dialogue's layout and the scene's effects.
class ObjectClassesSceneTest : public HiddenScenePlayTest {
protected:
    void SetUp() override {
        HiddenScenePlayTest::SetUp();
        if (IsSkipped()) return;
        AddScript("scripts/hintDialogue/hintDialogue.lua",
                  "MakeDialog { Window { name = 'hintDialogue' }, Text { name = 'description', w = 400, h = "
                  "40 } }");
        for (const char* icon :
             {"oil", "oil-wick", "wick", "rope", "pole", "pole-hook", "hook", "brass_keyB"})
            Picture(std::string("find/icons/") + icon, scenetest::kIconSide, scenetest::kIconSide);
        // The key's pop-up as the game lays it out: the item and a close button.
        AddScript("scripts/keyitem.lua", "MakeDialog { name = 'keyitems', Text { name = 'description', w = "
                                         "400, h = 40 }, Bitmap { name = 'image' }, Button { name = 'close', "
                                         "x = 600, y = 500, w = 80, h = 40, close = true } }");
        // The find sound: the audio manager keeps each sound it plays.
        const auto sound = vfstest::FileLayerTest::root / "assets" / "audio" / "sfx" / "find.ogg";
        std::filesystem::create_directories(sound.parent_path());
        std::ofstream(sound, std::ios::binary) << "OggS";
        InitFileSystem();
        hxAudioManagerGet()->release();
        Picture("gui/panel_inv", scenetest::kPanelW, scenetest::kPanelH);
        // The lamp's effect, beside the scene: done once its time has run.
        AddScript("find/lvl/lamp.lua", "n = 0\nfunction Update(s) n = n + 1 if n >= " +
                                           std::to_string(kLampEffectSteps) + " then Done() end end\n");
    }
    // An opaque w x h picture at "assets/" + name + ".png".
    void Picture(const std::string& name, int w, int h) {
        const std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0xFF);
        const auto file = vfstest::FileLayerTest::root / "assets" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        std::string error;
        ASSERT_TRUE(mkscene::WritePng(rgba, w, h, file.string(), error)) << error;
    }

    void TearDown() override {
        script->SetCreateHook(nullptr);
        if (hxAudioManagerGet() != nullptr) hxAudioManagerGet()->release();
        HiddenScenePlayTest::TearDown();
    }
    // Frames of the game's pace for ms of play.
    void Run(int32_t ms) {
        for (int32_t t = 0; t < ms; t += kFrameMs)
            Step(kFrameMs);
    }
    hxCGUIInventory& Bar() { return *gui->inventory; }
    hxCInventoryObject* Item(const char* name) { return dynamic_cast<hxCInventoryObject*>(Object(name)); }
    bool InPlay(const char* name) {
        hxCPickableObject* object = Object(name);
        return object != nullptr && scene->objects->inPlayGet(object);
    }
    bool Shown(const char* name) {
        hxCPickableObject* object = Object(name);
        return object != nullptr && object->sprite && object->sprite->visibleGet();
    }
    // Finds an item and lets its pop-up run out.
    void Collect(const char* name) {
        Click(name);
        ASSERT_TRUE(Object(name)->found) << name;
        Play(2500);
        Step();
        ASSERT_FALSE(scene->inventoryPopup->open) << name;
    }
    // The bar raised under the pointer, then a click on the slot of the item.
    void Hold(const char* name) {
        for (size_t i = 0; i < Bar().slots.size(); ++i) {
            if (!(Bar().slots[i]->object->name == name)) continue;
            const hxV3d at = hxCGUIInventory::slotPlaceGet(i);
            manager->HandleEvent(uitest::Event(kEventMove, int32_t(at.x), int32_t(at.y)));
            Play(600);
            Click(hxPoint(int32_t(at.x), int32_t(at.y)));
            return;
        }
        ADD_FAILURE() << name << " has no slot";
    }
    // A click on the middle of a window.
    void ClickWindow(TWindow* window) {
        const TRect r = window->GetScreenRect();
        Click(hxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // A sub-scene entered by its entrance, its opening dialogue closed.
    void Enter(const char* entrance) {
        Click(entrance);
        Step();
        CloseDialogue();
    }

    // The key's pop-up opens before the find sound plays, shows the key's
    // text and held icon, keeps the scene busy and goes with its close
    // button; then the scene takes clicks again.
    void KeyPopUpOpensBeforeItsSound() {
        struct Hook : TWindowCreateHook {
            void OnWindowCreated(TWindow* window, TWindowStyle*) override {
                if (window->GetName() == TString("description"))
                    soundsAtPopup = int(hxAudioManagerGet()->cachedSoundCountGet());
            }
            int soundsAtPopup = -1;
        } hook;
        script->SetCreateHook(&hook);
        ASSERT_EQ(hxAudioManagerGet()->cachedSoundCountGet(), 0u);
        Click("KEY-brass_key");
        script->SetCreateHook(nullptr);
        EXPECT_TRUE(Object("KEY-brass_key")->found);
        EXPECT_EQ(hook.soundsAtPopup, 0);
        EXPECT_EQ(hxAudioManagerGet()->cachedSoundCountGet(), 1u);
        TWindow* popup = root->FindChild("keyitems", kAnyDepth);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(static_cast<TWindow*>(manager->GetTopModal()), popup);
        auto* text = dynamic_cast<TText*>(popup->FindChild("description", kAnyDepth));
        ASSERT_NE(text, nullptr);
        // The table's text for the key's name (the fixture's table has none).
        EXPECT_STREQ(text->GetLabel().c_str(), StringTableTextGet(hxStr("brass_key")).c_str());
        EXPECT_FALSE(text->GetLabel().IsEmpty());
        auto* image = dynamic_cast<TImage*>(popup->FindChild("image", kAnyDepth));
        ASSERT_NE(image, nullptr);
        EXPECT_NE(image->GetTexture(), nullptr);
        Step();
        EXPECT_TRUE(scene->IsBusy());

        // While it shows, the scene is out of reach.
        Click("MSG-sign");
        EXPECT_EQ(root->FindChild("hintDialogue", kAnyDepth), nullptr);
        Step(800); // the key's fade is over; the pop-up alone keeps the scene busy
        EXPECT_TRUE(scene->IsBusy());
        ClickWindow(popup->FindChild("close", kAnyDepth));
        Step();
        Step();
        EXPECT_EQ(root->FindChild("keyitems", kAnyDepth), nullptr);
        EXPECT_FALSE(scene->IsBusy());
        Click("MSG-sign");
        EXPECT_NE(root->FindChild("hintDialogue", kAnyDepth), nullptr);
    }
};

TEST_F(ObjectClassesSceneTest, LevelAItemsMasksAndTheirEffects) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    ASSERT_TRUE(Shown("MSK-shade"));
    EXPECT_FALSE(Object("PCK-chest_coin")->active);

    // Picked and combined: the wick takes the held oil's slot.
    Collect("INV-lamp-oil");
    Collect("INV-lamp-oil-wick");
    Collect("INV-rope-rope");
    Hold("INV-lamp-oil");
    Hold("INV-lamp-oil-wick");
    hxCInventoryObject* wick = Item("INV-lamp-oil");
    ASSERT_STREQ(wick->combinedName.c_str(), "INV-lamp-wick");
    ASSERT_EQ(Bar().heldItemGet(), wick);

    // Used on the lamp: the lamp's effect runs its time out before the lamp
    // leaves play, and then the shade is gone.
    Click("PRE-wick-lamp");
    EXPECT_TRUE(wick->used);
    EXPECT_EQ(Bar().heldItemGet(), nullptr);
    EXPECT_TRUE(InPlay("PRE-wick-lamp"));
    EXPECT_FALSE(Object("PRE-wick-lamp")->found);
    Run(kLampEffectSteps * kFxStepMs - 2 * kFrameMs);
    EXPECT_TRUE(InPlay("PRE-wick-lamp"));
    EXPECT_FALSE(Object("PRE-wick-lamp")->found);
    EXPECT_TRUE(Shown("MSK-shade"));
    Run(3 * kFrameMs);
    EXPECT_FALSE(InPlay("PRE-wick-lamp"));
    EXPECT_TRUE(static_cast<hxCPrerequisteInventoryMaskObject*>(Object("PRE-wick-lamp"))->found);
    auto* shade = static_cast<hxCPrerequisteListMaskObject*>(Object("MSK-shade"));
    EXPECT_TRUE(shade->triggers.IsEmpty()) << shade->triggers.c_str();
    EXPECT_FALSE(Shown("MSK-shade"));

    // The rope on the chest switches its coin on; the chest stays.
    Hold("INV-rope-rope");
    Click("PRD-rope-chest");
    EXPECT_TRUE(Item("INV-rope-rope")->used);
    EXPECT_TRUE(Object("PCK-chest_coin")->active);
    EXPECT_TRUE(Object("PCK-chest_coin")->attached);
    EXPECT_TRUE(Shown("PRD-rope-chest"));
    Click("PCK-chest_coin");
    EXPECT_TRUE(Object("PCK-chest_coin")->found);
}

TEST_F(ObjectClassesSceneTest, LevelAMessageSpotAndArrow) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);

    // The sign tells its tip each time; it is never found.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        Click("MSG-sign");
        EXPECT_NE(root->FindChild("hintDialogue", kAnyDepth), nullptr);
        EXPECT_FALSE(Object("MSG-sign")->found);
        EXPECT_TRUE(InPlay("MSG-sign"));
        Step();
    }

    // The arrow closes the level towards the street.
    Click("NAVN-gate");
    EXPECT_TRUE(scene->levelCompleting);
    EXPECT_STREQ(scene->nextLevelName.c_str(), "street");
}

TEST_F(ObjectClassesSceneTest, LevelAKeyPopUpWithoutAScriptCoroutine) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    ASSERT_EQ(script->GetChild(), nullptr);
    KeyPopUpOpensBeforeItsSound();
}

// As in the game: the menu's coroutine waits for messages while the level
// plays, and the click reaches the key from the window manager's event pass.
TEST_F(ObjectClassesSceneTest, LevelAKeyPopUpWhileTheMenuCoroutineWaits) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    StartMain("return function() while true do WaitForMessage() end end");
    ASSERT_EQ(script->GetUiState(), kUiWaiting);
    KeyPopUpOpensBeforeItsSound();
    // The dialog's wait ended with its closing; the coroutine waits again.
    EXPECT_EQ(script->GetUiState(), kUiWaiting);
    EXPECT_EQ(G("gReturnValue"), "");
}

// Without its pop-up script the key is still found; no modal level is left
// behind, and the text of another window of the level (the sign's tip) stays.
TEST_F(ObjectClassesSceneTest, LevelAKeyWithoutItsPopUpScript) {
    std::filesystem::remove(vfstest::FileLayerTest::root / "assets" / "scripts" / "keyitem.lua");
    InitFileSystem();
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    const size_t depth = manager->GetModalDepth();
    Click("MSG-sign");
    auto* tip = dynamic_cast<TText*>(root->FindChild("description", kAnyDepth));
    ASSERT_NE(tip, nullptr);
    const std::string told = tip->GetLabel().c_str();
    Click("KEY-brass_key");
    EXPECT_TRUE(Object("KEY-brass_key")->found);
    EXPECT_EQ(manager->GetModalDepth(), depth);
    EXPECT_EQ(root->FindChild("keyitems", kAnyDepth), nullptr);
    ASSERT_EQ(root->FindChild("description", kAnyDepth), tip);
    EXPECT_EQ(std::string(tip->GetLabel().c_str()), told);
}

TEST_F(ObjectClassesSceneTest, LevelASubSceneTwoShowsItsEntranceWhilePending) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    auto* cupboard = static_cast<hxCActionObject*>(Object("SUB2-cupboard"));
    EXPECT_TRUE(cupboard->attached);
    EXPECT_TRUE(cupboard->pendingSubSceneGet(1));
    EXPECT_FALSE(cupboard->pendingSubSceneGet(2)); // only numbers above the minimum
    EXPECT_FALSE(Object("INV-pole-pole-hook")->attached);

    Enter("SUB2-cupboard");
    ASSERT_EQ(scene->objects->currentSubScene, 2);
    EXPECT_TRUE(cupboard->used);
    EXPECT_FALSE(cupboard->found);
    EXPECT_TRUE(Object("INV-pole-pole-hook")->attached);
    EXPECT_TRUE(Object("SUB0-back")->attached);
    EXPECT_FALSE(Object("MSG-sign")->attached);

    // The hook was all there was to find: the scene goes back to the main
    // scene, where the entrance no longer shows and takes no click.
    Collect("INV-pole-pole-hook");
    ASSERT_EQ(scene->objects->currentSubScene, 0);
    Step();
    EXPECT_FALSE(scene->beginPending);
    EXPECT_FALSE(cupboard->pendingSubSceneGet(1));
    EXPECT_FALSE(cupboard->attached);
    EXPECT_FALSE(cupboard->found);
    Click(Centre("SUB2-cupboard"));
    Step();
    EXPECT_EQ(scene->objects->currentSubScene, 0);
    EXPECT_TRUE(Object("MSG-sign")->attached);
}

TEST_F(ObjectClassesSceneTest, LevelBRestoresTheCarriedItemAndUsesIt) {
    ASSERT_NE(OpenScene(LevelA(), kLevelKeys), nullptr);
    Collect("INV-pole-pole");
    Enter("SUB2-cupboard");
    Collect("INV-pole-pole-hook");
    // The close-up is done: the scene goes back to the main scene and begins
    // again there on the next frame, the bar filled from the saved state.
    ASSERT_EQ(scene->objects->currentSubScene, 0);
    Step();
    Hold("INV-pole-pole");
    Hold("INV-pole-pole-hook");
    hxCInventoryObject* hook = Item("INV-pole-pole");
    ASSERT_STREQ(hook->combinedName.c_str(), "INV-pole-hook");
    CloseDown();
    const TUserProgress& progress = game::GetGameSettings()->GetUserProgress();
    EXPECT_STREQ(progress.GetItemValue("find/icons/hook").c_str(), "INV-pole-pole");
    EXPECT_STREQ(progress.GetItemValue("INV-pole-polecombinedName").c_str(), "INV-pole-hook");

    // Level A goes; level B brings the hook back into the bar.
    manager->DoPopModal(level->GetDebugId());
    Step();
    levelName = "lvlb";
    ASSERT_NE(OpenScene(LevelB()), nullptr);
    auto* carried = dynamic_cast<hxCRestoredInventoryObject*>(Object("INV-pole-pole"));
    ASSERT_NE(carried, nullptr);
    EXPECT_STREQ(carried->combinedName.c_str(), "INV-pole-hook");
    EXPECT_TRUE(carried->inBar);
    EXPECT_TRUE(carried->found);
    ASSERT_EQ(Bar().slots.size(), 1u);
    EXPECT_EQ(Bar().slots[0]->object, carried);

    // Used on the crate, whose item it is.
    Hold("INV-pole-pole");
    ASSERT_EQ(Bar().heldItemGet(), carried);
    Click("PRE-hook-crate");
    EXPECT_TRUE(carried->used);
    EXPECT_TRUE(Object("PRE-hook-crate")->found);
    EXPECT_EQ(Bar().heldItemGet(), nullptr);
    EXPECT_TRUE(Bar().slots.empty());
}

} // namespace
