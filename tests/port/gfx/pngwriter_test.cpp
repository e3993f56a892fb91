/*
 * Writes small 32-bit images to PNG and reads them back with libpng to compare the pixels, then
 * checks that a failed write returns false and fills the error text.
 */
#include "port/gfx/pngwriter.h"

#include <gtest/gtest.h>
#include <png.h>

namespace port::gfx {
namespace {

TEST(PngWriterTest, WritesPixelsThatReadBackTheSame) {
    Image img{3, 2, {0xFF112233, 0x80445566, 0x00778899, 0xFFFFFFFF, 0xFF000000, 0x7F0000FF}};
    const std::string path = ::testing::TempDir() + "/pngwriter_test.png";
    std::string error;
    ASSERT_TRUE(WritePng(path, img, error)) << error;

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
    in.format = PNG_FORMAT_BGRA; // the same byte order as the device's pixels
    ASSERT_EQ(in.width, 3u);
    ASSERT_EQ(in.height, 2u);
    std::vector<std::uint32_t> pixels(6);
    // A row stride of 0 tells libpng that rows are tightly packed, matching the 3 * 2 = 6 element
    // buffer.
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, img.pixels);
}

TEST(PngWriterTest, ReportsBadImagesAndPaths) {
    std::string error;
    // A 2x2 image needs four pixels and gets three.
    EXPECT_FALSE(WritePng(::testing::TempDir() + "/x.png", Image{2, 2, {1, 2, 3}}, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", Image{1, 1, {0}}, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace port::gfx
