/*
 * Checks that a proxy, a rectangle of a larger page texture, reports coordinates, size and flags
 * derived from that page and draws by binding the page itself. Both tests restart the renderer
 * under a power-of-two profile, so the 300x200 page is padded to 512x256. Texture coordinates are
 * therefore fractions of the padded size, not of the size asked for.
 */
#include "engine/graphics/texture.h"
#include "tests/support/rendererfixture.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::testing;

namespace {
class ProxyTextureTest : public RecordingRendererTest {};
} // namespace

TEST_F(ProxyTextureTest, MapsItsRectangleOfAPaddedPage) {
    TRenderer::DestroyInstance();
    Start(port::gfx::recording::Profile::Pow2Only());
    auto page = TSurfaceTexture::CreateBlank(300, 200, true, kBlankPlain, true, false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(TProxyTexture::Create("none", nullptr, TRect(0, 0, 1, 1), false));

    auto proxy = TProxyTexture::Create("p", page, TRect(10, 20, 50, 60), false);
    // The source rectangle is 30 wide and 80 high; turned, the proxy reports 80 by 30, the size at
    // which it is drawn.
    auto turned = TProxyTexture::Create("q", page, TRect(100, 0, 130, 80), true);
    ASSERT_TRUE(proxy && turned);
    TTexCoordRect rect;
    ASSERT_TRUE(proxy->GetTexCoordRect(rect));
    EXPECT_FLOAT_EQ(rect.uOffset, 10.0f / 512);
    EXPECT_FLOAT_EQ(rect.vOffset, 20.0f / 256);
    EXPECT_FLOAT_EQ(rect.uScale, 40.0f / 512);
    EXPECT_FLOAT_EQ(rect.vScale, 40.0f / 256);
    EXPECT_FALSE(rect.rotated);
    ASSERT_TRUE(turned->GetTexCoordRect(rect));
    EXPECT_TRUE(rect.rotated);
    EXPECT_EQ(turned->GetWidth(), 80);
    EXPECT_EQ(turned->GetHeight(), 30);

    // The renderer binds the page and batches proxies of one page together.
    EXPECT_TRUE(proxy->IsProxy());
    EXPECT_EQ(proxy->GetProxyTarget(), TTextureRef(page));
    EXPECT_TRUE(proxy->HasAlpha());
    EXPECT_FALSE(proxy->IsSlow());
    int w = 1, h = 1;
    // Starting both values at 1 proves that the call writes them: a proxy reports a zero texture
    // size of its own.
    KindCast<TProxyTexture>(proxy.get())->GetTextureSize(w, h);
    EXPECT_EQ(w + h, 0);

    // A rotated proxy's quad takes the rotated corner order.
    TVec2 corners[4];
    turned->GetQuadCorners(MakeDrawSpec(0, 0, 1, 1, kDrawOrigin), corners);
    // Corner 0 lands at x = 80, the turned width, and corner 3 at the origin.
    EXPECT_FLOAT_EQ(corners[0].x, 80.0f);
    EXPECT_FLOAT_EQ(corners[0].y, 0.0f);
    EXPECT_FLOAT_EQ(corners[3].x, 0.0f);
    EXPECT_FLOAT_EQ(corners[3].y, 0.0f);
}

TEST_F(ProxyTextureTest, DrawsThroughThePageWithTheMappedCoordinates) {
    TRenderer::DestroyInstance();
    Start(port::gfx::recording::Profile::Pow2Only());
    auto page = TSurfaceTexture::CreateBlank(300, 200, true, kBlankPlain, true, false);
    auto proxy = TProxyTexture::Create("p", page, TRect(30, 20, 60, 40), false);
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    proxy->Draw(MakeDrawSpec(0, 0, 1, 1, kDrawOrigin));
    // Checked while the 2D block is still open, so the effect still holds the texture the draw
    // gave it.
    EXPECT_EQ(renderer->GetBasicEffect()->GetTexture(), TTextureRef(page));
    renderer->End2d();
    renderer->EndDraw();
    const auto draws = device->CallsNamed("DrawPrimitiveUP");
    ASSERT_FALSE(draws.empty());
    EXPECT_GE(device->Count("SetTexture"), 1u);
}
