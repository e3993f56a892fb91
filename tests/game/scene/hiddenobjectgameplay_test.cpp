#include "engine/ui/button.h"
#include "game/scene/hints.h"
#include "game/scene/tutorialmanager.h"
#include "tests/game/memoryprefs.h"
#include "tests/game/scene/hiddensceneplayfixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using scenetest::kH;
using scenetest::kW;
using scenetest::PlayedScene;
using scenetest::Shape;
using scenetest::ShapeLayer;
using HiddenScenePlayTest = scenetest::HiddenScenePlayTestOn<PlayedScene>;

TEST_F(HiddenScenePlayTest, TheSceneLinksItsPanelAndBeginsWithoutAList) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->scene, scene);
    ASSERT_TRUE(gui->cursorManager);
    EXPECT_EQ(gui->cursorManager->scene, scene);
    EXPECT_STREQ(game::GetGameSettings()->GetUserProgress().GuiName().c_str(), "hiddenGUI");
    EXPECT_FALSE(scene->beginPending);
    EXPECT_FALSE(gui->listMode);
    EXPECT_TRUE(Words().empty());
    EXPECT_EQ(hxCBonusObject::pickupAction != nullptr, true);
}

TEST_F(HiddenScenePlayTest, ClicksWaitForTheLevelAndDialoguesButCloseAHintDialogue) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene(), "", false), nullptr);
    ASSERT_TRUE(scene->beginPending);
    Click("PCK-a-Key");
    EXPECT_FALSE(Object("PCK-a-Key")->found);
    Step();
    ASSERT_NE(Dialogue(), nullptr); // the opening dialogue is up
    manager->DoPopModal("fadeDialog");
    Click("PCK-a-Key");
    EXPECT_FALSE(Object("PCK-a-Key")->found);
    EXPECT_EQ(scene->misses, 0);
    EndConversation();
    CloseDialogue();
    Step();

    auto* hint = new TWindow();
    hint->SetName("hintDialogue");
    manager->GetTopModal()->AddChild(hint, true);
    Step(100);
    // A wait still running: the pick starts it again.
    ASSERT_NE(Timer(), nullptr);
    Timer()->hintTimer->start = uint32_t(platform.now) - 1000;
    Click("PCK-a-Key");
    EXPECT_EQ(root->FindChild("hintDialogue", kAnyDepth), nullptr);
    EXPECT_TRUE(Object("PCK-a-Key")->found);
    EXPECT_EQ(Timer()->hintTimer->start, uint32_t(platform.now));
    EXPECT_EQ(scene->misses, 0);
    Click(hxPoint(5, 40)); // the background
    EXPECT_GT(scene->misses, 0);
}

// The scene tracks the mouse: an unhandled press reaches it in the tracking
// pass and again through the hit test, yet one click is one miss.
TEST_F(HiddenScenePlayTest, OneMissedClickIsOneMiss) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    for (int clicks = 1; clicks <= 3; ++clicks) {
        Click(hxPoint(5, 40)); // the background
        EXPECT_EQ(scene->misses, clicks);
        EXPECT_EQ(gui->cursorManager->missCount, clicks);
    }
}

// The scene tracks the mouse and so hears every click first: one on what the
// tutorial's dialogue shows is the dialogue's, even over an object.
TEST_F(HiddenScenePlayTest, ATutorialSheetTakesTheClicksOnItself) {
    // A sheet over the first key, its button over the second; the third
    // lies beside it.
    AddScript("scripts/hintDialogue/tutorialDialogue.lua",
              "MakeDialog { name = 'tutorialDialogue', Window { name = 'tutorialPanel', x = 0, y = 0, w = 17, h = 10,"
              " Text { name = 'description', w = 8, h = 8 }, Button { name = 'tutorialOk', x = 9, y = 0, w = 8,"
              " h = 10, command = function() hintDialogueclose() end } } }");
    mkscene::Scene withStep = scenetest::FixtureScene();
    withStep.layers.insert(withStep.layers.begin() + 1,
                           ShapeLayer("TUT-PCK-look", 40, 40, 4, 4, {9, 9, 9, 255}, Shape::Rectangle));
    ASSERT_NE(OpenScene(withStep), nullptr);
    ASSERT_TRUE(scene->tutorial);
    scene->tutorial->tutorialEnable();
    Play(100);
    ASSERT_TRUE(scene->tutorial->isStepShowing());
    auto* ok = KindCast<TButton>(root->FindChild("tutorialOk", kAnyDepth));
    ASSERT_NE(ok, nullptr);

    Click("PCK-a-Key"); // on the sheet
    EXPECT_FALSE(Object("PCK-a-Key")->found);
    const hxPoint onButton = Centre("PCK-b-Key");
    manager->HandleEvent(uitest::Event(kEventMove, onButton.x, onButton.y));
    manager->HandleEvent(uitest::Event(kEventLeftDown, onButton.x, onButton.y));
    EXPECT_EQ(ok->GetState(), kButtonPressed) << "the button takes the press";
    manager->HandleEvent(uitest::Event(kEventLeftUp, onButton.x, onButton.y));
    EXPECT_FALSE(Object("PCK-b-Key")->found);
    EXPECT_EQ(scene->misses, 0);
    Click("PCK-c-Key"); // beside the sheet
    EXPECT_TRUE(Object("PCK-c-Key")->found);
    // With the sheet closed (what its button does) the keys under it are found.
    ASSERT_TRUE(manager->DoLuaString(root, "hintDialogueclose()"));
    Step();
    Click("PCK-a-Key");
    EXPECT_TRUE(Object("PCK-a-Key")->found);
}

TEST_F(HiddenScenePlayTest, CrazyCursorsMissAndHeldItemsGoBack) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    gui->cursorManager->kind = 0;
    Click("PCK-b-Key");
    EXPECT_FALSE(Object("PCK-b-Key")->found);
    const int crazyMisses = scene->misses;
    EXPECT_GT(crazyMisses, 0);

    gui->cursorManager->kind = 1;
    auto bar = std::make_unique<scenefakes::FakeInventoryBar>();
    scenefakes::FakeInventoryBar* held = bar.get();
    gui->inventory = std::move(bar);
    held->held = static_cast<hxCInventoryObject*>(Object("INV-rope"));
    // A plain object takes no item: no find, no miss, the item goes back.
    Click("PCK-b-Key");
    EXPECT_FALSE(Object("PCK-b-Key")->found);
    EXPECT_EQ(scene->misses, crazyMisses);
    ASSERT_FALSE(held->released.empty());
    EXPECT_EQ(held->released.back(), nullptr);
    // Nothing under the pointer: a miss, and the item goes back too.
    const size_t releases = held->released.size();
    Click(hxPoint(5, 40));
    EXPECT_GT(scene->misses, crazyMisses);
    EXPECT_GT(held->released.size(), releases);
}

TEST_F(HiddenScenePlayTest, FindsFadeForEightHundredMillisecondsAndFlyToTheirWords) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EnterDesk();
    ASSERT_TRUE(gui->listMode);
    EXPECT_EQ(Words(), (std::vector<std::string>{"cup", "dish", "coin (2)"}));
    hxPoint word;
    ASSERT_TRUE(gui->wordList->positionOf("cup", word));

    hxCPickableObject* cup = Object("PCK-cup");
    Click("PCK-cup");
    ASSERT_TRUE(cup->found);
    ASSERT_TRUE(scene->foundFlyer->IsRunning());
    EXPECT_FLOAT_EQ(scene->foundFlyer->target.x, float(word.x));
    EXPECT_FLOAT_EQ(scene->foundFlyer->target.y, float(word.y));
    struct Moment {
        int32_t ms;
        float alpha;
        float scale;
        bool fading;
    };
    const Moment moments[] = {{0, 1.0f, 1.0f, true}, {400, 0.5f, 1.125f, true}, {400, 0.0f, 1.25f, false}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        Step(m.ms);
        EXPECT_EQ(scene->foundFades.size(), m.fading ? 1u : 0u);
        if (!m.fading) break;
        EXPECT_FLOAT_EQ(cup->colourGet().a, m.alpha);
        EXPECT_FLOAT_EQ(cup->sprite->drawSpecGet()->engineSpecGet()->matrix.m[0][0], m.scale);
        EXPECT_FLOAT_EQ(cup->sprite->drawSpecGet()->engineSpecGet()->matrix.m[1][1], m.scale);
        // The word goes from white to black with the fade.
        EXPECT_FLOAT_EQ(WordColour("cup"), m.alpha);
        EXPECT_TRUE(cup->sprite->visibleGet());
    }
    EXPECT_FALSE(cup->sprite->visibleGet());
    EXPECT_EQ(Words(), (std::vector<std::string>{"cup", "dish", "coin (2)"}));
}

TEST_F(HiddenScenePlayTest, KeyAndBonusFindsFadeWithoutAFlyer) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    // The key opens its own pop-up over the scene: it goes last.
    for (const char* name : {"BNSL-star", "KEY-gate"}) {
        SCOPED_TRACE(name);
        Step(2000); // any earlier flight is over
        Click(name);
        EXPECT_TRUE(Object(name)->found);
        EXPECT_FALSE(scene->foundFlyer->IsRunning());
        ASSERT_EQ(scene->foundFades.size(), 1u);
        EXPECT_TRUE(Object(name)->sprite->visibleGet());
        Step(800);
    }
}

TEST_F(HiddenScenePlayTest, AnInventoryFindOpensThePopupAndJoinsTheBar) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    auto* rope = static_cast<hxCInventoryObject*>(Object("INV-rope"));
    Click("INV-rope");
    EXPECT_TRUE(rope->found);
    EXPECT_TRUE(scene->inventoryPopup->open);
    EXPECT_NE(root->FindChild("inventoryPopUp", kAnyDepth), nullptr);
    EXPECT_TRUE(rope->inBar);
    // While the pop-up shows, the scene takes no clicks.
    Click("PCK-a-Key");
    EXPECT_FALSE(Object("PCK-a-Key")->found);
}

TEST_F(HiddenScenePlayTest, CloseUpItemsReachThePopupOnLeavingOncePerWord) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EnterDesk();
    for (const char* name : {"INV-x-coin", "INV-y-coin", "PCK-cup", "PCK-dish"}) {
        Click(name);
        EXPECT_TRUE(Object(name)->found) << name;
    }
    EXPECT_FALSE(scene->inventoryPopup->open);
    Step(400);
    EXPECT_FALSE(scene->inventoryPopup->open);
    Step(400); // the fades end; the next frame closes the close-up
    Step();
    ASSERT_TRUE(scene->inventoryPopup->open);
    EXPECT_EQ(scene->inventoryPopup->queueLength(), 0u); // one word: one entry, shown now
    EXPECT_TRUE(static_cast<hxCInventoryObject*>(Object("INV-x-coin"))->inBar);
    EXPECT_TRUE(static_cast<hxCInventoryObject*>(Object("INV-y-coin"))->inBar);
    EXPECT_EQ(scene->objects->currentSubScene, 1);
    // The pop-up shows each item for 2500 ms of play.
    Play(2400);
    EXPECT_TRUE(scene->inventoryPopup->open);
    Play(100);
    Step();
    EXPECT_FALSE(scene->inventoryPopup->open);
    EXPECT_EQ(scene->objects->currentSubScene, 0);
    EXPECT_TRUE(Object("SUBH1-desk")->found);
}

TEST_F(HiddenScenePlayTest, LeavingADoneCloseUpWaitsForItsFindsToReachTheBar) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EnterDesk();
    for (const char* name : {"INV-x-coin", "INV-y-coin", "PCK-cup", "PCK-dish"})
        Click(name);
    Step(400);
    Step(400); // the fades end after this frame's check
    // The way back, taken in the frame before the check closes the close-up.
    scene->SwitchSubScene(0);
    EXPECT_EQ(scene->objects->currentSubScene, 1);
    Step();
    EXPECT_TRUE(scene->inventoryPopup->open);
    EXPECT_TRUE(static_cast<hxCInventoryObject*>(Object("INV-x-coin"))->inBar);
    Play(2500);
    Step();
    EXPECT_EQ(scene->objects->currentSubScene, 0);
    EXPECT_TRUE(Object("SUBH1-desk")->found);
}

TEST_F(HiddenScenePlayTest, TheLevelCompletesOnceAfterTheLastFade) {
    mkscene::Scene s = scenetest::FixtureScene();
    s.layers = {s.layers[0], s.layers[7], s.layers[8], s.layers[9], s.layers[10]}; // desk, cup, dish
    ASSERT_NE(OpenScene(s), nullptr);
    EnterDesk();
    Click("PCK-cup");
    Click("PCK-dish");
    Step(400);
    EXPECT_FALSE(scene->levelCompleting);
    Step(400); // the fades end after this frame's check
    EXPECT_FALSE(scene->levelCompleting);
    Step();
    EXPECT_TRUE(scene->levelCompleting);
    ASSERT_NE(Dialogue(), nullptr);
    EXPECT_STREQ(Dialogue()->conversationName.c_str(), "lvl");
    CConversationWindow::FncContinue* closing = Dialogue()->continuation;
    ASSERT_NE(closing, nullptr);
    Step(16);
    Step(16);
    EXPECT_EQ(Dialogue()->continuation, closing);
}

TEST_F(HiddenScenePlayTest, ASavedStateResumesInANewScene) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    Click("PCK-a-Key");
    scene->subSceneDialoguesPlayed = {1};
    CloseDown();
    EXPECT_NE(Stored().find("subSceneDialogue 1 End "), std::string::npos) << Stored();
    manager->DoPopModal("level");
    Frame();
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EXPECT_TRUE(Object("PCK-a-Key")->found);
    EXPECT_FALSE(Object("PCK-a-Key")->attached);
    EXPECT_FALSE(Object("PCK-b-Key")->found);
    EXPECT_EQ(scene->subSceneDialoguesPlayed, std::vector<int32_t>{1});
}

// A found item's word stays in the list, struck, when the scene is taken up
// again from the store a kill leaves (no close-down), which puts the item in
// the drawer: no gap where the word was.
TEST_F(HiddenScenePlayTest, AFoundItemsWordStaysStruckWhenTheSceneIsTakenUpAgain) {
    // The room lists its own words, as the game's scenes do.
    mkscene::Scene listed = scenetest::FixtureScene();
    listed.layers.insert(listed.layers.begin() + 8,
                         ShapeLayer("SUBH0", 60, 2, 2, 2, {40, 60, 80, 255}, Shape::Rectangle));
    ASSERT_NE(OpenScene(listed), nullptr);
    ASSERT_TRUE(gui->listMode);
    const std::vector<std::string> words = Words();
    ASSERT_NE(std::find(words.begin(), words.end(), "rope"), words.end()) << ::testing::PrintToString(words);
    Click("PCK-c-Key");
    Click("INV-rope");
    Play(3000);
    Step();
    const std::vector<std::string> left = Words();
    const float struck = WordColour("rope");
    // The store as a kill leaves it: the scene is not closed down.
    const std::string stored = Stored();
    manager->DoPopModal("level");
    Frame();
    game::GetGameSettings()->GetUserProgress().SceneStates()[hxStr(levelName.c_str())] = stored.c_str();
    ASSERT_NE(OpenScene(listed), nullptr);
    EXPECT_TRUE(Object("INV-rope")->found);
    EXPECT_EQ(Words(), left);
    EXPECT_FLOAT_EQ(WordColour("rope"), struck);
    EXPECT_NE(WordColour("rope"), WordColour("Key")) << "the keys left are not struck";
}

// A save made while the garden's locket was its lucky coin keeps the find.
TEST_F(HiddenScenePlayTest, ARecordOfARenamedObjectIsReadAsTheNewOnes) {
    mkscene::Scene s;
    s.width = kW;
    s.height = kH;
    s.layers = {ShapeLayer("Background", 0, 0, kW, kH, {40, 60, 80, 255}, Shape::Rectangle),
                ShapeLayer("PCK-clover_locket", 2, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle),
                ShapeLayer("PCK-cup", 10, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle)};
    game::GetGameSettings()->GetUserProgress().SceneStates()[hxStr(levelName.c_str())] =
        "1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd Background 1 0End PCK-lucky_coin 1 1End "
        "PCK-cup 1 0End subSceneDialogue End ";
    ASSERT_NE(OpenScene(s), nullptr);
    EXPECT_TRUE(Object("PCK-clover_locket")->found);
    EXPECT_FALSE(Object("PCK-cup")->found);
    CloseDown();
    EXPECT_NE(Stored().find(" PCK-clover_locket 1 1End "), std::string::npos) << Stored();
    EXPECT_EQ(Stored().find("lucky_coin"), std::string::npos) << Stored();
}

TEST_F(HiddenScenePlayTest, OneClockLayerStoresTheExactStateOnCloseDown) {
    mkscene::Scene s;
    s.width = kW;
    s.height = kH;
    s.layers = {ShapeLayer("Clock", 4, 4, 8, 8, {255, 255, 255, 255}, Shape::Ellipse)};
    ASSERT_NE(OpenScene(s), nullptr);
    CloseDown();
    EXPECT_EQ(Stored(), "1 subScenesStart  ACT1  0, subScenesActEnd  subScenesRunEnd Clock 1 0End "
                        "subSceneDialogue End ");
}

} // namespace

namespace {

CHiddenObjectGame* BonusActionScene() {
    auto* action = dynamic_cast<CHiddenObjectGame::FncHintPickup*>(hxCBonusObject::pickupAction);
    return action != nullptr ? action->scene : nullptr;
}

TEST_F(HiddenScenePlayTest, BonusItemsActForTheNewestLiveSceneOnly) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EXPECT_EQ(BonusActionScene(), scene);
    hxIWindowStyle none;
    auto second = std::make_unique<PlayedScene>();
    second->postChildrenInitHandle(none);
    EXPECT_EQ(BonusActionScene(), second.get());
    auto third = std::make_unique<PlayedScene>();
    third->postChildrenInitHandle(none);
    // The first scene goes while later ones live: the action stays with the newest.
    manager->DoPopModal("level");
    Frame();
    EXPECT_EQ(BonusActionScene(), third.get());
    third.reset();
    EXPECT_EQ(BonusActionScene(), second.get());
    second.reset();
    EXPECT_EQ(hxCBonusObject::pickupAction, nullptr);
}

TEST_F(HiddenScenePlayTest, WithoutATimerThePopupClosesOnTheEngineClock) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    timer->GetParent()->RemoveChild(timer);
    manager->SafeDestroyWindow(timer);
    Frame();
    ASSERT_EQ(Timer(), nullptr);
    Click("INV-rope");
    ASSERT_TRUE(scene->inventoryPopup->open);
    Step(2499);
    EXPECT_TRUE(scene->inventoryPopup->open);
    Step(1);
    EXPECT_FALSE(scene->inventoryPopup->open);
}

TEST_F(HiddenScenePlayTest, ARebuildRunsInsideAFrameAndRepointsTheQueuedItems) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    EnterDesk();
    Click("PCK-cup");
    ASSERT_EQ(scene->foundFades.size(), 1u);
    scene->inventoryPopup->queue = {static_cast<hxCInventoryObject*>(Object("INV-x-coin")),
                                    static_cast<hxCInventoryObject*>(Object("INV-rope"))};
    const hxCPickableObject* oldCup = Object("PCK-cup");
    scene->rebuildRequested = true;
    Step();
    EXPECT_FALSE(scene->rebuildRequested);
    EXPECT_TRUE(scene->foundFades.empty());
    EXPECT_NE(Object("PCK-cup"), oldCup);
    EXPECT_TRUE(Object("PCK-cup")->found);
    // Every queued item follows its new object by name; none dangles.
    ASSERT_EQ(scene->inventoryPopup->queue.size(), 2u);
    EXPECT_EQ(scene->inventoryPopup->queue[0], Object("INV-x-coin"));
    EXPECT_EQ(scene->inventoryPopup->queue[1], Object("INV-rope"));
    // The list is made again for the new objects.
    const std::vector<std::string> words = Words();
    EXPECT_NE(std::find(words.begin(), words.end(), "dish"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "coin (2)"), words.end());
}

// One step, one commit: a find is stored by its press alone, and a click
// that completes nothing (a miss, the release after a find, a press on an
// object that takes nothing) stores nothing. A hint is one commit too.
TEST_F(HiddenScenePlayTest, AClickStoresOnlyWhatItCompletes) {
    auto prefs = std::make_shared<gametest::MemoryPrefs>();
    prefs->currentUserSet(prefs->AddPlayer("Ann"));
    game::AdoptGameSettings(new CSettings(prefs));
    RegisterWindowClass<CHints>(*manager, "Hints");
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    AddScript("scripts/hints.lua", "MakeDialog { Hints { name = 'Hints' } }");
    ASSERT_TRUE(manager->DoLuaString(level, "ReadFile('scripts/hints.lua')"));
    ASSERT_NE(Find<CHints>("Hints"), nullptr);
    for (int i = 0; i < 80; ++i)
        Step(16); // whatever the level's start stores is stored
    struct Case {
        const char* what;
        std::function<void()> click;
        int commits;
    } cases[] = {
        {"a miss", [&] { Click(hxPoint(5, 40)); }, 0},
        {"a find", [&] { Click("PCK-a-Key"); }, 1},
        {"the found object clicked again", [&] { Click(Centre("PCK-a-Key")); }, 0},
        {"a hint", [&] { scene->messageHandle(std::make_shared<hxCMessageQF>("ShowHint")); }, 1},
        {"an item held over an object that takes none",
         [&] {
             auto bar = std::make_unique<scenefakes::FakeInventoryBar>();
             bar->held = static_cast<hxCInventoryObject*>(Object("INV-rope"));
             gui->inventory = std::move(bar);
             Click("PCK-b-Key");
         },
         0},
    };
    for (const Case& c : cases) {
        const int before = prefs->commits;
        c.click();
        EXPECT_EQ(prefs->commits - before, c.commits) << c.what;
        for (int i = 0; i < 80; ++i)
            Step(16); // no save follows on a frame
        EXPECT_EQ(prefs->commits - before, c.commits) << c.what << ", frames later";
    }
    EXPECT_TRUE(Object("PCK-a-Key")->found);
}

TEST_F(HiddenScenePlayTest, OnlyAHintWindowOfItsClassIsDrawnAndCalled) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    auto* impostor = new hxCWindowQF();
    impostor->SetName("Hints");
    root->AddChild(impostor, true);
    Step();
    ASSERT_NE(hxCBonusObject::pickupAction, nullptr);
    hxCBonusObject::pickupAction->operator()(Object("BNSL-star"), hxV3d(1, 2, 1));
    Click("BNSL-star");
    EXPECT_TRUE(Object("BNSL-star")->found);
    Step();
}

} // namespace

namespace {
// The level drawn into a screen-sized target on the OpenGL device.
using HiddenSceneFrameTest = scenetest::HiddenSceneFrameTestOn<PlayedScene>;

TEST_F(HiddenSceneFrameTest, TheFrameShowsTheCloseUpItsItemsThePanelAndTheWords) {
    // The panel art: an orange strip along the bottom.
    std::vector<uint8_t> strip;
    for (int i = 0; i < 1024 * 168; ++i)
        strip.insert(strip.end(), {200, 100, 0, 255});
    std::string error;
    std::filesystem::create_directories(vfstest::FileLayerTest::root / "assets" / "gui");
    ASSERT_TRUE(mkscene::WritePng(
        strip, 1024, 168, (vfstest::FileLayerTest::root / "assets" / "gui" / "bg.png").string(), error))
        << error;
    AddScript("scripts/hiddenGUI.lua",
              "MakeDialog { Bitmap { name = 'guiBg', x = 0, y = 600, image = 'gui/bg.png' }, "
              "HiddenGUI { name = 'HiddenGUI', w = 1024, h = 768 } }");
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    ASSERT_TRUE(gui->background);
    EnterDesk();
    ASSERT_EQ(Words(), (std::vector<std::string>{"cup", "dish", "coin (2)"}));

    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    // The close-up's background and an item on it.
    const uint32_t back = At(frame, 40, 40);
    EXPECT_EQ(Channel(back, 16), 10);
    EXPECT_EQ(Channel(back, 8), 10);
    const uint32_t cup = At(frame, 5, 23);
    EXPECT_EQ(Channel(cup, 16), 255);
    EXPECT_EQ(Channel(cup, 0), 255);
    // The panel, drawn from its sprite copy.
    const uint32_t panel = At(frame, 1000, 760);
    EXPECT_EQ(Channel(panel, 16), 200);
    EXPECT_EQ(Channel(panel, 8), 100);
    EXPECT_EQ(Channel(panel, 0), 0);
    // Every word draws its ink inside its own box, a visible window of the
    // panel, and there is no other light ink on the panel.
    int inBoxes = 0;
    for (const auto& box : gui->wordList->entries) {
        TWindow* word = box->text->engineWindowGet();
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->GetParent(), gui);
        EXPECT_TRUE(word->GetFlags() & kWindowVisible);
        const int ink = Count(frame, word->GetScreenRect(), WhiteInk);
        EXPECT_GT(ink, 20) << box->text->textGet().c_str();
        inBoxes += ink;
    }
    EXPECT_EQ(Count(frame, TRect(0, 600, kScreenW, kScreenH), WhiteInk), inBoxes);

    // A found item's word is struck through in grey, no longer white.
    const TRect cupBox = gui->wordList->entries[0]->text->engineWindowGet()->GetScreenRect();
    Click("PCK-cup");
    ASSERT_TRUE(Object("PCK-cup")->found);
    Play(1000);
    Step();
    ASSERT_EQ(WordColour("cup"), 0.5f);
    const std::vector<uint32_t> struck = DrawFrame();
    ASSERT_FALSE(struck.empty());
    EXPECT_EQ(Count(struck, cupBox, WhiteInk), 0);
    EXPECT_GT(Count(struck, cupBox,
                    [](uint32_t p) {
                        return Channel(p, 16) > 100 && Channel(p, 16) < 160 &&
                               std::abs(Channel(p, 16) - Channel(p, 0)) < 8;
                    }),
              20);
}

// The drawn cursors: a kind's cursor with its corner at the pointer, the
// crazy cursor there within its shake, and nothing for the system pointer.
TEST_F(HiddenSceneFrameTest, TheFrameShowsTheCursorsAtThePointer) {
    ASSERT_NE(OpenScene(scenetest::FixtureScene()), nullptr);
    ASSERT_TRUE(gui->cursorManager);
    hxCCursorManager& cursor = *gui->cursorManager;
    using scenetest::kCrazyH;
    using scenetest::kCrazyW;
    using scenetest::kCursorH;
    using scenetest::kCursorW;

    // Over the inventory item of a scene without a list: the collect cursor.
    const hxPoint rope = Centre("INV-rope");
    PointAt(rope);
    ASSERT_EQ(cursor.kind, hxCCursorManager::kKindCollect);
    std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    // The main scene's background, shown by the image window holding the scene.
    const uint32_t back = At(frame, 60, 40);
    EXPECT_EQ(Channel(back, 16), 40);
    EXPECT_EQ(Channel(back, 8), 60);
    EXPECT_EQ(Channel(back, 0), 80);
    const TRect collect(rope.x, rope.y, rope.x + kCursorW, rope.y + kCursorH);
    EXPECT_EQ(Count(frame, collect, CursorInk), kCursorW * kCursorH);
    EXPECT_EQ(Count(frame, TRect(0, 0, kScreenW, kScreenH), CursorInk), kCursorW * kCursorH);

    // Over empty screen the system pointer is shown and nothing is drawn.
    const hxPoint empty(500, 400);
    PointAt(empty);
    ASSERT_EQ(cursor.kind, hxCCursorManager::kKindDefault);
    frame = DrawFrame();
    EXPECT_EQ(Count(frame, TRect(0, 0, kScreenW, kScreenH), CursorInk), 0);

    // Quick misses there: the crazy cursor, shaken by at most 10 and 20
    // pixels per miss above the threshold.
    const int misses = cursor.threshold + 1;
    for (int i = 0; i < misses; ++i)
        Click(empty);
    Step();
    ASSERT_EQ(cursor.kind, hxCCursorManager::kKindCrazy);
    frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    const TRect shaken(empty.x - 10, empty.y - 20, empty.x + kCrazyW + 10, empty.y + kCrazyH + 20);
    EXPECT_GE(Count(frame, shaken, CursorInk), (kCrazyW - 2) * (kCrazyH - 2));
    EXPECT_EQ(Count(frame, TRect(0, 0, kScreenW, kScreenH), CursorInk), Count(frame, shaken, CursorInk));
}

} // namespace
