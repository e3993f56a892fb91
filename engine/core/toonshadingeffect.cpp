/*
 * Sets up the renderer for toon-shaded drawing and converts the effect's settings to and from its
 * message. Apply pushes textures, lights, ambient colour, material and shade mode into the
 * renderer, then lets TEffect::Apply finish and give the result. Saving and loading likewise
 * handle this effect's own part first and leave the shared settings to TEffect.
 */
#include "engine/core/toonshadingeffect.h"

#include "engine/core/3deffect.h"
#include "engine/core/effect.pb.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/devicestate.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"

namespace ZB50 {

namespace {

// Textures are asked for without waiting: this may run on the loader thread.
TTextureRef TextureNamed(const std::string& name) {
    // Taken as a C string, so the name ends at its first zero byte. A name that fails the check
    // gives an empty reference and no texture is requested.
    const TString text(name.c_str());
    if (!IsModelTextureNameSafe(text)) return {};
    return TTexture::Get(text);
}

} // namespace

TToonShadingEffect::TToonShadingEffect() {
    TEffect::Reset();
}

TClassId TToonShadingEffect::GetClassId() {
    return MakeClassId(&TToonShadingEffect::GetClassId);
}

std::shared_ptr<TEffect> TToonShadingEffect::Clone() const {
    // Copies the texture references along with the settings.
    return std::make_shared<TToonShadingEffect>(*this);
}

bool TToonShadingEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    impl.SetShadingTexture(mShadingTexture);
    impl.SetTexture(data.SelectTexture(mTexture));
    // Three is passed for both counts, matching the size of this effect's own light array.
    ApplyEffectLights(impl, data, mLights.data(), kToonLights, kToonLights);
    if (mUseAmbient) impl.SetAmbientColor(mAmbient);
    impl.SetMaterial(mMaterial);
    impl.SetShadeMode(kShadeToon);
    return TEffect::Apply(impl, data);
}

void TToonShadingEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    ZbProtoBuf::ToonShadingEffect& part = *message.mutable_toon_shading_effect();
    if (mTexture) part.set_texture_name(GetTextureName(mTexture).c_str());
    if (mShadingTexture) part.set_shade_texture_name(GetTextureName(mShadingTexture).c_str());
    part.set_use_ambient_color(mUseAmbient);
    WriteColor(mAmbient, *part.mutable_ambient_color());
    WriteMaterial(mMaterial, *part.mutable_material());
    TEffect::SaveToMessage(message);
}

void TToonShadingEffect::LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    const ZbProtoBuf::ToonShadingEffect& part = message.toon_shading_effect();
    // An absent name leaves the current texture in place, and saving omits the name when there is
    // no texture. The ambient colour and material, by contrast, are overwritten even when absent.
    if (part.has_texture_name()) mTexture = TextureNamed(part.texture_name());
    if (part.has_shade_texture_name()) mShadingTexture = TextureNamed(part.shade_texture_name());
    SetUseAmbientColor(part.use_ambient_color());
    TColor ambient;
    ReadColor(part.ambient_color(), ambient);
    SetAmbientColor(ambient);
    TMaterial material;
    ReadMaterial(part.material(), material);
    SetMaterial(material);
    TEffect::LoadFromMessage(baseName, message);
}

} // namespace ZB50
