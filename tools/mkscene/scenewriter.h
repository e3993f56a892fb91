#pragma once

// Writes a layered scene in the two forms the scene loader reads: prepared
// layer images in a "split/" folder with "coords.txt", and a layered PSD whose
// first image is the unlabelled composite. Layers are listed bottom first.

#include <cstdint>
#include <string>
#include <vector>

namespace mkscene {

// Scene size the hidden-object screens use.
constexpr int kSceneWidth = 1024;
constexpr int kSceneHeight = 768;
// Longest layer file name a pack entry and most file systems take.
constexpr size_t kMaxFileNameLength = 255;
// Largest layer side; keeps width x height x 4 well inside 32 bits.
constexpr int kMaxLayerSide = 16384;

struct Colour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Shape { Rectangle, Ellipse, Diamond };

struct Layer {
    std::string name; // the layer name with its tags; '/' allowed
    int x = 0;        // left edge in scene pixels, may be negative
    int y = 0;        // top edge, may be negative
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width x height pixels, R G B A, straight alpha, rows top down
};

struct Scene {
    int width = kSceneWidth;
    int height = kSceneHeight;
    std::vector<Layer> layers; // bottom first
};

// A layer of one colour whose alpha is the shape filling its box (edges
// anti-aliased).
Layer ShapeLayer(const std::string& name, int x, int y, int width, int height, Colour colour, Shape shape);

// The loader maps '&' back to '/', cuts at the last '.', trusts ',' and line
// ends as separators and refuses "..": names holding those cannot round-trip.
bool IsValidLayerName(const std::string& name);

// Checks names, sizes and pixel counts; false with a reason.
bool ValidateScene(const Scene& scene, std::string& error);

// One file name per layer: '/' becomes '&', ".png" is added, and a name that
// would collide (file names compare without case) or that ends in what the
// loader cuts as a "-m<digit>" suffix gets a "-m<n>" of its own.
std::vector<std::string> LayerFileNames(const Scene& scene);

// The layer's centre as the loader places sprites: left + width / 2, top + height / 2.
int CentreX(const Layer& layer);
int CentreY(const Layer& layer);

// "coords.txt": "<file>, <x>, <y>\n" per layer, bottom first.
std::string CoordsText(const Scene& scene);

// The layers composited over a transparent canvas of the scene's size (RGBA).
std::vector<uint8_t> CompositePixels(const Scene& scene);

// <folder>/coords.txt and one PNG per layer; the folder is created.
bool WriteSplit(const Scene& scene, const std::string& folder, std::string& error);
// The layered PSD at 8 bits per channel: composite, then one labelled image
// per layer with its page offset.
bool WritePsd(const Scene& scene, const std::string& path, std::string& error);
// The composite as a PNG.
bool WriteCompositePng(const Scene& scene, const std::string& path, std::string& error);
// Any RGBA buffer as a PNG without time stamps, so equal pixels give equal bytes;
// a buffer without a see-through pixel is written without its alpha channel.
bool WritePng(const std::vector<uint8_t>& rgba, int width, int height, const std::string& path,
              std::string& error);

} // namespace mkscene
