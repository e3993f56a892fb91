#include "engine/core/inkingeffect.h"

#include "engine/core/effect.pb.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/devicestate.h"
#include "engine/graphics/drawcache.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/ui/silhouette.h"

#include <vector>

namespace ZB50 {

namespace {

// The outline builder reads triangles three indices at a time; strips and fans
// are spelled out as such triangles first. Reused, so steady drawing allocates
// nothing.
std::vector<std::uint16_t>& TriangleScratch() {
    static std::vector<std::uint16_t> scratch;
    return scratch;
}

// Index i of the draw: the given index, or i itself when the draw has none.
std::uint16_t IndexAt(const std::uint16_t* indices, std::int32_t i) {
    return indices ? indices[i] : std::uint16_t(i);
}

// Strips and fans as a list of triangles (the index pointer and count are
// replaced); false for primitive types that make no triangles.
bool ListTriangles(std::int32_t type, std::int32_t vertexCount, const std::uint16_t*& indices,
                   std::int32_t& indexCount) {
    if (type == kPrimTriangleList) return true;
    if (type != kPrimTriangleStrip && type != kPrimTriangleFan) return false;
    const std::int32_t count = indices ? indexCount : vertexCount;
    std::vector<std::uint16_t>& list = TriangleScratch();
    list.clear();
    for (std::int32_t i = 2; i < count; ++i) {
        const std::uint16_t a = IndexAt(indices, type == kPrimTriangleFan ? 0 : i - 2);
        const std::uint16_t b = IndexAt(indices, i - 1);
        const std::uint16_t c = IndexAt(indices, i);
        // Every second strip triangle is turned back to the winding of the first.
        if (type == kPrimTriangleStrip && i % 2 == 1)
            list.insert(list.end(), {b, a, c});
        else
            list.insert(list.end(), {a, b, c});
    }
    indices = list.data();
    indexCount = std::int32_t(list.size());
    return true;
}

} // namespace

TInkingEffect::TInkingEffect() {
    TBasicEffect::Reset();
}

TClassId TInkingEffect::GetClassId() {
    return MakeClassId(&TInkingEffect::GetClassId);
}

std::shared_ptr<TEffect> TInkingEffect::Clone() const {
    return std::make_shared<TInkingEffect>(*this);
}

bool TInkingEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    TMaterial ink;
    ink.diffuse = ink.ambient = ink.specular = ink.emissive = mInk;
    ink.power = 0.0f;
    SetMaterial(ink);
    SetAmbientColor(mInk);
    SetUseAmbientColor(true);
    T3dEffect::Apply(impl, data);
    impl.SetShadeMode(kShadeFlat);
    impl.SetCullMode(kCullNone);
    return false;
}

void TInkingEffect::DrawOutline(TRendererData& data, std::int32_t type, const TVertexSet& set,
                                const std::uint16_t* indices, std::int32_t indexCount) {
    if (set.GetKind() != kVertexLit || !set.GetData() || set.GetCount() <= 0) return;
    if (!ListTriangles(type, set.GetCount(), indices, indexCount)) return;

    TRenderer& renderer = *TRenderer::GetInstance();
    // Takes the transforms as they are now, before the screen-space ones below.
    TSilhouette silhouette(mLineWidth, TPackedColor(mInk).value);
    int outCount = 0;
    const TSilhouette::TOutVertex* outline =
        silhouette.Build(static_cast<const TSilhouette::TInVertex*>(set.GetData()), set.GetCount(), indices,
                         indexCount, outCount);
    if (!outline || outCount <= 0) return;

    TMat4 world, view, projection;
    renderer.GetWorldMatrix(world);
    renderer.GetViewMatrix(view);
    renderer.GetProjectionMatrix(projection);
    const TRect viewport = renderer.GetViewport();
    // One unit a pixel, y growing downwards, depth as the outline builder projected it.
    renderer.SetWorldMatrix(TMat4());
    renderer.SetViewMatrix(TMat4());
    renderer.SetProjectionMatrix(TMat4::Ortho(0.0f, float(viewport.right - viewport.left),
                                              float(viewport.bottom - viewport.top), 0.0f, 0.0f, 1.0f));
    data.GetDrawCache()->AddVertices(
        kPrimTriangleList, TVertexSet(kVertexQuad, const_cast<TSilhouette::TOutVertex*>(outline), outCount));
    // Each setter flushes first, so the outline is drawn under the screen transforms.
    renderer.SetWorldMatrix(world);
    renderer.SetViewMatrix(view);
    renderer.SetProjectionMatrix(projection);
}

void TInkingEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    T3dEffect::SaveToMessage(message);
    ZbProtoBuf::InkingEffect& part = *message.mutable_inking_effect();
    part.set_line_width(mLineWidth);
    WriteColor(mInk, *part.mutable_ink_color());
}

void TInkingEffect::LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    // The part's own effect3d is never read: the lighting is the enclosing message's.
    T3dEffect::LoadFromMessage(baseName, message);
    const ZbProtoBuf::InkingEffect& part = message.inking_effect();
    mLineWidth = part.line_width();
    ReadColor(part.ink_color(), mInk);
}

} // namespace ZB50
