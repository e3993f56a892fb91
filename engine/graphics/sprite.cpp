/*
 * Draws, measures and hit-tests a tree of sprites. Draw and GetRect combine a node's spec with the
 * one handed down, then pass the result to the children with the depth reduced by one; HitTest
 * uses both, the rectangle as a quick filter and the drawing for the alpha. A parent's list owns
 * its children through shared pointers while the link back is a raw pointer, so removal has to
 * clear that link. Draw relies on the list being sorted by layer.
 */
#include "engine/graphics/sprite.h"

#include "engine/graphics/renderer.h"
#include "engine/platform/format.h"
#include "engine/platform/settings.h"

#include <algorithm>
#include <vector>

namespace ZB50 {

namespace {

int32_t gLiveSprites = 0;
// Created by the first hit test that gets as far as reading alpha, then reused; the destructor of
// the last live sprite lets it go.
TTexturePtr gHitTarget;

bool IsRenderer16Bit(TRenderer* renderer) {
    return renderer->GetInfo("16bitmode").ToInt() != 0;
}

} // namespace

int32_t EffectiveHitThreshold(int32_t threshold, bool sixteenBit) {
    // In 16-bit mode 255 and 241 both become 240, while 200 passes unchanged; otherwise 255 stays
    // 255.
    return sixteenBit && threshold > kHitThreshold16Bit ? threshold & ~0xF : threshold;
}

TDrawSpec IdentityDrawSpec() {
    return MakeDrawSpec(0.0f, 0.0f, 1.0f, 1.0f, 0);
}

// The list is allocated here and never replaced, so the other methods use it without a null check.
TSprite::TSprite(int32_t layer)
    : layer(layer), spec(IdentityDrawSpec()), children(std::make_unique<TQfLinkList<TSpritePtr>>()) {
    ++gLiveSprites;
    PublishCount();
}

TSprite::~TSprite() {
    // A child may be held elsewhere and outlive this sprite, so its raw parent link must be
    // cleared first.
    RemoveAllChildren();
    if (--gLiveSprites == 0) gHitTarget.reset();
    PublishCount();
}

void TSprite::PublishCount() {
    SetSetting("current_sprite_count", FormatTyped("%d", gLiveSprites));
}

int32_t TSprite::GetLiveCount() {
    return gLiveSprites;
}

const TTexturePtr& TSprite::GetHitTarget() {
    return gHitTarget;
}

TClassId TSprite::GetClassId() {
    return MakeClassId(&TSprite::GetClassId);
}

TSpritePtr TSprite::Create(int32_t layer, const TTexturePtr& texture) {
    // Shared ownership is needed for weak_from_this().lock() in Draw and HitTest to yield a
    // reference that keeps the sprite alive.
    auto sprite = std::make_shared<TSprite>(layer);
    if (texture) sprite->SetTexture(texture);
    return sprite;
}

void TSprite::SetTexture(const TTexturePtr& newTexture) {
    texture = newTexture;
}

// Null, the sprite itself and a child already in this list are ignored. A child of another sprite
// leaves that list first, so it has one parent at a time.
void TSprite::AddChild(const TSpritePtr& child, bool noSort) {
    if (!child || child.get() == this || child->parent == this) return;
    if (child->parent != nullptr) child->parent->RemoveChild(child.get());
    if (!children->PushBack(child)) return;
    // With noSort the child stays last until SortChildren runs. Until then a negative layer may
    // draw above the texture, because Draw stops its first pass at the first layer of 0 or more.
    if (!noSort) SortChildren();
    child->parent = this;
}

bool TSprite::RemoveChild(const TSprite* child) {
    auto it = children->Begin();
    auto end = children->End();
    if (!it || !end) return false;
    for (; !it->Equals(*end); it->Next()) {
        if (it->Get().get() != child) continue;
        // The list's reference may be the last one: keep the child alive
        // until its parent link is cleared.
        TSpritePtr keep = it->Get();
        keep->parent = nullptr;
        children->Erase(*it);
        return true;
    }
    return false;
}

// The links are cleared before the list drops its references, since Clear may destroy the
// children.
void TSprite::RemoveAllChildren() {
    auto it = children->Begin();
    auto end = children->End();
    if (it && end)
        for (; !it->Equals(*end); it->Next())
            it->Get()->parent = nullptr;
    children->Clear();
}

void TSprite::SetLayer(int32_t newLayer, bool noSort) {
    if (newLayer == layer) return;
    layer = newLayer;
    if (parent != nullptr && !noSort) parent->SortChildren();
}

// The sort is stable, so children of equal layer keep their order: layers 2 (A), -1 (B), 2 (C), 0
// (D) become B, D, A, C.
void TSprite::SortChildren() {
    if (children->GetSize() < 2) return;
    std::vector<TSpritePtr> sorted;
    sorted.reserve(children->GetSize());
    auto it = children->Begin();
    auto end = children->End();
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next())
        sorted.push_back(it->Get());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSpritePtr& a, const TSpritePtr& b) { return a->layer < b->layer; });
    // The vector still holds a reference to each child, so emptying the list destroys none of
    // them.
    children->Clear();
    for (const TSpritePtr& child : sorted)
        children->PushBack(child);
}

void TSprite::DrawSelf(const TDrawSpec& combined) {
    if (texture) texture->Draw(combined);
}

void TSprite::Draw(const TDrawSpec& parentSpec, int32_t depth) {
    // Returning here hides the whole subtree, not just this sprite's texture.
    if (!visible) return;
    // A child's draw may drop the last other reference to this sprite.
    TSpritePtr self = weak_from_this().lock();
    const TDrawSpec combined = ComposeDrawSpec(spec, parentSpec);
    // A depth of 1 draws the children with 0, which ends the descent here. A negative depth only
    // moves further from 0, so it covers all levels.
    if (depth == 0 || children->IsEmpty()) {
        DrawSelf(combined);
        return;
    }
    auto it = children->Begin();
    auto end = children->End();
    if (!it || !end) {
        DrawSelf(combined);
        return;
    }
    // Children below the own texture, then the texture, then the rest; the
    // walk moves on before each child draws.
    while (!it->Equals(*end) && it->Get()->layer < 0) {
        TSpritePtr child = it->Get();
        // Stepping on first means that a child which leaves this list while drawing is not the
        // element the iterator stands on.
        it->Next();
        child->Draw(combined, depth - 1);
    }
    DrawSelf(combined);
    while (!it->Equals(*end)) {
        TSpritePtr child = it->Get();
        it->Next();
        child->Draw(combined, depth - 1);
    }
}

TRect TSprite::GetRect(const TDrawSpec& parentSpec, int32_t depth) {
    const TDrawSpec combined = ComposeDrawSpec(spec, parentSpec);
    // The inverted rectangle is neutral for the min and max below. If nothing widens it, its left
    // edge of 10000000 makes HitTest's range check fail for ordinary points.
    TRect rect(kEmptyRectExtent, kEmptyRectExtent, -kEmptyRectExtent, -kEmptyRectExtent);
    if (TVec2 corners[4]; GetTextureCorners(combined, corners)) {
        float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
        for (const TVec2& c : corners) {
            left = std::min(left, c.x);
            right = std::max(right, c.x);
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        auto truncate = [](float v) {
            // The negated comparison also catches NaN, and both limits keep the cast within range.
            // Fractions drop toward zero: 10.9 gives 10 and -0.5 gives 0.
            if (!(v > -2147483648.0f)) return INT32_MIN;
            if (!(v < 2147483647.0f)) return INT32_MAX;
            return static_cast<int32_t>(v);
        };
        rect = TRect(truncate(left), truncate(top), truncate(right), truncate(bottom));
    }
    if (depth != 0 && !children->IsEmpty()) {
        auto it = children->Begin();
        auto end = children->End();
        if (it && end) {
            for (; !it->Equals(*end); it->Next()) {
                const TRect r = it->Get()->GetRect(combined, depth - 1);
                rect.left = std::min(rect.left, r.left);
                rect.top = std::min(rect.top, r.top);
                rect.right = std::max(rect.right, r.right);
                rect.bottom = std::max(rect.bottom, r.bottom);
            }
        }
    }
    return rect;
}

bool TSprite::GetTextureCorners(const TDrawSpec& combined, TVec2 corners[4]) {
    if (!texture) return false;
    texture->GetQuadCorners(combined, corners);
    return true;
}

bool TSprite::HitTest(const TPoint& point, const TDrawSpec& parentSpec, int32_t alphaThreshold,
                      int32_t depth) {
    if (!visible) return false;
    const TRect r = GetRect(parentSpec, depth);
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) return false;
    if (alphaThreshold < 0) return true;

    if (!gHitTarget) gHitTarget = TTexture::Create(kHitTargetSize, kHitTargetSize, true, kBlankRenderTarget);
    if (!gHitTarget) return false;
    TTexturePtr target = gHitTarget; // the draw below may destroy the last sprite

    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer->BeginRenderTarget(target)) return false;
    // The target is reused between tests, so the one pixel that is read must be cleared of the
    // previous result.
    renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f));
    const bool began2d = renderer->Begin2d();
    TDrawSpec moved = parentSpec;
    // Moves the tested point onto pixel (1, 1): for point (120, 45) the offsets are -119 and -44.
    moved.matrix.m[2][0] += 1.0f - static_cast<float>(point.x);
    moved.matrix.m[2][1] += 1.0f - static_cast<float>(point.y);
    moved.blendMode = kBlendModeCopyAlpha;
    {
        // Holds the sprite during the draw only; after this block nothing of the sprite itself is
        // used.
        TSpritePtr self = weak_from_this().lock();
        Draw(moved, depth);
    }
    if (began2d) renderer->End2d();
    renderer->EndRenderTarget();

    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target->Lock(pixels, pitch, kLockRead)) return false;
    const int32_t threshold = EffectiveHitThreshold(alphaThreshold, IsRenderer16Bit(renderer));
    // The pitch counts pixels, so pitch + 1 is row 1, column 1, and the top byte is alpha:
    // 0x80FFFFFF gives 128. A threshold of 0 therefore accepts even a transparent pixel inside the
    // rectangle.
    const int32_t alpha = static_cast<int32_t>(pixels[pitch + 1] >> 24);
    target->Unlock();
    return alpha >= threshold;
}

} // namespace ZB50
