/*
 * Tests textures that live on the device, first with real pixels on OpenGL and then on a recording
 * device that counts calls. The pixel tests paint a texture through a lock with a colour that
 * encodes its coordinates, draw it or read it back, and compare position by position. The loss
 * tests keep to a fixed order: lost event, purge, device reset, reset and restored events, then
 * RestoreAll. The recording tests cover draws that are skipped and locks that are refused.
 */
#include "engine/graphics/dxtexturedata.h"
#include "tests/support/texturefixture.h"
#include "engine/graphics/rendererimpl.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::testing;

namespace {

class GlTextureTest : public TextureFiles<GlRendererTest> {
protected:
    // The device loss the window framework goes through around a display change.
    void LoseAndRestoreDevice() {
        // The order matters: the renderer hears of the loss before the device is gone, the purge
        // comes before Reset, and RestoreAll comes last, when the renderer has a working device
        // again for the textures to be rebuilt on.
        impl->HandleDeviceEvent(kDeviceLost);
        device_->SimulateLoss();
        manager->PurgeExpired();
        ASSERT_EQ(device_->Reset({kW, kH}), port::gfx::result::kOk);
        impl->HandleDeviceEvent(kDeviceReset);
        impl->HandleDeviceEvent(kDeviceRestored);
        manager->RestoreAll();
    }
    // Sets each pixel of the texture, as a write-all lock calls for. The pitch counts pixels and
    // not bytes, since it is added to a 32-bit pointer.
    static void Paint(TTexture& t, const PixelFn& pixel) {
        std::uint32_t* p = nullptr;
        int pitch = 0;
        ASSERT_TRUE(t.Lock(p, pitch, kLockWriteAll));
        for (int y = 0; y < t.GetHeight(); ++y)
            for (int x = 0; x < t.GetWidth(); ++x)
                p[y * pitch + x] = pixel(x, y);
        t.Unlock();
    }
    // Draws the texture's top-left at (x, y) in a fresh frame and reads the frame back.
    port::gfx::Image DrawAt(TTexture& t, float x, float y, std::int32_t flags = 0) {
        BeginFrame(0xFF000000);
        EXPECT_TRUE(renderer->Begin2d());
        // Without kDrawOrigin the spec would place the texture by its centre, and the pixel
        // positions the tests compare would be off by half its size.
        TDrawSpec spec = MakeDrawSpec(x, y, 1, 1, flags | kDrawOrigin);
        t.Draw(spec);
        renderer->End2d();
        renderer->EndDraw();
        return ReadBack();
    }
};

// Puts the position into the colour: 40 per column in red, 40 per row in green. Pixel (3, 2) is
// 0xFF785020, so a shift or a swap of x and y shows at once. Coordinates may go up to 6, as 7 * 40
// = 280 would no longer fit its byte.
std::uint32_t Opaque(int x, int y) {
    return 0xFF000000u | std::uint32_t(x * 40) << 16 | std::uint32_t(y * 40) << 8 | 0x20u;
}

} // namespace

TEST_F(GlTextureTest, OneToOneDrawReproducesTheTexture) {
    auto t = TTexture::Create(5, 3, false, kBlankPlain);
    ASSERT_TRUE(t);
    Paint(*t, Opaque);
    const port::gfx::Image image = DrawAt(*t, 10, 20);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(image, 10 + x, 20 + y), Opaque(x, y)) << x << "," << y;
    // The columns just right and left of the five drawn ones keep the background, so the quad was
    // neither stretched nor smeared.
    EXPECT_EQ(At(image, 15, 20), 0xFF000000u);
    EXPECT_EQ(At(image, 9, 20), 0xFF000000u);
}

TEST_F(GlTextureTest, ProxiesDrawTheirRectangleOfThePageRotatedToo) {
    // A 3x2 picture stored twice in an 8x8 page: upright at (1, 1) and turned a
    // quarter at (5, 1), where stored (sx, sy) holds picture (2 - sy, sx).
    auto page = TSurfaceTexture::CreateBlank(8, 8, false, kBlankPlain, false, true);
    ASSERT_TRUE(page);
    Paint(*page, [](int x, int y) -> std::uint32_t {
        if (x >= 1 && x < 4 && y >= 1 && y < 3) return Opaque(x - 1, y - 1);
        // Traced for two corners: page pixel (5, 1) holds picture (2, 0), and page pixel (6, 3)
        // holds picture (0, 1).
        if (x >= 5 && x < 7 && y >= 1 && y < 4) return Opaque(2 - (y - 1), x - 5);
        // Blue fills the page around both copies, so a draw that samples beyond its rectangle
        // shows a colour the picture does not have.
        return 0xFF0000FFu;
    });
    auto upright = TProxyTexture::Create("upright", page, TRect(1, 1, 4, 3), false);
    auto turned = TProxyTexture::Create("turned?norotate", page, TRect(5, 1, 7, 4), true);
    ASSERT_TRUE(upright && turned);
    // The size is that of the picture and not of the stored rectangle, which is 2 wide and 3 high.
    EXPECT_EQ(turned->GetWidth(), 3);
    EXPECT_EQ(turned->GetHeight(), 2);
    EXPECT_TRUE(turned->IsRotated());
    EXPECT_TRUE(turned->IsNoRotate());
    EXPECT_FALSE(upright->IsNoRotate());
    EXPECT_EQ(manager->Find("upright"), upright);

    for (auto* proxy : {upright.get(), turned.get()}) {
        const port::gfx::Image image = DrawAt(*proxy, 20, 10);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(At(image, 20 + x, 10 + y), Opaque(x, y))
                    << proxy->GetName().c_str() << " " << x << "," << y;
        EXPECT_EQ(At(image, 23, 10), 0xFF000000u);
    }

    // A source rectangle of the proxy: the picture's right column only.
    for (auto* proxy : {upright.get(), turned.get()}) {
        BeginFrame(0xFF000000);
        ASSERT_TRUE(renderer->Begin2d());
        TDrawSpec spec = MakeDrawSpec(30, 30, 1, 1, kDrawOrigin | kDrawSourceRect);
        spec.source = proxy->IsRotated() ? TRect(0, 2, 2, 3) : TRect(2, 0, 3, 2);
        proxy->Draw(spec);
        renderer->End2d();
        renderer->EndDraw();
        const port::gfx::Image image = ReadBack();
        if (!proxy->IsRotated()) {
            EXPECT_EQ(At(image, 30, 30), Opaque(2, 0));
            EXPECT_EQ(At(image, 30, 31), Opaque(2, 1));
        }
        EXPECT_NE(At(image, 30, 30), 0xFF000000u) << proxy->GetName().c_str();
    }
}

// Sends four kinds of texture through one loss: a painted blank, a render target, a file texture
// that keeps a copy of its surface, and one that reloads its file. They get their pixels back in
// different ways, so each is checked by itself.
TEST_F(GlTextureTest, DeviceLossRecreatesBlanksAndKeptSurfacesWithTheirPixels) {
    WriteJpeg2000("kept.jp2", 4, 4, Opaque);
    WritePng("file.png", 4, 4, false, Opaque);
    auto blank = TTexture::Create(4, 4, true, kBlankPlain);
    auto target = TTexture::Create(8, 8, true, kBlankRenderTarget);
    auto kept = TSurfaceTexture::GetOrLoad("kept.jp2", true);
    auto file = TSurfaceTexture::GetOrLoad("file.png", true);
    ASSERT_TRUE(blank && target && kept && file);
    Paint(*blank, Opaque);
    // The load has to set this flag by itself; the recovery of this texture without its file
    // depends on it.
    EXPECT_TRUE(kept->GetData()->flags & kTexKeepSurface);
    EXPECT_EQ(TexturePixel(*kept, 3, 2), Opaque(3, 2));
    auto* surface = KindCast<TSurfaceTexture>(blank.get());
    ASSERT_TRUE(surface);
    const auto before = surface->GetDeviceTexture();
    ASSERT_TRUE(before);

    // The JPEG 2000 file is gone: its pixels can only come from the kept copy.
    std::filesystem::remove(root / "assets" / "kept.jp2");
    Rescan();
    impl->HandleDeviceEvent(kDeviceLost);
    device_->SimulateLoss();
    manager->PurgeExpired();
    // By now the blank's pixels must already have been copied, since its device texture is gone
    // and no file stands behind it.
    EXPECT_FALSE(surface->GetDeviceTexture());
    EXPECT_FALSE(kept->GetDeviceTexture());
    ASSERT_EQ(device_->Reset({kW, kH}), port::gfx::result::kOk);
    impl->HandleDeviceEvent(kDeviceReset);
    impl->HandleDeviceEvent(kDeviceRestored);
    manager->RestoreAll();

    ASSERT_TRUE(surface->GetDeviceTexture());
    EXPECT_NE(surface->GetDeviceTexture(), before);
    // Painted once by its owner, who cannot know to paint it again.
    EXPECT_EQ(TexturePixel(*blank, 1, 1), Opaque(1, 1));
    EXPECT_EQ(TexturePixel(*blank, 3, 3), Opaque(3, 3));
    EXPECT_TRUE(surface->GetData()->keptPixels.empty()); // the copy lived only through the loss
    LoseAndRestoreDevice();                              // and a second switch keeps them too
    EXPECT_EQ(TexturePixel(*blank, 2, 3), Opaque(2, 3));
    ASSERT_TRUE(KindCast<TSurfaceTexture>(target.get())->GetDeviceTexture());
    ASSERT_TRUE(kept->GetDeviceTexture());
    EXPECT_EQ(TexturePixel(*kept, 3, 2), Opaque(3, 2));
    // The PNG texture reloads its file; drawing it waits for that.
    const port::gfx::Image image = DrawAt(*file, 0, 0);
    EXPECT_EQ(file->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(At(image, 2, 1), Opaque(2, 1));
}

// Colour gets into a render target through the renderer, as a write lock on it is refused: filling
// with red reads back as 0xFFFF0000, and Fill then clears it to 0.
TEST_F(GlTextureTest, RenderTargetsLockReadOnlyAndFillThroughTheRenderer) {
    auto target = TTexture::Create(8, 8, true, kBlankRenderTarget);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->IsRenderTarget());
    ASSERT_TRUE(renderer->BeginRenderTarget(target));
    renderer->FillRect(TRect(0, 0, 8, 8), TColor(1, 0, 0, 1));
    renderer->EndRenderTarget();
    std::uint32_t* p = nullptr;
    int pitch = 0;
    EXPECT_FALSE(target->Lock(p, pitch, kLockWriteAll));
    EXPECT_EQ(TexturePixel(*target, 4, 4), 0xFFFF0000u);
    target->Fill();
    EXPECT_EQ(TexturePixel(*target, 4, 4), 0u);
}

TEST_F(GlTextureTest, CopyToClipsAndRefusesItself) {
    auto source = TTexture::Create(4, 4, true, kBlankPlain);
    auto target = TTexture::Create(6, 6, true, kBlankPlain);
    ASSERT_TRUE(source && target);
    Paint(*source, Opaque);
    // Target (x, y) receives source (x + 1, y - 4), and only rows 4 and 5 of the six are reached.
    // Target (2, 5) gets source (3, 1), while column 3 would need source column 4, which does not
    // exist, and stays 0.
    source->CopyTo(-1, 4, nullptr, target.get());
    // Source column 1 lands at x 0; rows past the target's bottom are cut off.
    EXPECT_EQ(TexturePixel(*target, 0, 4), Opaque(1, 0));
    EXPECT_EQ(TexturePixel(*target, 2, 5), Opaque(3, 1));
    EXPECT_EQ(TexturePixel(*target, 3, 5), 0u);
    EXPECT_EQ(TexturePixel(*target, 0, 3), 0u);

    const TRect part(2, 2, 4, 4);
    // Had the copy gone ahead, pixel (0, 0) would now hold the colour of (2, 2). The refusal must
    // also leave a line in the log.
    source->CopyTo(0, 0, &part, source.get());
    EXPECT_EQ(TexturePixel(*source, 0, 0), Opaque(0, 0));
    EXPECT_NE(LogText().find("cannot be copied into itself"), std::string::npos);

    // A locked target cannot be locked again: nothing is copied.
    std::uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(target->Lock(p, pitch, kLockRead));
    EXPECT_TRUE(target->IsLocked());
    auto other = TTexture::Create(2, 2, true, kBlankPlain);
    target->Unlock();
    Paint(*other, [](int, int) { return 0xFFFFFFFFu; });
    // This open lock makes the copy's own lock on the target fail, so pixel (0, 0) stays 0. The
    // same copy after Unlock succeeds, which shows that the lock was the only obstacle.
    ASSERT_TRUE(target->Lock(p, pitch, kLockRead));
    other->CopyTo(0, 0, nullptr, target.get());
    target->Unlock();
    EXPECT_EQ(TexturePixel(*target, 0, 0), 0u);
    other->CopyTo(0, 0, nullptr, target.get());
    EXPECT_EQ(TexturePixel(*target, 0, 0), 0xFFFFFFFFu);
}

namespace {

class SurfaceTextureDrawTest : public RecordingRendererTest {
protected:
    // Draws in a frame and answers how many draw calls reached the device.
    template <class F> std::size_t DrawsOf(F draw) {
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        // Cleared after Begin2d, so nothing sent by the set-up is counted. The count is taken
        // after EndDraw and so includes draws sent while the block and the frame are closed.
        device->ClearCalls();
        draw();
        renderer->End2d();
        renderer->EndDraw();
        return Draws();
    }
};

} // namespace

TEST_F(SurfaceTextureDrawTest, DrawsOnlyInside2dAndPutsTheBlendModeBack) {
    auto t = TTexture::Create(8, 8, true, kBlankPlain);
    ASSERT_TRUE(t);
    t->DrawSprite(10, 10, 1, 1, 0, 0); // no frame, no 2D block
    EXPECT_EQ(Draws(), 0u);
    auto effect = renderer->GetBasicEffect();
    const std::int32_t before = effect->GetBlendMode();
    EXPECT_EQ(DrawsOf([&] {
                  TDrawSpec spec = MakeDrawSpec(10, 10, 1, 1, 0);
                  // The spec's mode holds for this one draw. Afterwards the effect must be back at
                  // the mode it had before, or later draws through the same effect would come out
                  // additive.
                  spec.blendMode = kBlendAdditive;
                  t->Draw(spec);
                  EXPECT_EQ(effect->GetTexture(), TTextureRef(t));
              }),
              1u);
    EXPECT_EQ(effect->GetBlendMode(), before);
}

TEST_F(SurfaceTextureDrawTest, SoftwareCullingSkipsQuadsWhollyOutsideTheClip) {
    SetSetting("softwaretextureculling", "1");
    // Draw settings are remembered, so they have to be forgotten before the new value takes
    // effect. The same call at the end keeps culling from staying on for the tests that follow.
    TTexture::ForgetDrawSettings();
    auto t = TTexture::Create(8, 8, true, kBlankPlain);
    ASSERT_TRUE(t);
    const TRect clip(100, 100, 200, 200);
    // Centred on (50, 50), the 8 by 8 quad covers 46 to 54 and stays clear of a clip that begins
    // at 100.
    EXPECT_EQ(DrawsOf([&] {
                  renderer->SetClipRect(clip);
                  t->DrawSprite(50, 50, 1, 1, 0, 0);
              }),
              0u);
    // A quad touching the clip's edge is drawn.
    EXPECT_EQ(DrawsOf([&] {
                  renderer->SetClipRect(clip);
                  // Centred on x 96 the quad covers 92 to 100, so its right edge just equals the
                  // clip's left edge, and that must still count as touching.
                  t->DrawSprite(96, 150, 1, 1, 0, 0);
              }),
              1u);
    ClearSettings();
    TTexture::ForgetDrawSettings();
}

TEST_F(SurfaceTextureDrawTest, LocksAreSingleAndRenderTargetsReadOnly) {
    auto t = TTexture::Create(4, 4, true, kBlankPlain);
    auto target = TTexture::Create(4, 4, true, kBlankRenderTarget);
    ASSERT_TRUE(t && target);
    std::uint32_t* p = nullptr;
    int pitch = 0;
    // One lock at a time: while this one is open, even a read lock is refused. After Unlock the
    // refusals come from elsewhere: from a mode that is not known, and from a render target asked
    // for write access.
    ASSERT_TRUE(t->Lock(p, pitch, kLockWritePart));
    std::uint32_t* q = nullptr;
    EXPECT_FALSE(t->Lock(q, pitch, kLockRead));
    t->Unlock();
    EXPECT_FALSE(t->IsLocked());
    EXPECT_FALSE(t->Lock(q, pitch, 7));
    EXPECT_FALSE(target->Lock(q, pitch, kLockWritePart));
    // A refused device lock leaves the texture unlocked.
    device->Refuse("LockRect", port::gfx::result::kInvalidCall, 1);
    EXPECT_FALSE(t->Lock(q, pitch, kLockRead));
    EXPECT_FALSE(t->IsLocked());
    // A copy whose source lock fails copies nothing and holds nothing.
    auto other = TTexture::Create(4, 4, true, kBlankPlain);
    // The refusal is for one LockRect call, which the copy spends on its source. It must then give
    // up without leaving either texture locked.
    device->Refuse("LockRect", port::gfx::result::kInvalidCall, 1);
    t->CopyTo(0, 0, nullptr, other.get());
    EXPECT_FALSE(t->IsLocked());
    EXPECT_FALSE(other->IsLocked());
    // A fresh lock on the target shows that the failed copy left nothing behind and that the
    // device accepts locks again.
    ASSERT_TRUE(other->Lock(q, pitch, kLockRead));
    other->Unlock();
}
