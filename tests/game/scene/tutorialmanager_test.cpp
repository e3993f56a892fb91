#include "game/scene/ephemeralsprite.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/fakescenegui.h"
#include "tests/game/screenfixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using scenetest::FakeSceneGui;

// The base fixture adds Ann to an empty store as its first player, hence number 0; she stays
// current unless a test switches player.
constexpr int32_t kAnnUser = 0;

// A scene of tutorial steps and other objects, the GUI stand-in that takes
// the tutorial texts, and the player Ann.
class TutorialTest : public gametest::ScreenTest {
protected:
    // The window class has to be registered before the script that creates a FakeSceneGui by name
    // runs.
    void SetUp() override {
        ScreenTest::SetUp();
        ZB50::RegisterWindowClass<FakeSceneGui>(*manager, "FakeSceneGui");
        AddScript("scripts/gui.lua", "MakeDialog { FakeSceneGui { name = 'HiddenGUI' } }");
        ASSERT_TRUE(manager->RunScriptFile(root, "scripts/gui.lua"));
        gui = ZB50::KindCast<FakeSceneGui>(root->FindChild("HiddenGUI", ZB50::kAnyDepth));
        ASSERT_NE(gui, nullptr);
        AddScript("fx/hints/hint.lua", "function Update(s) end\n");
        scene = std::make_unique<CPickableObjectGame>();
        platform.now = 100000;
    }
    // The manager was given a bare pointer to the scene, so it goes first. Both go before the base
    // class deletes the settings.
    void TearDown() override {
        tutorial.reset();
        scene.reset();
        ScreenTest::TearDown();
    }

    // The step is handed to the scene's object list and no test deletes it. Use the returned
    // pointer only while this scene is in place.
    hxCTutorialObject* Step(const char* name, uint16_t subScene = 0) {
        auto* step = new hxCTutorialObject(name, scene.get(), subScene);
        step->spriteSet(hxEngineFactoryGet()->spriteCreate());
        scene->objects->objectAppend(step);
        return step;
    }
    hxCPickableObject* Object(const char* name) { return scene->objects->layerObjectAdd(name, 0); }
    void Mode(int mode) { prefs->intSet("tutorialMode", mode, kAnnUser, true); }
    void Start() { tutorial = std::make_unique<hxCTutorialManager>(scene.get()); }
    // One call is one update of the manager, however long the frame: TickAfter(5000) gives it a
    // single chance to act, five calls with 1000 give it five.
    void TickAfter(int32_t ms) {
        Frame(ms);
        tutorial->update();
    }
    // Opens a window of that name under the screen; returns it.
    ZB50::TWindow* OpenWindow(const std::string& name) {
        AddScript("scripts/open.lua", "MakeDialog { Window { name = '" + name + "' } }");
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // compile only in void functions. If the window is missing the caller gets null and must
        // check.
        EXPECT_TRUE(manager->RunScriptFile(root, "scripts/open.lua"));
        return root->FindChild(name.c_str(), ZB50::kAnyDepth);
    }
    void CloseWindow(ZB50::TWindow* window) {
        manager->SafeDestroyWindow(window);
        Frame(0);
    }

    FakeSceneGui* gui = nullptr;
    std::unique_ptr<CPickableObjectGame> scene;
    // Null until Start(). Declared after the scene, so members destroyed in reverse order also
    // drop the manager first.
    std::unique_ptr<hxCTutorialManager> tutorial;
};

TEST_F(TutorialTest, WithTheModeOffNothingShowsUntilScriptsEnableTheTutorial) {
    hxCTutorialObject* step = Step("TUTW-hint-button");
    Start();
    ASSERT_EQ(tutorial->steps.size(), 1u);
    EXPECT_FALSE(step->attached); // hidden until its turn
    TickAfter(5000);
    EXPECT_TRUE(gui->texts.empty());
    EXPECT_FALSE(tutorial->isStepShowing());

    Run("tutorialEnable()");
    EXPECT_TRUE(tutorial->enabled);
    EXPECT_TRUE(tutorial->active);
    // Enabling shows nothing by itself; the step appears on the next update.
    TickAfter(1);
    // The text key comes from the last field of the step's name: "TUTW-hint-button" asks for
    // "tutorial-button".
    EXPECT_EQ(gui->texts, std::vector<std::string>{"tutorial-button"});
    EXPECT_TRUE(step->attached);
    EXPECT_TRUE(tutorial->isStepShowing());
    EXPECT_EQ(prefs->intGet("hintTutorial", 0, kAnnUser), 1);

    tutorial.reset();
    // The default of -1 tells a stored mode from a missing entry.
    EXPECT_EQ(prefs->intGet("tutorialMode", -1, kAnnUser), 1);
    // The global is gone with its manager.
    EXPECT_EQ(Run("return tostring(tutorialEnable)"), "nil");
}

TEST_F(TutorialTest, ClosingTheSceneKeepsTheModeOff) {
    Step("TUT-req-first");
    Start();
    tutorial.reset();
    EXPECT_EQ(prefs->intGet("tutorialMode", -1, kAnnUser), 0);
}

TEST_F(TutorialTest, AnOpenDialogueHoldsTheNextStepUntilTheTickAfterItCloses) {
    for (const char* dialogue : {"Dialogue", "tutorialDialogue"}) {
        SCOPED_TRACE(dialogue);
        scene = std::make_unique<CPickableObjectGame>();
        // Without this, the kinds recorded in the first round would count as seen and the second
        // round would skip its steps.
        prefs->committed.clear();
        Mode(1);
        hxCTutorialObject* first = Step("TUT-req-first");
        Step("TUT-inv-second");
        Start();
        // The GUI outlives the scene, so texts from the round before would still be in the list.
        gui->texts.clear();
        TickAfter(1);
        EXPECT_EQ(gui->texts, std::vector<std::string>{"tutorial-first"});

        ZB50::TWindow* window = OpenWindow(dialogue);
        ASSERT_NE(window, nullptr);
        // Ten separate updates, ten seconds in all, and none may move on while the window is open.
        for (int i = 0; i < 10; ++i)
            TickAfter(1000);
        EXPECT_EQ(gui->texts.size(), 1u);
        EXPECT_EQ(tutorial->current, 0u);

        CloseWindow(window);
        TickAfter(1);
        EXPECT_EQ(gui->texts, (std::vector<std::string>{"tutorial-first", "tutorial-second"}));
        EXPECT_EQ(tutorial->current, 1u);
        EXPECT_TRUE(first->attached); // passed over, still on screen
        EXPECT_FALSE(first->found);
        // The next round replaces the scene this manager points to.
        tutorial.reset();
    }
}

TEST_F(TutorialTest, EachKindIsRememberedPerUserUnderItsOwnKey) {
    struct Case {
        const char* step;
        const char* key; // null: no kind
    };
    const Case cases[] = {
        {"TUTW-hint-button", "hintTutorial"},     {"TUT-req-cup", "HOGTutorial"},
        {"TUT-subH-door", "HOGSubSceneTutorial"}, {"TUT-sub-door", "subSceneTutorial"},
        {"TUT-inv-bag", "invTutorial"},           {"TUT-talk-man", nullptr},
    };
    const char* keys[] = {"hintTutorial", "HOGTutorial", "HOGSubSceneTutorial", "subSceneTutorial",
                          "invTutorial"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        prefs->committed.clear();
        hxCTutorialObject* step = Step(c.step);
        EXPECT_FALSE(step->shownBeforeGet());
        step->shownMark();
        // Exactly the case's own key may read 1, and none for a step without a kind. The null test
        // comes first because comparing a std::string with a null pointer is undefined.
        for (const char* key : keys)
            EXPECT_EQ(prefs->intGet(key, 0, kAnnUser), c.key != nullptr && std::string(key) == c.key ? 1 : 0)
                << key;
        EXPECT_EQ(step->shownBeforeGet(), c.key != nullptr);
    }
    // A kind is not matched as a plain prefix: "subH" is a kind apart from "sub", yet "sub2" still
    // counts as "sub".
    EXPECT_FALSE(Step("TUT-subH-door")->kindMatch("sub"));
    EXPECT_TRUE(Step("TUT-subH-door")->kindMatch("subH"));
    EXPECT_TRUE(Step("TUT-sub2-door")->kindMatch("sub"));

    // Another player has seen nothing.
    prefs->committed.clear();
    hxCTutorialObject* step = Step("TUTW-hint-button");
    step->shownMark();
    // The same step object now answers for Bo, so the lookup goes by the player current at the
    // time of the call, not the one who was marked.
    prefs->currentUserSet(prefs->AddPlayer("Bo"));
    EXPECT_FALSE(step->shownBeforeGet());
}

TEST_F(TutorialTest, AKindShownBeforeIsSkippedInALaterScene) {
    Mode(1);
    prefs->intSet("hintTutorial", 1, kAnnUser, true);
    hxCTutorialObject* hint = Step("TUTW-hint-button");
    Step("TUT-inv-bag");
    Start();
    // A single tick both passes over the seen hint and shows the step behind it, so current is
    // already 1.
    TickAfter(1);
    EXPECT_EQ(gui->texts, std::vector<std::string>{"tutorial-bag"});
    EXPECT_FALSE(hint->attached);
    EXPECT_EQ(tutorial->current, 1u);
}

TEST_F(TutorialTest, WhileAStepShowsOnlyWhatItAsksForMayBePicked) {
    struct Case {
        const char* step;
        const char* object;
        bool accepted;
    };
    const Case cases[] = {
        {"TUT-PCK-cup", "PCK-cup", true},
        {"TUT-PCK-cup", "PCK-lamp", true}, // the kind, not the item
        {"TUT-PCK-cup", "INV-key", false},
        {"TUT-PCK-cup", "scn2-PCK-vase", true}, // the field after a scene prefix
        {"TUT-PCK-cup", "scn2-INV-vase", false},
        {"TUTN-NAVN-walk", "NAVN-gate", true},
        {"TUTN-NAVE-walk", "NAVN-gate", true}, // any arrow for an arrow step
        {"TUTN-NAVN-walk", "PCK-cup", false},
        {"TUT-sub-door", "NAVN-gate", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " / " << c.object);
        scene = std::make_unique<CPickableObjectGame>();
        prefs->committed.clear();
        Mode(1);
        hxCTutorialObject* step = Step(c.step);
        hxCPickableObject* object = Object(c.object);
        ASSERT_NE(object, nullptr);
        Start();
        TickAfter(1);
        ASSERT_TRUE(tutorial->isStepShowing());
        // The GUI is shared by all cases, so closes are counted from here: an accepted click adds
        // one, a refused one none.
        const int closes = gui->closes;
        EXPECT_EQ(tutorial->objectClickHandle(object), c.accepted);
        EXPECT_EQ(step->found, c.accepted);
        EXPECT_EQ(tutorial->isStepShowing(), !c.accepted);
        EXPECT_EQ(gui->closes, closes + (c.accepted ? 1 : 0));
        // A click on a tutorial spot always goes on.
        EXPECT_TRUE(tutorial->objectClickHandle(step));
        tutorial.reset();
    }
}

TEST_F(TutorialTest, WithNoStepShowingAClickSatisfiesTheStepsThatAskForIt) {
    hxCTutorialObject* pick = Step("TUT-PCK-cup");
    hxCTutorialObject* inv = Step("TUT-INV-bag");
    hxCTutorialObject* sub = Step("TUT-sub-door");
    Start(); // mode off: nothing shows, the click gate still listens
    // The lamp satisfies the cup's step because only the kind field, PCK, is compared. With no
    // step on screen the click is let through as well.
    EXPECT_TRUE(tutorial->objectClickHandle(Object("PCK-lamp")));
    EXPECT_TRUE(pick->found);
    EXPECT_FALSE(inv->found);
    EXPECT_FALSE(sub->found);
}

TEST_F(TutorialTest, AHintRequestHidesEveryHintStep) {
    Mode(1);
    hxCTutorialObject* a = Step("TUTW-hint-a");
    hxCTutorialObject* b = Step("TUT-PCK-b");
    hxCTutorialObject* c = Step("TUTW-hint-c");
    Start();
    TickAfter(1);
    ASSERT_TRUE(a->attached);
    // Both hint steps are retired, the one on screen and the one still waiting its turn, while the
    // PCK step between them stays open.
    tutorial->hintRequest();
    EXPECT_TRUE(a->found);
    EXPECT_FALSE(a->attached);
    EXPECT_FALSE(a->sprite->visibleGet());
    EXPECT_FALSE(b->found);
    EXPECT_TRUE(c->found);
    EXPECT_FALSE(tutorial->isStepShowing());
}

TEST_F(TutorialTest, OnlyTheCurrentSubScenesOpenStepsAreCollected) {
    hxCTutorialObject* here = Step("TUT-PCK-a", 0);
    hxCTutorialObject* done = Step("TUT-PCK-b", 0);
    done->found = true;
    hxCTutorialObject* off = Step("TUT-PCK-c", 0);
    off->active = false;
    Step("TUT-PCK-d", 1);
    // Attached beforehand, so the last check proves that starting the manager takes a collected
    // step off the screen.
    here->layerAttach(scene->sceneRoot, true, scene->act);
    Start();
    EXPECT_EQ(tutorial->steps, std::vector<hxCTutorialObject*>{here});
    EXPECT_FALSE(here->attached);
}

TEST_F(TutorialTest, AShownStepPulsesAndAHintStepSparklesAtTheHintButton) {
    Mode(1);
    hxCTutorialObject* step = Step("TUTW-hint-button");
    Start();
    TickAfter(1);
    ASSERT_TRUE(step->sparkle);
    EXPECT_TRUE(step->sparkle->IsRunning());
    const hxV3d at = step->effectLayer->posGet();
    EXPECT_FLOAT_EQ(at.x, 948);
    EXPECT_FLOAT_EQ(at.y, 712);

    struct Case {
        uint32_t phase;
        float alpha;
    };
    // One pulse lasts 1600 ms, from opaque down to clear at 800 and back.
    const Case cases[] = {{0, 1.0f}, {400, 0.5f}, {800, 0.0f}, {1200, 0.5f}, {1600, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // 160000 is 100 whole pulses of 1600 ms, so the phase alone sets the alpha: at 160400 the
        // step is a quarter through and half clear.
        platform.now = static_cast<int32_t>(160000 + c.phase);
        ASSERT_TRUE(graphics.Engine()->BeginDraw());
        // Drawing is what sets the alpha, so the colour is read only afterwards.
        tutorial->draw();
        graphics.Engine()->EndDraw(0);
        EXPECT_NEAR(step->colourGet().a, c.alpha, 1e-5);
    }
}

TEST_F(TutorialTest, StoppingTheTutorialHidesTheStepOnScreen) {
    Mode(1);
    hxCTutorialObject* step = Step("TUT-PCK-a");
    Start();
    TickAfter(1);
    ASSERT_TRUE(tutorial->isStepShowing());
    // Stopping marks the shown step as found, just as an accepted click would. The single text
    // counted below is the one sent before the stop.
    tutorial->activeSet(false);
    EXPECT_TRUE(step->found);
    EXPECT_FALSE(tutorial->active);
    TickAfter(5000);
    EXPECT_EQ(gui->texts.size(), 1u);
}

} // namespace
