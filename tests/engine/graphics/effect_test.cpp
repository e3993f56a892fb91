/*
 * Checks the state that effects hold and the changed flag through which they report that a batch
 * has to be split. Setters raise the flag, and ConsumeChanged returns it and clears it in one
 * step, so the tests first consume the flag a new effect starts with. Chained passes, Reset and
 * Clone are checked as well, with no renderer or device involved.
 */
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/effect.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

TEST(EffectTest, NewEffectStartsChangedSoItsFirstDrawFlushes) {
    TEffect e;
    EXPECT_TRUE(e.ConsumeChanged());
    EXPECT_FALSE(e.ConsumeChanged());
    auto basic = T2dEffect::Create();
    EXPECT_TRUE(basic->ConsumeChanged());
}

TEST(EffectTest, BlendModeSwitchesAlphaTest) {
    TEffect e;
    e.ConsumeChanged();
    e.SetBlendMode(kBlendNone);
    EXPECT_EQ(e.GetAlphaTest(), 0);
    EXPECT_TRUE(e.ConsumeChanged());
    e.SetBlendMode(kBlendNone);
    EXPECT_FALSE(e.ConsumeChanged());

    e.SetBlendMode(kBlendReplace);
    EXPECT_EQ(e.GetAlphaTest(), 0);
    e.SetBlendMode(kBlendAdditive);
    EXPECT_EQ(e.GetAlphaTest(), 1);
    EXPECT_TRUE(e.ConsumeChanged());
    // A threshold set by hand does not survive SetBlendMode, even when the mode stays the same:
    // additive puts 128 back to 1.
    e.SetAlphaTest(128);
    e.ConsumeChanged();
    e.SetBlendMode(kBlendAdditive);
    EXPECT_EQ(e.GetAlphaTest(), 1) << "blended modes go back to discarding only transparent pixels";
}

TEST(EffectTest, SettersMarkChangedOnlyOnRealChange) {
    TBasicEffect e;
    e.ConsumeChanged();
    // All these values are the ones a new TBasicEffect already has, so none of them counts as a
    // change.
    e.SetCullMode(kCullNone);
    e.SetColorAlphaBlend(true);
    e.SetAlphaWrite(true);
    e.SetDepthTest(false);
    e.SetTextureFilter(kFilterLinear);
    e.SetAddressMode(kAddressClamp, kAddressClamp);
    EXPECT_FALSE(e.ConsumeChanged());
    e.SetDepthWrite(true);
    EXPECT_TRUE(e.ConsumeChanged());
    // Only the second address mode differs, and that is enough.
    e.SetAddressMode(kAddressClamp, kAddressMirror);
    EXPECT_TRUE(e.ConsumeChanged());
}

TEST(EffectTest, ChainReportsChangeOfLaterPassOnce) {
    auto first = std::make_shared<TEffect>();
    auto second = std::make_shared<TBasicEffect>();
    first->SetNextPass(second);
    // Both effects start out changed, so both flags are cleared before the chain is tested.
    first->ConsumeChanged();
    second->ConsumeChanged();
    EXPECT_FALSE(first->ConsumeChanged());
    second->SetBlendMode(kBlendMultiply);
    // Asking the first pass also consumes the flag of the second, which is why the next call
    // reports nothing.
    EXPECT_TRUE(first->ConsumeChanged());
    EXPECT_FALSE(first->ConsumeChanged());
}

TEST(EffectTest, ResetAndDefaults) {
    TBasicEffect e;
    EXPECT_EQ(e.GetTextureFilter(), kFilterLinear);
    EXPECT_EQ(e.GetAddressU(), kAddressClamp);
    EXPECT_EQ(e.GetCullMode(), kCullNone);
    EXPECT_EQ(e.GetAlphaTest(), 1);
    // Reset does not return to the constructor's values: addressing goes from clamp to wrap,
    // culling is switched on, and depth test and depth write end up on.
    e.Reset();
    EXPECT_EQ(e.GetAddressU(), kAddressWrap);
    EXPECT_EQ(e.GetAddressV(), kAddressWrap);
    EXPECT_EQ(e.GetCullMode(), kCullCounterClockwise);
    EXPECT_TRUE(e.GetDepthTest());
    EXPECT_TRUE(e.GetDepthWrite());
}

TEST(EffectTest, CloneKeepsClassFieldsAndSharedChain) {
    auto next = std::make_shared<TEffect>();
    auto e = T2dEffect::Create();
    e->SetBlendMode(kBlendMultiply);
    e->SetTextureFilter(kFilterPoint);
    e->SetNextPass(next);
    const auto copy = e->Clone();
    EXPECT_STREQ(copy->GetClassName(), "T2dEffect");
    EXPECT_EQ(copy->GetBlendMode(), kBlendMultiply);
    // The chain is shared and not copied, so the clone points at the same next pass.
    EXPECT_EQ(copy->GetNextPass(), next);
    EXPECT_EQ(std::static_pointer_cast<TBasicEffect>(copy)->GetTextureFilter(), kFilterPoint);
    EXPECT_EQ(copy->shared_from_this(), copy) << "the clone's self reference is set";

    EXPECT_TRUE(copy->IsKindOf(TEffect::GetClassId()));
    EXPECT_TRUE(copy->IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_TRUE(copy->InheritsFrom(T2dEffect::GetClassId()));
    TBasicEffect basic;
    EXPECT_FALSE(basic.IsKindOf(T2dEffect::GetClassId()));
    EXPECT_FALSE(next->IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_STREQ(next->Clone()->GetClassName(), "TEffect");
}

} // namespace
} // namespace ZB50
