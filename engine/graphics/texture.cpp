/*
 * Builds and combines draw specs, hands out textures by name or size, and turns a spec into the
 * four corners of a quad. DrawSprite makes a spec with MakeDrawSpec and passes it to the texture's
 * own Draw; GetQuadCorners works from the spec's flags, source rectangle, origin and matrix. A
 * lookup by a single name tries the asset manager's cache before it falls back to a surface
 * texture. The switch for flipping in place is one process-wide value that GetQuadCorners shares
 * between textures.
 */
#include "engine/graphics/texture.h"

#include "engine/graphics/renderer.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/settings.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace ZB50 {

namespace {
// Set once at start-up from the "noflipcenter" setting.
std::atomic<bool> gNoFlipCenter{false};
} // namespace

TDrawSpec MakeDrawSpec(float x, float y, float alpha, float scale, std::int32_t flags) {
    TDrawSpec spec;
    spec.matrix = TMat3(scale, 0, 0, 0, scale, 0, x, y, 1);
    spec.alpha = alpha;
    spec.flags = flags;
    return spec;
}

TDrawSpec ComposeDrawSpec(const TDrawSpec& own, const TDrawSpec& parent) {
    TDrawSpec out = own;
    out.matrix = Multiply(own.matrix, parent.matrix);
    out.alpha = own.alpha * parent.alpha;
    constexpr std::int32_t flips = kDrawFlipH | kDrawFlipV;
    // Two equal flips cancel: own H (0x01) under a parent with H and V (0x03) leaves V (0x02). The
    // other bits come from the child alone, so they still match its own source and origin.
    out.flags = (own.flags & ~flips) | ((own.flags ^ parent.flags) & flips);
    if (own.blendMode == kDrawKeepBlend) out.blendMode = parent.blendMode;
    return out;
}

// --- TTexture ---------------------------------------------------------------

TClassId TTexture::GetClassId() {
    return MakeClassId(&TTexture::GetClassId);
}

void TTexture::SetNoFlipCenter(bool on) {
    gNoFlipCenter.store(on);
}

bool TTexture::IsNoFlipCenter() {
    return gNoFlipCenter.load();
}

TTexturePtr TTexture::Get(const TString& name) {
    if (TAssetManager* manager = GetAssetManager()) {
        if (TAssetPtr cached = manager->Find(name)) {
            if (cached->IsKindOf(TTexture::GetClassId())) return std::static_pointer_cast<TTexture>(cached);
            // The name is taken by an asset of another kind, so the result is empty and no load is
            // tried.
            return {};
        }
    }
    return TSurfaceTexture::GetOrLoad(name, false);
}

TTexturePtr TTexture::Get(const TString& name, const TString& maskName) {
    return TSurfaceTexture::GetWithMask(name, maskName, false);
}

TTexturePtr TTexture::Create(int width, int height, bool alpha, int kind) {
    return TSurfaceTexture::CreateBlank(width, height, alpha, kind, false, true);
}

void TTexture::DrawSprite(float x, float y, float alpha, float scale, float angle, std::int32_t flags) {
    if (TRendererData::GetInstance() == nullptr || !TRenderer::GetInstance()->IsIn2d()) return;
    TDrawSpec spec = MakeDrawSpec(x, y, alpha, scale, flags);
    // Mode 0 replaces the -1 from MakeDrawSpec, so the effect's own blend mode is no longer kept.
    if (GetSettingBool("fixdrawsprite")) spec.blendMode = 0;
    spec.matrix.Rotate(angle);
    Draw(spec);
}

void TTexture::GetQuadCorners(const TDrawSpec& spec, TVec2 corners[4], TVec2* texCoords) {
    TRect source;
    float w = 0.0f, h = 0.0f;
    const bool rotated = (spec.flags & kDrawRotated) != 0;
    const int imageW = GetWidth();
    const int imageH = GetHeight();
    if (spec.flags & kDrawSourceRect) {
        source = spec.source;
        const float sw = float(source.right - source.left);
        const float sh = float(source.bottom - source.top);
        // The source rectangle is measured as stored; a turned one of 30x50 is drawn 50 wide and
        // 30 high.
        w = rotated ? sh : sw;
        h = rotated ? sw : sh;
    } else {
        source = TRect(0, 0, imageW, imageH);
        w = float(imageW);
        h = float(imageH);
    }
    // Without an origin the quad is centred on (0, 0): a 40x20 image starts at (-20, -10).
    const TVec2 o =
        (spec.flags & kDrawOrigin) ? TVec2(-spec.origin.x, -spec.origin.y) : TVec2(-w / 2, -h / 2);
    if (!rotated) {
        corners[0] = o;
        corners[1] = TVec2(o.x + w, o.y);
        corners[2] = TVec2(o.x + w, o.y + h);
        corners[3] = TVec2(o.x, o.y + h);
    } else {
        // The order starts one corner later, at the top right, because corner 0 must stay the
        // stored image's top left, which texCoords[0] addresses.
        corners[0] = TVec2(o.x + w, o.y);
        corners[1] = TVec2(o.x + w, o.y + h);
        corners[2] = TVec2(o.x, o.y + h);
        corners[3] = o;
    }
    if ((spec.flags & kDrawFlipInPlace) || IsNoFlipCenter()) {
        if (spec.flags & kDrawFlipV) {
            // Corners 0 and 2, like 1 and 3, lie on a diagonal in both orders, so swapping one
            // coordinate mirrors the quad and keeps its rectangle.
            std::swap(corners[0].y, corners[2].y);
            std::swap(corners[1].y, corners[3].y);
        }
        if (spec.flags & kDrawFlipH) {
            std::swap(corners[0].x, corners[2].x);
            std::swap(corners[1].x, corners[3].x);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            // Negating mirrors about the origin: with the origin at the left edge, a quad from 0
            // to 40 moves to -40 to 0.
            if (spec.flags & kDrawFlipV) corners[i].y = -corners[i].y;
            if (spec.flags & kDrawFlipH) corners[i].x = -corners[i].x;
        }
    }
    for (int i = 0; i < 4; ++i)
        corners[i] = Transform(corners[i], spec.matrix);
    if (texCoords != nullptr) {
        // An empty image has no texel to address.
        const float iw = imageW > 0 ? 1.0f / float(imageW) : 0.0f;
        const float ih = imageH > 0 ? 1.0f / float(imageH) : 0.0f;
        texCoords[0] = TVec2(float(source.left) * iw, float(source.top) * ih);
        texCoords[1] = TVec2(float(source.right) * iw, float(source.bottom) * ih);
    }
}

TString TextureCacheKey(const TTexture* texture) {
    // The whole address: two live textures may share their low 32 bits.
    return TString::Format("%" PRIxPTR ":tex:r", reinterpret_cast<std::uintptr_t>(texture));
}

// --- TNullTexture -------------------------------------------------------------

TClassId TNullTexture::GetClassId() {
    return MakeClassId(&TNullTexture::GetClassId);
}

const std::shared_ptr<TNullTexture>& TNullTexture::Create() {
    static const std::shared_ptr<TNullTexture> instance = [] {
        auto t = std::make_shared<TNullTexture>();
        // Set by hand, so that code testing the load state, as the atlas build does, does not try
        // to process it.
        t->SetLoadState(kAssetLoaded);
        return t;
    }();
    return instance;
}

} // namespace ZB50
