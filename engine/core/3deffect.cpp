/*
 * Records the states of a lit 3D pass and moves them to and from the effect message. Apply lets
 * the basic effect record its states first, then adds material, shade mode, ambient colour and
 * lights, and hands back the basic effect's answer. Saving and loading keep the same order, with
 * the basic part before the 3D part.
 */
#include "engine/core/3deffect.h"

#include "engine/core/effect.pb.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"

namespace ZB50 {

void ApplyEffectLights(TRendererImpl& impl, const TRendererData& data, const TLight* own, int ownCount,
                       int slots) {
    // Advances only for enabled lights, so the used slots have no gaps. With own lights 0 and 2
    // enabled and one enabled default light, slots 0, 1 and 2 are filled and slot 3 is switched
    // off.
    int slot = 0;
    for (int i = 0; i < ownCount && slot < slots; ++i)
        if (own[i].enabled) impl.SetLight(slot++, own[i]);
    for (const TLight& light : data.defaultLights) {
        if (slot >= slots) break;
        if (light.enabled) impl.SetLight(slot++, light);
    }
    TLight off;
    off.enabled = false;
    while (slot < slots)
        impl.SetLight(slot++, off);
}

T3dEffect::T3dEffect() {
    TBasicEffect::Reset();
}

TClassId T3dEffect::GetClassId() {
    return MakeClassId(&T3dEffect::GetClassId);
}

std::shared_ptr<TEffect> T3dEffect::Clone() const {
    return std::make_shared<T3dEffect>(*this);
}

bool T3dEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    const bool draw = TBasicEffect::Apply(impl, data);
    impl.SetMaterial(mMaterial);
    impl.SetShadeMode(mShadeMode);
    impl.SetAmbientColor(mUseAmbient ? mAmbient : data.defaultAmbient);
    ApplyEffectLights(impl, data, mLights.data(), kEffect3dLights, kEffect3dLights);
    return draw;
}

void T3dEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    TBasicEffect::SaveToMessage(message);
    ZbProtoBuf::Effect3d& part = *message.mutable_effect3d();
    WriteMaterial(mMaterial, *part.mutable_material());
    part.set_use_ambient_color(mUseAmbient);
    part.set_shade_mode(ShadeModeToMessage(mShadeMode));
    WriteColor(mAmbient, *part.mutable_ambient_color());
}

void T3dEffect::LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    TBasicEffect::LoadFromMessage(baseName, message);
    // A message without this part yields protobuf's default instance, so the fields below are then
    // read as defaults.
    const ZbProtoBuf::Effect3d& part = message.effect3d();
    TMaterial material;
    ReadMaterial(part.material(), material);
    SetMaterial(material);
    SetUseAmbientColor(part.use_ambient_color());
    SetShadeMode(ShadeModeFromMessage(part.shade_mode()));
    TColor ambient;
    ReadColor(part.ambient_color(), ambient);
    SetAmbientColor(ambient);
}

} // namespace ZB50
