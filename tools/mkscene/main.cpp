// mkscene: writes a layered scene as prepared layers and as a layered PSD.
//
//   mkscene <description> <scene.psd> [composite.png]
//
// The PSD is written at the given path and the prepared layers into "split/"
// beside it, as the scene loader looks for them. The description has one
// entry per line, bottom layer first; '#' starts a comment line:
//
//   size <width> <height>                                  (default 1024 768)
//   shape <rect|ellipse|diamond> <x> <y> <w> <h> <#rrggbb[aa]> <layer name>
//   image <x> <y> <image file> <layer name>
//
// x and y are the layer's top-left corner in scene pixels and may be negative;
// the layer name is the rest of the line.

#include "tools/mkscene/scenewriter.h"

#include <Magick++.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads "#rrggbb" or "#rrggbbaa" two digits at a time. With six digits the preset alpha of 255
// stays: "#ff8000" gives 255, 128, 0, 255. colour is assigned only after the last pair has parsed,
// so a refused text leaves it as it was.
bool ParseColour(const std::string& text, mkscene::Colour& colour) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        std::string byte = text.substr(1 + 2 * i, 2);
        char* end = nullptr;
        v[i] = static_cast<unsigned>(std::strtoul(byte.c_str(), &end, 16));
        // strtoul stops at the first character it can't use, so a pair such as "5g" leaves end on
        // the 'g' and the text is refused.
        if (*end != '\0') return false;
    }
    colour = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
              static_cast<uint8_t>(v[3])};
    return true;
}

// The words are matched with case, and shape keeps its old value when the word is unknown.
bool ParseShape(const std::string& text, mkscene::Shape& shape) {
    if (text == "rect")
        shape = mkscene::Shape::Rectangle;
    else if (text == "ellipse")
        shape = mkscene::Shape::Ellipse;
    else if (text == "diamond")
        shape = mkscene::Shape::Diamond;
    else
        return false;
    return true;
}

// Reads a layer name, which may hold spaces inside. The trailing '\r' goes too, since a
// description with CRLF line ends leaves one on each line. If nothing follows the earlier fields
// the result is empty, and ValidateScene later refuses that name.
std::string RestOfLine(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.pop_back();
    return rest;
}

bool LoadImageLayer(const std::string& file, int x, int y, const std::string& name, mkscene::Layer& layer,
                    std::string& error) {
    try {
        Magick::Image image(file);
        layer = {name, x, y, static_cast<int>(image.columns()), static_cast<int>(image.rows()), {}};
        // The sides are checked before the pixel buffer is sized from them.
        if (layer.width > mkscene::kMaxLayerSide || layer.height > mkscene::kMaxLayerSide) {
            error = file + ": image too large";
            return false;
        }
        layer.rgba.resize(static_cast<size_t>(layer.width) * layer.height * 4);
        // Exports one byte per channel in R, G, B, A order, the layout Layer::rgba holds. write
        // fills memory that must already be there, so the resize has to come first.
        image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, layer.rgba.data());
    } catch (const Magick::Exception& e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

bool ParseDescription(const std::string& path, mkscene::Scene& scene, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::string line;
    // Blank and comment lines are counted too, so the number in an error message is the one an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind) || kind[0] == '#') continue;
        std::string where = path + ":" + std::to_string(number) + ": ";
        if (kind == "size") {
            // Only the syntax is checked here; the range of the scene's size is left to
            // ValidateScene.
            if (!(fields >> scene.width >> scene.height)) {
                error = where + "expected: size <width> <height>";
                return false;
            }
        } else if (kind == "shape") {
            std::string shapeText, colourText;
            int x, y, w, h;
            mkscene::Shape shape;
            mkscene::Colour colour;
            // The || chain stops at the first failure, so the shape and colour are parsed only
            // once every field has been read.
            if (!(fields >> shapeText >> x >> y >> w >> h >> colourText) || !ParseShape(shapeText, shape) ||
                !ParseColour(colourText, colour)) {
                error = where + "expected: shape <rect|ellipse|diamond> <x> <y> <w> <h> <#rrggbb[aa]> <name>";
                return false;
            }
            // Checked before ShapeLayer allocates and paints the box, and while the line number is
            // still at hand for the message.
            if (w <= 0 || h <= 0 || w > mkscene::kMaxLayerSide || h > mkscene::kMaxLayerSide) {
                error = where + "bad layer size";
                return false;
            }
            scene.layers.push_back(mkscene::ShapeLayer(RestOfLine(fields), x, y, w, h, colour, shape));
        } else if (kind == "image") {
            int x, y;
            std::string file;
            // The file is read as one word, so its path can't hold a blank: what follows the first
            // blank becomes the layer name.
            if (!(fields >> x >> y >> file)) {
                error = where + "expected: image <x> <y> <image file> <name>";
                return false;
            }
            mkscene::Layer layer;
            if (!LoadImageLayer(file, x, y, RestOfLine(fields), layer, error)) return false;
            scene.layers.push_back(std::move(layer));
        } else {
            error = where + "unknown entry '" + kind + "'";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mkscene <description> <scene.psd> [composite.png]\n");
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    mkscene::Scene scene;
    std::string error;
    std::filesystem::path psd = argv[2];
    // For "out/a.psd" this is "out/split"; for a bare "a.psd" it is "split" in the working
    // directory.
    std::filesystem::path split = psd.parent_path() / "split";
    // The steps run in order and stop at the first failure, whose reason is then in error.
    // WriteSplit goes before WritePsd and creates "split" with its missing parents, so the PSD's
    // own folder exists by the time it is written.
    bool ok = ParseDescription(argv[1], scene, error) && mkscene::WriteSplit(scene, split.string(), error) &&
              mkscene::WritePsd(scene, psd.string(), error) &&
              (argc == 3 || mkscene::WriteCompositePng(scene, argv[3], error));
    if (!ok) {
        std::fprintf(stderr, "mkscene: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu layers\n", psd.string().c_str(), scene.layers.size());
    return 0;
}
