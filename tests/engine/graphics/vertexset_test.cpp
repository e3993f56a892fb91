/*
 * Checks the vertex layouts and the helpers that fill a quad's four vertices. A vertex set ties a
 * kind and a count to a data pointer, and the builders turn corners, two texture corners, an alpha
 * and a colour into packed vertices.
 */
#include "engine/graphics/vertexset.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

const TVec2 kCorners[4] = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 5), TVec2(0, 5)};
const TVec2 kUnitUv[2] = {TVec2(0, 0), TVec2(1, 1)};

TEST(VertexSetTest, StridesAndKinds) {
    EXPECT_EQ(VertexStride(kVertexLit), 32u);
    EXPECT_EQ(VertexStride(kVertexColored), 24u);
    EXPECT_EQ(VertexStride(kVertexQuad), 24u);
    EXPECT_EQ(VertexStride(kVertexScreen), 28u);
    // Having no kind still gives a stride, the same 32 bytes as a lit vertex.
    EXPECT_EQ(VertexStride(kVertexKindNone), 32u);

    TVertexColored v[4];
    TVertexSet set;
    set.InitFormat2(v, 4);
    EXPECT_EQ(set.GetKind(), kVertexQuad);
    EXPECT_EQ(set.GetCount(), 4);
    TVertexScreen other[3];
    // Only the pointer changes: kind and count come from the old set, not from the type or length
    // of the new array.
    const TVertexSet moved = TVertexSet::WithData(set, other);
    EXPECT_EQ(moved.GetKind(), kVertexQuad);
    EXPECT_EQ(moved.GetCount(), 4);
    EXPECT_EQ(moved.GetData(), static_cast<void*>(other));
    TVertexLit lit;
    EXPECT_EQ(lit.x + lit.nx + lit.u + lit.v, 0.0f);
}

TEST(VertexSetTest, QuadColourBytesClampEveryChannel) {
    struct Case {
        float alpha;
        TColor color;
        std::uint32_t packed;
    };
    // The top byte comes from the separate alpha, not from the colour's own. Fractions are cut
    // off: 0.5 x 255 = 127.5 gives 0x7F.
    const Case cases[] = {
        {1.5f, TColor(1, 0, 0, 1), 0xFFFF0000u},
        {-0.2f, TColor(1, 0, 0, 1), 0x00FF0000u},
        {0.5f, TColor(0, 1, 0, 1), 0x7F00FF00u},
        // Channels out of range no longer carry into their neighbours, nor
        // wrap: red 1.5 is full red, never the low byte of 382 (126).
        {1.0f, TColor(1.5f, 0, 0, 1), 0xFFFF0000u},
        {1.0f, TColor(2.0f, -1.0f, 1.5f, 1), 0xFFFF00FFu},
        {1.0f, TColor(1.004f, 0, 0, 1), 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        TVertexColored out[4];
        BuildColoredQuad(out, kCorners, kUnitUv, c.alpha, c.color);
        for (const auto& v : out)
            EXPECT_EQ(v.color, c.packed) << c.alpha;
    }
}

TEST(VertexSetTest, QuadCornersDepthAndTextureOrder) {
    TVertexColored out[4];
    BuildColoredQuad(out, kCorners, kUnitUv, 1, TColor(1, 1, 1, 1));
    // The two texture corners spread over four vertices in corner order: u changes along the top
    // edge, v down the side.
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].x, kCorners[i].x);
        EXPECT_EQ(out[i].y, kCorners[i].y);
        EXPECT_FLOAT_EQ(out[i].z, 0.1f);
        EXPECT_EQ(out[i].u, us[i]);
        EXPECT_EQ(out[i].v, vs[i]);
    }
}

TEST(VertexSetTest, TransformedQuadMapsCornersInPlaceAndAddsOffset) {
    TVec2 corners[4] = {TVec2(0, 0), TVec2(2, 0), TVec2(2, 1), TVec2(0, 1)};
    // The translation sits in the third row, so corner (2, 1) becomes (2 x 2 + 3, 1 x 2 + 4) = (7,
    // 6).
    TMat3 m; // scale by 2, move by (3, 4)
    m.m[0][0] = 2;
    m.m[1][1] = 2;
    m.m[2][0] = 3;
    m.m[2][1] = 4;
    const TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1)};
    TVertexColored out[4];
    BuildTransformedQuad(TVec2(100, 200), out, corners, uv, m, 1, TColor(1, 1, 1, 1));
    // The caller's corners are overwritten with the transformed points; the offset (100, 200) goes
    // only into the output vertices.
    EXPECT_EQ(corners[2].x, 7);
    EXPECT_EQ(corners[2].y, 6);
    EXPECT_EQ(out[2].x, 107);
    EXPECT_EQ(out[2].y, 206);
    EXPECT_EQ(out[0].x, 103);
    EXPECT_EQ(out[1].u, 0.75f);
    EXPECT_EQ(out[1].v, 0.5f);
    EXPECT_EQ(out[3].u, 0.25f);
    EXPECT_EQ(out[3].v, 1.0f);
}

} // namespace
} // namespace ZB50
