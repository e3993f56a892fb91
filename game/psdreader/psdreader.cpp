// The PSD reader module: Magick++ reads a layered PSD from bytes the engine's
// file layer gave, one image at a time. Loaded by the scene loader on first
// use.
#include "game/scene/psdlayers.h"

#include <Magick++.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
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
// The channel types a layer record may name: masks from -4, alpha -1, colours
// and an extra from 0. Whatever is indexed by a type is sized from these.
constexpr int64_t kLeastChannelType = -4;
constexpr int64_t kMostChannelType = 4;
// Deflate makes at most about 1032 bytes of one.
constexpr uint64_t kMostDeflateRatio = 1032;

enum Mode : uint64_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMulti = 7, kDuotone = 8, kLab = 9 };

struct Channel {
    int64_t type = 0;
    uint64_t bytes = 0;
    // Where its compression word lies, and the word.
    uint64_t at = 0;
    uint64_t compression = 0;
    // Read at the layer's size; otherwise a mask's, or not read at all.
    bool layerSized = true;
    bool read = true;
    // A later channel of the layer's has its type: ImageMagick writes both
    // into the same samples, so this one is never shown.
    bool overwritten = false;
};

// One layer record, where its bytes lie: from its top edge to the end of its
// channel entries (tail), and on to the end of its extra data (end).
struct Record {
    int64_t top = 0, left = 0;
    uint64_t width = 0, height = 0;
    std::vector<Channel> channels;
    uint64_t maskWidth = 0, maskHeight = 0, maskFlags = 0;
    uint64_t start = 0, tail = 0, end = 0;
    // The extra data ImageMagick keeps as a string beside the layer.
    uint64_t keptExtra = 0;
    std::string name;
};

// What the walk finds: the header's fields, the image size and layer count
// for the lines, where ImageMagick reads the image-resource section's length
// and how long the section is, the layer records and where the composite's
// pixels start; or why the file is refused.
struct PsdLayout {
    uint64_t version = 0, channels = 0, depth = 0, mode = 0, minChannels = 0, colours = 0;
    uint64_t columns = 0, rows = 0;
    uint64_t layers = 0;
    bool layersKnown = false;
    bool layersNegative = false;
    uint64_t resourceAt = 0, resourceBytes = 0;
    uint64_t compositeAt = 0;
    std::vector<Record> records;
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
// pixels, and finds where each layer's record and channels lie. Refuses what
// it cannot follow to the end of what the read prices (see Plan).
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
    layout.version = version;
    layout.channels = channels;
    layout.depth = depth;
    layout.mode = mode;
    layout.minChannels = minChannels;
    // Grey, bitmap and duotone images get a colour map of every level.
    uint64_t& colours = layout.colours;
    colours = (minChannels == 1 && depth != 32) ? (depth < 16 ? 256 : 65536) : 0;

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
    // Its contents never reach ImageMagick (see the files LayerFile and
    // CompositeFile make), so only its length matters.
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

    std::vector<Record>& records = layout.records;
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
            layout.layersNegative = count < 0;
            layout.layersKnown = !in.stopped;
            if (in.stopped) return Refused(layout, "its layer section is cut short");
            if (layout.layers >= kPsdMaxImages)
                return Refused(layout, "too many layers (" + Declared(layout) + "; " + Limits() + ")");
            if (layout.layers == 0) return Refused(layout, "its layer information holds no layers");
            records.resize(size_t(layout.layers));
            for (size_t i = 0; i < records.size(); ++i) {
                Record& r = records[i];
                const std::string which = "layer " + std::to_string(i + 1) + " ";
                r.start = in.at;
                const int64_t top = in.Signed32(), left = in.Signed32();
                const int64_t bottom = in.Signed32(), right = in.Signed32();
                if (right < left || bottom < top) return Refused(layout, which + "has a negative size");
                r.top = top;
                r.left = left;
                r.width = uint64_t(right - left);
                r.height = uint64_t(bottom - top);
                const uint64_t count = in.Be(2);
                if (count > kMaxChannels) return Refused(layout, which + "has too many channels");
                r.channels.resize(size_t(count));
                for (Channel& c : r.channels) {
                    c.type = int16_t(uint16_t(in.Be(2)));
                    if (c.type < kLeastChannelType || c.type > kMostChannelType)
                        return Refused(layout, which + "has an unknown channel");
                    c.bytes = in.Be(lengthBytes);
                }
                if (in.stopped) return Refused(layout, which + "is cut short");
                // A later channel of the same type is written over an earlier one.
                bool typeSeen[kMostChannelType - kLeastChannelType + 1] = {};
                for (size_t k = r.channels.size(); k-- > 0;) {
                    Channel& c = r.channels[k];
                    if (c.type < -1) continue;
                    c.overwritten = typeSeen[c.type - kLeastChannelType];
                    typeSeen[c.type - kLeastChannelType] = true;
                }
                r.tail = in.at;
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
                    if (in.Has(name)) r.name = bytes.substr(size_t(in.at), size_t(name));
                    in.Skip(name);
                    if (name > 0) ++name;
                    if (name % 4 != 0) {
                        used += 4 - name % 4;
                        in.Skip(4 - name % 4);
                    }
                    if (in.stopped || extra < used) return Refused(layout, which + "has extra data past its end");
                    const uint64_t rest = extra - used;
                    in.Skip(rest);
                    if (rest != 0) r.keptExtra = rest + kStringPadBytes;
                }
                r.end = in.at;
                if (in.stopped) return Refused(layout, which + "runs past its section");
            }
        }
    }

    // The layers' pixels, channel by channel in record order; each channel a
    // compression word and its data. A channel of an empty layer is skipped.
    for (size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        const std::string which = "layer " + std::to_string(i + 1) + " ";
        const bool empty = r.width == 0 || r.height == 0;
        if (!empty && PastLimits(r.width, r.height))
            return Refused(layout, which + "is too large, " + std::to_string(r.width) + "x" +
                                       std::to_string(r.height) + " (" + Declared(layout) + "; " + Limits() + ")");
        for (Channel& c : r.channels) {
            if (empty) {
                in.Skip(c.bytes);
                continue;
            }
            if (c.bytes < 2) return Refused(layout, which + "has a channel without its compression");
            c.at = in.at;
            const uint64_t compression = c.compression = in.Be(2);
            if (compression == 3 && depth == 32) return Refused(layout, which + "is 32-bit with predicted zip data");
            const uint64_t data = c.bytes - 2;
            if (!in.Has(data)) return Refused(layout, which + "has channel data past its section");
            const uint64_t start = in.at;
            uint64_t columns = r.width, rows = r.height;
            if (c.type < -1 && r.maskWidth > 0 && r.maskHeight > 0) {
                c.layerSized = false;
                if (c.type != -2 || r.maskFlags > 2 || (r.maskFlags & 2) != 0) {
                    c.read = false;
                    in.at = start + data;
                    continue;
                }
                if (PastLimits(r.maskWidth, r.maskHeight))
                    return Refused(layout, which + "has a mask too large, " + std::to_string(r.maskWidth) + "x" +
                                               std::to_string(r.maskHeight) + " (" + Limits() + ")");
                columns = r.maskWidth;
                rows = r.maskHeight;
            }
            if (compression == 0) {
                if (data / rows < LeastRowBytes(columns, depth))
                    return Refused(layout, which + "has raw channel data shorter than its rows");
            } else if (compression == 1) {
                const std::string why = RunLengthRows(in, version, rows, LeastRowBytes(columns, depth), data);
                if (!why.empty()) return Refused(layout, which + why);
            } else if (compression == 2 || compression == 3) {
                if (data * kMostDeflateRatio < rows * LeastRowBytes(columns, depth))
                    return Refused(layout, which + "has zip data too short for its rows");
            } else {
                return Refused(layout, which + "has compression " + std::to_string(compression) +
                                           ", which the reader does not take");
            }
            in.at = start + data;
        }
        if (in.stopped) return Refused(layout, which + "has channel data past its section");
    }

    // The composite's pixels after the layer section, raw or run-length coded
    // channel after channel: ImageMagick has made their cache from the header
    // before it reads them, so they must be there.
    in.Bound(bytes.size());
    in.at = layout.compositeAt = section + sectionBytes;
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

    return layout;
}

// One channel's rows as the file codes them (raw, run-length, or zip with or
// without prediction), decoded one at a time. Rows whose data runs short read
// as zeros past it, as a layer ImageMagick clears before it decodes.
class ChannelRows {
public:
    ChannelRows(const std::string& bytes, const PsdLayout& layout, const Channel& channel, uint64_t rows,
                uint64_t rowBytes)
        : bytes_(bytes), rowBytes_(rowBytes), compression_(channel.compression), depth_(layout.depth) {
        data_ = channel.at + 2;
        end_ = channel.at + channel.bytes;
        if (compression_ == 1) {
            entry_ = layout.version == 2 ? 4 : 2;
            table_ = data_;
            data_ += rows * entry_;
        } else if ((compression_ == 2 || compression_ == 3) && end_ - data_ > 2) {
            // The zlib header read here, the deflate data inflated raw: the
            // checksum at its end, a pass over every byte, guards nothing a
            // layer's pixels need. A preset dictionary is none a PSD has.
            const auto cmf = uint8_t(bytes[size_t(data_)]), flags = uint8_t(bytes[size_t(data_) + 1]);
            if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256u + flags) % 31 != 0 || (flags & 0x20) != 0)
                return;
            zip_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data_ + 2));
            zip_.avail_in = uInt(std::min<uint64_t>(end_ - data_ - 2, UINT_MAX));
            zipOpen_ = inflateInit2(&zip_, -MAX_WBITS) == Z_OK;
        }
    }
    ~ChannelRows() {
        if (zipOpen_) inflateEnd(&zip_);
    }
    ChannelRows(const ChannelRows&) = delete;
    ChannelRows& operator=(const ChannelRows&) = delete;

    // The next row into row (rowBytes long).
    void Next(uint8_t* row) {
        std::fill_n(row, rowBytes_, uint8_t(0));
        const auto* in = reinterpret_cast<const uint8_t*>(bytes_.data());
        if (compression_ == 0) {
            std::copy_n(in + data_, rowBytes_, row);
            data_ += rowBytes_;
        } else if (compression_ == 1) {
            uint64_t length = 0;
            for (size_t i = 0; i < entry_; ++i)
                length = length << 8 | in[table_ + i];
            table_ += entry_;
            UnpackBits(in + data_, std::min(length, end_ - data_), row);
            data_ += std::min(length, end_ - data_);
        } else if (zipOpen_) {
            zip_.next_out = row;
            zip_.avail_out = uInt(rowBytes_);
            while (zipOpen_ && zip_.avail_out > 0) {
                const uInt before = zip_.avail_out;
                const int result = inflate(&zip_, Z_NO_FLUSH);
                if (result != Z_OK || zip_.avail_out == before) {
                    inflateEnd(&zip_);
                    zipOpen_ = false;
                }
            }
            if (compression_ == 3 && depth_ == 8) {
                for (uint64_t i = 1; i < rowBytes_; ++i)
                    row[i] = uint8_t(row[i] + row[i - 1]);
            } else if (compression_ == 3 && depth_ == 16) {
                for (uint64_t i = 2; i + 1 < rowBytes_; i += 2) {
                    const unsigned sum =
                        (unsigned(row[i]) << 8 | row[i + 1]) + (unsigned(row[i - 2]) << 8 | row[i - 1]);
                    row[i] = uint8_t(sum >> 8);
                    row[i + 1] = uint8_t(sum);
                }
            }
        }
    }

private:
    // PackBits: a count byte n, then n + 1 bytes as they are (n < 128) or
    // one byte 257 - n times (n > 128); 128 is no run.
    void UnpackBits(const uint8_t* in, uint64_t length, uint8_t* row) const {
        uint64_t i = 0, out = 0;
        while (i < length && out < rowBytes_) {
            const unsigned n = in[i++];
            if (n == 128) continue;
            if (n > 128) {
                if (i == length) break;
                const uint64_t run = std::min<uint64_t>(257 - n, rowBytes_ - out);
                std::fill_n(row + out, run, in[i++]);
                out += run;
            } else {
                const uint64_t run = std::min<uint64_t>({n + 1u, length - i, rowBytes_ - out});
                std::copy_n(in + i, run, row + out);
                i += n + 1;
                out += run;
            }
        }
    }

    const std::string& bytes_;
    uint64_t rowBytes_, compression_, depth_;
    uint64_t data_ = 0, end_ = 0, table_ = 0;
    size_t entry_ = 0;
    z_stream zip_{};
    bool zipOpen_ = false;
};

// A box cut from a side of length `side` keeps the side's parity, one more
// row or column of the layer if it must: a sprite is drawn centred on its
// page box's middle rounded down, so a side of the other parity would move
// the pixels by half a pixel from where the whole layer drew them.
void KeepParity(uint64_t& from, uint64_t& to, uint64_t side) {
    if ((to - from) % 2 == side % 2) return;
    if (to < side)
        ++to;
    else
        --from;
}

// The part of a layer to read: columns x0 to x1 and rows y0 to y1 of its own
// box. Recoded: its layer-sized channels are handed to ImageMagick raw, cut
// to that part; otherwise the record goes as the file has it.
struct Crop {
    uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool recoded = false;
    uint64_t Pixels() const { return (x1 - x0) * (y1 - y0); }
};

// A layer is cut before ImageMagick reads it where its transparency channel
// alone shows what it covers: 8 bits or more a channel, a colour mode whose
// channels ImageMagick takes one to one, and nothing else at its size that
// ImageMagick could read as transparency. Other layers are read whole and cut
// afterwards.
bool CutBeforeRead(const Record& r, const PsdLayout& layout) {
    if (layout.depth < 8 || (layout.mode != kRgb && layout.mode != kGrey && layout.mode != kCmyk)) return false;
    bool alpha = false;
    for (const Channel& c : r.channels) {
        if (!c.layerSized) continue;
        if (c.type < -1 || c.type >= int64_t(layout.minChannels)) return false;
        alpha |= c.type == -1;
    }
    return alpha;
}

// The box of the pixels a layer's transparency channel leaves visible (the
// last one: ImageMagick writes each over the one before); a layer that shows
// nothing keeps its first pixel, so that its object keeps its name and place.
// Its sides keep the layer's parity. Inflates that channel whole, once.
Crop VisibleBox(const std::string& bytes, const PsdLayout& layout, const Record& r) {
    const uint64_t sample = layout.depth / 8, rowBytes = r.width * sample;
    Crop box{r.width, r.height, 0, 0, true};
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (const Channel& c : r.channels) {
        if (c.type != -1 || !c.layerSized || c.overwritten) continue;
        ChannelRows rows(bytes, layout, c, r.height, rowBytes);
        for (uint64_t y = 0; y < r.height; ++y) {
            rows.Next(row.data());
            const auto first = std::find_if(row.begin(), row.end(), [](uint8_t b) { return b != 0; });
            if (first == row.end()) continue;
            const auto last = std::find_if(row.rbegin(), row.rend(), [](uint8_t b) { return b != 0; });
            box.x0 = std::min<uint64_t>(box.x0, uint64_t(first - row.begin()) / sample);
            box.x1 = std::max<uint64_t>(box.x1, uint64_t(row.rend() - last - 1) / sample + 1);
            box.y0 = std::min(box.y0, y);
            box.y1 = y + 1;
        }
    }
    if (box.x1 <= box.x0 || box.y1 <= box.y0) box = Crop{0, 0, 1, 1, true};
    KeepParity(box.x0, box.x1, r.width);
    KeepParity(box.y0, box.y1, r.height);
    return box;
}

void AppendBe(std::string& out, uint64_t value, size_t length) {
    for (size_t i = length; i-- > 0;)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

// The layer section of the files below: the layer information (a count and
// what follows it, padded to an even length) and an empty global mask.
void AppendLayerSection(std::string& out, const PsdLayout& layout, int16_t count, const std::string& layers) {
    const size_t lengthBytes = layout.version == 2 ? 8 : 4;
    const uint64_t info = 2 + layers.size() + layers.size() % 2;
    AppendBe(out, lengthBytes + info + 4, lengthBytes);
    AppendBe(out, info, lengthBytes);
    AppendBe(out, uint16_t(count), 2);
    out += layers;
    if (layers.size() % 2 != 0) out.push_back('\0');
    AppendBe(out, 0, 4);
}

// What a layer's file holds beyond its record and channels: a header, the
// colour data, and a one-pixel composite.
constexpr uint64_t kFileFrameBytes = 26 + 4 + 2 * 8 + 4 + 2 + 4 * kMaxChannels;

// The file ImageMagick reads for one layer: the header with a canvas of one
// pixel (so the composite it reads first costs nothing), the colour data, no
// resources, this layer's record and channels alone, the layer's box cut to
// crop and those channels recoded raw when crop says so, each inflated only
// as far as the crop's last row and those written over left out.
std::string LayerFile(const std::string& bytes, const PsdLayout& layout, const Record& r, const Crop& crop) {
    const uint64_t sample = layout.depth / 8;
    const size_t lengthBytes = layout.version == 2 ? 8 : 4;
    const auto handed = [&crop](const Channel& c) { return !crop.recoded || !c.overwritten; };
    uint64_t size = r.end - r.start;
    for (const Channel& c : r.channels)
        if (handed(c)) size += c.layerSized && crop.recoded ? 2 + crop.Pixels() * sample : c.bytes;
    std::string layers;
    layers.reserve(size_t(size));
    if (!crop.recoded) {
        layers.append(bytes, size_t(r.start), size_t(r.end - r.start));
        for (const Channel& c : r.channels)
            layers.append(bytes, size_t(c.at), size_t(c.bytes));
    } else {
        const uint64_t width = crop.x1 - crop.x0, height = crop.y1 - crop.y0;
        AppendBe(layers, uint32_t(int32_t(r.top + int64_t(crop.y0))), 4);
        AppendBe(layers, uint32_t(int32_t(r.left + int64_t(crop.x0))), 4);
        AppendBe(layers, uint32_t(int32_t(r.top + int64_t(crop.y1))), 4);
        AppendBe(layers, uint32_t(int32_t(r.left + int64_t(crop.x1))), 4);
        AppendBe(layers, uint64_t(std::count_if(r.channels.begin(), r.channels.end(), handed)), 2);
        for (const Channel& c : r.channels) {
            if (!handed(c)) continue;
            AppendBe(layers, uint16_t(int16_t(c.type)), 2);
            AppendBe(layers, c.layerSized ? 2 + width * height * sample : c.bytes, lengthBytes);
        }
        layers.append(bytes, size_t(r.tail), size_t(r.end - r.tail));
        std::vector<uint8_t> row(static_cast<size_t>(r.width * sample));
        for (const Channel& c : r.channels) {
            if (!handed(c)) continue;
            if (!c.layerSized) {
                layers.append(bytes, size_t(c.at), size_t(c.bytes));
                continue;
            }
            AppendBe(layers, 0, 2); // raw
            ChannelRows rows(bytes, layout, c, r.height, row.size());
            for (uint64_t y = 0; y < crop.y1; ++y) {
                rows.Next(row.data());
                if (y >= crop.y0)
                    layers.append(reinterpret_cast<const char*>(row.data()) + crop.x0 * sample, size_t(width * sample));
            }
        }
    }
    std::string file;
    file.reserve(size_t(kFileFrameBytes + layout.resourceAt + layers.size()));
    file.append(bytes, 0, 14);
    AppendBe(file, 1, 4); // rows
    AppendBe(file, 1, 4); // columns
    file.append(bytes, 22, size_t(layout.resourceAt - 22));
    AppendBe(file, 0, 4); // no resources
    AppendLayerSection(file, layout, 1, layers);
    AppendBe(file, 0, 2); // the composite, raw
    file.append(size_t(layout.channels * LeastRowBytes(1, layout.depth)), '\0');
    return file;
}

// The file ImageMagick reads for the composite: the header, the colour data,
// no resources, one empty layer in place of the layers (its count keeps the
// sign that says whether the composite has transparency), and the
// composite's pixels.
std::string CompositeFile(const std::string& bytes, const PsdLayout& layout) {
    const size_t lengthBytes = layout.version == 2 ? 8 : 4;
    std::string layer(16, '\0'); // an empty box
    AppendBe(layer, layout.minChannels + 1, 2);
    for (uint64_t type = 0; type < layout.minChannels; ++type) {
        AppendBe(layer, type, 2);
        AppendBe(layer, 0, lengthBytes);
    }
    AppendBe(layer, 0xFFFF, 2); // transparency
    AppendBe(layer, 0, lengthBytes);
    layer += "8BIMnorm";
    AppendBe(layer, 0xFF000000u, 4); // opacity, clipping, flags, filler
    AppendBe(layer, 0, 4);           // no extra data
    std::string file;
    file.reserve(size_t(layout.resourceAt + 64 + layer.size() + bytes.size() - layout.compositeAt));
    file.append(bytes, 0, size_t(layout.resourceAt));
    AppendBe(file, 0, 4); // no resources
    AppendLayerSection(file, layout, layout.layersNegative ? -1 : 1, layer);
    file.append(bytes, size_t(layout.compositeAt), std::string::npos);
    return file;
}

// What the read holds and hands on, priced from the walk and the layers' visible
// boxes; or why it is refused.
struct PsdPlan {
    std::vector<Crop> crops;
    uint64_t priceBytes = 0;
    std::string refusal;
};

std::string Megabytes(uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// Each image is read alone, cut to what it shows and handed on before the
// next, so the read holds one image's files, ImageMagick's cache and buffers
// for it, and its pixels at 8 bits a channel; the caller keeps what it is
// handed: the composite and each layer's visible box, 4 bytes a pixel. That
// and ImageMagick's largest read (its cache and the bytes it is handed) must
// fit the PSD's memory; ImageMagick's work, a pass over its image a channel,
// and ours, the rows we inflate to find and cut a layer's visible box, must
// follow the file's bytes. Ours is counted before it is done: the cut is
// planned here, a layer at a time. boxes keeps each layer's visible box
// across plans of one file, so that a second plan inflates no transparency
// channel the first did.
PsdPlan Plan(const std::string& bytes, const PsdLayout& layout, bool recodeWhole,
             std::vector<std::optional<Crop>>& boxes) {
    PsdPlan plan;
    const uint64_t sample = std::max<uint64_t>(layout.depth / 8, 1);
    const uint64_t canvas = layout.columns * layout.rows;
    const uint64_t colourMap = layout.colours == 0 ? 0 : (layout.colours + 256) * kColourEntryBytes;
    // The composite: its file twice (built, and the blob's copy), its cache,
    // its run-length table, its pixels fetched.
    const uint64_t compositeFile = layout.resourceAt + 256 + bytes.size() - layout.compositeAt;
    uint64_t working = 2 * compositeFile + canvas * kPixelBytes + layout.rows * layout.channels * 8 +
                       8 * layout.columns + 4 * canvas + 3 * (kImageBytes + colourMap);
    uint64_t kept = 4 * canvas, largestRead = canvas * kPixelBytes + 2 * compositeFile;
    uint64_t decoded = layout.channels * canvas;
    // Counted against the bytes ImageMagick is handed, its resources left out.
    const uint64_t readBytes = bytes.size() - layout.resourceBytes;
    const uint64_t mostDecoded = kPsdChannelPixelsPerByte * readBytes + kPsdFreeChannelPixels;
    const auto pastBudget = [&] {
        if (decoded <= mostDecoded) return false;
        plan.refusal = "its channels would decode " + std::to_string(decoded) + " pixels, above the " +
                       std::to_string(mostDecoded) + " that " + std::to_string(readBytes) +
                       " bytes of image data allow (" + std::to_string(kPsdChannelPixelsPerByte) + " a byte and " +
                       std::to_string(kPsdFreeChannelPixels) + ")";
        return true;
    };
    if (pastBudget()) return plan;
    plan.crops.resize(layout.records.size());
    for (size_t i = 0; i < layout.records.size(); ++i) {
        const Record& r = layout.records[i];
        if (r.width == 0 || r.height == 0) continue;
        Crop& crop = plan.crops[i];
        crop = Crop{0, 0, r.width, r.height, false};
        if (CutBeforeRead(r, layout)) {
            // Its shown transparency channel inflated whole to find the box.
            decoded += r.width * r.height;
            if (pastBudget()) return plan;
            if (!boxes[i]) boxes[i] = VisibleBox(bytes, layout, r);
            crop = *boxes[i];
            const bool overwritten =
                std::any_of(r.channels.begin(), r.channels.end(), [](const Channel& c) { return c.overwritten; });
            // A layer that shows all of itself goes as the file has it, unless
            // it carries channels that are never shown or recodeWhole asks
            // for its channels raw.
            if (!recodeWhole && crop.Pixels() == r.width * r.height && !overwritten) {
                crop.recoded = false;
            } else {
                // Each shown channel inflated down to the box's last row.
                for (const Channel& c : r.channels)
                    if (c.layerSized && !c.overwritten) decoded += crop.y1 * r.width;
            }
        }
        const uint64_t pixels = crop.Pixels();
        // The layer's file, its cache and the mask's with the copy that takes
        // the mask in, the buffers a channel decodes through, the
        // transparency read to cut it and the pixels fetched.
        uint64_t file = kFileFrameBytes + layout.resourceAt + (r.end - r.start);
        uint64_t cache = pixels + 1, buffers = 0;
        for (const Channel& c : r.channels) {
            if (crop.recoded && c.overwritten) continue;
            const uint64_t columns = c.layerSized ? crop.x1 - crop.x0 : r.maskWidth;
            const uint64_t rows = c.layerSized ? crop.y1 - crop.y0 : r.maskHeight;
            file += c.layerSized && crop.recoded ? 2 + pixels * sample : c.bytes;
            if (!c.read) continue;
            decoded += columns * rows;
            if (!c.layerSized) cache += columns * rows + pixels;
            const uint64_t compression = c.layerSized && crop.recoded ? 0 : c.compression;
            const uint64_t data = c.bytes - 2;
            buffers = std::max(buffers, compression == 0   ? 4 * columns + 64
                                        : compression == 1 ? rows * 8 + 8 * columns + 4096
                                                           : data + columns * rows * 4 + (64u << 10));
        }
        // A colour-mapped layer's cache is copied when it takes its transparency.
        cache *= layout.colours == 0 ? kPixelBytes : 2 * kPixelBytes;
        largestRead = std::max(largestRead, cache + 2 * file);
        // Beside them our own row of a channel and zlib's state.
        working = std::max(working, 2 * file + cache + buffers + 5 * pixels + 2 * r.keptExtra +
                                        3 * (kImageBytes + colourMap) + r.width * sample + (64u << 10));
        kept += 4 * pixels;
        if (pastBudget()) return plan;
    }
    if (kept + largestRead > kPsdMemoryBytes) {
        plan.refusal = "its images would take " + Megabytes(kept) + " at 8 bits a channel (" + Declared(layout) +
                       ", each layer cut to what it shows) and ImageMagick's read of the largest " +
                       Megabytes(largestRead) + " (its pixel cache at 16 bits a channel and the file it is " +
                       "handed), above the " + Megabytes(kPsdMemoryBytes) + " a PSD may use";
        return plan;
    }
    plan.priceBytes = kept + working + layout.records.size() * (kRecordBytes + sizeof(Crop)) +
                      2 * kStringPadBytes;
    for (const Record& r : layout.records)
        plan.priceBytes += r.channels.size() * sizeof(Channel) + r.name.size();
    return plan;
}

// ImageMagick names the limit it met (a resource error, a pixel cache it
// could not make, a size that "exceeds limit"), not what it was reading nor
// what the limits are: the line gives both.
std::string ReadFailure(const Magick::Exception& error, uint64_t columns, uint64_t rows) {
    std::string what = error.what();
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&error) != nullptr ||
        dynamic_cast<const Magick::ErrorCache*>(&error) != nullptr ||
        what.find("exceeds limit") != std::string::npos)
        what += " (ImageMagick's pixel cache for " + std::to_string(columns) + "x" + std::to_string(rows) +
                " pixels at 16 bits a channel; it may hold " + Megabytes(kPsdMemoryBytes) + ")";
    return what;
}

// Reads one of the files above; the images ImageMagick made, and its failure.
std::list<Magick::Image> ReadFile(const std::string& file, uint64_t columns, uint64_t rows, std::string& failure) {
    std::list<Magick::Image> images;
    try {
        Magick::ReadOptions options;
        options.quiet(true);
        Magick::Blob blob(file.data(), file.size());
        // The coder is named, so no content or name selects another one.
        MagickCore::CopyMagickString(options.imageInfo()->magick, "PSD", MaxTextExtent);
        Magick::readImages(&images, blob, options);
    } catch (const Magick::Exception& error) {
        failure = ReadFailure(error, columns, rows);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    return images;
}
// A geometry holds its sign either in the offset or, parsed from text, in a
// flag beside a positive offset.
int64_t SignedOffset(int64_t offset, bool negative) {
    return negative && offset > 0 ? -offset : offset;
}

// Hands one image on: its label, its page box and its pixels at 8 bits a
// channel. A layer is first cut to the box its visible pixels fill, its sides
// keeping their parity (the page box moves with it, so the pixels are drawn
// where they were); one that shows nothing becomes a transparent pixel at
// the corner of the layer's box, which lies cut (by cutX and cutY) left and
// above the image's. The composite is handed whole.
void Hand(Magick::Image& image, bool layer, uint64_t cutX, uint64_t cutY, const PsdReadCalls& calls) {
    PsdLayerInfo info;
    info.label = image.label();
    const Magick::Geometry page = image.page();
    info.pageX = SignedOffset(int64_t(page.xOff()), page.xNegative());
    info.pageY = SignedOffset(int64_t(page.yOff()), page.yNegative());
    info.pageWidth = int64_t(page.width());
    info.pageHeight = int64_t(page.height());
    // Raw RGBA is written in sRGB: CMYK and Lab layers are converted, as the
    // RGBA coder converts them.
    const Magick::ColorspaceType space = image.colorSpace();
    if (space != Magick::sRGBColorspace && space != Magick::RGBColorspace && space != Magick::scRGBColorspace &&
        space != Magick::GRAYColorspace)
        image.colorSpace(Magick::sRGBColorspace);
    const size_t columns = image.columns(), rows = image.rows();
    size_t x0 = 0, y0 = 0, x1 = columns, y1 = rows;
    bool nothing = false;
    if (layer) {
        std::string alpha(columns * rows, '\0');
        image.write(0, 0, columns, rows, "A", Magick::CharPixel, alpha.data());
        x0 = columns, y0 = rows, x1 = 0, y1 = 0;
        for (size_t y = 0; y < rows; ++y) {
            const char* row = alpha.data() + y * columns;
            size_t first = 0, last = columns;
            while (first < columns && row[first] == 0)
                ++first;
            if (first == columns) continue;
            while (row[last - 1] == 0)
                --last;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        nothing = x1 <= x0;
        if (nothing) {
            x0 = y0 = 0, x1 = y1 = 1;
            info.pageX -= int64_t(cutX);
            info.pageY -= int64_t(cutY);
        }
        uint64_t from = x0, to = x1;
        KeepParity(from, to, columns);
        x0 = size_t(from), x1 = size_t(to);
        from = y0, to = y1;
        KeepParity(from, to, rows);
        y0 = size_t(from), y1 = size_t(to);
        if (nothing || x1 - x0 != columns || y1 - y0 != rows) {
            info.pageX += int64_t(x0);
            info.pageY += int64_t(y0);
            info.pageWidth = int64_t(x1 - x0);
            info.pageHeight = int64_t(y1 - y0);
        }
    }
    info.columns = int64_t(x1 - x0);
    info.rows = int64_t(y1 - y0);
    calls.layer(info, [&](std::string& rgba, std::string& error) {
        try {
            rgba.assign((x1 - x0) * (y1 - y0) * 4, '\0');
            if (nothing) return true;
            image.write(ssize_t(x0), ssize_t(y0), x1 - x0, y1 - y0, "RGBA", Magick::CharPixel, rgba.data());
            return true;
        } catch (const Magick::Exception& failure) {
            error = ReadFailure(failure, x1 - x0, y1 - y0);
            return false;
        }
    });
}

} // namespace

extern "C" __attribute__((visibility("default"))) size_t ZbPsdReadLayers(const std::string& bytes,
                                                                          const PsdReadCalls& calls) {
    const PsdLayout layout = Layout(bytes);
    if (!layout.refusal.empty()) {
        calls.error(layout.refusal.c_str());
        return 0;
    }
    // Whole layers recoded raw too, where the budget allows: ImageMagick
    // reads a raw channel for a fraction of what it spends unpacking a
    // run-length one. Where it does not, they go as the file has them, so
    // the recoding never refuses a file.
    std::vector<std::optional<Crop>> boxes(layout.records.size());
    PsdPlan plan = Plan(bytes, layout, true, boxes);
    if (!plan.refusal.empty()) plan = Plan(bytes, layout, false, boxes);
    if (!plan.refusal.empty()) {
        calls.error(plan.refusal.c_str());
        return 0;
    }
    if (calls.priced) calls.priced(plan.priceBytes);
    MagickStart();
    size_t handed = 0;
    // One image at a time, ImageMagick's images freed before the next.
    const auto readOne = [&](const std::string& file, bool layer, const Crop& cut, uint64_t columns,
                             uint64_t rows, const std::string& what) {
        std::string failure;
        std::list<Magick::Image> images = ReadFile(file, columns, rows, failure);
        if (!failure.empty()) calls.error((what + ": " + failure).c_str());
        // A layer's file holds the one-pixel composite first.
        if (images.size() != (layer ? 2u : 1u)) {
            if (failure.empty()) calls.error((what + ": ImageMagick made no image of it").c_str());
            return;
        }
        try {
            Hand(images.back(), layer, cut.x0, cut.y0, calls);
            ++handed;
        } catch (const Magick::Exception& error) {
            calls.error((what + ": " + ReadFailure(error, columns, rows)).c_str());
        } catch (const std::exception& error) {
            calls.error((what + ": " + error.what()).c_str());
        }
    };
    readOne(CompositeFile(bytes, layout), false, Crop{}, layout.columns, layout.rows, "its composite image");
    for (size_t i = 0; i < layout.records.size(); ++i) {
        const Record& r = layout.records[i];
        const Crop& crop = plan.crops[i];
        if (r.width == 0 || r.height == 0) continue; // ImageMagick makes no image of it
        readOne(LayerFile(bytes, layout, r, crop), true, crop, crop.x1 - crop.x0, crop.y1 - crop.y0,
                "layer " + std::to_string(i + 1) + " \"" + r.name + "\"");
    }
    return handed;
}
