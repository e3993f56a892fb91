#pragma once

// The window that shows a rich text: one TTextGraphic sized to the window,
// its label translated through the string tables, links highlighted under
// the pointer, and a click on a link pressing the button the link names.

#include "engine/platform/color.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/window.h"

#include <memory>

namespace ZB50 {

// "font" defaults: face, size (0 means kTextZeroSize) and colour.
constexpr const char* kTextDefaultFace = "__DEFAULT";
constexpr int kTextDefaultSize = 16;
constexpr int kTextZeroSize = 12;
constexpr TColor kTextDefaultColour{0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kTextDefaultScrollBias = 0.5f;

class TText : public TWindow {
public:
    TText();
    ~TText() override;

    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TText, TWindow)

    void Init(TWindowStyle* style) override;
    void Draw() override;
    void SetScroll(float fraction, float second) override;
    bool OnMouseDown(const TPoint& point) override;
    bool OnMouseUp(const TPoint& point) override;
    bool OnMouseMove(const TPoint& point) override;
    bool OnMouseLeave() override;
    // No translation happens here.
    virtual void SetLabel(const TString& text);
    virtual TString GetLabel() const;

    // Makes the graphic and sizes the window; false (nothing made) for a zero size.
    bool SetupText(const TString& label, int width, int height, int flags, const TString& face, int size,
                   const TColor& colour);
    void SetColor(const TColor& colour);
    TRect GetTextBounds() const;
    void SetRotation(float degrees, float centreX, float centreY);

    TTextGraphic* GetGraphic() const { return mGraphic.get(); }
    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }
    void SetAlpha(float alpha) { mAlpha = alpha; }
    float GetAlpha() const { return mAlpha; }
    void SetScrollBias(float bias) { mScrollBias = bias; }

private:
    std::unique_ptr<TTextGraphic> mGraphic;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    float mScrollBias = kTextDefaultScrollBias;
    TString mPressedLink;
};

} // namespace ZB50
