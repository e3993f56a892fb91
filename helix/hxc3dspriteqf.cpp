/*
 * Draws an engine 3D sprite after setting the whole camera, light and depth state on the shared
 * renderer. That state is set on each draw, so nothing drawn earlier can leave its own view behind
 * for this sprite.
 */
#include "helix/hxc3dspriteqf.h"

#include "helix/hxcmat4qf.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxgetters.h"
#include "helix/hxirenderer.h"

using namespace ZB50;

namespace {

// The fixed camera: from (1, 0, 0) towards (0, 1, 0).
const hxV3d kEye(1.0f, 0.0f, 0.0f);
const hxV3d kTarget(0.0f, 1.0f, 0.0f);
// Must not be parallel to the view direction, here (-1, 1, 0), or the view matrix has no defined
// sideways axis.
const hxV3d kUp(0.0f, 1.0f, 0.0f);
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 100.0f;
// A quarter turn.
constexpr float kFieldOfView = 1.5707964f;
// The viewport's own width over height.
constexpr float kViewportAspect = 0.0f;
const hxCColour kAmbient(0.1f, 0.1f, 0.1f, 1.0f);
// Light 1 becomes the engine's default light.
constexpr int32_t kLightIndex = 1;
constexpr float kFarDepth = 1.0f;
// Children at every depth.
constexpr int32_t kAllLevels = -1;

} // namespace

void hxC3DSpriteQF::posSet(const hxV3d& position) {
    if (mSprite) hxSpriteOps::posSet(mSprite.get(), position);
}

void hxC3DSpriteQF::draw() {
    hxIRenderer* renderer = hxRendererGet();
    hxCMat4QF view;
    view.lookAtSet(kEye, kTarget, kUp);
    renderer->viewMatrixSet(view);
    hxCMat4QF world;
    renderer->worldMatrixSet(world);
    renderer->perspectiveSet(kNearPlane, kFarPlane, kFieldOfView, kViewportAspect);
    renderer->ambientSet(kAmbient);
    renderer->lightSet(kLightIndex, nullptr);
    // Clearing to the far depth keeps what was drawn before from hiding the sprite.
    renderer->zBufferClear(kFarDepth);
    if (mSprite) mSprite->Draw(IdentityDrawSpec(), kAllLevels);
}
