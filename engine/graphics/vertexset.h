#pragma once

// Vertex layouts and the vertex set: a reference to caller-owned vertices that the
// renderer draws. A set never copies or frees its vertices.

#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/vector.h"

#include <cstdint>

namespace ZB50 {

enum TVertexKind : std::int32_t {
    kVertexLit = 0,      // position, normal, texture coordinate (32 bytes)
    kVertexColored = 1,  // position, packed colour, texture coordinate (24 bytes)
    kVertexQuad = 2,     // same layout as kVertexColored, used for 2D quads
    kVertexScreen = 3,   // screen x, y, z, reciprocal w, packed colour, texture coordinate (28 bytes)
    kVertexKindNone = 4, // the draw cache's "no kind yet"
};

// Primitive types keep the graphics device's numbers.
enum TPrimitiveType : std::int32_t {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

struct TVertexLit {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};

struct TVertexColored {
    float x = 0, y = 0, z = 0;
    std::uint32_t color = 0; // TPackedColor word
    float u = 0, v = 0;
};

struct TVertexScreen {
    float x = 0, y = 0, z = 0, rhw = 0;
    std::uint32_t color = 0;
    float u = 0, v = 0;
};

static_assert(sizeof(TVertexLit) == 32 && sizeof(TVertexColored) == 24 && sizeof(TVertexScreen) == 28);

// Bytes per vertex: 24 for kinds 1 and 2, 28 for kind 3, 32 for any other kind.
std::uint32_t VertexStride(std::int32_t kind);
// Byte offset of the (u, v) pair inside a vertex of the kind.
std::uint32_t VertexTexCoordOffset(std::int32_t kind);

class TVertexSet {
public:
    TVertexSet() = default;
    TVertexSet(std::int32_t kind, void* data, std::int32_t count) : mKind(kind), mData(data), mCount(count) {}

    void InitFormat0(void* data, std::int32_t count) { Init(kVertexLit, data, count); }
    void InitFormat1(void* data, std::int32_t count) { Init(kVertexColored, data, count); }
    void InitFormat2(void* data, std::int32_t count) { Init(kVertexQuad, data, count); }
    void InitFormat3(void* data, std::int32_t count) { Init(kVertexScreen, data, count); }
    // The kind and count of another set over different vertices.
    static TVertexSet WithData(const TVertexSet& set, void* data) { return {set.mKind, data, set.mCount}; }

    void SetCount(std::int32_t count) { mCount = count; }
    std::int32_t GetCount() const { return mCount; }
    void SetKind(std::int32_t kind) { mKind = kind; }
    std::int32_t GetKind() const { return mKind; }
    void* GetData() const { return mData; }
    void SetData(void* data) { mData = data; }

private:
    void Init(std::int32_t kind, void* data, std::int32_t count) {
        mKind = kind;
        mData = data;
        mCount = count;
    }

    std::int32_t mKind = kVertexKindNone;
    void* mData = nullptr;
    std::int32_t mCount = 0;
};

// Four kind-2 vertices from four corners (top-left, top-right, bottom-right,
// bottom-left), the texture rectangle ((left, top), (right, bottom)), an opacity
// and a colour. Every channel is clamped to 0..1 before it is scaled to a byte.
void BuildColoredQuad(TVertexColored out[4], const TVec2 corners[4], const TVec2 uvRect[2], float alpha,
                      const TColor& color);
// The same with each corner first mapped through the matrix (corners updated in
// place) and moved by the offset.
void BuildTransformedQuad(const TVec2& offset, TVertexColored out[4], TVec2 corners[4], const TVec2 uvRect[2],
                          const TMat3& matrix, float alpha, const TColor& color);

} // namespace ZB50
