#pragma once
// A UV sphere for the 3D effect tests, in either mesh vertex layout, drawn as
// an indexed triangle list with outward normals, and an OpenGL fixture that
// draws it through an effect.

#include "engine/core/mesh.h"
#include "engine/graphics/renderer.h"
#include "tests/support/rendererfixture.h"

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

// The sphere of radius 1 at the origin seen from 5 units before it, about 32
// pixels across in the middle of the 64 x 48 target.
class EffectPixelTest : public GlRendererTest {
protected:
    // Draws the sphere's normal-uv (or colour-uv) form through the effect.
    port::gfx::Image DrawSphere(const TEffectRef& effect, bool coloured = false) {
        auto sphere = SphereMesh::Make(1.0f);
        renderer->SetEffect(effect);
        BeginFrame(0xFF000000);
        device_->Clear(port::gfx::clear::kZBuffer, 0, 1, 0);
        EXPECT_TRUE(renderer->Begin3d());
        renderer->SetViewMatrix(TMat4::LookAt(TVec3(0, 0, -5), TVec3(0, 0, 0), TVec3(0, 1, 0)));
        renderer->SetProjectionMatrix(TMat4::Perspective(1, 10, 0.6f, float(kW) / float(kH)));
        if (coloured)
            sphere.DrawColoured(*renderer);
        else
            sphere.DrawLit(*renderer);
        renderer->End3d();
        renderer->EndDraw();
        return ReadBack();
    }
    static int Green(std::uint32_t p) { return Channel(p, 8); }
};

} // namespace ZB50::testing
