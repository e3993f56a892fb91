/*
 * Checks the rules that layer names and act changes impose on pickable and inventory objects.
 * Where the name alone decides the result, an object is built straight from it without a scene;
 * the finding and close-up tests use a real CPickableObjectGame and add layers through its object
 * list, which picks the class from the name's prefix. Saved records pass through one shared text,
 * from which each object cuts its own part.
 */
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using ZB50::test::LogCapture;

// A leading '-' is dropped and makes the object start inactive. If "ACT" occurs anywhere, the text
// before the first '-' becomes the act group and the rest the name. The display name is the part
// after the last '-', with underscores turned into spaces.
TEST(PickableObjectTest, TheConstructorReadsTheLayerName) {
    struct Case {
        const char* layer;
        const char* name;
        const char* actGroup;
        const char* display;
        bool startsInactive;
        bool warns;
    };
    const Case cases[] = {
        {"-PCK-vase", "PCK-vase", "", "vase", true, false},
        {"-ACT1-KEY-rusty_key", "KEY-rusty_key", "ACT1", "rusty key", true, false},
        {"ACT2-PCK-teapot", "PCK-teapot", "ACT2", "teapot", false, false},
        // "ACT" is a plain substring test: the split happens, with a warning.
        {"PCK-ACTION_figure", "ACTION_figure", "PCK", "ACTION figure", false, true},
        {"PCK-TRACTOR", "TRACTOR", "PCK", "TRACTOR", false, true},
        // Nothing to split at: the name stays whole and belongs to every act.
        {"ACTION_man", "ACTION_man", "", "ACTION man", false, true},
        {"PCK-tea_pot", "PCK-tea_pot", "", "tea pot", false, false},
        {"old_tea_pot", "old_tea_pot", "", "old tea pot", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        LogCapture log;
        hxCPickableObject object(c.layer, nullptr, 0);
        EXPECT_STREQ(object.name.c_str(), c.name);
        EXPECT_STREQ(object.actGroup.c_str(), c.actGroup);
        EXPECT_STREQ(object.displayNameGet().c_str(), c.display);
        EXPECT_EQ(object.startsInactive, c.startsInactive);
        EXPECT_EQ(object.active, !c.startsInactive);
        EXPECT_FALSE(object.found);
        EXPECT_FALSE(object.attached);
        EXPECT_EQ(log.Count("Warning:"), c.warns ? 1 : 0) << log.Text();
    }
}

// The first two names carry no act group, so they belong to every act, yet actApply must not undo
// the inactive start that their leading '-' asks for.
TEST(PickableObjectTest, ActChangesNeverActivateAnObjectThatStartsInactive) {
    hxCPickableObject vase("-PCK-vase", nullptr, 0);
    vase.actApply("ACT1");
    EXPECT_FALSE(vase.active);
    hxCInventoryObject item("-INV-key-rusty", nullptr, 0, false);
    item.actApply("ACT1");
    EXPECT_FALSE(item.active);

    // A plain object of another act goes off; another class comes back on.
    hxCPickableObject cup("ACT2-PCK-cup", nullptr, 0);
    cup.actApply("ACT1");
    EXPECT_FALSE(cup.active);
    cup.actApply("ACT2");
    EXPECT_FALSE(cup.active);
    hxCInventoryObject key("ACT2-INV-key-brass", nullptr, 0, false);
    key.actApply("ACT1");
    EXPECT_FALSE(key.active);
    key.actApply("ACT2");
    EXPECT_TRUE(key.active);
}

TEST(PickableObjectTest, NameHelpers) {
    struct Case {
        int32_t n;
        const char* name;
        const char* field;
    };
    // An index past the last field gives the last one and a negative index the first, so 7 on
    // "INV-key-rusty" yields "rusty". Neighbouring dashes keep an empty field between them: in
    // "a--b" field 1 is empty and field 2 is "b".
    const Case fields[] = {
        {0, "INV-key-rusty", "INV"},
        {1, "INV-key-rusty", "key"},
        {2, "INV-key-rusty", "rusty"},
        {7, "INV-key-rusty", "rusty"},
        {0, "plain", "plain"},
        {3, "plain", "plain"},
        {1, "a--b", ""},
        {2, "a--b", "b"},
        {-1, "x-y", "x"},
    };
    for (const Case& c : fields)
        EXPECT_STREQ(NameFieldGet(c.n, c.name).c_str(), c.field) << c.n << " " << c.name;

    EXPECT_STREQ(NameTailGet("INV-key-rusty").c_str(), "rusty");
    EXPECT_STREQ(NameTailGet("rusty").c_str(), "rusty");
    EXPECT_STREQ(NameTailGet("rusty-").c_str(), "");

    hxStr text("a_b__c");
    ReplaceAll(text, "_", " ");
    EXPECT_STREQ(text.c_str(), "a b  c");
    // The search goes on behind the inserted text: the single space becomes two and the pair
    // becomes four. Looking again inside the insertion would find a space each time.
    ReplaceAll(text, " ", "  "); // a replacement holding the pattern ends
    EXPECT_STREQ(text.c_str(), "a  b    c");

    // An absent marker leaves the text whole.
    hxStr acted("ACT3-PCK-x"), bare("ACTOR"), other("PCK-x");
    ActPrefixStrip(acted);
    ActPrefixStrip(bare);
    ActPrefixStrip(other);
    EXPECT_STREQ(acted.c_str(), "PCK-x");
    EXPECT_STREQ(bare.c_str(), "ACTOR");
    EXPECT_STREQ(other.c_str(), "PCK-x");

    CPickableObjectGame scene;
    scene.sceneFile = "find/cellar/cellar.psd";
    // The folder is what stands before the last slash; a path without one comes back unchanged,
    // not empty.
    EXPECT_STREQ(SceneFolderGet(scene).c_str(), "find/cellar");
    scene.sceneFile = "cellar.psd";
    EXPECT_STREQ(SceneFolderGet(scene).c_str(), "cellar.psd");

    // -1 stands for no number, which keeps it apart from 0, the number of an entrance that leads
    // back.
    EXPECT_EQ(EntranceNumberGet("SUB3-door"), 3);
    EXPECT_EQ(EntranceNumberGet("SUBH12-chest"), 12);
    EXPECT_EQ(EntranceNumberGet("SUB0-back"), 0);
    EXPECT_EQ(EntranceNumberGet("SUBWAY-sign"), -1);
    EXPECT_EQ(EntranceNumberGet("SUBWAY-sign2"), -1); // only the first field counts
}

TEST(PickableObjectTest, RotationWrapsNearAFullTurn) {
    struct Case {
        float turn;
        float expected;
    };
    // kFullTurn is about 6.28319, so 6.2835 lies 0.0003 past it and wraps to about 0.0003. The
    // distance counts in both directions: -6.2841 is 0.0009 away and wraps upward.
    const Case cases[] = {
        {6.2835f, 6.2835f - kFullTurn}, // within 0.001 of 2π: taken back
        {6.2845f, 6.2845f},             // 0.0013 away: kept
        {-6.2841f, -6.2841f + kFullTurn},
        {-6.2845f, -6.2845f},
        {1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        hxCPickableObject object("PCK-wheel", nullptr, 0);
        object.rotateBy(c.turn);
        EXPECT_NEAR(object.rotation, c.expected, 1e-6) << c.turn;
    }
    // Steps add up before the test.
    hxCPickableObject object("PCK-wheel", nullptr, 0);
    for (int i = 0; i < 4; ++i)
        object.rotateBy(kFullTurn / 4);
    EXPECT_NEAR(object.rotation, 0.0f, 1e-5);
}

class AllowingTutorial : public hxCTutorialManager {
public:
    bool allow = true;
    // Counts the questions, so the test can tell a refusal by the tutorial from a TryFind that did
    // not ask.
    int asked = 0;
    bool objectClickHandle(hxCPickableObject*) override {
        ++asked;
        return allow;
    }
};

TEST(PickableObjectTest, TryFindNeedsTheTutorialsConsent) {
    CPickableObjectGame scene;
    hxCPickableObject* cup = scene.objects->layerObjectAdd("PCK-cup", 0);
    ASSERT_NE(cup, nullptr);
    EXPECT_FALSE(cup->TryFind(hxPoint(1, 1))); // no tutorial manager: never found
    EXPECT_FALSE(cup->found);

    auto tutorial = std::make_unique<AllowingTutorial>();
    // Taken before the move: ownership passes to the scene but the object keeps its address, so
    // the raw pointer stays good while scene.tutorial holds it.
    AllowingTutorial* gate = tutorial.get();
    scene.tutorial = std::move(tutorial);
    gate->allow = false;
    EXPECT_FALSE(cup->TryFind(hxPoint(1, 1)));
    EXPECT_FALSE(cup->found);
    gate->allow = true;
    EXPECT_TRUE(cup->TryFind(hxPoint(1, 1)));
    EXPECT_TRUE(cup->found);
    // Two, not three: the first TryFind ran with no manager to ask.
    EXPECT_EQ(gate->asked, 2);
}

TEST(PickableObjectTest, RecordsRoundTripAndEachReadTakesItsOwn) {
    // One name is the start of the other, so a plain substring search for "PCK-Clock" could land
    // on the record of "PCK-Clocks".
    hxCPickableObject clock("PCK-Clock", nullptr, 0), clocks("PCK-Clocks", nullptr, 0);
    clock.found = true;
    clocks.active = false;
    hxStr text;
    clock.recordWrite(text);
    clocks.recordWrite(text);
    EXPECT_STREQ(text.c_str(), "PCK-Clock 1 1End PCK-Clocks 0 0End ");

    hxCPickableObject a("PCK-Clock", nullptr, 0), b("PCK-Clocks", nullptr, 0);
    a.stateLoad(text);
    b.stateLoad(text);
    EXPECT_TRUE(a.active);
    EXPECT_TRUE(a.found);
    EXPECT_FALSE(b.active);
    EXPECT_FALSE(b.found);
    // Each stateLoad cuts its record, up to and including "End", out of the shared text, which
    // leaves the two separating spaces.
    EXPECT_STREQ(text.c_str(), "  ");

    // A record cut short reads the missing flags as "0" and takes the rest.
    hxStr cut("PCK-Clock 1");
    hxCPickableObject c("PCK-Clock", nullptr, 0);
    // Set beforehand so that the false below can only come from the load.
    c.found = true;
    c.stateLoad(cut);
    EXPECT_TRUE(c.active);
    EXPECT_FALSE(c.found);
    EXPECT_TRUE(cut.IsEmpty());
}

TEST(PickableObjectTest, SubSceneExcludeSwitchesOffOnlyTheLooseItemsOfACloseUp) {
    struct Object {
        const char* layer;
        uint16_t subScene;
        bool activeAfter;
    };
    struct Case {
        const char* what;
        std::vector<const char*> entrances; // layers, in sub-scene 0 unless "BACK"/"SUBH0"
        std::vector<Object> objects;
    };
    const Case cases[] = {
        {"a plain level", {}, {{"PCK-cup", 0, true}, {"INV-key-brass", 0, true}}},
        {"a list sub-scene with a way back",
         {"SUBH1-chest", "SUBH0-back"},
         {{"PCK-cup", 0, true}, {"PCK-spoon", 1, true}, {"INV-key-brass", 1, true}}},
        {"a close-up without its own list",
         {"SUB2-drawer"},
         {{"PCK-cup", 0, true}, {"PCK-coin", 2, false}, {"INV-key-brass", 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPickableObjectGame scene;
        hxCSceneObjectManager& list = *scene.objects;
        // A "SUBH0" entrance leads back to the main scene, so it has to stand in the close-up,
        // sub-scene 1; the others stand in sub-scene 0.
        for (const char* entrance : c.entrances)
            ASSERT_NE(list.layerObjectAdd(entrance, hxStr(entrance).Find("SUBH0") >= 0 ? 1 : 0), nullptr);
        std::vector<hxCPickableObject*> made;
        for (const Object& o : c.objects)
            made.push_back(list.layerObjectAdd(o.layer, o.subScene));
        list.entrancesCollect();
        for (size_t i = 0; i < made.size(); ++i) {
            // The coin goes off because its sub-scene 2 is entered through "SUB2", without the H.
            // The spoon behind "SUBH1" stays on, and so does the inventory key in either close-up.
            SubSceneExclude(list.listSubScenes, list.entranceSubScenes, made[i]);
            EXPECT_EQ(made[i]->active, c.objects[i].activeAfter) << c.objects[i].layer;
        }
    }
}

} // namespace
