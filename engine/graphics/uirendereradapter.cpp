/*
 * Passes the window manager's drawing calls on to the single TRenderer. It keeps no state: the
 * instance is fetched anew on each call and used without a null check, so the renderer must exist
 * before the first call. Viewports, clip rectangles and the open frame therefore all live in the
 * renderer.
 */
#include "engine/graphics/uirendereradapter.h"

#include "engine/graphics/renderer.h"

namespace ZB50 {

bool TUiRendererAdapter::BeginDraw() {
    return TRenderer::GetInstance()->BeginDraw();
}

bool TUiRendererAdapter::EndDraw(int flag) {
    TRenderer* renderer = TRenderer::GetInstance();
    // Sampled before EndDraw, since afterwards the frame that was open can no longer be seen. The
    // renderer is called either way.
    const bool open = renderer->IsDrawing() && renderer->IsNotInRenderTarget();
    renderer->EndDraw(flag);
    return open;
}

void TUiRendererAdapter::ClearDepth(float depth) {
    TRenderer::GetInstance()->ClearDepth(depth);
}

void TUiRendererAdapter::PushViewport(const TRect& viewport) {
    TRenderer::GetInstance()->PushViewport(viewport);
}

void TUiRendererAdapter::PopViewport() {
    TRenderer::GetInstance()->PopViewport();
}

TRect TUiRendererAdapter::GetViewport() {
    return TRenderer::GetInstance()->GetViewport();
}

void TUiRendererAdapter::PushClipRect(const TRect& clip) {
    TRenderer::GetInstance()->PushClipRect(clip);
}

void TUiRendererAdapter::PopClipRect() {
    TRenderer::GetInstance()->PopClipRect();
}

TRect TUiRendererAdapter::GetClipRect() {
    return TRenderer::GetInstance()->GetClipRect();
}

void TUiRendererAdapter::FillRect(const TRect& rect, const TColor& color) {
    TRenderer::GetInstance()->FillRect(rect, color);
}

bool TUiRendererAdapter::Begin2d() {
    return TRenderer::GetInstance()->Begin2d();
}

void TUiRendererAdapter::End2d() {
    TRenderer::GetInstance()->End2d();
}

bool TUiRendererAdapter::IsInRenderTarget() {
    return !TRenderer::GetInstance()->IsNotInRenderTarget();
}

} // namespace ZB50
