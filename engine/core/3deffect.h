#pragma once

// The lit 3D effect: a textured pass with a material, up to four lights of its
// own, an ambient colour and a shade mode. Models draw their mesh parts with
// it (or with the toon-shading and inking effects built on the same states).

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/devicestate.h"
#include "engine/graphics/light.h"
#include "engine/platform/color.h"

#include <array>
#include <cstdint>

namespace ZB50 {

class TRendererData;

// Light slots a lit pass fills.
inline constexpr int kEffect3dLights = 4;

// Records the enabled own lights, then the renderer's enabled lights, in light
// slots 0, 1, ... up to slots; the slots left over are recorded disabled, so a
// light of an earlier pass never stays on.
void ApplyEffectLights(TRendererImpl& impl, const TRendererData& data, const TLight* own, int ownCount,
                       int slots);

class T3dEffect : public TBasicEffect {
public:
    // Own lights disabled, then the basic 3D defaults (wrap, back-face culling, depth on).
    T3dEffect();
    T3dEffect(const T3dEffect&) = default;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "T3dEffect"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TBasicEffect::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }

    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    void SaveToMessage(ZbProtoBuf::Effect& message) const override;
    void LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) override;

    // These mark the effect changed only when the value differs.
    void SetMaterial(const TMaterial& material) { Change(mMaterial, material); }
    const TMaterial& GetMaterial() const { return mMaterial; }
    void SetAmbientColor(const TColor& color);
    const TColor& GetAmbientColor() const { return mAmbient; }
    void SetUseAmbientColor(bool on) { Change(mUseAmbient, on); }
    bool GetUseAmbientColor() const { return mUseAmbient; }
    // Slots 0 to 3; others are ignored.
    void SetLight(int index, const TLight& light);
    const TLight& GetLight(int index) const { return mLights.at(std::size_t(index)); }
    // Leaves the changed mark alone: the mode is recorded at every apply anyway.
    void SetShadeMode(std::int32_t mode) { mShadeMode = mode; }
    std::int32_t GetShadeMode() const { return mShadeMode; }

private:
    TMaterial mMaterial;
    std::array<TLight, kEffect3dLights> mLights;
    TColor mAmbient;
    bool mUseAmbient = false;
    std::int32_t mShadeMode = kShadeGouraud;
};

} // namespace ZB50
