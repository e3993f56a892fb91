/*
 * Runs the cursor manager on a hand-set clock and checks which cursor it picks, where it draws it
 * and whether the system pointer shows. Misses go in through missRecord; missDecay and
 * crazyWarningUpdate then run as a timer tick would, lowering the count and bringing or removing
 * the crazy cursor and its warning, and draw places the sprites by the pointer position held in
 * the game settings. CursorTest works inside a level and looks at sprite and window state, while
 * CursorFrameTest renders the manager alone and reads pixels back. Times chosen as multiples of
 * 800 ms start an animation cycle at its first phase.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/texture.h"
#include "engine/platform/clock.h"
#include "engine/platform/platform.h"
#include "engine/platform/platformdata.h"
#include "engine/ui/text.h"
#include "game/scene/cursormanager.h"
#include "game/scene/otherobjects.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxidrawspec.h"
#include "tests/game/scene/cursorfiles.h"
#include "tests/game/scene/fakescenegui.h"
#include "tests/game/screenfixture.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using scenetest::FakeSceneGui;
using scenetest::TestGameWindow;

using scenetest::CursorXml;
using scenetest::kCrazyH;
using scenetest::kCrazyW;
using scenetest::kCursorH;
using scenetest::kCursorW;
using scenetest::kTrickOrTreatFrames;

// The level fixture with a headless platform (for the system pointer), the
// seventeen cursor files and a scene window named "hiddenObjectGame".
class CursorTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        // The platform has to exist before the base fixture and the manager, since showing and
        // hiding the pointer goes through its single instance; ReleasePlatform ends it last.
        new ZB50::TPlatform(new ZB50::TPlatformData(nullptr, "", 0, true));
        ScreenTest::SetUp();
        ZB50::RegisterWindowClass<FakeSceneGui>(*manager, "FakeSceneGui");
        scenetest::AddCursorFiles(
            [this](const std::string& name, const std::string& text) { AddScript(name, text); }, &Png);
        // A minimal dialog for the warning to load: its text lands in the child named
        // 'description', where the tests read it back.
        AddScript("scripts/hintDialogue/hintDialogue.lua",
                  "MakeDialog { Text { name = 'description', w = 400, h = 40 } }");
    }
    void TearDown() override {
        // The manager goes first because its destructor shows the system pointer again, which
        // still needs the platform.
        cursor.reset();
        ScreenTest::TearDown();
        ZB50::ReleasePlatform();
    }

    // Builds a white, fully opaque image: four bytes a pixel, all 0xFF, encoded as PNG and
    // returned as a string that can serve as file content.
    static std::string Png(int w, int h) {
        ZB50::test::PngFixture f;
        f.width = w;
        f.height = h;
        f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        f.rows.assign(static_cast<size_t>(w * h * 4), 0xFF);
        const ZB50::test::Bytes png = ZB50::test::MakePng(f);
        return std::string(png.begin(), png.end());
    }

    // The scene window and its manager; casualMode as given (none: not set).
    void Make(const char* sceneName = "hiddenObjectGame", int casualMode = -1) {
        // Written before the manager is built, because the tests expect the difficulty to be there
        // right after construction. With -1 the preference stays as it is, so it counts as unset
        // only while no earlier call in the same test has written it.
        if (casualMode >= 0) prefs->intSet("casualMode", casualMode, -2, true);
        cursor.reset();
        // The scene is opened once and then reused: a later call in the same test puts a new
        // manager, with no misses counted, on the same window and ignores sceneName.
        if (scene == nullptr) scene = OpenLevel("", sceneName);
        ASSERT_NE(scene, nullptr);
        cursor = std::make_unique<hxCCursorManager>(scene);
    }
    // The GUI's timer tick at the given engine time.
    void TickAt(uint32_t ms) {
        // The decay runs before the warning update, so a count that falls to the threshold takes
        // the crazy cursor and its warning away within the same tick.
        platform.now = static_cast<int32_t>(ms);
        cursor->missDecay();
        cursor->crazyWarningUpdate();
        Frame(0); // windows are destroyed at the safe point
    }
    // The miss and the tick share one time, so the tick cannot decay the miss just recorded, yet
    // the cursor kind and the warning already follow the new count.
    void MissAt(uint32_t ms) {
        platform.now = static_cast<int32_t>(ms);
        cursor->missRecord();
        TickAt(ms);
    }
    bool PointerShown() { return ZB50::TPlatform::GetInstance()->GetData()->IsCursorShown(); }
    // Sets the pointer without the manager knowing, which lets a test tell a call that changes the
    // visibility from one that leaves it alone.
    void PointerForce(bool shown) { ZB50::TPlatform::GetInstance()->ShowCursor(shown); }
    ZB50::TWindow* Warning() { return root->FindChild("crazyWarning", ZB50::kAnyDepth); }
    void DrawAt(uint32_t ms) {
        platform.now = static_cast<int32_t>(ms);
        ASSERT_TRUE(graphics.Engine()->BeginDraw());
        cursor->draw();
        graphics.Engine()->EndDraw(0);
    }
    hxV3d PosOf(const std::shared_ptr<hxIAnimatedSprite>& sprite) { return sprite->posGet(); }
    // The first diagonal element of the sprite's matrix, which is its horizontal scale as long as
    // the sprite is not rotated.
    float ScaleOf(const std::shared_ptr<hxIAnimatedSprite>& sprite) {
        return sprite->drawSpecGet()->engineSpecGet()->matrix.m[0][0];
    }

    TestGameWindow* scene = nullptr;
    std::unique_ptr<hxCCursorManager> cursor;
};

TEST_F(CursorTest, TheDifficultyComesFromTheUsersCasualMode) {
    struct Case {
        int casualMode; // -1: never set
        int32_t decay, threshold, cap;
    };
    // Just the value 1 selects the easier numbers; 2 gives the same as 0 and as no value at all.
    // The unset case must stay first, because the preference written by a later case remains for
    // the rest of the test.
    const Case cases[] = {{-1, 950, 3, 9}, {0, 950, 3, 9}, {1, 650, 13, 19}, {2, 950, 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.casualMode);
        Make("hiddenObjectGame", c.casualMode);
        EXPECT_EQ(cursor->decayInterval, c.decay);
        EXPECT_EQ(cursor->threshold, c.threshold);
        EXPECT_EQ(cursor->cap, c.cap);
        EXPECT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
        EXPECT_EQ(cursor->direction, hxCCursorManager::kDirectionNone);
        EXPECT_EQ(cursor->kindCursors.size(), 8u);
        EXPECT_EQ(cursor->directionCursors.size(), 9u);
    }
}

TEST_F(CursorTest, QuickMissesInExpertModeBringTheCrazyCursorAndItsWarningUntilThePaceDrops) {
    Make();
    // Gaps of 500 ms are below the 950 ms interval, so nothing decays and the count reaches 3.
    // That equals the threshold, and the crazy cursor needs a count above it, which the fourth
    // miss brings.
    for (uint32_t t : {1000u, 1500u, 2000u})
        MissAt(t);
    EXPECT_EQ(cursor->missCount, 3);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
    EXPECT_EQ(Warning(), nullptr);

    MissAt(2500);
    EXPECT_EQ(cursor->missCount, 4);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);
    EXPECT_FALSE(PointerShown());
    ZB50::TWindow* warning = Warning();
    ASSERT_NE(warning, nullptr);
    // The label shows that the manager filled the loaded dialog rather than just opening it.
    auto* text = ZB50::KindCast<ZB50::TText>(warning->FindChild("description", ZB50::kAnyDepth));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetLabel().c_str(), "crazyCursor");
    // Never a second warning.
    cursor->crazyWarningShow();
    Frame(0);

    // A step down needs more than the interval since the last one: 950 ms leaves the count at 4,
    // while 951 ms lowers it to 3. Reaching the threshold clears the counter completely, so 3 is
    // not seen and the count reads 0.
    TickAt(2500 + 950); // not more than the interval yet
    EXPECT_EQ(cursor->missCount, 4);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);

    TickAt(2500 + 951); // down to the threshold, and cleared
    EXPECT_EQ(cursor->missCount, 0);
    EXPECT_EQ(cursor->lastMissTime, 0u);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
    EXPECT_TRUE(PointerShown());
    EXPECT_EQ(Warning(), nullptr);
}

TEST_F(CursorTest, OnlyMissesCloserThanTheIntervalAddUp) {
    struct Case {
        uint32_t gap;
        int misses;
        int32_t countAfter;
        bool crazy;
    };
    // With a gap of 951 ms the lone miss decays just before the next one arrives, so four misses
    // still leave a count of 1. At 950 ms they add up to 4. Twelve misses 10 ms apart stop at the
    // cap of 9.
    const Case cases[] = {{950, 4, 4, true}, {951, 4, 1, false}, {300, 3, 3, false}, {10, 12, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Make();
        // Ticks every millisecond, as a fast timer would see it.
        const uint32_t start = 10000;
        for (int i = 0; i < c.misses; ++i) {
            const uint32_t at = start + static_cast<uint32_t>(i) * c.gap;
            // Covers the milliseconds after the previous miss up to and including this one. For a
            // gap of 951 the second miss is at 10951 and the ticks run from 10001 to 10951; the
            // first miss gets a single tick.
            for (uint32_t t = at - (i == 0 ? 0 : c.gap - 1); t <= at; ++t) {
                platform.now = static_cast<int32_t>(t);
                cursor->missDecay();
                cursor->crazyWarningUpdate();
            }
            // Recorded after the tick of the same millisecond, so a decay that is due at this time
            // happens before the new miss counts.
            cursor->missRecord();
            TickAt(at);
        }
        EXPECT_EQ(cursor->missCount, c.countAfter);
        EXPECT_EQ(cursor->kind == hxCCursorManager::kKindCrazy, c.crazy);
    }
}

TEST_F(CursorTest, CasualModeStopsAtItsCapAndClearsAfterSixSteps) {
    // Casual mode has threshold 13 and cap 19. All 25 misses fall on one instant, so no decay
    // interferes and the last six are simply dropped at the cap.
    Make("hiddenObjectGame", 1);
    for (int i = 0; i < 25; ++i)
        MissAt(5000);
    EXPECT_EQ(cursor->missCount, 19);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);

    std::vector<std::pair<uint32_t, int32_t>> steps; // (ms after the last miss, count)
    int32_t last = cursor->missCount;
    // Ticks every millisecond so that the exact time of a change is caught. The bound allows one
    // step more than expected, which ends the loop even if the counter fails to clear.
    for (uint32_t t = 5001; t <= 5000 + 7 * 651 && cursor->missCount != 0; ++t) {
        TickAt(t);
        if (cursor->missCount != last) steps.emplace_back(t - 5000, cursor->missCount);
        last = cursor->missCount;
    }
    // The interval starts anew after a step, so the changes lie 651 ms apart. From 19 five steps
    // lead to 14; the sixth, at 6 * 651 = 3906, would give 13, which is the threshold and
    // therefore clears to 0.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{651, 18},  {1302, 17}, {1953, 16},
                                                                {2604, 15}, {3255, 14}, {3906, 0}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
    EXPECT_EQ(Warning(), nullptr);
}

TEST_F(CursorTest, TheCrazyCursorShakesMoreTheFurtherTheCounterIsAboveTheThreshold) {
    struct Case {
        int misses;     // expert: the offsets are times misses - 3
        uint32_t phase; // ms into the 800 ms cycle
        float dx, dy;   // offsets for one miss above the threshold
    };
    // The samples fit a sideways swing of 10 pixels that repeats after 200 ms and a vertical one
    // of 20 pixels over the full 800 ms. Both grow with the misses above the threshold: five
    // misses at 50 ms give 10 * 2 = 20 right and 5 * 2 = 10 down.
    const Case cases[] = {
        {4, 0, 0, 0},     {5, 50, 10, 5},    {5, 150, -10, 15}, {5, 200, 0, 20},
        {6, 600, 0, -20}, {5, 650, 10, -15}, {4, 100, 0, 10},
    };
    TSettings* settings = game::GetGameSettings();
    ASSERT_NE(settings, nullptr);
    settings->PointerPosition() = hxPoint(100, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.misses << " misses at " << c.phase);
        Make();
        for (int i = 0; i < c.misses; ++i)
            MissAt(8000);
        ASSERT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);
        // Drawing does not tick the counter, so the count stays as the misses left it, whatever
        // the phase.
        DrawAt(8000 + c.phase);
        const float d = static_cast<float>(c.misses - 3);
        const hxV3d at = PosOf(cursor->kindCursors[hxCCursorManager::kKindCrazy]);
        // A sprite's position is its middle, so half its size is added to put the unshaken
        // cursor's top left corner on the pointer.
        EXPECT_FLOAT_EQ(at.x, 100 + kCrazyW / 2 + c.dx * d);
        EXPECT_FLOAT_EQ(at.y, 200 + kCrazyH / 2 + c.dy * d);
    }
}

TEST_F(CursorTest, CursorsSitBesideThePointerAndTheDirectionArrowPulsesOnIt) {
    Make();
    game::GetGameSettings()->PointerPosition() = hxPoint(300, 400);
    cursor->cursorSet(hxCCursorManager::kKindCollect, hxCCursorManager::kDirectionNone);
    DrawAt(1000);
    hxV3d at = PosOf(cursor->kindCursors[hxCCursorManager::kKindCollect]);
    EXPECT_FLOAT_EQ(at.x, 300 + kCursorW / 2);
    EXPECT_FLOAT_EQ(at.y, 400 + kCursorH / 2);

    // A navigation cursor shows the sprite of its direction, which sits with its middle on the
    // pointer, so no half size is added to the position below.
    cursor->cursorSet(hxCCursorManager::kKindNavigation, 2);
    struct Case {
        uint32_t phase;
        float scale;
    };
    // The arrow shrinks to 0.9 in the first half of the cycle and is back at full size after 800
    // ms. Only the clock moves between the draws, so the scale depends on the time and not on the
    // number of draws.
    const Case cases[] = {{0, 1.0f}, {200, 0.95f}, {400, 0.9f}, {600, 0.95f}, {800, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        DrawAt(1600 + c.phase);
        EXPECT_NEAR(ScaleOf(cursor->directionCursors[2]), c.scale, 1e-5);
        at = PosOf(cursor->directionCursors[2]);
        EXPECT_FLOAT_EQ(at.x, 300);
        EXPECT_FLOAT_EQ(at.y, 400);
    }
}

TEST_F(CursorTest, SettingACursorHidesThePointerOnlyOnAChange) {
    Make();
    struct Step {
        int32_t kind, direction;
        int32_t expectKind, expectDirection;
        bool shown;
    };
    // Before each step the pointer is forced visible, so a step that changes
    // nothing leaves it so.
    const Step steps[] = {
        {3, 9, 3, 9, false}, {3, 9, 3, 9, true}, {7, 2, 7, 2, false}, {7, 2, 7, 2, true},
        {7, 4, 7, 4, false}, {1, 9, 1, 9, true}, {5, 9, 5, 9, false}, {1, 4, 1, 9, true},
    };
    // The steps build on each other, so their order matters: from (7, 2) to (7, 4) the direction
    // alone counts as a change. Kind 1 is the default cursor and drops a given direction, which is
    // why (1, 4) is stored as (1, 9).
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.kind << "," << s.direction);
        // For the default kind the pointer starts hidden instead, so finding it visible afterwards
        // proves that cursorSet showed it.
        if (s.kind == hxCCursorManager::kKindDefault)
            PointerForce(false);
        else
            PointerForce(true);
        cursor->cursorSet(s.kind, s.direction);
        EXPECT_EQ(cursor->kind, s.expectKind);
        EXPECT_EQ(cursor->direction, s.expectDirection);
        EXPECT_EQ(PointerShown(), s.shown);
    }
}

TEST_F(CursorTest, AResetShowsThePointerUntilTheNextTick) {
    Make();
    cursor->cursorSet(hxCCursorManager::kKindInfo, hxCCursorManager::kDirectionNone);
    // The request shows the system pointer at once and leaves a flag; handling it clears the flag
    // and hides the pointer again, because the info cursor is still set.
    cursor->resetRequestSet();
    EXPECT_TRUE(PointerShown());
    EXPECT_TRUE(cursor->resetRequest);
    cursor->resetRequestHandle();
    EXPECT_FALSE(cursor->resetRequest);
    EXPECT_FALSE(PointerShown());

    // With the default kind the system pointer is the cursor, so handling the request has nothing
    // to hide.
    cursor->cursorSet(hxCCursorManager::kKindDefault, hxCCursorManager::kDirectionNone);
    cursor->resetRequestSet();
    cursor->resetRequestHandle();
    EXPECT_TRUE(PointerShown());

    cursor->cursorSet(hxCCursorManager::kKindHold, hxCCursorManager::kDirectionNone);
    EXPECT_FALSE(PointerShown());
    // Destroying the manager while it has the pointer hidden must give the pointer back.
    cursor.reset();
    EXPECT_TRUE(PointerShown());
}

TEST_F(CursorTest, WithoutALiveSceneTheCrazyCursorComesWithoutAWarning) {
    // Here the scene window is called "game" instead of "hiddenObjectGame". The counter and the
    // cursor work as before; just the warning window stays away.
    Make("game");
    for (int i = 0; i < 4; ++i)
        MissAt(3000);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);
    EXPECT_EQ(Warning(), nullptr);
    // 1000 ms exceed the interval of 950, so the count drops from 4 to the threshold and clears.
    TickAt(4000);
    EXPECT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
}

TEST_F(CursorTest, ATrickOrTreatItemTreatsOnlyOnTheCursorsFirstFrames) {
    Make();
    // Created before any GUI exists and used again after one was added, so the item has to look
    // for the GUI when it is asked and not when it is built.
    hxCTrickOrTreatObject item("TOT-pumpkin", nullptr, 0);
    hxStr effect;
    item.effectNameGet(effect);
    // rfind with position 0 matches at the very start only, so this is a test for the prefix; what
    // follows it is left open.
    EXPECT_EQ(std::string(effect.c_str()).rfind("fx/tricks/trick", 0), 0u) << "no GUI: a trick";

    AddScript("scripts/gui.lua", "MakeDialog { FakeSceneGui { name = 'HiddenGUI' } }");
    ASSERT_TRUE(manager->RunScriptFile(level, "scripts/gui.lua"));
    auto* gui = ZB50::KindCast<FakeSceneGui>(root->FindChild("HiddenGUI", ZB50::kAnyDepth));
    ASSERT_NE(gui, nullptr);
    gui->cursor = cursor.get();

    struct Case {
        int32_t kind, frame;
        bool treat;
    };
    // Frames 0 and 3 give a treat, 4 and 5 a trick. The last case leaves the sprite on frame 0 but
    // sets another kind, which shows that the frame counts only while this cursor is the current
    // one.
    const Case cases[] = {{6, 0, true}, {6, 3, true}, {6, 4, false}, {6, 5, false}, {3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " frame " << c.frame);
        cursor->cursorSet(c.kind, hxCCursorManager::kDirectionNone);
        const std::shared_ptr<hxIAnimatedSprite>& treats =
            cursor->kindCursors[hxCCursorManager::kKindTrickOrTreat];
        // The animation is stopped so that the frame set by hand stays put while the item asks for
        // it.
        treats->animationStop();
        std::static_pointer_cast<ZB50::TAnimatedSprite>(treats->engineSpriteGet())->SetFrame(c.frame);
        ASSERT_EQ(treats->frameGet(), c.frame);
        EXPECT_EQ(cursor->treatShowingGet(), c.treat);
        item.effectNameGet(effect);
        EXPECT_EQ(std::string(effect.c_str()).rfind(c.treat ? "fx/tricks/treat" : "fx/tricks/trick", 0), 0u)
            << effect.c_str();
    }
}

// ---- a real frame -------------------------------------------------------------------------

// The manager alone on the OpenGL device: red cursors, the pointer recorded
// by the settings object, the engine clock at the test's time.
class CursorFrameTest : public ZB50::testing::TextureFiles<ZB50::testing::GlRendererTest> {
protected:
    void SetUp() override {
        TextureFiles::SetUp();
        // TearDown runs after a skipped SetUp too, so what it undoes has to cope with nothing
        // having been set up.
        if (IsSkipped()) return;
        ZB50::SetEngineTimerSource([this] { return now; });
        for (const char* name :
             {"crazy", "default", "investigate", "collect", "info", "hold", "tricktreat", "north",
              "northEast", "east", "southEast", "south", "southWest", "west", "northWest", "into"}) {
            WriteText(std::string("cursor/") + name + ".xml", CursorXml(std::string(name) + ".png", 1, 8, 8));
            WritePng(std::string("cursor/") + name + ".png", 8, 8, true,
                     [](int, int) { return 0xFFFF0000u; });
        }
        prefs = std::make_shared<gametest::MemoryPrefs>();
        prefs->currentUserSet(prefs->AddPlayer("Ann"));
        game::AdoptGameSettings(new CSettings(prefs));
        game::GetGameSettings()->PointerPosition() = hxPoint(20, 10);
    }
    void TearDown() override {
        // The manager is dropped while the settings it reads the pointer from still exist. The
        // timer source captures this fixture and is replaced before the fixture dies.
        cursor.reset();
        game::DeleteGameSettings();
        ZB50::SetEngineTimerSource({});
        TextureFiles::TearDown();
    }
    port::gfx::Image DrawAt(uint32_t ms) {
        now = ms;
        BeginFrame();
        cursor->draw();
        renderer->EndDraw();
        return ReadBack();
    }
    // The counter back to 0 and the crazy cursor gone.
    void TickAndCalm() {
        // Four misses are a single step above the threshold, so one decay after a long enough wait
        // clears the counter.
        now += 10000;
        cursor->missDecay();
        cursor->crazyWarningUpdate();
        ASSERT_EQ(cursor->kind, hxCCursorManager::kKindDefault);
    }
    // Takes the red channel from bit 16 and the green one from bit 8, with some room for rounding
    // by the device.
    static bool Red(uint32_t pixel) {
        return ZB50::testing::Channel(pixel, 16) > 200 && ZB50::testing::Channel(pixel, 8) < 50;
    }

    std::shared_ptr<gametest::MemoryPrefs> prefs;
    std::unique_ptr<hxCCursorManager> cursor;
};

TEST_F(CursorFrameTest, FramesShowTheShakingCrazyCursorAndArrowsAloneAtThePointer) {
    // No scene is given, so there is no window for a warning; the cursors themselves do not depend
    // on one.
    cursor = std::make_unique<hxCCursorManager>(nullptr);
    now = 8000;
    for (int i = 0; i < 4; ++i)
        cursor->missRecord();
    cursor->crazyWarningUpdate();
    ASSERT_EQ(cursor->kind, hxCCursorManager::kKindCrazy);

    // At the start of the shake: its 8 by 8 pixels from the pointer on.
    port::gfx::Image still = DrawAt(8000);
    // With the pointer at (20, 10) the cursor covers x 20 to 27 and y 10 to 17. The samples lie
    // just inside two corners and outside on either side.
    EXPECT_TRUE(Red(At(still, 21, 11)));
    EXPECT_TRUE(Red(At(still, 27, 17)));
    EXPECT_FALSE(Red(At(still, 19, 9)));
    EXPECT_FALSE(Red(At(still, 31, 16)));

    // 50 ms on: 10 pixels right and 5 down.
    port::gfx::Image shaken = DrawAt(8050);
    // One miss above the threshold gives the plain offsets, so the square moves to x 30 to 37 and
    // y 15 to 22 and leaves its old corner empty.
    EXPECT_FALSE(Red(At(shaken, 21, 11)));
    EXPECT_TRUE(Red(At(shaken, 31, 16)));
    EXPECT_TRUE(Red(At(shaken, 37, 22)));

    // An arrow is drawn centred on the pointer, without the kind's cursor.
    TickAndCalm();
    cursor->cursorSet(hxCCursorManager::kKindNavigation, 2);
    port::gfx::Image arrow = DrawAt(8000);
    // Centred, the arrow covers x 16 to 23 and y 6 to 13. The point (26, 16) lies outside it but
    // inside the place a cursor beside the pointer would take, so it must stay empty.
    EXPECT_TRUE(Red(At(arrow, 17, 7)));
    EXPECT_FALSE(Red(At(arrow, 26, 16)));

    // Back to the default cursor: nothing drawn.
    cursor->cursorSet(hxCCursorManager::kKindDefault, hxCCursorManager::kDirectionNone);
    port::gfx::Image plain = DrawAt(8000);
    // The middle of the place beside the pointer, where a drawn cursor would certainly show.
    EXPECT_FALSE(Red(At(plain, 24, 14)));
}

} // namespace
