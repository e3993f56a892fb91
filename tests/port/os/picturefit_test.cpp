/*
 * Checks how a picture is scaled and centred in a drawable, and how pointer positions are carried
 * between the two. One table of sizes feeds both the placement test and the round trip of points.
 * The last test replaces the drawable's size through a process-wide override, which it must clear
 * again.
 */
#include "port/os/picturefit.h"

#include <gtest/gtest.h>

namespace port::os {
namespace {

struct FitCase {
    const char* what;
    int pictureWidth, pictureHeight, drawableWidth, drawableHeight;
    int x, y, width, height;
};

// The smaller of the two scales wins: 1024x768 on 1280x1024 takes 1.25, giving 1280x960, and the
// 64 rows left over split into bars of 32. In the last two rows rounding must leave no thin bar:
// 819 * 1.25 is 1023.75, and 1024 is expected.
const FitCase kFitCases[] = {
    {"4:3 game on 5:4 desktop: bars top and bottom", 1024, 768, 1280, 1024, 0, 32, 1280, 960},
    {"4:3 game on 16:9 desktop: bars left and right", 1024, 768, 1920, 1080, 240, 0, 1440, 1080},
    {"same size: untouched", 1024, 768, 1024, 768, 0, 0, 1024, 768},
    {"window made smaller than the picture", 1024, 768, 512, 384, 0, 0, 512, 384},
    {"letterboxed back buffer on 16:9 fills it", 1365, 768, 1920, 1080, 0, 0, 1920, 1080},
    {"letterboxed back buffer on 5:4 fills it", 1024, 819, 1280, 1024, 0, 0, 1280, 1024},
};

TEST(PictureFitTest, WholePictureScaledToFitAndCentred) {
    for (const FitCase& c : kFitCases) {
        const PictureFit fit(c.pictureWidth, c.pictureHeight, c.drawableWidth, c.drawableHeight);
        EXPECT_EQ(fit.X(), c.x) << c.what;
        EXPECT_EQ(fit.Y(), c.y) << c.what;
        EXPECT_EQ(fit.Width(), c.width) << c.what;
        EXPECT_EQ(fit.Height(), c.height) << c.what;
    }
}

TEST(PictureFitTest, PointerMapsBothWaysAndBarsHitNothing) {
    for (const FitCase& c : kFitCases) {
        const PictureFit fit(c.pictureWidth, c.pictureHeight, c.drawableWidth, c.drawableHeight);
        if (fit.Width() < c.pictureWidth) continue; // shrunk: several picture pixels share one
        // The last column and row are included because an off-by-one in scaling shows there first.
        const int points[][2] = {{0, 0},
                                 {c.pictureWidth - 1, c.pictureHeight - 1},
                                 {c.pictureWidth / 2, c.pictureHeight / 3},
                                 {c.pictureWidth - 1, 0}};
        for (const auto& p : points) {
            int dx = 0, dy = 0, px = 0, py = 0;
            fit.ToDrawable(p[0], p[1], dx, dy);
            EXPECT_GE(dx, fit.X()) << c.what;
            EXPECT_LT(dx, fit.X() + fit.Width()) << c.what;
            EXPECT_GE(dy, fit.Y()) << c.what;
            EXPECT_LT(dy, fit.Y() + fit.Height()) << c.what;
            fit.ToPicture(dx, dy, px, py);
            EXPECT_EQ(px, p[0]) << c.what;
            EXPECT_EQ(py, p[1]) << c.what;
        }
    }

    // The desktop's centre is the game's centre; a click on a bar lands off the picture.
    int px = 0, py = 0;
    // The scale is 1.25 with 32 rows of bar, so y 512 maps to (512 - 32) / 1.25 = 384. Positions
    // on a bar are not clamped to the edge: y 10 comes out negative.
    const PictureFit tall(1024, 768, 1280, 1024);
    tall.ToPicture(640, 512, px, py);
    EXPECT_EQ(px, 512);
    EXPECT_EQ(py, 384);
    tall.ToPicture(640, 10, px, py);
    EXPECT_LT(py, 0);
    tall.ToPicture(640, 1010, px, py);
    EXPECT_GE(py, 768);

    const PictureFit wide(1024, 768, 1920, 1080);
    wide.ToPicture(100, 540, px, py);
    EXPECT_LT(px, 0);
    wide.ToPicture(1900, 540, px, py);
    EXPECT_GE(px, 1024);
    wide.ToPicture(240 + 1440 - 1, 1079, px, py);
    EXPECT_EQ(px, 1023);
    EXPECT_EQ(py, 767);

    // No device yet, or a bad size: positions pass through.
    const PictureFit none;
    EXPECT_TRUE(none.IsIdentity());
    none.ToPicture(-5, 7, px, py);
    EXPECT_EQ(px, -5);
    EXPECT_EQ(py, 7);
}

TEST(PictureFitTest, DrawableSizeCanBeFaked) {
    SetDrawableSizeOverride(1280, 1024);
    int w = 0, h = 0;
    GetDrawableSize(nullptr, w, h);
    EXPECT_TRUE(HasDrawableSizeOverride());
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    SetDrawableSizeOverride(0, 0);
    EXPECT_FALSE(HasDrawableSizeOverride());
    // w and h still hold the faked size, so the zeros show that the call writes both.
    GetDrawableSize(nullptr, w, h);
    EXPECT_EQ(w, 0) << "no window, no surface";
    EXPECT_EQ(h, 0);
}

} // namespace
} // namespace port::os
