#include "engine/graphics/jpeg2000price.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <openjpeg.h>
#include <vector>

namespace ZB50::J2k {

namespace {

// Every tile costs the decoder kilobytes of tables however small it is.
constexpr uint64_t kMaxJpeg2000Tiles = 4096;
// The decoder lists the marker segments of the main header, and of each
// tile's tile-part headers, in arrays it grows by a hundred entries at a
// time, copying each whole: the square of a list's length. Real files have
// tens, or one or two a component.
constexpr uint32_t kMaxJ2kHeaderSegments = 16384;
// The decoder applies a COD or QCD segment to every component (copying its
// band table to each), and copies the main header's coding to every
// component of every tile: some hundred nanoseconds each. Real files have
// one or two such segments and up to some tens of thousands of tile
// components. Refused past the floor plus so many a byte of the file.
constexpr double kJ2kHeaderWorkFloor = 1048576;
constexpr double kJ2kHeaderWorkPerByte = 16;
// The decoder's working memory besides the samples themselves, as measured
// (OpenJPEG 2.5): for every code-block, data or none, its record and its
// first ten segment records (about 330 bytes) and its share of the tag
// trees; for each precinct of each band, its record and its two tag trees;
// for every tile, its coding record (with room for 32 progression changes)
// and its index of markers, and coding parameters for each of its
// components. Nothing grows with the samples besides the samples themselves.
constexpr uint64_t kJ2kBytesPerCodeBlock = 448;
constexpr uint64_t kJ2kBytesPerPrecinct = 192;
constexpr uint64_t kJ2kBytesPerTile = 8192;
constexpr uint64_t kJ2kBytesPerTileComponent = 2048;
// Besides each tile's, the main header's coding of every component (its
// band table and precinct sizes), the image's component records and each
// component's own sample buffer, however small: some 1.1 KB each.
constexpr uint64_t kJ2kBytesPerComponent = 1536;
// Its small allocations of every file (codec, headers, code-block lists).
constexpr uint64_t kJ2kBytesBesides = 65536;
// As many as the image limit leaves room for at that.
constexpr uint64_t kMaxJ2kTileComponents = kMaxImageMemory / kJ2kBytesPerTileComponent;
// The walk prices every resolution of every component of every tile; real
// files have up to some tens of thousands (1024 tiles of 3 components at 8
// resolutions: 24,576).
constexpr uint64_t kMaxJ2kTileResolutions = 262144;
// The decoder's work: its packet iterator steps over every layer, resolution,
// component and precinct of every tile (in the position-first orders over
// every position of the smallest precinct step, trying each component and
// resolution there), once for each progression change, and reads a packet
// header for each layer of each precinct. It looks at every code-block of a
// precinct in its first layer (resetting them) and in each packet that holds
// data; an empty packet is one bit. The walk counts the packets with data as
// it reads their headers; where it cannot, every layer is taken to hold some.
// A step costs tens of nanoseconds; real files take up to a few hundred
// thousand. Refused past the floor plus so many a byte of the file.
constexpr double kJ2kWorkFloor = 4194304;
constexpr double kJ2kWorkPerByte = 8;
// Its code-block decoder makes a pass over every sample of a code-block for
// each coding pass the packet headers claim of it (up to three a bit-plane,
// less two, for as many bit-planes as its band's quantisation, guard bits and
// region-of-interest shift allow, less those its header says are zero), and a
// few bits of header claim them all. Priced as those passes over every
// sample of every code-block of every tile, read from the packet headers (or,
// where the walk cannot follow them, every pass the quantisation allows). A
// sample pass costs up to about 5 ns; real files claim 60-150 a byte
// (2048x2048 RGB: 0.17 billion at 1.3 MB, 0.69 billion lossless at 16 bits
// in 12 MB). Refused past the floor plus so many a byte of the file, which
// holds a file of 1 MB to under a second.
constexpr double kJ2kSamplePassFloor = 67108864;
constexpr double kJ2kSamplePassesPerByte = 128;
// Its packet iterator keeps a flag per layer, resolution, component and
// precinct (at the most precincts any resolution has).
constexpr uint64_t kJ2kBytesPerPacketFlag = 2;
// Each segment of coded data a code-block's packets claim past the first ten
// (which its table holds): its record and the note of where its bytes lie.
constexpr uint64_t kJ2kBytesPerSegment = 40;
constexpr uint32_t kJ2kSegmentsAtOnce = 10; // the decoder grows its segment array so many at a time
// A code-block that holds data also keeps a note of each piece of it (a
// segment's bytes in one packet), in an array grown to twice plus one.
constexpr uint64_t kJ2kBytesPerChunk = 16;

constexpr size_t kIccSpaceAt = 16; // an ICC profile's data colour space signature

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

// Notes a colour box (`colr`: METH, PREC, APPROX, then EnumCS for
// method 1) unless one came before it. The decoder refuses one it cannot read.
void ReadColour(TImageStream& stream, const Box& box, Jp2Colour& colour) {
    uint8_t body[3 + kIccSpaceAt + 4];
    if (colour.seen || box.end - stream.Tell() < 3 || !ReadBytes(stream, body, 3)) return;
    colour.seen = true;
    colour.method = body[0];
    if (colour.method == 1 && box.end - stream.Tell() >= 4 && ReadBytes(stream, body + 3, 4))
        colour.space = Be(body + 3, 4);
    if (colour.method == 2) { // the profile fills the rest of the box
        colour.profileBytes = uint64_t(box.end - stream.Tell());
        if (colour.profileBytes >= kIccSpaceAt + 4 && ReadBytes(stream, body + 3, kIccSpaceAt + 4))
            std::memcpy(colour.profileSpace, body + 3 + kIccSpaceAt, 4);
    }
}

// Moves the stream to the codestream inside a JP2 file's boxes, the way
// OpenJPEG finds it, noting the palette's columns and the colour box. The
// decoder reads the boxes inside the JP2 header box, and also any of them (a
// palette, a colour box) placed after it at the top level before the
// codestream; every palette box of those is priced. A structure it cannot
// follow (a box without a length or past its end, a codestream before the
// header) is refused: answers why, or null.
const char* FindCodestreamBox(TImageStream& stream, uint32_t& paletteColumns, Jp2Colour& colour) {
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
                if (IsBox(inner, "colr")) ReadColour(stream, inner, colour);
                if (!stream.Seek(inner.end, TImageStream::kFromStart)) return "box runs past its end";
            }
        } else if (IsBox(box, "pclr") && (why = ReadPalette(stream, box, paletteColumns))) {
            return why;
        } else if (IsBox(box, "colr") && header) { // before the header the decoder skips it
            ReadColour(stream, box, colour);
        }
        if (!stream.Seek(box.end, TImageStream::kFromStart)) return "box runs past its end";
    }
}

constexpr uint32_t kMaxResolutions = 33;
constexpr uint8_t kNoPrecincts = 15; // one precinct a resolution
// The decoder refuses a tile with this many progression changes.
constexpr size_t kMaxProgressionChanges = 32;

// One component's coding style as the decoder keeps it: its resolutions, its
// code-block exponents and a precinct exponent pair for each resolution,
// lowest first.
struct CodingStyle {
    uint8_t resolutions = 1;
    uint8_t blockW = 6, blockH = 6;
    uint8_t blockStyle = 0; // the code-block coding modes
    uint8_t precinctW[kMaxResolutions], precinctH[kMaxResolutions];
    CodingStyle() {
        std::fill(std::begin(precinctW), std::end(precinctW), kNoPrecincts);
        std::fill(std::begin(precinctH), std::end(precinctH), kNoPrecincts);
    }
};

// The bands of one component (the lowest resolution's, then three for each
// other), as many as the decoder keeps.
constexpr uint32_t kMaxBands = 3 * (kMaxResolutions - 1) + 1;
// The most bit-planes the decoder codes in a code-block (it refuses one with
// more, after the work on those before it).
constexpr uint32_t kMaxBitPlanes = 30;

// One component's quantisation as far as it bounds the code-block passes:
// the largest exponent of each band, guard bits and region-of-interest shift
// that any segment applying to it gave. The decoder keeps the last; the
// largest bounds it.
struct Quantisation {
    uint8_t guardBits = 0;
    uint8_t roiShift = 0;
    uint8_t exponent[kMaxBands] = {};

    // The most coding passes in a code-block of band b: a cleanup pass for
    // the first bit-plane, three passes for each after it.
    uint32_t Passes(uint32_t b) const {
        const uint32_t sum = uint32_t(exponent[b]) + guardBits + roiShift;
        const uint32_t planes = std::min<uint32_t>(sum, kMaxBitPlanes);
        return planes ? 3 * planes - 2 : 0;
    }
    void Raise(const Quantisation& q) {
        guardBits = std::max(guardBits, q.guardBits);
        roiShift = std::max(roiShift, q.roiShift);
        for (uint32_t b = 0; b < kMaxBands; ++b)
            exponent[b] = std::max(exponent[b], q.exponent[b]);
    }
};

// One progression change: resolutions [r0, r1), components [c0, c1), layers
// [0, l1), in an order.
struct ProgressionChange {
    uint32_t r0, c0, l1, r1, c1, order;
};

// A tile's coding as the decoder holds it when it decodes the tile: the main
// header's, then whatever its tile-part headers changed, in their order. A
// segment for every component is kept once, not copied to each, so that the
// walk stays linear in the header's bytes; Settle gives each component its
// own once the headers are read.
struct TileCoding {
    uint32_t layers = 1;
    uint32_t order = 0;
    uint8_t packetMarkers = 0; // the coding style's SOP and EPH flags
    CodingStyle style;         // the last COD's
    uint64_t styleSegment = 0; // its place among the segments read (0: none)
    std::vector<CodingStyle> components;
    std::vector<uint64_t> componentSegment; // the place of the COC that set each (0: none)
    Quantisation common;                    // raised by every QCD
    std::vector<Quantisation> quantisation; // each component's
    std::vector<ProgressionChange> changes;

    explicit TileCoding(uint32_t n = 0) : components(n), componentSegment(n, 0), quantisation(n) {}
    // A component takes the last of the COD and its own COC, and the largest
    // of every quantisation segment.
    void Settle() {
        for (size_t c = 0; c < components.size(); ++c) {
            if (componentSegment[c] < styleSegment) components[c] = style;
            quantisation[c].Raise(common);
        }
        styleSegment = 0;
        std::fill(componentSegment.begin(), componentSegment.end(), 0);
        common = Quantisation();
    }
};

// Where a tile's coded data lies, tile-part by tile-part, and whether the
// decoder reads it as one run of packets the walk can follow: tile-parts
// numbered in order, no more than their count says.
struct TileData {
    std::vector<std::pair<int64_t, int64_t>> runs;   // [from, to) of each tile-part's data
    std::vector<std::pair<int64_t, int64_t>> packed; // of each PPT segment's packet headers, by Zppt
    bool followed = true;
};

// The codestream's headers as far as the decoder's memory and work depend on them.
struct J2kShape {
    uint64_t width = 0, height = 0;               // the reference grid's
    uint64_t pictureWidth = 0, pictureHeight = 0; // the largest component's
    uint32_t imageX0 = 0, imageY0 = 0, imageX1 = 0, imageY1 = 0;
    uint32_t tileX0 = 0, tileY0 = 0, tileW = 0, tileH = 0, tilesAcross = 0;
    uint64_t tiles = 0;
    uint32_t components = 0;
    std::vector<uint8_t> dx, dy; // each component's sampling
    uint64_t imageSamples = 0;   // every component at its own sampling
    uint64_t largestComponent = 0;
    uint32_t paletteColumns = 0;
    uint32_t mostPrecision = 1;        // of any component's samples
    uint64_t segmentsRead = 0;         // numbers the coding segments in their order
    double headerWork = 0;             // the decoder's copies of coding for components
    Jp2Colour colour;
    TileCoding main;                   // the main header's
    std::vector<TileCoding> ownCoding; // tiles whose tile-part headers change it
    std::vector<int32_t> codingOf;     // each tile's index in ownCoding, or -1
    std::vector<TileData> data;        // each tile's
    bool packedHeaders = false;        // packet headers kept in the main header (PPM)
    // Each PPM segment's packet headers, by Zppm; followed while the
    // segments come in order and the tile-parts tile by tile (the decoder
    // reads them as one run across the tiles in the order their data comes).
    std::vector<std::pair<int64_t, int64_t>> packedRuns;
    bool packedFollowed = true;
    char why[160] = {};                // a refusal naming a marker or a count
};

// A COD or COC body from its SPcod/SPcoc fields (levels, code-block width and
// height, style, transform, then a precinct size per resolution when
// precincts is set), as the decoder takes it.
bool ReadCodingStyle(TImageStream& stream, bool precincts, CodingStyle& style) {
    uint8_t sp[5];
    if (!ReadBytes(stream, sp, sizeof sp)) return false;
    if (sp[0] + 1u > kMaxResolutions || sp[1] > 8 || sp[2] > 8 || sp[1] + sp[2] > 8) return false;
    style = CodingStyle();
    style.resolutions = uint8_t(sp[0] + 1);
    style.blockW = uint8_t(sp[1] + 2);
    style.blockH = uint8_t(sp[2] + 2);
    style.blockStyle = sp[3];
    for (uint32_t r = 0; precincts && r < style.resolutions; ++r) {
        uint8_t pp;
        if (!ReadBytes(stream, &pp, 1)) return false;
        style.precinctW[r] = pp & 0x0F;
        style.precinctH[r] = uint8_t(pp >> 4);
        // Only the lowest resolution may have one-sample precincts.
        if (r && (!style.precinctW[r] || !style.precinctH[r])) return false;
    }
    return true;
}

constexpr uint8_t kSopFlag = 0x02, kEphFlag = 0x04;
constexpr uint32_t kPpm = 0xFF60, kPpt = 0xFF61;
constexpr uint32_t kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9, kCod = 0xFF52, kCoc = 0xFF53, kPoc = 0xFF5F,
                   kQcd = 0xFF5C, kQcc = 0xFF5D, kRgn = 0xFF5E;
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
    case kPoc:
    case kQcd:
    case kQcc:
    case kRgn:
    case 0xFF64: // COM
        return true;
    case 0xFF50: // CAP
    case 0xFF55: // TLM
    case 0xFF57: // PLM
    case 0xFF59: // CPF
    case kPpm:
    case 0xFF63: // CRG
        return mainHeader;
    case 0xFF58: // PLT
    case kPpt:
        return !mainHeader;
    default:
        return false;
    }
}

// Raises a component's quantisation to a QCD or QCC body's (Sqcd, then an
// exponent a band: a byte each without quantisation, two bytes each with it,
// or the lowest band's alone, the decoder deriving the others from it).
void ReadQuantisation(const uint8_t* body, uint32_t length, Quantisation& q) {
    const uint32_t style = body[0] & 0x1F;
    q.guardBits = std::max<uint8_t>(q.guardBits, uint8_t(body[0] >> 5));
    const uint32_t entry = style ? 2 : 1;
    const uint32_t given = std::min<uint32_t>((length - 1) / entry, style == 1 ? 1 : kMaxBands);
    for (uint32_t b = 0; b < kMaxBands; ++b) {
        uint32_t exponent = 0;
        if (b < given)
            exponent = body[1 + b * entry] >> 3;
        else if (style == 1 && given && body[1] >> 3 > (b - 1) / 3)
            exponent = (body[1] >> 3) - (b - 1) / 3;
        else
            continue;
        q.exponent[b] = std::max<uint8_t>(q.exponent[b], uint8_t(exponent));
    }
}

// Reads a COD, COC, POC, QCD, QCC or RGN segment's body into coding, as the
// decoder applies it: a COD sets every component's style, a COC one
// component's, a POC adds progression changes, the others raise every
// component's or one component's quantisation. Answers why it cannot be
// followed, or null.
const char* ReadCodingSegment(TImageStream& stream, uint32_t marker, uint32_t length, J2kShape& shape,
                              TileCoding& coding) {
    const uint32_t indexBytes = shape.components < 257 ? 1 : 2;
    if (marker == kQcd || marker == kQcc || marker == kRgn) {
        uint8_t body[2 + 2 * kMaxBands] = {};
        const uint32_t index = marker == kQcd ? 0 : indexBytes;
        const uint32_t least = index + (marker == kRgn ? 2 : 1);
        const uint32_t bytes = std::min<uint32_t>(length, sizeof body);
        if (length < least || !ReadBytes(stream, body, bytes)) return "bad quantisation segment";
        const uint32_t component = index ? Be(body, int(index)) : 0;
        if (component >= shape.components) return "bad quantisation segment";
        Quantisation& q = index ? coding.quantisation[component] : coding.common;
        if (marker == kRgn) // Srgn, SPrgn
            q.roiShift = std::max(q.roiShift, body[index + 1]);
        else
            ReadQuantisation(body + index, bytes - index, q);
        if (marker == kQcd) shape.headerWork += shape.components;
        return nullptr;
    }
    if (marker == kPoc) {
        const uint32_t entry = 5 + 2 * indexBytes;
        if (!length || length % entry) return "bad progression change segment";
        for (uint32_t i = 0; i < length / entry; ++i) {
            uint8_t e[9];
            if (!ReadBytes(stream, e, entry)) return "header cut short";
            ProgressionChange change;
            change.r0 = e[0];
            change.c0 = Be(e + 1, int(indexBytes));
            change.l1 = std::min(Be(e + 1 + indexBytes, 2), coding.layers);
            change.r1 = e[3 + indexBytes];
            change.c1 = std::min(Be(e + 4 + indexBytes, int(indexBytes)), shape.components);
            change.order = e[4 + 2 * indexBytes];
            coding.changes.push_back(change);
        }
        if (coding.changes.size() >= kMaxProgressionChanges) return "too many progression changes";
        return nullptr;
    }
    // COD: Scod, then SGcod (order, layers, transform); COC: Ccoc, then Scoc.
    uint8_t head[5];
    const uint32_t bytes = marker == kCod ? 1 + 4 : indexBytes + 1;
    if (!ReadBytes(stream, head, bytes)) return "header cut short";
    const bool precincts = (marker == kCod ? head[0] : head[bytes - 1]) & 1;
    CodingStyle style;
    if (!ReadCodingStyle(stream, precincts, style)) return "bad coding style segment";
    if (marker == kCoc) {
        const uint32_t component = Be(head, int(indexBytes));
        if (component >= shape.components) return "bad coding style segment";
        coding.components[component] = style;
        coding.componentSegment[component] = ++shape.segmentsRead;
    } else {
        coding.packetMarkers = head[0] & (kSopFlag | kEphFlag);
        coding.order = head[1];
        coding.layers = Be(head + 2, 2);
        if (!coding.layers) return "bad coding style segment";
        coding.style = style;
        coding.styleSegment = ++shape.segmentsRead;
        shape.headerWork += shape.components;
    }
    return nullptr;
}

// Walks the marker segments of the main header and of every tile-part header
// (the decoder reads each before it sets up that tile) for the coding styles
// and progression changes, reading them as OpenJPEG does; the stream stands
// after the SIZ segment. Answers why the codestream cannot be followed, or
// null: the walk accepts only what it read to the end of the last tile-part
// header.
const char* ReadCodingStyles(TImageStream& stream, J2kShape& shape) {
    const int64_t size = stream.Size();
    enum { kMainHeader, kTilePartHeader, kAfterTilePart } part = kMainHeader;
    int64_t tilePartEnd = 0; // 0: the last tile-part, running to the end of the stream
    uint32_t tile = 0;
    int64_t lastPartTile = -1;
    shape.main = TileCoding(shape.components);
    shape.codingOf.assign(shape.tiles, -1);
    shape.data.assign(shape.tiles, {});
    uint32_t mainSegments = 0;
    std::vector<uint32_t> tileSegments(shape.tiles); // across each tile's tile-part headers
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
            // The decoder takes a last tile-part's data up to the end
            // marker, and a tile-part longer than the file up to its end.
            const int64_t dataEnd = !tilePartEnd ? size - 2 : std::min(tilePartEnd, size);
            shape.data[tile].runs.push_back({stream.Tell(), std::max(dataEnd, stream.Tell())});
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
            tile = Be(sot, 2);
            if (tile >= shape.tiles) return "bad tile number";
            if (psot && psot < kMinTilePart) return "bad tile-part length";
            // TPsot, TNsot: the decoder mends or decodes early a tile whose
            // tile-parts come out of order or beyond their count.
            TileData& data = shape.data[tile];
            const size_t count = data.runs.size();
            if (sot[6] != count || (sot[7] && count >= sot[7])) data.followed = false;
            if (tile < lastPartTile) shape.packedFollowed = false;
            lastPartTile = tile;
            part = kTilePartHeader;
            tilePartEnd = psot ? at + psot : 0;
        } else if (marker == kCod || marker == kCoc || marker == kPoc || marker == kQcd || marker == kQcc ||
                   marker == kRgn) {
            TileCoding* coding = &shape.main;
            if (part == kTilePartHeader) { // the tile starts from the main header's
                if (shape.codingOf[tile] < 0) {
                    shape.codingOf[tile] = int32_t(shape.ownCoding.size());
                    shape.ownCoding.push_back(shape.main);
                    shape.headerWork += shape.components;
                }
                coding = &shape.ownCoding[size_t(shape.codingOf[tile])];
            }
            if (const char* why = ReadCodingSegment(stream, marker, length - 2, shape, *coding)) return why;
            if (stream.Tell() > next) return "bad coding style segment";
        } else if (marker == kPpm) {
            // Zppm, then the headers; segments out of order are not followed.
            uint8_t z = 0;
            if (length < 3 || !ReadBytes(stream, &z, 1)) return "bad packed packet headers";
            if (z != shape.packedRuns.size()) shape.packedFollowed = false;
            shape.packedRuns.push_back({stream.Tell(), next});
            shape.packedHeaders = true;
        } else if (marker == kPpt) {
            // Zppt, then the headers, numbered across the tile's tile-parts.
            TileData& data = shape.data[tile];
            uint8_t z = 0;
            if (length < 3 || !ReadBytes(stream, &z, 1)) return "bad packed packet headers";
            if (shape.packedHeaders || z != data.packed.size()) data.followed = false;
            data.packed.push_back({stream.Tell(), next});
        }
        // A tile-part's SOT counts with its tile.
        if (++(part == kMainHeader ? mainSegments : tileSegments[tile]) > kMaxJ2kHeaderSegments) {
            std::snprintf(shape.why, sizeof shape.why, "more than %u marker segments in %s", kMaxJ2kHeaderSegments,
                          part == kMainHeader ? "the main header" : "one tile's headers");
            return shape.why;
        }
        if (!stream.Seek(next, TImageStream::kFromStart)) return "header cut short";
    }
}


// What decoding the tiles holds and does, as OpenJPEG sets each tile up.
struct TilePrice {
    uint64_t tables = 0;      // code-block and precinct tables, as the decoder keeps them
    uint64_t tileSamples = 0; // the most samples of one tile
    uint64_t packetFlags = 0; // the largest packet iterator's flags
    double steps = 0;         // packet iterator steps and packet headers, every tile
    double samplePasses = 0;  // code-block passes times their samples, every tile
    uint64_t segments = 0;    // the most bytes of segment records of one tile
};

int64_t CeilShift(int64_t v, uint32_t bits) {
    return (v + (int64_t{1} << bits) - 1) >> bits;
}

// Cells of 2^bits that [from, to) meets.
int64_t Cells(int64_t from, int64_t to, uint32_t bits) {
    return to > from ? CeilShift(to, bits) - (from >> bits) : 0;
}

// Steps of a position-first progression over [from, to): each multiple of step.
double Positions(uint32_t from, uint32_t to, uint64_t step) {
    return step ? double((uint64_t(to) - 1) / step - from / step + 1) : 0;
}

// The smallest precinct step of one component on the reference grid over its
// resolutions, as the position-first progressions step (0: none they can use).
void PrecinctStep(const CodingStyle& s, uint32_t dx, uint32_t dy, uint64_t& stepX, uint64_t& stepY) {
    for (uint32_t r = 0; r < s.resolutions; ++r) {
        const uint32_t ex = s.precinctW[r] + s.resolutions - 1 - r,
                       ey = s.precinctH[r] + s.resolutions - 1 - r;
        if (ex < 32 && dx <= (UINT32_MAX >> ex)) stepX = std::min<uint64_t>(stepX, uint64_t(dx) << ex);
        if (ey < 32 && dy <= (UINT32_MAX >> ey)) stepY = std::min<uint64_t>(stepY, uint64_t(dy) << ey);
    }
}

constexpr uint64_t kNoStep = UINT64_MAX;

// Per component and resolution: the tables the decoder keeps (at the most any
// tile needs, as it reuses them from tile to tile), and the current tile's
// precincts; per component, the positions its own precinct step visits.
struct TileScratch {
    std::vector<uint64_t> tables;
    std::vector<double> precincts;
    std::vector<double> ownPositions;
    explicit TileScratch(uint32_t components)
        : tables(size_t(components) * kMaxResolutions), precincts(tables.size()), ownPositions(components) {}
};

// The decoder's packet header bits: the most significant first, seven from a
// byte after 0xFF. Past its data it reads zeros; the walk does not follow
// those.
class PacketBits {
public:
    PacketBits(const uint8_t* at, const uint8_t* end) : at_(at), start_(at), end_(end) {}
    uint32_t Bit() {
        if (!count_) Next();
        --count_;
        return (buffer_ >> count_) & 1;
    }
    uint32_t Read(uint32_t bits) {
        uint32_t v = 0;
        while (bits--)
            v = v << 1 | Bit();
        return v;
    }
    // Ends the header on a byte, stepping over one more after 0xFF.
    void Align() {
        if ((buffer_ & 0xFF) == 0xFF) Next();
        count_ = 0;
    }
    size_t Used() const { return size_t(at_ - start_); }
    bool Past() const { return past_; }

private:
    void Next() {
        buffer_ = (buffer_ << 8) & 0xFFFF;
        count_ = buffer_ == 0xFF00 ? 7 : 8;
        if (at_ < end_)
            buffer_ |= *at_++;
        else
            past_ = true;
    }
    const uint8_t* at_;
    const uint8_t* start_;
    const uint8_t* end_;
    uint32_t buffer_ = 0;
    int count_ = 0;
    bool past_ = false;
};


// A node of a precinct's two tag trees (which code-blocks a layer includes,
// and their zero bit-planes), as the decoder decodes them: every value
// unknown, 999, to begin.
struct TreeNode {
    int32_t inclusion = 999, inclusionLow = 0;
    int32_t zero = 999, zeroLow = 0;
};

// The levels of a tag tree over w x h code-blocks, the leaves first, each
// level above of half the size.
struct TreeShape {
    static constexpr uint32_t kMostLevels = 40;
    uint32_t levels = 0;
    uint64_t width[kMostLevels] = {};
    uint64_t offset[kMostLevels] = {};
    uint64_t nodes = 0;
    TreeShape(uint64_t w, uint64_t h) {
        for (;;) {
            width[levels] = w;
            offset[levels++] = nodes;
            nodes += w * h;
            if (w * h <= 1 || levels == kMostLevels) break;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }
};

// Whether the leaf's value is below threshold, reading the bits from the root.
template <int32_t TreeNode::*Value, int32_t TreeNode::*Low>
bool DecodeTree(TreeNode* nodes, const TreeShape& tree, PacketBits& bits, uint64_t x, uint64_t y,
                int32_t threshold) {
    // No leaf is below the root: once the root is known at or past the
    // threshold, no bit lies below it, and a packet that includes none of a
    // precinct's code-blocks costs a look each, not a climb each.
    if (nodes[tree.offset[tree.levels - 1]].*Low >= threshold) return false;
    int32_t low = 0;
    TreeNode* node = nodes;
    for (uint32_t level = tree.levels; level-- > 0;) {
        node = nodes + tree.offset[level] + (y >> level) * tree.width[level] + (x >> level);
        int32_t& nodeLow = node->*Low;
        int32_t& value = node->*Value;
        if (low > nodeLow)
            nodeLow = low;
        else
            low = nodeLow;
        // Past the data the walk fails: no need to count the zeros up.
        while (low < threshold && low < value && !bits.Past()) {
            if (bits.Bit())
                value = low;
            else
                ++low;
        }
        nodeLow = low;
    }
    return node->*Value < threshold;
}

// A code-block's state between packets, as the decoder keeps it: its
// segments (the last one's passes and their most), its length bits, and the
// passes claimed and bit-planes it may decode.
struct WalkBlock {
    uint32_t segments = 0;
    uint32_t claimed = 0;
    int32_t planes = 0;
    uint8_t lastPasses = 0, lastMost = 0;
    uint8_t lengthBits = 0; // saturates: past 32 the decoder refuses it anyway
    uint32_t chunks = 0;    // pieces of data its packets brought
};

// A band of a resolution and its code-blocks on its own grid.
struct WalkBand {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t blockW = 0, blockH = 0;
    int64_t blockX0 = 0, blockY0 = 0;           // its first code-block's column and row
    uint64_t blocksAcross = 0, blocksDown = 0;  // 0 for an empty band
    uint64_t firstBlock = 0;                    // in the walk's code-blocks
    uint64_t firstNode = 0, slotNodes = 0;      // its precincts' trees, a slot each
    int32_t planes = 0;                         // as its quantisation allows, less one
    bool Empty() const { return x1 == x0 || y1 == y0; }
};

struct WalkResolution {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t pdx = 0, pdy = 0, across = 0, down = 0;
    int64_t groupX0 = 0, groupY0 = 0; // the first precinct's start on the bands' grid
    uint32_t groupW = 0, groupH = 0;  // its exponents there
    uint32_t bands = 1;
    WalkBand band[3];
    uint64_t firstPrecinct = 0, precincts = 0;
    // For the position-first orders: whether the iterator finds its
    // precincts, the size of a sample and of a precinct on the reference
    // grid, its first sample's place, and whether the tile's first row or
    // column starts a precinct off its grid.
    bool placed = false;
    uint64_t unitX = 1, unitY = 1, stepX = 1, stepY = 1, trx0 = 0, try0 = 0;
    bool oddX = false, oddY = false;
};

// The most segments a new segment of a code-block takes, as the decoder sets it.
uint32_t SegmentPasses(uint8_t blockStyle, bool first, uint32_t previous) {
    if (blockStyle & 0x04) return 1; // a segment a pass
    if (blockStyle & 0x01) return first ? 10 : previous == 1 || previous == 10 ? 2 : 1; // raw passes
    return 109;
}

uint32_t FloorLog2(uint32_t v) {
    uint32_t n = 0;
    while (v >>= 1)
        ++n;
    return n;
}

// Sizes a vector to n, freeing it first when it must grow, so that it never
// holds two buffers at once nor more than the largest n asked.
template <typename T> void Fit(std::vector<T>& v, size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
    }
    v.clear();
    v.resize(n);
}

// A tile's rectangle on the reference grid.
struct TileRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// What the walk holds for a tile: its records of resolutions, code-blocks,
// tree nodes and precincts, and the tile's coded data.
struct WalkSize {
    uint64_t resolutions = 0, blocks = 0, nodes = 0, precincts = 0, data = 0;
    void Raise(const WalkSize& s) {
        resolutions = std::max(resolutions, s.resolutions);
        blocks = std::max(blocks, s.blocks);
        nodes = std::max(nodes, s.nodes);
        precincts = std::max(precincts, s.precincts);
        data = std::max(data, s.data);
    }
    uint64_t Bytes() const {
        return resolutions * sizeof(WalkResolution) + blocks * sizeof(WalkBlock) + nodes * sizeof(TreeNode) +
               precincts * sizeof(uint32_t) + data;
    }
};

// Reads a tile's packets as OpenJPEG does, for the coding passes their
// headers claim of each code-block; each pass is made over the code-block's
// samples, up to as many as its bit-planes allow. Its records live in flat
// arrays laid once a tile and reused from tile to tile: nothing is allocated
// a precinct. Answers false where the walk cannot follow the decoder (a
// packet or its data past the tile's data, a length the decoder refuses,
// geometry it does not model); the tile is then priced at every pass its
// quantisation allows.
class PacketWalk {
public:
    explicit PacketWalk(const J2kShape& shape) : shape_(shape) {}

    // Lays out the tile's resolutions and bands; false where the walk cannot
    // follow its coding. size gets what walking it holds.
    bool Plan(const TileCoding& coding, const TileRect& rect, WalkSize& size);
    // Walks the planned tile's packets in data, adding to steps the decoder's
    // looks at the code-blocks of each packet that holds data; stops, false,
    // once steps pass budget (TooDear).
    bool Run(const std::vector<uint8_t>& data, double& samplePasses, uint64_t& segmentBytes, double& steps,
             double budget);
    bool TooDear() const { return tooDear_; }
    // Packet headers kept apart from the data (PPM, PPT) for the next Run:
    // read from [at, end), the data holding only the packets' bodies. Not
    // called, or with packed false, they are in the data.
    void Headers(bool packed, const uint8_t* at, const uint8_t* end) {
        packed_ = packed;
        headerAt_ = at;
        headerEnd_ = end;
    }
    // Where the packed headers stand after a Run.
    const uint8_t* HeadersAt() const { return headerAt_; }

private:
    bool Packet(WalkResolution& res, uint8_t blockStyle, uint64_t p, uint32_t layer);
    bool Position(uint32_t c, uint32_t r, uint64_t x, uint64_t y, uint32_t layers);
    bool Walk(const ProgressionChange& w);
    bool Layer(WalkResolution& res, uint32_t c, uint64_t p, uint32_t layer);
    bool PositionStep(uint32_t first, uint32_t last, uint64_t& dx, uint64_t& dy) const;
    WalkResolution& Res(uint32_t c, uint32_t r) { return res_[firstRes_[c] + r]; }
    uint32_t Resolutions(uint32_t c) const { return coding_->components[c].resolutions; }

    const J2kShape& shape_;
    const TileCoding* coding_ = nullptr;
    TileRect rect_;
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool packed_ = false;
    const uint8_t* headerAt_ = nullptr;
    const uint8_t* headerEnd_ = nullptr;
    std::vector<uint32_t> firstRes_; // each component's first in res_
    std::vector<WalkResolution> res_;
    std::vector<WalkBlock> blocks_;
    std::vector<TreeNode> nodes_;
    std::vector<uint32_t> nextLayer_; // each precinct's first layer not yet read
    WalkSize size_;
    uint32_t mostResolutions_ = 0;
    double* steps_ = nullptr;
    double stepBudget_ = 0;
    bool tooDear_ = false;
};

bool PacketWalk::Plan(const TileCoding& coding, const TileRect& rect, WalkSize& size) {
    coding_ = &coding;
    rect_ = rect;
    size = {};
    mostResolutions_ = 0;
    Fit(firstRes_, shape_.components);
    uint64_t resolutions = 0;
    for (uint32_t c = 0; c < shape_.components; ++c) {
        firstRes_[c] = uint32_t(resolutions);
        resolutions += coding.components[c].resolutions;
    }
    Fit(res_, resolutions);
    size.resolutions = resolutions;
    for (uint32_t c = 0; c < shape_.components; ++c) {
        const CodingStyle& s = coding.components[c];
        // The decoder's HT code-blocks, and modes it does not know, are not followed.
        if (s.blockStyle & 0xC0) return false;
        const Quantisation& q = coding.quantisation[c];
        const int64_t dx = shape_.dx[c], dy = shape_.dy[c];
        const int64_t cx0 = (rect.x0 + dx - 1) / dx, cy0 = (rect.y0 + dy - 1) / dy;
        const int64_t cx1 = (rect.x1 + dx - 1) / dx, cy1 = (rect.y1 + dy - 1) / dy;
        mostResolutions_ = std::max<uint32_t>(mostResolutions_, s.resolutions);
        for (uint32_t r = 0; r < s.resolutions; ++r) {
            WalkResolution& res = Res(c, r);
            const uint32_t level = s.resolutions - 1 - r;
            res.x0 = CeilShift(cx0, level), res.x1 = CeilShift(cx1, level);
            res.y0 = CeilShift(cy0, level), res.y1 = CeilShift(cy1, level);
            res.pdx = s.precinctW[r], res.pdy = s.precinctH[r];
            const int64_t startX = (res.x0 >> res.pdx) << res.pdx, startY = (res.y0 >> res.pdy) << res.pdy;
            res.across = res.x0 == res.x1 ? 0 : uint32_t(Cells(res.x0, res.x1, res.pdx));
            res.down = res.y0 == res.y1 ? 0 : uint32_t(Cells(res.y0, res.y1, res.pdy));
            res.groupX0 = r ? CeilShift(startX, 1) : startX;
            res.groupY0 = r ? CeilShift(startY, 1) : startY;
            res.groupW = r ? res.pdx - 1 : res.pdx;
            res.groupH = r ? res.pdy - 1 : res.pdy;
            res.bands = r ? 3 : 1;
            res.precincts = uint64_t(res.across) * res.down;
            res.firstPrecinct = size.precincts;
            size.precincts += res.precincts;
            for (uint32_t b = 0; b < res.bands; ++b) {
                WalkBand& band = res.band[b];
                if (!r) {
                    band.x0 = res.x0, band.y0 = res.y0, band.x1 = res.x1, band.y1 = res.y1;
                } else {
                    const uint32_t kind = b + 1;
                    const int64_t ox = int64_t(kind & 1) << level, oy = int64_t(kind >> 1) << level;
                    band.x0 = CeilShift(cx0 - ox, level + 1), band.x1 = CeilShift(cx1 - ox, level + 1);
                    band.y0 = CeilShift(cy0 - oy, level + 1), band.y1 = CeilShift(cy1 - oy, level + 1);
                }
                band.blockW = std::min<uint32_t>(s.blockW, res.groupW);
                band.blockH = std::min<uint32_t>(s.blockH, res.groupH);
                const uint32_t index = r ? 3 * (r - 1) + b + 1 : 0;
                band.planes = int32_t(q.exponent[index]) + q.guardBits - 1 + q.roiShift;
                band.blocksAcross = band.blocksDown = band.slotNodes = 0;
                if (!band.Empty()) {
                    band.blockX0 = band.x0 >> band.blockW, band.blockY0 = band.y0 >> band.blockH;
                    band.blocksAcross = uint64_t(CeilShift(band.x1, band.blockW) - band.blockX0);
                    band.blocksDown = uint64_t(CeilShift(band.y1, band.blockH) - band.blockY0);
                    // A precinct holds no more code-blocks than its size
                    // allows, nor than the band has.
                    const uint64_t most = uint64_t(1) << std::min<uint32_t>(res.groupW - band.blockW, 31);
                    const uint64_t mostDown = uint64_t(1) << std::min<uint32_t>(res.groupH - band.blockH, 31);
                    band.slotNodes =
                        TreeShape(std::min(most, band.blocksAcross), std::min(mostDown, band.blocksDown)).nodes;
                }
                band.firstBlock = size.blocks;
                size.blocks += band.blocksAcross * band.blocksDown;
                band.firstNode = size.nodes;
                size.nodes += band.slotNodes * res.precincts;
            }
            // Where the position-first orders find its precincts.
            const uint64_t rpx = res.pdx + level, rpy = res.pdy + level;
            res.placed = level < 32 && (uint64_t(dx) << level) <= UINT32_MAX &&
                         (uint64_t(dy) << level) <= UINT32_MAX && rpx < 31 && (uint64_t(dx) << rpx) <= UINT32_MAX &&
                         rpy < 31 && (uint64_t(dy) << rpy) <= UINT32_MAX;
            if (res.placed) {
                res.unitX = uint64_t(dx) << level, res.unitY = uint64_t(dy) << level;
                res.stepX = uint64_t(dx) << rpx, res.stepY = uint64_t(dy) << rpy;
                res.trx0 = (uint64_t(rect.x0) + res.unitX - 1) / res.unitX;
                res.try0 = (uint64_t(rect.y0) + res.unitY - 1) / res.unitY;
                const uint64_t trx1 = (uint64_t(rect.x1) + res.unitX - 1) / res.unitX;
                const uint64_t try1 = (uint64_t(rect.y1) + res.unitY - 1) / res.unitY;
                res.oddX = ((res.trx0 << level) % (uint64_t(1) << rpx)) != 0;
                res.oddY = ((res.try0 << level) % (uint64_t(1) << rpy)) != 0;
                res.placed = res.across && res.down && trx1 != res.trx0 && try1 != res.try0;
            }
        }
    }
    size_ = size;
    return true;
}

// One packet: its header (after an SOP marker segment, before an EPH
// marker, when the coding style puts them there), then its data. Packed
// headers are read apart; the SOP marker stays with the data.
bool PacketWalk::Packet(WalkResolution& res, uint8_t blockStyle, uint64_t p, uint32_t layer) {
    if ((coding_->packetMarkers & kSopFlag) && end_ - at_ >= 6 && at_[0] == 0xFF && at_[1] == 0x91) at_ += 6;
    const uint8_t*& head = packed_ ? headerAt_ : at_;
    const uint8_t* const headEnd = packed_ ? headerEnd_ : end_;
    PacketBits bits(head, headEnd);
    uint64_t length = 0;
    if (bits.Bit()) {
        const int64_t gx0 = res.groupX0 + (int64_t(p % res.across) << res.groupW);
        const int64_t gy0 = res.groupY0 + (int64_t(p / res.across) << res.groupH);
        for (uint32_t b = 0; b < res.bands; ++b) {
            const WalkBand& band = res.band[b];
            if (band.Empty()) continue;
            const int64_t x0 = std::max(gx0, band.x0), y0 = std::max(gy0, band.y0);
            const int64_t x1 = std::min(gx0 + (int64_t(1) << res.groupW), band.x1);
            const int64_t y1 = std::min(gy0 + (int64_t(1) << res.groupH), band.y1);
            if (x1 < x0 || y1 < y0) return false;
            const int64_t col0 = x0 >> band.blockW, row0 = y0 >> band.blockH;
            const uint64_t across = uint64_t(CeilShift(x1, band.blockW) - col0);
            const uint64_t down = uint64_t(CeilShift(y1, band.blockH) - row0);
            // The decoder looks at every code-block of the band's precinct.
            *steps_ += double(across) * double(down);
            if (*steps_ > stepBudget_) {
                tooDear_ = true;
                return false;
            }
            const TreeShape tree(across, down);
            TreeNode* nodes = nodes_.data() + band.firstNode + p * band.slotNodes;
            WalkBlock* first = blocks_.data() + band.firstBlock +
                               uint64_t(row0 - band.blockY0) * band.blocksAcross + uint64_t(col0 - band.blockX0);
            for (uint64_t j = 0; j < down; ++j)
                for (uint64_t i = 0; i < across; ++i) {
                    WalkBlock& block = first[j * band.blocksAcross + i];
                    const bool included =
                        block.segments ? bits.Bit()
                                       : DecodeTree<&TreeNode::inclusion, &TreeNode::inclusionLow>(
                                             nodes, tree, bits, i, j, int32_t(layer) + 1);
                    if (!included) continue;
                    if (!block.segments) {
                        int32_t zero = 0;
                        while (!DecodeTree<&TreeNode::zero, &TreeNode::zeroLow>(nodes, tree, bits, i, j, zero) &&
                               !bits.Past())
                            ++zero;
                        // The decoder tries each count in turn, up to its
                        // tree's 999 for every code-block: the counts past
                        // the band's bit-planes, which no encoder writes,
                        // are steps of their own.
                        if (zero > band.planes + 1) {
                            *steps_ += double(zero - (band.planes + 1));
                            if (*steps_ > stepBudget_) {
                                tooDear_ = true;
                                return false;
                            }
                        }
                        block.planes = band.planes + 1 - zero;
                        block.lengthBits = 3;
                    }
                    uint32_t passes = 1;
                    if (bits.Bit()) {
                        passes = 2;
                        if (bits.Bit()) {
                            const uint32_t two = bits.Read(2);
                            passes = 3 + two;
                            if (two == 3) {
                                const uint32_t five = bits.Read(5);
                                passes = five == 31 ? 37 + bits.Read(7) : 6 + five;
                            }
                        }
                    }
                    while (bits.Bit() && !bits.Past())
                        if (block.lengthBits < UINT8_MAX) ++block.lengthBits;
                    // The segments the passes fill, each with a length.
                    uint32_t segments = block.segments, lastPasses = block.lastPasses, lastMost = block.lastMost;
                    const uint32_t segmentsBefore = segments;
                    if (!segments) {
                        segments = 1;
                        lastPasses = 0;
                        lastMost = SegmentPasses(blockStyle, true, 0);
                    } else if (lastPasses == lastMost) {
                        ++segments;
                        lastPasses = 0;
                        lastMost = SegmentPasses(blockStyle, false, lastMost);
                    }
                    for (uint32_t left = passes;;) {
                        const uint32_t taken = std::min(lastMost - lastPasses, left);
                        const uint32_t lengthBits = block.lengthBits + FloorLog2(taken);
                        if (lengthBits > 32) return false; // the decoder refuses it
                        length += bits.Read(lengthBits);
                        lastPasses += taken;
                        left -= taken;
                        if (!left) break;
                        ++segments;
                        lastPasses = 0;
                        lastMost = SegmentPasses(blockStyle, false, lastMost);
                    }
                    // A packet the walk cannot follow fails the whole walk,
                    // so its claims are kept at once.
                    // One piece of data in each segment this packet reaches.
                    const uint32_t pieces = segments - std::max(segmentsBefore, 1u) + 1;
                    block.chunks = uint32_t(std::min<uint64_t>(uint64_t(block.chunks) + pieces, UINT32_MAX));
                    block.segments = segments;
                    block.lastPasses = uint8_t(lastPasses);
                    block.lastMost = uint8_t(lastMost);
                    block.claimed = uint32_t(std::min<uint64_t>(uint64_t(block.claimed) + passes, UINT32_MAX));
                }
        }
    }
    bits.Align();
    if (bits.Past()) return false;
    head += bits.Used();
    if ((coding_->packetMarkers & kEphFlag) && headEnd - head >= 2 && head[0] == 0xFF && head[1] == 0x92)
        head += 2;
    if (length > uint64_t(end_ - at_)) return false; // the decoder refuses the segment
    at_ += length;
    return true;
}

// The position-first orders' step over the reference grid: the smallest
// precinct step of the components [first, last) at any resolution.
bool PacketWalk::PositionStep(uint32_t first, uint32_t last, uint64_t& dx, uint64_t& dy) const {
    dx = dy = kNoStep;
    for (uint32_t c = first; c < last; ++c)
        PrecinctStep(coding_->components[c], shape_.dx[c], shape_.dy[c], dx, dy);
    return dx != kNoStep && dy != kNoStep;
}

// The precinct of a component's resolution that starts at a position of the
// reference grid, as the decoder's iterator finds it, in layers [0, layers).
bool PacketWalk::Position(uint32_t c, uint32_t r, uint64_t x, uint64_t y, uint32_t layers) {
    if (r >= Resolutions(c)) return true;
    WalkResolution& res = Res(c, r);
    if (!res.placed) return true;
    if (!(y % res.stepY == 0 || (y == rect_.y0 && res.oddY)) || !(x % res.stepX == 0 || (x == rect_.x0 && res.oddX)))
        return true;
    const uint64_t px = ((x + res.unitX - 1) / res.unitX >> res.pdx) - (res.trx0 >> res.pdx);
    const uint64_t py = ((y + res.unitY - 1) / res.unitY >> res.pdy) - (res.try0 >> res.pdy);
    const uint64_t p = px + py * res.across;
    if (px >= res.across || p >= res.precincts) return false;
    for (uint32_t l = 0; l < layers; ++l)
        if (!Layer(res, c, p, l)) return false;
    return true;
}

// One progression: resolutions [r0, r1), components [c0, c1), layers [0, l1).
bool PacketWalk::Walk(const ProgressionChange& w) {
    const uint32_t c1 = std::min(w.c1, shape_.components), l1 = std::min(w.l1, coding_->layers);
    auto precincts = [&](uint32_t c, uint32_t r, uint32_t l) {
        if (r >= Resolutions(c)) return true;
        WalkResolution& res = Res(c, r);
        for (uint64_t p = 0; p < res.precincts; ++p)
            if (!Layer(res, c, p, l)) return false;
        return true;
    };
    auto positions = [&](uint64_t dx, uint64_t dy, auto&& visit) {
        for (uint64_t y = rect_.y0; y < rect_.y1; y += dy - y % dy)
            for (uint64_t x = rect_.x0; x < rect_.x1; x += dx - x % dx)
                if (!visit(x, y)) return false;
        return true;
    };
    bool ok = true;
    uint64_t dx = 0, dy = 0;
    switch (w.order) {
    case OPJ_LRCP:
        for (uint32_t l = 0; ok && l < l1; ++l)
            for (uint32_t r = w.r0; ok && r < w.r1; ++r)
                for (uint32_t c = w.c0; ok && c < c1; ++c)
                    ok = precincts(c, r, l);
        return ok;
    case OPJ_RLCP:
        for (uint32_t r = w.r0; ok && r < w.r1; ++r)
            for (uint32_t l = 0; ok && l < l1; ++l)
                for (uint32_t c = w.c0; ok && c < c1; ++c)
                    ok = precincts(c, r, l);
        return ok;
    case OPJ_RPCL:
        if (!PositionStep(0, shape_.components, dx, dy)) return false;
        for (uint32_t r = w.r0; ok && r < w.r1; ++r)
            ok = positions(dx, dy, [&](uint64_t x, uint64_t y) {
                for (uint32_t c = w.c0; c < c1; ++c)
                    if (!Position(c, r, x, y, l1)) return false;
                return true;
            });
        return ok;
    case OPJ_PCRL:
        if (!PositionStep(0, shape_.components, dx, dy)) return false;
        return positions(dx, dy, [&](uint64_t x, uint64_t y) {
            for (uint32_t c = w.c0; c < c1; ++c)
                for (uint32_t r = w.r0; r < std::min(w.r1, Resolutions(c)); ++r)
                    if (!Position(c, r, x, y, l1)) return false;
            return true;
        });
    case OPJ_CPRL:
        for (uint32_t c = w.c0; ok && c < c1; ++c) {
            if (!PositionStep(c, c + 1, dx, dy)) return false;
            ok = positions(dx, dy, [&](uint64_t x, uint64_t y) {
                for (uint32_t r = w.r0; r < std::min(w.r1, Resolutions(c)); ++r)
                    if (!Position(c, r, x, y, l1)) return false;
                return true;
            });
        }
        return ok;
    default:
        return false;
    }
}

// A precinct's packet of a layer, unless an earlier walk read it; each
// precinct's packets come layer after layer.
bool PacketWalk::Layer(WalkResolution& res, uint32_t c, uint64_t p, uint32_t layer) {
    uint32_t& next = nextLayer_[res.firstPrecinct + p];
    if (layer < next) return true;
    next = layer + 1;
    return Packet(res, coding_->components[c].blockStyle, p, layer);
}

bool PacketWalk::Run(const std::vector<uint8_t>& data, double& samplePasses, uint64_t& segmentBytes, double& steps,
                     double budget) {
    steps_ = &steps;
    stepBudget_ = budget;
    tooDear_ = false;
    at_ = data.data();
    end_ = data.data() + data.size();
    Fit(blocks_, size_.blocks);
    Fit(nodes_, size_.nodes);
    Fit(nextLayer_, size_.precincts);
    for (const WalkResolution& res : res_)
        for (uint32_t b = 0; b < res.bands; ++b) {
            const WalkBand& band = res.band[b];
            std::fill_n(blocks_.begin() + ptrdiff_t(band.firstBlock), band.blocksAcross * band.blocksDown,
                        WalkBlock{0, 0, band.planes, 0, 0, 0, 0});
        }
    // The iterator walks the tile once for the coding style's order, or once
    // for each progression change, each packet the first time it comes.
    std::vector<ProgressionChange> walks = coding_->changes;
    if (walks.empty())
        walks.push_back({0, 0, coding_->layers, mostResolutions_, shape_.components, coding_->order});
    for (const ProgressionChange& w : walks)
        if (!Walk(w)) return false;
    // Every packet read: each code-block's passes over its samples, as many
    // as were claimed and its bit-planes allow; the decoder keeps its
    // segments in arrays grown ten at a time.
    samplePasses = 0;
    uint64_t segmentSlots = 0, chunkBytes = 0;
    for (const WalkResolution& res : res_)
        for (uint32_t b = 0; b < res.bands; ++b) {
            const WalkBand& band = res.band[b];
            const WalkBlock* block = blocks_.data() + band.firstBlock;
            for (uint64_t j = 0; j < band.blocksDown; ++j) {
                const int64_t row = band.blockY0 + int64_t(j);
                const int64_t h = std::min((row + 1) << band.blockH, band.y1) - std::max(row << band.blockH, band.y0);
                for (uint64_t i = 0; i < band.blocksAcross; ++i, ++block) {
                    if (!block->claimed) continue;
                    const int64_t col = band.blockX0 + int64_t(i);
                    const int64_t w =
                        std::min((col + 1) << band.blockW, band.x1) - std::max(col << band.blockW, band.x0);
                    const int32_t planes = std::min<int32_t>(block->planes, kMaxBitPlanes);
                    const uint32_t most = planes > 0 ? 3 * uint32_t(planes) - 2 : 0;
                    samplePasses += double(std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0)) *
                                    std::min(block->claimed, most);
                    const uint32_t slots = (block->segments + kJ2kSegmentsAtOnce - 1) / kJ2kSegmentsAtOnce;
                    segmentSlots += slots > 1 ? (slots - 1) * kJ2kSegmentsAtOnce : 0;
                    uint64_t chunkSlots = 0;
                    while (chunkSlots < block->chunks)
                        chunkSlots = 2 * chunkSlots + 1;
                    chunkBytes += chunkSlots * kJ2kBytesPerChunk;
                }
            }
        }
    segmentBytes = segmentSlots * kJ2kBytesPerSegment + chunkBytes;
    return true;
}

// Runs [from, to) of the stream, one after another.
bool ReadRuns(TImageStream& stream, const std::vector<std::pair<int64_t, int64_t>>& runs,
              std::vector<uint8_t>& data) {
    uint64_t bytes = 0;
    for (const auto& [from, to] : runs)
        bytes += uint64_t(to - from);
    Fit(data, size_t(bytes));
    size_t at = 0;
    for (const auto& [from, to] : runs) {
        if (!stream.Seek(from, TImageStream::kFromStart) || !ReadBytes(stream, data.data() + at, size_t(to - from)))
            return false;
        at += size_t(to - from);
    }
    return true;
}

// A tile's coded data, its tile-parts' in turn, when the walk can follow it.
bool ReadTileData(TImageStream& stream, const TileData& tile, std::vector<uint8_t>& data) {
    return tile.followed && ReadRuns(stream, tile.runs, data);
}

uint64_t TileDataBytes(const TileData& tile) {
    uint64_t bytes = 0;
    for (const auto& [from, to] : tile.runs)
        bytes += uint64_t(to - from);
    for (const auto& [from, to] : tile.packed)
        bytes += uint64_t(to - from);
    return tile.followed ? bytes : 0;
}

// The PPM segments' packet headers as the decoder joins them: each
// tile-part's Nppm bytes after its 4-byte Nppm, the counts taken out.
bool ReadMainPackedHeaders(TImageStream& stream, const J2kShape& shape, std::vector<uint8_t>& headers) {
    std::vector<uint8_t> joined;
    if (!ReadRuns(stream, shape.packedRuns, joined)) return false;
    headers.clear();
    headers.reserve(joined.size());
    for (size_t at = 0; at < joined.size();) {
        if (joined.size() - at < 4) return false;
        const uint64_t n = Be(&joined[at], 4);
        at += 4;
        if (n > joined.size() - at) return false;
        headers.insert(headers.end(), joined.begin() + ptrdiff_t(at), joined.begin() + ptrdiff_t(at + n));
        at += size_t(n);
    }
    return true;
}

TileRect TileRectOf(const J2kShape& shape, uint64_t tile) {
    const uint64_t p = tile % shape.tilesAcross, q = tile / shape.tilesAcross;
    TileRect rect;
    rect.x0 = uint32_t(std::max<uint64_t>(shape.tileX0 + p * shape.tileW, shape.imageX0));
    rect.y0 = uint32_t(std::max<uint64_t>(shape.tileY0 + q * shape.tileH, shape.imageY0));
    rect.x1 = uint32_t(std::min<uint64_t>(shape.tileX0 + (p + 1) * shape.tileW, shape.imageX1));
    rect.y1 = uint32_t(std::min<uint64_t>(shape.tileY0 + (q + 1) * shape.tileH, shape.imageY1));
    return rect;
}

const TileCoding& CodingOf(const J2kShape& shape, uint64_t tile) {
    const int32_t own = shape.codingOf[tile];
    return own < 0 ? shape.main : shape.ownCoding[size_t(own)];
}

// A component's samples in a tile.
struct ComponentRect {
    int64_t x0, y0, x1, y1;
    ComponentRect(const TileRect& t, int64_t dx, int64_t dy)
        : x0((t.x0 + dx - 1) / dx), y0((t.y0 + dy - 1) / dy), x1((t.x1 + dx - 1) / dx), y1((t.y1 + dy - 1) / dy) {}
};

// The tables step: each resolution's precincts and code-blocks, the tables
// the decoder keeps for them (at the most any tile needs, as it reuses them
// from tile to tile), the tile's samples and its iterator's flags. Notes in
// scratch each resolution's precincts and each component's positions;
// answers the tile's precincts, and tileBlocks gets its code-blocks.
double PriceTables(const J2kShape& shape, const TileCoding& coding, const TileRect& rect, TileScratch& scratch,
                   TilePrice& price, double& tileBlocks) {
    uint64_t samples = 0;
    double mostPrecincts = 0, precincts = 0;
    tileBlocks = 0;
    uint32_t resolutions = 0;
    for (uint32_t c = 0; c < shape.components; ++c) {
        const CodingStyle& s = coding.components[c];
        const ComponentRect cr(rect, shape.dx[c], shape.dy[c]);
        samples += uint64_t((cr.x1 - cr.x0) * (cr.y1 - cr.y0));
        resolutions = std::max<uint32_t>(resolutions, s.resolutions);
        uint64_t ownX = kNoStep, ownY = kNoStep;
        PrecinctStep(s, shape.dx[c], shape.dy[c], ownX, ownY);
        scratch.ownPositions[c] = Positions(rect.x0, rect.x1, ownX) * Positions(rect.y0, rect.y1, ownY);
        for (uint32_t r = 0; r < s.resolutions; ++r) {
            const uint32_t level = s.resolutions - 1 - r;
            const uint32_t pw = s.precinctW[r], ph = s.precinctH[r];
            const double count = double(Cells(CeilShift(cr.x0, level), CeilShift(cr.x1, level), pw)) *
                                 double(Cells(CeilShift(cr.y0, level), CeilShift(cr.y1, level), ph));
            // The lowest resolution is one band; the others three, each
            // with precincts of half the size, and code-blocks no larger.
            const uint32_t bands = r ? 3 : 1;
            const uint32_t bw = std::min<uint32_t>(s.blockW, r ? pw - 1 : pw);
            const uint32_t bh = std::min<uint32_t>(s.blockH, r ? ph - 1 : ph);
            double blocks = 0;
            for (uint32_t b = r ? 1 : 0; b <= (r ? 3u : 0u); ++b) {
                const int64_t ox = int64_t(b & 1) << level, oy = int64_t(b >> 1) << level;
                const uint32_t shift = r ? level + 1 : level;
                blocks += double(Cells(CeilShift(cr.x0 - ox, shift), CeilShift(cr.x1 - ox, shift), bw)) *
                          double(Cells(CeilShift(cr.y0 - oy, shift), CeilShift(cr.y1 - oy, shift), bh));
            }
            const double bytes = count * bands * kJ2kBytesPerPrecinct + blocks * kJ2kBytesPerCodeBlock;
            uint64_t& kept = scratch.tables[size_t(c) * kMaxResolutions + r];
            kept = std::max(kept, uint64_t(std::min(bytes, 1e18)));
            scratch.precincts[size_t(c) * kMaxResolutions + r] = count;
            mostPrecincts = std::max(mostPrecincts, count);
            precincts += count;
            tileBlocks += blocks;
        }
    }
    price.tileSamples = std::max(price.tileSamples, samples);
    price.packetFlags = std::max(
        price.packetFlags, uint64_t(std::min(double(coding.layers + 1) * resolutions * shape.components *
                                                 mostPrecincts * kJ2kBytesPerPacketFlag,
                                             1e18)));
    return precincts;
}

// The steps step: a packet header for every layer of every precinct, a look
// at each code-block in the first layer and, unless the walk counts the
// packets that hold data, in every layer; and the iterator's steps, once for
// the coding style's order or once for each progression change.
double PriceSteps(const J2kShape& shape, const TileCoding& coding, const TileRect& rect, const TileScratch& scratch,
                  double precincts, double blocks, bool walked) {
    uint32_t resolutions = 0;
    uint64_t stepX = kNoStep, stepY = kNoStep;
    for (uint32_t c = 0; c < shape.components; ++c) {
        resolutions = std::max<uint32_t>(resolutions, coding.components[c].resolutions);
        PrecinctStep(coding.components[c], shape.dx[c], shape.dy[c], stepX, stepY);
    }
    double steps = double(coding.layers) * (precincts + (walked ? 0 : blocks)) + (walked ? blocks : 0);
    std::vector<ProgressionChange> walks = coding.changes;
    if (walks.empty()) walks.push_back({0, 0, coding.layers, resolutions, shape.components, coding.order});
    const double positions = Positions(rect.x0, rect.x1, stepX) * Positions(rect.y0, rect.y1, stepY);
    for (const ProgressionChange& w : walks) {
        const double layers = std::min(w.l1, coding.layers);
        const double span = w.r1 > w.r0 ? w.r1 - w.r0 : 0;
        const double comps = w.c1 > w.c0 && w.c0 < shape.components ? w.c1 - w.c0 : 0;
        double reached = 0, visits = 0, ownPositions = 0;
        for (uint32_t c = w.c0; c < w.c1 && c < shape.components; ++c) {
            const CodingStyle& s = coding.components[c];
            const uint32_t end = std::min<uint32_t>(w.r1, s.resolutions);
            for (uint32_t r = w.r0; r < end; ++r)
                reached += scratch.precincts[size_t(c) * kMaxResolutions + r];
            const double here = end > w.r0 ? end - w.r0 : 0;
            visits += here;
            ownPositions += scratch.ownPositions[c] * (1 + here);
        }
        steps += layers * reached + span + layers;
        switch (w.order) {
        case OPJ_LRCP:
        case OPJ_RLCP:
            steps += layers * span * comps;
            break;
        case OPJ_RPCL:
            steps += span * positions * comps;
            break;
        case OPJ_PCRL:
            steps += positions * (comps + visits);
            break;
        case OPJ_CPRL:
            steps += ownPositions;
            break;
        default: // the decoder refuses an unknown order
            break;
        }
    }
    return steps;
}

// The fallback passes step, where the walk cannot follow a tile: every
// sample of every band coded in every pass its quantisation allows, the cap
// the walk itself applies to a code-block with no zero bit-planes.
double PriceAllowedPasses(const J2kShape& shape, const TileCoding& coding, const TileRect& rect) {
    double passes = 0;
    for (uint32_t c = 0; c < shape.components; ++c) {
        const CodingStyle& s = coding.components[c];
        const ComponentRect cr(rect, shape.dx[c], shape.dy[c]);
        for (uint32_t r = 0; r < s.resolutions; ++r) {
            const uint32_t level = s.resolutions - 1 - r;
            for (uint32_t b = r ? 1 : 0; b <= (r ? 3u : 0u); ++b) {
                const int64_t ox = int64_t(b & 1) << level, oy = int64_t(b >> 1) << level;
                const uint32_t shift = r ? level + 1 : level;
                const double w = double(CeilShift(cr.x1 - ox, shift) - CeilShift(cr.x0 - ox, shift));
                const double h = double(CeilShift(cr.y1 - oy, shift) - CeilShift(cr.y0 - oy, shift));
                passes += w * h * coding.quantisation[c].Passes(r ? 3 * (r - 1) + b : 0);
            }
        }
    }
    return passes;
}

// What the header walk itself holds: its coding records for the main header
// and each tile that changes it, its notes of each tile's data, and the
// tile pricing's scratch.
uint64_t HeaderWalkBytes(const J2kShape& shape, const TileScratch& scratch) {
    const auto coding = [](const TileCoding& c) {
        return sizeof(TileCoding) + c.components.capacity() * sizeof(CodingStyle) +
               c.componentSegment.capacity() * sizeof(uint64_t) + c.quantisation.capacity() * sizeof(Quantisation) +
               c.changes.capacity() * sizeof(ProgressionChange);
    };
    uint64_t bytes = coding(shape.main);
    // The list of tile codings may have held its old array beside its new one.
    bytes += 2 * shape.ownCoding.capacity() * sizeof(TileCoding);
    for (const TileCoding& c : shape.ownCoding)
        bytes += coding(c);
    bytes += shape.codingOf.capacity() * sizeof(int32_t) + shape.data.capacity() * sizeof(TileData) +
             (shape.dx.capacity() + shape.dy.capacity());
    for (const TileData& d : shape.data)
        bytes += 2 * d.runs.capacity() * sizeof(d.runs[0]);
    bytes += scratch.tables.capacity() * sizeof(uint64_t) + scratch.precincts.capacity() * sizeof(double) +
             scratch.ownPositions.capacity() * sizeof(double);
    return bytes;
}

// The box and SIZ step: the JP2 boxes before the codestream, then the image
// and tile sizes and each component's sampling. Answers why it refuses.
const char* ReadImageHeader(TImageStream& stream, bool jp2, const Limits& limits, J2kShape& shape,
                            uint64_t& boxBytes) {
    // The decoder reads the JP2 header box whole and copies an ICC profile
    // out of it, which it keeps: up to the bytes before the codestream, again.
    boxBytes = 0;
    if (jp2) {
        if (const char* why = FindCodestreamBox(stream, shape.paletteColumns, shape.colour)) return why;
        boxBytes = uint64_t(stream.Tell());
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
    shape.imageX0 = xosiz;
    shape.imageY0 = yosiz;
    shape.imageX1 = xsiz;
    shape.imageY1 = ysiz;
    shape.tileX0 = xtosiz;
    shape.tileY0 = ytosiz;
    shape.tileW = xtsiz;
    shape.tileH = ytsiz;
    shape.tilesAcross = uint32_t((uint64_t(xsiz) - xtosiz + xtsiz - 1) / xtsiz);
    shape.tiles = uint64_t(shape.tilesAcross) * ((uint64_t(ysiz) - ytosiz + ytsiz - 1) / ytsiz);
    if (shape.tiles > kMaxJpeg2000Tiles) return "too many tiles";
    // The decoder keeps coding parameters for every component of every tile.
    if (shape.tiles * shape.components > kMaxJ2kTileComponents) return "too many tiles x components";
    shape.dx.reserve(shape.components);
    shape.dy.reserve(shape.components);
    for (uint32_t i = 0; i < shape.components; ++i) {
        uint8_t c[3]; // Ssiz, XRsiz, YRsiz
        if (!ReadBytes(stream, c, sizeof c)) return "bad header";
        if (!c[1] || !c[2]) return "bad header";
        shape.mostPrecision = std::max<uint32_t>(shape.mostPrecision, (c[0] & 0x7Fu) + 1);
        shape.dx.push_back(c[1]);
        shape.dy.push_back(c[2]);
        const uint64_t w = SampledSize(xosiz, xsiz, c[1]), h = SampledSize(yosiz, ysiz, c[2]);
        shape.imageSamples += w * h;
        shape.largestComponent = std::max(shape.largestComponent, w * h);
        shape.pictureWidth = std::max(shape.pictureWidth, w);
        shape.pictureHeight = std::max(shape.pictureHeight, h);
    }
    // The picture is no larger than its widest and its tallest component.
    if (shape.pictureWidth > limits.maxSide || shape.pictureHeight > limits.maxSide) {
        std::snprintf(shape.why, sizeof shape.why, "%llux%llu is above the side limit of %u",
                      static_cast<unsigned long long>(shape.pictureWidth),
                      static_cast<unsigned long long>(shape.pictureHeight), limits.maxSide);
        return shape.why;
    }
    if (!ImageBufferBytes(shape.pictureWidth, shape.pictureHeight, UINT64_MAX)) return "image too large";
    return nullptr;
}

// The header work step: what OpenJPEG spends applying coding segments to
// every component and copying them to every tile, against the file's bytes.
const char* PriceHeaderWork(const J2kShape& shape, int64_t fileBytes, char* why, size_t whyBytes) {
    const double work = shape.headerWork + double(shape.tiles) * shape.components;
    const double budget = kJ2kHeaderWorkFloor + kJ2kHeaderWorkPerByte * double(fileBytes);
    if (work <= budget) return nullptr;
    std::snprintf(why, whyBytes,
                  "too many coding segments for its %u components (%.3g component copies for its %lld bytes, "
                  "above the limit of %.3g)",
                  shape.components, work, static_cast<long long>(fileBytes), budget);
    return why;
}

const char* Check(TImageStream& stream, bool jp2, const Limits& limits, J2kShape& shape, Header& header,
                  uint64_t& needed, const std::function<const char*(const Header&)>& early) {
    needed = 0;
    uint64_t boxBytes = 0;
    if (const char* why = ReadImageHeader(stream, jp2, limits, shape, boxBytes)) return why;
    header.jp2 = jp2;
    header.width = shape.width;
    header.height = shape.height;
    header.pictureWidth = shape.pictureWidth;
    header.pictureHeight = shape.pictureHeight;
    header.components = shape.components;
    header.colour = shape.colour;
    header.dx = shape.dx;
    header.dy = shape.dy;
    if (early)
        if (const char* why = early(header)) return why;

    if (const char* why = ReadCodingStyles(stream, shape)) return why;
    if (const char* why = PriceHeaderWork(shape, stream.Size(), shape.why, sizeof shape.why)) return why;
    shape.main.Settle();
    for (TileCoding& coding : shape.ownCoding)
        coding.Settle();
    auto resolutions = [](const TileCoding& coding) {
        uint64_t n = 0;
        for (const CodingStyle& s : coding.components)
            n += s.resolutions;
        return n;
    };
    uint64_t tileResolutions = (shape.tiles - shape.ownCoding.size()) * resolutions(shape.main);
    for (const TileCoding& coding : shape.ownCoding)
        tileResolutions += resolutions(coding);
    if (tileResolutions > kMaxJ2kTileResolutions) return "too many tiles x components x resolutions";

    // Tables, samples, steps and the walk's own memory of every tile first,
    // so a file refused for its memory or its steps is refused before any
    // walk.
    TilePrice price;
    TileScratch scratch(shape.components);
    PacketWalk walk(shape);
    WalkSize walkSize;
    std::vector<uint8_t> walkable(shape.tiles, 0);
    const double budget = kJ2kWorkFloor + kJ2kWorkPerByte * double(stream.Size());
    const double passBudget = kJ2kSamplePassFloor + kJ2kSamplePassesPerByte * double(stream.Size());
    // The main header's packed headers are walked while every tile has data
    // for the decoder to read them with: it reads on from where the tile
    // before stopped.
    uint64_t mainPackedBytes = 0;
    bool mainPackedFollowed = shape.packedHeaders && shape.packedFollowed;
    for (const auto& [from, to] : shape.packedRuns)
        mainPackedBytes += uint64_t(to - from);
    for (uint64_t tile = 0; tile < shape.tiles && mainPackedFollowed; ++tile)
        mainPackedFollowed = !shape.data[tile].runs.empty();
    for (uint64_t tile = 0; tile < shape.tiles && price.steps <= budget; ++tile) {
        const TileRect rect = TileRectOf(shape, tile);
        if (rect.Empty()) continue;
        const TileCoding& coding = CodingOf(shape, tile);
        double blocks = 0;
        const double precincts = PriceTables(shape, coding, rect, scratch, price, blocks);
        WalkSize size;
        if ((!shape.packedHeaders || mainPackedFollowed) && shape.data[tile].followed &&
            walk.Plan(coding, rect, size)) {
            // The main header's headers are held twice while joined.
            size.data = TileDataBytes(shape.data[tile]) + 2 * mainPackedBytes;
            walkSize.Raise(size);
            walkable[tile] = 1;
        }
        price.steps += PriceSteps(shape, coding, rect, scratch, precincts, blocks, walkable[tile]);
    }
    if (price.steps > budget) {
        std::snprintf(shape.why, sizeof shape.why,
                      "too many packet steps (%.3g for its %lld bytes, above the limit of %.3g)", price.steps,
                      static_cast<long long>(stream.Size()), budget);
        return shape.why;
    }
    for (uint64_t t : scratch.tables)
        price.tables += t;
    // While walking: the header walk's records and the largest tile's walk
    // (the planning above held the walk's resolutions already).
    const uint64_t walking = HeaderWalkBytes(shape, scratch) + walkable.capacity() + walkSize.Bytes() +
                             shape.components * sizeof(uint32_t);
    // While decoding: one tile holds the whole image's samples in place;
    // more tiles are each decoded into a buffer of their own (and the
    // transform's working rows) and copied into the image. A tile's coded
    // data is held too, at most the file. Then the palette's components are
    // made beside the image's, and the pixels (with their sample columns)
    // beside both, the tables and the coded data (the decoder keeps a
    // tile's when its components are sampled apart) kept until the decoder
    // is closed.
    const auto judge = [&] {
        const uint64_t tileBuffers = shape.tiles > 1 ? 2 * price.tileSamples * sizeof(OPJ_INT32) : 0;
        const uint64_t paletteSamples = uint64_t(shape.paletteColumns) * shape.largestComponent;
        const uint64_t kept = tileBuffers + uint64_t(stream.Size()) + price.tables + price.segments +
                              shape.tiles * (kJ2kBytesPerTile + shape.components * kJ2kBytesPerTileComponent) +
                              shape.components * kJ2kBytesPerComponent;
        const uint64_t decoding = shape.imageSamples * sizeof(OPJ_INT32) + kept +
                                  price.packetFlags;
        const uint64_t converting = (shape.imageSamples + paletteSamples) * sizeof(OPJ_INT32) + kept +
                                    ImageBufferBytes(shape.pictureWidth, shape.pictureHeight, UINT64_MAX) +
                                    kMaxChannels * sizeof(uint32_t) * shape.pictureWidth +
                                    kMaxChannels * (uint64_t(1) << std::min(shape.mostPrecision, 16u));
        // And throughout, the input stream's buffer and the decoder's copy
        // of the boxes before the codestream.
        return std::max({decoding, converting, walking}) + OPJ_J2K_STREAM_CHUNK_SIZE + boxBytes + kJ2kBytesBesides;
    };
    // The memory as far as it is known without the walk: refused here
    // before any packet is read.
    needed = judge();
    if (needed > limits.memory) return nullptr;

    // The passes step: each tile's code-block passes as its packet headers
    // claim them, or where the walk cannot follow them, as many as the
    // quantisation allows; and the decoder's segment records they make.
    std::vector<uint8_t> data, headers;
    size_t mainPackedAt = 0;
    mainPackedFollowed = mainPackedFollowed &&
                         std::find(walkable.begin(), walkable.end(), 1) != walkable.end() &&
                         ReadMainPackedHeaders(stream, shape, headers);
    for (uint64_t tile = 0; tile < shape.tiles; ++tile) {
        const TileRect rect = TileRectOf(shape, tile);
        if (rect.Empty()) continue;
        const TileCoding& coding = CodingOf(shape, tile);
        double claimed = 0;
        uint64_t segments = 0;
        WalkSize size;
        const double stepsBefore = price.steps;
        // A tile's packed headers: its PPT segments', or the main header's
        // from where the tile before left them (unknown once a walk failed).
        const TileData& tileData = shape.data[tile];
        bool headersRead = true;
        if (walkable[tile] && !shape.packedHeaders && !tileData.packed.empty()) {
            headersRead = ReadRuns(stream, tileData.packed, headers);
            mainPackedAt = 0;
        }
        walk.Headers(shape.packedHeaders || !tileData.packed.empty(), headers.data() + mainPackedAt,
                     headers.data() + headers.size());
        if (walkable[tile] && (!shape.packedHeaders || mainPackedFollowed) && headersRead &&
            walk.Plan(coding, rect, size) && ReadTileData(stream, tileData, data) &&
            walk.Run(data, claimed, segments, price.steps, budget)) {
            price.samplePasses += claimed;
            price.segments = std::max(price.segments, segments);
            if (shape.packedHeaders) mainPackedAt = size_t(walk.HeadersAt() - headers.data());
            continue;
        }
        mainPackedFollowed = false;
        if (walkable[tile] && walk.TooDear()) break;
        price.samplePasses += PriceAllowedPasses(shape, coding, rect);
        if (walkable[tile]) {
            // Not followed after all: every layer's packets looked at every
            // code-block, beside the first layer's looks already counted.
            double blocks = 0;
            PriceTables(shape, coding, rect, scratch, price, blocks);
            price.steps = stepsBefore + double(coding.layers > 0 ? coding.layers - 1 : 0) * blocks;
        }
    }
    if (price.steps > budget) {
        std::snprintf(shape.why, sizeof shape.why,
                      "too many packet steps (%.3g for its %lld bytes, above the limit of %.3g)", price.steps,
                      static_cast<long long>(stream.Size()), budget);
        return shape.why;
    }
    needed = judge();
    // Refused after the memory, which names the image's size.
    if (needed <= limits.memory && price.samplePasses > passBudget) {
        std::snprintf(shape.why, sizeof shape.why,
                      "too many code-block passes (%.3g sample passes for its %lld bytes, above the limit of "
                      "%.3g)",
                      price.samplePasses, static_cast<long long>(stream.Size()), passBudget);
        return shape.why;
    }
    return nullptr;
}

} // namespace

const char* CheckHeaders(TImageStream& stream, bool jp2, const Limits& limits, Header& header, uint64_t& needed,
                         const std::function<const char*(const Header&)>& early) {
    J2kShape shape;
    const char* why = Check(stream, jp2, limits, shape, header, needed, early);
    if (why != shape.why) return why;
    std::snprintf(header.why, sizeof header.why, "%s", shape.why);
    return header.why;
}

} // namespace ZB50::J2k
