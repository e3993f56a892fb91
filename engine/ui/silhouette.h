#pragma once

// Screen-space silhouette lines of a triangle mesh for the current camera:
// inside each triangle, where the surface turns from facing the viewer to
// facing away, a band of a given pixel width is laid along the turn. The 3D
// inking effect draws the returned triangles in screen space.

#include "engine/platform/matrix.h"
#include "engine/platform/vector.h"

#include <cstdint>

namespace ZB50 {

// What a silhouette reads of the renderer: its current transforms and
// viewport. The renderer installs itself with SetSilhouetteCamera; tests
// install a fake. Without one, transforms are the identity and the viewport
// is empty.
class TSilhouetteCamera {
public:
    virtual ~TSilhouetteCamera() = default;
    virtual TMat4 GetWorld() const = 0;
    virtual TMat4 GetView() const = 0;
    virtual TMat4 GetProjection() const = 0;
    virtual void GetViewportSize(float& width, float& height) const = 0;
};

void SetSilhouetteCamera(const TSilhouetteCamera* camera);

class TSilhouette {
public:
    // The mesh's vertex layout (32 bytes); the texture coordinate is unused.
    struct TInVertex {
        TVec3 position;
        TVec3 normal;
        TVec2 uv;
    };
    // Vertex kind 2 (24 bytes): screen x and y in pixels, projected depth.
    struct TOutVertex {
        TVec3 position;
        std::uint32_t colour = 0;
        TVec2 uv;
    };

    // Takes the camera's world x view x projection now; the viewer position
    // and the viewport are read at each build.
    TSilhouette(float lineWidth, std::uint32_t colour);
    virtual ~TSilhouette() = default;

    // Six vertices (two triangles) per silhouette segment; without indices the
    // vertices are taken three by three. The array is shared by all
    // silhouettes and stays valid until the next build. Null for no vertices.
    const TOutVertex* Build(const TInVertex* vertices, int vertexCount, const std::uint16_t* indices,
                            int indexCount, int& outCount);

    // Frees the shared scratch arrays (shutdown).
    static void FreeScratch();

private:
    float mLineWidth;
    TMat4 mTransform;
    std::uint32_t mColour;
};

static_assert(sizeof(TSilhouette::TInVertex) == 32, "mesh vertices are 32 bytes");
static_assert(sizeof(TSilhouette::TOutVertex) == 24, "vertex kind 2 is 24 bytes");

} // namespace ZB50
