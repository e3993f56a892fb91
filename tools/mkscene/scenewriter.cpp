/*
 * Turns a Scene into files: a folder of PNGs with their coordinates, a layered PSD, or one
 * flattened PNG. The three scene writers run ValidateScene first, and the pixel code after it
 * relies on the sizes and byte counts checked there. LayerFileNames gives the same list for the
 * same scene, so the length check, the PNGs and coords.txt agree without passing names around.
 * CompositePixels supplies the flattened picture for both the PSD and the composite PNG. The only
 * state kept between calls is the flag that Magick++ has been initialised.
 */
#include "tools/mkscene/scenewriter.h"

#include <Magick++.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <set>

namespace mkscene {

namespace {

// Samples per pixel side when a shape's edge coverage is measured.
constexpr int kShapeSamples = 4;

// Called by the writers themselves, so a program that uses them need not initialise Magick++
// first; call_once keeps this to one run even with several threads.
void InitMagick() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

bool InShape(Shape shape, double u, double v) {
    // u, v in [-1, 1] across the layer box.
    switch (shape) {
    case Shape::Rectangle:
        // The samples lie inside the layer box by construction, so a rectangle gets full coverage
        // everywhere.
        return true;
    case Shape::Ellipse:
        return u * u + v * v <= 1.0;
    case Shape::Diamond:
        return std::abs(u) + std::abs(v) <= 1.0;
    }
    return false;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True when the loader would cut the name at its last "-m" followed by a digit.
bool EndsLikeCopySuffix(const std::string& name) {
    // Only the last "-m" counts, and the digit need not end the name: "door-m2" and "door-m2x"
    // match, while "door-mat" doesn't.
    size_t at = name.rfind("-m");
    return at != std::string::npos && at + 2 < name.size() &&
           std::isdigit(static_cast<unsigned char>(name[at + 2]));
}

// rgba must hold width x height x 4 bytes, since the read takes that many from the bare pointer.
// Setting the depth to 8 keeps files at 8 bits a channel even where the library works with more.
Magick::Image ToImage(const std::vector<uint8_t>& rgba, int width, int height) {
    Magick::Image image;
    image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGBA", Magick::CharPixel,
               rgba.data());
    image.depth(8);
    return image;
}

} // namespace

Layer ShapeLayer(const std::string& name, int x, int y, int width, int height, Colour colour, Shape shape) {
    Layer layer{name, x, y, width, height, {}};
    // A box without area gives a layer without pixels, which ValidateScene refuses later.
    if (width <= 0 || height <= 0) return layer;
    layer.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            int inside = 0;
            for (int sy = 0; sy < kShapeSamples; ++sy) {
                for (int sx = 0; sx < kShapeSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid in the pixel, then the box is
                    // scaled to -1..1. In a box 2 pixels wide, the first sample of pixel 0 is at
                    // 0.125 / 2 * 2 - 1 = -0.875.
                    double u = (px + (sx + 0.5) / kShapeSamples) / width * 2.0 - 1.0;
                    double v = (py + (sy + 0.5) / kShapeSamples) / height * 2.0 - 1.0;
                    inside += InShape(shape, u, v) ? 1 : 0;
                }
            }
            uint8_t* p = &layer.rgba[(static_cast<size_t>(py) * width + px) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            // Alpha is scaled by the share of samples inside, rounded to nearest: alpha 255 with 7
            // of 16 inside gives (1785 + 8) / 16 = 112.
            p[3] = static_cast<uint8_t>((colour.a * inside + kShapeSamples * kShapeSamples / 2) /
                                        (kShapeSamples * kShapeSamples));
        }
    }
    return layer;
}

bool IsValidLayerName(const std::string& name) {
    if (name.empty()) return false;
    // The explicit length is what gets the NUL into the set; built from the bare literal, the
    // string would end before it.
    if (name.find_first_of(std::string(",&:\\\r\n\0", 8)) != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

bool ValidateScene(const Scene& scene, std::string& error) {
    if (scene.width <= 0 || scene.height <= 0 || scene.width > kMaxLayerSide ||
        scene.height > kMaxLayerSide) {
        error = "bad scene size";
        return false;
    }
    for (const Layer& layer : scene.layers) {
        if (!IsValidLayerName(layer.name)) {
            error = "bad layer name '" + layer.name + "'";
            return false;
        }
        if (layer.width <= 0 || layer.height <= 0 || layer.width > kMaxLayerSide ||
            layer.height > kMaxLayerSide) {
            error = "layer '" + layer.name + "' has a bad size";
            return false;
        }
        if (layer.rgba.size() != static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height) * 4) {
            error = "layer '" + layer.name + "' has the wrong number of pixel bytes";
            return false;
        }
    }
    // Lengths are checked on the finished names, since ".png" and a copy suffix add to them: a
    // 251-character name just fits with ".png", but not if it also needs "-m1".
    for (const std::string& file : LayerFileNames(scene)) {
        if (file.size() > kMaxFileNameLength) {
            error = "layer file name too long: " + file;
            return false;
        }
    }
    return true;
}

// Names are handed out bottom layer first, so the lowest of several equal names keeps its plain
// form. "Cup" then "cup" give "Cup.png" and "cup-m1.png". "door-m2" becomes "door-m2-m1.png", so
// that the loader cuts off the added suffix and not part of the name. The result has one entry per
// layer in the same order, which callers rely on when they index both lists together.
std::vector<std::string> LayerFileNames(const Scene& scene) {
    std::vector<std::string> files;
    std::set<std::string> used;
    for (const Layer& layer : scene.layers) {
        std::string base = layer.name;
        std::replace(base.begin(), base.end(), '/', '&');
        std::string file = base + ".png";
        bool clash = EndsLikeCopySuffix(base) || used.count(Lower(file)) > 0;
        for (int copy = 1; clash; ++copy) {
            file = base + "-m" + std::to_string(copy) + ".png";
            clash = used.count(Lower(file)) > 0;
        }
        // Stored in lower case, the form the lookups above use; the returned name keeps its case.
        used.insert(Lower(file));
        files.push_back(file);
    }
    return files;
}

int CentreX(const Layer& layer) {
    // Halving the width and not the sum makes odd sizes round the same way on both sides of zero:
    // width 5 gives x + 2 for x = 10 and for x = -3.
    return layer.x + layer.width / 2;
}
int CentreY(const Layer& layer) {
    return layer.y + layer.height / 2;
}

std::string CoordsText(const Scene& scene) {
    std::vector<std::string> files = LayerFileNames(scene);
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
        const Layer& layer = scene.layers[i];
        text +=
            files[i] + ", " + std::to_string(CentreX(layer)) + ", " + std::to_string(CentreY(layer)) + "\n";
    }
    return text;
}

std::vector<uint8_t> CompositePixels(const Scene& scene) {
    std::vector<uint8_t> out(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) * 4, 0);
    for (const Layer& layer : scene.layers) {
        // Clips the layer to the scene, so parts at negative positions or past the far edges are
        // left out.
        int x0 = std::max(0, layer.x), y0 = std::max(0, layer.y);
        int x1 = std::min(scene.width, layer.x + layer.width),
            y1 = std::min(scene.height, layer.y + layer.height);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src =
                &layer.rgba[(static_cast<size_t>(y - layer.y) * layer.width + (x0 - layer.x)) * 4];
            uint8_t* dst = &out[(static_cast<size_t>(y) * scene.width + x0) * 4];
            // Both pointers advance in the loop header, so the continue statements below keep them
            // in step with x.
            for (int x = x0; x < x1; ++x, src += 4, dst += 4) {
                int sa = src[3];
                // Besides saving work, this keeps the divisor oa255 above zero, even where the
                // canvas is still transparent.
                if (sa == 0) continue;
                if (sa == 255) {
                    std::copy(src, src + 4, dst);
                    continue;
                }
                // Straight-alpha "over", rounded.
                int da = dst[3];
                // Kept at 255 times its scale so that rounding happens once, at the division.
                // Source 200 at alpha 128 over an opaque 100 has oa255 = 65025 and num = 9766500,
                // which gives 150. Over a transparent pixel the source colour comes out unchanged.
                int oa255 = sa * 255 + da * (255 - sa); // alpha x 255
                for (int c = 0; c < 3; ++c) {
                    int num = src[c] * sa * 255 + dst[c] * da * (255 - sa);
                    dst[c] = static_cast<uint8_t>((num + oa255 / 2) / oa255);
                }
                dst[3] = static_cast<uint8_t>((oa255 + 127) / 255);
            }
        }
    }
    return out;
}

bool WritePng(const std::vector<uint8_t>& rgba, int width, int height, const std::string& path,
              std::string& error) {
    InitMagick();
    try {
        // A picture without a see-through pixel goes without its alpha
        // channel: the engine then knows it opaque, and a window it fills
        // spares drawing what lies under it.
        bool opaque = true;
        for (size_t i = 3; opaque && i < rgba.size(); i += 4) opaque = rgba[i] == 255;
        Magick::Image image;
        if (opaque) {
            std::vector<uint8_t> rgb;
            rgb.reserve(rgba.size() / 4 * 3);
            for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
            image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGB", Magick::CharPixel, rgb.data());
            image.depth(8);
        } else {
            image = ToImage(rgba, width, height);
        }
        image.magick("PNG");
        // No time stamps: the same pixels must give the same file.
        image.defineValue("png", "exclude-chunks", "date,time");
        image.quality(45); // zlib level 4, adaptive filtering: level 9 costs several times as much for little
        image.write(path);
    } catch (const Magick::Exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

bool WriteSplit(const Scene& scene, const std::string& folder, std::string& error) {
    // Checked before the folder is made, so a bad scene leaves nothing on disk.
    if (!ValidateScene(scene, error)) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    std::vector<std::string> files = LayerFileNames(scene);
    for (size_t i = 0; i < files.size(); ++i) {
        const Layer& layer = scene.layers[i];
        if (!WritePng(layer.rgba, layer.width, layer.height, folder + "/" + files[i], error)) return false;
    }
    std::ofstream coords(folder + "/coords.txt", std::ios::binary);
    coords << CoordsText(scene);
    // One test covers all of it: a file that didn't open has the stream already failed, and
    // flushing brings out write errors still held in the buffer.
    if (!coords.flush()) {
        error = folder + "/coords.txt: write failed";
        return false;
    }
    return true;
}

bool WritePsd(const Scene& scene, const std::string& path, std::string& error) {
    if (!ValidateScene(scene, error)) return false;
    InitMagick();
    try {
        std::list<Magick::Image> images;
        // The composite goes first and gets no label, as the reader takes the first image for the
        // flattened picture.
        images.push_back(ToImage(CompositePixels(scene), scene.width, scene.height));
        for (const Layer& layer : scene.layers) {
            Magick::Image image = ToImage(layer.rgba, layer.width, layer.height);
            image.label(layer.name);
            // A signed offset in the plain constructor lands as is in the image's page; the
            // Geometry sign flags would be dropped on the way.
            image.page(Magick::Geometry(static_cast<size_t>(layer.width), static_cast<size_t>(layer.height),
                                        layer.x, layer.y));
            images.push_back(std::move(image));
        }
        for (Magick::Image& image : images) {
            image.magick("PSD");
            image.compressType(Magick::RLECompression);
        }
        // The last argument joins the images into one file instead of writing a file for each.
        Magick::writeImages(images.begin(), images.end(), path, true);
    } catch (const Magick::Exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

bool WriteCompositePng(const Scene& scene, const std::string& path, std::string& error) {
    if (!ValidateScene(scene, error)) return false;
    return WritePng(CompositePixels(scene), scene.width, scene.height, path, error);
}

} // namespace mkscene
