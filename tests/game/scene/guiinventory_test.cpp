/*
 * Drives an on-screen item inventory, its name rollover, its sliding bar and its link to a loaded
 * scene, using real pixels and fake strings. A base fixture builds one inventory on its own layer
 * and installs it as the one the static calls find. The tests then add items, click or select
 * them, and read back slot order, sprite places, dialogue text and the items' state. Two further
 * fixtures build on it: one adds a bar moved by a game clock, the other a scene written to disk
 * and read back. Items are owned outside the inventory, so they must outlive the slots that point
 * at them.
 */
#include "engine/graphics/sprite.h"
#include "engine/platform/random.h"
#include "engine/ui/window.h"
#include "game/gamesettings.h"
#include "game/gamestrings.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guiinventorybar.h"
#include "game/scene/guirollover.h"
#include "game/scene/hintfinder.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindow.h"
#include "tests/game/fakestringtable.h"
#include "tests/game/scene/panelfixture.h"
#include "tools/mkscene/scenewriter.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

constexpr int kIconSize = 40;

// The panel that owns the inventory: the test says whether a point is on it.
class FakeOwner : public hxIGUIInventoryOwner {
public:
    // The point is ignored: onPanel alone decides the answer, so a test can put any drop on or off
    // the panel without laying out a real one.
    bool ContainsPoint(const hxPoint&) override { return onPanel; }
    void CursorNormal() override { ++normalCursors; }

    bool onPanel = false;
    int normalCursors = 0;
};

// The OpenGL renderer in place of the level's recording one: clicks on
// icons test the drawn alpha, which takes real pixels.
class GlRenderer : public ZB50::testing::GlRendererTest {
public:
    // The base is a test fixture with a pure virtual TestBody(). The empty body makes the class
    // concrete, so it can be held as a plain member of another fixture.
    void TestBody() override {}
    bool Open() {
        // The test framework doesn't run this object, so its suite and test set-up are called by
        // hand, in the framework's order. The device is checked in between: without one Open()
        // returns false and SetUp() is not run.
        SetUpTestSuite();
        if (!device_) return false;
        SetUp();
        return true;
    }
    void Close() { TearDown(); }
};

// An inventory on its own layer, installed as the GUI's on screen, with
// item icons, the hint dialogue's layout and a string table of can't-use
// texts.
class InventoryTest : public scenetest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The fixture's own renderer is closed before the OpenGL one opens in its place.
        // GTEST_SKIP returns from this SetUp() only, so a derived SetUp() has to check IsSkipped()
        // before it uses anything made below.
        graphics.Close();
        if (!gl.Open()) GTEST_SKIP() << "no OpenGL context";
        strings = std::make_shared<gametest::FakeStringTable>();
        // The last entry is keyed by the final part of the target's name, a dash and the item's
        // key: "PCK-cellar-door" and "rusty_key" give "door-rusty_key". The four numbered texts
        // are what is shown when no such entry exists.
        strings->texts = {{"cantUse1", "No 1"},
                          {"cantUse2", "No 2"},
                          {"cantUse3", "No 3"},
                          {"cantUse4", "No 4"},
                          {"door-rusty_key", "The key breaks in the lock."}};
        SetGameStringTable(strings);
        // The names in these layouts are a contract: Dialogue() and Dialogues() search for
        // "description" and "hintDialogue", and the rollover test for "rolloverTxt".
        AddScript("scripts/hintDialogue/hintDialogue.lua",
                  "MakeDialog { Window { name = 'hintDialogue' }, Text { name = 'description', w = 400, h = "
                  "40 } }");
        AddScript("rollOver/rollOver.lua", "MakeDialog { Text { name = 'rolloverTxt', w = 1000, h = 30 } }");
        // The width of 180 matters: the rollover test expects the background to be scaled by text
        // width over 180.
        AddPng("rollOver/background.png", 180, 20);
        layer = hxEngineFactoryGet()->spriteCreate();
        inventory = std::make_unique<hxCGUIInventory>(layer, &owner);
        current = inventory.get();
        // The lambda captures nothing and reaches the inventory through the static pointer, which
        // therefore has to be set for each test and cleared after it.
        hxCGUIInventory::finderSet([]() { return current; });
    }
    void TearDown() override {
        // The order counts. The finder is cleared first so that no static call can reach an
        // inventory being destroyed. The inventory goes before the items because its slots hold
        // plain pointers to them. Windows go while the OpenGL renderer is still open.
        hxCGUIInventory::finderSet(nullptr);
        current = nullptr;
        inventory.reset();
        items.clear();
        manager->DestroyAllWindows();
        manager->Update(0.0f);
        gl.Close();
        PanelTest::TearDown();
    }

    // An item of the scene with its own bar icon (and held icon when asked).
    hxCInventoryObject* Item(const char* layerName, const char* icon, bool keep = false,
                             bool heldIcon = false) {
        // One path serves both as the file written and as the item's iconPath, which carries no
        // extension. The held picture has the same path with a "B" added and is half as wide, so a
        // test can tell from the texture's width which picture was loaded.
        const std::string path = std::string("icons/") + icon;
        AddPng(path + ".png", kIconSize, kIconSize);
        if (heldIcon) AddPng(path + "B.png", kIconSize / 2, kIconSize / 2);
        auto item = std::make_unique<hxCInventoryObject>(layerName, &scene, 0, keep);
        item->iconPath = path.c_str();
        // The fixture keeps ownership; the pointer returned stays valid until the entry is erased
        // from items or TearDown() clears them.
        items.push_back(std::move(item));
        return items.back().get();
    }
    // Items collected into the bar.
    std::vector<hxCInventoryObject*> Collect(std::initializer_list<const char*> names) {
        // Each name is used twice, as the icon file and, after "INV-", as the layer name: "rope"
        // becomes the item "INV-rope". Slots fill in the order given, so collected[i] sits in slot
        // i.
        std::vector<hxCInventoryObject*> collected;
        for (const char* name : names) {
            collected.push_back(Item((std::string("INV-") + name).c_str(), name));
            hxCGUIInventory::itemAdd(collected.back());
        }
        return collected;
    }
    // The resting centre of slot i as a click point, cut to whole pixels: slot 0 is at (212, 732)
    // and slot 1 at (272, 732).
    static hxPoint Slot(size_t i) {
        const hxV3d at = hxCGUIInventory::slotPlaceGet(i);
        return hxPoint(int32_t(at.x), int32_t(at.y));
    }
    // Returns the icons' x places in slot order and, on the way, checks that each one rests on the
    // bar's line at y 732. A held icon that follows the pointer would fail that check.
    std::vector<float> IconXs() {
        std::vector<float> xs;
        for (auto& slot : inventory->slots) {
            EXPECT_FLOAT_EQ(slot->iconSprite->posGet().y, 732.0f);
            xs.push_back(slot->iconSprite->posGet().x);
        }
        return xs;
    }
    // The text of the open hint dialogue, or "" without one.
    std::string Dialogue() {
        // An open dialogue with blank text also gives "", so after DialogueClear() a non-empty
        // result means that a new text was written since.
        TWindow* text = manager->GetTopModal()->FindChild("description", kAnyDepth);
        hxCWindowQF view(text);
        std::shared_ptr<hxIText> field = text != nullptr ? view.hxTextFromWindow() : nullptr;
        return field ? field->textGet().c_str() : "";
    }
    // Blanks the open dialogue's text.
    void DialogueClear() {
        // The window stays open and only its text goes. This lets a loop of cases reuse one
        // dialogue without taking the previous case's text for its own.
        if (TWindow* text = manager->GetTopModal()->FindChild("description", kAnyDepth))
            hxCWindowQF(text).hxTextFromWindow()->textSet("");
    }
    int Dialogues() {
        int count = 0;
        // Counts the direct children of the top modal window that hold a dialogue, so a second
        // dialogue opened over the first would show up as 2.
        for (TWindow* child : manager->GetTopModal()->GetChildren())
            if (child->FindChild("hintDialogue", kAnyDepth) != nullptr) ++count;
        return count;
    }

    static inline hxCGUIInventory* current = nullptr;
    GlRenderer gl;
    std::shared_ptr<gametest::FakeStringTable> strings;
    FakeOwner owner;
    CPickableObjectGame scene;
    std::shared_ptr<hxISprite> layer;
    std::unique_ptr<hxCGUIInventory> inventory;
    std::vector<std::unique_ptr<hxCInventoryObject>> items;
};

TEST_F(InventoryTest, SlotsLieSixtyPixelsApartAndCloseUpWhenOneIsUsed) {
    std::vector<hxCInventoryObject*> bar = Collect({"rusty_key", "rope", "lamp", "coin"});
    // Slot i stands at 212 + 60 * i, so the fourth is at 392.
    EXPECT_EQ(IconXs(), (std::vector<float>{212, 272, 332, 392}));
    for (hxCInventoryObject* item : bar)
        EXPECT_TRUE(item->inBar);

    // Taking the slot out marks the item used, and relayout() then closes the gap: the lamp moves
    // from 332 to 272 and the coin from 392 to 332.
    inventory->slotRemove(bar[1]);
    inventory->relayout();
    EXPECT_EQ(IconXs(), (std::vector<float>{212, 272, 332}));
    EXPECT_EQ(inventory->slots[1]->object, bar[2]);
    EXPECT_TRUE(bar[1]->used);
    EXPECT_FALSE(bar[1]->attached);
    // Its icons left the layer.
    EXPECT_EQ(layer->engineSpriteGet()->GetChildren().GetSize(), 6u);
}

TEST_F(InventoryTest, TheHeldIconIsTheItemsOwnPictureOrElseItsBarIcon) {
    hxCInventoryObject* key = Item("INV-key-rusty_key", "rusty_key", false, true);
    hxCInventoryObject* rope = Item("INV-rope-rope", "rope");
    hxCGUIInventory::itemAdd(key);
    hxCGUIInventory::itemAdd(rope);
    // The width identifies the picture: 20 is the key's own "B" file, while 40 is the rope's bar
    // icon, taken because it has no held picture.
    auto size = [](const std::shared_ptr<hxISprite>& sprite) { return sprite->textureGet()->widthGet(); };
    EXPECT_EQ(size(inventory->slots[0]->heldSprite), kIconSize / 2);
    EXPECT_EQ(size(inventory->slots[1]->heldSprite), kIconSize);
    EXPECT_FALSE(inventory->slots[0]->heldSprite->visibleGet());
}

TEST_F(InventoryTest, ClicksPickUpOneItemAtATime) {
    std::vector<hxCInventoryObject*> bar = Collect({"rusty_key", "rope"});
    // An icon rests on layer 1 and is raised to layer 2 while its item is held, which draws it
    // above its neighbours.
    auto iconLayer = [&](size_t i) { return inventory->slots[i]->iconSprite->engineSpriteGet()->GetLayer(); };
    // The two slots are centred on 212 and 272 with icons 40 wide, so x 600 is past both and the
    // click is not taken.
    EXPECT_FALSE(inventory->clickHandle(hxPoint(600, 732)));
    EXPECT_EQ(inventory->heldItemGet(), nullptr);

    EXPECT_TRUE(inventory->clickHandle(Slot(0)));
    EXPECT_EQ(inventory->heldItemGet(), bar[0]);
    EXPECT_EQ(iconLayer(0), 2);
    // The held slot itself is never the clicked one.
    EXPECT_FALSE(inventory->clickHandle(Slot(0)));
    EXPECT_EQ(inventory->heldItemGet(), bar[0]);

    // The two do not combine: the first goes back, the second is held.
    EXPECT_TRUE(inventory->clickHandle(Slot(1)));
    EXPECT_EQ(inventory->heldItemGet(), bar[1]);
    EXPECT_FALSE(inventory->slots[0]->held);
    EXPECT_EQ(iconLayer(0), 1);
    EXPECT_EQ(Dialogues(), 0);
}

TEST_F(InventoryTest, ItemsCombineIntoTheSlotWhoseKeyTheCombinationNames) {
    struct Case {
        const char* held;
        const char* clicked;
        // Which one keeps the combination and what it becomes.
        bool clickedKeeps;
        const char* combined;
    };
    // The first two cases keep the clicked item and the last two the held one, each pair with the
    // names swapped. So neither the click order nor the longer name alone settles which item
    // survives.
    const Case cases[] = {
        {"INV-tool-hook", "INV-tool-rope-hook", true, "INV-tool-rope-hook"},
        {"INV-tool-rope-hook", "INV-tool-hook", true, "INV-tool-rope-hook"},
        {"INV-lamp-oil", "INV-lamp-oil-wick", false, "INV-lamp-wick"},
        {"INV-lamp-oil-wick", "INV-lamp-oil", false, "INV-lamp-wick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " on " + c.clicked);
        inventory->clear();
        hxCInventoryObject* held = Item(c.held, "first");
        hxCInventoryObject* clicked = Item(c.clicked, "second");
        AddPng("icons/rope-hook.png", kIconSize, kIconSize);
        AddPng("icons/wick.png", kIconSize, kIconSize);
        // The coin fills slot 0 so that the pair sits in slots 1 and 2. The combination must then
        // end up at 272, beside the coin, even when the surviving item was the clicked one at 332.
        hxCGUIInventory::itemAdd(Item("INV-coin-coin", "coin"));
        hxCGUIInventory::itemAdd(held);
        hxCGUIInventory::itemAdd(clicked);
        // The first click picks up the item in slot 1, and the second, with that item held, asks
        // for the combination.
        ASSERT_TRUE(inventory->clickHandle(Slot(1)));
        EXPECT_TRUE(inventory->clickHandle(Slot(2)));

        hxCInventoryObject* keep = c.clickedKeeps ? clicked : held;
        hxCInventoryObject* gone = c.clickedKeeps ? held : clicked;
        ASSERT_EQ(inventory->slots.size(), 2u);
        EXPECT_EQ(inventory->slots[1]->object, keep);
        EXPECT_STREQ(keep->combinedName.c_str(), c.combined);
        EXPECT_TRUE(gone->used);
        EXPECT_FALSE(keep->used);
        // The kept slot shows the combination's icon at the freed place.
        hxStr icon;
        keep->iconPathGet(icon);
        EXPECT_STREQ(inventory->slots[1]->iconSprite->textureGet()->nameGet().c_str(), icon.c_str());
        EXPECT_EQ(IconXs(), (std::vector<float>{212, 272}));
    }
}

TEST_F(InventoryTest, ADropFarFromItsSlotSaysTheItemCannotBeUsed) {
    struct Case {
        int dx, dy;
        bool onPanel;
        bool quiet;
        bool told;
    };
    // The silent zone is a box tested on each axis, not a circle: (29, -29) is about 41 pixels
    // away yet silent, while (30, 0) is only 30 away and told. Beyond it the text is still held
    // back if the drop is on the panel or the release is quiet.
    const Case cases[] = {
        {29, -29, false, false, false}, // back on its own slot: silent
        {-29, 29, false, false, false},  {30, 0, false, false, true},
        {0, -30, false, false, true},    {200, -300, true, false, false}, // on the panel
        {200, -300, false, true, false},                                  // quiet
        {200, -300, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.dx << "," << c.dy << " panel " << c.onPanel << " quiet " << c.quiet);
        inventory->clear();
        hxCInventoryObject* key = Collect({"rusty_key"})[0];
        ASSERT_TRUE(inventory->clickHandle(Slot(0)));
        const hxPoint at(Slot(0).x + c.dx, Slot(0).y + c.dy);
        // The held picture is moved to the same point that is passed to the release, as if the
        // pointer had carried it there: for (200, -300) that is (412, 432).
        inventory->slots[0]->heldSprite->posSet(hxV3d(float(at.x), float(at.y), 1.0f));
        owner.onPanel = c.onPanel;
        DialogueClear();
        inventory->heldItemRelease(nullptr, at, c.quiet);
        EXPECT_EQ(!Dialogue().empty(), c.told);
        // Whatever the drop, told or silent, the item goes back: nothing is held, the bar icon is
        // visible at 212 again, the held picture is hidden and the item is not used up.
        EXPECT_EQ(inventory->heldItemGet(), nullptr);
        EXPECT_FLOAT_EQ(inventory->slots[0]->iconSprite->posGet().x, 212.0f);
        EXPECT_TRUE(inventory->slots[0]->iconSprite->visibleGet());
        EXPECT_FALSE(inventory->slots[0]->heldSprite->visibleGet());
        EXPECT_FALSE(key->used);
    }
}

TEST_F(InventoryTest, TheCantUseTextComesFromTheObjectOrIsOneOfFour) {
    hxCInventoryObject* key = Item("ACT2-INV-key-rusty_key", "rusty_key");
    hxCGUIInventory::itemAdd(key);
    hxCPickableObject door("PCK-cellar-door", &scene, 0);
    hxCPickableObject chest("PCK-cellar-chest", &scene, 0);
    // The leading "ACT2-" and "key" in the item's name play no part in the lookup; only its last
    // part, "rusty_key", goes into the text's key.
    inventory->cantUseShow(&door, *key);
    EXPECT_EQ(Dialogue(), "The key breaks in the lock.");
    EXPECT_EQ(Dialogues(), 1);

    // Without a text of its own, or without an object: one of the four, as
    // the generator draws it. An open dialogue takes the new text.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // Drawing once and seeding again lets the test know the number cantUseShow() will get. Its
        // two lowest bits pick the text: if they are 2, the result is "No 3". Odd seeds pass the
        // chest, which has no text of its own, and even seeds pass no object.
        EngineRandom().Seed(seed);
        const uint32_t drawn = EngineRandom().Next();
        EngineRandom().Seed(seed);
        inventory->cantUseShow(seed % 2 != 0 ? &chest : nullptr, *key);
        EXPECT_EQ(Dialogue(), "No " + std::to_string((drawn & 3) + 1)) << seed;
    }
    // Nine texts were shown in all, and there is still one dialogue.
    EXPECT_EQ(Dialogues(), 1);

    // Used on an object it does not fit, off the panel, the held item stays.
    ASSERT_TRUE(inventory->clickHandle(Slot(0)));
    // The point (100, 100) is far from the slot at (212, 732) and the owner reports it as off the
    // panel. Unlike heldItemRelease(), this call leaves the item in hand after the text is shown.
    inventory->heldItemUse(&door, hxPoint(100, 100));
    EXPECT_EQ(Dialogue(), "The key breaks in the lock.");
    EXPECT_EQ(inventory->heldItemGet(), key);
}

TEST_F(InventoryTest, AMaskTakesTheHeldItemByItsSlotKey) {
    hxCInventoryObject* key = Item("INV-key-rusty_key", "rusty_key");
    // The last argument marks the pliers as an item to keep: a mask accepts them without using
    // them up, so their slot stays.
    hxCInventoryObject* pliers = Item("TLZ-tool-pliers", "pliers", true);
    hxCGUIInventory::itemAdd(key);
    hxCGUIInventory::itemAdd(pliers);
    EXPECT_FALSE(inventory->itemUse("rusty key")); // not held

    inventory->itemSelect("TLZ-tool-pliers");
    EXPECT_EQ(inventory->heldItemGet(), pliers);
    EXPECT_TRUE(inventory->itemUse("pliers"));
    EXPECT_EQ(inventory->slots.size(), 2u); // a tool stays in the bar
    EXPECT_FALSE(pliers->used);

    // Puts the pliers back on their own slot without a text, so that the key can be taken up next.
    inventory->heldItemRelease(nullptr, Slot(1), true);
    inventory->itemSelect("INV-key-rusty_key");
    // A mask names the last part of the item's name. A different key is refused and leaves the
    // item held, and a space matches an underscore: "rusty key" fits "rusty_key".
    EXPECT_FALSE(inventory->itemUse("rusty_nail"));
    EXPECT_TRUE(inventory->itemUse("rusty key"));
    ASSERT_EQ(inventory->slots.size(), 1u);
    EXPECT_EQ(inventory->slots[0]->object, pliers);
    EXPECT_TRUE(key->used);
    // With the key used up, the pliers close the gap and move from 272 to 212.
    EXPECT_FLOAT_EQ(inventory->slots[0]->iconSprite->posGet().x, 212.0f);
}

TEST_F(InventoryTest, ASelectedItemIsHeldAtThePointer) {
    Collect({"rusty_key", "rope"});
    // The place has to be set before the selection: itemSelect() takes no point, so the icon goes
    // to the pointer position in the game settings.
    game::GetGameSettings()->PointerPosition() = hxPoint(500, 300);
    inventory->itemSelect("INV-rope");
    ASSERT_NE(inventory->heldSlotGet(), nullptr);
    hxCGUIInventorySlot& slot = *inventory->heldSlotGet();
    EXPECT_EQ(slot.object->name, hxStr("INV-rope"));
    EXPECT_FLOAT_EQ(slot.iconSprite->posGet().x, 500.0f);
    EXPECT_FLOAT_EQ(slot.iconSprite->posGet().y, 300.0f);
    EXPECT_EQ(slot.iconSprite->engineSpriteGet()->GetLayer(), 2);
    // Away from a drop it is the bar icon itself that moves to the pointer; the separate held
    // picture stays hidden.
    EXPECT_FALSE(slot.heldSprite->visibleGet());
}

TEST_F(InventoryTest, SlotsFollowTheirOwnObjectsThroughARebuild) {
    // Two slots of one item, and a third item.
    hxCInventoryObject* first = Item("INV-key-rusty_key", "rusty_key");
    hxCInventoryObject* second = Item("INV-key-rusty_key", "rusty_key");
    hxCInventoryObject* rope = Item("INV-rope-rope", "rope");
    for (hxCInventoryObject* item : {first, second, rope})
        hxCGUIInventory::itemAdd(item);
    inventory->itemSelect("INV-rope-rope");

    // The rebuild makes new objects of the two keys only and deletes the old.
    hxCInventoryObject* newSecond = Item("INV-key-rusty_key", "rusty_key");
    hxCInventoryObject* newFirst = Item("INV-key-rusty_key", "rusty_key");
    newSecond->stateCopy(*second);
    newFirst->stateCopy(*first);
    // The rope is deleted without a replacement, so its slot has to go and nothing is held any
    // more. The keys' old objects can go too, since stateCopy() has already moved their slots to
    // the new ones.
    std::erase_if(items, [&](const auto& item) {
        return item.get() == first || item.get() == second || item.get() == rope;
    });
    ASSERT_EQ(inventory->slots.size(), 2u);
    EXPECT_EQ(inventory->slots[0]->object, newFirst);
    EXPECT_EQ(inventory->slots[1]->object, newSecond);
    EXPECT_EQ(inventory->heldItemGet(), nullptr);
    EXPECT_EQ(IconXs(), (std::vector<float>{212, 272}));
    // Two slots with two sprites each; the rope's pair has left the layer.
    EXPECT_EQ(layer->engineSpriteGet()->GetChildren().GetSize(), 4u);
    // Nothing points at a deleted object: every slot still works.
    inventory->itemSelect("INV-key-rusty_key");
    // Both slots answer to the selected name, and using the one in hand reads its object, which
    // has to be one of the new ones.
    EXPECT_TRUE(inventory->itemUse("rusty_key"));
}

// ---- the rollover ----------------------------------------------------------------------

TEST_F(InventoryTest, TheRolloverCentresTheNameOverTheIcon) {
    std::vector<hxCInventoryObject*> bar = Collect({"rusty_key", "rope"});
    bar[1]->displayName = "A length of rope";
    hxCGUIRollover& rollover = *inventory->rollover;
    EXPECT_FALSE(rollover.visibleGet());

    inventory->rolloverUpdate(Slot(1));
    EXPECT_TRUE(rollover.visibleGet());
    // Showing the name also asks the owner for the normal cursor, once for this one update.
    EXPECT_EQ(owner.normalCursors, 1);
    auto* view = dynamic_cast<hxCWindowQF*>(rollover.window.get());
    ASSERT_NE(view, nullptr);
    std::shared_ptr<hxIText> text = view->childGet("rolloverTxt")->hxTextFromWindow();
    EXPECT_EQ(text->textGet(), hxStr("A length of rope"));
    const hxRect b = text->renderedTextBoundsGet();
    const int32_t width = b.right - b.left;
    ASSERT_GT(width, 0);
    // The window is placed by its left edge, so half the text's width is taken off the icon's
    // centre: a text 90 wide starts at 272 - 45 = 227. Integer division drops the odd pixel.
    EXPECT_EQ(rollover.window->posGet().x, 272 - width / 2);
    // Both heights are measured from the icon's line at 732: the text window lies 90 above it and
    // the background 74 above it.
    EXPECT_EQ(rollover.window->posGet().y, 642);
    EXPECT_FLOAT_EQ(rollover.background->posGet().x, 272.0f);
    EXPECT_FLOAT_EQ(rollover.background->posGet().y, 658.0f);
    // The background is stretched to the text: its file is 180 wide, so a text 90 wide gives a
    // scale of 0.5.
    EXPECT_FLOAT_EQ(rollover.background->drawSpecGet()->engineSpecGet()->matrix.m[0][0], width / 180.0f);

    inventory->rolloverUpdate(hxPoint(700, 100));
    EXPECT_FALSE(rollover.visibleGet());
}

// ---- the bar's slide ---------------------------------------------------------------------

constexpr int kPanelW = 768;
constexpr int kPanelH = 128;
// How far the lowered panel sits below its raised place.
constexpr float kDrop = kPanelH * 0.5f - 12.0f;

class InventoryBarTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // A skip in the base SetUp() returns here without an inventory or an open renderer, so
        // nothing more may be built.
        if (IsSkipped()) return;
        AddPng("gui/panel_inv.png", kPanelW, kPanelH);
        AddPng("gui/panel.png", kPanelW, 100);
        barLayer = hxEngineFactoryGet()->spriteCreate();
        bar = std::make_unique<hxCGUIInventoryBar>(barLayer, &owner);
    }
    void TearDown() override {
        // The bar goes first, while the renderer and the installed inventory are still there.
        bar.reset();
        InventoryTest::TearDown();
    }
    float Height() { return barLayer->posGet().y; }
    // A frame at the game clock's ms with the pointer on or off the panel.
    void Frame(uint32_t clock, bool over) {
        // Needs timer to be set from OpenTimer() first. The clock value is absolute, so a slide
        // moves by the difference between frames. The pointer alone opens the bar here: the fake
        // owner's onPanel stays false throughout.
        timer->elapsed = clock;
        bar->pointer = over ? hxPoint(500, 766) : hxPoint(500, 300);
        bar->update();
    }
    // The bar's height at step s of a slide of 500 steps, one per millisecond: step 0 is fully
    // raised and step 250 is 26 pixels down. A settled lowered bar stands at step 499, the last
    // one, and not at the full 52.
    static float Lowered(uint32_t s) { return kDrop * float(s) / 500.0f; }

    std::shared_ptr<hxISprite> barLayer;
    std::unique_ptr<hxCGUIInventoryBar> bar;
    CTimer* timer = nullptr;
};

TEST_F(InventoryBarTest, ThePanelsStandAtTheBottomAndTheBarStartsLowered) {
    EXPECT_FLOAT_EQ(bar->invPanel->posGet().x, kPanelW * 0.5f + 128.0f);
    // The panel's place is its centre, so half its height is taken from the bottom line: 768 - 64
    // = 704.
    EXPECT_FLOAT_EQ(bar->invPanel->posGet().y, 768.0f - kPanelH * 0.5f);
    EXPECT_FLOAT_EQ(bar->plainPanel->posGet().x, kPanelW * 0.5f + 128.0f);
    EXPECT_FLOAT_EQ(bar->plainPanel->posGet().y, 768.0f - kPanelH * 0.5f);
    EXPECT_FLOAT_EQ(Height(), Lowered(499));

    // Without the "Timer" window nothing moves.
    bar->pointer = hxPoint(500, 766);
    bar->update();
    EXPECT_FLOAT_EQ(Height(), Lowered(499));
    EXPECT_FALSE(bar->open);
}

TEST_F(InventoryBarTest, TheBarRisesUnderThePointerAndTurnsBackMidway) {
    timer = OpenTimer();
    ASSERT_NE(timer, nullptr);
    // The game clock stands at 0 until the level starts: a slide begun then
    // still runs.
    Frame(0, true);
    EXPECT_TRUE(bar->open);
    EXPECT_FLOAT_EQ(Height(), Lowered(499));
    Frame(200, true);
    // The rise began at step 499 and 200 ms have passed, which leaves step 299, about 31 pixels
    // down.
    EXPECT_FLOAT_EQ(Height(), Lowered(299));

    // The pointer leaves during the rise: the bar sinks from where it stands.
    Frame(300, false);
    EXPECT_FALSE(bar->open);
    // After 300 ms of rising, the turn gives step 500 - 300 = 200, or 20.8 pixels down. The
    // sinking counts on from there, so 200 ms later it is at step 400 and there is no jump.
    EXPECT_FLOAT_EQ(Height(), Lowered(200));
    Frame(500, false);
    EXPECT_FLOAT_EQ(Height(), Lowered(400));
    // A late last frame settles at the end.
    Frame(900, false);
    // Counting on would give step 800; it is held at 499, and the slide ends.
    EXPECT_FLOAT_EQ(Height(), Lowered(499));
    EXPECT_FALSE(bar->sliding);

    Frame(1000, true);
    Frame(1700, true);
    // The rise started at 1000 and is 700 ms old, longer than a slide lasts, so it stops at
    // exactly 0.
    EXPECT_FLOAT_EQ(Height(), 0.0f);

    // While an item is held the bar stays as it is.
    hxCGUIInventory::itemAdd(Item("INV-rope-rope", "rope"));
    inventory->itemSelect("INV-rope-rope");
    Frame(1800, false);
    EXPECT_TRUE(bar->open);
    EXPECT_FLOAT_EQ(Height(), 0.0f);
}

// ---- a scene whose device is lost mid-level -------------------------------------------------

class InventorySceneTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        if (IsSkipped()) return;
        using mkscene::Shape;
        mkscene::Scene s;
        s.width = 64;
        s.height = 48;
        s.layers = {
            mkscene::ShapeLayer("Background", 0, 0, 64, 48, {40, 60, 80, 255}, Shape::Rectangle),
            mkscene::ShapeLayer("PCK-apple", 2, 2, 10, 10, {255, 0, 0, 255}, Shape::Rectangle),
            mkscene::ShapeLayer("INV-key-rusty_key", 20, 4, 8, 6, {0, 255, 0, 255}, Shape::Rectangle),
            mkscene::ShapeLayer("INV-rope-rope", 40, 4, 6, 6, {0, 0, 255, 255}, Shape::Rectangle),
            mkscene::ShapeLayer("PCK-box", 30, 30, 10, 10, {9, 9, 9, 255}, Shape::Rectangle),
        };
        const std::filesystem::path level = vfstest::FileLayerTest::root / "assets" / "find" / "lvl";
        std::filesystem::create_directories(level);
        std::string error;
        // The level has to be on disk before InitFileSystem() is called, and its name and path set
        // before the layers are read, since the scene is loaded through that file system.
        ASSERT_TRUE(mkscene::WritePsd(s, (level / "lvl.psd").string(), error)) << error;
        ZB50::InitFileSystem();
        AddPng("find/icons/rusty_key.png", kIconSize, kIconSize);
        AddPng("find/icons/rope.png", kIconSize, kIconSize);
        scene = std::make_unique<CPickableObjectGame>();
        scene->levelName = "lvl";
        scene->sceneFile = "find/lvl/lvl.psd";
        scene->ReadSceneLayers();
        scene->LoadState();
        scene->ShowSubScene(0);
    }
    void TearDown() override {
        // The finder and the slots both point into the scene's objects, so both let go before the
        // scene is destroyed. The inventory is null if the base set-up skipped the test.
        finder.reset();
        if (inventory) inventory->clear();
        scene.reset();
        InventoryTest::TearDown();
    }
    hxCInventoryObject* Listed(const char* name) {
        // Looks the item up afresh by name, so after a rebuild it gives the new object. Null comes
        // back if the name is missing or isn't an inventory item.
        return dynamic_cast<hxCInventoryObject*>(scene->objects->objectFindByName(name));
    }
    bool InList(const hxCPickableObject* object) {
        const auto& objects = scene->objects->objects;
        // Compares addresses only and never reads through the pointer, so it can be asked about an
        // object that may already be deleted.
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
    // What a lost device brings: the scene's textures are rebuilt.
    void LoseDevice() {
        // The listener is run once through a local task list, as the draw phase would run it. It
        // has to be taken out again because the scene keeps it after the list is gone.
        scene->textureListener = std::make_unique<CPickableObjectGame::CTextureListener>(scene.get());
        TTaskList resetTasks;
        resetTasks.Add(scene->textureListener.get());
        resetTasks.Run(kPhaseDraw);
        ASSERT_TRUE(resetTasks.Remove(scene->textureListener.get()));
    }

    std::unique_ptr<CPickableObjectGame> scene;
    std::unique_ptr<hxCHintFinder> finder;
};

TEST_F(InventorySceneTest, SlotsTheHeldItemAndHintsSurviveALostDevice) {
    for (const char* name : {"INV-key-rusty_key", "INV-rope-rope"}) {
        hxCInventoryObject* item = Listed(name);
        ASSERT_NE(item, nullptr) << name;
        item->found = true;
        hxCGUIInventory::itemAdd(item);
    }
    inventory->itemSelect("INV-rope-rope");
    finder =
        std::make_unique<hxCHintFinder>(scene->objects.get(), hxEngineFactoryGet()->spriteCreate(), nullptr);
    // A first hint puts one object into the finder's history before the loss, so there is an old
    // pointer that the rebuild has to replace.
    ASSERT_TRUE(finder->targetFind());
    ASSERT_EQ(finder->history.size(), 1u);

    LoseDevice();

    ASSERT_EQ(inventory->slots.size(), 2u);
    for (auto& slot : inventory->slots)
        EXPECT_TRUE(InList(slot->object)) << slot->object->name.c_str();
    // Listed() now finds the rebuilt objects, so equal pointers show that slot order and the held
    // item were carried over to them.
    EXPECT_EQ(inventory->slots[0]->object, Listed("INV-key-rusty_key"));
    ASSERT_NE(inventory->heldItemGet(), nullptr);
    EXPECT_EQ(inventory->heldItemGet(), Listed("INV-rope-rope"));
    EXPECT_TRUE(inventory->heldItemGet()->inBar);

    // Hints go on over the new objects.
    ASSERT_TRUE(finder->targetFind());
    for (hxCPickableObject* object : finder->history)
        EXPECT_TRUE(InList(object));
    // The held item is still used up by its mask, and a click still holds
    // the other one.
    EXPECT_TRUE(inventory->itemUse("rope"));
    // With the rope used up, the key in slot 0 is still at 212, and the click there picks it up.
    EXPECT_TRUE(Listed("INV-rope-rope")->used);
    EXPECT_TRUE(inventory->clickHandle(Slot(0)));
    EXPECT_EQ(inventory->heldItemGet(), Listed("INV-key-rusty_key"));
}

} // namespace
