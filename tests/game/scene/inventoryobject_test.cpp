/*
 * Checks inventory items without a running level: how two parts combine, where icons are looked
 * up, what goes into the progress record and how items enter the bar. An item's layer name drives
 * much of this, as it holds a tag, a group and one or more parts. Combining changes combinedName
 * and, where one is set, the icon path, while the layer name stays the key to the item's saved
 * state. A fake bar records slots and rebinds, and has to exist before an item can be added to it.
 */
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/userprogress.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/sceneobjectfakes.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using scenefakes::FakeInventoryBar;

// Two items combine when they share a group and one's part begins the other's pair, whichever of
// them is asked. The result is the part left over: oil with oil-wick gives wick.
TEST(InventoryObjectTest, ItemsOfOneGroupCombineIntoWhatIsLeft) {
    // result is the text expected in the output string, which a refusal has to leave as it was.
    struct Case {
        const char* a;
        const char* b;
        bool combine;
        const char* result;
    };
    const Case cases[] = {
        {"INV-lamp-oil", "INV-lamp-oil-wick", true, "wick"},
        {"INV-lamp-oil-wick", "INV-lamp-oil", true, "wick"},
        {"INV-rope-rope", "INV-rope-rope-hook", true, "hook"},
        {"INV-lamp-oil", "INV-lamp-wick", false, "unchanged"},
        {"INV-lamp-oil", "INV-rope-oil-wick", false, "unchanged"},
        // A "g" group names no result: refused.
        {"INV-gears-cog", "INV-gears-cog-wheel", false, "unchanged"},
        {"INV-gears-cog", "INV-gears-spring", false, "unchanged"},
    };
    for (const Case& c : cases) {
        hxCInventoryObject a(c.a, nullptr, 0, false), b(c.b, nullptr, 0, false);
        // A marker value, so that a refused pair that still writes a result is caught.
        hxStr out("unchanged");
        EXPECT_EQ(a.combineNameGet(b, out), c.combine) << c.a << " + " << c.b;
        EXPECT_STREQ(out.c_str(), c.result) << c.a << " + " << c.b;
    }

    // The combination renames the item and moves its icon beside the old one.
    hxCInventoryObject oil("INV-lamp-oil", nullptr, 0, false);
    // The tag and group stay and the part is replaced. With no icon path set there is nothing to
    // move, so the path stays empty and the icon is found through the new name.
    oil.combineApply("wick");
    EXPECT_STREQ(oil.combinedName.c_str(), "INV-lamp-wick");
    EXPECT_TRUE(oil.iconPath.IsEmpty());
    EXPECT_STREQ(SlotKeyGet(oil).c_str(), "wick");
    oil.iconPath = "find/icons/oil";
    // The folder is kept and the last piece replaced, with the space in the name turned into an
    // underscore.
    oil.combineApply("oil wick");
    EXPECT_STREQ(oil.iconPath.c_str(), "find/icons/oil_wick");
    // A carried item differs here: its empty path is filled with the result itself.
    hxCRestoredInventoryObject carried("INV-lamp-oil", nullptr, false, "");
    carried.combineApply("wick");
    EXPECT_STREQ(carried.iconPath.c_str(), "wick");
}

// Uses the file layer because the choice of folder depends on which files exist.
class InventoryIconTest : public vfstest::FileLayerTest {};

TEST_F(InventoryIconTest, IconsComeFromTheSharedFolderOrBesideTheScene) {
    Write("assets/find/icons/rusty_key.png", "png");
    Write("assets/find/icons/rusty_keyB.png", "png");
    ZB50::InitFileSystem();
    CPickableObjectGame scene;
    // The scene's folder, find/cellar, is where an icon is taken from when the shared folder has
    // none.
    scene.sceneFile = "find/cellar/cellar.psd";
    // icon is null for a layer that is not an inventory object; held is the path of the picture
    // for the cursor, the icon's name with "B" added.
    struct Case {
        const char* layer;
        const char* icon;
        const char* held;
    };
    // The files written above cover rusty_key alone. old_nail and brass_key exist in neither
    // folder, so the path beside the scene is returned without a file behind it.
    const Case cases[] = {
        {"INV-key-rusty_key", "find/icons/rusty_key", "find/icons/rusty_keyB"},
        {"INV-key-old_nail", "find/cellar/old_nail", "find/cellar/old_nailB"},
        // The key item, no inventory object, finds its held icon the same way.
        {"KEY-rusty_key", nullptr, "find/icons/rusty_keyB"},
        {"KEY-brass_key", nullptr, "find/cellar/brass_keyB"},
    };
    for (const Case& c : cases) {
        if (c.icon != nullptr) {
            hxCInventoryObject item(c.layer, &scene, 0, false);
            hxStr icon;
            item.iconPathGet(icon);
            EXPECT_STREQ(icon.c_str(), c.icon) << c.layer;
        }
        // A plain pickable object is enough for the held icon, which depends on the layer name and
        // the scene.
        hxCPickableObject object(c.layer, &scene, 0);
        EXPECT_STREQ(hxCInventoryObject::iconBPathGet(object).c_str(), c.held) << c.layer;
    }
    // A combination's icon follows its new name; a set icon path wins.
    hxCInventoryObject item("INV-key-old_nail", &scene, 0, false);
    item.combinedName = "INV-key-rusty_key";
    hxStr icon;
    item.iconPathGet(icon);
    EXPECT_STREQ(icon.c_str(), "find/icons/rusty_key");
    item.iconPath = "elsewhere/nail";
    item.iconPathGet(icon);
    EXPECT_STREQ(icon.c_str(), "elsewhere/nail");
}

TEST(InventoryObjectTest, ProgressEntriesCarryItemsInTheBarOrOnTheirWayThere) {
    // combinedName is empty for an item that was not combined; written tells whether the record
    // gets an entry.
    struct Case {
        const char* layer;
        bool keep, found, inBar, used;
        const char* combinedName;
        bool written;
    };
    // found and not used decides: an item still on its way is saved so that it isn't lost, while
    // inBar without found is not enough.
    const Case cases[] = {
        {"INV-key-brass", false, true, true, false, "", true},
        {"INV-key-brass", false, true, true, true, "", false}, // used up
        {"INV-key-brass", false, true, false, false, "", true}, // found, still flying to the bar
        {"INV-key-brass", false, false, true, false, "", false},
        {"TLZ-tool-saw", true, true, true, false, "", true},
        {"INV-lamp-oil", false, true, true, false, "INV-lamp-wick", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        TUserProgress progress;
        hxCInventoryObject item(c.layer, nullptr, 0, c.keep);
        item.found = c.found;
        item.inBar = c.inBar;
        item.used = c.used;
        item.combinedName = c.combinedName;
        item.iconPath = "find/icons/item";
        item.progressSave(progress);
        if (!c.written) {
            EXPECT_TRUE(progress.GetItems().empty());
            // The lookups below need an entry to exist.
            continue;
        }
        // The entry is keyed by icon path and holds the layer name, even for a combined item; its
        // flag holds keep.
        EXPECT_STREQ(progress.GetItemValue("find/icons/item").c_str(), item.name.c_str());
        EXPECT_STREQ(progress.GetItemFlags().at("find/icons/item").c_str(),
                     c.keep ? TUserProgress::kFlagTrue : TUserProgress::kFlagFalse);
        // A combined item adds a second entry under its layer name plus a suffix, here
        // "INV-lamp-oilcombinedName" with the value "INV-lamp-wick".
        const hxStr combinedKey = item.name + "combinedName";
        EXPECT_EQ(progress.GetItems().count(combinedKey), c.combinedName[0] != '\0' ? 1u : 0u);
        if (c.combinedName[0] != '\0') {
            EXPECT_STREQ(progress.GetItemValue(combinedKey).c_str(), c.combinedName);
        }
    }

    // A carried item writes itself while not used, found or not.
    TUserProgress progress;
    hxCRestoredInventoryObject carried("INV-key-gold", nullptr, true, "find/icons/gold");
    carried.used = true;
    carried.progressSave(progress);
    EXPECT_TRUE(progress.GetItems().empty());
    carried.used = false;
    carried.progressSave(progress);
    EXPECT_STREQ(progress.GetItemValue("find/icons/gold").c_str(), "INV-key-gold");
}

TEST(InventoryObjectTest, TheBarTakesItemsAndFollowsCopies) {
    CPickableObjectGame scene;
    hxCInventoryObject key("INV-key-brass", &scene, 0, false);
    hxCGUIInventory::itemAdd(&key); // no GUI: nothing
    EXPECT_FALSE(key.inBar);

    // Creating the bar is enough for the static itemAdd() to reach it; the same call did nothing
    // before.
    FakeInventoryBar bar;
    hxCGUIInventory::itemAdd(&key);
    EXPECT_TRUE(key.inBar);
    ASSERT_EQ(bar.slots.size(), 1u);

    // A copy takes the flags it should and the bar's slot.
    key.found = true;
    key.used = true;
    key.iconPath = "find/icons/brass";
    key.combinedName = "INV-key-gold";
    // Built with keep set where the original has it clear, to show that stateCopy() leaves keep
    // alone.
    hxCInventoryObject copy("INV-key-brass", &scene, 0, true);
    copy.stateCopy(key);
    EXPECT_TRUE(copy.found && copy.used && copy.inBar);
    EXPECT_TRUE(copy.keep); // from its own tag
    EXPECT_STREQ(copy.iconPath.c_str(), "find/icons/brass");
    EXPECT_STREQ(copy.combinedName.c_str(), "INV-key-gold");
    // The slot is handed over, not added: the bar holds two items only after the next one is
    // restored.
    ASSERT_EQ(bar.rebound.size(), 1u);
    EXPECT_EQ(bar.rebound[0], &copy);

    // Restored into the bar from the progress record.
    hxCInventoryObject found("INV-key-silver", &scene, 0, false);
    // barRestore() hides the item's picture in the scene, so the item needs a sprite for that to
    // be checked.
    found.spriteSet(hxEngineFactoryGet()->spriteCreate());
    // Starts out as used and already in the bar, to show that restoring clears the one and adds a
    // slot despite the other.
    found.found = found.inBar = found.used = true;
    found.barRestore("find/icons/silver");
    EXPECT_STREQ(found.iconPath.c_str(), "find/icons/silver");
    EXPECT_FALSE(found.used);
    EXPECT_FALSE(found.sprite->visibleGet());
    EXPECT_EQ(bar.slots.size(), 2u);

    // The constructor alone marks the item found and puts it in the bar, with no call to itemAdd()
    // or barRestore().
    hxCRestoredInventoryObject carried("TLZ-tool-saw", &scene, true, "find/icons/saw");
    EXPECT_TRUE(carried.found && carried.inBar && carried.keep);
    EXPECT_FALSE(carried.used);
    EXPECT_EQ(bar.slots.size(), 3u);
    EXPECT_EQ(bar.slots.back(), &carried);
    hxStr icon;
    carried.iconPathGet(icon);
    EXPECT_STREQ(icon.c_str(), "find/icons/saw");
}

} // namespace
