/*
 * Drives a particle system through short Lua scripts and a hand-fed clock, then checks the
 * compiled nodes, the particle records and the log. Script expressions compile into a pending
 * stream; Init and Anim statements turn them into the streams that run when a particle is created
 * and on an update. Update takes milliseconds, hands the script seconds, and animates after the
 * script's Update has run, so new particles move in the step that made them. SetNumParticles has
 * to come before CreateParticles, as there are no records to fill without it.
 */
#include "engine/graphics/effect.h"
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/particles/particlenodes.h"
#include "tests/engine/graphics/particles/particletestkit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

class LuaParticleSystemTest : public particletest::ParticleTest {};

// A registered function as the FX sprites add them: pushes a 2-vector it is given.
class PushVec2 : public TParticleFunction {
public:
    // Read when the node runs, so a test can set them after construction.
    float x = 0, y = 0;
    std::uint8_t ResultWidth(std::uint8_t, const std::uint8_t*) const override { return 2; }
    bool Execute(ParticleContext&, ParamStack& stack) override {
        const float v[2] = {x, y};
        return stack.Push(v, 2);
    }
};

// pLife lands at float 10 of the record, right after the renderer's ten, and the test below reads
// it there. Update gets seconds while the generator takes milliseconds, hence the factor 1000.
// Done waits for the end of emission and for an empty system, so the last particles live out their
// 300 ms.
const char kSparks[] = R"(
-- Sparks: 100 a second for half a second, each living 300 ms, flying right at 100 px/s.
SetNumParticles(200)
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
pPosition:Init(Vec2(10, 20))
pVelocity:Init(Vec2(100, 0))
pLife:Init(300)
pColor:Init(Color(1, 0.5, 0.25, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local emitting = NewTimeout(0.5)
function Update(seconds)
    if not emitting(seconds) then
        CreateParticles(rate(100, seconds * 1000))
    elseif GetParticleCount() == 0 then
        Done()
    end
end
)";

} // namespace

TEST_F(LuaParticleSystemTest, CompileTable) {
    // A value, the width in floats that CompileParam returns for it, and the nodes left in the
    // pending stream. Arguments stand before the function that takes them: pPosition + Vec2(1, 2)
    // gives two pushes and then FAdd. Constants and members show up under the base class name,
    // TParticleFunction. Tables of one or five numbers compile to nothing.
    struct Case {
        const char* value;
        const char* width; // "nil": no value returned
        std::vector<std::string> ops;
    } cases[] = {
        {"{1, 2}", "2", {"TParticleFunction"}},
        {"Vec3(1, 2, 3)", "3", {"TParticleFunction"}},
        {"Color(1, 2, 3, 4)", "4", {"TParticleFunction"}},
        {"{1}", "nil", {}},
        {"{1, 2, 3, 4, 5}", "nil", {}},
        {"{pScale, 2}", "1", {"TParticleFunction", "TParticleFunction", "FVec"}},
        {"5", "1", {"TParticleFunction"}},
        {"pPosition", "2", {"TParticleFunction"}},
        {"pColor", "4", {"TParticleFunction"}},
        {"pPosition + Vec2(1, 2)", "2", {"TParticleFunction", "TParticleFunction", "FAdd"}},
        {"pColor * 0.5", "4", {"TParticleFunction", "TParticleFunction", "FMul"}},
        {"fAge()", "1", {"FAge"}},
        {"fHsl(Color(0, 1, 0.5, 1))", "4", {"TParticleFunction", "FHSL"}},
        {"fRange(Vec2(0, 0), Vec2(1, 1))", "2", {"TParticleFunction", "TParticleFunction", "FRange"}},
        {"f2dRadius(5)", "2", {"TParticleFunction", "F2dRadius"}},
        {"fDebug(1)", "0", {"TParticleFunction", "FDebug"}},
        {"pColor[4]", "1", {"TParticleFunction", "TParticleFunction", "FIndex"}},
        {"fLess(pScale, 1)", "1", {"TParticleFunction", "TParticleFunction", "FLt"}},
        {"CreateValue('assign', {1, 4, 1})",
         "0",
         {"TParticleFunction", "TParticleFunction", "TParticleFunction", "FAssign"}},
        // No node of the name: reported, and a constant 0 stands in for it and its arguments.
        {"CreateValue('nosuch', {pPosition, 1})", "1", {"TParticleFunction"}},
        {"nil", "1", {"TParticleFunction"}},
        {"true", "1", {"TParticleFunction"}},
    };
    for (const Case& c : cases) {
        // A new system for each case keeps the nodes of earlier values out of the pending stream.
        TLuaParticleSystem system;
        EXPECT_EQ(Eval(system, std::string("return CompileParam(") + c.value + ")"), c.width) << c.value;
        EXPECT_EQ(ClassNames(system.GetPending()), c.ops) << c.value;
    }
    EXPECT_EQ(LogLinesStarting("Lua error: Type not found"),
              std::vector<std::string>{"Lua error: Type not found: nosuch"});
}

TEST_F(LuaParticleSystemTest, HostileExpressionsCompileWithoutHarm) {
    TLuaParticleSystem system;
    // An expression that contains itself ends in Lua's own nesting limit, logged, not a crash.
    EXPECT_EQ(Eval(system, "local t = {cmd = 'add'} t.params = {t, t} return CompileParam(t)"), "1");
    EXPECT_FALSE(LogLinesStarting("ERROR: CompileParam").empty());
    // Too many arguments for the value stack.
    EXPECT_EQ(Eval(system, "local p = {} for i = 1, 300 do p[i] = 1 end "
                           "return CompileParam(CreateValue('fDebug', p))"),
              "1");
    // A name that is Lua code is only ever a name.
    EXPECT_EQ(Eval(system, "return CompileParam(CreateValue(\"x'); injected = 1; --\", {}))"), "1");
    // The text after the quote was never run as Lua, or injected would be 1.
    EXPECT_EQ(Eval(system, "return injected"), "nil");
    EXPECT_EQ(ClassNames(system.GetPending()).size(), 3u);
    // Streams of such stand-ins still run.
    ASSERT_TRUE(system.Load("SetNumParticles(2) AccumulateInitStream() CreateParticles(2)"));
    EXPECT_EQ(system.GetCollection().GetCount(), 2);
}

TEST_F(LuaParticleSystemTest, RendererMembersComeFirst) {
    TLuaParticleSystem system;
    // 2 + 2 + 1 + 4 + 1 floats for position, up, scale, colour and frame. Script members follow: a
    // at 10 with width 2, b at 12, and 13 in all.
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    EXPECT_EQ(system.GetMemberWidths(), (std::vector<std::uint8_t>{2, 2, 1, 4, 1}));
    ASSERT_TRUE(system.Load("a = Allocate(2) b = Allocate(1)"));
    EXPECT_EQ(Eval(system, "local l, w = GetParticleMemberParts(a) return l .. ',' .. w"), "10,2");
    EXPECT_EQ(Eval(system, "local l, w = GetParticleMemberParts(b) return l .. ',' .. w"), "12,1");
    EXPECT_EQ(system.GetFloatsPerParticle(), 13);
    ASSERT_TRUE(system.Load("SetNumParticles(50)"));
    EXPECT_EQ(system.GetCollection().GetCapacity(), 50);
    EXPECT_EQ(system.GetCollection().GetFloatsPerRecord(), 13);
    EXPECT_TRUE(system.GetCollection().IsExternal());
    EXPECT_TRUE(dynamic_cast<T2dParticleRenderer*>(system.GetRenderer()) != nullptr);
}

TEST_F(LuaParticleSystemTest, AllocateAndSetNumParticlesRefuseBadSizes) {
    TLuaParticleSystem system;
    EXPECT_EQ(Eval(system, "return Allocate(0)"), "nil");
    EXPECT_EQ(Eval(system, "return Allocate(-3)"), "nil");
    EXPECT_EQ(Eval(system, "return Allocate(246)"), "nil"); // 10 + 246 > 255
    EXPECT_EQ(system.GetFloatsPerParticle(), 10);
    // 245 more fills the record to exactly 255, the largest size accepted; after that even one
    // float is refused.
    EXPECT_EQ(Eval(system, "return type(Allocate(245))"), "userdata");
    EXPECT_EQ(system.GetFloatsPerParticle(), 255);
    EXPECT_EQ(Eval(system, "return Allocate(1)"), "nil");
    EXPECT_EQ(LogLinesStarting("ERROR: Allocate").size(), 4u);

    ASSERT_TRUE(system.Load("SetNumParticles(3)"));
    // The last expression is NaN, because 0/0 stays NaN through the rest. A refused size is
    // logged, leaves the store at 3 records and doesn't make Load fail.
    for (const char* bad : {"-1", "1e12", "70000", "0/0 * 0 - 1"}) {
        ASSERT_TRUE(system.Load((std::string("SetNumParticles(") + bad + ")").c_str()));
        EXPECT_EQ(system.GetCollection().GetCapacity(), 3) << bad;
    }
    EXPECT_EQ(LogLinesStarting("ERROR: SetNumParticles").size(), 4u);
    // Zero is a proper size, unlike the ones above, and gives an empty store.
    ASSERT_TRUE(system.Load("SetNumParticles(0)"));
    EXPECT_EQ(system.GetCollection().GetCapacity(), 0);
}

TEST_F(LuaParticleSystemTest, CreationCredit) {
    TLuaParticleSystem system;
    system.CreateParticles(3);
    EXPECT_EQ(system.GetCollection().GetCount(), 0);
    EXPECT_EQ(system.GetCreationCredit(), 0.0f); // not remembered without a store
    ASSERT_TRUE(system.SetNumParticles(10));
    // Requests add to the credit, particles are made while it is above 0, and each costs 1. From
    // 0, 0.4 makes one and leaves -0.6; the next 0.4 gives -0.2 and makes none; then 0.2 makes one
    // and leaves -0.8; 2.5 gives 1.7, makes two and leaves -0.3. NaN changes nothing.
    const struct {
        float request;
        int created;
        float credit;
    } steps[] = {{0.4f, 1, -0.6f}, {0.4f, 0, -0.2f}, {0.4f, 1, -0.8f}, {2.5f, 2, -0.3f}, {NAN, 0, -0.3f}};
    int total = 0;
    for (const auto& s : steps) {
        system.CreateParticles(s.request);
        total += s.created;
        EXPECT_EQ(system.GetCollection().GetCount(), total) << s.request;
        EXPECT_NEAR(system.GetCreationCredit(), s.credit, 1e-5f) << s.request;
    }
    // Running out of records drops the rest of the request and the credit.
    system.CreateParticles(100);
    EXPECT_EQ(system.GetCollection().GetCount(), 10);
    EXPECT_EQ(system.GetCreationCredit(), 0.0f);
    // New particles carry the renderer's defaults.
    const auto live = Live(system);
    EXPECT_EQ(live[0], (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));
}

TEST_F(LuaParticleSystemTest, LoadFilesAndText) {
    AddScript("fx/broken.lua", "SetNumParticles(");
    AddScript("fx/ok.lua", "loaded = 'yes' SetNumParticles(4)");
    TLuaParticleSystem system;
    // Load fails for a file that is missing or doesn't parse. An error raised while the script
    // runs is a different case, tested below: Load still answers true.
    EXPECT_FALSE(system.Load("fx/missing.lua"));
    EXPECT_FALSE(system.IsDone());
    EXPECT_FALSE(system.Load("fx/broken.lua"));
    EXPECT_TRUE(system.Load("fx/ok.lua"));
    EXPECT_EQ(system.GetFolder(), TString("fx/"));
    EXPECT_EQ(Eval(system, "return loaded"), "yes");
    EXPECT_EQ(system.GetCollection().GetCapacity(), 4);
    // A script error while running is logged; the system goes on.
    EXPECT_TRUE(system.Load("error('boom')"));
    system.Update(12);
    // Load clears done, even when the script itself declared it.
    EXPECT_TRUE(system.Load("Done()"));
    EXPECT_FALSE(system.IsDone());
    EXPECT_TRUE(system.Load("function Update() Done() end"));
    system.Update(12);
    EXPECT_TRUE(system.IsDone());
    // Loading more text wakes a finished system.
    EXPECT_TRUE(system.Load("x = 1"));
    EXPECT_FALSE(system.IsDone());
}

TEST_F(LuaParticleSystemTest, FxScriptEmitsAnimatesAndExpiresOnAFakeClock) {
    AddScript("fx/sparks.lua", kSparks);
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("fx/sparks.lua"));
    auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    EXPECT_EQ(renderer->GetBlendMode(), kBlendAdditive);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 200);

    // 100 ms in 10 ms steps: ten particles; each is animated in the step that made it, so the
    // oldest has moved ten steps of 1 px.
    for (int i = 0; i < 10; ++i)
        system.Update(10);
    // Live lists the newest particle first, so back() is the oldest.
    auto live = Live(system);
    ASSERT_EQ(live.size(), 10u);
    const std::vector<float>& oldest = live.back();
    EXPECT_NEAR(oldest[0], 20.0f, 1e-4f);
    EXPECT_NEAR(oldest[1], 20.0f, 1e-4f);
    EXPECT_NEAR(oldest[10], 200.0f, 1e-4f); // 300 ms less ten steps
    EXPECT_EQ(std::vector<float>(oldest.begin() + 5, oldest.begin() + 9),
              (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_NEAR(live.front()[0], 11.0f, 1e-4f);

    // Emission stops after half a second; the last particles expire 300 ms later; then Done.
    int peak = 0;
    int steps = 10;
    while (!system.IsDone() && steps < 200) {
        system.Update(10);
        peak = std::max(peak, system.GetCollection().GetCount());
        ++steps;
    }
    EXPECT_TRUE(system.IsDone());
    EXPECT_EQ(system.GetCollection().GetCount(), 0);
    // One is born per step, and life reaches 300 - 30 * 10 = 0 in the thirtieth, where fLessEqual
    // already holds, so 29 remain after it.
    EXPECT_EQ(peak, 29);  // a particle expires in its 30th step
    EXPECT_GE(steps, 80); // 500 ms of emission and 300 ms of life
    EXPECT_LE(steps, 90);
    // All 200 records are free again, so none was lost on expiry.
    EXPECT_EQ(system.GetCollection().GetFreeOrder().size(), 200u);
}

TEST_F(LuaParticleSystemTest, OutOfRangeWritesAreReportedAndTheSystemRunsOn) {
    TLuaParticleSystem system;
    // pScale is one float at [4], so writing two there is refused. That ends the init stream
    // before the second bad write can run, which is why a single message is expected below.
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(20)
        pLife = Allocate(1)
        pLife:Init(100)
        pScale:Init(Vec2(1, 2))                               -- two floats into a member of one
        Init(CreateValue('newindex', {12, 40, 1}))            -- far past the record
        pLife:Anim(pLife - fAge())
        Anim(fExpire(fLessEqual(pLife, 0)))
        function Update(s) if GetParticleCount() < 5 then CreateParticles(1) end end
    )"));
    // 300 ms is three lifetimes, so particles expire and are replaced during the loop.
    for (int i = 0; i < 30; ++i)
        system.Update(10);
    // Particles kept coming and going: the init stream stopped at the bad write, the anim stream ran.
    EXPECT_GT(system.GetCollection().GetCount(), 0);
    for (const auto& p : Live(system)) {
        EXPECT_EQ(p[4], 1.0f); // pScale untouched
        EXPECT_LE(p[10], 100.0f);
    }
    // Reported once, with the engine file and line.
    const auto lines = LogLinesStarting("particlenodes.cpp(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Out of range particle write of 2 floats at [4]"), std::string::npos) << lines[0];
}

TEST_F(LuaParticleSystemTest, MembersAllocatedAfterTheStoreGrowTheRecords) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(2)
        CreateParticles(2)
        late = Allocate(4)          -- the records held ten floats
        late:Init(Color(9, 9, 9, 9))
        late:Anim(late + Color(1, 1, 1, 1))
        CreateParticles(2)
    )"));
    system.Update(10);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 2);
    const auto live = Live(system);
    ASSERT_EQ(live.size(), 2u);
    // 9 from the init plus one animation step of 1. Both particles got the init value, so they
    // were made after the allocation: growing the records from 10 to 14 floats emptied the store,
    // and the second CreateParticles found both records free.
    for (const auto& p : live)
        EXPECT_EQ(std::vector<float>(p.begin() + 10, p.end()), (std::vector<float>{10, 10, 10, 10}));
    EXPECT_EQ(LogLinesStarting("Warning: Allocate after SetNumParticles").size(), 1u);
}

TEST_F(LuaParticleSystemTest, RegisteredFunctionsAndTheirHandles) {
    // Takes the reports while it lives, so the indexing error below can be read from it.
    particletest::RecordingFailure failure;
    TLuaParticleSystem system;
    PushVec2 locus;
    locus.x = 300;
    locus.y = 40;
    // A registered function gets a negative handle, -1 for the first, where a member's handle is
    // its offset in the record, from 0 up. GetRegisteredFunction counts from 0.
    EXPECT_EQ(system.AddFunction("dLocus", &locus), -1);
    EXPECT_EQ(locus.GetName(), TString("dLocus"));
    EXPECT_EQ(Eval(system, "local l, w = GetParticleMemberParts(dLocus) return l .. ',' .. w"), "-1,2");
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(4)
        pPosition:Init(dLocus + Vec2(1, 1))
        pScale:Init(dLocus[2])
        pFrame:Init(dLocus[3])
        CreateParticles(1)
    )"));
    const auto live = Live(system);
    ASSERT_EQ(live.size(), 1u);
    // (300, 40) + (1, 1). Lua indices start at 1, so dLocus[2] is y, 40, and dLocus[3] lies past
    // the two floats and is reported.
    EXPECT_EQ(live[0][0], 301.0f);
    EXPECT_EQ(live[0][1], 41.0f);
    EXPECT_EQ(live[0][4], 40.0f);
    ASSERT_EQ(failure.located.size(), 1u);
    EXPECT_EQ(failure.located[0], "Out of range parameter index [3] when indexing dLocus @particlenodes.cpp");
    // A handle past the list runs nothing.
    EXPECT_EQ(system.GetRegisteredFunction(1), nullptr);
    // InitLua empties the system.
    system.InitLua();
    EXPECT_EQ(system.GetRegisteredFunction(0), nullptr);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 0);
    EXPECT_TRUE(system.GetInitStream().empty());
}

TEST_F(LuaParticleSystemTest, SharedStateRenamesUpdatePerSystem) {
    // Set before the systems are built, so that both join one Lua state.
    SetSetting("lpsonescript", "1");
    auto first = std::make_unique<TLuaParticleSystem>();
    auto second = std::make_unique<TLuaParticleSystem>();
    // The id becomes part of the function name in the shared state: the systems' Update functions
    // are kept there as Update0 and Update1.
    EXPECT_EQ(first->GetId(), 0);
    EXPECT_EQ(second->GetId(), 1);
    EXPECT_EQ(first->GetScript(), second->GetScript());
    ASSERT_TRUE(first->Load("SetNumParticles(5) function Update(s) CreateParticles(1) firstRan = s end"));
    ASSERT_TRUE(second->Load("SetNumParticles(5) function Update(s) CreateParticles(2) Done() end"));
    first->Update(250);
    second->Update(12);
    // Each system's "Update" runs, and CreateParticles and Done act on the system updating.
    EXPECT_EQ(Eval(*second, "return firstRan"), "0.25");
    EXPECT_EQ(first->GetCollection().GetCount(), 0); // SetNumParticles went to the last system initialised
    EXPECT_EQ(second->GetCollection().GetCount(), 2);
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(first->IsDone());
    // Destroying a system removes its own Update from the shared state and leaves the other's.
    first.reset();
    EXPECT_EQ(Eval(*second, "return type(Update0)"), "nil");
    EXPECT_EQ(Eval(*second, "return type(Update1)"), "function");
    second->Update(12); // still runs
    // Done doesn't stop Update: the script runs again and adds two more, within the five records.
    EXPECT_EQ(second->GetCollection().GetCount(), 4);
    // The last system takes the shared state with it.
    second.reset();
    // A new shared state numbers from 0 again.
    TLuaParticleSystem third;
    EXPECT_EQ(third.GetId(), 0);
}

TEST_F(LuaParticleSystemTest, StaleBindingsInTheSharedStateDoNothing) {
    SetSetting("lpsonescript", "1");
    auto keeper = std::make_unique<TLuaParticleSystem>();
    auto gone = std::make_unique<TLuaParticleSystem>(); // initialised last: the bindings follow it
    gone.reset();
    // The functions bound to the destroyed system answer nothing instead of touching it.
    EXPECT_EQ(Eval(*keeper, "return Allocate(1)"), "nil");
    // nil here means the call returned nothing; a live system would answer 0, as keeper does after
    // InitLua binds the functions to it.
    EXPECT_EQ(Eval(*keeper, "SetNumParticles(3) return GetParticleCount()"), "nil");
    keeper->InitLua();
    EXPECT_EQ(Eval(*keeper, "return GetParticleCount()"), "0");
}
