/*
 * Pins down which class is made from the tag in a layer name, and the flags and class constants
 * that follow from that choice. Tables of names go through CreateSceneObject without a scene, and
 * each result is compared by exact type or by its answers. The closing test goes through a scene's
 * list instead, where a name that makes no object must add nothing.
 */
#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectfactory.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialobject.h"

#include <gtest/gtest.h>
#include <typeindex>
#include <typeinfo>

namespace {

// No type: the factory makes no object.
struct Made {
    const char* layer;
    const std::type_info* type;
};

TEST(SceneObjectFactoryTest, TheFirstTagInTableOrderDecides) {
    // The place of a tag in the name does not decide: "PCK-TUT-apple" and "TUT-PCK-apple" both
    // give a tutorial object. Tags that begin alike must stay apart, as SUBH2 and SUB2, BNSL and
    // BNS, or TOTL and TOT do. "TNAVE-arrow" makes nothing although it contains NAVE, and
    // "pck-cup" shows that case counts.
    const Made cases[] = {
        {"Background2", &typeid(hxCSceneObject)},
        {"ACT1-PCK-Background_cup", &typeid(hxCSceneObject)},
        {"TUT-PCK-apple", &typeid(hxCTutorialObject)},
        {"PCK-TUT-apple", &typeid(hxCTutorialObject)},
        {"TUTW-arrow", &typeid(hxCTutorialObject)},
        {"PCK-KEY-ring", &typeid(hxCPickableObject)},
        {"-ACT2-PCK-vase", &typeid(hxCPickableObject)},
        {"REQ-rope", &typeid(hxCRequiredObject)},
        {"KEY-INV-ring", &typeid(hxCKeyObject)},
        {"INV-key-rusty", &typeid(hxCInventoryObject)},
        {"TLZ-tool-saw", &typeid(hxCInventoryObject)},
        {"PRE-lock", &typeid(hxCPrerequisteInventoryMaskObject)},
        {"PRD-lock", &typeid(hxCPrerequisteDisabledInventoryMaskObject)},
        {"MSG-note", &typeid(hxCMessageObject)},
        {"HOT-spot", &typeid(hxCNonListPickableObject)},
        {"MSK-curtain", &typeid(hxCPrerequisteListMaskObject)},
        {"TNAVE-arrow", nullptr},
        {"NAVE-arrow", &typeid(hxCNavigationObject)},
        {"NAVIN-door", &typeid(hxCNavigationObject)},
        {"SUBH2-door", &typeid(hxCHOGObject)},
        {"SUB2-door", &typeid(hxCActionObject)},
        {"SUBWAY-sign", &typeid(hxCActionObject)},
        {"TOG-lamp", &typeid(hxCHOGToggleObject)},
        {"BNSL-EMP-coin", &typeid(hxCBonusObject)},
        {"BNS-coin", &typeid(hxCBonusNonListObject)},
        {"EMP-slot", &typeid(hxCEmptySceneObject)},
        {"TOTL-treat_bag", &typeid(hxCTrickOrTreatListObject)},
        {"TOT-bag", &typeid(hxCTrickOrTreatObject)},
        {"pck-cup", nullptr},
        {"sky", nullptr},
        {"", nullptr},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.layer);
        std::unique_ptr<hxCPickableObject> object = CreateSceneObject(c.layer, 3, nullptr);
        if (c.type == nullptr) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        // On a reference to a polymorphic object typeid gives the dynamic type. The comparison is
        // therefore exact, and a class derived from the expected one fails, which a dynamic_cast
        // would let pass.
        const hxCPickableObject& made = *object;
        EXPECT_EQ(std::type_index(typeid(made)), std::type_index(*c.type));
        EXPECT_EQ(object->subScene, 3);
        // Plain backgrounds are excused from the tag check; an object of another class has to
        // recognise the layer name it was made from.
        EXPECT_TRUE(object->tagMatch(c.layer) || typeid(made) == typeid(hxCSceneObject));
    }
}

TEST(SceneObjectFactoryTest, ItemsTakeTheirKeepFlagFromTheTag) {
    auto loose = CreateSceneObject("INV-key-rusty", 0, nullptr);
    auto kept = CreateSceneObject("TLZ-tool-saw", 0, nullptr);
    ASSERT_TRUE(loose && kept);
    // A cast to a reference throws when the class is wrong, so a wrong type fails the test instead
    // of giving a null pointer to read through.
    EXPECT_FALSE(dynamic_cast<hxCInventoryObject&>(*loose).keep);
    EXPECT_TRUE(dynamic_cast<hxCInventoryObject&>(*kept).keep);
}

TEST(SceneObjectFactoryTest, AWayBackOfAHiddenObjectCloseUpIsFoundAtOnce) {
    // Both spellings of a way back, the target number 0 and the label BACK, lie in sub-scene 1 and
    // start out found. "SUBH1-chest" lies in sub-scene 0 and leads into the close-up, so it starts
    // unfound.
    auto back = CreateSceneObject("SUBH0", 1, nullptr);
    auto labelled = CreateSceneObject("SUBH1-BACK", 1, nullptr);
    auto entrance = CreateSceneObject("SUBH1-chest", 0, nullptr);
    ASSERT_TRUE(back && labelled && entrance);
    EXPECT_TRUE(back->found);
    EXPECT_TRUE(labelled->found);
    EXPECT_FALSE(entrance->found);
}

TEST(SceneObjectFactoryTest, TagFamilies) {
    struct Case {
        const char* layer;
        bool pck, tut, tnav, nav;
    };
    // "TNAVSW-x" answers to both navigation tests because NAVSW is contained in it. "NAV-x" has no
    // direction and answers to neither, and "scn-NAVIN-x" shows that the tag need not come first.
    const Case cases[] = {
        {"PCK-cup", true, false, false, false},     {"TUTS-x", false, true, false, false},
        {"TNAVSW-x", false, false, true, true},     {"NAVSW-x", false, false, false, true},
        {"scn-NAVIN-x", false, false, false, true}, {"NAV-x", false, false, false, false},
        {"tut-x", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(LayerHasPckTag(c.layer), c.pck);
        EXPECT_EQ(LayerHasTutTag(c.layer), c.tut);
        EXPECT_EQ(LayerHasTnavTag(c.layer), c.tnav);
        EXPECT_EQ(LayerHasNavTag(c.layer), c.nav);
    }
}

TEST(SceneObjectFactoryTest, ClassConstantsOfTheFamily) {
    struct Case {
        const char* layer;
        bool inList, pending, hintable;
    };
    // The three answers vary independently, so none can stand in for another: "PRE-lock" is
    // hintable without being in the list, and "BNSL-coin" is in the list and hintable without
    // being pending.
    const Case cases[] = {
        {"PCK-cup", true, true, true},       {"Background", false, true, false},
        {"MSK-curtain", false, true, false}, {"PRE-lock", false, true, true},
        {"PRD-lock", false, true, true},     {"SUB1-door", false, true, false},
        {"SUBH1-door", false, true, true},   {"NAVN-gate", false, true, false},
        {"INV-key-rusty", true, true, true}, {"BNSL-coin", true, false, true},
        {"BNS-coin", false, true, false},    {"HOT-spot", false, true, false},
        {"KEY-ring", true, true, true},      {"MSG-note", false, true, false},
        {"TUT-apple", false, true, false},   {"REQ-rope", true, true, true},
        {"TOG-lamp", false, true, false},    {"EMP-slot", true, true, true},
        {"TOTL-bag", true, false, true},     {"TOT-bag", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        auto object = CreateSceneObject(c.layer, 0, nullptr);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->inListGet(), c.inList);
        EXPECT_EQ(object->pendingGet(), c.pending);
        EXPECT_EQ(object->hintableGet(), c.hintable);
        // Wrapped in std::string to compare the text and not the pointers. Being plain matters
        // elsewhere: the random pool takes in only plain objects.
        EXPECT_EQ(object->isPlainGet(), std::string(c.layer) == "PCK-cup");
    }
    // The two classes the factory does not make.
    hxCInventoryObject live("INV-key-rusty", nullptr, 0, false);
    live.iconPath = "find/icons/rusty";
    hxCRestoredInventoryObject restored(live);
    EXPECT_FALSE(restored.inListGet()); // it has an icon path
    EXPECT_FALSE(restored.pendingGet());
    EXPECT_FALSE(restored.hintableGet());
    hxCMovingObject piece("PCK-piece", nullptr, 0);
    EXPECT_TRUE(piece.inListGet() && piece.pendingGet() && piece.hintableGet());
    // A moving piece gives the same three answers as a PCK object but is not plain, so code that
    // asks for plain objects passes it by.
    EXPECT_FALSE(piece.isPlainGet());

    // An item in the bar stays pending once found.
    hxCInventoryObject item("INV-key-rusty", nullptr, 0, false);
    item.found = true;
    EXPECT_FALSE(item.pendingGet());
    item.inBar = true;
    EXPECT_TRUE(item.pendingGet());
}

TEST(SceneObjectFactoryTest, TheListAppendsWhatTheFactoryMakes) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    EXPECT_NE(list.layerObjectAdd("Background", 0), nullptr);
    EXPECT_EQ(list.layerObjectAdd("TNAVE-arrow", 0), nullptr);
    EXPECT_EQ(list.layerObjectAdd("sky", 0), nullptr);
    hxCPickableObject* cup = list.layerObjectAdd("PCK-cup", 0);
    // Four names went in, but "TNAVE-arrow" and "sky" returned null, so two objects remain and no
    // null entry is stored.
    ASSERT_EQ(list.objects.size(), 2u);
    EXPECT_EQ(list.objects.back(), cup);
    EXPECT_EQ(cup->scene, &scene);
}

} // namespace
