/*
 * Ties a value from 0 to 1 to the position of a child window, the thumb: SetValue clamps and
 * stores the value and PlaceThumb turns it into pixels, while OnMouseMove turns pixels back into a
 * value during a drag. Init reads the style once, then hands the images to SetRail and
 * SetThumbTextures, which also adopt the thumb and recompute the slider's thickness. The mouse
 * handlers share mDragging and mGrab from press to release. Draw paints just the rail, since the
 * thumb is a window of its own.
 */
#include "engine/ui/slider.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/vertexset.h"
#include "engine/platform/color.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/message.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ZB50 {

namespace {

constexpr float kRailDepth = 0.1f;
constexpr int kQuadVertices = 6;

std::shared_ptr<TTexture> LoadTexture(const TString& name) {
    return GetWidgetTexture(name);
}

// A missing image measures 0, so an absent end cap takes no room and the middle piece reaches that
// end.
int32_t TextureWidth(const std::shared_ptr<TTexture>& texture) {
    return texture != nullptr ? texture->GetWidth() : 0;
}

int32_t TextureHeight(const std::shared_ptr<TTexture>& texture) {
    return texture != nullptr ? texture->GetHeight() : 0;
}

// One rail piece as two triangles: the image upright over (x0, y0)-(x1, y1),
// or turned a quarter turn so that its top lies at the left.
void RailQuad(TVertexColored out[kQuadVertices], float x0, float y0, float x1, float y1, bool turned,
              uint32_t color) {
    struct TCorner {
        float x, y, u, v;
    };
    TCorner c[4];
    if (!turned) {
        c[0] = {x0, y0, 0, 0};
        c[1] = {x1, y0, 1, 0};
        c[2] = {x1, y1, 1, 1};
        c[3] = {x0, y1, 0, 1};
    } else {
        // The left edge samples v = 0 and the right edge v = 1, so the image's height runs along
        // x. The upper edge samples u = 1, which makes it a counterclockwise turn.
        c[0] = {x0, y0, 1, 0};
        c[1] = {x1, y0, 1, 1};
        c[2] = {x1, y1, 0, 1};
        c[3] = {x0, y1, 0, 0};
    }
    // The two triangles share the diagonal from corner 0 to corner 2, which is how four corners
    // become the six vertices of a triangle list.
    const int order[kQuadVertices] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < kQuadVertices; ++i) {
        const TCorner& k = c[order[i]];
        out[i].x = k.x;
        out[i].y = k.y;
        out[i].z = kRailDepth;
        out[i].color = color;
        out[i].u = k.u;
        out[i].v = k.v;
    }
}

} // namespace

TSlider::TSlider() {
    TImageWindows* images = TImageWindows::Get();
    mThumb = images != nullptr ? images->CreateImage() : nullptr;
    // A plain window steps in when there is no image manager or it makes no image, so the
    // constructor always leaves a thumb, unparented until AdoptThumb.
    if (mThumb == nullptr) mThumb = new TWindow();
}

TSlider::~TSlider() {
    // A thumb never adopted is still ours; an adopted one goes with the children.
    if (mThumb != nullptr && mThumb->GetParent() == nullptr) delete mThumb;
}

TWindow* TSlider::Create() {
    return new TSlider();
}

void TSlider::Init(TWindowStyle* style) {
    TWindow::Init(style);
    // The base Init runs on every call, the rest once. A null style leaves the flag clear, so a
    // later call with a style can still set the slider up.
    if (mInitialised || style == nullptr) return;
    mInitialised = true;
    int w = style->GetInt(TString("w"), 0);
    int h = style->GetInt(TString("h"), 0);
    // Without an explicit "hslider" the shape decides: 200 by 20 is horizontal, while a square, or
    // a style with no size, is vertical.
    mHorizontal = style->GetBool(TString("hslider"), h < w);
    TString railTop = style->GetString(TString("railtop"), TString());
    TString railMid = style->GetString(TString("railmid"), TString());
    TString railBot = style->GetString(TString("railbot"), TString());
    TString thumb = style->GetString(TString("sliderimage"), TString());
    TString thumbRoll = style->GetString(TString("sliderrollimage"), TString());
    float scale = static_cast<float>(style->GetNumber(TString("scale"), 1.0));
    mCrossOffset = style->GetInt(TString("yoffset"), 0);
    SetValue(static_cast<float>(style->GetNumber(TString("value"), 0.0)), true);

    std::shared_ptr<TTexture> thumbNormal = LoadTexture(thumb);
    std::shared_ptr<TTexture> thumbRollOver = LoadTexture(thumbRoll);
    // Must be set before the images, because both the thumb's size and the thickness are computed
    // with it.
    mScale = scale;
    SetRail(LoadTexture(railTop), LoadTexture(railMid), LoadTexture(railBot));
    SetThumbTextures(std::move(thumbNormal), std::move(thumbRollOver));
    // The value was stored before the thumb had its image, so the thumb is placed again now that
    // the travel is known.
    PlaceThumb();
    AdoptThumb();
}

void TSlider::AdoptThumb() {
    // The parent test makes repeated calls harmless. The image setters call this too, so a slider
    // built without Init also gets its thumb.
    if (mThumb != nullptr && mThumb->GetParent() == nullptr) AddChild(mThumb, false);
}

int32_t TSlider::Length() const {
    return mHorizontal ? GetWidth() : GetHeight();
}

int32_t TSlider::ThumbLength() const {
    if (mThumb == nullptr) return 0;
    return mHorizontal ? mThumb->GetWidth() : mThumb->GetHeight();
}

TRect TSlider::ThumbRect() const {
    return mThumb != nullptr ? mThumb->GetRect() : TRect();
}

bool TSlider::OnThumb(const TPoint& point) const {
    TRect r = ThumbRect();
    // Right and bottom edges are excluded: a thumb from 40 to 50 is hit at 40 through 49.
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

bool TSlider::OnSlider(const TPoint& point) const {
    return point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight();
}

void TSlider::SetValue(float value, bool silent) {
    // NaN compares false both ways and would pass a plain clamp.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    mValue = value;
    if (mThumb == nullptr) return;
    PlaceThumb();
    // Sent even when the clamped value equals the old one; callers that want no message pass
    // silent.
    if (!silent) Notify(kSliderValChanged);
}

void TSlider::PlaceThumb() {
    if (mThumb == nullptr) return;
    // A slider 200 long with a thumb of 20 has a travel of 180, so the value 0.5 puts the thumb at
    // 90. A thumb longer than the slider gets a travel of 0 and stays at the start.
    int32_t travel = std::max(0, Length() - ThumbLength());
    auto along = static_cast<int32_t>(mValue * static_cast<float>(travel));
    if (mHorizontal)
        mThumb->MoveTo(along, mCrossOffset);
    else
        mThumb->MoveTo(mCrossOffset, along);
}

void TSlider::SetRail(std::shared_ptr<TTexture> start, std::shared_ptr<TTexture> middle,
                      std::shared_ptr<TTexture> end) {
    mRailStart = std::move(start);
    mRailMiddle = std::move(middle);
    mRailEnd = std::move(end);
    ShowThumbTexture(false, true);
    AdoptThumb();
    ComputeThickness();
}

void TSlider::SetThumbTextures(std::shared_ptr<TTexture> normal, std::shared_ptr<TTexture> rollOver) {
    mThumbNormal = std::move(normal);
    mThumbRollOver = std::move(rollOver);
    // Forced, because the rollover flag may already be false and the new image would then never
    // reach the thumb. The thickness comes last, as it reads the thumb's resulting size.
    ShowThumbTexture(false, true);
    AdoptThumb();
    ComputeThickness();
}

void TSlider::ShowThumbTexture(bool rollOver, bool force) {
    if (rollOver == mThumbShowsRollOver && !force) return;
    mThumbShowsRollOver = rollOver;
    if (mThumb == nullptr) return;
    const std::shared_ptr<TTexture>& texture = rollOver ? mThumbRollOver : mThumbNormal;
    if (TImageWindows* images = TImageWindows::Get()) {
        images->SetTexture(mThumb, texture, mScale);
    } else if (texture != nullptr) {
        // A plain thumb takes the texture's size, as an image window would.
        mThumb->SetSize(static_cast<int32_t>(static_cast<float>(texture->GetWidth()) * mScale + 0.5f),
                        static_cast<int32_t>(static_cast<float>(texture->GetHeight()) * mScale + 0.5f));
    }
}

void TSlider::ComputeThickness() {
    float rail = 0.0f;
    // The image width is the cross size in both orientations, since a horizontal rail draws its
    // images turned.
    for (const std::shared_ptr<TTexture>* t : {&mRailStart, &mRailMiddle, &mRailEnd})
        rail = std::max(rail, mScale * static_cast<float>(TextureWidth(*t)));
    int32_t thumbCross = mThumb == nullptr ? 0 : (mHorizontal ? mThumb->GetHeight() : mThumb->GetWidth());
    // With a rail 20 wide, a thumb 24 across and an offset of -4, the thickness is max(20, 4 + 24)
    // = 28. It replaces the cross size the window had; the length stays.
    mThickness = std::max(static_cast<int32_t>(rail), std::abs(mCrossOffset) + thumbCross);
    if (mHorizontal)
        SetSize(GetWidth(), mThickness);
    else
        SetSize(mThickness, GetHeight());
}

void TSlider::Notify(int32_t type) {
    TWindow* parent = GetParent();
    if (parent == nullptr) return;
    SendMessageUp(parent, new TMessage(type, GetName(), this));
}

bool TSlider::OnMouseDown(const TPoint& point) {
    if (mThumb == nullptr) return false;
    if (OnThumb(point)) {
        TRect r = ThumbRect();
        // Remembers where inside the thumb it was gripped: a press at 47 on a thumb at 40 stores
        // 7. Moves subtract it, so the thumb does not jump under the pointer.
        mGrab = TPoint(point.x - r.left, point.y - r.top);
        mDragging = true;
        SetMouseTracking(true);
        return true;
    }
    TRect r = ThumbRect();
    bool before = mHorizontal ? point.x < r.left : point.y < r.top;
    // A press off the thumb leaves the value alone; the parent gets the page message and decides
    // what a page is.
    Notify(before ? kSliderPageUp : kSliderPageDown);
    return true;
}

bool TSlider::OnMouseMove(const TPoint& point) {
    bool onThumb = OnThumb(point);
    ShowThumbTexture(onThumb || mDragging);
    // Tracking holds during a drag even when the pointer is outside the slider.
    SetMouseTracking(OnSlider(point) || mDragging);
    if (!mDragging) return false;
    // Measured after the texture switch, as a plain thumb takes the size of the image it shows.
    int32_t travel = Length() - ThumbLength();
    // A thumb as long as the slider has nowhere to go: the value is 0.
    float t = 0.0f;
    if (travel > 0) {
        int32_t along = mHorizontal ? point.x - mGrab.x : point.y - mGrab.y;
        // With a travel of 180 and a grip of 7, a pointer at 97 gives 90 / 180 = 0.5. Positions
        // past either end clamp to 0 or 1.
        t = std::clamp(static_cast<float>(along) / static_cast<float>(travel), 0.0f, 1.0f);
    }
    SetValue(t, false);
    return true;
}

bool TSlider::OnMouseUp(const TPoint& point) {
    if (!mDragging) return false;
    // Cleared before the message goes out, so IsDragging already reads false when the parent is
    // told.
    mDragging = false;
    ShowThumbTexture(OnThumb(point));
    if (!OnSlider(point)) {
        SetMouseTracking(false);
        ShowThumbTexture(false);
    }
    Notify(kSliderMouseUp);
    mGrab = TPoint();
    return true;
}

bool TSlider::OnMouseLeave() {
    // A drag goes on outside the slider, so the rollover image and the tracking stay until
    // OnMouseUp settles them.
    if (mDragging) return true;
    ShowThumbTexture(false);
    SetMouseTracking(false);
    return true;
}

void TSlider::Draw() {
    TRenderer* renderer = TRenderer::GetInstance();
    if (renderer == nullptr || !renderer->IsDrawing()) return;
    if (mRailStart == nullptr && mRailMiddle == nullptr && mRailEnd == nullptr) return;
    bool entered = false;
    if (!renderer->IsIn2d()) {
        if (!renderer->Begin2d()) return;
        // Records that this call opened the 2D pass; one that was already open is left open for
        // whoever began it.
        entered = true;
    }
    std::shared_ptr<TBasicEffect> effect = renderer->GetBasicEffect();
    if (effect != nullptr) {
        renderer->SetEffect(effect);
        auto alpha = static_cast<int>(std::lround(std::clamp(mRailAlpha, 0.0f, 1.0f) * 255.0f));
        uint32_t color = TPackedColor(255, 255, 255, alpha).value;
        // Along the axis each piece keeps its image height; across it keeps its
        // image width and is centred.
        int32_t length = Length();
        int32_t cross = mHorizontal ? GetHeight() : GetWidth();
        int32_t startLength = TextureHeight(mRailStart);
        int32_t endLength = TextureHeight(mRailEnd);
        // With a length of 200 and caps of 16, the middle piece stretches from 16 to 184. If the
        // caps fill the length, its end is not past its start and the loop skips it.
        struct TPiece {
            const std::shared_ptr<TTexture>* texture;
            int32_t from, to;
        } pieces[] = {{&mRailStart, 0, startLength},
                      {&mRailMiddle, startLength, length - endLength},
                      {&mRailEnd, length - endLength, length}};
        TVertexColored vertices[kQuadVertices];
        for (const TPiece& piece : pieces) {
            const std::shared_ptr<TTexture>& texture = *piece.texture;
            if (texture == nullptr || piece.to <= piece.from) continue;
            // A piece 10 wide on a slider 24 across starts at 7 and ends at 17.
            float side = static_cast<float>(cross - TextureWidth(texture)) / 2.0f;
            float across0 = side;
            float across1 = side + static_cast<float>(TextureWidth(texture));
            auto along0 = static_cast<float>(piece.from);
            auto along1 = static_cast<float>(piece.to);
            if (mHorizontal)
                RailQuad(vertices, along0, across0, along1, across1, true, color);
            else
                RailQuad(vertices, across0, along0, across1, along1, false, color);
            effect->SetTexture(texture);
            renderer->DrawVertices(kPrimTriangleList, TVertexSet(kVertexQuad, vertices, kQuadVertices));
        }
        // Clears the last rail image from the effect, so later drawing with it does not pick that
        // image up.
        effect->SetTexture(nullptr);
    }
    if (entered) renderer->End2d();
}

} // namespace ZB50
