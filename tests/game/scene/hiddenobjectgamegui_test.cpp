/*
 * Tests the panel that lists what is still to be found, from the wording of one entry to the life
 * of the link between panel and scene. The fixture joins a real panel to a bare scene, tests add
 * objects to that scene, and Rebuild turns them into words that are read back as text plus a grey
 * flag. Panel and scene point at each other and either may go first, so the later tests destroy
 * one of them and check what the other still does. The Lua global that closes dialogues is tied to
 * the panel's life in the same way.
 */
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxitext.h"
#include "tests/game/fakestringtable.h"
#include "tests/game/scene/hogfont.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/game/scene/mapstyle.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

using scenetest::MapStyle;

TEST(HiddenGuiTextTest, EntryTexts) {
    struct Case {
        const char* text;
        uint32_t count;
        const char* shown;
    };
    // A count is shown from 2 upwards. Text holding "-req-" is cut at the first one and never gets
    // a count, so "Lamp-req-2" with a count of 2 is still "Lamp".
    const Case cases[] = {
        {"Key", 3, "Key (3)"},     {"Key", 2, "Key (2)"},     {"Key", 1, "Key"},         {"Key", 0, "Key"},
        {"Lamp-req-2", 1, "Lamp"}, {"Lamp-req-2", 2, "Lamp"}, {"a-req-b-req-c", 1, "a"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CHiddenObjectGameGUI::EntryText({c.text, c.count}).c_str(), c.shown)
            << c.text << c.count;
}

// The panel on the screen without its layout script, its list fed by a
// scene whose objects the test makes.
class HiddenGuiTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        scenetest::MakeHogListFont(vfstest::FileLayerTest::root / "assets");
        InitFileSystem();
        strings = std::make_shared<gametest::FakeStringTable>();
        SetGameStringTable(strings);
        gui = new CHiddenObjectGameGUI();
        gui->SetName("HiddenGUI");
        root->AddChild(gui, true);
        // No layout script runs to make the list, so it is built here: four columns from x = 160,
        // 170 apart.
        gui->wordList = std::make_unique<hxCGUITextBoxList>(hxPoint(160, 675), 170, 4);
        scene = std::make_unique<CHiddenObjectGame>();
        // The level name forms the middle of the string table keys, as in "level" + "lvl" + "Pre".
        scene->levelName = "lvl";
        gui->SceneSet(scene.get());
        gui->listMode = true;
    }
    // The scene goes while the window tree still stands, so it can still reach a linked panel as
    // it unlinks.
    void TearDown() override {
        scene.reset();
        LevelTest::TearDown();
    }
    // The raw pointer goes into the scene's object list, and the fixture neither keeps nor deletes
    // it. The last constructor argument is the sub-scene, here the first.
    hxCPickableObject* Add(const char* layer, bool found = false) {
        auto* object = new hxCPickableObject(layer, scene.get(), 0);
        object->found = found;
        scene->objects->objectAppend(object);
        return object;
    }
    struct Word {
        std::string text;
        bool grey;
        bool operator==(const Word&) const = default;
    };
    // A red value below 0.75 counts as grey, which lies between a struck word's 0.5 and a plain
    // word's 1.0. A word without a graphic reads as not grey.
    std::vector<Word> Words() {
        std::vector<Word> words;
        for (const auto& box : gui->wordList->entries) {
            auto* text = static_cast<TText*>(box->text->engineWindowGet());
            words.push_back({box->text->textGet().c_str(),
                             text->GetGraphic() != nullptr && text->GetGraphic()->GetColor().r < 0.75f});
        }
        return words;
    }
    // The list is cleared first because new entries add to old ones. The sub-scene range has to be
    // computed again before the update, since objects may have been appended since the last call.
    std::vector<Word> Rebuild(bool collection = false) {
        gui->wordList->clear();
        scene->objects->subSceneRangeCompute();
        gui->UpdateItemList(collection);
        return Words();
    }

    std::shared_ptr<gametest::FakeStringTable> strings;
    CHiddenObjectGameGUI* gui = nullptr;
    std::unique_ptr<CHiddenObjectGame> scene;
};

TEST_F(HiddenGuiTest, RepeatedWordsCountDownAndAreStruckWhenAllAreFound) {
    // Four keys share the word after the last dash, and one is already found, so the count starts
    // at 3.
    hxCPickableObject* keys[] = {Add("PCK-a-Key"), Add("PCK-b-Key"), Add("PCK-c-Key"),
                                 Add("PCK-d-Key", true)};
    // The display name takes the place of the word from the layer name: "Lamp" is listed, not
    // "lamp".
    Add("PCK-lamp")->displayName = "Lamp-req-2";
    // Neither an inactive object nor one marked for a later act may add a word.
    Add("PCK-gone-Vase")->active = false;
    Add("PCK-ACT2-later-Cup");
    // The next sub-scene's items are not this list's.
    scene->objects->objectAppend(new hxCSceneObject("Background", scene.get(), 1));
    scene->objects->objectAppend(new hxCPickableObject("PCK-far-Bell", scene.get(), 1));
    scene->objects->objectAppend(new hxCPrerequisteInventoryMaskObject("PRE-key-door", scene.get(), 0));
    EXPECT_EQ(Rebuild(), (std::vector<Word>{{"Key (3)", false}, {"Lamp", false}}));
    keys[0]->found = true;
    keys[1]->found = true;
    EXPECT_EQ(Rebuild(), (std::vector<Word>{{"Key", false}, {"Lamp", false}}));
    // With none left the word stays in the list and turns grey; it does not become "Key (0)".
    keys[2]->found = true;
    EXPECT_EQ(Rebuild(), (std::vector<Word>{{"Key", true}, {"Lamp", false}}));
    // Entry 1 stands in its grid cell.
    EXPECT_EQ(gui->wordList->entries[1]->text->posGet().x, 330);

    // Outside list mode nothing is listed.
    gui->listMode = false;
    EXPECT_TRUE(Rebuild().empty());
}

TEST_F(HiddenGuiTest, CollectionLevelsShowOneCountedText) {
    strings->texts = {{"levellvlPre", "Find"},
                      {"levellvlItem", "the coin"},
                      {"levellvlItemPlural", "coins"},
                      {"levellvlPost", "!"}};
    struct Case {
        int unfound;
        const char* text;
    };
    // The number and the plural appear only above one. With 5 left the pieces join as "Find" + "5"
    // + "coins" + "!", while 1 and 0 both use the singular item without a number.
    const Case cases[] = {{5, "Find 5 coins !"}, {1, "Find the coin !"}, {0, "Find the coin !"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unfound);
        // Objects of the case before would otherwise be counted again.
        scene->objects->objectsDelete();
        // This coin is already found and must not count: the first case has six coins but reads 5.
        Add("PCK-x-Coin", true);
        for (int i = 0; i < c.unfound; ++i)
            Add(("PCK-c" + std::to_string(i) + "-Coin").c_str());
        const std::vector<Word> words = Rebuild(true);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, c.text);
        EXPECT_EQ(gui->wordList->entries[0]->text->widthGet(), hxCGUITextBoxList::kSingleTextWidth);
    }
    // Nothing listed at all reads as nothing left.
    scene->objects->objectsDelete();
    EXPECT_EQ(Rebuild(true), (std::vector<Word>{{"Find the coin !", false}}));
}

TEST_F(HiddenGuiTest, DecorationFamiliesStopAtTheFirstGap) {
    MapStyle style;
    // Key 1 is missing, so the reading ends there and animTex2 is never reached. The position
    // comes from the X and Y keys of the same number.
    style.values = {{"animTex0", "a.xml"}, {"animTex0X", "10"}, {"animTex0Y", "20"}, {"animTex2", "c.xml"}};
    std::vector<std::shared_ptr<hxIAnimatedSprite>> lights;
    CHiddenObjectGameGUI::DecorationsAnimTex(style, &lights, nullptr, nullptr);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(lights[0]->posGet().x, 10.0f);
    EXPECT_FLOAT_EQ(lights[0]->posGet().y, 20.0f);
}

TEST_F(HiddenGuiTest, APanelOutlivingItsSceneSkipsWhatNeedsIt) {
    gui->CursorManagerCreate();
    ASSERT_TRUE(gui->cursorManager);
    EXPECT_EQ(gui->cursorManager->scene, scene.get());
    // The key belongs to the first scene, which lives on. The empty list further down thus shows
    // that the panel no longer reads from it.
    Add("PCK-a-Key");

    // A new scene takes the panel over, cursor manager and all.
    auto next = std::make_unique<CHiddenObjectGame>();
    gui->SceneSet(next.get());
    EXPECT_EQ(scene->linkedGui, nullptr);
    EXPECT_EQ(gui->cursorManager->scene, next.get());
    // Destroying a scene must clear both pointers to it, the panel's and the cursor manager's.
    next.reset();
    EXPECT_EQ(gui->scene, nullptr);
    EXPECT_EQ(gui->cursorManager->scene, nullptr);
    // Without a scene: no list, no cursor choice, no overlays; nothing breaks.
    EXPECT_TRUE(Rebuild().empty());
    gui->PointerMove(hxPoint(5, 5));
    gui->postDrawHandle();
    EXPECT_TRUE(gui->timerHandle());

    // A panel without a cursor manager skips the cursor steps.
    gui->cursorManager.reset();
    gui->CursorNormal();
    gui->PointerMove(hxPoint(5, 5));
    EXPECT_TRUE(gui->timerHandle());
}

TEST_F(HiddenGuiTest, TheCloseGlobalReachesOnlyALivePanel) {
    AddScript("scripts/closer.lua", "hintDialogueclose()");
    MapStyle style;
    // This call defines the Lua global, so it has to come before the script that uses it.
    gui->postChildrenInitHandle(style);
    auto* dialogue = new TWindow();
    dialogue->SetName("tutorialDialogue");
    menu->AddChild(dialogue, true);
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/closer.lua"));
    EXPECT_EQ(menu->FindChild("tutorialDialogue", kAnyDepth), nullptr);
    Frame();

    // The panel goes; the global goes with it.
    root->RemoveChild(gui);
    // The panel was taken out of the root first, so the tree holds no pointer to freed memory.
    // Clearing the fixture's pointer does the same for the code here.
    delete gui;
    gui = nullptr;
    EXPECT_EQ(G("hintDialogueclose"), "");
}

} // namespace
