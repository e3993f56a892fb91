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
#include <vector>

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

std::string Limits() {
    return "a PSD may hold " + std::to_string(kPsdMemoryBytes >> 20) + " MB of images, each at most " +
           std::to_string(kPsdMaxSide) + " pixels a side and " + std::to_string(kPsdMaxImagePixels) +
           " pixels, at most " + std::to_string(kPsdMaxImages) + " images";
}

// ImageMagick names the limit it met (as a resource error, a pixel cache it
// could not make, or a size that "exceeds limit"), not what was asked nor what
// the limits are: the line gives both.
std::string Refusal(const Magick::Exception& error, const std::string& asked) {
    std::string what = error.what();
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&error) != nullptr ||
        dynamic_cast<const Magick::ErrorCache*>(&error) != nullptr ||
        what.find("exceeds limit") != std::string::npos)
        what += " (" + asked + "; " + Limits() + ")";
    return what;
}

// ImageMagick's own sizes (Q16): a pixel cache keeps 8 bytes a pixel and 2 more
// for an index channel (colour-mapped, CMYK); a colour map 8 bytes an entry.
// Beside its pixels an image holds a few file-name buffers and lists; a layer
// record about 1.3 KB until the read ends; a string a 4 KB pad.
constexpr uint64_t kPixelBytes = 10;
constexpr uint64_t kColourEntryBytes = 8;
constexpr uint64_t kImageBytes = 64u << 10;
constexpr uint64_t kRecordBytes = 2048;
constexpr uint64_t kStringPadBytes = 4096;
constexpr uint64_t kMaxChannels = 56;
// Deflate makes at most about 1032 bytes of one.
constexpr uint64_t kMostDeflateRatio = 1032;

// What the walk finds: the image size and layer count for the lines, where
// ImageMagick reads the image-resource section's length and how long the
// section is, and what the read may hold; or why the file is refused.
struct PsdLayout {
    uint64_t columns = 0, rows = 0;
    uint64_t layers = 0;
    bool layersKnown = false;
    uint64_t resourceAt = 0, resourceBytes = 0;
    uint64_t priceBytes = 0;
    std::string refusal;
};

std::string Declared(const PsdLayout& layout) {
    std::string text =
        "the file declares " + std::to_string(layout.columns) + "x" + std::to_string(layout.rows);
    if (layout.layersKnown) text += ", " + std::to_string(layout.layers) + " layers";
    return text;
}

// The bytes as ImageMagick's blob hands them to its PSD coder: big-endian
// fields one after another. Reading past the end, or past the end of the
// section being read, is a stop: the walk refuses there rather than guess
// what the library makes of the zeros it gets.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes), end_(bytes.size()) {}
    uint64_t at = 0;
    bool stopped = false;

    void Bound(uint64_t end) { end_ = std::min<uint64_t>(end, bytes_.size()); }
    bool Has(uint64_t length) const { return !stopped && at <= end_ && length <= end_ - at; }
    uint64_t Be(size_t length) {
        if (!Has(length)) return Stop();
        uint64_t v = 0;
        for (size_t i = 0; i < length; ++i)
            v = v << 8 | uint8_t(bytes_[size_t(at) + i]);
        at += length;
        return v;
    }
    int64_t Signed32() { return int32_t(uint32_t(Be(4))); }
    // Four bytes of a signature or key; empty past the end.
    std::string Key() {
        if (!Has(4)) {
            Stop();
            return {};
        }
        at += 4;
        return bytes_.substr(size_t(at - 4), 4);
    }
    bool Text(const char* four) { return Key() == four; }
    void Skip(uint64_t length) {
        if (Has(length))
            at += length;
        else
            Stop();
    }

private:
    uint64_t Stop() {
        stopped = true;
        return 0;
    }
    const std::string& bytes_;
    uint64_t end_;
};

enum Mode : uint64_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMulti = 7, kDuotone = 8, kLab = 9 };

struct Channel {
    int64_t type = 0;
    uint64_t bytes = 0;
};

struct Record {
    uint64_t width = 0, height = 0;
    std::vector<Channel> channels;
    uint64_t maskWidth = 0, maskHeight = 0, maskFlags = 0;
};

// The least bytes one row of a channel takes raw (a packet is 1, 2 or 4 bytes
// by depth, 2 for a large colour map).
uint64_t LeastRowBytes(uint64_t columns, uint64_t depth) {
    return depth == 1 ? (columns + 7) / 8 : columns * (depth / 8);
}

// The channel checks ImageMagick makes of a layer record: enough colour
// channels for the mode, each present once (an alpha one beside them).
bool ChannelsFit(const Record& record, uint64_t mode, uint64_t minChannels) {
    if (record.channels.size() < minChannels) return false;
    unsigned wanted = 1;
    if (minChannels >= 3) wanted |= 2 | 4;
    if (minChannels >= 4) wanted |= 8;
    bool alpha = false;
    for (size_t i = 0; i < record.channels.size(); ++i) {
        const int64_t type = record.channels[i].type;
        if (i == 0 && mode == kIndexed && type != 0) return false;
        if (type == -1) alpha = true;
        if (type >= 0 && type <= 3) wanted &= ~(1u << type);
    }
    return wanted == 0 && (!alpha || record.channels.size() >= minChannels + 1);
}

// Run-length rows: each row's length, then the rows, all inside the data;
// every row at least as long as the shortest coding of its bytes (2 bytes a
// run of 128), so that the pixels a file asks for follow its bytes. Answers
// why the rows are refused, or an empty string.
std::string RunLengthRows(Cursor& in, uint64_t version, uint64_t rows, uint64_t rowBytes, uint64_t data) {
    const size_t entry = version == 2 ? 4 : 2;
    if (data / entry < rows) return "has its row lengths cut short";
    const uint64_t shortest = (rowBytes + 127) / 128 * 2;
    uint64_t total = 0;
    for (uint64_t y = 0; y < rows; ++y) {
        const uint64_t length = in.Be(entry);
        if (length < shortest) return "has a run-length row too short for its pixels";
        total += length;
    }
    if (in.stopped || total > data - rows * entry) return "has run-length rows past its data";
    return {};
}

PsdLayout Refused(PsdLayout layout, std::string why) {
    layout.refusal = std::move(why);
    return layout;
}

bool PastLimits(uint64_t columns, uint64_t rows) {
    // ImageMagick takes a side up to its limit and an image below its area.
    return columns > kPsdMaxSide || rows > kPsdMaxSide || columns * rows >= kPsdMaxImagePixels;
}

// Walks the file as ImageMagick 6's PSD coder reads it, up to the composite's
// pixels, and prices what the read holds: every image's pixel cache, colour
// map and bookkeeping, the layers' records and extra data, the buffers one
// channel decodes through, and the composite's run-length table. Refuses
// what it cannot follow to the end of what it prices.
PsdLayout Layout(const std::string& bytes) {
    PsdLayout layout;
    Cursor in(bytes);
    if (!in.Text("8BPS")) return Refused(layout, "not a PSD");
    const uint64_t version = in.Be(2);
    in.Skip(6);
    const uint64_t channels = in.Be(2);
    layout.rows = in.Be(4);
    layout.columns = in.Be(4);
    const uint64_t depth = in.Be(2);
    const uint64_t mode = in.Be(2);
    if (in.stopped) return Refused(layout, "its header is cut short");
    if (version != 1 && version != 2) return Refused(layout, "version " + std::to_string(version) + " is no PSD's");
    if (channels < 1 || channels > kMaxChannels)
        return Refused(layout, "it has " + std::to_string(channels) + " channels");
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return Refused(layout, "a depth of " + std::to_string(depth) + " bits");
    if (mode != kBitmap && mode != kGrey && mode != kIndexed && mode != kRgb && mode != kCmyk &&
        mode != kMulti && mode != kDuotone && mode != kLab)
        return Refused(layout, "colour mode " + std::to_string(mode) + ", which the reader does not take");
    if (mode == kIndexed && channels > 3) return Refused(layout, "an indexed image of more than 3 channels");
    if (layout.columns == 0 || layout.rows == 0) return Refused(layout, "an empty image (" + Declared(layout) + ")");
    if (PastLimits(layout.columns, layout.rows))
        return Refused(layout, "the image is too large (" + Declared(layout) + "; " + Limits() + ")");
    const uint64_t minChannels = mode == kCmyk ? 4 : (mode == kBitmap || mode == kGrey || mode == kDuotone) ? 1 : 3;
    if (channels < minChannels) return Refused(layout, "too few channels for its colour mode");
    // Grey, bitmap and duotone images get a colour map of every level.
    uint64_t colours = (minChannels == 1 && depth != 32) ? (depth < 16 ? 256 : 65536) : 0;

    // Colour data: skipped whole for duotone and 32-bit images; otherwise read
    // as a colour map of whole entries, the bytes of a length that is no
    // multiple of 3 left over to be read as what follows.
    const uint64_t colourBytes = in.Be(4);
    if (mode == kIndexed && colourBytes < 3) return Refused(layout, "an indexed image without its colour map");
    if (colourBytes != 0) {
        if (mode == kDuotone || depth == 32) {
            in.Skip(colourBytes);
        } else {
            if (colourBytes / 3 > 65536) return Refused(layout, "a colour map of more than 65536 entries");
            // At least one entry, read whole even from a shorter section.
            colours = std::max<uint64_t>(colourBytes / 3, 1);
            in.Skip(colours * 3);
        }
    }
    if (in.stopped) return Refused(layout, "its colour data runs past the end of the file");
    if (depth == 1 && colours == 0) return Refused(layout, "a 1-bit image without a colour map");

    layout.resourceAt = in.at;
    layout.resourceBytes = in.Be(4);
    // Its contents never reach ImageMagick (see WithoutResources), so only
    // its length matters.
    if (!in.Has(layout.resourceBytes))
        return Refused(layout, "its image-resource section runs past the end of the file");
    in.at = layout.resourceAt + 4 + layout.resourceBytes;

    // The layer section: a length of exactly 8 makes ImageMagick read two more
    // 4-byte fields and take the second as the section's length.
    const size_t lengthBytes = version == 2 ? 8 : 4;
    uint64_t sectionBytes = in.Be(lengthBytes);
    if (sectionBytes == 8) {
        in.Be(4);
        sectionBytes = in.Be(4);
    }
    const uint64_t section = in.at;
    if (in.stopped || !in.Has(sectionBytes)) return Refused(layout, "its layer section runs past the end of the file");
    in.Bound(section + sectionBytes);

    std::vector<Record> records;
    uint64_t infoBytes = 0;
    if (sectionBytes != 0) {
        // The layer information's length; when 0, the global mask's length
        // (its bytes not skipped), then an optional transparency block of
        // length 0, then 16- or 32-bit layers in an Lr16 or Lr32 block.
        uint64_t infoLength = in.Be(lengthBytes);
        if (infoLength == 0) {
            in.Be(4);
            if (in.Text("8BIM")) {
                std::string key = in.Key();
                bool found = true;
                if (key == "Mt16" || key == "Mt32" || key == "Mtrn") {
                    found = in.Be(lengthBytes) == 0 && in.Text("8BIM");
                    if (found) key = in.Key();
                }
                if (found && (key == "Lr16" || key == "Lr32")) infoLength = in.Be(lengthBytes);
            }
        }
        if (in.stopped) return Refused(layout, "its layer section is cut short");
        if (infoLength != 0) {
            const int64_t count = int16_t(uint16_t(in.Be(2)));
            layout.layers = uint64_t(count < 0 ? -count : count);
            layout.layersKnown = !in.stopped;
            if (in.stopped) return Refused(layout, "its layer section is cut short");
            if (layout.layers >= kPsdMaxImages)
                return Refused(layout, "too many layers (" + Declared(layout) + "; " + Limits() + ")");
            if (layout.layers == 0) return Refused(layout, "its layer information holds no layers");
            records.resize(size_t(layout.layers));
            for (size_t i = 0; i < records.size(); ++i) {
                Record& r = records[i];
                const std::string which = "layer " + std::to_string(i + 1) + " ";
                const int64_t top = in.Signed32(), left = in.Signed32();
                const int64_t bottom = in.Signed32(), right = in.Signed32();
                if (right < left || bottom < top) return Refused(layout, which + "has a negative size");
                r.width = uint64_t(right - left);
                r.height = uint64_t(bottom - top);
                const uint64_t count = in.Be(2);
                if (count > kMaxChannels) return Refused(layout, which + "has too many channels");
                r.channels.resize(size_t(count));
                for (Channel& c : r.channels) {
                    c.type = int16_t(uint16_t(in.Be(2)));
                    if (c.type < -4 || c.type > 4) return Refused(layout, which + "has an unknown channel");
                    c.bytes = in.Be(lengthBytes);
                }
                if (in.stopped) return Refused(layout, which + "is cut short");
                if (!ChannelsFit(r, mode, minChannels))
                    return Refused(layout, which + "lacks a channel of its colour mode");
                if (!in.Text("8BIM")) return Refused(layout, which + "has no blend signature");
                in.Skip(8); // blend mode, opacity, clipping, flags, filler
                const uint64_t extra = in.Be(4);
                if (extra != 0) {
                    const uint64_t maskBytes = in.Be(4);
                    uint64_t used = 4 + maskBytes;
                    if (maskBytes != 0) {
                        const int64_t mTop = in.Signed32(), mLeft = in.Signed32();
                        r.maskHeight = uint64_t(in.Signed32() - mTop);
                        r.maskWidth = uint64_t(in.Signed32() - mLeft);
                        in.Be(1);
                        r.maskFlags = in.Be(1);
                        if (maskBytes < 18) return Refused(layout, which + "has a mask record too short");
                        in.Skip(maskBytes - 18);
                    }
                    const uint64_t rangeBytes = in.Be(4);
                    in.Skip(rangeBytes);
                    uint64_t name = in.Be(1);
                    used += 4 + rangeBytes + 1 + name;
                    in.Skip(name);
                    if (name > 0) ++name;
                    if (name % 4 != 0) {
                        used += 4 - name % 4;
                        in.Skip(4 - name % 4);
                    }
                    if (in.stopped || extra < used) return Refused(layout, which + "has extra data past its end");
                    const uint64_t rest = extra - used;
                    in.Skip(rest);
                    if (rest != 0) infoBytes += rest + kStringPadBytes;
                }
                if (in.stopped) return Refused(layout, which + "runs past its section");
            }
        }
    }

    // The layers' pixels, channel by channel in record order; each channel a
    // compression word and its data. A channel of an empty layer is skipped.
    uint64_t images = 1, pixels = layout.columns * layout.rows, largest = pixels, decode = 0;
    // Pixels the channel decoders produce, the composite's first.
    uint64_t decoded = channels * pixels;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const std::string which = "layer " + std::to_string(i + 1) + " ";
        const bool empty = r.width == 0 || r.height == 0;
        if (!empty) {
            if (PastLimits(r.width, r.height))
                return Refused(layout, which + "is too large, " + std::to_string(r.width) + "x" +
                                           std::to_string(r.height) + " (" + Declared(layout) + "; " + Limits() +
                                           ")");
            ++images;
            pixels += r.width * r.height;
            largest = std::max(largest, r.width * r.height);
        }
        for (const Channel& c : r.channels) {
            if (empty) {
                in.Skip(c.bytes);
                continue;
            }
            if (c.bytes < 2) return Refused(layout, which + "has a channel without its compression");
            const uint64_t compression = in.Be(2);
            if (compression == 3 && depth == 32) return Refused(layout, which + "is 32-bit with predicted zip data");
            const uint64_t data = c.bytes - 2;
            if (!in.Has(data)) return Refused(layout, which + "has channel data past its section");
            const uint64_t start = in.at;
            uint64_t columns = r.width, rows = r.height;
            if (c.type < -1 && r.maskWidth > 0 && r.maskHeight > 0) {
                if (c.type != -2 || r.maskFlags > 2 || (r.maskFlags & 2) != 0) {
                    in.at = start + data; // not read
                    continue;
                }
                if (PastLimits(r.maskWidth, r.maskHeight))
                    return Refused(layout, which + "has a mask too large, " + std::to_string(r.maskWidth) + "x" +
                                               std::to_string(r.maskHeight) + " (" + Limits() + ")");
                columns = r.maskWidth;
                rows = r.maskHeight;
                // The mask's cache and the layer's copy that takes it in.
                decode = std::max(decode, (columns * rows + r.width * r.height) * kPixelBytes);
            }
            uint64_t buffers = 0;
            if (compression == 0) {
                if (data / rows < LeastRowBytes(columns, depth))
                    return Refused(layout, which + "has raw channel data shorter than its rows");
                buffers = 4 * columns + 64;
            } else if (compression == 1) {
                const std::string why = RunLengthRows(in, version, rows, LeastRowBytes(columns, depth), data);
                if (!why.empty()) return Refused(layout, which + why);
                buffers = rows * 8 + 8 * columns + 4096;
            } else if (compression == 2 || compression == 3) {
                if (data * kMostDeflateRatio < rows * LeastRowBytes(columns, depth))
                    return Refused(layout, which + "has zip data too short for its rows");
                buffers = data + columns * rows * 4 + (64u << 10);
            } else {
                return Refused(layout, which + "has compression " + std::to_string(compression) +
                                           ", which the reader does not take");
            }
            decode = std::max(decode, buffers);
            decoded += columns * rows;
            in.at = start + data;
        }
        if (in.stopped) return Refused(layout, which + "has channel data past its section");
    }

    // Counted against the bytes ImageMagick is handed, its resources left out.
    const uint64_t readBytes = bytes.size() - layout.resourceBytes;
    const uint64_t mostDecoded = kPsdChannelPixelsPerByte * readBytes + kPsdFreeChannelPixels;
    if (decoded > mostDecoded)
        return Refused(layout, "its channels would decode " + std::to_string(decoded) +
                                   " pixels, above the " + std::to_string(mostDecoded) + " that " +
                                   std::to_string(readBytes) + " bytes of image data allow (" +
                                   std::to_string(kPsdChannelPixelsPerByte) + " a byte and " +
                                   std::to_string(kPsdFreeChannelPixels) + ")");

    // The composite's pixels after the layer section, raw or run-length coded
    // channel after channel: ImageMagick has made their cache from the header
    // before it reads them, so they must be there.
    in.Bound(bytes.size());
    in.at = section + sectionBytes;
    const uint64_t compression = in.Be(2);
    if (in.stopped) return Refused(layout, "its composite image is missing");
    const uint64_t compositeRow = LeastRowBytes(layout.columns, depth);
    if (compression == 0) {
        if (!in.Has(channels * layout.rows * compositeRow))
            return Refused(layout, "its composite image's pixels are cut short");
    } else if (compression == 1) {
        const std::string why = RunLengthRows(in, version, channels * layout.rows, compositeRow, bytes.size() - in.at);
        if (!why.empty()) return Refused(layout, "its composite image " + why);
    } else {
        return Refused(layout, "its composite image has compression " + std::to_string(compression) +
                                   ", which the reader does not take");
    }

    // A colour map goes onto every image, and onto the copies a mask, the
    // flattened composite and a fetch make: outside ImageMagick's limits.
    const uint64_t colourMaps = (images + 2) * (colours == 0 ? 0 : (colours + 256) * kColourEntryBytes);
    if (colourMaps > kPsdMaxColourMapCopyBytes)
        return Refused(layout, "its colour map of " + std::to_string(colours) + " entries would be kept on each of " +
                                   std::to_string(images + 2) + " images, " + std::to_string(colourMaps >> 20) +
                                   " MB, above the limit of " + std::to_string(kPsdMaxColourMapCopyBytes >> 20) +
                                   " MB");

    // Pixel caches: every image, the composite again (flattened from the
    // layers when its own pixels fail) and the largest twice over (a mask
    // applied, a fetch's copy), all within ImageMagick's memory limit.
    const uint64_t caches = std::min<uint64_t>((pixels + layout.columns * layout.rows + 2 * largest) * kPixelBytes,
                                               kPsdMemoryBytes);
    // The composite's run-length table; a fetch's RGBA blob as it grows and
    // its copy.
    const uint64_t composite = layout.rows * channels * 8 + 8 * layout.columns;
    const uint64_t fetch = largest * 4 * 3;
    layout.priceBytes = 2 * bytes.size() + records.size() * kRecordBytes + 2 * infoBytes +
                        images * kImageBytes + colourMaps + caches + std::max({decode, composite, fetch});
    return layout;
}

// The file as ImageMagick is handed it: the image-resource section (thumbnail,
// colour profile, XMP, EXIF and IPTC blocks, print settings) emptied. The
// scene reads none of it, and ImageMagick would keep a copy on every image.
std::string WithoutResources(const std::string& bytes, const PsdLayout& layout) {
    if (layout.resourceBytes == 0) return bytes;
    std::string out;
    out.reserve(bytes.size() - size_t(layout.resourceBytes));
    out.append(bytes, 0, size_t(layout.resourceAt));
    out.append(4, '\0');
    out.append(bytes, size_t(layout.resourceAt + 4 + layout.resourceBytes), std::string::npos);
    return out;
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
    if (!layout.refusal.empty()) {
        calls.error(layout.refusal.c_str());
        return 0;
    }
    if (calls.priced) calls.priced(layout.priceBytes);
    MagickStart();
    std::list<Magick::Image> images;
    try {
        Magick::ReadOptions options;
        options.quiet(true);
        const std::string read = WithoutResources(bytes, layout);
        Magick::Blob blob(read.data(), read.size());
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
