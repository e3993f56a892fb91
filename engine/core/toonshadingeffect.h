#pragma once

// The toon-shading effect: normal-uv geometry drawn through the renderer's
// toon path, which bands the light by a shading (ramp) texture, over a base
// texture. It takes at most three lights; with its own ambient colour off,
// the renderer's ambient colour is left as it is.

#include "engine/core/liteffect.h"
#include "engine/graphics/effect.h"

namespace ZB50 {

inline constexpr int kToonLights = 3;

class TToonShadingEffect : public TLitEffect<TEffect, kToonLights> {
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

private:
    TTextureRef mTexture;
    TTextureRef mShadingTexture;
};

} // namespace ZB50
