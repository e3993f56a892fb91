#pragma once

// The toon-shading effect: normal-uv geometry drawn through the renderer's
// toon path, which bands the light by a shading (ramp) texture, over a base
// texture. It takes at most three lights.

#include "engine/graphics/effect.h"
#include "engine/graphics/light.h"
#include "engine/platform/color.h"

#include <array>

namespace ZB50 {

inline constexpr int kToonLights = 3;

class TToonShadingEffect : public TEffect {
public:
    // Own lights disabled, then the 3D defaults (back-face culling, depth on).
    TToonShadingEffect();
    TToonShadingEffect(const TToonShadingEffect&) = default;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TToonShadingEffect"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TEffect::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }

    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    TTextureRef GetTexture() const override { return mTexture; }
    void SaveToMessage(ZbProtoBuf::Effect& message) const override;
    // Texture names are taken exactly as written (not beside the model file).
    void LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) override;

    void SetTexture(TTextureRef texture) { mTexture = std::move(texture); }
    void SetShadingTexture(TTextureRef texture) { mShadingTexture = std::move(texture); }
    const TTextureRef& GetShadingTexture() const { return mShadingTexture; }
    // These mark the effect changed only when the value differs.
    void SetMaterial(const TMaterial& material) { Change(mMaterial, material); }
    const TMaterial& GetMaterial() const { return mMaterial; }
    void SetAmbientColor(const TColor& color);
    const TColor& GetAmbientColor() const { return mAmbient; }
    // Off: the renderer's ambient colour is left as it is.
    void SetUseAmbientColor(bool on) { Change(mUseAmbient, on); }
    bool GetUseAmbientColor() const { return mUseAmbient; }
    // Slots 0 to 2; others are ignored.
    void SetLight(int index, const TLight& light);
    const TLight& GetLight(int index) const { return mLights.at(std::size_t(index)); }

private:
    TTextureRef mTexture;
    TTextureRef mShadingTexture;
    std::array<TLight, kToonLights> mLights;
    TMaterial mMaterial;
    bool mUseAmbient = false;
    TColor mAmbient;
};

} // namespace ZB50
