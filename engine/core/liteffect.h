#pragma once

// What the lit 3D effects share over the effect class they extend: a
// material, lights of their own (Lights slots, created disabled) and an
// ambient colour used instead of the renderer's when switched on.

#include "engine/graphics/light.h"
#include "engine/platform/color.h"

#include <array>
#include <cstddef>

namespace ZB50 {

template <class TBase, int Lights> class TLitEffect : public TBase {
public:
    TLitEffect() {
        for (TLight& light : mLights)
            light.enabled = false;
    }
    TLitEffect(const TLitEffect&) = default;

    // These mark the effect changed only when the value differs.
    void SetMaterial(const TMaterial& material) { this->Change(mMaterial, material); }
    const TMaterial& GetMaterial() const { return mMaterial; }
    void SetAmbientColor(const TColor& color) {
        if (SameColor(color, mAmbient)) return;
        mAmbient = color;
        this->MarkChanged();
    }
    const TColor& GetAmbientColor() const { return mAmbient; }
    void SetUseAmbientColor(bool on) { this->Change(mUseAmbient, on); }
    bool GetUseAmbientColor() const { return mUseAmbient; }
    // Slots 0 to Lights - 1; others are ignored.
    void SetLight(int index, const TLight& light) {
        if (index < 0 || index >= Lights) return;
        this->Change(mLights[std::size_t(index)], light);
    }
    const TLight& GetLight(int index) const { return mLights.at(std::size_t(index)); }

protected:
    TMaterial mMaterial;
    std::array<TLight, Lights> mLights;
    TColor mAmbient;
    bool mUseAmbient = false;
};

} // namespace ZB50
