#pragma once

// The root modal window that fills the game's viewport (and the base of the
// game's own screens): opaque, named "_screen_", filling its background.

#include "engine/platform/color.h"
#include "engine/ui/modalwindow.h"

namespace ZB50 {

class TScreen : public TModalWindow {
public:
    TScreen();
    ~TScreen() override;

    ZB_CLASS_IDENTITY(TScreen, TModalWindow)

    // Fills the viewport with the fill colour unless no-fill is set; while a
    // smaller dialog lies on it, only when always-fill is set.
    void Draw() override;

    bool GetAlwaysFill() const { return mAlwaysFill; }
    void SetAlwaysFill(bool on) { mAlwaysFill = on; }
    bool GetNoFill() const { return mNoFill; }
    void SetNoFill(bool on) { mNoFill = on; }
    const TColor& GetFillColor() const { return mFillColor; }
    void SetFillColor(const TColor& color) { mFillColor = color; }

private:
    bool mAlwaysFill = true;
    bool mNoFill = false;
    TColor mFillColor;
};

} // namespace ZB50
