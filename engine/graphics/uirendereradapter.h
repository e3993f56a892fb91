#pragma once

// The renderer as the window manager sees it (TUiRenderer): forwards every call to
// the process-wide TRenderer.

#include "engine/ui/uiservices.h"

namespace ZB50 {

class TUiRendererAdapter final : public TUiRenderer {
public:
    bool BeginDraw() override;
    // True when a frame was open and is now closed.
    bool EndDraw(int flag) override;
    void ClearDepth(float depth) override;
    void PushViewport(const TRect& viewport) override;
    void PopViewport() override;
    TRect GetViewport() override;
    void PushClipRect(const TRect& clip) override;
    void PopClipRect() override;
    TRect GetClipRect() override;
    void FillRect(const TRect& rect, const TColor& color) override;
    bool Begin2d() override;
    void End2d() override;
    bool IsInRenderTarget() override;
};

} // namespace ZB50
