/*
 * Unpacks 32-bit pixels into RGBA bytes and writes them through libpng's simplified API, with any
 * failure described in error.
 */
#include "port/gfx/pngwriter.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace port::gfx {

bool WritePng(const std::string& path, const Image& image, std::string& error) {
    // The pixel count must match exactly, because libpng later reads width * height * 4 bytes from
    // the buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
        error = "empty or inconsistent image";
        return false;
    }
    std::vector<png_byte> rgba(image.pixels.size() * 4);
    // Alpha sits in the top byte: 0x80FF4020 becomes FF 40 20 80.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        rgba[i * 4 + 0] = png_byte(p >> 16);
        rgba[i * 4 + 1] = png_byte(p >> 8);
        rgba[i * 4 + 2] = png_byte(p);
        rgba[i * 4 + 3] = png_byte(p >> 24);
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(image.width);
    out.height = png_uint_32(image.height);
    out.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_file(&out, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        error = std::string("PNG write failed: ") + out.message;
        png_image_free(&out);
        return false;
    }
    return true;
}

} // namespace port::gfx
