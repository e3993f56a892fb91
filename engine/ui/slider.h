#pragma once

// A value slider from 0 to 1: a rail of three images (start cap, a middle
// piece stretched to the slider's length, end cap) and a thumb the player
// drags along it. Every change goes to the parent at once as a message
// named after the slider.

#include "engine/ui/window.h"

#include <memory>

namespace ZB50 {

class TTexture;

class TSlider : public TWindow {
public:
    TSlider();
    ~TSlider() override;

    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TSlider, TWindow)

    void Init(TWindowStyle* style) override;
    void Draw() override;
    bool OnMouseDown(const TPoint& point) override;
    bool OnMouseUp(const TPoint& point) override;
    bool OnMouseMove(const TPoint& point) override;
    bool OnMouseLeave() override;

    float GetValue() const { return mValue; }
    // Clamps to 0..1 and moves the thumb; unless silent, tells the parent.
    void SetValue(float value, bool silent);
    void SetRail(std::shared_ptr<TTexture> start, std::shared_ptr<TTexture> middle,
                 std::shared_ptr<TTexture> end);
    void SetThumbTextures(std::shared_ptr<TTexture> normal, std::shared_ptr<TTexture> rollOver);

    bool IsHorizontal() const { return mHorizontal; }
    void SetHorizontal(bool horizontal) { mHorizontal = horizontal; }
    void SetCrossOffset(int32_t offset) { mCrossOffset = offset; }
    bool IsDragging() const { return mDragging; }
    // The thumb window (a child once the slider is set up), or null.
    TWindow* GetThumb() const { return mThumb; }
    int32_t GetThickness() const { return mThickness; }
    // Places the thumb for the value.
    void PlaceThumb();

private:
    // The thumb's rectangle in the slider's coordinates.
    TRect ThumbRect() const;
    bool OnThumb(const TPoint& point) const;
    bool OnSlider(const TPoint& point) const;
    int32_t Length() const;
    int32_t ThumbLength() const;
    void ShowThumbTexture(bool rollOver, bool force = false);
    void ComputeThickness();
    void AdoptThumb();
    void Notify(int32_t type);

    float mValue = 0.0f;
    bool mHorizontal = true;
    TWindow* mThumb = nullptr;
    std::shared_ptr<TTexture> mThumbNormal;
    std::shared_ptr<TTexture> mThumbRollOver;
    std::shared_ptr<TTexture> mRailStart;
    std::shared_ptr<TTexture> mRailMiddle;
    std::shared_ptr<TTexture> mRailEnd;
    float mScale = 1.0f;
    float mRailAlpha = 1.0f;
    int32_t mCrossOffset = 0;
    int32_t mThickness = 0;
    bool mDragging = false;
    TPoint mGrab;
    bool mInitialised = false;
    bool mThumbShowsRollOver = false;
};

} // namespace ZB50
