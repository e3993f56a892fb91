/*
 * Renders a sphere with the toon shading effect and counts pixels to see that its brightness falls
 * into two flat bands, not a gradient. TwoBandToon prepares the ramp, base texture, light and
 * material; DrawSphere, from the fixture, draws the sphere and reads the picture back.
 */
#include "engine/core/toonshadingeffect.h"
#include "tests/engine/core/spherefixture.h"
#include "engine/graphics/rendererimpl.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

class ToonPixelTest : public testing::EffectPixelTest {
protected:
    void SetUp() override {
        EffectPixelTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it uses device_ and impl.
        if (IsSkipped()) return;
        if (device_->GetCaps().pixelShaderVersion == 0 || !impl->HasNormalizationCubeMap())
            GTEST_SKIP() << "no toon path";
    }
};

// Two shades split a quarter of the way along the ramp, a white base, one light
// shining from the left.
std::shared_ptr<TToonShadingEffect> TwoBandToon(port::gfx::Device& device, TRenderer& renderer) {
    auto ramp = testing::SurfaceTexture::Make(device, 16, 16);
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    // pitch counts pixels here, since it steps a 32-bit pointer. Four of the 16 columns are dark,
    // which puts the split at 0.25.
    if (ramp->Lock(pixels, pitch, kLockWriteAll)) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels[y * pitch + x] = x < 4 ? 0xFF404040u : 0xFFC0C0C0u;
        ramp->Unlock();
    }
    auto base = testing::SurfaceTexture::Make(device, 2, 2);
    base->FillWith(0xFFFFFFFFu);
    TLight light;
    light.direction = TVec3(1, 0, 0);
    light.diffuse = TColor(1, 1, 1, 1);
    renderer.SetLight(0, &light);

    auto toon = std::make_shared<TToonShadingEffect>();
    toon->SetShadingTexture(ramp);
    toon->SetTexture(base);
    TMaterial material;
    material.diffuse = TColor(1, 1, 1, 1);
    toon->SetMaterial(material);
    toon->SetBlendMode(kBlendNone);
    return toon;
}

TEST_F(ToonPixelTest, SphereShowsTwoFlatBands) {
    const port::gfx::Image image = DrawSphere(TwoBandToon(*device_, *renderer));
    int dark = 0, bright = 0, other = 0;
    for (int y = 24 - 13; y <= 24 + 13; ++y)
        for (int x = 32 - 13; x <= 32 + 13; ++x) {
            // Pixels beyond radius 13 are left out, which keeps the sphere's edge, about 16 pixels
            // from the centre, out of the count.
            if ((x - 32) * (x - 32) + (y - 24) * (y - 24) > 13 * 13) continue;
            const int g = Green(At(image, x, y));
            if (std::abs(g - 0x40) <= 6)
                ++dark;
            else if (std::abs(g - 0xC0) <= 6)
                ++bright;
            else
                ++other;
        }
    const int all = dark + bright + other;
    EXPECT_GT(dark, all * 4 / 10);
    EXPECT_GT(bright, all * 2 / 10);
    EXPECT_LT(other, all / 10) << "only the seam between the bands is in between";
    EXPECT_NEAR(Green(At(image, 32 - 12, 24)), 0xC0, 6) << "facing the light";
    EXPECT_NEAR(Green(At(image, 32 + 12, 24)), 0x40, 6) << "facing away";
    EXPECT_EQ(At(image, 2, 2) & 0xFFFFFF, 0u);
}

} // namespace
} // namespace ZB50
