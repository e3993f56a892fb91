/*
 * Checks effects that live for a set time and the waits between incidental sounds. Start hangs the
 * effect's sprite under a parent and notes the time, Update compares that with the engine clock,
 * and at the end of the life the sprite is taken off and rewound for reuse. The moving kind also
 * shifts the parent towards a target in Update, by a share that depends on the time since the last
 * one. The clock is a plain number the tests set, and the sounds use a seeded generator, so the
 * results can be worked out beforehand.
 */
#include "engine/platform/clock.h"
#include "engine/platform/random.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/incedentalsfxgroup.h"
#include "helix/hxcspriteqf.h"
#include "tests/game/scene/fakefxsprite.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

class EphemeralSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZB50::SetEngineTimerSource([this] { return now; });
    }
    // The source captures this fixture, so it must not outlive the test.
    void TearDown() override { ZB50::SetEngineTimerSource({}); }

    // Counts the children at engine level, which tells whether the effect is attached, and whether
    // it is attached twice.
    size_t ChildCount() const { return parent->engineSpriteGet()->GetChildren().GetSize(); }

    uint32_t now = 0;
    std::shared_ptr<scenetest::FakeFxSprite> fx = std::make_shared<scenetest::FakeFxSprite>();
    std::shared_ptr<hxISprite> parent = std::make_shared<hxCSpriteQF>(0, ZB50::TTexturePtr());
};

TEST_F(EphemeralSpriteTest, AnEffectLastsItsLifeFromTheStart) {
    struct Case {
        bool moving;
        uint32_t start;
        uint32_t life;
    } const cases[] = {
        {false, 0, 2000}, // a start at engine time 0 still runs
        {false, 123456, 2000},
        {true, 0, 1400},
        {true, 0xFFFFFF00u, 1400}, // across the clock's wrap
    };
    for (const Case& c : cases) {
        // A new effect sprite for each case keeps the counts of starts and restarts at zero; the
        // parent is shared, so a case must leave it without children.
        fx = std::make_shared<scenetest::FakeFxSprite>();
        std::unique_ptr<CEphemeralSprite> effect;
        if (c.moving)
            effect = std::make_unique<CEphemeralMovingSprite>(fx, parent, nullptr);
        else
            effect = std::make_unique<CEphemeralSprite>(fx, parent, nullptr);
        EXPECT_EQ(effect->life, c.life);
        // The animation task is started by the constructor, before the effect itself is started.
        EXPECT_EQ(fx->task->starts, 1);

        now = c.start;
        effect->Start(hxPoint(10, 20));
        if (auto* moving = dynamic_cast<CEphemeralMovingSprite*>(effect.get())) moving->lastUpdateTime = now;
        // One millisecond short of its life the effect still runs; at exactly its life it ends. In
        // the wrapping case the start is 256 ms before the wrap, so the end falls at clock value
        // 1144, and only an unsigned difference still gives 1400.
        now = c.start + c.life - 1;
        effect->Update();
        EXPECT_TRUE(effect->IsRunning()) << c.start;
        EXPECT_EQ(ChildCount(), 1u) << c.start;
        now = c.start + c.life;
        effect->Update();
        EXPECT_FALSE(effect->IsRunning()) << c.start;
        EXPECT_EQ(effect->startTime, 0u);
        EXPECT_EQ(ChildCount(), 0u) << c.start;
        EXPECT_EQ(fx->restarts, 1) << "rewound for the next start";
    }
}

TEST_F(EphemeralSpriteTest, StartPlacesTheParentOrTheEffectAndAttachesOnce) {
    CEphemeralSprite effect(fx, parent, nullptr);
    now = 50;
    // Without the second argument the point goes to the parent and the effect stays at the
    // parent's origin; with true, as further down, the effect itself moves.
    effect.Start(hxPoint(10, 20));
    EXPECT_FLOAT_EQ(parent->posGet().x, 10.0f);
    EXPECT_FLOAT_EQ(parent->posGet().y, 20.0f);
    EXPECT_FLOAT_EQ(fx->position.x, 0.0f);
    EXPECT_FLOAT_EQ(fx->position.z, 1.0f);

    // Started again while it runs: it restarts at the new point, attached once.
    now = 1000;
    effect.Start(hxPoint(30, 40), true);
    EXPECT_EQ(ChildCount(), 1u);
    EXPECT_EQ(effect.startTime, 1000u);
    EXPECT_FLOAT_EQ(fx->position.x, 30.0f);
    EXPECT_FLOAT_EQ(fx->position.y, 40.0f);
    EXPECT_FLOAT_EQ(parent->posGet().x, 10.0f) << "the parent stays";

    effect.Stop();
    EXPECT_EQ(ChildCount(), 0u);
    // Stop when idle only rewinds.
    effect.Stop();
    EXPECT_FALSE(effect.IsRunning());
    EXPECT_EQ(ChildCount(), 0u);
    // One rewind for each of the two stops; neither start adds one.
    EXPECT_EQ(fx->restarts, 2);
}

TEST_F(EphemeralSpriteTest, TheMovingKindCoversItsShareOfTheWayEachFrame) {
    CEphemeralMovingSprite effect(fx, parent, nullptr);
    effect.Start(hxPoint(0, 0));
    // The target and the time of the last update are set by hand, so the first frame measures its
    // share from a known moment.
    effect.target = hxV3d(1000.0f, 500.0f, 1.0f);
    effect.lastUpdateTime = now;
    // 60 frames a second on whole milliseconds: 17, 17, 16, ...
    float remaining = 1000.0f;
    for (int frame = 1; frame <= 30; ++frame) {
        now = static_cast<uint32_t>(std::lround(frame * 1000.0 / 60.0));
        effect.Update();
        const float left = 1000.0f - parent->posGet().x;
        const float share = (remaining - left) / remaining;
        // The limits fit a share of 0.0015 per millisecond of the way that is left: a frame of 16
        // ms covers 0.024 and one of 17 ms 0.0255. Thirty frames take 500 ms, well within the life
        // of 1400.
        EXPECT_GE(share, 0.0239f) << frame;
        EXPECT_LE(share, 0.0256f) << frame;
        remaining = left;
    }
    // Both axes cover the same share, so y is as far along its 500 as x is along its 1000.
    EXPECT_NEAR(parent->posGet().y, 500.0f * (1.0f - remaining / 1000.0f), 0.01f);
}

TEST_F(EphemeralSpriteTest, AStallLandsOnTheTargetWithoutOvershoot) {
    CEphemeralMovingSprite effect(fx, parent, nullptr);
    // Longer than the default 1400, so that the update at 2000 tests the movement and not the end
    // of the life.
    effect.life = 5000;
    effect.Start(hxPoint(100, 100));
    effect.target = hxV3d(300.0f, 200.0f, 1.0f);
    effect.lastUpdateTime = now;
    // At 0.0015 per millisecond, 2000 ms would come to three times the way; the share stops at the
    // whole way, so the parent lands exactly on the target.
    now = 2000;
    effect.Update();
    EXPECT_FLOAT_EQ(parent->posGet().x, 300.0f);
    EXPECT_FLOAT_EQ(parent->posGet().y, 200.0f);
    EXPECT_TRUE(effect.IsRunning());
    now = 5000;
    effect.Update();
    EXPECT_FALSE(effect.IsRunning());
    EXPECT_EQ(effect.lastUpdateTime, 0u);
    EXPECT_EQ(ChildCount(), 0u);
}

TEST(IncedentalSFXGroupTest, WaitsAreDrawnFromTheEngineGenerator) {
    struct Case {
        int32_t minSeconds;
        int32_t rangeSeconds;
        int32_t expectMin;
        int32_t expectRange;
    } const cases[] = {
        {15, 15, 15000, 15000}, {4, 0, 4000, 0}, {-3, -1, 0, 0}, // negative delays read as 0
    };
    for (const Case& c : cases) {
        // Both generators get the same seed, so the next number of the second one is the number
        // behind the group's first wait. This holds only while building a group draws nothing.
        ZB50::EngineRandom().Seed(7);
        ZB50::TRandom same;
        same.Seed(7);
        CIncedentalSFXGroup group(c.minSeconds, c.rangeSeconds, {"a.ogg", "b.ogg", "c.ogg"});
        EXPECT_EQ(group.minDelay, c.expectMin);
        EXPECT_EQ(group.delayRange, c.expectRange);
        const uint32_t r = same.Next();
        EXPECT_EQ(group.delayGet(),
                  static_cast<int32_t>(r % (static_cast<uint32_t>(c.expectRange) + 1u)) + c.expectMin);
        EXPECT_GE(group.delayGet(), c.expectMin);
        EXPECT_LE(group.delayGet(), c.expectMin + c.expectRange);
        const char* names[] = {"a.ogg", "b.ogg", "c.ogg"};
        EXPECT_STREQ(group.soundPick().c_str(), names[same.Next() % 3]);
    }
    CIncedentalSFXGroup empty(1, 1, {});
    // With no sounds the pick is an empty name instead of an index into nothing.
    EXPECT_TRUE(empty.soundPick().IsEmpty());
}

} // namespace
