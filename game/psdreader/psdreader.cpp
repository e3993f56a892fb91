// The PSD reader module: Magick++ reads a layered PSD from bytes the engine's
// file layer gave. Loaded by the scene loader on first use.
#include "game/scene/psdlayers.h"

#include <Magick++.h>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <list>
#include <mutex>
#include <string>

namespace {

void MagickStart() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        Magick::ResourceLimits::memory(kPsdMemoryBytes);
        Magick::ResourceLimits::map(0);
        Magick::ResourceLimits::disk(0);
        Magick::ResourceLimits::width(kPsdMaxSide);
        Magick::ResourceLimits::height(kPsdMaxSide);
        Magick::ResourceLimits::area(kPsdMaxImagePixels);
        Magick::ResourceLimits::listLength(kPsdMaxImages);
    });
}

// ImageMagick names the limit it met (as a resource error, a pixel cache it
// could not make, or a size that "exceeds limit"), not what was asked nor what
// the limits are: the line gives both.
std::string Refusal(const Magick::Exception& error, const std::string& asked) {
    std::string what = error.what();
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&error) != nullptr ||
        dynamic_cast<const Magick::ErrorCache*>(&error) != nullptr ||
        what.find("exceeds limit") != std::string::npos)
        what += " (" + asked + "; a PSD may hold " + std::to_string(kPsdMemoryBytes >> 20) +
                " MB of images, each at most " + std::to_string(kPsdMaxSide) + " pixels a side and " +
                std::to_string(kPsdMaxImagePixels) + " pixels, at most " + std::to_string(kPsdMaxImages) +
                " images)";
    return what;
}

uint64_t BigEndian(const std::string& bytes, size_t at, size_t length) {
    uint64_t v = 0;
    for (size_t i = 0; i < length && at + i < bytes.size(); ++i)
        v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

// What the header walk finds: the image size, the image-resource section's
// length, and the layer count where the layer section gives one (in its own
// layer information or, for 16- and 32-bit files, in an Lr16 or Lr32 block
// after an empty one).
struct PsdLayout {
    uint64_t columns = 0, rows = 0;
    uint64_t resourceBytes = 0;
    uint64_t layers = 0;
    bool layersKnown = false;
};

PsdLayout Layout(const std::string& bytes) {
    constexpr size_t kRows = 14, kColumns = 18, kColourData = 26;
    PsdLayout layout;
    layout.rows = BigEndian(bytes, kRows, 4);
    layout.columns = BigEndian(bytes, kColumns, 4);
    // Colour data and resources, each a length and its bytes; then the layer
    // section's length and the layer information's length (8 bytes each in
    // the large form), then the signed layer count.
    const size_t lengthBytes = BigEndian(bytes, 4, 2) == 2 ? 8 : 4;
    uint64_t at = kColourData;
    for (int section = 0; section < 2 && at + 4 <= bytes.size(); ++section) {
        const uint64_t length = BigEndian(bytes, size_t(at), 4);
        if (section == 1) layout.resourceBytes = std::min<uint64_t>(length, bytes.size() - at - 4);
        at += 4 + length;
    }
    at += lengthBytes;
    if (at + lengthBytes <= bytes.size() && BigEndian(bytes, size_t(at), lengthBytes) == 0) {
        // Further on, after the global mask: "8BIM", the key, the block's length.
        const size_t block = std::min(bytes.find("8BIMLr16", size_t(at)), bytes.find("8BIMLr32", size_t(at)));
        if (block == std::string::npos) return layout;
        at = block + 8;
    }
    at += lengthBytes;
    if (at + 2 <= bytes.size()) {
        const int16_t count = int16_t(BigEndian(bytes, size_t(at), 2));
        layout.layers = uint64_t(count < 0 ? -int32_t(count) : int32_t(count));
        layout.layersKnown = true;
    }
    return layout;
}

std::string Declared(const PsdLayout& layout) {
    std::string text =
        "the file declares " + std::to_string(layout.columns) + "x" + std::to_string(layout.rows);
    if (layout.layersKnown) text += ", " + std::to_string(layout.layers) + " layers";
    return text;
}

// ImageMagick keeps the image-resource section as a profile on every image it
// makes, and again any colour profile, EXIF, IPTC or XMP block in it, outside
// its memory limit: priced from the header before the read. Answers why the
// file is refused, or an empty string.
std::string ResourceRefusal(const PsdLayout& layout) {
    const uint64_t images = std::min(layout.layers, kPsdMaxImages) + 1; // the composite too
    const uint64_t copies = 2 * layout.resourceBytes * images;
    if (copies <= kPsdMaxResourceCopyBytes) return {};
    return "its image-resource section of " + std::to_string(layout.resourceBytes >> 10) +
           " KB would be kept on each of " + std::to_string(images) + " images, " +
           std::to_string(copies >> 20) + " MB, above the limit of " +
           std::to_string(kPsdMaxResourceCopyBytes >> 20) + " MB";
}

// A geometry holds its sign either in the offset or, parsed from text, in a
// flag beside a positive offset.
int64_t SignedOffset(int64_t offset, bool negative) {
    return negative && offset > 0 ? -offset : offset;
}

} // namespace

extern "C" __attribute__((visibility("default"))) size_t ZbPsdReadLayers(const std::string& bytes,
                                                                          const PsdReadCalls& calls) {
    const PsdLayout layout = Layout(bytes);
    const std::string refusal = ResourceRefusal(layout);
    if (!refusal.empty()) {
        calls.error(refusal.c_str());
        return 0;
    }
    MagickStart();
    std::list<Magick::Image> images;
    try {
        Magick::ReadOptions options;
        options.quiet(true);
        Magick::Blob blob(bytes.data(), bytes.size());
        // The coder is named, so no content or name selects another one.
        MagickCore::CopyMagickString(options.imageInfo()->magick, "PSD", MaxTextExtent);
        Magick::readImages(&images, blob, options);
    } catch (const Magick::Exception& error) {
        calls.error(Refusal(error, Declared(layout)).c_str());
    } catch (const std::exception& error) {
        calls.error(error.what());
    }
    for (const Magick::Image& source : images) {
        try {
            Magick::Image image(source);
            PsdLayerInfo layer;
            layer.label = image.label();
            const Magick::Geometry page = image.page();
            layer.pageX = SignedOffset(int64_t(page.xOff()), page.xNegative());
            layer.pageY = SignedOffset(int64_t(page.yOff()), page.yNegative());
            layer.pageWidth = int64_t(page.width());
            layer.pageHeight = int64_t(page.height());
            layer.columns = int64_t(image.columns());
            layer.rows = int64_t(image.rows());
            calls.layer(layer, [&image](std::string& rgba, std::string& error) {
                try {
                    image.depth(8);
                    image.magick("RGBA");
                    Magick::Blob blob;
                    image.write(&blob);
                    rgba.assign(static_cast<const char*>(blob.data()), blob.length());
                    return true;
                } catch (const Magick::Exception& failure) {
                    error = Refusal(failure, "the image is " + std::to_string(image.columns()) + "x" +
                                                 std::to_string(image.rows()));
                    return false;
                }
            });
        } catch (const std::exception& error) {
            calls.error(error.what());
        }
    }
    return images.size();
}
