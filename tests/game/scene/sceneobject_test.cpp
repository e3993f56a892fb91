/*
 * Checks how backgrounds and masks answer to the act, to attaching, to other masks being completed
 * and to clicks with an inventory item in hand. Layers added through a scene's list get their
 * class from the tag in their name, then a fresh sprite. The tests call the objects directly and
 * read back flags, sprite visibility and what the fake bar recorded. That bar installs itself on
 * construction and removes itself on destruction, so it has to exist before foundHandle is called.
 */
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/sceneobjectfakes.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using scenefakes::FakeFxSprite;
using scenefakes::FakeInventoryBar;

std::shared_ptr<hxISprite> NewSprite() {
    return hxEngineFactoryGet()->spriteCreate();
}

// The list picks the class from the layer's tag, so a tag that leads to another class fails the
// cast, is reported with the layer name and gives null. The list keeps ownership: the pointer is
// good only as long as the scene.
template <class T> T* Add(CPickableObjectGame& scene, const char* layer) {
    auto* object = dynamic_cast<T*>(scene.objects->layerObjectAdd(layer, 0));
    EXPECT_NE(object, nullptr) << layer;
    if (object != nullptr) object->spriteSet(NewSprite());
    return object;
}

TEST(SceneObjectTest, TargetActsNameTheActsABackgroundShowsIn) {
    struct Case {
        const char* targetActs;
        const char* act;
        bool match;
    };
    // Names are joined by hyphens and compared as whole act names. "ACT2" must not show in
    // "ACT12", and "ACT1-ACT10" must still find "ACT10" although its first name is the beginning
    // of the wanted one.
    const Case cases[] = {
        {"ACT2-ACT3", "ACT1", false}, {"ACT2-ACT3", "ACT2", true},   {"ACT2-ACT3", "ACT3", true},
        {"ACT2-ACT3", "ACT4", false}, {"ACT2", "ACT2", true},        {"ACT2", "ACT12", false},
        {"ACT10", "ACT10", true},     {"ACT1-ACT10", "ACT10", true},
    };
    for (const Case& c : cases) {
        CPickableObjectGame scene;
        scene.act = c.act;
        hxCSceneObject background("Background", &scene, 0);
        background.targetActs = c.targetActs;
        EXPECT_EQ(background.targetActMatch(), c.match) << c.targetActs << " in " << c.act;
    }
}

TEST(SceneObjectTest, AListMaskLosesTheNamesOfDoneMasksAndHidesWhenNoneRemain) {
    CPickableObjectGame scene;
    auto* mask = Add<hxCPrerequisteListMaskObject>(scene, "MSK-curtain");
    auto* door = Add<hxCPrerequisteInventoryMaskObject>(scene, "PRE-key-door");
    auto* gate = Add<hxCPrerequisteInventoryMaskObject>(scene, "PRE-key-gate");
    auto* plainGate = Add<hxCPickableObject>(scene, "PCK-gate");
    // The names run together without a separator. "door" and "gate" are the last parts of the two
    // PRE layers above. The text has to be set before the attach, because a mask with no triggers
    // refuses it.
    mask->triggers = "doorgate";

    EXPECT_TRUE(mask->layerAttach(scene.sceneRoot, false, scene.act));
    EXPECT_TRUE(mask->attached);

    mask->triggerDone(plainGate); // only prerequisite masks count
    EXPECT_STREQ(mask->triggers.c_str(), "doorgate");
    mask->triggerDone(door);
    EXPECT_STREQ(mask->triggers.c_str(), "gate");
    EXPECT_TRUE(mask->sprite->visibleGet());
    mask->triggerDone(door); // already gone: nothing changes
    EXPECT_STREQ(mask->triggers.c_str(), "gate");
    mask->triggerDone(gate);
    EXPECT_TRUE(mask->triggers.IsEmpty());
    EXPECT_FALSE(mask->sprite->visibleGet());

    // Only the first occurrence leaves.
    mask->triggers = "doordoor";
    mask->triggerDone(door);
    EXPECT_STREQ(mask->triggers.c_str(), "door");

    // Without triggers the mask is never attached, and it stays hidden
    // across a save and a load.
    hxCPrerequisteListMaskObject empty("MSK-veil", &scene, 0);
    empty.spriteSet(NewSprite());
    EXPECT_FALSE(empty.layerAttach(scene.sceneRoot, true, scene.act));
    hxStr text;
    empty.recordWrite(text);
    hxCPrerequisteListMaskObject loaded("MSK-veil", &scene, 0);
    loaded.spriteSet(NewSprite());
    // Filled beforehand so that the check shows the load clearing the list: an empty list must
    // come back as empty and not leave the old text in place.
    loaded.triggers = "lock";
    loaded.stateLoad(text);
    EXPECT_TRUE(loaded.triggers.IsEmpty());
    EXPECT_FALSE(loaded.sprite->visibleGet());
}

TEST(SceneObjectTest, TheRequiredItemMatchesTheSlotKeyWithBlanksOrUnderscores) {
    struct Case {
        const char* mask;
        const char* required;
        const char* item;
        bool fits;
    };
    // The required name lies between the PRE tag and the last hyphen, with underscores read as
    // blanks: "PRE-a-b-c" gives "a-b". With no last part, as in "PRE-key", the whole rest is the
    // name. The item offers what follows its second hyphen, so "INV-x-a-b" fits "a-b".
    const Case cases[] = {
        {"PRE-rusty_key-door", "rusty key", "INV-tools-rusty_key", true},
        {"PRE-rusty_key-door", "rusty key", "INV-tools-rusty_nail", false},
        {"ACT2-PRE-old_lamp-shelf", "old lamp", "INV-light-old_lamp", true},
        {"PRE-key", "key", "INV-tools-key", true},
        {"PRE-a-b-c", "a-b", "INV-x-a-b", true},
    };
    for (const Case& c : cases) {
        hxCPrerequisteInventoryMaskObject mask(c.mask, nullptr, 0);
        EXPECT_STREQ(RequiredItemGet(mask).c_str(), c.required) << c.mask;
        hxCInventoryObject item(c.item, nullptr, 0, false);
        EXPECT_EQ(ItemKeysMatch(RequiredItemGet(mask), SlotKeyGet(item)), c.fits) << c.mask << " " << c.item;
    }
}

TEST(SceneObjectTest, APrerequisiteMaskTakesOnlyItsItem) {
    CPickableObjectGame scene;
    FakeInventoryBar bar;
    auto* mask = Add<hxCPrerequisteInventoryMaskObject>(scene, "PRE-rusty_key-door");
    hxCInventoryObject nail("INV-tools-rusty_nail", &scene, 0, false);
    hxCInventoryObject key("TLZ-tools-rusty_key", &scene, 0, true);

    // Nothing held, then the wrong item: the hint, and the mask stays.
    EXPECT_FALSE(mask->foundHandle(hxPoint(1, 1)));
    bar.held = &nail;
    EXPECT_FALSE(mask->foundHandle(hxPoint(1, 1)));
    // One hint for the empty hand and one for the wrong item; the second click must not be
    // swallowed.
    ASSERT_EQ(bar.hints.size(), 2u);
    EXPECT_FALSE(mask->found);
    EXPECT_TRUE(mask->sprite->visibleGet());
    EXPECT_EQ(bar.asked.back(), "rusty key");

    // The kept item goes back to the bar; no effect next to the scene: done at once.
    bar.held = &key;
    EXPECT_TRUE(mask->foundHandle(hxPoint(1, 1)));
    EXPECT_TRUE(mask->found);
    EXPECT_FALSE(mask->sprite->visibleGet());
    // Stops the test here if nothing was released, since the next line reads element 0.
    ASSERT_EQ(bar.released.size(), 1u);
    EXPECT_EQ(bar.released[0], &key);
    EXPECT_TRUE(bar.releasedQuiet);
}

TEST(SceneObjectTest, AMaskWithARunningEffectLeavesPlayWhenTheEffectEnds) {
    CPickableObjectGame scene;
    FakeInventoryBar bar;
    hxCInventoryObject key("INV-tools-rusty_key", &scene, 0, false);
    bar.held = &key;
    auto* mask = Add<hxCPrerequisteInventoryMaskObject>(scene, "PRE-rusty_key-door");
    auto fx = std::make_shared<FakeFxSprite>();
    // The effect has to be in place before the click. Without one the mask completes inside
    // foundHandle, as in the test above.
    mask->fxSprite = fx;

    // The click hides the mask at once but reports no find yet; found is set later by update, once
    // the effect says it is done.
    EXPECT_FALSE(mask->foundHandle(hxPoint(1, 1)));
    EXPECT_FALSE(mask->sprite->visibleGet());
    EXPECT_FALSE(mask->found);
    EXPECT_TRUE(bar.released.empty()); // an item without keep is used up
    mask->update();
    EXPECT_EQ(fx->draws, 1);
    EXPECT_TRUE(scene.objects->inPlayGet(mask));
    fx->done = true;
    // The end of the effect is noticed by polling in update, which then marks the mask found and
    // takes it out of play.
    mask->update();
    EXPECT_TRUE(mask->found);
    EXPECT_FALSE(scene.objects->inPlayGet(mask));
    mask->update(); // found: nothing more is drawn
    // The update that ended the effect still drew it, so the count is 1 + 1 = 2, and the third
    // update adds nothing.
    EXPECT_EQ(fx->draws, 2);
}

TEST(SceneObjectTest, ADisabledMaskSwitchesItsObjectsOnAndStaysShown) {
    CPickableObjectGame scene;
    FakeInventoryBar bar;
    hxCInventoryObject key("INV-tools-iron_key", &scene, 0, false);
    // The middle part names the item, the last part the objects to switch on. "iron_gate" reaches
    // "REQ-iron gate" despite the blank, but not "REQ-wooden gate".
    auto* mask = Add<hxCPrerequisteDisabledInventoryMaskObject>(scene, "PRD-iron_key-iron_gate");
    auto* gate = Add<hxCPickableObject>(scene, "REQ-iron gate");
    auto* other = Add<hxCPickableObject>(scene, "REQ-wooden gate");
    gate->active = other->active = false;
    EXPECT_TRUE(mask->layerAttach(scene.sceneRoot, false, scene.act));
    EXPECT_TRUE(mask->attached);

    bar.held = &key;
    EXPECT_FALSE(mask->foundHandle(hxPoint(1, 1))); // never counts as a find
    EXPECT_TRUE(mask->found);
    EXPECT_TRUE(mask->sprite->visibleGet());
    EXPECT_TRUE(gate->active);
    // Switching on also attaches the gate to the scene, so it is live without a new pass over the
    // sub-scene.
    EXPECT_TRUE(gate->attached);
    EXPECT_FALSE(other->active);

    // Attached again after a change of sub-scene: shown, not live.
    mask->attached = false;
    // The flag was cleared by hand, so its staying false is the work of this call: a completed
    // mask returns true for being shown but no longer takes part.
    EXPECT_TRUE(mask->layerAttach(scene.sceneRoot, false, scene.act));
    EXPECT_FALSE(mask->attached);
    // An inactive mask that was never completed is not shown.
    hxCPrerequisteDisabledInventoryMaskObject off("PRD-key-x", &scene, 0);
    off.active = false;
    EXPECT_FALSE(off.layerAttach(scene.sceneRoot, false, scene.act));
}

} // namespace
