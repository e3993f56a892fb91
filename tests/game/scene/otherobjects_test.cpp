/*
 * Drives single scene objects by hand, with no level played: a test builds an object from a layer
 * name, gives it a sprite and perhaps a fake effect, then calls foundHandle, update or postDraw
 * itself in the order a click and the following frames would. The results are read from the
 * object's own fields, from the fakes, or from a scene's object list. Two pieces of state outlive
 * a single object, the static pickup action and the engine's random generator, so tests set them
 * explicitly before relying on them.
 */
#include "engine/platform/random.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/sceneobjectfakes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using scenefakes::FakeFxSprite;
using scenefakes::FakeInventoryBar;

// The depth of 1 matters to the bonus test, which expects the same z in the position handed to the
// action.
std::shared_ptr<hxISprite> SpriteAt(float x, float y) {
    std::shared_ptr<hxISprite> sprite = hxEngineFactoryGet()->spriteCreate();
    sprite->posSet(hxV3d(x, y, 1));
    return sprite;
}

// Keeps every object it is called with but only the latest position.
struct RecordingAction : hxCBonusNonListObject::FncBonusAction {
    void operator()(hxCPickableObject* object, const hxV3d& position) override {
        picked.push_back(object);
        at = position;
    }
    std::vector<hxCPickableObject*> picked;
    hxV3d at;
};

// The pickup action is a static slot held per class, so installing one for the loose items must
// not make a listed item call it.
TEST(OtherObjectsTest, BonusItemsCallTheActionOfTheirOwnClass) {
    // No action installed: hidden and found, nothing else.
    hxCBonusObject listed("BNSL-coin", nullptr, 0);
    listed.spriteSet(SpriteAt(12, 34));
    EXPECT_TRUE(listed.foundHandle(hxPoint(12, 34)));
    EXPECT_TRUE(listed.found);
    EXPECT_FALSE(listed.sprite->visibleGet());

    RecordingAction action;
    hxCBonusNonListObject::pickupAction = &action;
    hxCBonusObject other("BNSL-ring", nullptr, 0);
    other.spriteSet(SpriteAt(1, 2));
    EXPECT_TRUE(other.foundHandle(hxPoint(1, 2))); // the listed class's slot is still empty
    EXPECT_TRUE(action.picked.empty());
    hxCBonusNonListObject loose("BNS-gem", nullptr, 0);
    loose.spriteSet(SpriteAt(5, 6));
    EXPECT_TRUE(loose.foundHandle(hxPoint(5, 6)));
    // Cleared before the assertions because the action is a local of this test: a failing ASSERT
    // returns at once and would leave the static pointer dangling.
    hxCBonusNonListObject::pickupAction = nullptr;
    ASSERT_EQ(action.picked.size(), 1u);
    EXPECT_EQ(action.picked[0], &loose);
    EXPECT_EQ(action.at.x, 5);
    EXPECT_EQ(action.at.y, 6);
    EXPECT_EQ(action.at.z, 1.0f);
}

TEST(OtherObjectsTest, AMessageSpotShowsItsTipEveryTime) {
    FakeInventoryBar bar;
    hxCMessageObject spot("MSG-old_sign", nullptr, 0);
    EXPECT_FALSE(spot.foundHandle(hxPoint(0, 0)));
    EXPECT_FALSE(spot.foundHandle(hxPoint(0, 0)));
    EXPECT_EQ(bar.hints.size(), 2u);
    EXPECT_FALSE(spot.found);
}

// With an effect attached, the click only hides the sprite and returns false; the find waits for
// an update that sees the effect done.
TEST(OtherObjectsTest, AHotSpotLeavesPlayWhenItsEffectEnds) {
    CPickableObjectGame scene;
    auto* spot = static_cast<hxCNonListPickableObject*>(scene.objects->layerObjectAdd("HOT-chimney", 0));
    spot->spriteSet(SpriteAt(0, 0));
    auto fx = std::make_shared<FakeFxSprite>();
    // The test keeps its own reference to the effect so that it can end it later through the done
    // flag.
    spot->fxSprite = fx;
    EXPECT_FALSE(spot->foundHandle(hxPoint(0, 0)));
    EXPECT_FALSE(spot->sprite->visibleGet());
    EXPECT_FALSE(spot->found);
    spot->update();
    EXPECT_TRUE(scene.objects->inPlayGet(spot));
    fx->done = true;
    spot->update();
    EXPECT_TRUE(spot->found);
    EXPECT_TRUE(spot->leadsBackGet());
    EXPECT_FALSE(scene.objects->inPlayGet(spot));
    // Still in the list: update and post-draw keep reaching it.
    EXPECT_EQ(scene.objects->objects.size(), 1u);

    // Without effects the spot is found at the click.
    hxCNonListPickableObject plain("HOT-door", &scene, 0);
    EXPECT_TRUE(plain.foundHandle(hxPoint(0, 0)));
    EXPECT_TRUE(plain.found);
}

// The number is a random draw modulo 5 plus the class's first number, giving 0 to 4 for TOTL and 1
// to 5 for TOT. A draw of 7, for instance, gives trick2 for TOTL-bag and trick3 for TOT-treat_bag.
TEST(OtherObjectsTest, TrickOrTreatEffectsAreNumberedByClass) {
    struct Case {
        const char* layer;
        const char* base;
        uint32_t first;
    };
    const Case cases[] = {
        {"TOTL-treat_bag", "fx/tricks/treat", 0},
        {"TOTL-bag", "fx/tricks/trick", 0},
        {"TOT-treat_bag", "fx/tricks/trick", 1}, // the cursor decides, not the name
    };
    for (const Case& c : cases) {
        std::unique_ptr<hxCTrickOrTreatListObject> object;
        if (std::string(c.layer).rfind("TOTL-", 0) == 0)
            object = std::make_unique<hxCTrickOrTreatListObject>(c.layer, nullptr, 0);
        else
            object = std::make_unique<hxCTrickOrTreatObject>(c.layer, nullptr, 0);
        ZB50::EngineRandom().Seed(99);
        std::vector<uint32_t> draws;
        for (int i = 0; i < 20; ++i)
            draws.push_back(ZB50::EngineRandom().Next());
        // The same seed replays the recorded draws, which holds only while effectNameGet takes
        // exactly one draw per name.
        ZB50::EngineRandom().Seed(99);
        for (uint32_t draw : draws) {
            hxStr name;
            object->effectNameGet(name);
            EXPECT_EQ(std::string(name.c_str()), c.base + std::to_string(draw % 5 + c.first)) << c.layer;
        }
    }
}

// The find hides the item's sprite, yet postDraw goes on drawing the effect at the place where the
// sprite stood.
TEST(OtherObjectsTest, TrickOrTreatEffectsKeepDrawingAfterTheFind) {
    hxCTrickOrTreatListObject item("TOTL-treat_bag", nullptr, 0);
    item.spriteSet(SpriteAt(20, 30));
    auto fx = std::make_shared<FakeFxSprite>();
    item.fxSprite = fx;
    EXPECT_TRUE(item.foundHandle(hxPoint(20, 30)));
    EXPECT_TRUE(item.found);
    EXPECT_FALSE(item.sprite->visibleGet());
    item.postDraw();
    item.postDraw();
    EXPECT_EQ(fx->draws, 2);
    EXPECT_EQ(fx->position.x, 20);
    EXPECT_EQ(fx->position.y, 30);
}

// The tile is handed to the caller as a unique_ptr and the scene's object list stays empty. Its
// tag matches another name with the same PCK prefix.
TEST(OtherObjectsTest, MovingTilesStayOutOfTheList) {
    CPickableObjectGame scene;
    std::unique_ptr<hxCMovingObject> tile = hxCSceneObjectManager::movingObjectAdd("PCK-tile3", &scene);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->subScene, 0);
    EXPECT_TRUE(tile->live);
    EXPECT_EQ(tile->goalPos.x, 0);
    EXPECT_EQ(tile->sparePos.y, 0);
    EXPECT_TRUE(tile->tagMatch("PCK-x"));
    EXPECT_TRUE(scene.objects->objects.empty());
}

} // namespace
