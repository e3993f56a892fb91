/*
 * Runs particle expression nodes singly, outside a compiled stream, and checks their results,
 * refusals, record writes and reports. Make finds a node by its script name, and RunNode lays out
 * the arguments on a new parameter stack, executes the node and copies back what it pushed.
 * Because the stack is new for each run, whatever carries over between runs sits in the node, in
 * the Particle or in the shared random generator. Widths, handles and class identity are checked
 * directly on the nodes.
 */
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/particles/particlenodes.h"
#include "tests/engine/graphics/particles/particletestkit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

using Floats = std::vector<float>;
// Comparisons with NaN are false, so range checks written the wrong way round would let it
// through. The cases use it as an operand and as an index.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A particle of 13 floats in members of widths 2, 2, 1, 4, 1, 2, 1 (the 2D renderer's ten, then a
// member of 2 at float 10 and one of 1 at float 12).
struct Particle {
    float record[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::uint8_t widths[7] = {2, 2, 1, 4, 1, 2, 1};
    ParticleContext context;
    // The table points at the arrays inside this same object. A copied Particle would still refer
    // to the original's record and widths, so pass it by reference.
    Particle() {
        context.table.data = record;
        context.table.widths = widths;
        // The seven widths add up to 13, which has to agree with floatCount and with the length of
        // record.
        ParamTable::SetCounts(context.table, 0, widths, 7);
        context.floatCount = 13;
        // Time is in milliseconds: fTimeScale turns 10 into 5 here, a factor of 500 / 1000.
        context.time = 500;
    }
};

// Separates three outcomes: a failed run, a run that pushed nothing, and a run with a value. The
// value stays empty in the first two.
struct Result {
    bool ok = false;
    bool pushed = false;
    Floats value;
};

// Pushes the arguments, runs the node as a stream op would and reads what it pushed.
Result RunNode(TParticleFunction& node, const std::vector<Floats>& args, Particle& p) {
    auto scratch = std::make_unique<ParamScratch>();
    scratch->Setup(nullptr);
    ParamStack& s = scratch->stack;
    for (const Floats& a : args)
        EXPECT_TRUE(s.Push(a.data(), static_cast<std::uint8_t>(a.size())));
    // Lowers the top below the arguments, whose floats Execute then reads from above it. The base
    // must be taken after this, or a result that replaces the arguments would not count as pushed.
    EXPECT_TRUE(s.Pop(static_cast<std::uint8_t>(args.size())));
    const std::uint8_t base = s.top;
    Result r;
    r.ok = node.Execute(p.context, s);
    if (r.ok && s.top > base) {
        r.pushed = true;
        // The entry just under the top is the result. Its offset and width are looked up because
        // entries differ in width.
        const float* v = scratch->table.data + scratch->table.offsets[s.top - 1];
        r.value.assign(v, v + scratch->table.widths[s.top - 1]);
    }
    return r;
}

// Searches the factory table by script name, so aliases such as lt and fLess both work. An unknown
// name records a test failure and returns null, which callers that go on to use the node should
// check first.
std::unique_ptr<TParticleFunction> Make(const std::string& name) {
    const TParticleNodeName* names = ParticleNodeFactories();
    for (int i = 0; i < kParticleNodeNameCount; ++i)
        if (name == names[i].name) return std::unique_ptr<TParticleFunction>(names[i].factory());
    ADD_FAILURE() << "no node " << name;
    return nullptr;
}

} // namespace

TEST(ParticleNodes, NodeTable) {
    // Each argument is one stack entry of one or more floats. Member positions are a float offset
    // plus a component counted from 1, so index with 5 and 4 reads float 5 + 4 - 1 = 8. In fFade
    // the first entry is the position, then come a start value and pairs of duration and target:
    // position 1.5 is halfway through the second step from 10 to 20, giving 15. For assign the
    // last two entries are the offset and width of the target.
    struct Case {
        const char* name;
        std::vector<Floats> args;
        bool ok;
        Floats expect; // empty: pushes nothing
    } cases[] = {
        {"add", {{1, 2}, {10, 20}}, true, {11, 22}},
        {"add", {{1, 2}, {10}}, true, {11, 2}}, // b's missing floats read as 0, never past the arguments
        {"add", {{1}}, false, {}},
        {"sub", {{5, 5}, {3, 1}}, true, {2, 4}},
        {"mul", {{1, 2}, {3}}, true, {3, 6}},
        {"mul", {{1, 2}, {3, 4}}, false, {}},
        {"div", {{4, 8}, {2}}, true, {2, 4}},
        {"unm", {{1, -2}}, true, {-1, 2}},
        {"lt", {{1}, {2}}, true, {1}},
        {"lt", {{2}, {1}}, true, {0}},
        {"lt", {{kNaN}, {1}}, true, {0}},
        {"lt", {{1, 1}, {2}}, false, {}},
        {"le", {{2}, {2}}, true, {1}},
        {"fLessEqual", {{3}, {2}}, true, {0}},
        {"vindex", {{5, 6, 7}, {2}}, true, {6}},
        {"vindex", {{5, 6}, {3}}, false, {}},
        {"vindex", {{5, 6}, {0}}, false, {}},
        {"fTimeScale", {{10, 20}}, true, {5, 10}},
        {"fAge", {}, true, {500}},
        {"fVec", {{1}, {2}, {3}}, true, {1, 2, 3}},
        {"fVec", {{1}, {2}, {3}, {4}, {5}}, false, {}},
        {"fVec", {{1, 2}}, false, {}},
        {"fHsl", {{0, 1, 0.5f, 0.25f}}, true, {1, 0, 0, 0.25f}},
        {"fDistance", {{0, 0}, {3, 4}}, true, {5}},
        {"fAlpha", {{1, 0.5f, 0.25f}, {0.75f}}, true, {1, 0.5f, 0.25f, 0.75f}},
        {"fAlpha", {{1, 0.5f, 0.25f, 1}}, false, {}}, // no alpha after the colour
        {"fAlpha", {{1, 0.5f}, {1}}, false, {}},
        {"fRange", {{2, 3}, {2, 3}}, true, {2, 3}},
        {"fRange", {{2, 3}, {2}}, false, {}},
        {"fPick", {{7, 8}}, true, {7, 8}},
        {"fSelect", {{1}, {10}, {20, 21}}, true, {20, 21}},
        {"fSelect", {{0}, {10}, {20, 21}}, true, {10}},
        {"fSelect", {{2}, {10}, {20}}, false, {}}, // past the choices
        {"fSelect", {{-1}, {10}}, false, {}},
        {"fFade", {{1.5f}, {0}, {1}, {10}, {1}, {20}}, true, {15}},
        {"fFade", {{5}, {0}, {1}, {10}, {1}, {20}}, true, {20}},
        {"fFade", {{-3}, {0}, {1}, {10}, {1}, {20}}, true, {0}},
        {"fFade", {{0.5f}, {0, 2}, {1}, {10, 4}}, true, {5, 3}},
        {"fFade", {{9}, {4, 5}}, true, {4, 5}},
        {"fFade", {{1}, {0}, {1}}, false, {}}, // odd count
        {"fFade", {{1}, {0}, {1}, {1, 2}}, false, {}},
        {"f2dRotation", {{0}}, true, {1, 0}},
        {"f2dRadius", {{1}, {1}}, false, {}},
        // Members: the 2-float member at 10 and the 1-float member at 12.
        {"index", {{10}, {2}}, true, {11}},
        {"index", {{12}, {1}}, true, {12}},
        {"index", {{5}, {4}}, true, {8}},
        {"newindex", {{10}, {2}, {99}}, true, {99}},
        {"newindex", {{10}, {3}, {99}}, false, {}}, // past the member
        {"newindex", {{12}, {2}, {99}}, false, {}}, // past the record
        {"newindex", {{-1}, {1}, {99}}, false, {}},
        {"newindex", {{10}, {kNaN}, {99}}, false, {}},
        {"assign", {{7, 8}, {10}, {2}}, true, {}},
        {"assign", {{7, 8, 9}, {10}, {2}}, false, {}}, // wider than its member
        {"assign", {{7, 8}, {12}, {2}}, false, {}},    // past the record
        {"assign", {{7}, {-1}, {1}}, false, {}},
    };
    // Collects the messages of the refused cases for the length of this test. Its destructor
    // clears the global reporter again.
    particletest::RecordingFailure failure;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new particle for each case, since newindex and assign change the record and the
        // refusal check expects the starting values.
        Particle p;
        auto node = Make(c.name);
        ASSERT_NE(node, nullptr);
        const Result r = RunNode(*node, c.args, p);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) {
            // A refused write leaves the record as it was.
            for (int i = 0; i < 13; ++i)
                EXPECT_EQ(p.record[i], float(i));
            // A failed run has no result to compare.
            continue;
        }
        EXPECT_EQ(r.pushed, !c.expect.empty());
        // The sizes must match before the loop indexes both vectors.
        ASSERT_EQ(r.value.size(), c.expect.size());
        for (std::size_t j = 0; j < c.expect.size(); ++j)
            EXPECT_NEAR(r.value[j], c.expect[j], 1e-5f) << j;
    }
}

TEST(ParticleNodes, WritesLandInTheRecord) {
    Particle p;
    auto assign = Make("assign");
    EXPECT_TRUE(RunNode(*assign, {{7, 8}, {10}, {2}}, p).ok);
    EXPECT_EQ(p.record[10], 7);
    EXPECT_EQ(p.record[11], 8);
    EXPECT_EQ(p.record[12], 12);
    auto newindex = Make("newindex");
    EXPECT_TRUE(RunNode(*newindex, {{5}, {4}, {0.5f}}, p).ok);
    EXPECT_EQ(p.record[8], 0.5f);
}

// ResultWidth works from argument widths alone, without values or a context. It can therefore be
// asked before a particle exists: fAlpha joins 3 and 1 into 4, fDistance reduces two points to 1,
// and assign gives 0 because it leaves nothing on the stack.
TEST(ParticleNodes, ResultWidthsAtCompileTime) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> widths;
        int expect;
    } cases[] = {
        {"assign", {2, 1, 1}, 0}, {"add", {3, 3}, 3},      {"mul", {4, 1}, 4},
        {"unm", {2}, 2},          {"lt", {1, 1}, 1},       {"index", {1, 1}, 1},
        {"fTimeScale", {2}, 2},   {"fAge", {}, 1},         {"fExpire", {1}, 1},
        {"fVec", {1, 1, 1}, 1},   {"fHsl", {4}, 4},        {"fDistance", {2, 2}, 1},
        {"fDebug", {2, 1}, 0},    {"fAlpha", {3, 1}, 4},   {"fRange", {2, 2}, 2},
        {"fPick", {3, 1}, 3},     {"fSelect", {1, 2}, 1},  {"fFade", {1, 3, 1, 3}, 3},
        {"f2dRadius", {1}, 2},    {"f2dRotation", {1}, 2}, {"fOpenCycle", {1, 1, 1}, 1},
    };
    // Here a node is asked about its width without being executed, so no Particle is needed.
    for (const Case& c : cases) {
        auto node = Make(c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->ResultWidth(static_cast<std::uint8_t>(c.widths.size()), c.widths.data()), c.expect)
            << c.name;
    }
}

TEST(ParticleNodes, ExpireClearsAlive) {
    Particle p;
    auto expire = Make("fExpire");
    Result r = RunNode(*expire, {{0}}, p);
    // Zero keeps the particle alive and is passed on as 0. A non-zero value such as 2.5 ends it
    // and comes back as 1, not as the original number.
    EXPECT_TRUE(p.context.alive);
    EXPECT_EQ(r.value, Floats{0});
    r = RunNode(*expire, {{2.5f}}, p);
    EXPECT_FALSE(p.context.alive);
    EXPECT_EQ(r.value, Floats{1});
    // The previous run cleared the flag, so it has to be set again for the NaN run to prove
    // anything.
    p.context.alive = true;
    RunNode(*expire, {{kNaN}}, p);
    EXPECT_FALSE(p.context.alive);
}

// The same node object is used for a whole sequence, as its position in the cycle must survive
// from one run to the next. Making the node inside the loop would restart it at 0.
TEST(ParticleNodes, CyclesAdvanceAcrossExecutions) {
    Particle p;
    auto open = Make("fOpenCycle");
    auto closed = Make("fClosedCycle");
    // With four steps from 0 to 1, the open cycle moves by 1/4 and wraps before reaching 1. The
    // closed cycle moves by 1/3, includes 1 as its fourth value and then wraps.
    const float openExpect[] = {0, 0.25f, 0.5f, 0.75f, 0, 0.25f};
    const float closedExpect[] = {0, 1.0f / 3, 2.0f / 3, 1, 0};
    for (float e : openExpect)
        EXPECT_NEAR(RunNode(*open, {{0}, {1}, {4}}, p).value.at(0), e, 1e-6f);
    for (float e : closedExpect)
        EXPECT_NEAR(RunNode(*closed, {{0}, {1}, {4}}, p).value.at(0), e, 1e-6f);
    // The bounds must be single floats, so an entry of width 2 is refused.
    EXPECT_FALSE(RunNode(*open, {{0, 1}, {1}, {4}}, p).ok);
}

TEST(ParticleNodes, RandomNodesDrawFromTheParticleGenerator) {
    Particle p;
    // A fixed seed makes the draws repeat from run to run. The generator is static and shared, so
    // the order of the three nodes in the loop affects the numbers they get.
    TLuaParticleSystem::GetRandom().Seed(42);
    auto radius = Make("f2dRadius");
    auto range = Make("fRange");
    auto pick = Make("fPick");
    int picked[3] = {};
    for (int i = 0; i < 300; ++i) {
        const Floats v = RunNode(*radius, {{3}}, p).value;
        ASSERT_EQ(v.size(), 2u);
        // f2dRadius gives a random direction of fixed length, so the vector changes but its length
        // stays 3.
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1]), 3.0f, 1e-4f);
        const Floats r = RunNode(*range, {{0, 10}, {1, 20}}, p).value;
        // The range is drawn per component: the first lies between 0 and 1, the second between 10
        // and 20. The upper bound is excluded.
        EXPECT_TRUE(r[0] >= 0 && r[0] < 1 && r[1] >= 10 && r[1] < 20);
        const Floats k = RunNode(*pick, {{0}, {1}, {2}}, p).value;
        // The choices are 0, 1 and 2 so that the picked value can serve as the counter's index.
        ++picked[int(k.at(0))];
    }
    // An even pick gives about 100 of the 300 draws to each choice. The bound of 50 is loose
    // enough to catch a neglected choice without depending on exact counts.
    for (int n : picked)
        EXPECT_GT(n, 50);
}

TEST(ParticleNodes, ReportsThroughTheReporter) {
    particletest::RecordingFailure failure;
    Particle p;
    auto index = Make("index");
    // The member at offset 10 is two floats wide, but component 3 is float 12, the next member.
    // The index is still inside the record, so the member's own width is what rules it out.
    EXPECT_FALSE(RunNode(*index, {{10}, {3}}, p).ok);
    auto hsl = Make("fHsl");
    EXPECT_FALSE(RunNode(*hsl, {{1}, {2}}, p).ok);
    EXPECT_FALSE(RunNode(*hsl, {{1, 2, 3}}, p).ok);
    auto debug = Make("fDebug");
    // fDebug succeeds without pushing and reports through the overload that has no file or line.
    // Its text therefore lands in plain, with each argument in its own parentheses.
    const Result r = RunNode(*debug, {{1, 2}, {3}}, p);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.pushed);
    // A faulty write is reported once per node, not once per particle.
    auto assign = Make("assign");
    EXPECT_FALSE(RunNode(*assign, {{1, 2}, {12}, {2}}, p).ok);
    EXPECT_FALSE(RunNode(*assign, {{1, 2}, {12}, {2}}, p).ok);
    // One report from index, two from fHsl and one from the two failing assigns. The assertion
    // also protects the indexing below.
    ASSERT_EQ(failure.located.size(), 4u);
    EXPECT_EQ(failure.located[0], "Out of range parameter index [3] @particlenodes.cpp");
    EXPECT_EQ(failure.located[1],
              "fHsl: Wrong number of parameters. Expecting 1, found 2 @particlenodes.cpp");
    EXPECT_EQ(failure.located[2], "fHsl: Parameter not a Color() value @particlenodes.cpp");
    EXPECT_EQ(failure.located[3], "Out of range particle write of 2 floats at [12] @particlenodes.cpp");
    ASSERT_EQ(failure.plain.size(), 1u);
    EXPECT_EQ(failure.plain[0], "Particle Values: (1.000000,2.000000) (3.000000) ");
}

// The handle holds the offset in its low 16 bits and the width in its high 16. Offset plus width
// must stay within the 13 floats: 12 + 1 is accepted, 12 + 2 is refused.
TEST(ParticleNodes, MemberReadsStayInTheRecord) {
    Particle p;
    FGetParticleParam position(0 | (2u << 16));
    EXPECT_EQ(RunNode(position, {}, p).value, (Floats{0, 1}));
    FGetParticleParam last(12 | (1u << 16));
    EXPECT_EQ(RunNode(last, {}, p).value, (Floats{12}));
    FGetParticleParam pastEnd(12 | (2u << 16));
    EXPECT_FALSE(RunNode(pastEnd, {}, p).ok);
    // No high bits means a width of 0, which is refused although offset 3 is a valid float.
    FGetParticleParam noWidth(3);
    EXPECT_FALSE(RunNode(noWidth, {}, p).ok);
    // A registered function's handle without a system behind it.
    FGetParticleParam registered(0xFFFFu | (2u << 16));
    EXPECT_FALSE(RunNode(registered, {}, p).ok);
    EXPECT_EQ(position.ResultWidth(0, nullptr), 2);
}

TEST(ParticleNodes, ClassIdentity) {
    auto add = Make("add");
    EXPECT_STREQ(add->GetClassName(), "FAdd");
    EXPECT_TRUE(add->IsKindOf(FAdd::GetClassId()));
    EXPECT_TRUE(add->IsKindOf(TParticleFunction::GetClassId()));
    EXPECT_TRUE(add->InheritsFrom(TParticleFunction::GetClassId()));
    EXPECT_FALSE(add->IsKindOf(FSub::GetClassId()));
    // A class's id is derived from its Create function, so classes that are to be told apart need
    // separate Create functions.
    EXPECT_EQ(FAdd::GetClassId(), MakeClassId(&FAdd::Create));
    FPush<float> push(1.0f);
    // Nodes with constructor arguments, such as FPush and FGetParticleParam, have no class name of
    // their own here and answer as the base class.
    EXPECT_STREQ(push.GetClassName(), "TParticleFunction");
    EXPECT_TRUE(push.IsKindOf(TParticleFunction::GetClassId()));
    FGetParticleParam get(0);
    EXPECT_STREQ(get.GetClassName(), "TParticleFunction");
    EXPECT_STREQ(Make("fHsl")->GetClassName(), "FHSL");
    // Script names and class names are separate: fLess and lt both lead to FLt.
    EXPECT_STREQ(Make("fLess")->GetClassName(), "FLt");
    // 11 operator names, 18 constructor names.
    int constructors = 0;
    // Adding a name to the factory table means updating the counts below, along with the split
    // between operators and constructors.
    for (int i = 0; i < kParticleNodeNameCount; ++i)
        constructors += ParticleNodeFactories()[i].constructor ? 1 : 0;
    EXPECT_EQ(constructors, 18);
    EXPECT_EQ(kParticleNodeNameCount, 29);
}
