/*
 * Exercises the list that owns a scene's objects: random picks, order, sub-scene ranges,
 * attaching, hit tests, acts, saving and rebuilding. Objects stand in layer order, and in a scene
 * with several sub-scenes each run opens with its Background. subSceneRangeCompute turns
 * currentSubScene into rangeBegin and rangeEnd, so it has to run after each change and before
 * those bounds are used. Tests that need no picture work on the bare list, while a fixture adds
 * sprites on generated textures for hit tests and attaching. Tests whose outcome could hang on a
 * random pick seed the engine's shared generator first.
 */
#include "engine/graphics/texture.h"
#include "engine/platform/random.h"
#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/randomitempool.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxctextureqf.h"
#include "helix/hxiwindowstyle.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using namespace ZB50::testing;

std::vector<std::string> Names(const hxCSceneObjectManager& list) {
    std::vector<std::string> names;
    for (const hxCPickableObject* object : list.objects)
        names.push_back(object->name.c_str());
    return names;
}

// Searching backwards from position 0 can match only at the start, so "ACT2-REQ-rope" does not
// count for the prefix "REQ-".
int ActiveCount(const hxCSceneObjectManager& list, const char* prefix) {
    int n = 0;
    for (const hxCPickableObject* object : list.objects)
        if (object->active && std::string(object->name.c_str()).rfind(prefix, 0) == 0) ++n;
    return n;
}

// ---- the list without sprites ----------------------------------------------------------------

TEST(SceneObjectManagerTest, RandomListItemsKeepTheCountOfDifferentItems) {
    struct Case {
        int32_t randomObjectCount;
        int plainGroups;
        // Follows from the other two: the wanted count less the two fixed items, limited by the
        // groups there are. For 5 and 6 groups, 5 - 2 = 3 stay; for 2 nothing is left over; for 10
        // and 3 groups, 8 are wanted but only 3 exist.
        int keptGroups;
    };
    // Two fixed list items (a key and a required object) in each case.
    const Case cases[] = {{5, 6, 3}, {2, 6, 0}, {10, 3, 3}, {3, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.randomObjectCount);
        // How many groups stay does not depend on the seed, but which ones do does, so a fixed
        // seed makes a failure repeatable.
        EngineRandom().Seed(5489);
        CPickableObjectGame scene;
        hxCSceneObjectManager& list = *scene.objects;
        list.layerObjectAdd("Background", 0);
        list.layerObjectAdd("KEY-ring", 0);
        list.layerObjectAdd("REQ-rope", 0);
        for (int g = 0; g < c.plainGroups; ++g) {
            list.layerObjectAdd(TString::Format("PCK-item%d", g), 0);
            // A second layer of the same item joins its group.
            list.layerObjectAdd(TString::Format("PCK-x-item%d", g), 0);
        }
        // The pool is given iterators counted from rangeBegin and rangeEnd, so the range has to be
        // computed after the last layer is added.
        list.subSceneRangeCompute();
        hxCRandomItemPool& pool = *scene.randomPool;
        pool.poolFill(list.objects.begin() + list.rangeBegin, list.objects.begin() + list.rangeEnd);
        EXPECT_EQ(pool.groupCountGet(), size_t(c.plainGroups));
        // Begins one past the background. After the pool has taken the plain items this pass
        // counts just the key and the rope, and that 2 is then subtracted from the wanted number.
        const uint16_t fixed = list.rangeAttach(list.rangeBegin + 1, scene.act, scene.sceneRoot, true);
        EXPECT_EQ(fixed, 2);
        pool.groupsPick(c.randomObjectCount - fixed);
        // Picking empties the pool, including the groups that were not chosen, so nothing is
        // carried over to a later pick.
        EXPECT_EQ(pool.groupCountGet(), 0u);
        // Two layers per kept item. Background, key and rope fill the first three places, so the
        // layers of item g stand at 3 + 2g and 4 + 2g, which the loop below relies on.
        EXPECT_EQ(ActiveCount(list, "PCK-"), 2 * c.keptGroups);
        // Both layers of an item share its fate.
        for (int g = 0; g < c.plainGroups; ++g)
            EXPECT_EQ(list.objects[3 + 2 * g]->active, list.objects[4 + 2 * g]->active) << g;
        EXPECT_EQ(ActiveCount(list, "KEY-") + ActiveCount(list, "REQ-"), 2);
    }
}

TEST(SceneObjectManagerTest, TheSameSeedKeepsTheSameItems) {
    std::vector<bool> runs[2];
    for (auto& run : runs) {
        // Seeded again for each run because the generator is shared: the draws of the first run
        // would otherwise move the starting point of the second.
        EngineRandom().Seed(77);
        CPickableObjectGame scene;
        hxCSceneObjectManager& list = *scene.objects;
        for (int g = 0; g < 8; ++g)
            list.layerObjectAdd(TString::Format("PCK-item%d", g), 0);
        scene.randomPool->poolFill(list.objects.begin(), list.objects.end());
        scene.randomPool->groupsPick(3);
        for (hxCPickableObject* object : list.objects)
            run.push_back(object->active);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(SceneObjectManagerTest, PoolFillSwitchesOffFoundPlainItems) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    hxCPickableObject* found = list.layerObjectAdd("PCK-cup", 0);
    hxCPickableObject* key = list.layerObjectAdd("KEY-ring", 0);
    list.layerObjectAdd("PCK-box", 0);
    found->found = true;
    key->found = true;
    scene.randomPool->poolFill(list.objects.begin(), list.objects.end());
    EXPECT_FALSE(found->active);
    EXPECT_TRUE(key->active); // only plain objects are pooled
    // Just the box is pooled: the cup is already found and the key is not plain.
    EXPECT_EQ(scene.randomPool->groupCountGet(), 1u);
    // Picking none is a valid request and switches the box off too, so no plain item is left
    // active.
    scene.randomPool->groupsPick(0);
    EXPECT_EQ(ActiveCount(list, "PCK-"), 0);
}

TEST(SceneObjectManagerTest, EntrancesDecideWhichSubScenesHaveLists) {
    struct Case {
        std::vector<const char*> layers;
        std::vector<int32_t> entrances, lists;
    };
    // Numbers are kept in list order, and SUBWAY has none, so it adds nothing. Only SUBH entrances
    // make a sub-scene a list one: SUBH2 and SUB3 give entrances 2 and 3 but the single list 2.
    // With no SUBH entrance, sub-scene 0 takes the list and is added to the entrances too, as
    // "SUB1-drawer" shows with 1 and 0.
    const Case cases[] = {
        {{"Background", "PCK-cup"}, {0}, {0}},
        {{"SUBH2-chest", "SUB3-drawer", "SUBWAY-sign"}, {2, 3}, {2}},
        {{"SUB1-drawer"}, {1, 0}, {0}},
        {{"SUBH1-chest", "SUB0-back"}, {1, 0}, {1}},
    };
    for (const Case& c : cases) {
        CPickableObjectGame scene;
        for (const char* layer : c.layers)
            scene.objects->layerObjectAdd(layer, 0);
        scene.objects->entrancesCollect();
        EXPECT_EQ(scene.objects->entranceSubScenes, c.entrances) << c.layers[0];
        EXPECT_EQ(scene.objects->listSubScenes, c.lists) << c.layers[0];
    }
    // An inactive entrance does not count.
    CPickableObjectGame scene;
    // Switched off, the chest leaves the scene without a SUBH entrance, so the list falls back to
    // sub-scene 0.
    scene.objects->layerObjectAdd("SUBH2-chest", 0)->active = false;
    scene.objects->entrancesCollect();
    EXPECT_EQ(scene.objects->listSubScenes, std::vector<int32_t>{0});
}

TEST(SceneObjectManagerTest, ReorderingAndStepping) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    hxCPickableObject* a = list.layerObjectAdd("PCK-a", 0);
    list.layerObjectAdd("KEY-k", 0);
    hxCPickableObject* b = list.layerObjectAdd("PCK-b", 0);
    hxCPickableObject* c = list.layerObjectAdd("PCK-c", 0);
    list.objectAppend(a); // listed twice

    // The top is the end of the list. The move takes out both entries of the object before adding
    // one, so a, k, b, c, a becomes k, b, c, a.
    list.objectMoveToTop(a);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"KEY-k", "PCK-b", "PCK-c", "PCK-a"}));
    list.objectMoveToBottom(c);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"PCK-c", "KEY-k", "PCK-b", "PCK-a"}));
    EXPECT_EQ(list.lastObjectGet(), a);

    // Only plain objects are stepped to; the search wraps round.
    EXPECT_EQ(list.nextObjectGet(c), b);
    EXPECT_EQ(list.nextObjectGet(b), a);
    EXPECT_EQ(list.nextObjectGet(a), c);
    hxCPickableObject stranger("PCK-s", nullptr, 0);
    // An object that is not in the list has no place to step from, so the answer is null and not
    // the first plain object.
    EXPECT_EQ(list.nextObjectGet(&stranger), nullptr);
    list.objectMoveToTop(&stranger); // not ours: the list does not take it
    // The second entry of PCK-a is gone and the stranger was not added. The list deletes what it
    // holds, so taking in an object from the stack would end in a wrong delete.
    EXPECT_EQ(list.objects.size(), 4u);

    CPickableObjectGame lonely;
    hxCPickableObject* only = lonely.objects->layerObjectAdd("PCK-only", 0);
    // With a single plain object the search comes full circle and returns the starting object, so
    // callers must not expect null here.
    EXPECT_EQ(lonely.objects->nextObjectGet(only), only);
    EXPECT_EQ(list.objectFindByName("KEY-k"), list.objects[1]);
    // The whole name has to match; the beginning of one is not enough.
    EXPECT_EQ(list.objectFindByName("KEY"), nullptr);
}

TEST(SceneObjectManagerTest, CountsAndRemainingItems) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    list.layerObjectAdd("Background", 0);
    hxCPickableObject* cup = list.layerObjectAdd("PCK-cup", 0);
    hxCPickableObject* key = list.layerObjectAdd("KEY-ring", 0);
    list.layerObjectAdd("SUB1-door", 0);
    list.layerObjectAdd("MSG-note", 0);
    list.layerObjectAdd("EMP-slot", 0);
    list.layerObjectAdd("ACT2-REQ-rope", 0);
    // The background, the entrance and the note are not list items. The act plays no part in this
    // count: the rope is included although it belongs to ACT2.
    EXPECT_EQ(list.playableCount(false), 4); // cup, key, slot, rope
    key->found = true;
    // With true, found objects are left out: 4 - 1 = 3.
    EXPECT_EQ(list.playableCount(true), 3);

    list.entrancesCollect();
    // The second argument lets plain items count. With false the cup is passed over, the key is
    // already found and the empty slot is not offered, so the answer is null until the act becomes
    // the rope's ACT2.
    EXPECT_EQ(list.firstRemainingFind(&scene, true), cup);
    EXPECT_EQ(list.firstRemainingFind(&scene, false), nullptr); // the rope is in another act
    scene.act = "ACT2";
    EXPECT_EQ(list.firstRemainingFind(&scene, false), list.objects.back());
    // Taking the cup out of play makes the search go on to the rope even when plain items count.
    list.EraseObject(cup);
    EXPECT_EQ(list.firstRemainingFind(&scene, true), list.objects.back());
}

// ---- a scene of sprites on generated textures ---------------------------------------------

class SceneObjectSceneTest : public TextureFiles<GlRendererTest> {
protected:
    void SetUp() override {
        TextureFiles<GlRendererTest>::SetUp();
        // A skip in the base set-up does not end this function by itself. Returning here leaves
        // the scene null, which the reset in TearDown accepts.
        if (IsSkipped()) return;
        scene = std::make_unique<CPickableObjectGame>();
        scene->tutorial = std::make_unique<hxCTutorialManager>();
    }
    void TearDown() override {
        // The scene goes first because its sprites hold textures, which should be released while
        // the base fixture is still set up.
        scene.reset();
        TextureFiles<GlRendererTest>::TearDown();
    }

    // An opaque square of the side centred at (x, y).
    static std::shared_ptr<hxISprite> Square(int side, float x, float y) {
        TTexturePtr texture = TTexture::Create(side, side, true, kBlankPlain);
        hxCTextureQF wrapper(texture);
        // Four bytes per pixel, so a side of 10 needs 10 * 10 * 4 = 400. With all bytes at 0xFF
        // the order of the channels does not matter and the alpha is full everywhere, which leaves
        // no holes for a hit test.
        std::vector<uint8_t> opaque(size_t(side * side * 4), 0xFF);
        wrapper.createFromABGRData(opaque.data());
        auto sprite = std::make_shared<hxCSpriteQF>(0, texture);
        sprite->posSet(hxV3d(x, y, 1.0f));
        return sprite;
    }
    hxCPickableObject* Layer(const char* name, uint16_t subScene, float x, float y) {
        hxCPickableObject* object = scene->objects->layerObjectAdd(name, subScene);
        // EXPECT reports but carries on, and ASSERT cannot be used in a function that returns a
        // value, hence the null test on the next line.
        EXPECT_NE(object, nullptr) << name;
        if (object == nullptr) return nullptr;
        object->spriteSet(Square(10, x, y));
        // Set to the sprite's own position so that a new object counts as being at home; the
        // shuffle and the match by place both depend on it.
        object->homePos = hxV3d(x, y, 1.0f);
        return object;
    }
    // Background, A, B and an entrance; Background, C, D.
    void BuildScene() {
        // Sub-scene 0 takes places 0 to 3 and sub-scene 1 places 4 to 6. The squares have a side
        // of 10, so the apple covers about 5 to 15 and the box 9 to 19 on both axes. They overlap
        // around (12, 12), where the box lies on top because it was added later.
        Layer("Background", 0, 32, 24);
        a = Layer("PCK-apple", 0, 10, 10);
        b = Layer("PCK-box", 0, 14, 14);
        door = Layer("SUB1-door", 0, 40, 40);
        Layer("Background", 1, 32, 24);
        c = Layer("PCK-cup", 1, 10, 10);
        d = Layer("PCK-dish", 1, 50, 30);
    }
    void Attach() {
        hxCSceneObjectManager& list = *scene->objects;
        // The order matters: the range must fit currentSubScene, and sprites linked by an earlier
        // pass are taken off before new ones go on. The + 1 below leaves the background out of the
        // attach.
        list.subSceneRangeCompute();
        list.spritesDetach(scene->sceneRoot);
        list.rangeAttach(list.subSceneStart(list.currentSubScene) + 1, scene->act, scene->sceneRoot, false);
    }

    std::unique_ptr<CPickableObjectGame> scene;
    // Borrowed from the scene's list, which deletes the objects. Each BuildScene points them at
    // the newly added layers.
    hxCPickableObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *door = nullptr;
};

TEST_F(SceneObjectSceneTest, EachSubSceneRunsFromItsOwnBackground) {
    BuildScene();
    hxCSceneObjectManager& list = *scene->objects;
    list.subSceneRangeCompute();
    EXPECT_EQ(list.rangeBegin, 0u);
    EXPECT_EQ(list.rangeEnd, 4u);
    list.currentSubScene = 1;
    list.subSceneRangeCompute();
    EXPECT_EQ(list.rangeBegin, 4u);
    EXPECT_EQ(list.rangeEnd, 7u);
    EXPECT_EQ(list.subSceneStart(1), 4u);
    list.currentSubScene = 2; // no such sub-scene: an empty range at the end
    list.subSceneRangeCompute();
    EXPECT_EQ(list.rangeBegin, 7u);
    EXPECT_EQ(list.rangeEnd, 7u);

    // Sub-scene 1 holds pending plain items only while it is a list
    // sub-scene; its entrance shows while the close-up has something to do.
    EXPECT_FALSE(list.subSceneAnyMatch(ObjectPendingTest, 1, scene->act));
    list.currentSubScene = 0;
    Attach();
    // The door is active but leads to sub-scene 1, where the check above found nothing pending, so
    // the attach leaves it out.
    EXPECT_FALSE(door->attached);
}

TEST_F(SceneObjectSceneTest, TheTopMostObjectTakesTheClick) {
    BuildScene();
    Attach();
    EXPECT_TRUE(a->attached && b->attached);
    EXPECT_FALSE(c->attached); // sub-scene 1 is not shown

    EXPECT_EQ(scene->FindObjectAt(hxPoint(12, 12)), b); // A and B overlap
    EXPECT_EQ(scene->FindObjectAt(hxPoint(7, 7)), a);
    EXPECT_EQ(scene->FindObjectAt(hxPoint(60, 5)), nullptr);
    EXPECT_EQ(scene->FindObjectAt(hxPoint(32, 24)), nullptr); // the background never takes it
    // While the level is completing no object is offered, not even where two of them overlap.
    scene->levelCompleting = true;
    EXPECT_EQ(scene->FindObjectAt(hxPoint(12, 12)), nullptr);
    scene->levelCompleting = false;

    // An inactive object without a leading "-" is shown but not live.
    a->active = false;
    // Cleared by hand so that the flag read after the next attach comes from that attach and not
    // from the first one.
    a->attached = false;
    scene->objects->spritesDetach(scene->sceneRoot);
    EXPECT_TRUE(a->layerAttach(scene->sceneRoot, false, scene->act));
    EXPECT_TRUE(a->sprite->linkedInGet());
    EXPECT_FALSE(a->attached);
    // Hit tests go by attached and not by what is drawn, so a linked sprite alone does not take
    // the click.
    EXPECT_EQ(scene->FindObjectAt(hxPoint(7, 7)), nullptr);
}

TEST_F(SceneObjectSceneTest, AnErasedFoundObjectIsNotHitButStillSaved) {
    BuildScene();
    Attach();
    hxCPickableObject* picked = scene->FindObjectAt(hxPoint(12, 12));
    ASSERT_EQ(picked, b);
    // Sets the found flag that the saved record below has to show; erasing alone is not what marks
    // an object as found.
    ASSERT_TRUE(picked->TryFind(hxPoint(12, 12)));
    scene->objects->EraseObject(picked);
    EXPECT_FALSE(b->sprite->visibleGet());
    // With the box out of play the click at the same point goes through to the apple under it.
    EXPECT_EQ(scene->FindObjectAt(hxPoint(12, 12)), a);
    EXPECT_FALSE(scene->objects->inPlayGet(b));

    hxStr text;
    scene->objects->stateWrite(text);
    // The record holds the name, the active flag, the found flag and End. The box is therefore
    // still active and now found, although it can no longer be hit.
    EXPECT_NE(std::string(text.c_str()).find("PCK-box 1 1End "), std::string::npos) << text.c_str();
    EXPECT_EQ(scene->objects->objects.size(), 7u); // still owned, deleted with the list

    // Update and post-draw still reach it: a walk over a list that an
    // update erases from stays whole.
    scene->objects->objectsUpdate();
    scene->objects->objectsPostDraw();
}

TEST_F(SceneObjectSceneTest, AFoundCloseUpItemStaysOffWhenTheCloseUpOpensAgain) {
    BuildScene();
    hxCSceneObjectManager& list = *scene->objects;
    list.currentSubScene = 1;
    list.subSceneRangeCompute();
    // As a saved state restores it: found, still active, its sprite new.
    c->found = true;
    // Makes sure the sprite is visible beforehand, so its absence after the next call is due to
    // the found flag and not to an earlier hiding.
    ASSERT_TRUE(c->sprite->visibleGet());
    list.rangeSpritesSet(scene->sceneRoot, true);
    EXPECT_FALSE(c->sprite->linkedInGet());
    EXPECT_TRUE(d->sprite->linkedInGet());
    EXPECT_FALSE(a->sprite->linkedInGet()); // another sub-scene's

    // With false the same call unlinks the sprites of the range and also clears attached, so the
    // dish is neither drawn nor hit.
    list.rangeSpritesSet(scene->sceneRoot, false);
    EXPECT_FALSE(d->sprite->linkedInGet());
    EXPECT_FALSE(d->attached);
}

TEST_F(SceneObjectSceneTest, ARebuildTakesTheOldStateByIndexOrByPlace) {
    BuildScene();
    Attach();
    b->found = true;
    b->rotation = 1.5f;
    hxCSceneObjectManager::TObjectList old;
    // Moves the objects out and unlinks their sprites. From here the test owns them and has to
    // delete them itself, as it does at the end.
    scene->objects->objectsTakeAll(old, scene->sceneRoot);
    EXPECT_TRUE(scene->objects->objects.empty());
    EXPECT_FALSE(b->sprite->linkedInGet());

    // The new scene has one layer more than the old: it keeps a fresh state.
    BuildScene();
    Layer("PCK-extra", 1, 5, 5)->found = false;
    // With the first flag false the partners share an index. BuildScene has set the pointers anew,
    // so b is the new box at index 2 and takes the state of the old one. The extra layer at index
    // 7 has no partner among the seven old objects.
    scene->objects->stateCopyFrom(old, false, true);
    EXPECT_TRUE(b->found);
    EXPECT_FLOAT_EQ(b->rotation, 1.5f);
    EXPECT_FALSE(scene->objects->objects.back()->found);

    // By place: the partner with the same display text and home.
    hxCPickableObject* oldBox = old[2];
    for (hxCPickableObject* object : scene->objects->objects)
        object->found = false;
    // Moves each old entry up by one. By index the new box would now meet the old apple, which is
    // not found, so only the match by place can give it the found flag.
    old.push_front(old[2]); // order no longer matters
    scene->objects->stateCopyFrom(old, true, false);
    EXPECT_TRUE(b->found);
    EXPECT_FALSE(a->found);
    // Drops the doubled entry before the loop below, which would otherwise delete the old box
    // twice.
    old.pop_front();
    ASSERT_EQ(old[2], oldBox);
    for (hxCPickableObject* object : old)
        delete object;
}

TEST_F(SceneObjectSceneTest, ShuffleExchangesPositionsAndLeavesAStuckPieceAlone) {
    BuildScene();
    hxCSceneObjectManager& list = *scene->objects;
    EngineRandom().Seed(11);
    const hxCColour tint(1.0f, 0.5f, 0.5f, 1.0f);
    // Pieces must not land on their own home.
    auto nearHome = [](hxCPickableObject* o, const hxV3d& p) {
        // Returning true rejects the position for that piece.
        return o->homePos.x == p.x && o->homePos.y == p.y;
    };
    // The end is exclusive: places 1 to 3 hold the apple, the box and the door, and the background
    // at 0 stays out. The three homes differ, so an arrangement with no piece at home exists.
    list.positionsShuffle(1, 4, tint, nearHome);
    for (hxCPickableObject* piece : {a, b, door}) {
        EXPECT_FALSE(piece->atHomeGet()) << piece->name.c_str();
        EXPECT_FLOAT_EQ(piece->colourGet().g, 0.5f);
    }
    // A single piece has no partner but itself: it stays, and the shuffle ends.
    list.positionsShuffle(5, 6, tint, [](hxCPickableObject*, const hxV3d&) { return true; });
    // Place 5 holds only the cup, and the predicate rejects every position. A shuffle that tried
    // until one was accepted would not return.
    EXPECT_TRUE(c->atHomeGet());
}

} // namespace

namespace {

// A style of fixed texts; every other key is missing.
class TextStyle : public hxIWindowStyle {
public:
    std::map<std::string, std::string> texts;
    hxStr stringGet(const hxStr& key) override {
        auto it = texts.find(key.c_str());
        return it == texts.end() ? hxStr() : hxStr(it->second.c_str());
    }
    // Numbers come out of the same map of texts, so a test sets them as strings, like the "1" for
    // forcedEmptyScene.
    int32_t intGet(const hxStr& key) override { return stringGet(key).ToInt(); }
};

TEST(SceneObjectManagerTest, StylePassesAndActRefreshes) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    // The static casts rest on the class the factory picks for each tag; changing a tag here
    // without its cast would go unnoticed by the compiler.
    auto* hall = static_cast<hxCSceneObject*>(list.layerObjectAdd("Background_hall", 0));
    auto* mask = static_cast<hxCPrerequisteListMaskObject*>(list.layerObjectAdd("MSK-old_curtain", 0));
    auto* gate = static_cast<hxCNavigationObject*>(list.layerObjectAdd("NAVN-iron_gate", 0));
    auto* door = static_cast<hxCNavigationObject*>(list.layerObjectAdd("NAVIN-door", 0));
    TextStyle style;
    // The classes look up their text under different keys. The background uses its whole name, the
    // mask its name after the tag with underscores turned into blanks, and the navigation objects
    // the part after the tag with underscores kept.
    style.texts = {{"Background_hall", "ACT2-ACT3"},
                   {"old curtain", "lockkey"},
                   {"iron_gate", "street-1ACT2-2ACTX"},
                   {"door", "attic"},
                   {"forcedEmptyScene", "1"}};
    list.styleRead(style);
    list.forcedEmptySceneRead(style);
    EXPECT_TRUE(list.forcedEmpty);
    EXPECT_STREQ(hall->targetActs.c_str(), "ACT2-ACT3");
    EXPECT_STREQ(mask->triggers.c_str(), "lockkey");
    EXPECT_TRUE(mask->targetActs.IsEmpty()); // only plain backgrounds read target acts
    EXPECT_EQ(gate->direction, hxCNavigationObject::kNorth);
    EXPECT_EQ(door->direction, hxCNavigationObject::kIn);

    struct Case {
        const char* act;
        bool hallShown;
        const char* gateTarget;
        bool gateOpen;
    };
    // The gate's text "street-1ACT2-2ACTX" is a place followed by one entry per act number. ACT1
    // picks "1ACT2" and gives "street-ACT2", ACT2 picks "2ACTX", which closes the gate, and ACT3
    // has no entry and keeps the bare "street".
    const Case cases[] = {
        {"ACT1", false, "street-ACT2", true},
        {"ACT2", true, "street-ACTX", false},
        {"ACT3", true, "street", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.act);
        scene.act = c.act;
        // Both refreshes take the act from the scene, so it has to be set before they run.
        list.sceneObjectsRefresh();
        list.navigationRefresh();
        EXPECT_EQ(hall->active, c.hallShown);
        EXPECT_STREQ(gate->targetResolve().c_str(), c.gateTarget);
        EXPECT_EQ(gate->active, c.gateOpen);
        // The door's text has no act entries, so no act closes it.
        EXPECT_TRUE(door->active);
    }
}

TEST(SceneObjectManagerTest, ActsSwitchObjectsAndPlainItemsComeBack) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    hxCPickableObject* cup = list.layerObjectAdd("ACT1-PCK-cup", 0);
    hxCPickableObject* jug = list.layerObjectAdd("ACT2-PCK-jug", 0);
    hxCPickableObject* key = list.layerObjectAdd("ACT2-KEY-ring", 0);
    hxCPickableObject* coin = list.layerObjectAdd("BNSL-coin", 0);
    hxCPickableObject* hidden = list.layerObjectAdd("-PCK-vase", 0);
    coin->found = true;
    // Objects of another act go off, and those without an act group are not touched by the act's
    // name.
    list.actApply("ACT1");
    EXPECT_TRUE(cup->active);
    EXPECT_FALSE(jug->active);
    EXPECT_FALSE(key->active);
    EXPECT_TRUE(coin->active); // found, but not pending
    EXPECT_FALSE(hidden->active);

    list.actApply("ACT2");
    EXPECT_FALSE(cup->active);
    EXPECT_FALSE(jug->active); // a plain item is never switched on by an act
    EXPECT_TRUE(key->active);
    // Plain items need this separate call after an act change: it brings back those that are not
    // found and do not belong to another act, so the jug returns and the ACT1 cup stays off.
    list.plainItemsReactivate("ACT2");
    EXPECT_FALSE(cup->active);
    EXPECT_TRUE(jug->active);
    EXPECT_TRUE(hidden->active); // no act group, not found

    hidden->active = false;
    // The name is given without hyphen or tag: "vase" reaches "-PCK-vase".
    list.activateByName(scene.sceneRoot, "vase");
    EXPECT_TRUE(hidden->active);
}

TEST(SceneObjectManagerTest, ListSubScenesAndEntrances) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    list.layerObjectAdd("Background", 0);
    hxCPickableObject* chest = list.layerObjectAdd("SUBH1-chest", 0);
    list.layerObjectAdd("ACT2-SUBH2-box", 0);
    list.layerObjectAdd("Background", 1);
    hxCPickableObject* spoon = list.layerObjectAdd("PCK-spoon", 1);
    list.layerObjectAdd("TOG-lamp", 1);

    EXPECT_TRUE(list.entranceFind(1, "ACT1", false));
    // The entrance to sub-scene 2 carries the ACT2 group, so it does not exist for ACT1.
    EXPECT_FALSE(list.entranceFind(2, "ACT1", false));
    EXPECT_TRUE(list.hogEntranceExists(2, "ACT2"));
    EXPECT_FALSE(chest->found);
    // The last argument decides whether the entrance is also marked found; with false the call
    // only asks.
    EXPECT_TRUE(list.entranceFind(1, "ACT1", true));
    EXPECT_TRUE(chest->found);
    chest->found = false;

    list.currentSubScene = 1;
    list.subSceneRangeCompute();
    // Looks at the current range, so currentSubScene and the range have to be set first.
    list.subSceneListUpdate("ACT1");
    EXPECT_TRUE(list.subSceneHasList);
    EXPECT_TRUE(list.toggleActiveRemains());
    // With the spoon off only the lamp is left, and a TOG object is not a list item, so the
    // sub-scene has nothing to list.
    spoon->active = false;
    list.subSceneListUpdate("ACT1");
    EXPECT_FALSE(list.subSceneHasList);

    // The close-up still holds the spoon for the player while it is unfound.
    spoon->active = true;
    // The spoon counts because this close-up is entered through SUBH1. Behind the plain SUB1 door
    // of the sprite fixture, unfound PCK items gave false.
    EXPECT_TRUE(list.subSceneAnyMatch(ObjectPendingTest, 1, "ACT1"));
    spoon->found = true;
    EXPECT_FALSE(list.subSceneAnyMatch(ObjectPendingTest, 1, "ACT1"));

    list.entrancesCollect();
    EXPECT_TRUE(list.listSubSceneContains(spoon));
    // The chest itself lies in sub-scene 0, which loses its list as soon as a SUBH entrance
    // exists.
    EXPECT_FALSE(list.listSubSceneContains(chest));
}

TEST(SceneObjectManagerTest, InventoryRefreshAndRestoredItemsAcrossARebuild) {
    CPickableObjectGame scene;
    hxCSceneObjectManager& list = *scene.objects;
    auto* held = static_cast<hxCInventoryObject*>(list.layerObjectAdd("INV-key-brass", 0));
    auto* restored = static_cast<hxCInventoryObject*>(list.layerObjectAdd("TLZ-tool-saw", 0));
    held->found = held->inBar = true;
    restored->found = restored->inBar = true;
    // Both items are found and in the bar, but only the saw has an icon path. The refresh
    // therefore writes off the brass key as used and leaves the saw.
    restored->iconPath = "find/icons/saw";
    list.inventoryRefresh();
    EXPECT_TRUE(held->used); // no entry restored its icon
    EXPECT_FALSE(restored->used);

    hxCSceneObjectManager::TObjectList old;
    old.push_back(new hxCRestoredInventoryObject("INV-key-gold", &scene, true, "find/icons/gold"));
    old.back()->found = true;
    list.restoredInventoryCopy(old);
    // The two original items and one copy. The old object is copied and not moved, so the test
    // still owns it and deletes it below.
    ASSERT_EQ(list.objects.size(), 3u);
    auto* copy = dynamic_cast<hxCRestoredInventoryObject*>(list.objects.back());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, old.back());
    EXPECT_TRUE(copy->found);
    EXPECT_TRUE(copy->keep);
    EXPECT_STREQ(copy->iconPath.c_str(), "find/icons/gold");
    delete old.back();

    // Its record is only "End ".
    hxStr text;
    copy->recordWrite(text);
    EXPECT_STREQ(text.c_str(), "End ");
}

} // namespace

namespace {

TEST(SceneObjectManagerTest, RecordsOfEveryClassRoundTripThroughTheList) {
    // "PCK-Clock" is the beginning of "PCK-Clocks", so a reader that searched for the bare name
    // could pick up the wrong record.
    const char* layers[] = {"Background",    "MSK-curtain", "NAVE-gate",
                            "INV-key-brass", "PCK-Clock",   "PCK-Clocks"};
    CPickableObjectGame first;
    for (const char* layer : layers)
        first.objects->layerObjectAdd(layer, 0);
    auto& a = first.objects->objects;
    static_cast<hxCSceneObject*>(a[0])->targetActs = "ACT2";
    static_cast<hxCNavigationObject*>(a[2])->target = "street-1ACT2";
    auto* item = static_cast<hxCInventoryObject*>(a[3]);
    item->found = item->inBar = true;
    a[5]->active = false;
    hxStr text;
    first.objects->stateWrite(text);
    // Each record is the name, active, found, the fields of its class and End, which follows the
    // last value without a blank. An empty trigger list is written as the word "empty", so the
    // field is never missing.
    EXPECT_STREQ(text.c_str(), "Background 1 0 targAct ACT2End "
                               "MSK-curtain 1 0 trig emptyEnd "
                               "NAVE-gate 1 0 targ street-1ACT2End "
                               "INV-key-brass 1 1 0 1 0End "
                               "PCK-Clock 1 0End "
                               "PCK-Clocks 0 0End ");

    CPickableObjectGame second;
    for (const char* layer : layers)
        second.objects->layerObjectAdd(layer, 0);
    auto& b = second.objects->objects;
    // A leftover trigger that the read has to remove: "empty" in the record must clear the list.
    static_cast<hxCPrerequisteListMaskObject*>(b[1])->triggers = "lock";
    second.objects->stateRead(text);
    EXPECT_STREQ(static_cast<hxCSceneObject*>(b[0])->targetActs.c_str(), "ACT2");
    EXPECT_TRUE(static_cast<hxCPrerequisteListMaskObject*>(b[1])->triggers.IsEmpty());
    EXPECT_STREQ(static_cast<hxCNavigationObject*>(b[2])->target.c_str(), "street-1ACT2");
    auto* back = static_cast<hxCInventoryObject*>(b[3]);
    EXPECT_TRUE(back->found && back->inBar && back->active);
    EXPECT_FALSE(back->used || back->keep);
    EXPECT_TRUE(b[4]->active);
    EXPECT_FALSE(b[5]->active); // each read took its own record

    // The stored order used, inBar, keep.
    hxStr record("INV-key-brass 0 1 0 1 0End ");
    // Built with keep set to true so that the 0 at the end of the record has something to
    // overwrite. Read in order, 0 1 0 1 0 means inactive, found, not used, in the bar and not
    // kept.
    hxCInventoryObject loaded("INV-key-brass", nullptr, 0, true);
    loaded.stateLoad(record);
    EXPECT_FALSE(loaded.active);
    EXPECT_TRUE(loaded.found);
    EXPECT_FALSE(loaded.used);
    EXPECT_TRUE(loaded.inBar);
    EXPECT_FALSE(loaded.keep);
}

} // namespace
