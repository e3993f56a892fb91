#pragma once

// Layered PSDs read two ways: through the game's PSD reader module, as the
// scene loader reads them, and as ImageMagick reads the whole file at once,
// each layer then cut as the reader cuts it; the two must agree.

#include "engine/platform/programmodule.h"
#include "game/scene/psdlayers.h"

#include <Magick++.h>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <vector>

namespace ZB50::test {

// The reader module's export, as the scene loader finds it.
inline PsdReadLayersFn PsdReader() {
    ZB50::TString why;
    const auto read = reinterpret_cast<PsdReadLayersFn>(
        ZB50::ProgramModuleExport(kPsdReaderModule, kPsdReadLayersExport, why));
    EXPECT_NE(read, nullptr) << why.c_str();
    return read;
}

// One image as the reader hands it, its pixels fetched.
struct PsdImage {
    PsdLayerInfo info;
    std::string rgba;
};
struct PsdRead {
    std::vector<PsdImage> images;
    std::vector<std::string> errors;
    uint64_t price = 0;
};

inline PsdRead ReadThroughModule(const std::string& bytes) {
    PsdRead read;
    PsdReadCalls calls;
    calls.layer = [&read](const PsdLayerInfo& layer, const PsdPixelFetch& pixels) {
        PsdImage image{layer, {}};
        std::string error;
        if (!pixels(image.rgba, error)) read.errors.push_back(error);
        read.images.push_back(std::move(image));
    };
    calls.error = [&read](const char* what) { read.errors.emplace_back(what); };
    calls.priced = [&read](uint64_t bytes) { read.price = bytes; };
    const PsdReadLayersFn module = PsdReader();
    const size_t handed = module != nullptr ? module(bytes, calls) : 0;
    EXPECT_EQ(handed, read.images.size());
    return read;
}

// What ImageMagick makes of the whole file in one read (every image at 8 bits
// a channel), each layer then cut to the box of its visible pixels (one
// transparent black pixel at its corner for a layer that shows none), each
// side keeping its parity: what the reader is to hand.
inline std::vector<PsdImage> WholeReadCut(const std::string& bytes) {
    std::list<Magick::Image> images;
    Magick::readImages(&images, Magick::Blob(bytes.data(), bytes.size()));
    std::vector<PsdImage> out;
    for (Magick::Image& image : images) {
        PsdImage read;
        read.info.label = image.label();
        const Magick::Geometry page = image.page();
        read.info.pageX = page.xNegative() ? -int64_t(page.xOff()) : int64_t(page.xOff());
        read.info.pageY = page.yNegative() ? -int64_t(page.yOff()) : int64_t(page.yOff());
        read.info.pageWidth = int64_t(page.width());
        read.info.pageHeight = int64_t(page.height());
        const size_t w = image.columns(), h = image.rows();
        image.depth(8);
        image.magick("RGBA");
        Magick::Blob blob;
        image.write(&blob);
        const std::string rgba(static_cast<const char*>(blob.data()), blob.length());
        size_t x0 = 0, y0 = 0, x1 = w, y1 = h;
        bool nothing = false;
        if (!out.empty()) {
            x0 = w, y0 = h, x1 = 0, y1 = 0;
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    if (rgba[(y * w + x) * 4 + 3] != 0) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                        y0 = std::min(y0, y), y1 = y + 1;
                    }
            nothing = x1 <= x0;
            if (nothing) x0 = y0 = 0, x1 = y1 = 1;
            // Each side keeps its parity, a row or column more where it must.
            if ((x1 - x0) % 2 != w % 2) {
                if (x1 < w)
                    ++x1;
                else
                    --x0;
            }
            if ((y1 - y0) % 2 != h % 2) {
                if (y1 < h)
                    ++y1;
                else
                    --y0;
            }
            if (nothing || x1 - x0 != w || y1 - y0 != h) {
                read.info.pageX += int64_t(x0), read.info.pageY += int64_t(y0);
                read.info.pageWidth = int64_t(x1 - x0), read.info.pageHeight = int64_t(y1 - y0);
            }
        }
        read.info.columns = int64_t(x1 - x0);
        read.info.rows = int64_t(y1 - y0);
        for (size_t y = y0; y < y1; ++y)
            read.rgba.append(rgba, (y * w + x0) * 4, (x1 - x0) * 4);
        if (nothing) read.rgba.assign(read.rgba.size(), '\0'); // transparent black
        out.push_back(std::move(read));
    }
    return out;
}

} // namespace ZB50::test
