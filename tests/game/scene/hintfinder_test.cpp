#include "game/scene/actionobject.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/hintfinder.h"
#include "game/scene/hints.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/panelfixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// A scene's object list of opaque rectangles, all attached, and a finder
// on it.
class HintFinderTest : public scenetest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        effectLayer = hxEngineFactoryGet()->spriteCreate();
        Fresh();
    }
    // An empty scene and a new finder.
    void Fresh() {
        finder.reset();
        names.clear();
        scene = std::make_unique<CPickableObjectGame>();
        finder = std::make_unique<hxCHintFinder>(scene->objects.get(), effectLayer, nullptr);
    }
    void TearDown() override {
        finder.reset();
        scene.reset();
        PanelTest::TearDown();
    }

    // A layer centred at (x, y) of w x h pixels.
    hxCPickableObject* Add(const char* name, float x, float y, int w = 10, int h = 10) {
        const std::string picture = "box/" + std::to_string(w) + "x" + std::to_string(h);
        if (pictures.insert(picture).second) AddPng(picture + ".png", w, h);
        hxCPickableObject* object = scene->objects->layerObjectAdd(name, 0);
        EXPECT_NE(object, nullptr) << name;
        if (object == nullptr) return nullptr;
        hxIEngineFactory* factory = hxEngineFactoryGet();
        object->spriteSet(factory->spriteFromTextureCreate(factory->textureLoad(picture.c_str()), 0));
        object->sprite->posSet(hxV3d(x, y, 1.0f));
        object->attached = true;
        names[object] = name;
        return object;
    }
    // The names pointed at by n hints in a row ("-" for none).
    std::vector<std::string> Hints(int n) {
        std::vector<std::string> shown;
        for (int i = 0; i < n; ++i) {
            finder->effect->Stop();
            const bool found = finder->targetFind();
            EXPECT_EQ(found, !finder->noHints);
            if (!found || !finder->effect->IsRunning()) {
                shown.push_back("-");
                continue;
            }
            const hxV3d at = effectLayer->posGet();
            std::string name = "?";
            for (auto& [object, label] : names)
                if (object->posGet().x == at.x && object->posGet().y == at.y) name = label;
            shown.push_back(name);
        }
        return shown;
    }

    std::unique_ptr<CPickableObjectGame> scene;
    std::shared_ptr<hxISprite> effectLayer;
    std::unique_ptr<hxCHintFinder> finder;
    std::map<hxCPickableObject*, std::string> names;
    std::set<std::string> pictures;
};

using Seq = std::vector<std::string>;

TEST_F(HintFinderTest, ConsecutiveHintsMoveOnAndStartOver) {
    Add("PCK-apple", 100, 100);
    Add("PCK-box", 200, 100);
    EXPECT_EQ(Hints(1), Seq{"PCK-apple"});
    EXPECT_EQ(finder->history.size(), 1u);
    EXPECT_EQ(Hints(1), Seq{"PCK-box"});
    EXPECT_EQ(finder->history.size(), 2u);
    // Both pointed at: the oldest again, and everything is new once more.
    EXPECT_EQ(Hints(1), Seq{"PCK-apple"});
    EXPECT_TRUE(finder->history.empty());
    EXPECT_EQ(Hints(1), Seq{"PCK-apple"});
}

TEST_F(HintFinderTest, FoundOrDetachedObjectsAreNeverPointedAt) {
    hxCPickableObject* apple = Add("PCK-apple", 100, 100);
    hxCPickableObject* box = Add("PCK-box", 200, 100);
    Add("PCK-cup", 300, 100);
    apple->found = true;
    box->attached = false;
    EXPECT_EQ(Hints(3), (Seq{"PCK-cup", "PCK-cup", "PCK-cup"}));

    // An object found after it was pointed at is passed by when starting over.
    hxCPickableObject* dish = Add("PCK-dish", 400, 100);
    finder->reset();
    EXPECT_EQ(Hints(2), (Seq{"PCK-cup", "PCK-dish"}));
    names.erase(apple);
    for (auto& [object, label] : names)
        if (label == "PCK-cup") object->found = true;
    EXPECT_EQ(Hints(2), (Seq{"PCK-dish", "PCK-dish"}));
    dish->found = true;
    EXPECT_EQ(Hints(1), Seq{"-"});
}

TEST_F(HintFinderTest, AMaskHidesWhatLiesWithinItsBoxEdgesIncluded) {
    // The mask covers 20..40 in both directions.
    struct Case {
        const char* what;
        float x, y;
        bool masked;
    };
    const Case cases[] = {
        {"touching the left and top edges", 25, 25, true},
        {"touching the right and bottom edges", 35, 35, true},
        {"one pixel out on the left", 24, 25, false},
        {"one pixel out at the top", 25, 24, false},
        {"one pixel out on the right", 36, 30, false},
        {"one pixel out at the bottom", 30, 36, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Add("PRE-lock", 30, 30, 20, 20);
        Add("PCK-apple", c.x, c.y);
        // Behind the unfound mask nothing is left: the mask itself is shown.
        EXPECT_EQ(Hints(1), Seq{c.masked ? "PRE-lock" : "PCK-apple"});
    }

    // Once the mask is found what it covered is a target.
    hxCPickableObject* mask = scene->objects->objects.front();
    mask->found = true;
    finder->reset();
    EXPECT_EQ(Hints(1), Seq{"PCK-apple"});
}

TEST_F(HintFinderTest, EntrancesWithWorkBehindThemComeAfterPlainTargets) {
    struct Case {
        const char* what;
        bool waysBackFirst;
        Seq expected;
    };
    const Case cases[] = {
        // Every fresh entrance once, then the last entrance looked at again
        // while it is unused...
        {"ways back listed first", true, {"PCK-apple", "SUB1-door", "SUB2-gate", "SUB2-gate"}},
        // ...unless a way back was looked at after it: then all starts over.
        {"ways back listed last", false, {"PCK-apple", "SUB1-door", "SUB2-gate", "PCK-apple"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        auto waysBack = [&] {
            Add("SUB0-way_out", 400, 200);
            Add("SUB3-BACKstairs", 500, 200);
        };
        if (c.waysBackFirst) waysBack();
        Add("PCK-apple", 100, 100);
        Add("SUB1-door", 200, 200);
        Add("SUB2-gate", 300, 200);
        if (!c.waysBackFirst) waysBack();
        EXPECT_EQ(Hints(4), c.expected);
    }
}

TEST_F(HintFinderTest, UsedEntrancesAreShownOnlyWhenNothingElseIs) {
    struct Case {
        const char* what;
        bool appleFound;
        Seq expected;
    };
    const Case cases[] = {
        // The last hint was on the apple, still to find: it is shown again.
        {"the last hint still to find", false, {"PCK-apple", "PCK-apple", "PCK-apple"}},
        // Found since: the first used entrance is shown instead.
        {"the last hint found since", true, {"PCK-apple", "SUB1-door", "SUB2-gate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        hxCPickableObject* apple = Add("PCK-apple", 100, 100);
        static_cast<hxCActionObject*>(Add("SUB1-door", 200, 200))->used = true;
        static_cast<hxCActionObject*>(Add("SUB2-gate", 300, 200))->used = true;
        Seq shown = Hints(1);
        apple->found = c.appleFound;
        // Pointed at once, the apple is not a fresh target any more.
        const Seq more = Hints(2);
        shown.insert(shown.end(), more.begin(), more.end());
        EXPECT_EQ(shown, c.expected);
    }
}

TEST_F(HintFinderTest, AnEmptySceneHasNoHints) {
    EXPECT_FALSE(finder->targetFind());
    EXPECT_TRUE(finder->noHints);
    EXPECT_FALSE(finder->effect->IsRunning());

    // Only ways back and an empty layer: still nothing.
    Add("SUB0-way_out", 100, 100);
    Add("EMP-floor", 200, 100);
    finder->noHints = false;
    EXPECT_FALSE(finder->targetFind());
    EXPECT_TRUE(finder->noHints);
}

TEST_F(HintFinderTest, WithNothingLeftToFindTheWayOnIsShown) {
    struct Case {
        const char* what;
        bool appleLeft, lockLeft, open;
        Seq expected;
    };
    const Case cases[] = {
        {"an object still to find comes first", true, false, true, {"PCK-apple", "PCK-apple", "PCK-apple"}},
        {"the lock over the gate comes first", false, true, true, {"PRE-key-lock", "PRE-key-lock"}},
        {"nothing else left", false, false, true, {"NAVE-gate", "NAVE-gate", "NAVE-gate"}},
        {"the way on closed in this act", false, false, false, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Add("PCK-apple", 100, 100)->found = !c.appleLeft;
        // The lock's box holds the gate's.
        Add("PRE-key-lock", 300, 300, 40, 40)->found = !c.lockLeft;
        Add("NAVE-gate", 305, 305, 20, 20)->active = c.open;
        EXPECT_EQ(Hints(int(c.expected.size())), c.expected);
    }
}

TEST_F(HintFinderTest, ObjectsARebuildReplacedAreForgotten) {
    hxCPickableObject* apple = Add("PCK-apple", 100, 100);
    Add("PCK-box", 200, 100);
    EXPECT_EQ(Hints(2), (Seq{"PCK-apple", "PCK-box"}));
    // The apple leaves the list and is deleted, as a rebuild does.
    auto& objects = scene->objects->objects;
    objects.erase(std::find(objects.begin(), objects.end(), apple));
    names.erase(apple);
    delete apple;
    EXPECT_EQ(Hints(2), (Seq{"PCK-box", "PCK-box"}));
}

TEST_F(HintFinderTest, AHintSparklesPlaysAndStartsTheWait) {
    CTimer* timer = OpenTimer();
    CHints* hints = OpenHints();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(hints, nullptr);
    hints->ready = true;
    Add("PCK-apple", 100.7f, 200.2f);
    At(3000);
    EXPECT_TRUE(finder->targetFind());
    EXPECT_TRUE(finder->effect->IsRunning());
    EXPECT_EQ(finder->effect->life, 5000);
    EXPECT_FLOAT_EQ(effectLayer->posGet().x, 100.0f);
    EXPECT_FLOAT_EQ(effectLayer->posGet().y, 200.0f);
    EXPECT_FALSE(hints->ready);
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(timer->hintTimer->start, uint32_t(platform.now));
    // The sparkle ends after five seconds.
    At(3000 + 4999);
    finder->effect->Update();
    EXPECT_TRUE(finder->effect->IsRunning());
    At(3000 + 5000);
    finder->effect->Update();
    EXPECT_FALSE(finder->effect->IsRunning());
    Close(hints);
    Close(timer);
}

} // namespace
