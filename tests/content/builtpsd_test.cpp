// The game's own layered scene read through the PSD reader module, as the
// scene loader reads it when a scene has no prepared layer images: every layer
// ImageMagick's whole read gives, cut to what it shows, each drawn over the
// pixels of its prepared layer image. Read straight from the built asset
// folder.
#include "tests/support/psdreads.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BuiltPsd, TheParlourReadsAsItsWholeReadCutOverItsPreparedLayers) {
    const fs::path level = fs::path(ZB_BUILT_ASSETS) / "find" / "parlour";
    const std::string bytes = ReadBytes(level / "parlour.psd");
    ASSERT_GT(bytes.size(), 1000u);
    const ZB50::test::PsdRead read = ZB50::test::ReadThroughModule(bytes);
    EXPECT_TRUE(read.errors.empty()) << read.errors.front();
    const std::vector<ZB50::test::PsdImage> whole = ZB50::test::WholeReadCut(bytes);
    ASSERT_EQ(read.images.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        const PsdLayerInfo &got = read.images[i].info, &want = whole[i].info;
        SCOPED_TRACE(want.label);
        EXPECT_EQ(got.label, want.label);
        EXPECT_EQ(std::vector<int64_t>({got.pageX, got.pageY, got.pageWidth, got.pageHeight, got.columns, got.rows}),
                  std::vector<int64_t>(
                      {want.pageX, want.pageY, want.pageWidth, want.pageHeight, want.columns, want.rows}));
        EXPECT_TRUE(read.images[i].rgba == whole[i].rgba);
    }

    // The layers in the order of "coords.txt", each drawn (centred on its
    // box's middle rounded down) over the pixels of its prepared image: a
    // whole number of pixels in from that image's edges, never past them.
    std::istringstream coords(ReadBytes(level / "split" / "coords.txt"));
    std::string line;
    size_t layer = 1; // after the composite
    for (; std::getline(coords, line) && layer < read.images.size(); ++layer) {
        const PsdLayerInfo& info = read.images[layer].info;
        SCOPED_TRACE(line);
        const size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos);
        Magick::Image image;
        image.ping((level / "split" / line.substr(0, comma)).string());
        const double centre[] = {std::stod(line.substr(comma + 2)),
                                 std::stod(line.substr(line.find(',', comma + 1) + 2))};
        const double side[] = {double(image.columns()), double(image.rows())};
        const int64_t at[] = {info.pageX, info.pageY}, size[] = {info.pageWidth, info.pageHeight};
        for (int axis = 0; axis < 2; ++axis) {
            const double drawn = double(at[axis] + size[axis] / 2) - double(size[axis]) / 2;
            const double inset = drawn - (centre[axis] - side[axis] / 2);
            EXPECT_EQ(inset, std::floor(inset)) << axis;
            EXPECT_GE(inset, 0) << axis;
            EXPECT_LE(inset + double(size[axis]), side[axis]) << axis;
        }
    }
    EXPECT_EQ(layer, read.images.size());
    EXPECT_GT(layer, 20u);
}

} // namespace
