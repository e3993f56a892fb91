/*
 * Drives scene loading and saved scene state from the text formats up to a playable level. The
 * first tests feed strings straight to the parsers of "coords.txt" and of the state text. The next
 * use scenes whose objects are added by layer name, with SaveState and LoadState passing through
 * the global game settings. The last group writes real scene files to an asset tree, loads them as
 * split layers or as a PSD, and plays them. There ReadSceneLayers comes before LoadState and
 * ShowSubScene, since saved records are applied to objects that must already exist.
 */
#include "engine/graphics/texture.h"
#include "engine/platform/programmodule.h"
#include "engine/platform/random.h"
#include "engine/ui/task.h"
#include "game/gamesettings.h"
#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/psdlayers.h"
#include "game/scene/randomitempool.h"
#include "game/scene/sceneloader.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/settings.h"
#include "helix/hxitexture.h"
#include "tests/game/scene/mapstyle.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/logcapture.h"
#include "tests/support/psdreads.h"
#include "tests/support/texturefixture.h"
#include "tools/mkscene/scenewriter.h"

#include <Magick++.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace ZB50;
using namespace ZB50::testing;

// ---- "coords.txt" ----------------------------------------------------------------------------

TEST(CoordsFileTest, RecordsAndBadLines) {
    // Each line is a file name, x and y, parted by commas. A line that breaks a rule is logged and
    // dropped while the lines around it still count, so "no commas" keeps b.png. Names with a
    // slash or backslash, and empty names, are refused, which ties the layer images to the split
    // folder. Blank lines, and a text under 3 bytes, give no record and no log line.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected; // "name x y"
        const char* logged;                // a part of the log line, or null
    };
    const Case cases[] = {
        {"plain",
         "Background.png, 512, 384\nPCK-cup.png, -3, 7\n",
         {"Background.png 512 384", "PCK-cup.png -3 7"},
         nullptr},
        {"no final line feed", "a.png, 1, 2\nb.png, 3, 44", {"a.png 1 2", "b.png 3 44"}, nullptr},
        {"CR LF", "a.png, 1, 2\r\nb.png, 3, 4\r\n", {"a.png 1 2", "b.png 3 4"}, nullptr},
        {"under 3 bytes", "a,", {}, nullptr},
        {"empty", "", {}, nullptr},
        {"no commas", "a.png 1 2\nb.png, 3, 4\n", {"b.png 3 4"}, "missing commas"},
        {"one comma", "a.png, 1\n", {}, "missing commas"},
        {"no y", "a.png, 1,\n", {}, "bad position"},
        {"letters", "a.png, x, 2\n", {}, "bad position"},
        {"out of range", "a.png, 99999999999, 2\n", {}, "bad position"},
        {"parent folder", "../x.png, 1, 2\n", {}, "bad layer file name"},
        {"a folder", "sub/x.png, 1, 2\n", {}, "bad layer file name"},
        {"backslash", "sub\\x.png, 1, 2\n", {}, "bad layer file name"},
        {"empty name", ", 1, 2\n", {}, "bad layer file name"},
        {"blank line", "a.png, 1, 2\n\n   \nb.png, 3, 4\n", {"a.png 1 2", "b.png 3 4"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        std::vector<std::string> got;
        for (const SplitLayerRecord& r : ParseCoordsText(c.text.data(), c.text.size()))
            got.push_back(std::string(r.name.c_str()) + " " + std::to_string(r.x) + " " +
                          std::to_string(r.y));
        EXPECT_EQ(got, c.expected);
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
    }
}

// One short line repeated makes no more layers than the limit.
TEST(CoordsFileTest, LayersStopAtTheLimit) {
    // With the limit at 4096 this makes 4596 lines. The first 4096 become records, and the 500
    // left over give one log line together, not one each.
    std::string text;
    for (size_t i = 0; i < kMaxCoordsLayers + 500; ++i)
        text += "a.png, 0, 0\n";
    test::LogCapture log;
    const std::vector<SplitLayerRecord> records = ParseCoordsText(text.data(), text.size());
    EXPECT_EQ(records.size(), kMaxCoordsLayers);
    EXPECT_EQ(log.Count("coords.txt: more than 4096 layers, the rest left out"), 1) << log.Text();
}

// The object's name is the file name without its last extension, cut at "-m" followed by a digit:
// "PCK-cup-m2.png" gives "PCK-cup", and "PCK-m1-cup.png" only "PCK", as all that follows the mark
// goes too. "-mx" and a closing "-m" have no digit and stay. An '&' in the file name stands for a
// '/', which a file name cannot hold.
TEST(CoordsFileTest, ObjectNamesOfLayerFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"PCK-cup.png", "PCK-cup"}, {"PCK-cup-m2.png", "PCK-cup"},        {"PCK-cup-mx.png", "PCK-cup-mx"},
        {"PCK-m1-cup.png", "PCK"},  {"INV-key&lock.png", "INV-key/lock"}, {"noext", "noext"},
        {"a.b.png", "a.b"},         {"PCK-cup-m.png", "PCK-cup-m"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_STREQ(SplitObjectNameGet(file).c_str(), name) << file;
}

// ---- the scene-state text ---------------------------------------------------------------------

TEST(SceneStateTextTest, SectionGrowsByActAndSubScene) {
    using namespace scenestate;
    // The section holds one block an act, closed by subScenesActEnd, with the keys of the visited
    // sub-scenes inside it, each ending in a comma. An empty text starts a new section. Adding a
    // key the act already has gives the same text back, so repeated saves do not make it grow.
    const hxStr first = SectionAdd("", "ACT1", "0,");
    EXPECT_STREQ(first.c_str(), "subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd ");
    EXPECT_STREQ(SectionAdd(first, "ACT1", "0,").c_str(), first.c_str());
    const hxStr second = SectionAdd(first, "ACT1", "2,");
    EXPECT_STREQ(second.c_str(), "subScenesStart  ACT1  0,  2, subScenesActEnd  subScenesRunEnd ");
    const hxStr act2 = SectionAdd(second, "ACT2", "0,");
    EXPECT_STREQ(act2.c_str(), "subScenesStart  ACT1  0,  2, subScenesActEnd   ACT2  0, subScenesActEnd  "
                               "subScenesRunEnd ");
    // A key goes to its own act's block only.
    EXPECT_STREQ(
        SectionAdd(act2, "ACT1", "1,").c_str(),
        "subScenesStart  ACT1  0,  2,  1, subScenesActEnd   ACT2  0, subScenesActEnd  subScenesRunEnd ");
    EXPECT_STREQ(
        SectionAdd(act2, "ACT2", "3,").c_str(),
        "subScenesStart  ACT1  0,  2, subScenesActEnd   ACT2  0,  3, subScenesActEnd  subScenesRunEnd ");

    // SectionGet cuts out the part from subScenesStart through subScenesRunEnd and its trailing
    // space, leaving the prefix and the object records behind. A section without its end mark
    // counts as none, so a text cut short yields an empty string and not half a section.
    EXPECT_STREQ(SectionGet(hxStr("2 ") + act2 + "PCK-a 1 0End ").c_str(), act2.c_str());
    EXPECT_STREQ(SectionGet("2 subScenesStart  ACT1  0, subScenesActEnd ").c_str(), "");
    EXPECT_STREQ(SectionGet("2 PCK-a 1 0End ").c_str(), "");
}

// A substring search would find "2," inside "12," and ACT1 inside ACT10, and would report
// sub-scenes as visited that were not. actFound tells whether the act has a block at all, apart
// from whether the key is in it.
TEST(SceneStateTextTest, WholeTokensOnly) {
    using namespace scenestate;
    struct Case {
        const char* section;
        const char* act;
        const char* key;
        bool actFound;
        bool has;
    };
    const Case cases[] = {
        {"subScenesStart  ACT1  12, subScenesActEnd  subScenesRunEnd ", "ACT1", "2,", true, false},
        {"subScenesStart  ACT1  12,  2, subScenesActEnd  subScenesRunEnd ", "ACT1", "2,", true, true},
        {"subScenesStart  ACT10  0, subScenesActEnd  subScenesRunEnd ", "ACT1", "0,", false, false},
        {"subScenesStart  ACT10  0, subScenesActEnd   ACT1  1, subScenesActEnd  subScenesRunEnd ", "ACT1",
         "0,", true, false},
        {"subScenesStart  ACT10  0, subScenesActEnd   ACT1  1, subScenesActEnd  subScenesRunEnd ", "ACT1",
         "1,", true, true},
        // A key of another act's block does not count.
        {"subScenesStart  ACT1  0, subScenesActEnd   ACT2  3, subScenesActEnd  subScenesRunEnd ", "ACT1",
         "3,", true, false},
        {"", "ACT1", "0,", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.act + " / " + c.key);
        // Starts as the opposite of the expected value, so the check fails if SectionHas does not
        // write it.
        bool actFound = !c.actFound;
        EXPECT_EQ(SectionHas(c.section, c.act, c.key, actFound), c.has);
        EXPECT_EQ(actFound, c.actFound);
    }
    // The result is a byte offset: "PCK-Key2 1 1End " is 16 bytes long, so the record of PCK-Key
    // starts at 16. A name at the very start or end of the text is still whole, with no space
    // needed on that side.
    EXPECT_EQ(StateTokenFind("PCK-Key2 1 1End PCK-Key 0 1End ", "PCK-Key"), 16);
    EXPECT_EQ(StateTokenFind("xPCK-Key 1 1End ", "PCK-Key"), -1);
    EXPECT_EQ(StateTokenFind("PCK-Key", "PCK-Key"), 0);
    // A broken lead byte is a character of its own: it takes no letters of a
    // name in, and a name right after one is no whole token.
    EXPECT_EQ(StateTokenFind("\xF0\xF0" "ab PCK-Key 0 1End ", "PCK-Key"), 5);
    // The first two names each stand right behind a broken byte and are passed over. Each takes 1
    // + 7 + 1 bytes with its space, so the third starts at 18.
    EXPECT_EQ(StateTokenFind("\xF0PCK-Key \xE2PCK-Key PCK-Key", "PCK-Key"), 18);
}

// The number in front is the act that was saved. An "h" or "c" before it moves the result on to
// the next act, "h2" giving 3, and only "h" also asks for the plain items to be switched on again.
// A text that does not begin with such a prefix gives 0. A number too large is held at INT32_MAX,
// where the step to the next act must not overflow.
TEST(SceneStateTextTest, ActFromTheSavedPrefix) {
    struct Case {
        const char* text;
        int32_t act;
        bool reactivate;
    };
    const Case cases[] = {
        {"h2 subScenesStart  ACT2  0, subScenesActEnd  subScenesRunEnd ", 3, true},
        {"2 subScenesStart  ACT2  0, subScenesActEnd  subScenesRunEnd ", 2, false},
        {"c1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd ", 2, false},
        {"1 PCK-a 1 0End ", 1, false},
        {"subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd ", 0, false},
        {"x subScenesStart ", 0, false},
        {"", 0, false},
        {"h99999999999 ", INT32_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool reactivate = !c.reactivate;
        EXPECT_EQ(scenestate::ActNumberFromText(c.text, reactivate), c.act);
        EXPECT_EQ(reactivate, c.reactivate);
    }
    EXPECT_EQ(scenestate::ActNumberGet("ACT12"), 12);
    EXPECT_EQ(scenestate::ActNumberGet("ACT"), 0);
}

// A scene of plain lists with the hidden-object scene's rules, for the
// steps that only such a scene runs.
class HogScene : public CPickableObjectGame {
public:
    bool hogSceneGet() const override { return true; }
};

// Each test gets its own global settings object, made before it and deleted after it. The state
// passes through its user progress under the level name "lvl", so a second scene with the same
// levelName reads what the first one saved.
class SceneStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        game::CreateGameSettings();
        ASSERT_NE(game::GetGameSettings(), nullptr);
        scene.levelName = "lvl";
    }
    void TearDown() override { game::DeleteGameSettings(); }
    hxStr Stored() {
        hxStr text;
        game::GetGameSettings()->GetUserProgress().FindSceneState("lvl", text);
        return text;
    }
    void Store(const char* text) { game::GetGameSettings()->GetUserProgress().SceneStates()["lvl"] = text; }

    HogScene scene;
};

TEST_F(SceneStateTest, OneClockLayerWritesTheExactText) {
    scene.objects->objectAppend(new hxCSceneObject("Clock", &scene, 0));
    scene.objects->actEmpty = true;
    scene.SaveState();
    EXPECT_STREQ(Stored().c_str(),
                 "1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd Clock 1 0End ");
    // Saving again in the same place leaves the section alone.
    scene.SaveState();
    EXPECT_STREQ(Stored().c_str(),
                 "1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd Clock 1 0End ");
    scene.objects->currentSubScene = 2;
    scene.SaveState();
    EXPECT_STREQ(Stored().c_str(),
                 "1 subScenesStart  ACT1  0,  2, subScenesActEnd  subScenesRunEnd Clock 1 0End ");
    // HasSavedSubScene looks up the scene's act and currentSubScene in the stored section and
    // leaves the act's part of the answer in actVisited. ACT10 below has no block, and the one of
    // ACT1 must not pass for it.
    EXPECT_TRUE(scene.HasSavedSubScene());
    EXPECT_TRUE(scene.actVisited);
    scene.act = "ACT10";
    EXPECT_FALSE(scene.HasSavedSubScene());
    EXPECT_FALSE(scene.actVisited);
}

// The prefix is the act number, with a letter in front once nothing is left to find: "1 " with the
// cup still open, "h1 " with it found, and "c1 " when subSceneHasList is set as well. Without an
// act name no letter is written, whatever has been found. On loading, the letter decides whether
// play goes on in the same act or the next.
TEST_F(SceneStateTest, PrefixFollowsWhatRemains) {
    hxCPickableObject* cup = scene.objects->layerObjectAdd("PCK-cup", 0);
    ASSERT_NE(cup, nullptr);
    scene.objects->subSceneRangeCompute();
    scene.objects->entrancesCollect();
    EXPECT_STREQ(scene.StatePrefix().c_str(), "1 ");
    cup->found = true;
    EXPECT_STREQ(scene.StatePrefix().c_str(), "h1 ");
    scene.objects->subSceneHasList = true;
    EXPECT_STREQ(scene.StatePrefix().c_str(), "c1 ");
    scene.act = "";
    EXPECT_STREQ(scene.StatePrefix().c_str(), "1 ");
}

TEST_F(SceneStateTest, NamesThatExtendOtherNamesReadTheirOwnRecords) {
    // PCK-Key is the start of PCK-Key2, and the two records hold opposite flags, so a record read
    // by the wrong object shows at once. Both list orders run, each against records in the other
    // order, so neither order can hide a mix-up.
    for (bool keyFirst : {true, false}) {
        SCOPED_TRACE(keyFirst);
        HogScene level;
        level.levelName = "lvl";
        hxCSceneObjectManager& list = *level.objects;
        hxCPickableObject* key = nullptr;
        hxCPickableObject* key2 = nullptr;
        if (keyFirst) {
            key = list.layerObjectAdd("PCK-Key", 0);
            key2 = list.layerObjectAdd("PCK-Key2", 0);
        } else {
            key2 = list.layerObjectAdd("PCK-Key2", 0);
            key = list.layerObjectAdd("PCK-Key", 0);
        }
        ASSERT_TRUE(key && key2);
        // The records in the other order than the list's.
        Store(keyFirst ? "1 PCK-Key2 0 1End PCK-Key 1 0End " : "1 PCK-Key 1 0End PCK-Key2 0 1End ");
        level.LoadState();
        EXPECT_TRUE(key->active);
        EXPECT_FALSE(key->found);
        EXPECT_FALSE(key2->active);
        EXPECT_TRUE(key2->found);
    }
}

// A record is the name, then flags, then what the class adds, closed by "End ". The background,
// the mask and the arrow add a keyword and a text (targAct, trig, targ). An inventory item writes
// five flags: active, found, used, inBar, keep. The key below, inactive, found and in the bar,
// therefore gives "0 1 0 1 0End ". The saw sets used and keep instead, so swapped flags would
// show.
TEST_F(SceneStateTest, EachClassRecordRoundTrips) {
    hxCSceneObjectManager& list = *scene.objects;
    auto* background = new hxCSceneObject("Background", &scene, 0);
    list.objectAppend(background);
    // The casts also check which class layerObjectAdd picks from the prefix: MSK, NAVN, and INV or
    // TLZ for the two items. A wrong class gives null and stops the test at the ASSERT.
    auto* mask = dynamic_cast<hxCPrerequisteListMaskObject*>(list.layerObjectAdd("MSK-curtain", 0));
    auto* arrow = dynamic_cast<hxCNavigationObject*>(list.layerObjectAdd("NAVN-hall", 0));
    auto* item = dynamic_cast<hxCInventoryObject*>(list.layerObjectAdd("INV-key-rusty_key", 0));
    auto* tool = dynamic_cast<hxCInventoryObject*>(list.layerObjectAdd("TLZ-saw-old_saw", 0));
    // The name holds "End", the mark that closes a record, so the flags must be read from behind
    // the whole name and not up to the first "End".
    hxCPickableObject* plain = list.layerObjectAdd("PCK-End_table", 0);
    ASSERT_TRUE(mask && arrow && item && tool && plain);
    auto* restored = new hxCRestoredInventoryObject("INV-cog-cog", &scene, false, "icons/cog");
    list.objectAppend(restored);

    background->targetActs = "ACT2";
    mask->triggers = "PCK-a PCK-b";
    arrow->target = "hall/ACT2";
    item->found = true;
    item->inBar = true;
    item->active = false;
    tool->used = true;
    tool->keep = true;
    plain->found = true;
    scene.objects->actEmpty = true;
    scene.SaveState();
    const hxStr text = Stored();
    EXPECT_NE(text.Find("Background 1 0 targAct ACT2End "), -1) << text.c_str();
    EXPECT_NE(text.Find("MSK-curtain 1 0 trig PCK-a PCK-bEnd "), -1) << text.c_str();
    EXPECT_NE(text.Find("NAVN-hall 1 0 targ hall/ACT2End "), -1) << text.c_str();
    EXPECT_NE(text.Find("INV-key-rusty_key 0 1 0 1 0End "), -1) << text.c_str();
    EXPECT_NE(text.Find("PCK-End_table 1 1End End "), -1) << text.c_str(); // the restored item: "End " only

    HogScene again;
    again.levelName = "lvl";
    hxCSceneObjectManager& fresh = *again.objects;
    auto* background2 = new hxCSceneObject("Background", &again, 0);
    fresh.objectAppend(background2);
    auto* mask2 = dynamic_cast<hxCPrerequisteListMaskObject*>(fresh.layerObjectAdd("MSK-curtain", 0));
    auto* arrow2 = dynamic_cast<hxCNavigationObject*>(fresh.layerObjectAdd("NAVN-hall", 0));
    auto* item2 = dynamic_cast<hxCInventoryObject*>(fresh.layerObjectAdd("INV-key-rusty_key", 0));
    auto* tool2 = dynamic_cast<hxCInventoryObject*>(fresh.layerObjectAdd("TLZ-saw-old_saw", 0));
    hxCPickableObject* plain2 = fresh.layerObjectAdd("PCK-End_table", 0);
    ASSERT_TRUE(mask2 && arrow2 && item2 && tool2 && plain2);
    again.LoadState();
    EXPECT_STREQ(background2->targetActs.c_str(), "ACT2");
    EXPECT_STREQ(mask2->triggers.c_str(), "PCK-a PCK-b");
    EXPECT_STREQ(arrow2->target.c_str(), "hall/ACT2");
    EXPECT_FALSE(item2->active);
    EXPECT_TRUE(item2->found && item2->inBar);
    EXPECT_FALSE(item2->used || item2->keep);
    EXPECT_TRUE(tool2->used && tool2->keep);
    EXPECT_FALSE(tool2->inBar || tool2->found);
    EXPECT_TRUE(plain2->found);
}

// An item found and still on its way to the bar (its fade, the new-item
// panel) is stored as carried, with the entry that carries it on; a store
// that holds one found but neither carried nor used (saved so by an older
// game) puts it in the bar when the scene is set up.
TEST_F(SceneStateTest, AnItemOnItsWayToTheBarIsStoredAsCarried) {
    auto* key = dynamic_cast<hxCInventoryObject*>(scene.objects->layerObjectAdd("INV-key-rusty_key", 0));
    ASSERT_NE(key, nullptr);
    // Found but not yet inBar is the state between the click and the arrival. The record already
    // says 1 for inBar, so leaving the level now does not lose the key, while key->inBar itself
    // stays false.
    key->found = true;
    scene.objects->actEmpty = true;
    scene.SaveState();
    EXPECT_NE(Stored().Find("INV-key-rusty_key 1 1 0 1 0End "), -1) << Stored().c_str();
    bool carried = false;
    game::GetGameSettings()->GetUserProgress().ForEachItem(
        [&](const hxStr&, const hxStr& value, bool) { carried |= value == hxStr("INV-key-rusty_key"); });
    EXPECT_TRUE(carried);
    EXPECT_FALSE(key->inBar);

    for (const char* record : {"1 INV-key-rusty_key 1 1 0 0 0End ", "1 INV-key-rusty_key 1 1 1 0 0End "}) {
        SCOPED_TRACE(record);
        const bool used = std::string(record).find(" 1 1 1 ") != std::string::npos;
        // No item entries, stored or in memory.
        game::GetGameSettings()->ReloadProgressMaps();
        Store(record);
        HogScene again;
        again.levelName = "lvl";
        auto* stuck = dynamic_cast<hxCInventoryObject*>(again.objects->layerObjectAdd("INV-key-rusty_key", 0));
        ASSERT_NE(stuck, nullptr);
        again.LoadState();
        ASSERT_TRUE(stuck->found);
        // LoadState only restores the flags; the move into the bar comes with UpdateObjects. An
        // item found, not used and not inBar is put in the bar and given its icon there, and the
        // used one gets neither.
        again.UpdateObjects();
        // A used item stays where it was used.
        EXPECT_EQ(stuck->inBar, !used);
        EXPECT_EQ(stuck->used, used);
        EXPECT_EQ(stuck->iconPath.IsEmpty(), used);
    }
}

// The stored record would set found on the cup. It stays false because LoadState takes the state
// only in a hidden-object scene, which HogScene declares itself to be through hogSceneGet.
TEST_F(SceneStateTest, OnlyTheHiddenObjectSceneReadsItsState) {
    CPickableObjectGame plainGame;
    plainGame.levelName = "lvl";
    hxCPickableObject* cup = plainGame.objects->layerObjectAdd("PCK-cup", 0);
    Store("1 PCK-cup 1 1End ");
    plainGame.LoadState();
    EXPECT_FALSE(cup->found);
}

// An entry pairs an icon path with an object name. An object of that name in the scene just gets
// the icon. Where none matches, the "combinedName" entry adds nothing, while the entry with the
// flag true adds a hxCRestoredInventoryObject with keep set; that is how a kept item reaches a
// level that has no layer for it.
TEST_F(SceneStateTest, ItemEntriesRestoreOrAddItems) {
    auto* item = dynamic_cast<hxCInventoryObject*>(scene.objects->layerObjectAdd("INV-key-rusty_key", 0));
    ASSERT_NE(item, nullptr);
    scene.ApplyCombinedNames(false, "icons/rusty_key", "INV-key-rusty_key");
    EXPECT_STREQ(item->iconPath.c_str(), "icons/rusty_key");
    scene.ApplyCombinedNames(false, "INV-x-ycombinedName", "INV-x-z");
    EXPECT_EQ(scene.objects->objects.size(), 1u);
    scene.ApplyCombinedNames(true, "icons/cog", "INV-cog-cog");
    ASSERT_EQ(scene.objects->objects.size(), 2u);
    auto* restored = dynamic_cast<hxCRestoredInventoryObject*>(scene.objects->objects.back());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->keep);
    EXPECT_STREQ(restored->iconPath.c_str(), "icons/cog");
}

// A style of text values; numbers are read from the same texts.
using scenetest::MapStyle;

// The style hands over texts, and a number is read from the start of one: "4 pages" gives 4. Of
// the four next levels ACT20NextLev is left out, so the map holds 3. The act comes from the saved
// "h2", which leads to ACT3, and the values of that act follow from it: the next level "tower" and
// the count 7.
TEST_F(SceneStateTest, InitReadsTheStyleAndChoosesTheAct) {
    MapStyle style;
    style.values = {{"levelName", "lvl"}, {"journalPageUnlock", "4 pages"}, {"ACT1NextLev", "cellar"},
                    {"ACT3NextLev", "tower"},         {"ACT19NextLev", "end"},
                    {"ACT20NextLev", "never"},        {"randomObjectCountACT3", "7"},
                    {"forcedEmptyScene", "1"}};
    Store("h2 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd ");
    scene.initHandle(style);
    EXPECT_STREQ(scene.sceneFile.c_str(), "find/lvl/lvl.psd");
    EXPECT_EQ(scene.journalPage, 4);
    EXPECT_TRUE(scene.objects->forcedEmpty);
    EXPECT_EQ(scene.nextLevelByAct.size(), 3u);
    EXPECT_STREQ(scene.act.c_str(), "ACT3");
    EXPECT_TRUE(scene.reactivatePlainItems);
    EXPECT_STREQ(scene.nextLevelName.c_str(), "tower");
    EXPECT_EQ(scene.randomObjectCount, 7);
    // Asked before the act is chosen (of act 1, saved); showing the
    // sub-scene asks again in act 3, which the section does not name.
    EXPECT_FALSE(scene.randomPending);
    EXPECT_FALSE(scene.HasSavedSubScene());
    EXPECT_FALSE(scene.actVisited);
    ASSERT_NE(scene.textureListener, nullptr);

    // A later act in the settings wins over the saved one.
    HogScene later;
    later.levelName = "lvl";
    // The saved "h2" leads to act 3 and the settings name act 5, so the settings win. The style
    // has no ACT5NextLev, and the next level stays empty.
    game::GetGameSettings()->CurrentAct() = "ACT5";
    later.initHandle(style);
    EXPECT_STREQ(later.act.c_str(), "ACT5");
    EXPECT_TRUE(later.reactivatePlainItems);
    EXPECT_STREQ(later.nextLevelName.c_str(), "");
}

TEST_F(SceneStateTest, SavedPrefixChoosesTheAct) {
    // Only act 3 has a next level. The three cases run on one scene, so the second must also clear
    // the "next3" and the reactivate flag that the first one left behind.
    scene.nextLevelByAct[3] = "next3";
    const std::pair<const char*, const char*> cases[] = {
        {"h2 subScenesStart  ACT2  0, subScenesActEnd  subScenesRunEnd ", "ACT3"},
        {"2 subScenesStart  ACT2  0, subScenesActEnd  subScenesRunEnd ", "ACT2"},
        {"c1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd ", "ACT2"},
    };
    for (const auto& [text, act] : cases) {
        Store(text);
        scene.SelectActFromSavedState();
        EXPECT_STREQ(scene.act.c_str(), act) << text;
        EXPECT_EQ(scene.reactivatePlainItems, text[0] == 'h') << text;
        EXPECT_STREQ(scene.nextLevelName.c_str(), std::string(act) == "ACT3" ? "next3" : "") << text;
    }
}

// ---- clicks -----------------------------------------------------------------------------------

class ClickScene : public CPickableObjectGame {
public:
    // Hits only at x 1, so a test chooses hit or miss by the point it clicks. The calls land in
    // one string, which shows their order as well as their number.
    bool PickAt(const hxPoint& point) override {
        calls += "pick ";
        return point.x == 1;
    }
    void OnMissedClick(const hxPoint&) override { calls += "miss "; }
    void OnReleasedNowhere() override { calls += "nowhere "; }
    bool OnSecondaryClick() override {
        calls += "secondary ";
        return true;
    }
    std::string calls;
};

// While beginPending is set, a click is dropped before PickAt is asked. After that a press is a
// pick, and only a failed pick goes on to the missed click. The release ends in OnReleasedNowhere
// and returns false. Button 1 goes to the secondary click, whose answer is returned; button 2
// calls none of the hooks.
TEST(SceneClickTest, ClicksGoThroughTheSceneInOrder) {
    ClickScene scene;
    scene.beginPending = true;
    EXPECT_FALSE(scene.mouseDownHandle(hxPoint(1, 1)));
    EXPECT_EQ(scene.calls, "");
    scene.beginPending = false;
    EXPECT_TRUE(scene.mouseDownHandle(hxPoint(1, 1)));
    EXPECT_FALSE(scene.mouseDownHandle(hxPoint(2, 2)));
    EXPECT_EQ(scene.calls, "pick pick miss ");
    scene.calls.clear();
    EXPECT_FALSE(scene.mouseUpHandle(hxPoint(2, 2)));
    EXPECT_TRUE(scene.mouseButtonHandle(hxPoint(2, 2), 1));
    EXPECT_FALSE(scene.mouseButtonHandle(hxPoint(2, 2), 2));
    EXPECT_EQ(scene.calls, "nowhere secondary ");
    // Without the hidden-object GUI the scene itself picks nothing.
    CPickableObjectGame plain;
    EXPECT_FALSE(plain.PickAt(hxPoint(1, 1)));
}

// The distance is the act in the name minus the scene's act: 4 - 2 = 2, and 1 - 2 = -1 for an act
// already past. A name without an act gives -2. The suffix test needs the act to be named, so
// "intro" alone does not match.
TEST(SceneClickTest, ActNamesInLayerNames) {
    CPickableObjectGame scene;
    scene.act = "ACT2";
    EXPECT_TRUE(scene.ActSuffixMatches("intro-ACT2"));
    EXPECT_FALSE(scene.ActSuffixMatches("intro-ACT1"));
    EXPECT_FALSE(scene.ActSuffixMatches("intro"));
    EXPECT_EQ(scene.ActDistance("x-ACT4-y"), 2);
    EXPECT_EQ(scene.ActDistance("x-ACT1"), -1);
    EXPECT_EQ(scene.ActDistance("x"), -2);
}

// ---- a scene written by the scene writer --------------------------------------------------------

constexpr int kLoadW = 64;
constexpr int kLoadH = 48;

// Layers 0 to 5 make the main scene, and the second "Background" opens sub-scene 1 with the last
// three. The set covers several naming and placing rules at once: a '/' in a name, which a split
// file has to write another way, the "-mx" ending that must stay, a partly clear layer, an
// entrance, and a layer that starts at (-4, -2).
mkscene::Scene FixtureScene() {
    using mkscene::Shape;
    mkscene::Scene s;
    s.width = kLoadW;
    s.height = kLoadH;
    s.layers = {
        mkscene::ShapeLayer("Background", 0, 0, kLoadW, kLoadH, {40, 60, 80, 255}, Shape::Rectangle),
        mkscene::ShapeLayer("PCK-apple", 2, 2, 10, 10, {255, 0, 0, 255}, Shape::Rectangle),
        mkscene::ShapeLayer("PCK-box", 20, 4, 8, 6, {0, 255, 0, 255}, Shape::Ellipse),
        mkscene::ShapeLayer("PCK-lid-mx", 40, 4, 6, 6, {0, 0, 255, 200}, Shape::Rectangle),
        mkscene::ShapeLayer("INV-key/lock", 30, 20, 6, 4, {9, 9, 9, 255}, Shape::Rectangle),
        mkscene::ShapeLayer("SUBH1-drawer", 50, 30, 10, 10, {200, 200, 0, 255}, Shape::Rectangle),
        mkscene::ShapeLayer("Background", 0, 0, kLoadW, kLoadH, {10, 10, 10, 255}, Shape::Rectangle),
        mkscene::ShapeLayer("PCK-cup", 10, 10, 8, 8, {255, 255, 255, 255}, Shape::Diamond),
        // Starts left of and above the canvas.
        mkscene::ShapeLayer("PCK-dish", -4, -2, 12, 10, {255, 0, 255, 255}, Shape::Rectangle),
    };
    return s;
}

struct Loaded {
    std::string name;
    std::string cls;
    int subScene;
    float x, y;
    std::vector<uint32_t> pixels;
    bool operator==(const Loaded&) const = default;
};

class SceneLoadTest : public TextureFiles<GlRendererTest> {
protected:
    void SetUp() override {
        TextureFiles<GlRendererTest>::SetUp();
        // A skip in the base SetUp does not leave this function by itself, so it has to be asked
        // for here before going on.
        if (IsSkipped()) return;
        game::CreateGameSettings();
    }
    void TearDown() override {
        // The scene goes first, as its objects hold textures and it works with the game settings;
        // the settings go next and the base fixture last.
        scene.reset();
        game::DeleteGameSettings();
        TextureFiles<GlRendererTest>::TearDown();
    }

    std::filesystem::path Level() const { return root / "assets" / "find" / "lvl"; }
    // Writes the scene in both forms. While the split folder is there it is the one loaded, so a
    // test that wants the PSD calls DropSplit first. The scene writer works on the disk directly,
    // so Rescan has to make the changed tree known.
    void WriteBoth(const mkscene::Scene& s) {
        std::string error;
        ASSERT_TRUE(mkscene::WriteSplit(s, (Level() / "split").string(), error)) << error;
        ASSERT_TRUE(mkscene::WritePsd(s, (Level() / "lvl.psd").string(), error)) << error;
        // The sparkle of the way-back entrance.
        WriteText("fx/hints/hog.lua", "function Update(s) end\n");
        Rescan();
    }
    void DropSplit() {
        std::filesystem::remove_all(Level() / "split");
        Rescan();
    }
    // The scene gets a tutorial manager because TryFind finds nothing without one. levelName is
    // the key of the saved state and sceneFile the path that is read; both are set by hand, as
    // initHandle is not called here.
    void NewScene() {
        scene = std::make_unique<HogScene>();
        scene->levelName = "lvl";
        scene->sceneFile = "find/lvl/lvl.psd";
        scene->tutorial = std::make_unique<hxCTutorialManager>();
    }
    std::vector<Loaded> Load() {
        NewScene();
        scene->ReadSceneLayers();
        std::vector<Loaded> out;
        for (hxCPickableObject* o : scene->objects->objects) {
            Loaded l{o->name.c_str(), typeid(*o).name(), o->subScene, 0, 0, {}};
            if (o->sprite) {
                const hxV3d p = o->posGet();
                l.x = p.x;
                l.y = p.y;
            }
            std::shared_ptr<hxITexture> t = o->textureGet();
            TTexturePtr engine = t ? t->engineTextureGet() : nullptr;
            if (engine) {
                const int w = engine->GetWidth(), h = engine->GetHeight();
                // Four samples stand for the whole image: the first pixel, the middle, the last
                // pixel and one in the last row. For a 10x10 layer they are (0,0), (5,5), (9,9)
                // and (3,9).
                for (auto [px, py] : {std::pair{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}, {w / 3, h - 1}})
                    l.pixels.push_back(TexturePixel(*engine, px, py));
            }
            out.push_back(l);
        }
        return out;
    }
    // Loads the PSD as the level's scene: its layers and no error, or with a
    // refusal, nothing and the line that names it.
    std::vector<Loaded> LoadPsd(const test::Bytes& psd, size_t layers, const char* refusal) {
        WriteText("find/lvl/lvl.psd", std::string(psd.begin(), psd.end()));
        test::LogCapture log;
        std::vector<Loaded> loaded = Load();
        if (refusal) {
            EXPECT_TRUE(loaded.empty());
            EXPECT_TRUE(
                log.Contains(std::string("ERROR: scene file \"assets/find/lvl/lvl.psd\": ") + refusal))
                << log.Text();
        } else {
            EXPECT_EQ(loaded.size(), layers) << log.Text();
            EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
        }
        return loaded;
    }
    std::string Stored() {
        hxStr text;
        game::GetGameSettings()->GetUserProgress().FindSceneState("lvl", text);
        return text.c_str();
    }
    // Returns a point far outside the canvas when the object is missing or has no sprite, so a
    // check on it fails with a readable number instead of following a null pointer.
    hxV3d Centre(const char* name) {
        hxCPickableObject* o = scene->objects->objectFindByName(name);
        return o != nullptr && o->sprite ? o->posGet() : hxV3d(-999, -999, 0);
    }

    std::unique_ptr<HogScene> scene;
};

// Loads one scene twice, from the split layers and then from the PSD alone, and asks for the same
// names, classes, sub-scenes, centres and pixels in the same order. The split result is first
// checked against fixed names and places, so two equal mistakes there cannot pass as agreement.
TEST_F(SceneLoadTest, SplitLayersAndPsdLoadTheSame) {
    WriteBoth(FixtureScene());
    test::LogCapture log;
    const std::vector<Loaded> split = Load();
    ASSERT_EQ(split.size(), 9u);
    std::vector<std::string> names;
    std::vector<int> subScenes;
    for (const Loaded& l : split) {
        names.push_back(l.name);
        subScenes.push_back(l.subScene);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Background", "PCK-apple", "PCK-box", "PCK-lid-mx", "INV-key/lock",
                                        "SUBH1-drawer", "Background", "PCK-cup", "PCK-dish"}));
    EXPECT_EQ(subScenes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_FLOAT_EQ(Centre("PCK-dish").x, 2.0f); // -4 + 12 / 2
    EXPECT_FLOAT_EQ(Centre("PCK-dish").y, 3.0f); // -2 + 10 / 2
    EXPECT_FLOAT_EQ(Centre("PCK-apple").x, 7.0f);
    EXPECT_NE(dynamic_cast<hxCInventoryObject*>(scene->objects->objectFindByName("INV-key/lock")), nullptr);
    EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();

    DropSplit();
    const std::vector<Loaded> psd = Load();
    ASSERT_EQ(psd.size(), split.size());
    for (size_t i = 0; i < psd.size(); ++i) {
        SCOPED_TRACE(split[i].name);
        EXPECT_EQ(psd[i].name, split[i].name);
        EXPECT_EQ(psd[i].cls, split[i].cls);
        EXPECT_EQ(psd[i].subScene, split[i].subScene);
        EXPECT_FLOAT_EQ(psd[i].x, split[i].x);
        EXPECT_FLOAT_EQ(psd[i].y, split[i].y);
        EXPECT_EQ(psd[i].pixels, split[i].pixels);
    }
    EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();
}

// A damaged PSD must end in an ERROR line, with as many objects as could be read. The truncated
// file leaves that number open, from 0 to 9, because it depends on where the cut falls; the other
// cases have exact counts.
TEST_F(SceneLoadTest, BadSceneFilesLoadWhatTheyCan) {
    const mkscene::Scene fixture = FixtureScene();
    WriteBoth(fixture);
    DropSplit();
    // Taken before the table overwrites the file, as the truncated and header-only cases are cut
    // from these bytes.
    const std::string psd = vfstest::ReadBytes(Level() / "lvl.psd");
    ASSERT_GT(psd.size(), 1000u);

    // A 16-bit PSD of the same layers.
    std::string deep;
    {
        std::list<Magick::Image> images;
        Magick::readImages(&images, (Level() / "lvl.psd").string());
        for (Magick::Image& image : images) {
            image.depth(16);
            image.magick("PSD");
        }
        Magick::Blob blob;
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        deep.assign(static_cast<const char*>(blob.data()), blob.length());
    }
    {
        std::string error;
        ASSERT_TRUE(
            mkscene::WritePng(std::vector<uint8_t>(16, 0xFF), 2, 2, (root / "p.png").string(), error));
    }
    const std::string pngBytes = vfstest::ReadBytes(root / "p.png");

    // 6.5 million pixels declared in 43 bytes: ImageMagick makes their cache
    // before it finds them missing.
    test::Bytes bare = test::PsdHeader(1, 4, 768, 8448, 8);
    test::AppendBe(bare, 0, 4); // no layers
    test::AppendBe(bare, 0, 2); // raw, nothing after

    struct Case {
        const char* name;
        std::string bytes;
        size_t minObjects, maxObjects;
        bool error;
    };
    const Case cases[] = {
        {"16-bit", deep, 9, 9, false},
        {"a composite without its pixels", std::string(bare.begin(), bare.end()), 0, 0, true},
        {"truncated", psd.substr(0, psd.size() / 2), 0, 9, true},
        {"only the header", psd.substr(0, 30), 0, 0, true},
        {"not a PSD", pngBytes, 0, 0, true},
        {"empty", "", 0, 0, true},
        {"signature only", "8BPS", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("find/lvl/lvl.psd", c.bytes);
        test::LogCapture log;
        const std::vector<Loaded> loaded = Load();
        EXPECT_GE(loaded.size(), c.minObjects);
        EXPECT_LE(loaded.size(), c.maxObjects);
        EXPECT_EQ(log.Contains("ERROR:"), c.error) << log.Text();
    }

    // Neither form: an empty scene and a line that says so.
    std::filesystem::remove(Level() / "lvl.psd");
    Rescan();
    test::LogCapture log;
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(log.Contains("ERROR:")) << log.Text();
}

// 4096 x 4096 is 16,777,216 pixels against the 8,388,608 allowed, and kPsdMaxImages + 1 is 1025
// layers against 1024. The line must give what the file declares and then the limits, so the log
// shows which one was passed.
TEST_F(SceneLoadTest, PsdImagesPastTheReadersLimitsAreRefusedWithALine) {
    test::Bytes composite = test::PsdHeader(1, 4, 4096, 4096, 8);
    test::AppendBe(composite, 0, 4); // no layers
    test::AppendBe(composite, 0, 2); // raw pixels, all missing
    struct Case {
        const char* name;
        test::Bytes bytes;
        const char* asked;
    } cases[] = {
        // 16 million pixels: within ImageMagick's own policy, twice the reader's.
        {"a composite past the pixels of one image", composite, "(the file declares 4096x4096; "},
        {"more images than the reader takes", test::PsdLayersClaiming(kPsdMaxImages + 1, 1, 1, 2),
         "(the file declares 1024x768, 1025 layers; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("find/lvl/lvl.psd", std::string(c.bytes.begin(), c.bytes.end()));
        test::LogCapture log;
        EXPECT_TRUE(Load().empty());
        EXPECT_TRUE(log.Contains("ERROR: scene file \"assets/find/lvl/lvl.psd\": "));
        EXPECT_TRUE(log.Contains(c.asked)) << log.Text();
        EXPECT_TRUE(log.Contains("; a PSD may hold 128 MB of images, each at most 16384 pixels a side and "
                                 "8388608 pixels, at most 1024 images)"))
            << log.Text();
    }
}

// Copied onto 160 layers and the composite, 2 MB of resources would come to 322 MB, far over the
// 128 MB a PSD may use. All the layers must load all the same, so the section has to be gone
// before ImageMagick reads the file.
TEST_F(SceneLoadTest, PsdResourcesAreLeftOutOfTheRead) {
    struct Case {
        const char* name;
        uint32_t layers, resourceBytes;
        bool lr16;
    } cases[] = {
        // 2 MB of metadata that ImageMagick would copy onto all 161 images.
        {"a large section and many layers", 160, 2u << 20, false},
        {"the same with the layers in an Lr16 block", 160, 2u << 20, true},
        {"a small section and a few layers", 8, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Bytes psd = test::PsdLayersWithResources(c.layers, c.resourceBytes);
        if (c.lr16) psd = test::PsdLayersInLr16(psd);
        WriteText("find/lvl/lvl.psd", std::string(psd.begin(), psd.end()));
        test::LogCapture log;
        const std::vector<Loaded> loaded = Load();
        ASSERT_EQ(loaded.size(), c.layers) << log.Text();
        EXPECT_EQ(loaded.back().name, "L" + std::to_string(c.layers - 1));
        EXPECT_EQ(loaded.back().pixels, std::vector<uint32_t>(4, loaded.back().pixels.front()));
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// A layer section of length 8 is read as ImageMagick reads it: its layers come
// from after the two fields that follow, and are priced as they are read.
TEST_F(SceneLoadTest, PsdLayerSectionOfLengthEightIsReadAsTheLibraryReadsIt) {
    const PsdReadLayersFn read = test::PsdReader();
    ASSERT_NE(read, nullptr);
    // 1 MB of resources over 1,000 layers, 1.1 MB: ImageMagick once kept 1.1 GB
    // of copies of the resources for it.
    const test::Bytes quirk = test::PsdLayerLengthEight(test::PsdLayersWithResources(1000, 1u << 20));
    const std::string bytes(quirk.begin(), quirk.end());
    uint64_t price = 0;
    size_t named = 0;
    PsdReadCalls calls;
    calls.layer = [&named](const PsdLayerInfo& layer, const PsdPixelFetch&) { named += !layer.label.empty(); };
    calls.error = [](const char* what) { ADD_FAILURE() << what; };
    calls.priced = [&price](uint64_t bytes) { price = bytes; };
    // The 1001 images are the 1,000 layers and the composite, which has no label and so is missing
    // from named.
    EXPECT_EQ(read(bytes, calls), 1001u);
    EXPECT_EQ(named, 1000u);
    // A bound on both sides: the layers must be charged for although the length field says 8, yet
    // the price must stay under 128 MB, far from what it would be with the resources copied to
    // each layer.
    EXPECT_GT(price, 1000u * 1000u);
    EXPECT_LT(price, uint64_t(128) << 20);

    // Through the scene, with the section's own bytes cut short: refused by name.
    const auto NoLayersInEight = [] {
        test::Bytes psd = test::PsdHeader(1, 3, 1, 1, 8);
        // Here the length 8 is the true one: two 4-byte fields of 0 fill the section. The
        // composite of one RGB pixel follows, its compression in 2 bytes and its colour in 3. The
        // reader has to tell this file from one with layers behind the fields, and find none.
        test::AppendBe(psd, 8, 4);
        test::AppendBe(psd, 0, 8); // no layer information, no global mask
        test::AppendBe(psd, 0, 2); // the composite, raw
        test::AppendBe(psd, 0x102030, 3);
        return psd;
    };
    struct Case {
        const char* name;
        test::Bytes bytes;
        size_t objects;
        const char* error; // null: none
    } cases[] = {
        {"layers after the two fields", test::PsdLayerLengthEight(test::PsdLayersWithResources(5, 100)), 5,
         nullptr},
        {"the two fields as a file without layers has them", NoLayersInEight(), 0, nullptr},
        {"its layers cut short",
         test::Bytes(quirk.begin(), quirk.begin() + ptrdiff_t(quirk.size() - 3000)), 0,
         "ERROR: scene file \"assets/find/lvl/lvl.psd\": its layer section runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("find/lvl/lvl.psd", std::string(c.bytes.begin(), c.bytes.end()));
        test::LogCapture log;
        EXPECT_EQ(Load().size(), c.objects) << log.Text();
        if (c.error)
            EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// ImageMagick gives a greyscale image a colour map of every level (65536 at
// 16 bits) and copies it onto every layer: 200 layers in 12 KB would hold
// 100 MB of maps if they were read together. Read one at a time, they hold
// the maps of one layer's read.
TEST_F(SceneLoadTest, PsdColourMapsCopiedToEveryLayerArePriced) {
    struct Case {
        const char* name;
        uint32_t layers, depth;
        const char* refusal; // null: loads
    } cases[] = {
        {"16-bit grey, many layers", 200, 16, nullptr},
        {"16-bit grey, a few layers", 20, 16, nullptr},
        {"8-bit grey, many layers", 200, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Loaded> loaded = LoadPsd(test::PsdGreyLayers(c.layers, c.depth), c.layers, c.refusal);
        if (!c.refusal && !loaded.empty()) {
            EXPECT_EQ(loaded.back().name, "G" + std::to_string(c.layers - 1));
        }
    }
}

// ImageMagick decodes each channel into its whole layer, however few bytes
// it takes: two layers of 56 zip channels, 870 KB, would decode 895 million
// pixels. A layer is cut to what it shows before ImageMagick reads it, so
// layers that show nothing cost it nothing; what they show, and the pixels
// the scene keeps, are priced.
TEST_F(SceneLoadTest, PsdChannelsArePricedByThePixelsTheyDecode) {
    // The widest layers stay just inside the 8,388,608 pixels of one image, 4096 x 2047 being one
    // row short, so the price decides and not the size limit. Decoding all 56 channels of both
    // 4096 x 1950 layers would take 112 times 7,987,200 pixels. The refusal names 143,769,603,
    // which is 18 times 7,987,200 plus 3, far less, because channels that do not show are left
    // out.
    struct Case {
        const char* name;
        uint32_t layers, width, height, channels;
        uint8_t alpha;
        bool grey;
        const char* refusal; // null: loads
    } cases[] = {
        {"two wide layers of 56 zip channels", 2, 4096, 1950, 56, 255, false,
         "its channels would decode 143769603 pixels, above the "},
        {"layers past the free pixels in a few bytes", 2, 4096, 2047, 5, 255, false, "its channels would decode "},
        {"the two wide layers showing nothing", 2, 4096, 1950, 56, 0, false, nullptr},
        {"scene layers of RGBA zip channels", 6, 1024, 768, 4, 255, false, nullptr},
        // 33 MB kept in 8 KB, and ImageMagick's cache for it twice over: it
        // copies a grey layer's to give it transparency.
        {"a wide grey layer", 1, 4096, 2047, 2, 255, true,
         "its images would take 32 MB at 8 bits a channel (the file declares 1x1, 1 layers, each layer cut to "
         "what it shows) and ImageMagick's read of the largest 160 MB (its pixel cache at 16 bits a channel and "
         "the file it is handed), above the 128 MB a PSD may use"},
        {"a grey layer", 1, 2048, 2048, 2, 255, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Loaded> loaded =
            LoadPsd(test::PsdZipLayers(c.layers, c.width, c.height, c.channels, c.alpha, c.grey), c.layers,
                    c.refusal);
        // A layer that shows nothing still makes an object: it is cut to a single pixel and not
        // dropped, so the number of objects still equals the number of layers.
        if (!c.refusal && c.alpha == 0 && !loaded.empty()) {
            EXPECT_EQ(loaded.front().pixels, std::vector<uint32_t>(4, 0u)); // one transparent pixel
        }
    }
}

// Finding and cutting a layer's visible box inflates its channels in our own
// reader: the shown transparency channel whole, then each shown channel down
// to the box's last row. That work is priced before it is done, and the
// transparency channels written over by a later one are never inflated: 53 of
// them in 457 KB once cost 914 million inflated pixels.
TEST_F(SceneLoadTest, PsdCutsArePricedByTheRowsTheyInflate) {
    // 2896 x 2896 is 8,386,816 pixels, again just inside the limit of one image. Four such layers
    // are refused and one alone loads, so the price adds up over the layers of a file. The rows
    // with 53 transparency channels load because the ones written over are not inflated.
    struct Case {
        const char* name;
        uint32_t layers, width, height, alphas;
        const char* refusal; // null: loads
    } cases[] = {
        {"a wide layer of 53 transparency channels", 1, 4096, 2047, 53, nullptr},
        {"four wide layers of 53 transparency channels", 4, 4096, 2047, 53, nullptr},
        {"four large layers of 8 transparency channels", 4, 2896, 2896, 8, "its channels would decode "},
        {"one large layer of 8 transparency channels", 1, 2896, 2896, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Loaded> loaded =
            LoadPsd(test::PsdSpeckLayers(c.layers, c.width, c.height, c.alphas), c.layers, c.refusal);
        if (!c.refusal && !loaded.empty()) {
            // The speck, opaque black, in the box cut to it.
            EXPECT_NE(std::count(loaded.back().pixels.begin(), loaded.back().pixels.end(), 0xFF000000u), 0);
            EXPECT_NE(std::count(loaded.back().pixels.begin(), loaded.back().pixels.end(), 0u), 0);
        }
    }
}

// Each layer is read alone, cut to the box of its visible pixels, its place
// moved with the cut: the layers are ImageMagick's whole read, cut. The
// game's scene writer (layers at offsets, some left of and above the
// canvas), full-canvas layers as an image editor saves them, and
// ImageMagick's own files in the modes and depths it writes.
TEST_F(SceneLoadTest, PsdLayersAreTheWholeReadCutToWhatTheyShow) {
    // Builds a PSD through ImageMagick itself, with style setting the mode, depth or compression
    // of each image before it is written. The first image gets no label and stands as the
    // composite; the five after it are labelled layers.
    const auto written = [](const std::function<void(Magick::Image&)>& style) {
        std::list<Magick::Image> images;
        for (uint32_t i = 0; i < 6; ++i) {
            const test::PsdObjectBox box = test::PsdSceneObject(i, kLoadW, kLoadH);
            Magick::Image image(Magick::Geometry(kLoadW, kLoadH), Magick::Color("transparent"));
            image.fillColor(Magick::ColorRGB(box.rgb[0] / 255.0, box.rgb[1] / 255.0, box.rgb[2] / 255.0));
            image.draw(Magick::DrawableRectangle(box.x, box.y, box.x + box.width - 1, box.y + box.height - 1));
            if (i > 0) image.label("PCK-item" + std::to_string(i));
            image.magick("PSD");
            style(image);
            images.push_back(image);
        }
        Magick::Blob blob;
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        return std::string(static_cast<const char*>(blob.data()), blob.length());
    };
    WriteBoth(FixtureScene());
    const std::string own = vfstest::ReadBytes(Level() / "lvl.psd");
    const auto bytes = [](const test::Bytes& b) { return std::string(b.begin(), b.end()); };
    // Layer 2 at half opacity, layer 3 hidden, layer 4 wholly transparent:
    // the byte after each record's blend mode, and the flags two after it.
    std::string blended = bytes(test::PsdSceneOfFullCanvasLayers(9, kLoadW, kLoadH, 2));
    // layer counts the records from 0 as they are met in the file. Writing over single bytes keeps
    // the lengths in the file as they were, so the offsets of what follows still hold.
    for (size_t at = blended.find("8BIMnorm"), layer = 0; at != std::string::npos;
         at = blended.find("8BIMnorm", at + 1), ++layer) {
        if (layer == 2) blended[at + 8] = char(128);
        if (layer == 3) blended[at + 10] = char(2);
        if (layer == 4) blended[at + 8] = 0;
    }
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the game's scene writer", own},
        {"full-canvas layers, run-length", bytes(test::PsdSceneOfFullCanvasLayers(9, kLoadW, kLoadH, 0))},
        {"full-canvas layers, some zip", bytes(test::PsdSceneOfFullCanvasLayers(9, kLoadW, kLoadH, 2))},
        {"full-canvas layers, blended and hidden", blended},
        {"ImageMagick, RGB, run-length", written([](Magick::Image& i) { i.compressType(Magick::RLECompression); })},
        {"ImageMagick, RGB, zip", written([](Magick::Image& i) { i.compressType(Magick::ZipCompression); })},
        {"ImageMagick, RGB, raw", written([](Magick::Image& i) { i.compressType(Magick::NoCompression); })},
        {"ImageMagick, 16-bit", written([](Magick::Image& i) { i.depth(16); })},
        {"ImageMagick, grey", written([](Magick::Image& i) { i.colorSpace(Magick::GRAYColorspace); })},
        {"ImageMagick, CMYK", written([](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); })},
        // Red written over twice, each channel zip: the cut leaves the first
        // two out.
        {"channels written over", bytes(test::PsdZipLayers(2, 64, 48, 6, 200))},
        {"transparency written over", bytes(test::PsdSpeckLayers(2, 64, 48, 3))},
        // Every channel type the reader accepts, the last beyond the colours.
        {"a channel of type -4", bytes(test::PsdLayerWithChannelType(-4))},
        {"a channel of type -3", bytes(test::PsdLayerWithChannelType(-3))},
        {"a channel of type -2", bytes(test::PsdLayerWithChannelType(-2))},
        {"a channel of type -1", bytes(test::PsdLayerWithChannelType(-1))},
        {"a channel of type 0", bytes(test::PsdLayerWithChannelType(0))},
        {"a channel of type 3", bytes(test::PsdLayerWithChannelType(3))},
        {"a channel of type 4", bytes(test::PsdLayerWithChannelType(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes are read twice: through the reader module, and by ImageMagick in one go
        // with the result cut afterwards. The second is the yardstick, so a case needs no expected
        // values of its own.
        const test::PsdRead read = test::ReadThroughModule(c.bytes);
        // gtest builds the message only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(read.errors.empty()) << read.errors.front();
        const std::vector<test::PsdImage> whole = test::WholeReadCut(c.bytes);
        ASSERT_EQ(read.images.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE(whole[i].info.label);
            const PsdLayerInfo &got = read.images[i].info, &want = whole[i].info;
            EXPECT_EQ(got.label, want.label);
            // Cutting moves the page offset too: a layer at x 10 whose visible box starts 3 pixels
            // in must report 13. The six numbers are compared as one list, so a failure shows them
            // together.
            EXPECT_EQ(std::vector<int64_t>({got.pageX, got.pageY, got.pageWidth, got.pageHeight, got.columns,
                                            got.rows}),
                      std::vector<int64_t>({want.pageX, want.pageY, want.pageWidth, want.pageHeight,
                                            want.columns, want.rows}));
            EXPECT_TRUE(read.images[i].rgba == whole[i].rgba);
        }
    }
}

// A scene as an image editor saves it, every layer the whole 1024x768 canvas
// and mostly transparent: read one layer at a time, each cut to its object,
// the 21 and 64 layers hold a few megabytes where ImageMagick's one read
// needed a cache of 16 bits a channel for every layer at once.
TEST_F(SceneLoadTest, FullCanvasLayersLoadCutToTheirObjects) {
    // One canvas is 1024 * 768 * 4 = 3,145,728 bytes, or 3 MB, so 64 layers kept whole would take
    // 192 MB and pass the 128 MB limit. Cut to their objects, they must be priced below 32 MB in
    // all.
    struct Case {
        const char* name;
        uint32_t layers, zipEvery;
    } cases[] = {
        {"21 layers, run-length", 21, 0},
        {"64 layers, run-length and zip", 64, 2},
    };
    // Kept outside the loop because the file of the last case, with 64 layers, is loaded as a
    // scene afterwards.
    test::Bytes psd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psd = test::PsdSceneOfFullCanvasLayers(c.layers, 1024, 768, c.zipEvery);
        const std::string bytes(psd.begin(), psd.end());
        std::optional<test::AllocationPeak> peak;
        if (test::AllocationPeak::Available()) peak.emplace();
        const test::PsdRead read = test::ReadThroughModule(bytes);
        if (peak) {
            EXPECT_LT(peak->Peak(), kPsdMemoryBytes);
        }
        EXPECT_TRUE(read.errors.empty()) << read.errors.front();
        EXPECT_LT(read.price, 32u << 20);
        ASSERT_EQ(read.images.size(), c.layers + 1);
        // The composite first, whole, without a label.
        const test::PsdImage& composite = read.images.front();
        EXPECT_EQ(composite.info.label, "");
        EXPECT_EQ(composite.info.columns * composite.info.rows, 1024 * 768);
        EXPECT_EQ(composite.rgba.substr(0, 4), std::string("\x28\x3c\x50\xff", 4));
        for (uint32_t i = 0; i < c.layers; ++i) {
            const test::PsdObjectBox box = test::PsdSceneObject(i, 1024, 768);
            const test::PsdImage& layer = read.images[i + 1];
            SCOPED_TRACE(layer.info.label);
            EXPECT_EQ(layer.info.label, i == 0 ? "Background" : "PCK-item" + std::to_string(i));
            // The page is the box itself, not the canvas, so a cut layer reports its width and
            // height twice, as page size and as columns and rows.
            EXPECT_EQ(std::vector<int64_t>({layer.info.pageX, layer.info.pageY, layer.info.pageWidth,
                                            layer.info.pageHeight, layer.info.columns, layer.info.rows}),
                      std::vector<int64_t>({box.x, box.y, box.width, box.height, box.width, box.height}));
            const std::string pixel{char(box.rgb[0]), char(box.rgb[1]), char(box.rgb[2]), char(0xFF)};
            std::string pixels;
            for (uint32_t p = 0; p < box.width * box.height; ++p)
                pixels += pixel;
            EXPECT_TRUE(layer.rgba == pixels);
        }
    }

    // The last as the scene: every layer an object at its object's centre.
    LoadPsd(psd, 64, nullptr);
    for (uint32_t i : {1u, 2u, 63u}) {
        const test::PsdObjectBox box = test::PsdSceneObject(i, 1024, 768);
        const std::string name = "PCK-item" + std::to_string(i);
        // The object stands at the centre of the cut box in canvas coordinates, just where its
        // pixels were in the full layer, so the game sees nothing of the cut.
        EXPECT_FLOAT_EQ(Centre(name.c_str()).x, float(box.x + box.width / 2)) << name;
        EXPECT_FLOAT_EQ(Centre(name.c_str()).y, float(box.y + box.height / 2)) << name;
    }
}

// Four lines give three objects. The path with "../" is refused as a name, while the missing image
// still makes its object, so that layer keeps its place in the list. "Background_dusk" is warned
// about but counts as a background all the same and opens sub-scene 1.
TEST_F(SceneLoadTest, MissingLayerImagesAndOddBackgroundsAreLogged) {
    std::filesystem::create_directories(Level() / "split");
    std::ofstream(Level() / "split" / "coords.txt") << "Background.png, 32, 24\nPCK-gone.png, 5, 5\n"
                                                       "Background_dusk.png, 32, 24\n../../x.png, 1, 1\n";
    Rescan();
    WritePng("find/lvl/split/Background.png", 4, 4, true);
    WritePng("find/lvl/split/Background_dusk.png", 4, 4, true);
    test::LogCapture log;
    const std::vector<Loaded> loaded = Load();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(log.Contains("ERROR: layer image \"find/lvl/split/PCK-gone.png\" did not load"))
        << log.Text();
    EXPECT_TRUE(log.Contains("Warning: layer \"Background_dusk\"")) << log.Text();
    EXPECT_TRUE(log.Contains("bad layer file name")) << log.Text();
    EXPECT_EQ(loaded[2].subScene, 1);
    // The object of the missing image keeps a sprite.
    EXPECT_NE(scene->objects->objectFindByName("PCK-gone")->sprite, nullptr);
}

// A PSDFile in the style is used as it stands. Without one the path is made from the level, whose
// last part serves as the file name too: "manor/hall" gives "find/manor/hall/hall.psd". The split
// folder is the scene file's own folder plus "split/", or just "split/" where the path has no
// folder.
TEST_F(SceneLoadTest, SceneFileAndSplitFolderNames) {
    NewScene();
    struct Case {
        const char* psdFile;
        const char* level;
        const char* sceneFile;
        const char* split;
    };
    const Case cases[] = {
        {"", "cellar", "find/cellar/cellar.psd", "find/cellar/split/"},
        {"", "manor/hall", "find/manor/hall/hall.psd", "find/manor/hall/split/"},
        {"art/x.psd", "cellar", "art/x.psd", "art/split/"},
        {"x.psd", "", "x.psd", "split/"},
        {"", "", "", "split/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        struct Style : hxIWindowStyle {
            hxStr file;
            hxStr stringGet(const hxStr& key) override { return key == hxStr("PSDFile") ? file : hxStr(); }
        } style;
        style.file = c.psdFile;
        scene->levelName = c.level;
        scene->SceneFileSet(style);
        EXPECT_STREQ(scene->sceneFile.c_str(), c.sceneFile);
        EXPECT_STREQ(scene->SplitFolderGet().c_str(), c.split);
    }
    // No scene file: nothing is read.
    scene->sceneFile = "";
    scene->ReadSceneLayers();
    EXPECT_TRUE(scene->objects->objects.empty());
}

// ---- playing the fixture -------------------------------------------------------------------------

class ScenePlayTest : public SceneLoadTest {
protected:
    // The order matters: LoadState writes into the objects that ReadSceneLayers has made, and
    // ShowSubScene works from the loaded state.
    void Play(const mkscene::Scene& s) {
        WriteBoth(s);
        NewScene();
        scene->ReadSceneLayers();
        scene->LoadState();
        scene->ShowSubScene(0);
    }
    // The items a player could find at this moment: plain, active, attached, and in play by the
    // list's own test. The result is a vector of its own, so a caller can erase objects from the
    // scene while walking through it.
    std::vector<hxCPickableObject*> Live() {
        std::vector<hxCPickableObject*> out;
        for (hxCPickableObject* o : scene->objects->objects)
            if (o->isPlainGet() && o->active && o->attached && scene->objects->inPlayGet(o)) out.push_back(o);
        return out;
    }
};

TEST_F(ScenePlayTest, ALevelWithoutEntrancesPlaysToTheEnd) {
    mkscene::Scene s = FixtureScene();
    s.layers.resize(5); // Background, apple, box, lid, key
    Play(s);
    std::vector<hxCPickableObject*> live = Live();
    ASSERT_EQ(live.size(), 3u);
    for (hxCPickableObject* o : live) {
        SCOPED_TRACE(o->name.c_str());
        const hxV3d c = o->posGet();
        const hxPoint at(int32_t(c.x), int32_t(c.y));
        ASSERT_EQ(scene->FindObjectAt(at), o);
        ASSERT_TRUE(o->TryFind(at));
        scene->objects->EraseObject(o);
        // Null and not the background: that full-canvas layer lies under this point too but is
        // nothing to find.
        EXPECT_EQ(scene->FindObjectAt(at), nullptr);
    }
    // With the three plain items gone, the inventory key is what remains to be found.
    EXPECT_EQ(scene->objects->firstRemainingFind(scene.get(), true),
              scene->objects->objectFindByName("INV-key/lock"));
}

// "SUBH1" in the main scene marks sub-scene 1 as one with its own list. Its items are loaded from
// the start but not attached until the switch, after which the main scene's apple is no longer
// attached and a click finds the cup.
TEST_F(ScenePlayTest, AHiddenObjectSubSceneListsOnlyItself) {
    Play(FixtureScene());
    scene->randomObjectCount = 10;
    hxCSceneObjectManager& list = *scene->objects;
    EXPECT_EQ(list.listSubScenes, std::vector<int32_t>{1});
    EXPECT_FALSE(scene->objects->objectFindByName("PCK-cup")->attached);
    scene->SwitchSubScene(1);
    EXPECT_EQ(list.currentSubScene, 1);
    hxCPickableObject* cup = list.objectFindByName("PCK-cup");
    hxCPickableObject* dish = list.objectFindByName("PCK-dish");
    EXPECT_TRUE(cup->attached && dish->attached);
    EXPECT_FALSE(list.objectFindByName("PCK-apple")->attached);
    const hxV3d c = cup->posGet();
    EXPECT_EQ(scene->FindObjectAt(hxPoint(int32_t(c.x), int32_t(c.y))), cup);
    // The visit is saved: the main scene's key and the close-up's.
    EXPECT_NE(Stored().find("ACT1  0,"), std::string::npos) << Stored();
}

// The act is chosen before the layers are read. The section names only ACT1 and the apple is
// stored inactive, so LoadState switches it off in all three cases. ShowSubScene then brings it
// back only for "h", the one prefix that sets reactivatePlainItems.
TEST_F(ScenePlayTest, SavedPrefixesResumeLaterActs) {
    WriteBoth(FixtureScene());
    const std::pair<const char*, const char*> cases[] = {{"h2 ", "ACT3"}, {"2 ", "ACT2"}, {"c1 ", "ACT2"}};
    for (const auto& [prefix, act] : cases) {
        SCOPED_TRACE(prefix);
        game::GetGameSettings()->GetUserProgress().SceneStates()["lvl"] =
            hxStr(prefix) + "subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd PCK-apple 0 0End ";
        NewScene();
        scene->SelectActFromSavedState();
        EXPECT_STREQ(scene->act.c_str(), act);
        scene->ReadSceneLayers();
        scene->LoadState();
        hxCPickableObject* apple = scene->objects->objectFindByName("PCK-apple");
        EXPECT_FALSE(apple->active);
        scene->ShowSubScene(0);
        // "h" brings the plain items of the act back.
        EXPECT_EQ(apple->active, prefix[0] == 'h');
    }
}

TEST_F(ScenePlayTest, SecondVisitsAndRebuildsDrawNoNewRandomItems) {
    mkscene::Scene s = FixtureScene();
    s.layers.resize(1);
    s.layers.push_back(
        mkscene::ShapeLayer("SUBH1-drawer", 50, 30, 10, 10, {200, 200, 0, 255}, mkscene::Shape::Rectangle));
    s.layers.push_back(
        mkscene::ShapeLayer("Background", 0, 0, kLoadW, kLoadH, {1, 1, 1, 255}, mkscene::Shape::Rectangle));
    // Each item is 5 wide at a step of 6, so they do not overlap and a point inside one can hit
    // only that one. The last covers x 46 to 50, inside the canvas of 64.
    for (int i = 0; i < 8; ++i)
        s.layers.push_back(mkscene::ShapeLayer("PCK-thing" + std::to_string(i), 4 + 6 * i, 20, 5, 5,
                                               {255, 0, 0, 255}, mkscene::Shape::Rectangle));
    EngineRandom().Seed(7);
    Play(s);
    // Set after Play, which shows only the main scene; the draw of 3 out of 8 comes with the first
    // switch to sub-scene 1.
    scene->randomObjectCount = 3;
    auto activeNames = [&] {
        std::vector<std::string> names;
        for (hxCPickableObject* o : scene->objects->objects)
            if (o->isPlainGet() && o->active) names.push_back(o->name.c_str());
        return names;
    };
    scene->SwitchSubScene(1);
    const std::vector<std::string> first = activeNames();
    EXPECT_EQ(first.size(), 3u);
    scene->SwitchSubScene(0);
    // Another seed, so that a second draw would be likely to choose other items; equal names mean
    // that the first choice was kept.
    EngineRandom().Seed(99);
    scene->SwitchSubScene(1);
    EXPECT_EQ(activeNames(), first);

    // A device reset rebuilds the same objects; found items stay found.
    hxCPickableObject* picked = nullptr;
    for (hxCPickableObject* o : scene->objects->objects)
        if (o->isPlainGet() && o->active) picked = o;
    ASSERT_NE(picked, nullptr);
    // Copied out because the rebuild replaces the objects, after which picked must not be followed
    // any more.
    const std::string pickedName = picked->name.c_str();
    picked->found = true;
    const size_t count = scene->objects->objects.size();
    scene->textureListener = std::make_unique<CPickableObjectGame::CTextureListener>(scene.get());
    // The listener runs as a task in the draw phase, from a list of the test's own. It is taken
    // out again before that list ends, because the scene owns it.
    TTaskList resetTasks;
    resetTasks.Add(scene->textureListener.get());
    resetTasks.Run(kPhaseDraw);
    ASSERT_TRUE(resetTasks.Remove(scene->textureListener.get()));
    EXPECT_FALSE(scene->rebuildRequested);
    // Equal counts show that the old objects were replaced and not added to. The random choice and
    // the found mark must come through, although the objects that held them are gone.
    EXPECT_EQ(scene->objects->objects.size(), count);
    EXPECT_EQ(activeNames(), first);
    EXPECT_TRUE(scene->objects->objectFindByName(pickedName.c_str())->found);
    EXPECT_EQ(scene->randomPool->groupCountGet(), 0u); // nothing points at the old objects
    // The rebuilt sprites are live.
    for (hxCPickableObject* o : scene->objects->objects)
        if (o->isPlainGet() && o->active && !o->found) {
            const hxV3d c = o->posGet();
            EXPECT_EQ(scene->FindObjectAt(hxPoint(int32_t(c.x), int32_t(c.y))), o) << o->name.c_str();
        }
}

} // namespace
