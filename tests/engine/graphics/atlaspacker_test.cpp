/*
 * Fixed cases pin down exact rectangles and array order, then come malformed input, extreme
 * coordinates and random sets checked against general rules. Each test owns its images through
 * unique_ptr and hands PackAtlasRectangles a separate array of raw pointers. The packer writes
 * positions into the images and reorders that array, placed images first; its return value tells
 * where they end. CompareAtlasImages, the size ordering, is also tested by itself.
 */
#include "engine/graphics/atlaspacker.h"
#include "engine/platform/log.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using test::LogCapture;

// Sets only the right and bottom edges, so the size is w by h with the top left corner at 0,0.
// That is also the rectangle the tests expect of an image that was not placed.
std::unique_ptr<TImageInfo> Image(int32_t w, int32_t h, bool noRotate = false) {
    auto image = std::make_unique<TImageInfo>();
    image->right = w;
    image->bottom = h;
    image->noRotate = noRotate;
    return image;
}

// The packer reorders this copy while the owning vector keeps creation order, so owned[i] still
// names the same image after packing. The pointers are valid only as long as the owning vector
// keeps its images.
std::vector<TImageInfo*> Pointers(const std::vector<std::unique_ptr<TImageInfo>>& owned) {
    std::vector<TImageInfo*> out;
    for (const auto& image : owned)
        out.push_back(image.get());
    return out;
}

::testing::AssertionResult RectIs(const TImageInfo& image, TRect r) {
    // Returning an AssertionResult lets EXPECT_TRUE print both rectangles on failure, not just
    // "false".
    if (image.left == r.left && image.top == r.top && image.right == r.right && image.bottom == r.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << image.left << "," << image.top << "," << image.right << "," << image.bottom
           << ") want (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(PackAtlasRectangles, PlacesOneImageByItsCutsAndTurns) {
    struct Case {
        const char* what;
        TRect page;
        int32_t w, h;
        bool noRotate;
        bool placed;
        // For a case that is not placed this is the input rectangle, since a failure must leave
        // the image as it was. For a turned one the sides are swapped: 30 by 10 in a 10 by 30 page
        // ends as {0, 0, 10, 30}.
        TRect where;
        bool rotated;
    } cases[] = {
        {"as large as the page", {0, 0, 64, 32}, 64, 32, false, true, {0, 0, 64, 32}, false},
        {"turned exact fit", {0, 0, 10, 30}, 30, 10, false, true, {0, 0, 10, 30}, true},
        {"may not turn", {0, 0, 10, 30}, 30, 10, true, false, {0, 0, 30, 10}, false},
        {"too long either way", {0, 0, 20, 20}, 21, 5, false, false, {0, 0, 21, 5}, false},
        // Strip at the longer side, then cut at the shorter: lies along the strip.
        {"wide in a square page", {0, 0, 64, 64}, 40, 10, false, true, {0, 0, 40, 10}, false},
        {"tall turned along the strip", {0, 0, 64, 64}, 10, 40, false, true, {0, 0, 40, 10}, true},
        {"upright by the smaller leftover", {0, 0, 64, 64}, 10, 20, true, true, {0, 0, 10, 20}, false},
        {"offset page", {100, 200, 164, 264}, 30, 20, false, true, {100, 200, 130, 220}, false},
        // Long side fits the page width but the short side is taller than the page.
        {"short side too tall", {0, 0, 12, 5}, 10, 8, false, false, {0, 0, 10, 8}, false},
        {"empty image in an empty page", {0, 0, 0, 0}, 0, 0, false, true, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = Image(c.w, c.h, c.noRotate);
        std::vector<TImageInfo*> images{image.get()};
        EXPECT_EQ(PackAtlasRectangles(c.page, images), c.placed ? 1u : 0u);
        // The array must keep an image that found no room, so its size is 1 in both outcomes.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0], image.get());
        EXPECT_TRUE(RectIs(*image, c.where));
        EXPECT_EQ(image->rotated, c.rotated);
    }
}

TEST(PackAtlasRectangles, KeepsAOnePixelGapBetweenNeighbours) {
    std::vector<std::unique_ptr<TImageInfo>> owned;
    owned.push_back(Image(16, 16));
    owned.push_back(Image(16, 16));

    std::vector<TImageInfo*> images = Pointers(owned);
    // 16 + 1 + 16 = 33, the narrowest page that holds both images side by side with the gap.
    EXPECT_EQ(PackAtlasRectangles(TRect(0, 0, 33, 16), images), 2u);
    EXPECT_TRUE(RectIs(*images[0], {0, 0, 16, 16}));
    EXPECT_TRUE(RectIs(*images[1], {17, 0, 33, 16})); // column 16 stays empty

    // One pixel narrower: the second has only 15 columns left.
    for (auto& image : owned)
        *image = *Image(16, 16);
    // Packing has changed the rectangles and may have changed the order, so the images are reset
    // in place, keeping their addresses, and the pointer array is built anew.
    images = Pointers(owned);
    EXPECT_EQ(PackAtlasRectangles(TRect(0, 0, 32, 16), images), 1u);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(RectIs(*images[0], {0, 0, 16, 16}));
    EXPECT_TRUE(RectIs(*images[1], {0, 0, 16, 16})); // the unplaced one keeps its rectangle
    EXPECT_FALSE(images[1]->rotated);
}

TEST(PackAtlasRectangles, OrdersPlacedByTreeThenFailuresLargestFirst) {
    std::vector<std::unique_ptr<TImageInfo>> owned;
    owned.push_back(Image(15, 15)); // fails second
    owned.push_back(Image(4, 4));   // placed second
    owned.push_back(Image(30, 2));  // fails first: largest key
    owned.push_back(Image(5, 5));   // placed first
    std::vector<TImageInfo*> images = Pointers(owned);

    EXPECT_EQ(PackAtlasRectangles(TRect(0, 0, 10, 10), images), 2u);
    // The two placed images lead, then the failures by falling size: longer side 30 before 15.
    const std::vector<TImageInfo*> want{owned[3].get(), owned[1].get(), owned[2].get(), owned[0].get()};
    EXPECT_EQ(images, want);
    EXPECT_TRUE(RectIs(*owned[3], {0, 0, 5, 5}));
    // Five rows for the first image, one empty row and four for this one: 5 + 1 + 4 = 10, exactly
    // the page height.
    EXPECT_TRUE(RectIs(*owned[1], {0, 6, 4, 10}));
}

// True means the first image sorts as smaller. An image that may turn is keyed by its longer side,
// so both orientations count alike; a fixed one leads with its height.
TEST(CompareAtlasImages, SortsByLongerThenShorterSideOrHeightWhenFixed) {
    auto wide = Image(30, 10);
    auto tall = Image(10, 30);
    auto fixedWide = Image(30, 10, true);
    auto fixedTall = Image(10, 30, true);
    auto small = Image(20, 20);
    // False in both directions is how a strict ordering says that two images are equivalent;
    // returning true both ways would break a sort.
    EXPECT_FALSE(CompareAtlasImages(wide.get(), tall.get())); // same key either way round
    EXPECT_FALSE(CompareAtlasImages(tall.get(), wide.get()));
    EXPECT_TRUE(CompareAtlasImages(small.get(), wide.get()));
    EXPECT_TRUE(CompareAtlasImages(fixedWide.get(), small.get())); // height 10 first
    EXPECT_TRUE(CompareAtlasImages(fixedWide.get(), fixedTall.get()));
    // Both have 30 as leading key, one as its height and the other as its longer side.
    EXPECT_FALSE(CompareAtlasImages(fixedTall.get(), tall.get()));
    auto thin = Image(5, 30);
    // The longer sides are both 30, so 5 against 10 settles it.
    EXPECT_TRUE(CompareAtlasImages(thin.get(), wide.get())); // equal longer sides: the shorter decides
    EXPECT_FALSE(CompareAtlasImages(wide.get(), thin.get()));
}

TEST(PackAtlasRectangles, MalformedInputIsLoggedAndLeftUnplaced) {
    LogCapture log;
    std::vector<std::unique_ptr<TImageInfo>> owned;
    owned.push_back(Image(8, 8));
    // As uint32_t the width -5 becomes 4294967291, far beyond the 64 of the page used below.
    owned.push_back(Image(-5, 8)); // reversed: huge as unsigned, fits nowhere
    std::vector<TImageInfo*> images = Pointers(owned);
    // Put in the middle so that its move to the back can be seen in the array after the second
    // call.
    images.insert(images.begin() + 1, nullptr);

    // A reversed page places nothing and leaves the array as it was.
    const std::vector<TImageInfo*> before = images;
    // The right edge -10 lies left of the left edge 0. The null entry must also keep its place
    // here, as the next check compares the whole array.
    EXPECT_EQ(PackAtlasRectangles(TRect(0, 0, -10, 10), images), 0u);
    EXPECT_EQ(images, before);
    EXPECT_NE(log.Text().find("PackAtlasRectangles: bad page rect [0,0][-10,10]"), std::string::npos);

    // A null entry stays in the array behind the real failures.
    EXPECT_EQ(PackAtlasRectangles(TRect(0, 0, 64, 64), images), 1u);
    const std::vector<TImageInfo*> want{owned[0].get(), owned[1].get(), nullptr};
    EXPECT_EQ(images, want);
    EXPECT_TRUE(RectIs(*owned[1], {0, 0, -5, 8}));
    EXPECT_NE(log.Text().find("PackAtlasRectangles: 1 empty image entries left unplaced"), std::string::npos);
}

TEST(PackAtlasRectangles, PagesSpanningTheWholeIntRangeDoNotOverflow) {
    std::vector<std::unique_ptr<TImageInfo>> owned;
    owned.push_back(Image(INT_MAX, 3));
    owned.push_back(Image(100, 7, true));
    owned.push_back(Image(1, 1));
    std::vector<TImageInfo*> images = Pointers(owned);
    // Each side of the page is INT_MAX - INT_MIN = 4294967295, which fits uint32_t but not
    // int32_t, so signed arithmetic on the sides would overflow.
    EXPECT_EQ(PackAtlasRectangles(TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), images), 3u);
    EXPECT_EQ(owned[0]->left, INT_MIN);
}

// Every placed image lies on the page at its own size (turned only when
// allowed), placed images are at least one pixel apart, the array keeps every
// image, and unplaced ones are untouched.
TEST(PackAtlasRectangles, RandomSetsStayInsideThePageApartAndWhole) {
    // The fixed seed makes a failing round repeatable with the same build. Another standard
    // library or compiler may draw other sets, as neither the distribution's algorithm nor the
    // order of evaluating arguments is fixed.
    std::mt19937 rng(0x5eed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int32_t px = uniform(-50, 50), py = uniform(-50, 50);
        // The corner may be negative and either side may be 0, so empty pages are among the
        // rounds.
        const TRect page(px, py, px + uniform(0, 300), py + uniform(0, 300));
        const int count = uniform(0, 60);
        const int maxSide = uniform(1, 120);
        std::vector<std::unique_ptr<TImageInfo>> owned;
        // Sides start at 0, so empty images occur, and about one image in four may not turn.
        for (int i = 0; i < count; ++i)
            owned.push_back(Image(uniform(0, maxSide), uniform(0, maxSide), uniform(0, 3) == 0));
        // Copied before packing, because the packer overwrites the rectangles and the checks below
        // need the original sizes.
        std::vector<TImageInfo> original;
        for (const auto& image : owned)
            original.push_back(*image);

        std::vector<TImageInfo*> images = Pointers(owned);
        const uint32_t placed = PackAtlasRectangles(page, images);
        ASSERT_LE(placed, images.size());

        // Sorted by address, the arrays are equal only if the packer merely reordered the
        // pointers, with none lost, doubled or added. The loop below relies on this to find each
        // image among the owned ones.
        std::vector<TImageInfo*> sortedOut = images, sortedIn = Pointers(owned);
        std::sort(sortedOut.begin(), sortedOut.end());
        std::sort(sortedIn.begin(), sortedIn.end());
        ASSERT_EQ(sortedOut, sortedIn);

        for (size_t i = 0; i < images.size(); ++i) {
            const TImageInfo& image = *images[i];
            // Leads from the reordered pointer back to the creation index, under which the
            // original copy is stored.
            const size_t index = size_t(
                std::find_if(owned.begin(), owned.end(), [&](const auto& o) { return o.get() == &image; }) -
                owned.begin());
            const TImageInfo& was = original[index];
            // The returned count splits the array: entries from this index on were not placed.
            if (i >= placed) {
                EXPECT_TRUE(RectIs(image, {was.left, was.top, was.right, was.bottom}));
                EXPECT_FALSE(image.rotated);
                continue;
            }
            EXPECT_TRUE(image.left >= page.left && image.top >= page.top && image.right <= page.right &&
                        image.bottom <= page.bottom);
            EXPECT_TRUE(!image.rotated || !image.noRotate);
            // A turned image swaps its sides: one that was 30 by 10 must now measure 10 by 30.
            const uint32_t w = image.rotated ? was.Height() : was.Width();
            const uint32_t h = image.rotated ? was.Width() : was.Height();
            EXPECT_EQ(image.Width(), w);
            EXPECT_EQ(image.Height(), h);
            // Only earlier entries are compared, so each pair of placed images is checked once,
            // and both are known to be placed.
            for (size_t j = 0; j < i; ++j) {
                const TImageInfo& other = *images[j];
                // Right and bottom edges are exclusive, so equality means touching. With right 16,
                // a neighbour at left 17 passes, while one at 16 fails unless the two are apart
                // vertically.
                const bool apart = image.right < other.left || other.right < image.left ||
                                   image.bottom < other.top || other.bottom < image.top;
                EXPECT_TRUE(apart) << "images " << j << " and " << i << " touch or overlap";
            }
        }
    }
}

} // namespace
} // namespace ZB50
