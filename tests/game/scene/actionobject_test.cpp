/*
 * Checks how navigation arrows and sub-scene entrances take their behaviour from their layer names
 * and from the state of the scene around them. Names give an arrow's direction and decide whether
 * an entrance leads back; the current act picks an arrow's target. The object manager's list
 * decides whether an entrance still has something to lead to, so objects are added first, the
 * sub-scene ranges computed next, and the questions asked last. Warnings are caught with a log
 * capture, whose scope limits it to the calls under test.
 */
#include "game/scene/actionobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectfactory.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/sceneobjectfakes.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using scenefakes::FakeFxSprite;
using ZB50::test::LogCapture;

TEST(ActionObjectTest, ArrowsReadTheirDirectionFromTheTag) {
    struct Case {
        const char* layer;
        int32_t direction;
    };
    // The tag counts at the start of the name or after a scene or act prefix, as in
    // scn2-NAVSW-lane. After another word, as in door-NAVN-x, it gives no direction.
    const Case cases[] = {
        {"NAVN-x", hxCNavigationObject::kNorth},     {"NAVNE-gate", hxCNavigationObject::kNorthEast},
        {"NAVE-x", hxCNavigationObject::kEast},      {"NAVSE-x", hxCNavigationObject::kSouthEast},
        {"NAVS-x", hxCNavigationObject::kSouth},     {"NAVSW-x", hxCNavigationObject::kSouthWest},
        {"NAVW-x", hxCNavigationObject::kWest},      {"NAVNW-x", hxCNavigationObject::kNorthWest},
        {"NAVIN-door", hxCNavigationObject::kIn},    {"scn2-NAVSW-lane", hxCNavigationObject::kSouthWest},
        {"door-NAVN-x", hxCNavigationObject::kNone}, {"ACT2-NAVE-x", hxCNavigationObject::kEast},
    };
    for (const Case& c : cases) {
        hxCNavigationObject arrow(c.layer, nullptr, 0);
        EXPECT_EQ(arrow.direction, c.direction) << c.layer;
    }
}

TEST(ActionObjectTest, TargetsResolveByTheCurrentAct) {
    struct Case {
        const char* target;
        const char* act;
        const char* resolved;
        bool open;
    };
    // A digit before ACT names the act in which that entry applies. With street-1ACT2-2ACT3, act 1
    // leads to street-ACT2, act 2 to street-ACT3, and act 5, which has no entry, to plain street.
    // A suffix without a digit is kept as it stands, and a result ending in ACTX is closed.
    const Case cases[] = {
        {"street", "ACT2", "street", true},
        {"street-ACT2", "ACT2", "street-ACT2", true},
        {"street-1ACT2-2ACT3", "ACT2", "street-ACT3", true},
        {"street-1ACT2-2ACT3", "ACT1", "street-ACT2", true},
        {"street-1ACT2-2ACT3", "ACT5", "street", true},
        {"street-1ACTX-2ACT3", "ACT1", "street-ACTX", false},
        {"street-ACTX", "ACT1", "street-ACTX", false},
    };
    for (const Case& c : cases) {
        CPickableObjectGame scene;
        scene.act = c.act;
        hxCNavigationObject arrow("NAVE-street", &scene, 0);
        // Set by hand, so the case does not depend on how the layer name is read.
        arrow.target = c.target;
        EXPECT_STREQ(arrow.targetResolve().c_str(), c.resolved) << c.target << " in " << c.act;
        EXPECT_EQ(arrow.targetOpenGet(), c.open) << c.target << " in " << c.act;
    }
}

TEST(ActionObjectTest, AnArrowStaysInPlayWhenItLeadsNowhere) {
    CPickableObjectGame scene;
    hxCNavigationObject arrow("NAVE-street", &scene, 0);
    arrow.target = "street";
    // An open item list blocks the arrow quietly: the click is refused, but the target is not at
    // fault and no warning is due.
    scene.objects->subSceneHasList = true;
    {
        LogCapture log;
        EXPECT_FALSE(arrow.foundHandle(hxPoint(0, 0))); // an item list is open
        EXPECT_EQ(log.Count("Warning:"), 0) << log.Text();
    }
    scene.objects->subSceneHasList = false;
    arrow.target = "";
    {
        // A fresh capture, so the warning found here can only come from the arrow without a
        // target.
        LogCapture log;
        EXPECT_FALSE(arrow.foundHandle(hxPoint(0, 0)));
        EXPECT_TRUE(log.Contains("Warning: navigation \"NAVE-street\" has no target")) << log.Text();
    }
    arrow.target = "street";
    LogCapture log;
    EXPECT_TRUE(arrow.foundHandle(hxPoint(0, 0)));
    // The click is accepted, yet the arrow is not marked found, so it can be used again.
    EXPECT_FALSE(arrow.found);
}

TEST(ActionObjectTest, WaysBackAndTheirEffects) {
    struct Case {
        const char* layer;
        bool leadsBack;
    };
    // Sub-scene 0 leads back whatever follows it, and so does a name part beginning with back in
    // either case. SUB01 is not sub-scene 0, so the digits must be read as a whole.
    const Case cases[] = {
        {"SUB0-back", true}, {"SUB2-BACK_door", true}, {"SUB2-door", false},
        {"SUB01-x", false},  {"SUB0", true},
    };
    for (const Case& c : cases) {
        hxCActionObject entrance(c.layer, nullptr, 0);
        EXPECT_EQ(entrance.leadsBackGet(), c.leadsBack) << c.layer;
        entrance.resourcesLoad();
        // A way back gets no sparkle even after its resources are loaded. For other entrances
        // nothing is claimed, as the effect may depend on files.
        if (c.leadsBack) {
            EXPECT_EQ(entrance.popupFx, nullptr) << c.layer;
        }
    }

    // A hidden-object way back is found at load and never shown; SUBH0-exit is none.
    CPickableObjectGame scene;
    LogCapture log;
    // The found flag is already set when the factory returns, with no separate load call from the
    // test.
    auto back = CreateSceneObject("SUBH0", 0, &scene);
    auto exit = CreateSceneObject("SUBH0-exit", 0, &scene);
    auto backDoor = CreateSceneObject("SUBH3-BACK", 0, &scene);
    ASSERT_TRUE(back && exit && backDoor);
    EXPECT_TRUE(back->found);
    EXPECT_TRUE(backDoor->found);
    EXPECT_FALSE(exit->found);
}

TEST(ActionObjectTest, AnEntranceShowsWhileItsSubSceneHoldsSomethingToDo) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    list.layerObjectAdd("Background", 0);
    // The number after the name is the sub-scene the object lies in, while the digit in SUB2 is
    // the one it leads to. All three entrances lie in the main scene, 0.
    auto* two = static_cast<hxCActionObject*>(list.layerObjectAdd("SUB2-door", 0));
    auto* three = static_cast<hxCActionObject*>(list.layerObjectAdd("SUB3-door", 0));
    auto* zero = static_cast<hxCActionObject*>(list.layerObjectAdd("SUB0-x", 0));
    list.layerObjectAdd("Background", 1);
    list.layerObjectAdd("Background", 2);
    list.layerObjectAdd("PCK-plain", 2); // plain items of a close-up ask nothing
    list.layerObjectAdd("Background", 3);
    hxCPickableObject* key = list.layerObjectAdd("KEY-ring", 3);
    // Has to follow the last addition, because the ranges describe the finished list.
    list.subSceneRangeCompute();

    // Sub-scene 2 holds only a plain item, so its entrance is not offered and refuses to attach.
    // Sub-scene 3 holds a key, so its entrance is.
    EXPECT_FALSE(two->inCurrentSubSceneGet());
    EXPECT_FALSE(two->layerAttach(scene.sceneRoot, true, scene.act));
    EXPECT_TRUE(three->inCurrentSubSceneGet());
    EXPECT_FALSE(two->pendingSubSceneGet(2));
    EXPECT_TRUE(three->pendingSubSceneGet(2));
    // The same entrance answers true for 2 but false for 3, the sub-scene it leads to itself.
    EXPECT_FALSE(three->pendingSubSceneGet(3));
    EXPECT_FALSE(zero->pendingSubSceneGet(0));
    // With the key found, sub-scene 3 has nothing left to do and its entrance drops out without
    // the ranges being computed again.
    key->found = true;
    EXPECT_FALSE(three->inCurrentSubSceneGet());
    EXPECT_FALSE(three->pendingSubSceneGet(2));

    // Using an entrance never finds it.
    LogCapture log;
    // The click returns false but still records the use, so callers cannot take the result as a
    // sign that nothing happened.
    EXPECT_FALSE(three->foundHandle(hxPoint(0, 0)));
    EXPECT_TRUE(three->used);
    EXPECT_FALSE(three->found);
}

TEST(ActionObjectTest, TheSparkleTrailsTheEntrance) {
    CPickableObjectGame scene;
    hxCActionObject entrance("SUB1-door", &scene, 0);
    entrance.spriteSet(hxEngineFactoryGet()->spriteCreate());
    entrance.sprite->posSet(hxV3d(40, 30, 1));
    // The test keeps a share of the effect to read its draw count and position after each update.
    auto fx = std::make_shared<FakeFxSprite>();
    entrance.popupFx = fx;
    entrance.update(); // not attached
    EXPECT_EQ(fx->draws, 0);
    // Drawing needs the entrance attached and not yet found. The first update drew nothing, this
    // one draws once at the sprite's place, and the one after found is set adds no draw.
    entrance.attached = true;
    entrance.update();
    EXPECT_EQ(fx->draws, 1);
    EXPECT_EQ(fx->position.x, 40);
    EXPECT_EQ(fx->position.y, 30);
    entrance.found = true;
    entrance.update();
    EXPECT_EQ(fx->draws, 1);
}

} // namespace
