/*
 * Builds a sphere once in two vertex layouts and draws either of them through a renderer. Make
 * fills both vertex lists in step, point for point, so the single index list fits each of them.
 * The struct has the name and namespace of the one in spherefixture.h, so a source file can
 * include one of the two headers, not both.
 */
#pragma once
// A UV sphere for the 3D effect tests, in either mesh vertex layout, drawn as
// an indexed triangle list with outward normals.

#include "engine/core/mesh.h"
#include "engine/graphics/renderer.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ZB50::testing {

struct SphereMesh {
    std::vector<TVertexNormalUv> lit;
    std::vector<TVertexColorUv> coloured;
    std::vector<std::uint16_t> indices;

    // Rings of latitude from pole to pole, each with slices + 1 vertices (the
    // seam is doubled for its texture coordinates).
    static SphereMesh Make(float radius, int rings = 16, int slices = 24,
                           std::uint32_t colour = 0xFFFFFFFFu) {
        SphereMesh s;
        for (int r = 0; r <= rings; ++r) {
            const float theta = std::numbers::pi_v<float> * float(r) / float(rings);
            for (int i = 0; i <= slices; ++i) {
                const float phi = 2 * std::numbers::pi_v<float> * float(i) / float(slices);
                // n has length 1, so it is both the outward normal and, times the radius, the
                // position. The poles lie on the y axis; ring 0 is the +y one.
                const TVec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi));
                TVertexNormalUv v;
                v.x = n.x * radius, v.y = n.y * radius, v.z = n.z * radius;
                v.nx = n.x, v.ny = n.y, v.nz = n.z;
                v.u = float(i) / float(slices), v.v = float(r) / float(rings);
                s.lit.push_back(v);
                TVertexColorUv c;
                c.x = v.x, c.y = v.y, c.z = v.z, c.color = colour, c.u = v.u, c.v = v.v;
                s.coloured.push_back(c);
            }
        }
        const int row = slices + 1;
        for (int r = 0; r < rings; ++r)
            for (int i = 0; i < slices; ++i) {
                // By default row is 25, so ring 1, slice 2 gives a = 27, b = 28, c = 52, d = 53
                // and the triangles 27, 28, 52 and 28, 53, 52. (rings + 1) * (slices + 1) must not
                // exceed 65536, or the 16-bit indices wrap.
                const auto a = std::uint16_t(r * row + i), b = std::uint16_t(a + 1);
                const auto c = std::uint16_t(a + row), d = std::uint16_t(c + 1);
                s.indices.insert(s.indices.end(), {a, b, c, b, d, c});
            }
        return s;
    }

    void DrawLit(TRenderer& renderer) {
        renderer.DrawIndexedVertices(kPrimTriangleList,
                                     TVertexSet(kVertexLit, lit.data(), std::int32_t(lit.size())),
                                     indices.data(), std::int32_t(indices.size()));
    }
    void DrawColoured(TRenderer& renderer) {
        renderer.DrawIndexedVertices(
            kPrimTriangleList, TVertexSet(kVertexColored, coloured.data(), std::int32_t(coloured.size())),
            indices.data(), std::int32_t(indices.size()));
    }
};

} // namespace ZB50::testing
