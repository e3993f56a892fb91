/*
 * Draws the object kinds at two angles and measures the resulting pixels, so a sprite that is
 * cropped, nearly empty, blocky or pale at its outline fails. Measure reduces an RGBA buffer to
 * three figures, and the test holds them against limits. It also checks that names are unique,
 * usable in a layer name and found by lookup, and that equal arguments give equal bytes.
 */
#include "tools/mkcontent/objectart.h"
#include "tools/mkscene/scenewriter.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct Coverage {
    double solid = 0;      // share of pixels with alpha over half
    bool edgeClear = true; // nothing drawn on the sprite's border
    double darkRim = 0;    // share of the outermost solid pixels that are dark
};

// Expects w * h * 4 bytes. Rim pixels are solid ones with a direct neighbour at alpha 128 or less;
// border pixels are left out, so the neighbour lookups stay inside the buffer.
Coverage Measure(const std::vector<uint8_t>& rgba, int w, int h) {
    Coverage c;
    int solid = 0, rim = 0, darkRim = 0;
    auto alpha = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * w + x) * 4 + 3]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && p[3] > 8) c.edgeClear = false;
            if (p[3] <= 128) continue;
            ++solid;
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1 &&
                (alpha(x - 1, y) <= 128 || alpha(x + 1, y) <= 128 || alpha(x, y - 1) <= 128 ||
                 alpha(x, y + 1) <= 128)) {
                ++rim;
                // Dark means a channel sum under 270: 80, 90 and 95 make 265 and count.
                if (p[0] + p[1] + p[2] < 3 * 90) ++darkRim;
            }
        }
    c.solid = static_cast<double>(solid) / (w * h);
    // Without a rim the share is 0, which fails the test's lower limit instead of dividing by
    // zero.
    c.darkRim = rim ? static_cast<double>(darkRim) / rim : 0;
    return c;
}

} // namespace

TEST(ObjectArt, EveryKindDrawsWholeOutlinedAndRepeatable) {
    const auto& kinds = mkcontent::ObjectKinds();
    EXPECT_GE(kinds.size(), 20u);
    std::set<std::string> names;
    for (const mkcontent::ObjectKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(names.insert(kind.name).second);
        EXPECT_TRUE(mkscene::IsValidLayerName("PCK-" + kind.name));
        // Compares addresses: the lookup must return the list's own element, not an equal copy.
        EXPECT_EQ(mkcontent::FindObjectKind(kind.name), &kind);
        for (double angle : {0.0, -1.5}) {
            mkcontent::Canvas sprite = mkcontent::DrawObject(kind, 90, angle, 42);
            std::vector<uint8_t> rgba = sprite.toRgba8();
            Coverage c = Measure(rgba, sprite.width(), sprite.height());
            // The sprite holds the whole object (a transform slip crops it), is
            // neither a speck nor a block, and reads against any background.
            EXPECT_TRUE(c.edgeClear) << angle;
            EXPECT_GT(c.solid, 0.08) << angle;
            EXPECT_LT(c.solid, 0.9) << angle;
            EXPECT_GT(c.darkRim, 0.6) << angle;
            if (angle == 0) {
                EXPECT_LE(std::max(sprite.width(), sprite.height()),
                          90 + 2 * mkcontent::ObjectPainter::kMargin + 1);
            }
        }
        EXPECT_EQ(mkcontent::DrawObject(kind, 70, 0.2, 7).toRgba8(),
                  mkcontent::DrawObject(kind, 70, 0.2, 7).toRgba8());
    }
    EXPECT_EQ(mkcontent::FindObjectKind("no_such_thing"), nullptr);
}
