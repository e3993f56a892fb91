/*
 * Checks the outline bands that TSilhouette::Build makes from meshes whose result can be worked
 * out by hand. Build takes its matrices and viewport from the camera the fixture registers, turns
 * a triangle with corners facing both towards and away from the viewer into a segment, and hands
 * back six vertices per segment through a pointer and a count. The vertices lie in storage shared
 * between silhouettes, so a test reads or copies them before the next Build. Meshes come with
 * indices or, with a null index pointer, as vertices in threes.
 */
#include "engine/ui/silhouette.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

using TInVertex = TSilhouette::TInVertex;
using TOutVertex = TSilhouette::TOutVertex;

constexpr std::uint32_t kInk = 0xFF102030u;

// Stands in for the engine's camera. Tests that do not call LookAtOrigin use the matrices as
// constructed, and the 200 x 200 viewport puts the middle of the view at (100, 100).
class FakeCamera : public TSilhouetteCamera {
public:
    TMat4 GetWorld() const override { return world; }
    TMat4 GetView() const override { return view; }
    TMat4 GetProjection() const override { return projection; }
    void GetViewportSize(float& w, float& h) const override {
        w = width;
        h = height;
    }
    TMat4 world, view, projection;
    float width = 200.0f, height = 200.0f;
};

class SilhouetteTest : public ::testing::Test {
protected:
    void SetUp() override { SetSilhouetteCamera(&camera); }
    void TearDown() override {
        // The registered pointer refers to a member of this fixture, so it has to be cleared
        // before the fixture is destroyed. FreeScratch then gives up the shared vertices, and
        // pointers from Build are dead after it.
        SetSilhouetteCamera(nullptr);
        TSilhouette::FreeScratch();
    }
    // Looking from z = -5 at the origin.
    void LookAtOrigin() {
        camera.view = TMat4::LookAt(TVec3(0, 0, -5), TVec3(0, 0, 0), TVec3(0, 1, 0));
        camera.projection = TMat4::Perspective(0.1f, 100.0f, 0.8f, 1.0f);
    }
    FakeCamera camera;
};

// A unit sphere of stacks x slices quads, normals pointing out.
std::vector<TInVertex> Sphere(int stacks, int slices, std::vector<std::uint16_t>& indices) {
    // With radius 1 and the centre at the origin, a point is also its own normal, so p is stored
    // twice. The first and last columns lie on the same seam, which gives (stacks + 1) x (slices +
    // 1) vertices: 17 x 25 = 425 for the test below.
    std::vector<TInVertex> v;
    for (int i = 0; i <= stacks; ++i) {
        float phi = std::numbers::pi_v<float> * i / stacks;
        for (int j = 0; j <= slices; ++j) {
            float theta = 2 * std::numbers::pi_v<float> * j / slices;
            TVec3 p(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            v.push_back(TInVertex{p, p, TVec2()});
        }
    }
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // A row holds slices + 1 vertices because of the doubled seam. The result has to fit
            // 16 bits, which limits how fine a sphere can be.
            auto at = [&](int a, int b) { return static_cast<std::uint16_t>(a * (slices + 1) + b); };
            for (std::uint16_t k :
                 {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                indices.push_back(k);
        }
    }
    return v;
}

// A triangle on z = 1 whose first corner faces the viewer at the origin and
// the others face away: one segment.
std::vector<TInVertex> OneSegment(float shift = 0.0f) {
    // The facing value is 1 at the first corner and -1 at the others, so the outline crosses the
    // two edges from that corner at their middles: (0, -0.5, 1) and (-0.25, 0, 1) without shift.
    // The normals have no x part, so shift moves the segment without changing where the edges are
    // crossed.
    return {TInVertex{TVec3(-0.5f + shift, -0.5f, 1), TVec3(0, 0, -1), TVec2()},
            TInVertex{TVec3(0.5f + shift, -0.5f, 1), TVec3(0, 0, 1), TVec2()},
            TInVertex{TVec3(0.0f + shift, 0.5f, 1), TVec3(0, 0, 1), TVec2()}};
}

TEST_F(SilhouetteTest, SphereGivesOneClosedRing) {
    LookAtOrigin();
    std::vector<std::uint16_t> indices;
    std::vector<TInVertex> sphere = Sphere(16, 24, indices);
    TSilhouette line(2.0f, kInk);
    int count = 0;
    const TOutVertex* out = line.Build(sphere.data(), static_cast<int>(sphere.size()), indices.data(),
                                       static_cast<int>(indices.size()), count);
    ASSERT_GT(count, 0);
    ASSERT_EQ(count % 6, 0);

    // Segment ends are the band centres; every end is shared by exactly two
    // segments and walking them visits every segment once.
    using Key = std::pair<float, float>;
    // Ends are compared as exact floats, so two triangles that share an edge must compute the same
    // crossing point on it, whichever way round they name its corners.
    std::multimap<Key, int> ends;
    std::vector<std::pair<Key, Key>> segments;
    for (int s = 0; s < count / 6; ++s) {
        const TOutVertex* b = out + 6 * s;
        // Vertices 0 and 1 lie on either side of the start, and 2 and 4 on either side of the end,
        // so half their sum gives back the centre line.
        Key a{(b[0].position.x + b[1].position.x) / 2, (b[0].position.y + b[1].position.y) / 2};
        Key c{(b[2].position.x + b[4].position.x) / 2, (b[2].position.y + b[4].position.y) / 2};
        segments.emplace_back(a, c);
        ends.emplace(a, s);
        ends.emplace(c, s);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(b[k].colour, kInk);
        // Around the middle of the view, at the sphere's outline.
        float r = std::hypot(a.first - 100.0f, a.second - 100.0f);
        // Both ends must be about equally far from the middle, within 3 pixels, and more than 20
        // pixels out, so a ring shrunk to a point would fail.
        EXPECT_NEAR(r, std::hypot(c.first - 100.0f, c.second - 100.0f), 3.0f);
        EXPECT_GT(r, 20.0f);
    }
    for (auto& [key, s] : ends)
        EXPECT_EQ(ends.count(key), 2u);
    std::vector<bool> seen(segments.size(), false);
    int current = 0;
    Key at = segments[0].second;
    int visited = 0;
    // Leaves each segment by the end it was not entered from and goes on with the other segment
    // that shares this end. The walk stops at the first segment seen before; with several rings it
    // would return early and visited would be too small.
    while (!seen[current]) {
        seen[current] = true;
        ++visited;
        auto range = ends.equal_range(at);
        int next = -1;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != current) next = it->second;
        ASSERT_GE(next, 0);
        at = segments[next].first == at ? segments[next].second : segments[next].first;
        current = next;
    }
    EXPECT_EQ(visited, static_cast<int>(segments.size())) << "one ring, not several";
}

TEST_F(SilhouetteTest, QuadFacingTheCameraHasNoSilhouette) {
    LookAtOrigin();
    std::vector<TInVertex> quad;
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        quad.push_back(TInVertex{TVec3(x, y, 0), TVec3(0, 0, -1), TVec2()});
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    TSilhouette line(3.0f, kInk);
    // Starts at -1, so the 0 below must have been written by Build.
    int count = -1;
    // All four normals point at the viewer's side, so the facing value has one sign throughout and
    // no edge is crossed.
    line.Build(quad.data(), 4, indices, 6, count);
    EXPECT_EQ(count, 0);
    // With no vertices the answer is a null pointer and a count of 0, even though indices are
    // given.
    EXPECT_EQ(line.Build(quad.data(), 0, indices, 6, count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(SilhouetteTest, BandHasTheFullWidthAcrossADiagonalSegment) {
    // Identity transforms: the viewer sits at the origin, screen x = (x + 1) x 100.
    std::vector<TInVertex> tri = OneSegment();
    TSilhouette line(4.0f, kInk);
    int count = 0;
    const TOutVertex* out = line.Build(tri.data(), 3, nullptr, 0, count);
    ASSERT_EQ(count, 6);
    // side goes across the band and along follows its edge. The length of side must be the whole
    // width, 4, so each edge lies 2 pixels from the centre line, and the zero product shows the
    // two are at right angles.
    TVec3 side = out[1].position - out[0].position;
    TVec3 along = out[2].position - out[1].position;
    EXPECT_NEAR(std::hypot(side.x, side.y), 4.0f, 1e-4f);
    EXPECT_NEAR(side.x * along.x + side.y * along.y, 0.0f, 1e-3f);
    // On screen the centre line runs from (100, 150) to (75, 100), so both parts are well above 1.
    // A level or upright segment would not show a wrong width on a slant.
    EXPECT_GT(std::fabs(along.x), 1.0f) << "the segment is diagonal on screen";
    EXPECT_GT(std::fabs(along.y), 1.0f);
    // Two triangles: a-n, a+n, b+n, b+n, b-n, a-n.
    EXPECT_EQ(out[2].position, out[3].position);
    EXPECT_EQ(out[0].position, out[5].position);
    // The first crossing is the middle of the bottom edge: (0, -0.5, 1).
    EXPECT_NEAR((out[0].position.x + out[1].position.x) / 2, 100.0f, 1e-3f);
    // Screen y runs downwards: (1 + 0.5) x 100 = 150.
    EXPECT_NEAR((out[0].position.y + out[1].position.y) / 2, 150.0f, 1e-3f);
}

TEST_F(SilhouetteTest, EachSilhouetteKeepsItsColour) {
    std::vector<TInVertex> tri = OneSegment();
    TSilhouette red(1.0f, 0xFFFF0000u);
    TSilhouette blue(1.0f, 0xFF0000FFu);
    int count = 0;
    const TOutVertex* out = red.Build(tri.data(), 3, nullptr, 0, count);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(out[0].colour, 0xFFFF0000u);
    // The second Build may write over the vertices of the first, so red's colour is checked before
    // this call and out is set again.
    out = blue.Build(tri.data(), 3, nullptr, 0, count);
    ASSERT_EQ(count, 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k].colour, 0xFF0000FFu);
}

TEST_F(SilhouetteTest, ThousandSegmentsGiveSixThousandVertices) {
    TSilhouette line(2.0f, kInk);
    std::vector<TInVertex> mesh;
    std::vector<TVec3> firstCorners;
    int count = 0;
    for (int i = 0; i < 1000; ++i) {
        std::vector<TInVertex> tri = OneSegment(0.001f * i);
        mesh.insert(mesh.end(), tri.begin(), tri.end());
        // The position is copied at once, because the next Build reuses the array behind the
        // returned pointer.
        firstCorners.push_back(line.Build(tri.data(), 3, nullptr, 0, count)[0].position);
    }
    // 3000 vertices in threes are 1000 triangles with one segment each, and six vertices per
    // segment make 6000.
    const TOutVertex* out = line.Build(mesh.data(), static_cast<int>(mesh.size()), nullptr, 0, count);
    ASSERT_EQ(count, 6000);
    // Growing the shared array kept the earlier bands.
    for (int s = 0; s < 1000; ++s)
        ASSERT_EQ(out[6 * s].position, firstCorners[s]) << s;

    // Indices name the same triangles; those naming missing vertices are skipped.
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < 3000; ++i)
        indices.push_back(static_cast<std::uint16_t>(i));
    // The mesh has vertices 0 to 2999, so 3000 is the first missing one. The whole triangle is
    // left out although its other two corners exist, and the count stays at 6000.
    indices.insert(indices.end(), {0, 1, 3000});
    line.Build(mesh.data(), static_cast<int>(mesh.size()), indices.data(), static_cast<int>(indices.size()),
               count);
    EXPECT_EQ(count, 6000);
}

} // namespace
} // namespace ZB50
