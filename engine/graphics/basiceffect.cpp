#include "engine/graphics/basiceffect.h"

#include "engine/graphics/rendererimpl.h"

namespace ZB50 {

TBasicEffect::TBasicEffect(const TBasicEffect& other)
    : TEffect(other), mTexture(other.mTexture), mFilter(other.mFilter), mAddressU(other.mAddressU),
      mAddressV(other.mAddressV) {}

TClassId TBasicEffect::GetClassId() {
    return MakeClassId(&TBasicEffect::GetClassId);
}

std::shared_ptr<TEffect> TBasicEffect::Clone() const {
    return std::make_shared<TBasicEffect>(*this);
}

bool TBasicEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    impl.SetTextureFilter(mFilter);
    impl.SetStageAddressMode(mAddressU, mAddressV, 0);
    return TEffect::Apply(impl, data);
}

void TBasicEffect::Reset() {
    SetAddressMode(kAddressWrap, kAddressWrap);
    TEffect::Reset();
}

void TBasicEffect::SetTexture(TTextureRef texture) {
    // The texture is chosen per draw; a change of it needs no flush of its own.
    mTexture = std::move(texture);
}

std::shared_ptr<T2dEffect> T2dEffect::Create() {
    return std::make_shared<T2dEffect>();
}

TClassId T2dEffect::GetClassId() {
    return MakeClassId(&T2dEffect::GetClassId);
}

std::shared_ptr<TEffect> T2dEffect::Clone() const {
    return std::make_shared<T2dEffect>(*this);
}

} // namespace ZB50
