/*
 * Finds where a mesh turns away from the viewer and lays screen-space bands there. The constructor
 * fixes the full transform from the camera; Build then rates each vertex by how it faces the
 * viewer, finds the crossing points on triangle edges, projects them and writes six vertices per
 * segment. Scratch arrays shared by all silhouettes hold the ratings and the output, so a later
 * Build overwrites an earlier result.
 */
#include "engine/ui/silhouette.h"

#include <cmath>
#include <vector>

namespace ZB50 {

namespace {

constexpr std::size_t kFirstOutputVertices = 50;
constexpr int kVerticesPerBand = 6;

// Not owned: the camera must stay alive while it is installed, since constructors and builds read
// it.
const TSilhouetteCamera* gCamera = nullptr;

// Shared by every silhouette: builds are main-thread only and not reentrant.
struct TScratch {
    std::vector<TSilhouette::TOutVertex> out = std::vector<TSilhouette::TOutVertex>(kFirstOutputVertices);
    std::vector<float> facing;
};

TScratch& Scratch() {
    static TScratch scratch;
    return scratch;
}

// Grows to half as much again as needed, keeping what is there.
template <typename T> void Reserve(std::vector<T>& v, std::size_t needed) {
    // Needing 54 elements with 50 present resizes to 81, so growth is rare over many small
    // requests.
    if (v.size() < needed) v.resize(needed + needed / 2);
}

} // namespace

void SetSilhouetteCamera(const TSilhouetteCamera* camera) {
    gCamera = camera;
}

TSilhouette::TSilhouette(float lineWidth, std::uint32_t colour) : mLineWidth(lineWidth), mColour(colour) {
    if (gCamera)
        mTransform = Multiply(Multiply(gCamera->GetWorld(), gCamera->GetView()), gCamera->GetProjection());
}

void TSilhouette::FreeScratch() {
    TScratch& s = Scratch();
    // Assigning a new vector gives the old storage back, which clear() would not. Arrays returned
    // by Build before this are invalid.
    s.out = std::vector<TOutVertex>(kFirstOutputVertices);
    s.facing = std::vector<float>();
}

const TSilhouette::TOutVertex* TSilhouette::Build(const TInVertex* vertices, int vertexCount,
                                                  const std::uint16_t* indices, int indexCount,
                                                  int& outCount) {
    outCount = 0;
    if (!vertices || vertexCount <= 0) return nullptr;
    TScratch& scratch = Scratch();

    TMat4 worldView;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    if (gCamera) {
        worldView = Multiply(gCamera->GetWorld(), gCamera->GetView());
        gCamera->GetViewportSize(viewportWidth, viewportHeight);
    }
    // The viewer sits at the origin of view space; the inverse brings it into mesh space, where
    // positions and normals can be used untransformed.
    const TVec3 viewer = TransformPoint(TVec3(0, 0, 0), worldView.Inverse());

    // Negative where the surface faces the viewer, positive where it faces away.
    Reserve(scratch.facing, static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        TVec3 toVertex = vertices[i].position - viewer;
        float distance = toVertex.Length();
        scratch.facing[i] = distance > 0.0f ? Dot(toVertex, vertices[i].normal) / distance : 0.0f;
    }

    auto project = [&](const TVec3& p, TVec3& screen) {
        TVec4 h = Transform(TVec4(p, 1.0f), mTransform);
        // A point with w of 0 has no screen position, and its segment is dropped.
        if (h.w == 0.0f) return false;
        // Maps -1..1 to pixels with y pointing down: x/w of 0.5 on a width of 800 gives 600.
        screen = TVec3((h.x / h.w + 1.0f) * 0.5f * viewportWidth, (1.0f - h.y / h.w) * 0.5f * viewportHeight,
                       h.z / h.w);
        return true;
    };

    const int triangles = (indices ? indexCount : vertexCount) / 3;
    for (int t = 0; t < triangles; ++t) {
        int corner[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            corner[k] = indices ? indices[3 * t + k] : 3 * t + k;
            // All three corners are checked before any is used to read the vertex or facing
            // arrays.
            inside = inside && corner[k] < vertexCount;
        }
        if (!inside) continue;

        TVec3 crossings[2];
        int found = 0;
        for (int k = 0; k < 3 && found < 2; ++k) {
            const int a = corner[k];
            const int b = corner[(k + 1) % 3];
            const float fa = scratch.facing[a];
            const float fb = scratch.facing[b];
            // Zero counts as facing away. Around three corners the side changes either never or
            // twice, so a triangle gives no segment or exactly one. One value is below zero here,
            // so the sum cannot be 0.
            if ((fa >= 0.0f) == (fb >= 0.0f)) continue;
            const float sum = std::fabs(fa) + std::fabs(fb);
            // Weights each end by the other's value: facing -0.2 and 0.6 give 0.75 of a and 0.25
            // of b, the point where the blend is 0.
            crossings[found++] =
                vertices[a].position * (std::fabs(fb) / sum) + vertices[b].position * (std::fabs(fa) / sum);
        }
        if (found < 2) continue;

        TVec3 first, second;
        if (!project(crossings[0], first) || !project(crossings[1], second)) continue;
        float dx = second.x - first.x;
        float dy = second.y - first.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        // Half the width to either side of the line: a width of 4 along x gives (0, 2), a band 4
        // pixels high.
        const TVec3 side(-dy * mLineWidth * 0.5f, dx * mLineWidth * 0.5f, 0.0f);

        Reserve(scratch.out, static_cast<std::size_t>(outCount + kVerticesPerBand));
        const TVec3 band[kVerticesPerBand] = {first - side,  first + side,  second + side,
                                              second + side, second - side, first - side};
        for (const TVec3& p : band)
            scratch.out[outCount++] = TOutVertex{p, mColour, TVec2(0, 0)};
    }
    // Taken only now because growing may move the array. It is not null even when no segment was
    // found, so callers must go by outCount.
    return scratch.out.data();
}

} // namespace ZB50
