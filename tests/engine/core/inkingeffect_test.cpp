#include "engine/core/inkingeffect.h"
#include "engine/core/toonshadingeffect.h"
#include "tests/engine/core/spherefixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

class InkingPixelTest : public testing::EffectPixelTest {
protected:
    static bool IsInk(std::uint32_t p) {
        return testing::Channel(p, 16) > 200 && testing::Channel(p, 8) < 60 && testing::Channel(p, 0) < 60;
    }

    // Ink within the disc of the radius around the middle of the target.
    static bool InkInside(const port::gfx::Image& image, int radius) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if ((x - 32) * (x - 32) + (y - 24) * (y - 24) <= radius * radius && IsInk(At(image, x, y)))
                    return true;
        return false;
    }

    // Directions (of eight, between the axes) along which ink lies between 13
    // and 20 pixels out. Where two outline segments meet (on the axes here) the
    // ink may have a notch a pixel wide.
    static int InkedDirections(const port::gfx::Image& image) {
        int inked = 0;
        for (int k = 0; k < 8; ++k) {
            const float angle = (float(k) + 0.5f) * 0.785398f;
            for (int r = 13; r <= 20; ++r) {
                const int x = 32 + int(std::lround(float(r) * std::cos(angle)));
                const int y = 24 + int(std::lround(float(r) * std::sin(angle)));
                if (IsInk(At(image, x, y))) {
                    ++inked;
                    break;
                }
            }
        }
        return inked;
    }
};

std::shared_ptr<TInkingEffect> RedInk() {
    auto ink = std::make_shared<TInkingEffect>();
    ink->SetInkColor(TColor(1, 0, 0, 1));
    return ink;
}

TEST_F(InkingPixelTest, ShadedSphereGetsAnOutlineAndNoInkInside) {
    auto shaded = std::make_shared<T3dEffect>();
    TMaterial material;
    material.emissive = TColor(0, 0.5f, 0, 1);
    shaded->SetMaterial(material);
    shaded->SetBlendMode(kBlendNone);
    shaded->SetNextPass(RedInk());

    const port::gfx::Image image = DrawSphere(shaded);
    EXPECT_NEAR(Green(At(image, 32, 24)), 128, 2) << "the first pass shades the sphere";
    EXPECT_FALSE(InkInside(image, 11));
    EXPECT_EQ(InkedDirections(image), 8);
    EXPECT_FALSE(IsInk(At(image, 2, 2)));
}

TEST_F(InkingPixelTest, InkingAloneDrawsOnlyOutlinesOfNormalMeshes) {
    const port::gfx::Image lit = DrawSphere(RedInk());
    EXPECT_EQ(At(lit, 32, 24) & 0xFFFFFF, 0u) << "the geometry itself is not drawn";
    EXPECT_EQ(InkedDirections(lit), 8);

    // Colour-uv vertices carry no normals to find an outline by: nothing is drawn.
    const port::gfx::Image coloured = DrawSphere(RedInk(), true);
    int drawn = 0;
    for (std::uint32_t p : coloured.pixels)
        drawn += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(drawn, 0);
}

} // namespace
} // namespace ZB50
