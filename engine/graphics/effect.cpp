/*
 * Holds the base drawing pass: a set of render states plus a link to the next pass. Apply copies
 * this pass's states into the renderer implementation and leaves the next pass alone, while
 * ConsumeChanged and SaveToMessage go down the chain by recursion, so a chain must end and not
 * loop back. Edits that alter a value raise one changed mark, which ConsumeChanged reads and
 * clears.
 */
#include "engine/graphics/effect.h"

#include "engine/core/effect.pb.h"
#include "engine/core/effectmessage.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/rendererimpl.h"

namespace ZB50 {

// The link is copied, not the passes behind it: editing a later pass shows in both effects, while
// SetNextPass on one leaves the other's link alone.
TEffect::TEffect(const TEffect& other)
    : std::enable_shared_from_this<TEffect>(), mNextPass(other.mNextPass), mBlendMode(other.mBlendMode),
      mCullMode(other.mCullMode), mColorAlphaBlend(other.mColorAlphaBlend), mAlphaWrite(other.mAlphaWrite),
      mDepthTest(other.mDepthTest), mDepthWrite(other.mDepthWrite), mAlphaTest(other.mAlphaTest),
      mChanged(other.mChanged) {}

TClassId TEffect::GetClassId() {
    return MakeClassId(&TEffect::GetClassId);
}

// Builds a plain TEffect, so a derived class must override this to keep its type and fields.
std::shared_ptr<TEffect> TEffect::Clone() const {
    return std::make_shared<TEffect>(*this);
}

bool TEffect::Apply(TRendererImpl& impl, TRendererData&) {
    impl.SetBlendMode(mBlendMode);
    impl.SetColorAlphaBlend(mColorAlphaBlend != 0);
    impl.SetAlphaWrite(mAlphaWrite != 0);
    impl.SetAlphaTest(mAlphaTest);
    impl.SetCullMode(mCullMode);
    impl.SetDepthTest(mDepthTest != 0);
    impl.SetDepthWrite(mDepthWrite != 0);
    return true;
}

void TEffect::DrawOutline(TRendererData&, std::int32_t, const TVertexSet&, const std::uint16_t*,
                          std::int32_t) {}

bool TEffect::ConsumeChanged() {
    if (mChanged) {
        mChanged = 0;
        return true;
    }
    // Reached only when this pass has no mark. If two passes are marked, two calls answer true
    // before one answers false.
    return mNextPass ? mNextPass->ConsumeChanged() : false;
}

void TEffect::Reset() {
    SetCullMode(kCullCounterClockwise);
    SetDepthTest(true);
    SetDepthWrite(true);
}

void TEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    ZbProtoBuf::AbstractEffect& part = *message.mutable_abstract_effect();
    part.set_depth_write(mDepthWrite != 0);
    part.set_depth_test(mDepthTest != 0);
    part.set_color_write(mColorAlphaBlend != 0);
    part.set_blend_mode(BlendModeToMessage(mBlendMode));
    part.set_cull_mode(CullModeToMessage(mCullMode));
    if (mNextPass) mNextPass->SaveToMessage(*message.mutable_next_pass());
}

void TEffect::LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    const ZbProtoBuf::AbstractEffect& part = message.abstract_effect();
    Change(mDepthWrite, std::uint8_t(part.depth_write()));
    Change(mDepthTest, std::uint8_t(part.depth_test()));
    Change(mColorAlphaBlend, std::uint8_t(part.color_write()));
    // Straight into the field: SetBlendMode would also move the alpha test, which
    // files do not carry.
    Change(mBlendMode, BlendModeFromMessage(part.blend_mode()));
    Change(mCullMode, CullModeFromMessage(part.cull_mode()));
    if (message.has_next_pass()) SetNextPass(CreateEffectFromMessage(baseName, message.next_pass()));
}

void TEffect::SetNextPass(std::shared_ptr<TEffect> next) {
    if (mNextPass != next) {
        mNextPass = std::move(next);
        mChanged = 1;
    }
}

// The alpha reference is overwritten even when the mode stays the same: after SetAlphaTest(128),
// SetBlendMode(0) puts it back to 1. Set a custom reference after the blend mode.
void TEffect::SetBlendMode(std::int32_t mode) {
    Change(mBlendMode, mode);
    if (mode == kBlendNone || mode == kBlendReplace) {
        if (mAlphaTest != 0) Change(mAlphaTest, std::uint8_t(0));
    } else {
        Change(mAlphaTest, std::uint8_t(1));
    }
}

} // namespace ZB50
