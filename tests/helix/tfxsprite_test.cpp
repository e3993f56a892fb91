/*
 * Tests the FX sprites from script file to screen: the factory loads a Lua script into an engine
 * sprite, a shared task steps the sprites that have been drawn, and scripts can spawn child
 * effects. Most tests write small scripts, create sprites, draw a frame, then move the time by
 * hand and read results back from the Lua state or the particle records. Drawing comes before
 * ticking because an undrawn sprite is not stepped. The sprites share one task in the platform's
 * list, which ends when it has none left and is made again on the next start.
 */
#include "engine/platform/clock.h"
#include "engine/platform/settings.h"
#include "helix/hxcclockqf.h"
#include "helix/hxcfxspriteqf.h"
#include "helix/hxcquintfoldenginefactory.h"
#include "helix/temitterlocus.h"
#include "helix/tfxsprite.h"
#include "helix/tfxspriteanimtask.h"
#include "tests/support/uitestkit.h"
// After the window kit: it brings ZB50::testing, which would shadow gtest's
// namespace inside it.
#include "tests/engine/ui/scripttestkit.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// FX scripts in an asset tree, a recording renderer, and a window manager
// whose platform task list runs the FX task on a hand-stepped engine time.
class FxSpriteTest : public ZB50::testing::TextureFiles<ZB50::testing::RecordingRendererTest> {
protected:
    void SetUp() override {
        TextureFiles::SetUp();
        ClearSettings();
        // The FX task is added to this platform's task list, so the platform must be set before a
        // test creates its first sprite.
        windows.SetPlatform(&platform);
        // A fixed seed gives every test the same random sequence, whatever ran before it.
        TLuaParticleSystem::GetRandom().Seed(5489u);
    }
    void TearDown() override {
        platform.tasks.Clear();
        // The clock test installs a timer that captures one of its local variables. That variable
        // is gone by now, so the timer must not stay installed for the next test.
        SetEngineTimerSource(nullptr);
        ClearSettings();
        TextureFiles::TearDown();
    }

    // Moves the engine time and runs the platform's update pass.
    void Tick(int32_t now) {
        // The argument is an absolute time, not a step: Tick(15) followed by Tick(30) advances 15
        // ms twice. It is set before the run because the task measures elapsed time from it.
        platform.now = now;
        platform.tasks.Run(kPhaseUpdate);
    }
    void DrawFrame(hxIFxSprite& sprite) {
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        // Besides issuing the draw calls, this marks the sprite as drawn, so that later ticks
        // advance it.
        sprite.draw();
        renderer->End2d();
        renderer->EndDraw(0);
    }
    std::shared_ptr<hxIFxSprite> Create(const char* file, hxPoint position = hxPoint()) {
        return factory.fxSpriteCreate(file, 0, position);
    }
    // The factory returns a framework object that wraps a separate engine sprite, and the script,
    // particles and children belong to the latter. Null comes back for a null handle or for an
    // engine sprite that is not an FX sprite.
    static std::shared_ptr<TFxSprite> Target(const std::shared_ptr<hxIFxSprite>& sprite) {
        return sprite ? TFxSprite::AsFxSprite(sprite->engineSpriteGet()) : nullptr;
    }
    // Runs the source in the Lua state the sprite uses, so it sees the script's globals, and
    // returns the result as text. In shared state mode that is the state of all sprites.
    static std::string Eval(TFxSprite& sprite, const std::string& source) {
        return scripttest::Eval(*sprite.GetSystem().GetScript(), source);
    }
    // A child that is not an FX sprite appears as a null entry, so tests check an entry before
    // using it.
    static std::vector<std::shared_ptr<TFxSprite>> Children(const TSprite& sprite) {
        std::vector<std::shared_ptr<TFxSprite>> out;
        auto it = sprite.GetChildren().Begin();
        auto end = sprite.GetChildren().End();
        for (; !it.Equals(end); it.Next())
            out.push_back(TFxSprite::AsFxSprite(it.Get()));
        return out;
    }
    // Positions of the live particles, newest first.
    static std::vector<std::pair<float, float>> Positions(TFxSprite& sprite) {
        std::vector<std::pair<float, float>> out;
        const TParticleCollection& c = sprite.GetSystem().GetCollection();
        // Live particles form a linked list of indices that ends at kNone. The first two floats of
        // a record are its position, as the test scripts set up no other member before pPosition.
        for (int32_t i = c.FirstLive(); i != TParticleCollection::kNone; i = c.NextLive(i))
            out.emplace_back(c.GetRecord(i)[0], c.GetRecord(i)[1]);
        return out;
    }

    test::LogCapture log;
    // Declared before the window manager, which holds a pointer to it, so that it is destroyed
    // after the manager.
    uitest::FakePlatform platform;
    TWindowManager windows;
    hxCQuintfoldEngineFactory factory;
};

// Counts the Update calls and keeps the last step length. steps stays nil until the first call,
// which is how tests recognise a sprite that was not advanced.
constexpr const char kCounting[] = "function Update(s) steps = (steps or 0) + 1 last = s end";
// Creates a child from inside Update when a test has set the global spawn. The request is cleared
// first, so one request makes one child.
constexpr const char kSpawning[] =
    "function Update(s) if spawn then local t = spawn spawn = nil CreateFx(t) end end";

TEST_F(FxSpriteTest, DrawnSpritesStepTwelveMillisecondsAtMostFourTimesPerTick) {
    WriteText("fx/count.lua", kCounting);
    std::shared_ptr<hxIFxSprite> drawn = Create("fx/count.lua");
    std::shared_ptr<hxIFxSprite> idle = Create("fx/count.lua");
    ASSERT_TRUE(Target(drawn));
    ASSERT_TRUE(Target(idle));
    TFxSpriteAnimTask* task = hxFxTaskFind();
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(platform.tasks.Contains(task));
    // Both sprites registered with the same task; no second one was made.
    EXPECT_EQ(task->GetSize(), 2u);
    DrawFrame(*drawn);

    const struct {
        int32_t now;
        // A running total. In the last case 100 ms would hold eight whole steps of 12 ms, but the
        // limit of four takes the count from 5 to 9.
        const char* steps;
    } cases[] = {
        {50, "4"},  // 48 ms stepped, 2 ms dropped
        {72, "5"},  // 22 ms: one step (two had the 2 ms been kept)
        {172, "9"}, // 100 ms: still four
    };
    for (const auto& c : cases) {
        Tick(c.now);
        EXPECT_EQ(Eval(*Target(drawn), "return steps"), c.steps) << c.now;
    }
    EXPECT_EQ(Eval(*Target(drawn), "return last"), "0.012");
    // Never drawn, never advanced; it stays in the task.
    EXPECT_EQ(Eval(*Target(idle), "return steps"), "nil");
    EXPECT_FALSE(idle->doneGet());
    EXPECT_EQ(task->GetSize(), 2u);
}

TEST_F(FxSpriteTest, ADoneSpriteLeavesItsParentAtTheNextTickAndTheTaskEndsWhenEmpty) {
    WriteText("fx/once.lua", "function Update(s) Done() end");
    WriteText("fx/count.lua", kCounting);
    std::shared_ptr<hxIFxSprite> once = Create("fx/once.lua");
    std::shared_ptr<hxIFxSprite> released = Create("fx/count.lua");
    TSpritePtr parent = TSprite::Create(0);
    parent->AddChild(once->engineSpriteGet());
    EXPECT_TRUE(once->linkedInGet());
    DrawFrame(*once);

    // 15 ms is one step, in which the script calls Done(). The sprite is done at once but stays
    // linked until the next tick.
    Tick(15);
    EXPECT_TRUE(once->doneGet());
    EXPECT_TRUE(once->linkedInGet());
    // The task does not keep a sprite alive. With its handle gone, this entry drops out on the
    // next pass, while the other leaves because it is done.
    released.reset();
    Tick(30);
    EXPECT_FALSE(once->linkedInGet());
    EXPECT_TRUE(parent->GetChildren().IsEmpty());
    // Both entries gone: the list has deleted the task.
    EXPECT_EQ(hxFxTaskFind(), nullptr);
    EXPECT_EQ(platform.tasks.GetSize(), 0u);

    // The next start makes a new task.
    once->restart();
    ASSERT_NE(hxFxTaskFind(), nullptr);
    EXPECT_FALSE(once->doneGet());
    EXPECT_TRUE(hxFxTaskFind()->Contains(Target(once).get()));
}

TEST_F(FxSpriteTest, CreateFxLoadsFromTheSpritesFolderAndAttachesToItsOwnSprite) {
    WriteText("fx/welldone/a.lua", kSpawning);
    WriteText("fx/welldone/b.lua", kCounting);
    WriteText("fx/c.lua", kSpawning);
    WriteText("top.lua", kSpawning);
    const struct {
        const char* file;
        const char* spec;
        // The script name expected for the child: the first folder of the creating script followed
        // by the spec. For a.lua in fx/welldone, that is fx plus welldone/b.lua, with welldone not
        // doubled.
        const char* child;
    } cases[] = {
        // Specs are named from the top folder, whatever folder the script is in.
        {"fx/welldone/a.lua", "welldone/b.lua", "fx/welldone/b.lua"},
        {"fx/c.lua", "welldone/b.lua", "fx/welldone/b.lua"},
        {"top.lua", "fx/c.lua", "fx/c.lua"}, // a script in no folder resolves nothing
    };
    for (const auto& c : cases) {
        std::shared_ptr<hxIFxSprite> fx = Create(c.file);
        std::shared_ptr<TFxSprite> target = Target(fx);
        ASSERT_TRUE(target) << c.file;
        // The closing return is reached only if CreateFx raised no Lua error, and gives Eval
        // something to compare.
        EXPECT_EQ(Eval(*target, std::string("CreateFx{x = 10, y = 20, spec = '") + c.spec + "'} return 1"),
                  "1");
        const auto children = Children(*target);
        ASSERT_EQ(children.size(), 1u) << c.file;
        ASSERT_TRUE(children[0]);
        EXPECT_EQ(children[0]->GetScriptName(), TString(c.child));
        // The third matrix row holds the translation, so the x and y passed to CreateFx must
        // appear there.
        const float* row = children[0]->GetSpec().matrix.m[2];
        EXPECT_EQ(row[0], 10.0f);
        EXPECT_EQ(row[1], 20.0f);
        EXPECT_EQ(row[2], 1.0f);
        EXPECT_TRUE(hxFxTaskFind()->Contains(children[0].get()));
    }
}

TEST_F(FxSpriteTest, CreateFxSurvivesRestartAndIgnoresWhatGParentHolds) {
    WriteText("fx/sub/a.lua", kSpawning);
    WriteText("fx/sub/b.lua", kCounting);
    std::shared_ptr<hxIFxSprite> fx = Create("fx/sub/a.lua");
    std::shared_ptr<TFxSprite> target = Target(fx);
    ASSERT_TRUE(target);
    const std::string spawn = "spawn = {x = 10, y = 20, spec = 'sub/b.lua'} return 1";

    // A restart must leave the script with its CreateFx function and gParent value, which the next
    // line checks by type.
    fx->restart();
    EXPECT_EQ(Eval(*target, "return type(CreateFx) .. type(gParent)"), "functionuserdata");
    // Overwriting gParent with a number shows that CreateFx does not depend on it to find its
    // sprite. The request in spawn waits for the next Update, so the child is created during the
    // task's own pass.
    EXPECT_EQ(Eval(*target, "gParent = 5 " + spawn), "1");
    DrawFrame(*fx);
    Tick(15);
    // Spawned inside the tick: the child joined the task without disturbing it.
    auto children = Children(*target);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->GetScriptName(), TString("fx/sub/b.lua"));
    EXPECT_TRUE(hxFxTaskFind()->Contains(children[0].get()));
    // The child has not been drawn yet, so the tick that created it did not step it.
    EXPECT_EQ(Eval(*children[0], "return steps"), "nil");
    // Drawn with its parent, it steps from the next tick on.
    DrawFrame(*fx);
    Tick(30);
    EXPECT_EQ(Eval(*children[0], "return steps"), "1");

    // No table, or no argument: nothing.
    EXPECT_EQ(Eval(*target, "CreateFx() CreateFx(5) CreateFx('b.lua') return 1"), "1");
    EXPECT_EQ(Children(*target).size(), 1u);
}

TEST_F(FxSpriteTest, InOneSharedStateEachSpritesCreateFxStaysItsOwn) {
    // Set before the first sprite is created, so that both scripts load into the same Lua state.
    SetSetting("lpsonescript", "1");
    // keptA holds this sprite's CreateFx in a global, where it can still be called after the
    // sprite is gone. spawnedA limits the two spawns to the first Update.
    WriteText("fx/a.lua", "keptA = CreateFx function Update(s) if not spawnedA then spawnedA = true "
                          "CreateFx{spec = 'leaf.lua'} CreateFx{spec = 'leaf.lua'} end end");
    WriteText("fx/b.lua", "function Update(s) end");
    WriteText("fx/leaf.lua", "function Update(s) end");
    std::shared_ptr<hxIFxSprite> a = Create("fx/a.lua");
    std::shared_ptr<hxIFxSprite> b = Create("fx/b.lua");
    ASSERT_TRUE(Target(a));
    ASSERT_TRUE(Target(b));
    ASSERT_TRUE(Target(a)->GetSystem().IsShared());
    // With one state, b.lua has defined its own Update after a.lua did. The tick below must still
    // run A's script for A and attach its children there.
    ASSERT_EQ(Target(a)->GetSystem().GetScript(), Target(b)->GetSystem().GetScript());
    DrawFrame(*a);
    DrawFrame(*b);
    Tick(15);
    // Both calls of the tick, the second after the first child's load.
    EXPECT_EQ(Children(*Target(a)).size(), 2u);
    EXPECT_TRUE(Children(*Target(b)).empty());

    // A's closure outlives A in the shared state and then does nothing.
    std::shared_ptr<TFxSprite> bTarget = Target(b);
    a.reset();
    EXPECT_EQ(Eval(*bTarget, "keptA{spec = 'leaf.lua'} return 1"), "1");
    EXPECT_TRUE(Children(*bTarget).empty());
}

TEST_F(FxSpriteTest, InOneSharedStateTheFactorysSpriteIsTheLastInitialised) {
    SetSetting("lpsonescript", "1");
    WriteText("fx/grow.lua", "function Update(s) if not grown then grown = true SetNumParticles(7) end end");
    std::shared_ptr<hxIFxSprite> fx = Create("fx/grow.lua");
    ASSERT_TRUE(Target(fx));
    DrawFrame(*fx);
    Tick(15);
    // Not the unused system of the framework object's own part.
    EXPECT_EQ(Target(fx)->GetSystem().GetCollection().GetCapacity(), 7);
}

TEST_F(FxSpriteTest, AScriptThatCreatesItselfAsItLoadsStopsWithALogLine) {
    // The call stands outside any function, so each load starts another before it has finished.
    // Without a nesting limit this would recurse until the stack ran out.
    WriteText("fx/loop.lua", "CreateFx{spec = 'loop.lua'}");
    std::shared_ptr<hxIFxSprite> fx = Create("fx/loop.lua");
    ASSERT_TRUE(Target(fx));
    // One line for the whole chain: the levels above the refused one add no messages, and the
    // outermost sprite remains usable.
    EXPECT_EQ(log.Count("ERROR: CreateFx(fx/loop.lua): effects nested more than 16 deep"), 1);
}

TEST_F(FxSpriteTest, PosSetMovesOnlyTheParticlesAndTheLocusFollowsTheTransform) {
    // One particle is created while the script loads and one more at every step. Each takes its
    // position from the locus at that moment, so the records show where the locus was.
    WriteText("fx/emit.lua", "SetNumParticles(8) pPosition:Init(dLocus) CreateParticles(1) "
                             "function Update(s) CreateParticles(1) end");
    std::shared_ptr<hxIFxSprite> fx = Create("fx/emit.lua", hxPoint(70, 80));
    std::shared_ptr<TFxSprite> target = Target(fx);
    ASSERT_TRUE(target);
    // Until the first draw the factory's position is the locus.
    EXPECT_EQ(Positions(*target), (std::vector<std::pair<float, float>>{{70.0f, 80.0f}}));

    fx->posSet(hxV3d(5.0f, 6.0f, 0.5f));
    const hxV3d pos = fx->posGet();
    EXPECT_EQ(pos.x, 5.0f);
    EXPECT_EQ(pos.y, 6.0f);
    EXPECT_EQ(pos.z, 0.5f);
    // posSet leaves the sprite's transform alone; its translation is still 0.
    EXPECT_EQ(target->GetSpec().matrix.m[2][0], 0.0f);

    target->GetSpec().matrix.m[2][0] = 30.0f;
    target->GetSpec().matrix.m[2][1] = 40.0f;
    // The locus is taken from the transform while drawing, so the new translation has no effect on
    // particles until this call.
    DrawFrame(*fx);
    EXPECT_EQ(target->GetLocus().value.x, 30.0f);
    EXPECT_EQ(target->GetLocus().value.y, 40.0f);
    EXPECT_EQ(target->GetUp().value.x, 0.0f);
    EXPECT_EQ(target->GetUp().value.y, -1.0f);
    // Either kind of primitive call will do; the check fails only when neither was recorded.
    EXPECT_FALSE(device->CallsNamed("DrawIndexedPrimitiveUP").empty() &&
                 device->CallsNamed("DrawPrimitiveUP").empty());
    Tick(15);
    // The step adds a particle at the new locus, listed first. The older one keeps 70, 80 because
    // moving the locus does not move live particles.
    EXPECT_EQ(Positions(*target), (std::vector<std::pair<float, float>>{{30.0f, 40.0f}, {70.0f, 80.0f}}));

    // A quarter turn: up is the matrix's second row with y negated.
    float(&m)[3][3] = target->GetSpec().matrix.m;
    // The untouched second row (0, 1) gave up as (0, -1); the row (-1, 0) gives (-1, -0), and -0
    // compares equal to 0.
    m[1][0] = -1.0f;
    m[1][1] = 0.0f;
    DrawFrame(*fx);
    EXPECT_EQ(target->GetUp().value.x, -1.0f);
    EXPECT_EQ(target->GetUp().value.y, -0.0f);
}

TEST_F(FxSpriteTest, TheTaskRunsOnAClockItIsStartedOn) {
    uint32_t clockNow = 1000;
    // Feeds the clock made below. The platform's time, moved by Tick, is a separate source, which
    // lets the test advance one without the other.
    SetEngineTimerSource([&clockNow] { return clockNow; });
    WriteText("fx/count.lua", kCounting);
    std::shared_ptr<hxIFxSprite> fx = Create("fx/count.lua");
    DrawFrame(*fx);
    // 500 ms is far more than four steps, so the limit applies and the count is 4.
    Tick(500);
    EXPECT_EQ(Eval(*Target(fx), "return steps"), "4");

    std::shared_ptr<TClock> clock = CreateClock();
    std::shared_ptr<hxIFxAnimTask> task = fx->animTaskGet();
    ASSERT_TRUE(task);
    task->start(std::make_shared<hxCClockQF>(clock));
    // The engine time alone no longer moves it; the paused clock holds it.
    Tick(700);
    EXPECT_EQ(Eval(*Target(fx), "return steps"), "4");
    // Steps count from the switch, not across the two clocks' times.
    clock->Resume();
    // The time moves after the clock has resumed, so the 30 ms count. They hold two steps of 12
    // ms, which takes the total from 4 to 6.
    clockNow += 30;
    Tick(710);
    EXPECT_EQ(Eval(*Target(fx), "return steps"), "6");

    // Back on the engine time, again counted from the switch.
    task->start(nullptr);
    // The switch back happened at 710, so 20 ms have passed: one step, and the total is 7.
    Tick(730);
    EXPECT_EQ(Eval(*Target(fx), "return steps"), "7");

    // Once the task has ended its wrapper does nothing.
    fx.reset();
    // This pass finds the sprite gone and ends the task. The wrapper held in task outlives it, and
    // the call below must do nothing.
    Tick(800);
    EXPECT_EQ(hxFxTaskFind(), nullptr);
    task->start(std::make_shared<hxCClockQF>(clock));
}

TEST_F(FxSpriteTest, ClassIdentitiesAndTheEmitterFunctions) {
    WriteText("fx/count.lua", kCounting);
    std::shared_ptr<hxIFxSprite> fx = Create("fx/count.lua");
    // The framework object is itself an FX sprite by inheritance, but a different object from the
    // engine sprite it wraps, whose class is plain TFxSprite.
    auto* self = dynamic_cast<hxCFxSpriteQF*>(fx.get());
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(self->GetClassName(), "hxCFxSpriteQF");
    for (TClassId id : {hxCFxSpriteQF::GetClassId(), TFxSprite::GetClassId(), TSprite::GetClassId()})
        EXPECT_TRUE(self->IsKindOf(id));
    EXPECT_FALSE(Target(fx)->IsKindOf(hxCFxSpriteQF::GetClassId()));
    EXPECT_STREQ(Target(fx)->GetClassName(), "TFxSprite");
    // implGet returns an untyped pointer to the shared_ptr, not to the sprite, so the cast has to
    // name exactly this type.
    EXPECT_EQ(*static_cast<std::shared_ptr<TFxSprite>*>(fx->implGet()), Target(fx));
    EXPECT_FALSE(TFxSprite::AsFxSprite(TSprite::Create(0)));
    // The factory's own part is no loaded sprite.
    EXPECT_FALSE(self->GetSystem().IsDone());
    EXPECT_TRUE(self->GetScriptName().IsEmpty());

    TEmitterLocus locus;
    TEmitterUp up;
    EXPECT_EQ(locus.value.x, 400.0f);
    EXPECT_EQ(locus.value.y, 300.0f);
    EXPECT_EQ(up.value.x, 0.0f);
    EXPECT_EQ(up.value.y, -1.0f);
    EXPECT_STREQ(locus.GetClassName(), "TEmitterLocus");
    EXPECT_STREQ(up.GetClassName(), "TEmitterUp");
    EXPECT_TRUE(locus.IsKindOf(TEmitterLocus::GetClassId()));
    EXPECT_TRUE(locus.IsKindOf(TParticleFunction::GetClassId()));
    EXPECT_FALSE(locus.IsKindOf(TEmitterUp::GetClassId()));
    // Both emitter functions yield two floats, x and y.
    EXPECT_EQ(locus.ResultWidth(0, nullptr), 2);
    EXPECT_EQ(up.ResultWidth(0, nullptr), 2);
    EXPECT_EQ(Eval(*Target(fx), "local l, w = GetParticleMemberParts(dUp) return l .. ',' .. w"), "-2,2");
}

TEST_F(FxSpriteTest, WithoutAPlatformTaskListSpritesAreMadeButNotAdvanced) {
    WriteText("fx/count.lua", kCounting);
    // Must come before Create, which would otherwise put the task into the fixture platform's
    // list.
    windows.SetPlatform(nullptr);
    std::shared_ptr<hxIFxSprite> fx = Create("fx/count.lua");
    ASSERT_TRUE(Target(fx));
    EXPECT_EQ(hxFxTaskFind(), nullptr);
    EXPECT_EQ(log.Count("Warning: FX sprites are not advanced: there is no platform task list"), 1);
    // The caller still gets a wrapper, so it need not check for a missing task before calling
    // start.
    EXPECT_TRUE(fx->animTaskGet());
    fx->animTaskGet()->start(nullptr);
    fx->restart();
    EXPECT_FALSE(fx->doneGet());
}

TEST_F(FxSpriteTest, AScriptThatDoesNotLoadLeavesAValidSpriteOutsideTheTask) {
    // A syntax error, while the second sprite names a file that does not exist. Both failures must
    // give the caller a usable object.
    WriteText("fx/broken.lua", "function (");
    std::shared_ptr<hxIFxSprite> broken = Create("fx/broken.lua");
    std::shared_ptr<hxIFxSprite> missing = Create("fx/missing.lua");
    ASSERT_TRUE(broken);
    ASSERT_TRUE(missing);
    // Neither sprite was registered, so no task was made for them.
    EXPECT_EQ(hxFxTaskFind(), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: FX script fx/missing.lua could not be loaded"));
    DrawFrame(*broken);
    EXPECT_FALSE(broken->doneGet());
    EXPECT_FALSE(broken->linkedInGet());
    // The sprite has no parent, so there is nothing to leave; the call just has to return.
    broken->orphan();
}

} // namespace
