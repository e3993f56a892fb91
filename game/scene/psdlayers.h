#pragma once

// What the PSD reader module hands the scene loader: the images of a layered
// PSD one by one, in file order, the composite first, each layer cut to the
// box of its visible pixels (a layer that shows none to its first pixel).
// The reader alone links Magick++ and its long chain of libraries; the game
// loads it the first time a scene comes from a PSD (most scenes come from
// their prepared layer images).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One image of the file: its label (the layer's name), its page box (the
// offsets are signed: a layer may start left of or above the canvas) and its
// pixel size.
struct PsdLayerInfo {
    std::string label;
    int64_t pageX = 0;
    int64_t pageY = 0;
    int64_t pageWidth = 0;
    int64_t pageHeight = 0;
    int64_t columns = 0;
    int64_t rows = 0;
};

// Fills rgba with the image's pixels, 8 bits a channel in the order R G B A,
// rows top to bottom; false with the reader's message in error.
using PsdPixelFetch = std::function<bool(std::string& rgba, std::string& error)>;

struct PsdReadCalls {
    // Each image read; the fetch is valid during the call only.
    std::function<void(const PsdLayerInfo& layer, const PsdPixelFetch& pixels)> layer;
    // A failure of the read or of one image, in the order met.
    std::function<void(const char* what)> error;
    // Optional: once the file's walk accepts it, before the read, the most
    // bytes the read may hold and hand on by the walk's price.
    std::function<void(uint64_t bytes)> priced;
};

// What reading one PSD may take. Its images are read one at a time, each
// layer cut to the box of its visible pixels, and handed on at 8 bits a
// channel; the pixels handed (4 bytes a pixel) and ImageMagick's pixel cache
// for the largest image (16 bits a channel) come to at most kPsdMemoryBytes,
// which is also ImageMagick's memory limit, with no memory-mapped or disk
// cache to spill to. Each image's sides and pixels and the number of images
// are ImageMagick's limits too. A scene is 1024x768 with a few dozen layers:
// a few megabytes once its layers are cut.
constexpr uint64_t kPsdMemoryBytes = 128ull << 20;
constexpr uint64_t kPsdMaxSide = 16384;
constexpr uint64_t kPsdMaxImagePixels = 8ull << 20;
constexpr uint64_t kPsdMaxImages = 1024;

// ImageMagick decodes every channel it is handed into its whole image, one
// pass over its pixels a channel, however few bytes the channel takes: a zip
// channel of a few kilobytes inflates to megabytes. The pixels its channel
// decoders produce (the composite's, each layer's as cut, each mask's) may
// come to this many a byte of the file, the most a run-length channel can
// give, plus the free allowance. Our own inflation of the rows a layer is cut
// from counts the same way, before it is done: the largest image, its four
// channels inflated to cut it after its transparency was inflated to find
// what it shows, then decoded by ImageMagick, comes free.
constexpr uint64_t kPsdChannelPixelsPerByte = 64;
constexpr uint64_t kPsdFreeChannelPixels = 9 * kPsdMaxImagePixels;

// The module's export: walks the PSD as ImageMagick reads it and refuses what
// the walk cannot follow or price, then reads it image by image (the coder
// named, so no content selects another one; the image-resource section left
// out, which the scene never reads) within the limits above, and answers the
// number of images handed. A read past a limit is a failure that names it.
using PsdReadLayersFn = size_t (*)(const std::string& bytes, const PsdReadCalls& calls);
constexpr char kPsdReaderModule[] = "psdreader.so";
constexpr char kPsdReadLayersExport[] = "ZbPsdReadLayers";
