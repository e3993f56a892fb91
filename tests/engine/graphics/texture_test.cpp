/*
 * Checks texture behaviour that needs no renderer: draw spec composition, the corners and texture
 * coordinates of a quad, the null texture, cache keys and class identity. A draw spec carries
 * position, scale, flags, origin and source rectangle into GetQuadCorners, and the results are
 * compared with hand-worked corners. Most checks use a blank of 40x20, so the expected numbers can
 * be followed by hand. The in-place flip switch is state shared by the textures, so the test that
 * sets it must also clear it.
 */
#include "engine/graphics/texture.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/assetmanager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace ZB50;

namespace {

// A 40x20 blank: without a renderer it has its size and no device storage.
std::shared_ptr<TSurfaceTexture> Blank40x20() {
    return TSurfaceTexture::CreateBlank(40, 20, true, kBlankPlain, true, false);
}

// Corners are compared index by index, not as a set: a flipped quad covers the same area as a
// plain one and differs only in the order of its corners.
void ExpectCorners(const TVec2 got[4], const TVec2 want[4], const char* name) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << name << " corner " << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << name << " corner " << i;
    }
}

// The corners run top-left, top-right, bottom-right, bottom-left of the picture as seen before any
// flip, so a flip shows up as exchanged coordinates.
struct QuadCase {
    const char* name;
    std::int32_t flags;
    TVec2 origin;
    TRect source;
    float scale;
    TVec2 corners[4];
};

} // namespace

TEST(DrawSpecTest, NewSpecAndParentComposition) {
    const TDrawSpec spec = MakeDrawSpec(10, 20, 0.5f, 2.0f, kDrawFlipH | kDrawOrigin);
    EXPECT_FLOAT_EQ(spec.matrix.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(spec.matrix.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(spec.matrix.m[2][0], 10.0f);
    EXPECT_FLOAT_EQ(spec.matrix.m[2][1], 20.0f);
    EXPECT_FLOAT_EQ(spec.alpha, 0.5f);
    EXPECT_FLOAT_EQ(spec.color.a, 1.0f);
    EXPECT_EQ(spec.blendMode, kDrawKeepBlend);
    EXPECT_EQ(spec.flags, kDrawFlipH | kDrawOrigin);

    // The alphas multiply, 0.5 * 0.5 = 0.25. Both specs flip horizontally, which cancels; only the
    // parent flips vertically, which stays. The parent's source rectangle bit describes its own
    // picture and must not reach the child.
    TDrawSpec parent = MakeDrawSpec(100, 0, 0.5f, 1.0f, kDrawFlipH | kDrawFlipV | kDrawSourceRect);
    parent.blendMode = 2;
    const TDrawSpec child = ComposeDrawSpec(spec, parent);
    // The child's transform first: (0, 0) -> (10, 20) -> (110, 20).
    const TVec2 p = Transform(TVec2(0, 0), child.matrix);
    EXPECT_FLOAT_EQ(p.x, 110.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
    EXPECT_FLOAT_EQ(child.alpha, 0.25f);
    // Flips cancel or add; the parent's other bits do not leak in.
    EXPECT_EQ(child.flags, kDrawFlipV | kDrawOrigin);
    // The child was made with kDrawKeepBlend, so it takes the parent's mode 2. A child with a mode
    // of its own, 4 below, keeps it.
    EXPECT_EQ(child.blendMode, 2);
    TDrawSpec own = spec;
    own.blendMode = 4;
    EXPECT_EQ(ComposeDrawSpec(own, parent).blendMode, 4);
}

TEST(TextureTest, QuadCornersTable) {
    auto texture = Blank40x20();
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetWidth(), 40);
    const QuadCase cases[] = {
        {"centred", 0, {}, {}, 1, {{80, 40}, {120, 40}, {120, 60}, {80, 60}}},
        {"origin zero", kDrawOrigin, {0, 0}, {}, 1, {{100, 50}, {140, 50}, {140, 70}, {100, 70}}},
        {"origin", kDrawOrigin, {10, 5}, {}, 1, {{90, 45}, {130, 45}, {130, 65}, {90, 65}}},
        {"scaled", 0, {}, {}, 2, {{60, 30}, {140, 30}, {140, 70}, {60, 70}}},
        {"flip h mirrors",
         kDrawOrigin | kDrawFlipH,
         {0, 0},
         {},
         1,
         {{100, 50}, {60, 50}, {60, 70}, {100, 70}}},
        {"flip h in place",
         kDrawOrigin | kDrawFlipH | kDrawFlipInPlace,
         {0, 0},
         {},
         1,
         {{140, 50}, {100, 50}, {100, 70}, {140, 70}}},
        {"flip v centred", kDrawFlipV, {}, {}, 1, {{80, 60}, {120, 60}, {120, 40}, {80, 40}}},
        {"flip v in place",
         kDrawOrigin | kDrawFlipV | kDrawFlipInPlace,
         {0, 0},
         {},
         1,
         {{100, 70}, {140, 70}, {140, 50}, {100, 50}}},
        {"source",
         kDrawOrigin | kDrawSourceRect,
         {0, 0},
         {10, 0, 30, 10},
         1,
         {{100, 50}, {120, 50}, {120, 60}, {100, 60}}},
        {"rotated source",
         kDrawOrigin | kDrawSourceRect | kDrawRotated,
         {0, 0},
         {0, 0, 10, 30},
         1,
         {{130, 50}, {130, 60}, {100, 60}, {100, 50}}},
    };
    // The cases draw at (100, 50). Centred, the 40x20 picture starts at (100 - 20, 50 - 10) = (80,
    // 40); at scale 2 it starts at (60, 30). An origin of (10, 5) is subtracted instead, giving
    // (90, 45). For the rotated source, a 10x30 rectangle is shown 30x10, and its first corner
    // lands at the top right, (130, 50).
    for (const QuadCase& c : cases) {
        TDrawSpec spec = MakeDrawSpec(100, 50, 1, c.scale, c.flags);
        spec.origin = c.origin;
        spec.source = c.source;
        TVec2 corners[4];
        texture->GetQuadCorners(spec, corners);
        ExpectCorners(corners, c.corners, c.name);
    }

    // The coordinates are fractions of the 40x20 texture: 10/40 and 5/20 for the top-left, 30/40
    // and 20/20 for the bottom-right.
    TDrawSpec spec = MakeDrawSpec(0, 0, 1, 1, kDrawSourceRect);
    spec.source = TRect(10, 5, 30, 20);
    TVec2 corners[4], uv[2];
    texture->GetQuadCorners(spec, corners, uv);
    EXPECT_FLOAT_EQ(uv[0].x, 0.25f);
    EXPECT_FLOAT_EQ(uv[0].y, 0.25f);
    EXPECT_FLOAT_EQ(uv[1].x, 0.75f);
    EXPECT_FLOAT_EQ(uv[1].y, 1.0f);
}

TEST(TextureTest, NoFlipCenterSwitchesEveryFlipToInPlace) {
    auto texture = Blank40x20();
    TTexture::SetNoFlipCenter();
    TVec2 corners[4];
    TDrawSpec spec = MakeDrawSpec(100, 50, 1, 1, kDrawOrigin | kDrawFlipH);
    texture->GetQuadCorners(spec, corners);
    // Switched back before the comparison, because the setting is static and would change the
    // flips in later tests of the same process.
    TTexture::SetNoFlipCenter(false);
    const TVec2 want[4] = {{140, 50}, {100, 50}, {100, 70}, {140, 70}};
    ExpectCorners(corners, want, "no flip center");
}

TEST(TextureTest, NullTextureIsTheRenderersPlaceholderAndDoesNothing) {
    const auto& null = TNullTexture::Create();
    ASSERT_TRUE(null);
    // Create hands out one shared object, so identity can be compared by pointer.
    EXPECT_EQ(null, TNullTexture::Create());
    EXPECT_EQ(PlaceholderTexture(), TTextureRef(null));
    EXPECT_EQ(null->GetWidth(), 0);
    EXPECT_EQ(null->GetHeight(), 0);
    EXPECT_TRUE(null->GetName().IsEmpty());
    EXPECT_TRUE(null->IsNoRotate());
    EXPECT_TRUE(null->IsKindOf(TTexture::GetClassId()));
    EXPECT_TRUE(null->IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(null->IsKindOf(TSurfaceTexture::GetClassId()));
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    EXPECT_FALSE(null->Lock(pixels, pitch, kLockRead));
    TTexCoordRect rect;
    EXPECT_FALSE(null->GetTexCoordRect(rect));
    null->Draw(MakeDrawSpec(0, 0, 1, 1, 0));
    EXPECT_FALSE(null->Save("x.png", 1.0f));
}

TEST(TextureTest, BlankTexturesHaveTheirOwnCacheKeys) {
    // Declared before the textures, so it is destroyed after them.
    TAssetManager manager;
    auto a = TTexture::Create(8, 8, true, kBlankPlain);
    auto b = TTexture::Create(8, 8, true, kBlankPlain);
    ASSERT_TRUE(a && b);
    const TString keyA = TextureCacheKey(a.get());
    const TString keyB = TextureCacheKey(b.get());
    EXPECT_NE(keyA, keyB);
    // The whole address, so two textures that share their low 32 bits still differ.
    char want[64];
    std::snprintf(want, sizeof want, "%llx:tex:r",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.get())));
    EXPECT_STREQ(keyA.c_str(), want);
    EXPECT_EQ(manager.Find(keyA), a);
    EXPECT_EQ(manager.Find(keyB), b);
    TTexture* rawA = a.get();
    // This drops the last owner. The lookup must then come back empty, which shows that the
    // manager does not keep a texture alive, while the entry for b is untouched.
    a.reset();
    EXPECT_FALSE(manager.Find(TextureCacheKey(rawA)));
    EXPECT_EQ(manager.Find(keyB), b);
}

TEST(TextureTest, ClassIdentity) {
    auto blank = Blank40x20();
    EXPECT_STREQ(blank->GetClassName(), "TSurfaceTexture");
    EXPECT_TRUE(blank->IsKindOf(TSurfaceTexture::GetClassId()));
    EXPECT_TRUE(blank->IsAsset(TTexture::GetClassId()));
    EXPECT_FALSE(blank->IsKindOf(TProxyTexture::GetClassId()));
    EXPECT_TRUE(KindCast<TSurfaceTexture>(static_cast<TTexture*>(blank.get())) != nullptr);
    // A set drops duplicates, so a size of five means that no two classes share an id.
    std::set<TClassId> ids = {TTexture::GetClassId(), TSurfaceTexture::GetClassId(),
                              TProxyTexture::GetClassId(), TNullTexture::GetClassId(), TAsset::TypeId()};
    EXPECT_EQ(ids.size(), 5u);
}
