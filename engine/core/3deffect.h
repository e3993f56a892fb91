#pragma once

// The lit 3D effect: a textured pass with a material, up to four lights of its
// own, an ambient colour and a shade mode. Models draw their mesh parts with
// it (or with the toon-shading and inking effects built on the same states).

#include "engine/core/liteffect.h"
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/devicestate.h"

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

class T3dEffect : public TLitEffect<TBasicEffect, kEffect3dLights> {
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

    // Leaves the changed mark alone: the mode is recorded at every apply anyway.
    void SetShadeMode(std::int32_t mode) { mShadeMode = mode; }
    std::int32_t GetShadeMode() const { return mShadeMode; }

private:
    std::int32_t mShadeMode = kShadeGouraud;
};

} // namespace ZB50
