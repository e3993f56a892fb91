#include "engine/graphics/jpeg2000codec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <openjpeg.h>
#include <vector>

namespace ZB50 {

namespace {

constexpr size_t kMessageBytes = 256;
constexpr uint32_t kMaxSamplePrecision = 31;
constexpr int kSampleBits = 8;
constexpr uint8_t kOpaque = 255;
// Every tile costs the decoder kilobytes of tables however small it is.
constexpr uint64_t kMaxJpeg2000Tiles = 4096;
// The decoder lists the marker segments of the main header, and of each
// tile's tile-part headers, in arrays it grows by a hundred entries at a
// time, copying each whole: the square of a list's length. Real files have
// tens, or one or two a component.
constexpr uint32_t kMaxJ2kHeaderSegments = 16384;
// The decoder's working memory besides the samples themselves, as measured:
// its tables for each code-block (about 420 bytes, so 26 bytes a sample at the
// smallest blocks of 4x4), a little more per sample, and coding parameters for
// every component of every tile.
constexpr uint64_t kJ2kBytesPerCodeBlock = 512;
constexpr uint64_t kJ2kBytesPerSample = 2;
constexpr uint64_t kJ2kBytesPerTileComponent = 2048;
// The decoder reads a packet header for every quality layer of every precinct
// of every resolution, component and tile, data or not, and looks at each
// code-block of the precinct in it: a few hundred bytes can ask for billions.
// Real files need thousands to a few hundred thousand; this is about a
// quarter of a second's walk.
constexpr double kMaxJ2kPacketWork = 4194304;
// Its packet iterator keeps a flag per layer, resolution, component and
// precinct (at the most precincts any resolution has).
constexpr uint64_t kJ2kBytesPerPacketFlag = 2;
constexpr uint32_t kJ2kNoPrecincts = 15; // one precinct a resolution

const uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uint8_t kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};

struct J2kJob {
    TImageStream* stream;
    char message[kMessageBytes];
};

// Keeps the first error; later ones are usually its consequences.
void J2kErrorHandler(const char* message, void* data) {
    auto* job = static_cast<J2kJob*>(data);
    if (job->message[0]) return;
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "unknown error");
    const size_t n = std::strlen(job->message);
    if (n && job->message[n - 1] == '\n') job->message[n - 1] = 0;
}

void J2kQuietHandler(const char*, void*) {}

OPJ_SIZE_T J2kRead(void* buffer, OPJ_SIZE_T count, void* data) {
    const size_t got = static_cast<J2kJob*>(data)->stream->Read(buffer, count);
    return got ? got : static_cast<OPJ_SIZE_T>(-1);
}

// Answers the bytes skipped, or -1 when the skip leaves the stream.
OPJ_OFF_T J2kSkip(OPJ_OFF_T count, void* data) {
    TImageStream* stream = static_cast<J2kJob*>(data)->stream;
    if (stream->Seek(count, TImageStream::kFromCurrent)) return count;
    stream->Seek(0, count > 0 ? TImageStream::kFromEnd : TImageStream::kFromStart);
    return -1;
}

OPJ_BOOL J2kSeek(OPJ_OFF_T offset, void* data) {
    return static_cast<J2kJob*>(data)->stream->Seek(offset, TImageStream::kFromStart) ? OPJ_TRUE : OPJ_FALSE;
}

// One output byte's source: a component read at any precision and sampling.
struct Channel {
    const opj_image_comp_t* comp = nullptr;
    std::vector<uint32_t> column; // sample column of each output column
    int64_t offset = 0;           // centres signed samples
    int64_t scale = 1;            // for precisions below 8
    int shift = 0;                // for precisions above 8

    bool Usable() const { return comp != nullptr; }
    uint8_t At(uint32_t row, uint32_t x) const {
        int64_t v = static_cast<int64_t>(comp->data[static_cast<size_t>(row) * comp->w + column[x]]) + offset;
        v = (v * scale) >> shift;
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
};

bool Readable(const opj_image_comp_t& c) {
    return c.data && c.w && c.h && c.dx && c.dy && c.prec && c.prec <= kMaxSamplePrecision;
}

// Sets up a channel for a component, or leaves it unusable when the component
// is missing or cannot be read.
void Bind(Channel& ch, const opj_image_t* image, int index, uint32_t width) {
    if (index < 0 || static_cast<uint32_t>(index) >= image->numcomps) return;
    const opj_image_comp_t& c = image->comps[index];
    if (!Readable(c)) return;
    ch.comp = &c;
    ch.offset = c.sgnd ? (int64_t{1} << (c.prec - 1)) : 0;
    if (c.prec <= kSampleBits)
        ch.scale = int64_t{1} << (kSampleBits - c.prec);
    else
        ch.shift = static_cast<int>(c.prec) - kSampleBits;
    ch.column.resize(width);
    for (uint32_t x = 0; x < width; ++x) {
        int64_t cx = static_cast<int64_t>((image->x0 + x) / c.dx) - c.x0;
        ch.column[x] = static_cast<uint32_t>(cx < 0 ? 0 : cx >= c.w ? c.w - 1 : cx);
    }
}

uint32_t SampleRow(const Channel& ch, const opj_image_t* image, uint32_t y) {
    const opj_image_comp_t& c = *ch.comp;
    int64_t cy = static_cast<int64_t>((image->y0 + y) / c.dy) - c.y0;
    return static_cast<uint32_t>(cy < 0 ? 0 : cy >= c.h ? c.h - 1 : cy);
}

bool IsGrey(const opj_image_t* image, int colourComponents) {
    if (image->color_space == OPJ_CLRSPC_GRAY) return true;
    if (image->color_space == OPJ_CLRSPC_UNSPECIFIED || image->color_space == OPJ_CLRSPC_UNKNOWN)
        return colourComponents < 3;
    return false;
}

void Convert(const opj_image_t* image, uint32_t width, uint32_t height, uint8_t* out, bool& hasAlpha) {
    // Colour components in order, and the one marked as opacity.
    int colour[3] = {-1, -1, -1};
    int colourCount = 0;
    int alpha = -1;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        if (image->comps[i].alpha) {
            if (alpha < 0) alpha = static_cast<int>(i);
        } else if (colourCount < 3) {
            colour[colourCount++] = static_cast<int>(i);
        }
    }
    const bool grey = IsGrey(image, colourCount);
    // Unmarked files put opacity after the colour components.
    if (alpha < 0) alpha = grey ? 1 : 3;

    Channel blue, green, red, opacity;
    if (grey) {
        Bind(red, image, colour[0], width);
    } else {
        Bind(red, image, colour[0], width);
        Bind(green, image, colour[1], width);
        Bind(blue, image, colour[2], width);
    }
    Bind(opacity, image, alpha, width);
    hasAlpha = opacity.Usable();

    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = out + static_cast<size_t>(y) * width * kImageBytesPerPixel;
        const uint32_t rr = red.Usable() ? SampleRow(red, image, y) : 0;
        const uint32_t rg = green.Usable() ? SampleRow(green, image, y) : 0;
        const uint32_t rb = blue.Usable() ? SampleRow(blue, image, y) : 0;
        const uint32_t ra = opacity.Usable() ? SampleRow(opacity, image, y) : 0;
        for (uint32_t x = 0; x < width; ++x, p += kImageBytesPerPixel) {
            const uint8_t r = red.Usable() ? red.At(rr, x) : 0;
            if (grey) {
                p[0] = p[1] = p[2] = r;
            } else {
                p[0] = blue.Usable() ? blue.At(rb, x) : 0;
                p[1] = green.Usable() ? green.At(rg, x) : 0;
                p[2] = r;
            }
            p[3] = opacity.Usable() ? opacity.At(ra, x) : kOpaque;
        }
    }
}

bool ReadBytes(TImageStream& stream, uint8_t* out, size_t n) {
    return stream.Read(out, n) == n;
}

uint32_t Be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// A box's type and where it ends (0: it runs to the end of the file).
struct Box {
    char type[4];
    int64_t end;
};

bool IsBox(const Box& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

// Reads a box header within [stream position, limit). Answers why it cannot
// be followed, or null.
constexpr char kBoxCut[] = "box header cut short";
const char* ReadBox(TImageStream& stream, int64_t limit, Box& box) {
    const int64_t at = stream.Tell();
    uint8_t head[8];
    std::memset(box.type, 0, sizeof box.type);
    if (limit - at < int64_t(sizeof head) || !ReadBytes(stream, head, sizeof head)) return kBoxCut;
    std::memcpy(box.type, head + 4, 4);
    uint64_t length = Be(head, 4);
    box.end = 0;
    if (length == 1) { // a 64-bit length follows; the decoder takes none past 32 bits
        uint8_t wide[8];
        if (limit - at < 16 || !ReadBytes(stream, wide, sizeof wide)) return kBoxCut;
        if (Be(wide, 4)) return "box larger than 4 GB";
        length = Be(wide + 4, 4);
        if (length < 16) return "bad box length";
    } else if (length == 0) {
        return nullptr;
    } else if (length < sizeof head) {
        return "bad box length";
    }
    if (uint64_t(limit - at) < length) return "box runs past its end";
    box.end = at + int64_t(length);
    return nullptr;
}

// A palette box's column count (after its 2-byte entry count). With a
// channel map the decoder expands the indexed component into one component
// per column (up to 255), each as large.
const char* ReadPalette(TImageStream& stream, const Box& box, uint32_t& paletteColumns) {
    uint8_t counts[3];
    if (box.end - stream.Tell() < int64_t(sizeof counts) || !ReadBytes(stream, counts, sizeof counts))
        return "bad palette box";
    paletteColumns = std::max<uint32_t>(paletteColumns, counts[2]);
    return nullptr;
}

// Moves the stream to the codestream inside a JP2 file's boxes, the way
// OpenJPEG finds it, noting the palette's columns. The decoder reads the
// boxes inside the JP2 header box, and also any of them (a palette among
// them) placed after it at the top level before the codestream; every
// palette box of those is priced. A structure it cannot follow (a box
// without a length or past its end, a codestream before the header) is
// refused: answers why, or null.
const char* FindCodestreamBox(TImageStream& stream, uint32_t& paletteColumns) {
    const int64_t size = stream.Size();
    bool header = false;
    for (;;) {
        Box box;
        if (stream.Tell() >= size) return "no codestream box";
        const char* why = ReadBox(stream, size, box);
        // The decoder takes the codestream from here, whatever its box's length says.
        if (IsBox(box, "jp2c") && why != kBoxCut)
            return header ? nullptr : "codestream box before the JP2 header box";
        if (why) return why;
        if (!box.end) return "box of undefined length before the codestream";
        if (IsBox(box, "jp2h")) {
            header = true;
            while (stream.Tell() < box.end) {
                Box inner;
                if ((why = ReadBox(stream, box.end, inner))) return why;
                if (!inner.end) return "box of undefined length in the JP2 header box";
                if (IsBox(inner, "pclr") && (why = ReadPalette(stream, inner, paletteColumns))) return why;
                if (!stream.Seek(inner.end, TImageStream::kFromStart)) return "box runs past its end";
            }
        } else if (IsBox(box, "pclr") && (why = ReadPalette(stream, box, paletteColumns))) {
            return why;
        }
        if (!stream.Seek(box.end, TImageStream::kFromStart)) return "box runs past its end";
    }
}

// The codestream's headers as far as the decoder's memory depends on them.
struct J2kShape {
    uint64_t width = 0, height = 0;
    uint64_t tiles = 0;
    uint32_t components = 0;
    uint64_t imageSamples = 0; // every component at its own sampling
    uint64_t tileSamples = 0;  // the same within one (the largest) tile
    uint32_t blockBits = 12;   // log2 of the smallest code-block's samples
    // What the packet walk depends on, at its worst over every coding style.
    uint32_t layers = 1;
    uint32_t levels = 0;
    uint32_t precinctBits[2] = {kJ2kNoPrecincts, kJ2kNoPrecincts}; // log2 width, height
    uint32_t paletteColumns = 0;
    char why[64] = {}; // a refusal naming a marker
};

// Code-block size from a COD or COC body at its SPcod/SPcoc fields: levels,
// width and height exponents, style, transform, then a precinct size per
// resolution when precincts are given. A precinct narrower than its code-blocks
// cuts them down, so the smallest counts.
bool ReadCodeBlockStyle(TImageStream& stream, bool precincts, J2kShape& shape) {
    uint8_t sp[5];
    if (!ReadBytes(stream, sp, sizeof sp)) return false;
    const uint32_t levels = sp[0];
    shape.levels = std::max(shape.levels, levels);
    uint32_t bw = (sp[1] & 0x0F) + 2, bh = (sp[2] & 0x0F) + 2;
    for (uint32_t r = 0; precincts && r <= levels; ++r) {
        uint8_t pp;
        if (!ReadBytes(stream, &pp, 1)) return false;
        const uint32_t cut = r ? 1 : 0; // higher resolutions split a precinct in bands
        const uint32_t px = pp & 0x0F, py = pp >> 4;
        bw = std::min(bw, px > cut ? px - cut : 0);
        bh = std::min(bh, py > cut ? py - cut : 0);
        shape.precinctBits[0] = std::min(shape.precinctBits[0], px);
        shape.precinctBits[1] = std::min(shape.precinctBits[1], py);
    }
    shape.blockBits = std::min(shape.blockBits, bw + bh);
    return true;
}

constexpr uint32_t kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9, kCod = 0xFF52, kCoc = 0xFF53;
// Psot counts the SOT segment's own 12 bytes and at least an SOD.
constexpr uint32_t kMinTilePart = 14;
constexpr uint32_t kSotBody = 8;

// The marker segments OpenJPEG reads by their length: in the main header
// (SIZ aside) and in a tile-part header. It steps over any other marker of the
// main header two bytes at a time, to the next it knows, so a segment hidden
// behind one is read by it and not by a walk by lengths; in a tile-part
// header it gives up on one. The multi-component transform markers (MCT,
// MCC, MCO, CBD) are not priced here, so they are refused with the rest.
bool ReadByLength(uint32_t marker, bool mainHeader) {
    switch (marker) {
    case kCod:
    case kCoc:
    case 0xFF5C: // QCD
    case 0xFF5D: // QCC
    case 0xFF5E: // RGN
    case 0xFF5F: // POC
    case 0xFF64: // COM
        return true;
    case 0xFF50: // CAP
    case 0xFF55: // TLM
    case 0xFF57: // PLM
    case 0xFF59: // CPF
    case 0xFF60: // PPM
    case 0xFF63: // CRG
        return mainHeader;
    case 0xFF58: // PLT
    case 0xFF61: // PPT
        return !mainHeader;
    default:
        return false;
    }
}

// Walks the marker segments of the main header and of every tile-part header
// (the decoder reads each before it sets up that tile) for the code-block
// styles, reading them as OpenJPEG does; the stream stands after the SIZ
// segment. Answers why the codestream cannot be followed, or null: the walk
// accepts only what it read to the end of the last tile-part header.
const char* ReadCodingStyles(TImageStream& stream, J2kShape& shape) {
    const int64_t size = stream.Size();
    enum { kMainHeader, kTilePartHeader, kAfterTilePart } part = kMainHeader;
    int64_t tilePartEnd = 0; // 0: the last tile-part, running to the end of the stream
    // Marker segments listed so far: the main header's, then each tile's.
    uint32_t mainSegments = 0;
    std::vector<uint32_t> tileSegments(shape.tiles);
    uint32_t* segments = &mainSegments;
    for (;;) {
        const int64_t at = stream.Tell();
        uint8_t m[4];
        if (!ReadBytes(stream, m, 2)) {
            // The decoder ends at the end of a tile-part's data too.
            if (part == kAfterTilePart) return nullptr;
            return "header cut short";
        }
        const uint32_t marker = Be(m, 2);
        if (part == kAfterTilePart) {
            if (marker == kEoc) return nullptr;
            if (marker != kSot) {
                std::snprintf(shape.why, sizeof shape.why, "marker %04X where a tile-part was due", marker);
                return shape.why;
            }
        } else if (part == kTilePartHeader && marker == kSod) {
            if (!tilePartEnd || tilePartEnd >= size) return nullptr; // its data runs to the end
            if (!stream.Seek(tilePartEnd, TImageStream::kFromStart)) return "bad tile-part length";
            part = kAfterTilePart;
            continue;
        } else if (marker == kSot ? part != kMainHeader : !ReadByLength(marker, part == kMainHeader)) {
            std::snprintf(shape.why, sizeof shape.why, "marker %04X not followed in a %s header", marker,
                          part == kMainHeader ? "main" : "tile-part");
            return shape.why;
        }
        if (!ReadBytes(stream, m + 2, 2)) return "header cut short";
        const uint32_t length = Be(m + 2, 2);
        const int64_t next = stream.Tell() + length - 2;
        if (length < 2 || next > size) return "header cut short";
        if (part == kTilePartHeader && tilePartEnd && next + 2 > tilePartEnd)
            return "marker segment past its tile-part";
        if (marker == kSot) { // Isot, Psot, TPsot, TNsot
            uint8_t sot[kSotBody];
            if (length - 2 != kSotBody || !ReadBytes(stream, sot, sizeof sot)) return "bad tile-part header";
            const uint32_t psot = Be(sot + 2, 4);
            if (Be(sot, 2) >= shape.tiles) return "bad tile number";
            segments = &tileSegments[Be(sot, 2)];
            if (psot && psot < kMinTilePart) return "bad tile-part length";
            part = kTilePartHeader;
            tilePartEnd = psot ? at + psot : 0;
        } else if (marker == kCod || marker == kCoc) {
            // COD: Scod, then SGcod (progression, layers, transform); COC:
            // Ccoc, then Scoc.
            uint8_t head[5];
            const size_t bytes = marker == kCod ? 1 + 4 : (shape.components < 257 ? 1 : 2) + 1;
            if (!ReadBytes(stream, head, bytes)) return "header cut short";
            const bool precincts = (marker == kCod ? head[0] : head[bytes - 1]) & 1;
            if (marker == kCod) shape.layers = std::max(shape.layers, Be(head + 2, 2));
            if (!ReadCodeBlockStyle(stream, precincts, shape) || stream.Tell() > next)
                return "bad coding style segment";
        }
        if (++*segments > kMaxJ2kHeaderSegments) return "too many marker segments in a header";
        if (!stream.Seek(next, TImageStream::kFromStart)) return "header cut short";
    }
}

// Reads the codestream's headers before the decoder sees the file: the
// decoder sizes its tile, component, sample and code-block tables from them,
// so a few lying bytes could otherwise cost gigabytes. Answers why the image
// is refused, or null; needed is what decoding it would take.
const char* CheckHeaders(TImageStream& stream, OPJ_CODEC_FORMAT format, J2kShape& shape, uint64_t& needed) {
    if (format == OPJ_CODEC_JP2) {
        if (const char* why = FindCodestreamBox(stream, shape.paletteColumns)) return why;
    }
    // SOC, SIZ, Lsiz, Rsiz, eight 32-bit sizes and offsets, Csiz.
    uint8_t siz[2 + 2 + 2 + 2 + 8 * 4 + 2];
    if (!ReadBytes(stream, siz, sizeof siz) || std::memcmp(siz, kCodestreamSignature, 4) != 0)
        return "bad header";
    constexpr uint32_t kSizFixed = 38, kSizPerComponent = 3;
    const uint32_t xsiz = Be(siz + 8, 4), ysiz = Be(siz + 12, 4);
    const uint32_t xosiz = Be(siz + 16, 4), yosiz = Be(siz + 20, 4);
    const uint32_t xtsiz = Be(siz + 24, 4), ytsiz = Be(siz + 28, 4);
    const uint32_t xtosiz = Be(siz + 32, 4), ytosiz = Be(siz + 36, 4);
    shape.components = Be(siz + 40, 2);
    if (Be(siz + 4, 2) != kSizFixed + kSizPerComponent * shape.components) return "bad header";
    if (xsiz <= xosiz || ysiz <= yosiz || !xtsiz || !ytsiz || xtosiz >= xsiz || ytosiz >= ysiz ||
        !shape.components)
        return "bad header";
    shape.width = xsiz - xosiz;
    shape.height = ysiz - yosiz;
    if (!ImageBufferBytes(shape.width, shape.height, UINT64_MAX)) return "image too large";
    shape.tiles =
        ((uint64_t(xsiz) - xtosiz + xtsiz - 1) / xtsiz) * ((uint64_t(ysiz) - ytosiz + ytsiz - 1) / ytsiz);
    if (shape.tiles > kMaxJpeg2000Tiles) return "too many tiles";
    const uint64_t tileWidth = std::min<uint64_t>(xtsiz, shape.width);
    const uint64_t tileHeight = std::min<uint64_t>(ytsiz, shape.height);
    std::vector<uint64_t> tileSides; // width and height of each component in a tile
    uint64_t largestComponent = 0;
    for (uint32_t i = 0; i < shape.components; ++i) {
        uint8_t c[3]; // Ssiz, XRsiz, YRsiz
        if (!ReadBytes(stream, c, sizeof c)) return "bad header";
        if (!c[1] || !c[2]) return "bad header";
        const uint64_t w = (uint64_t(xsiz) + c[1] - 1) / c[1] - (uint64_t(xosiz) + c[1] - 1) / c[1];
        const uint64_t h = (uint64_t(ysiz) + c[2] - 1) / c[2] - (uint64_t(yosiz) + c[2] - 1) / c[2];
        shape.imageSamples += w * h;
        largestComponent = std::max(largestComponent, w * h);
        tileSides.push_back((tileWidth + c[1] - 1) / c[1] + 1);
        tileSides.push_back((tileHeight + c[2] - 1) / c[2] + 1);
        shape.tileSamples += tileSides[tileSides.size() - 2] * tileSides.back();
    }
    if (const char* why = ReadCodingStyles(stream, shape)) return why;
    // Precincts of every resolution of every component of a tile, and the
    // most of any one resolution.
    double packets = 0, widestResolution = 0;
    for (size_t i = 0; i < tileSides.size(); i += 2)
        for (uint32_t level = 0; level <= shape.levels && level < 64; ++level) {
            const double across = double((((tileSides[i] - 1) >> level) >> shape.precinctBits[0]) + 2);
            const double down = double((((tileSides[i + 1] - 1) >> level) >> shape.precinctBits[1]) + 2);
            packets += across * down;
            widestResolution = std::max(widestResolution, across * down);
        }
    const double codeBlocks = double(shape.tileSamples >> shape.blockBits);
    if (double(shape.layers) * double(shape.tiles) * (packets + codeBlocks) > kMaxJ2kPacketWork)
        return "too many packets (quality layers x precincts x resolutions x tiles)";
    // One tile holds the whole image's samples in place; more tiles are each
    // decoded into a buffer of their own and copied into the image.
    const uint64_t tileData = shape.tiles > 1 ? shape.tileSamples * sizeof(OPJ_INT32) : 0;
    const uint64_t tileTables =
        shape.tileSamples * (kJ2kBytesPerSample + (kJ2kBytesPerCodeBlock >> shape.blockBits));
    const uint64_t packetFlags = uint64_t(double(shape.layers + 1) * (shape.levels + 1) * shape.components *
                                          widestResolution * kJ2kBytesPerPacketFlag);
    const uint64_t paletteSamples = uint64_t(shape.paletteColumns) * largestComponent;
    needed = (shape.imageSamples + paletteSamples) * sizeof(OPJ_INT32) + tileData + tileTables + packetFlags +
             shape.tiles * shape.components * kJ2kBytesPerTileComponent +
             shape.width * shape.height * kImageBytesPerPixel;
    return nullptr;
}

} // namespace

bool LoadJpeg2000Image(TImageStream& stream, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit, uint64_t* price) {
    pixels = nullptr;
    width = height = 0;
    hasAlpha = false;
    if (price) *price = 0;

    uint8_t head[sizeof kJp2Signature] = {};
    const size_t got = stream.Read(head, sizeof head);
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    if (got == sizeof head && std::memcmp(head, kJp2Signature, sizeof kJp2Signature) == 0)
        format = OPJ_CODEC_JP2;
    else if (got >= sizeof kCodestreamSignature &&
             std::memcmp(head, kCodestreamSignature, sizeof kCodestreamSignature) == 0)
        format = OPJ_CODEC_J2K;
    if (format == OPJ_CODEC_UNKNOWN || !stream.Seek(0, TImageStream::kFromStart)) {
        LogLine(FormatTyped("Could not load JPEG 2000 image '%s': not a JPEG 2000 file", stream.Name()));
        return false;
    }
    J2kShape shape;
    uint64_t needed = 0;
    const char* headerRefusal = CheckHeaders(stream, format, shape, needed);
    if (headerRefusal || !stream.Seek(0, TImageStream::kFromStart)) {
        LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(),
                            headerRefusal ? headerRefusal : "bad header"));
        return false;
    }
    if (needed > memoryLimit) {
        LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(),
                            ImageMemoryRefusal(shape.width, shape.height, needed, memoryLimit)));
        return false;
    }
    if (price) *price = needed;

    J2kJob job{};
    job.stream = &stream;
    const char* refusal = nullptr;
    opj_image_t* image = nullptr;
    uint8_t* out = nullptr;
    uint32_t w = 0, h = 0;

    opj_stream_t* input = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(format);
    if (!input || !codec) {
        refusal = "out of memory";
    } else {
        opj_stream_set_user_data(input, &job, nullptr);
        opj_stream_set_user_data_length(input, static_cast<OPJ_UINT64>(stream.Size()));
        opj_stream_set_read_function(input, J2kRead);
        opj_stream_set_skip_function(input, J2kSkip);
        opj_stream_set_seek_function(input, J2kSeek);
        opj_set_error_handler(codec, J2kErrorHandler, &job);
        opj_set_warning_handler(codec, J2kQuietHandler, nullptr);
        opj_set_info_handler(codec, J2kQuietHandler, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(input, codec, &image) || !image) {
            refusal = "bad header";
        } else {
            w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            // The size the headers gave, so the pixels stay within what was judged.
            const uint64_t bytes =
                w == shape.width && h == shape.height ? ImageBufferBytes(w, h, UINT64_MAX) : 0;
            if (!bytes || !image->numcomps) {
                refusal = "image too large";
            } else if (!opj_decode(codec, input, image) || !opj_end_decompress(codec, input)) {
                refusal = "bad image data";
            } else if (!(out = new (std::nothrow) uint8_t[bytes])) {
                refusal = "out of memory";
            } else {
                Convert(image, w, h, out, hasAlpha);
            }
        }
    }
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (input) opj_stream_destroy(input);

    if (refusal) {
        delete[] out;
        hasAlpha = false;
        if (job.message[0])
            LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s (%s)", stream.Name(), refusal,
                                job.message));
        else
            LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(), refusal));
        return false;
    }
    pixels = out;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool LoadJpeg2000Image(const TString& name, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit, uint64_t* price) {
    if (price) *price = 0;
    TFile file;
    if (!OpenImageFile(file, name, kFileRead)) {
        pixels = nullptr;
        width = height = 0;
        hasAlpha = false;
        return false;
    }
    TFileImageStream stream(file, name);
    return LoadJpeg2000Image(stream, pixels, width, height, hasAlpha, memoryLimit, price);
}

void ReleaseJpeg2000Pixels(uint8_t* pixels) {
    delete[] pixels;
}

} // namespace ZB50
