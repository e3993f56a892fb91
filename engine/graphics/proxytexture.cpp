/*
 * Implements a texture that is a rectangle of a larger source texture and owns no pixels. Create
 * fixes the rectangle, its rotation and its texture coordinates; Draw then shifts each request
 * into the source's coordinates and lets the source draw it. Queries such as HasAlpha are answered
 * by the source, and with false when there is none.
 */
#include "engine/graphics/imagefile.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"

#include <cstring>
#include <utility>

namespace ZB50 {

TClassId TProxyTexture::GetClassId() {
    return MakeClassId(&TProxyTexture::GetClassId);
}

TTexturePtr TProxyTexture::Create(const TString& name, const std::shared_ptr<TSurfaceTexture>& source,
                                  const TRect& rect, bool rotated) {
    if (!source) return {};
    auto proxy = std::make_shared<TProxyTexture>();
    proxy->mNoRotate = std::strstr(ImageNameOptions(name).c_str(), "norotate") != nullptr;
    proxy->mSource = source;
    proxy->mRect = rect;
    proxy->mRotated = rotated;
    int aw = 0, ah = 0;
    source->GetTextureSize(aw, ah);
    // A source without storage maps nothing rather than dividing by zero.
    const float iw = aw > 0 ? 1.0f / float(aw) : 0.0f;
    const float ih = ah > 0 ? 1.0f / float(ah) : 0.0f;
    // The last two numbers are extents, not the right and bottom edges. In a 256 x 128 source, the
    // rectangle (64, 32)-(128, 96) gives 0.25, 0.25, 0.25, 0.5.
    proxy->mTexRect =
        TTexCoordRect{float(rect.left) * iw, float(rect.top) * ih, float(rect.right - rect.left) * iw,
                      float(rect.bottom - rect.top) * ih, rotated};
    if (TAssetManager* manager = GetAssetManager()) manager->Add(name, proxy, false);
    proxy->mName = name;
    // Nothing is left to load, since the pixels belong to the source.
    proxy->SetLoadState(kAssetLoaded);
    return proxy;
}

void TProxyTexture::Draw(const TDrawSpec& spec) {
    if (!mSource) return;
    TDrawSpec copy = spec;
    if (spec.flags & kDrawSourceRect) {
        TRect r = spec.source;
        // The request is in upright coordinates, but the image lies turned in the source, so the
        // axes swap: (10, 0, 30, 8) becomes (0, 10, 8, 30), and with mRect starting at (100, 50)
        // the result is (100, 60, 108, 80).
        if (mRotated) r = TRect(r.top, r.left, r.bottom, r.right);
        copy.source =
            TRect(r.left + mRect.left, r.top + mRect.top, r.right + mRect.left, r.bottom + mRect.top);
    } else {
        copy.source = mRect;
    }
    copy.flags |= kDrawSourceRect;
    if (mRotated) copy.flags |= kDrawRotated;
    mSource->Draw(copy);
}

int TProxyTexture::GetWidth() {
    // mRect is measured as stored, so a rotated 64 x 32 rectangle reports width 32 and height 64.
    return mRotated ? mRect.bottom - mRect.top : mRect.right - mRect.left;
}

int TProxyTexture::GetHeight() {
    return mRotated ? mRect.right - mRect.left : mRect.bottom - mRect.top;
}

bool TProxyTexture::IsSlow() const {
    return mSource && mSource->IsSlow();
}

bool TProxyTexture::IsRenderTarget() const {
    return mSource && mSource->IsRenderTarget();
}

bool TProxyTexture::HasAlpha() {
    return mSource && mSource->HasAlpha();
}

void TProxyTexture::GetQuadCorners(const TDrawSpec& spec, TVec2 corners[4], TVec2* texCoords) {
    if (!mRotated) {
        TTexture::GetQuadCorners(spec, corners, texCoords);
        return;
    }
    TDrawSpec copy = spec;
    copy.flags |= kDrawRotated;
    TTexture::GetQuadCorners(copy, corners, texCoords);
}

bool TProxyTexture::GetTexCoordRect(TTexCoordRect& rect) {
    // Worked out once in Create; a source without storage then gives all zeros, still with true.
    rect = mTexRect;
    return true;
}

} // namespace ZB50
