/*
 * Checks that a stream of particle ops runs in postfix order against one float record and ends at
 * the first op that fails. Pushed operands and record reads pile up on the scratch stack,
 * operators consume the count stored beside them, and the assign op writes back to the record.
 * StartParticle comes before a further run on the same scratch.
 */
#include "engine/graphics/particles/particlefunction.h"
#include "engine/graphics/particles/particlenodes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace ZB50;

TEST(ParticleStream, RunsPostfixAndStopsAtTheFirstFailure) {
    float record[3] = {1, 2, 0};
    std::uint8_t widths[2] = {2, 1};
    ParticleContext context;
    context.table.data = record;
    context.table.widths = widths;
    ParamTable::SetCounts(context.table, 0, widths, 2);
    context.floatCount = 3;
    auto scratch = std::make_unique<ParamScratch>();
    scratch->Setup(nullptr);

    // record[2] = record[0] + 10 ; then a statement that fails ; then record[2] = 0.
    TParticleStream stream;
    // The handle packs the float offset in the low 16 bits and the width in the high 16, so this
    // reads one float at offset 0.
    stream.push_back({std::make_shared<FGetParticleParam>(0u | (1u << 16)), 0});
    stream.push_back({std::make_shared<FPush<float>>(10.0f), 0});
    stream.push_back({std::shared_ptr<TParticleFunction>(FAdd::Create()), 2});
    // The destination follows the value: offset 2, then width 1.
    stream.push_back({std::make_shared<FPush<float>>(2.0f), 0});
    stream.push_back({std::make_shared<FPush<float>>(1.0f), 0});
    stream.push_back({std::shared_ptr<TParticleFunction>(FAssign::Create()), 3});
    EXPECT_TRUE(RunStream(stream, context, scratch->stack));
    EXPECT_EQ(record[2], 11);

    stream.push_back({std::make_shared<FPush<float>>(1.0f), 0});
    stream.push_back({std::shared_ptr<TParticleFunction>(FMul::Create()), 2}); // one entry short
    stream.push_back({std::make_shared<FPush<float>>(0.0f), 0});
    stream.push_back({std::make_shared<FPush<float>>(2.0f), 0});
    stream.push_back({std::make_shared<FPush<float>>(1.0f), 0});
    stream.push_back({std::shared_ptr<TParticleFunction>(FAssign::Create()), 3});
    record[2] = 5;
    scratch->StartParticle();
    EXPECT_FALSE(RunStream(stream, context, scratch->stack));
    // The first statement ran again and replaced 5 with 1 + 10. The multiply then asked for two
    // entries with one on the stack, so the closing assignment of 0 was never reached.
    EXPECT_EQ(record[2], 11);

    // An op that asks for more entries than the stack holds stops the run.
    TParticleStream starved;
    starved.push_back({std::shared_ptr<TParticleFunction>(FUnm::Create()), 1});
    scratch->StartParticle();
    EXPECT_FALSE(RunStream(starved, context, scratch->stack));
}

TEST(ParticleStream, BaseNodeDoesNothing) {
    TParticleFunction base;
    base.NoOp();
    EXPECT_EQ(base.ResultWidth(0, nullptr), 0);
    EXPECT_STREQ(base.GetClassName(), "TParticleFunction");
    base.SetName("dLocus");
    EXPECT_STREQ(base.GetName().c_str(), "dLocus");
}
