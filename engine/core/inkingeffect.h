#pragma once

// The inking effect: a pass that draws no geometry of its own but the
// silhouette outline of what it is given, in screen pixels, in one ink colour.
// Put after a shaded pass (a toon-shading effect's next pass) it inks the
// shaded model's outline.

#include "engine/core/3deffect.h"

namespace ZB50 {

class TInkingEffect : public T3dEffect {
public:
    TInkingEffect();
    TInkingEffect(const TInkingEffect&) = default;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TInkingEffect"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || T3dEffect::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }

    std::shared_ptr<TEffect> Clone() const override;
    // Records an all-ink, flat, unculled pass and answers false: the renderer
    // then calls DrawOutline instead of drawing the geometry.
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    // Outlines normal-uv (32-byte) triangles only; other vertex kinds have no
    // normals to find the outline by and draw nothing.
    void DrawOutline(TRendererData& data, std::int32_t type, const TVertexSet& set,
                     const std::uint16_t* indices, std::int32_t indexCount) override;
    void SaveToMessage(ZbProtoBuf::Effect& message) const override;
    void LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) override;

    void SetInkColor(const TColor& color) { mInk = color; }
    const TColor& GetInkColor() const { return mInk; }
    // Screen pixels.
    void SetLineWidth(float width) { mLineWidth = width; }
    float GetLineWidth() const { return mLineWidth; }

    static constexpr float kDefaultLineWidth = 3.0f;

private:
    TColor mInk{0.0f, 0.0f, 0.0f, 1.0f};
    float mLineWidth = kDefaultLineWidth;
};

} // namespace ZB50
