/*
 * Passes drawing calls on to the engine's renderer singleton and implements the two guards that
 * close a 2D block. One guard ends the block through the adapter, the other directly on the
 * engine; both act only if their flag was set.
 */
#include "helix/hxcrendererqf.h"

#include "engine/graphics/renderer.h"
#include "helix/hxgetters.h"
#include "helix/hximat4.h"

using namespace ZB50;

namespace {

TRenderer* Renderer() {
    // Fetched again for each call and used without a test, so the renderer must exist before the
    // adapter's methods are called.
    return TRenderer::GetInstance();
}

} // namespace

hxIRenderer* hxRendererGet() {
    static hxCRendererQF renderer;
    return &renderer;
}

void hxCRendererQF::perspectiveSet(float nearPlane, float farPlane, float fieldOfView, float aspect) {
    // The engine takes the field of view first.
    Renderer()->SetPerspective(fieldOfView, nearPlane, farPlane, aspect);
}

void hxCRendererQF::zBufferClear(float depth) {
    Renderer()->ClearDepth(depth);
}

void hxCRendererQF::lightSet(int32_t index, const TLight* light) {
    Renderer()->SetLight(index, light);
}

void hxCRendererQF::worldMatrixSet(hxIMat4& matrix) {
    Renderer()->SetWorldMatrix(matrix.ownMatrixGet());
}

void hxCRendererQF::viewMatrixSet(hxIMat4& matrix) {
    Renderer()->SetViewMatrix(matrix.ownMatrixGet());
}

void hxCRendererQF::ambientSet(const hxCColour& colour) {
    Renderer()->SetAmbientColor(colour);
}

bool hxCRendererQF::drawingGet() {
    return Renderer()->IsDrawing();
}

bool hxCRendererQF::begin3d() {
    return Renderer()->Begin3d();
}

void hxCRendererQF::end3d() {
    Renderer()->End3d();
}

bool hxCRendererQF::begin2d() {
    return Renderer()->Begin2d();
}

void hxCRendererQF::end2d() {
    Renderer()->End2d();
}

bool hxCRendererQF::drawBegin() {
    return Renderer()->BeginDraw();
}

void hxCRendererQF::drawEnd() {
    Renderer()->EndDraw(1);
}

void hxEnd2dIfBegun::release() {
    if (!begun) return;
    // Cleared before the block is ended, so an early release followed by the destructor ends it
    // just once.
    begun = false;
    hxRendererGet()->end2d();
}

void End2dIfBegun::release() {
    if (!begun) return;
    begun = false;
    TRenderer::GetInstance()->End2d();
}
