/*
 * Drives the inventory pop-up through batches of found items. QueueItem opens the pop-up or adds
 * to its queue, and Update moves to the next item or closes the pop-up, returning true in the call
 * that closes it. Time comes from the fixture's fake platform clock, moved by Play, which also
 * runs the game timer's handler, or directly where a test needs the two apart. Results are read
 * back from the live window tree and the string table the fixture installs, so each test sets its
 * texts before it queues anything that reads them.
 */
#include "engine/ui/text.h"
#include "game/gamestrings.h"
#include "game/newinventoryshow.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/inventoryobject.h"
#include "tests/game/fakestringtable.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/support/imagefixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// Gives each test a scene window, a small pop-up layout and a replaceable string table. A timer
// exists only where the test calls StartTimer, because the pop-up must also work without one.
class PopupTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The test keeps its own share of the table, so texts assigned later reach the game code
        // through the same object.
        strings = std::make_shared<gametest::FakeStringTable>();
        SetGameStringTable(strings);
        AddScript("scripts/inventoryPopUp.lua",
                  "MakeDialog { Window { name = 'inventoryPopUp', w = 1024, h = 768, "
                  "Window { name = 'backgroundimage' }, Text { name = 'description', w = 400, h = 40 }, "
                  "Bitmap { name = 'image' } } }");
        AddScript("scripts/scene.lua",
                  "MakeDialog { Window { name = 'hiddenObjectGame', w = 1024, h = 768 } }");
        ASSERT_TRUE(manager->RunScriptFile(root, "scripts/scene.lua"));
    }
    void TearDown() override {
        // The show goes first because it was handed raw pointers to the items; the level fixture
        // is torn down last.
        show.reset();
        items.clear();
        LevelTest::TearDown();
    }

    CTimer* StartTimer() {
        EXPECT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/timer.lua')"));
        CTimer* timer = Timer();
        // The last tick is brought up to the fake clock, so the first Play counts only its own
        // milliseconds.
        if (timer != nullptr) timer->lastTick = static_cast<uint32_t>(platform.now);
        return timer;
    }
    // Plays on: the timer counts as a frame would.
    void Play(int32_t ms) {
        platform.now += ms;
        if (CTimer* timer = Timer()) timer->timerHandle();
    }
    // The vector owns the object and the caller gets a raw pointer. Since the vector holds
    // unique_ptrs, growing it for the next item leaves earlier pointers valid.
    hxCInventoryObject* Item(const char* layer) {
        items.push_back(std::make_unique<hxCInventoryObject>(layer, nullptr, 0, false));
        items.back()->iconPath = "icons/x";
        return items.back().get();
    }
    bool PopupOpen() { return root->FindChild("inventoryPopUp", kAnyDepth) != nullptr; }
    std::string Shown() {
        TText* text = KindCast<TText>(root->FindChild("description", kAnyDepth));
        // The marker tells a missing description window apart from one whose label is empty.
        return text != nullptr ? text->GetLabel().c_str() : "<none>";
    }

    std::shared_ptr<gametest::FakeStringTable> strings;
    std::vector<std::unique_ptr<hxCInventoryObject>> items;
    std::unique_ptr<CNewInventoryShow> show;
};

TEST_F(PopupTest, ThreeItemsShowInTurnAndThePopupClosesAfterTheLast) {
    strings->texts = {{"inventory-lamp", "A lamp"}, {"inventory-key", "A key"}, {"inventory-rope", "A rope"}};
    ASSERT_NE(StartTimer(), nullptr);
    show = std::make_unique<CNewInventoryShow>(nullptr);
    // An empty batch must not open a pop-up with nothing to show.
    show->QueueItem({});
    EXPECT_FALSE(show->open);
    EXPECT_FALSE(PopupOpen());

    show->QueueItem({Item("INV-lamp"), Item("INV-ACT1-key"), Item("INV-rope")});
    EXPECT_TRUE(PopupOpen());
    EXPECT_EQ(Shown(), "A lamp");
    // The length counts items still waiting: three were queued, the lamp is on show, so two
    // remain.
    EXPECT_EQ(show->queueLength(), 2u);
    EXPECT_TRUE(show->flyingEffect->IsRunning());

    // Each item lasts 2500 ms, tested on both sides of the limit. The running times are 2499,
    // 2500, 4999, 5000, 7499 and 7500, and the change comes exactly on the full 2500.
    struct Step {
        int32_t ms;
        const char* shown;
        bool closes;
    } const steps[] = {{2499, "A lamp", false}, {1, "A key", false},     {2499, "A key", false},
                       {1, "A rope", false},    {2499, "A rope", false}, {1, nullptr, true}};
    int32_t at = 0;
    for (const Step& step : steps) {
        Play(step.ms);
        at += step.ms;
        EXPECT_EQ(show->Update(), step.closes) << at;
        // The last step has no text to compare, since the window is gone by then.
        if (step.shown != nullptr) {
            EXPECT_EQ(Shown(), step.shown) << at;
        }
    }
    EXPECT_EQ(at, 7500);
    EXPECT_FALSE(show->open);
    EXPECT_FALSE(PopupOpen());
    Frame();
    // The close is reported once; later updates return false.
    EXPECT_FALSE(show->Update());
}

TEST_F(PopupTest, APauseHoldsThePopupAndALaterBatchJoinsTheOpenOne) {
    CTimer* timer = StartTimer();
    ASSERT_NE(timer, nullptr);
    show = std::make_unique<CNewInventoryShow>(nullptr);
    show->QueueItem({Item("INV-lamp")});
    // The pause begins now, so the ten seconds added next, four times an item's time, must not
    // count against the lamp.
    timer->pauseStart = static_cast<uint32_t>(platform.now);
    platform.now += 10000; // paused: no count, no play time
    EXPECT_FALSE(show->Update());
    // Runs the timer's handler once at the moved clock without adding time, which shows that the
    // jump itself is not counted.
    Play(0);
    EXPECT_FALSE(show->Update());
    EXPECT_TRUE(PopupOpen());

    show->QueueItem({Item("INV-key")});
    // The lamp stays on show and the key waits behind it, so the second batch does not replace the
    // first.
    EXPECT_EQ(show->queueLength(), 1u);
    // The lamp still had its whole 2500 ms after the pause. This step brings up the key, and the
    // next one closes the pop-up.
    Play(2500);
    EXPECT_FALSE(show->Update());
    EXPECT_TRUE(PopupOpen());
    Play(2500);
    EXPECT_TRUE(show->Update());
    EXPECT_FALSE(PopupOpen());
    Frame();
    EXPECT_EQ(root->FindChild("hiddenObjectGame", kAnyDepth)->FindChild("inventoryPopUp", kAnyDepth),
              nullptr);
}

TEST_F(PopupTest, WithoutATimerItClosesOnTheEngineClock) {
    show = std::make_unique<CNewInventoryShow>(nullptr);
    show->QueueItem({Item("INV-lamp")});
    ASSERT_TRUE(PopupOpen());
    // Only the platform clock moves here, as there is no timer to count for the show.
    platform.now += 2500;
    EXPECT_TRUE(show->Update());
    EXPECT_FALSE(PopupOpen());
}

// The pop-up's Close button ends the item shown at once: the next one
// shows, and after the last the pop-up closes, as when its time is up. The
// item's picture fills its frame, centred, whatever the icon's size.
TEST_F(PopupTest, CloseEndsTheItemShownAndThePictureFillsItsFrame) {
    strings->texts = {{"inventory-lamp", "A lamp"}, {"inventory-rope", "A rope"}};
    // Takes the place of the fixture's layout under the same path, adding a frame for the picture
    // and a Close button.
    AddScript("scripts/inventoryPopUp.lua",
              "MakeDialog { Window { name = 'inventoryPopUp', w = 1024, h = 768, "
              "Text { name = 'description', w = 400, h = 40 }, "
              "Window { name = 'frame', x = 300, y = 260, w = 110, h = 110 }, Bitmap { name = 'image' }, "
              "Button { name = 'close', command = function() NewItemPopUpClose() end } } }");
    ZB50::test::PngFixture icon;
    icon.width = 44;
    icon.height = 22;
    icon.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    icon.rows.assign(size_t(44 * 22 * 4), 0xFF);
    const ZB50::test::Bytes bytes = ZB50::test::MakePng(icon);
    Write("assets/icons/x.png", std::string(bytes.begin(), bytes.end()));
    InitFileSystem();
    ASSERT_NE(StartTimer(), nullptr);
    show = std::make_unique<CNewInventoryShow>(nullptr);
    show->QueueItem({Item("INV-lamp"), Item("INV-rope")});
    ASSERT_TRUE(PopupOpen());
    TWindow* image = root->FindChild("image", kAnyDepth);
    ASSERT_NE(image, nullptr);
    // 86 pixels across (the frame less its margins), half as high.
    EXPECT_NEAR(image->GetWidth(), 110 - 2 * CNewInventoryShow::kFrameMargin, 1);
    // The 44 by 22 icon is twice as wide as high, so a width of 86 gives a height of 43.
    EXPECT_NEAR(image->GetHeight(), (110 - 2 * CNewInventoryShow::kFrameMargin) / 2, 1);
    // The frame starts at 300, 260 and is 110 square, so the picture's centre belongs at 355, 315.
    EXPECT_NEAR(image->GetRect().left + image->GetWidth() / 2, 300 + 55, 1);
    EXPECT_NEAR(image->GetRect().top + image->GetHeight() / 2, 260 + 55, 1);

    Play(100);
    // Calls the same script function as the button's command. The following Update then shows the
    // rope, though only 100 ms of the lamp's time have passed.
    ASSERT_TRUE(manager->DoLuaString(root, "NewItemPopUpClose()"));
    EXPECT_FALSE(show->Update());
    EXPECT_EQ(Shown(), "A rope");
    Play(100);
    EXPECT_FALSE(show->Update()) << "the next item has its whole time";
    ASSERT_TRUE(manager->DoLuaString(root, "NewItemPopUpClose()"));
    EXPECT_TRUE(show->Update());
    EXPECT_FALSE(PopupOpen());
    // A Close with nothing open changes nothing.
    ASSERT_TRUE(manager->DoLuaString(root, "NewItemPopUpClose()"));
    EXPECT_FALSE(show->Update());
}

TEST_F(PopupTest, ShortNamesAndDescriptions) {
    struct Case {
        const char* layer;
        const char* name;
    } const cases[] = {
        {"INV-ACT1-lamp", "lamp"}, {"INV-lamp", "lamp"}, {"lamp", "lamp"}, {"INV-a-b-c", "b-c"}};
    // At most two leading parts are dropped, and the last part is kept. INV-a-b-c loses INV and a,
    // leaving b-c, so the second part goes even when it is not an act.
    for (const Case& c : cases)
        EXPECT_STREQ(CNewInventoryShow::ItemName(*Item(c.layer)).c_str(), c.name) << c.layer;

    strings->texts = {{"inventory-lamp", "A lamp"},
                      {"inventory1", "g1"},
                      {"inventory2", "g2"},
                      {"inventory3", "g3"},
                      {"inventory4", "g4"}};
    EXPECT_STREQ(CNewInventoryShow::ItemDescription("lamp").c_str(), "A lamp");
    // The rope has no text of its own, so its description is one of the four general ones. The low
    // two bits of the draw give 0 to 3, and adding one gives the key's number.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        EngineRandom().Seed(seed);
        const uint32_t n = (EngineRandom().Next() & 3u) + 1;
        // Seeding again makes ItemDescription see the same first draw that n was worked out from.
        EngineRandom().Seed(seed);
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        EXPECT_EQ(std::string(CNewInventoryShow::ItemDescription("rope").c_str()), "g" + std::to_string(n));
#pragma GCC diagnostic pop
    }
}

} // namespace
