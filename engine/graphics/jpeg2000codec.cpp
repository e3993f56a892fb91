#include "engine/graphics/jpeg2000codec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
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
// its tables for each code-block (about 420 bytes once it holds data) and
// each precinct of each band (its two tag trees), a little more per sample,
// and coding parameters for every component of every tile.
constexpr uint64_t kJ2kBytesPerCodeBlock = 448;
constexpr uint64_t kJ2kBytesPerPrecinct = 192;
constexpr uint64_t kJ2kBytesPerSample = 2;
constexpr uint64_t kJ2kBytesPerTileComponent = 2048;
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
// header for each layer of each precinct, looking at every code-block in it.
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

// The first colour box (`colr`), the one the decoder takes: its method
// and, for method 1, its enumerated colour space (0 otherwise).
struct Jp2Colour {
    bool seen = false;
    uint8_t method = 0;
    uint32_t space = 0;
};

// The picture's side along one axis of the reference grid: the samples a
// component sampled every step has over [from, to).
uint64_t SampledSize(uint64_t from, uint64_t to, uint64_t step) {
    return (to + step - 1) / step - (from + step - 1) / step;
}

// The output pixels: one at every dx-th column and dy-th row of the
// reference grid, those of the most finely sampled component shown.
struct Raster {
    uint64_t x0 = 0, y0 = 0; // the first pixel's place, in steps
    uint32_t dx = 1, dy = 1;
    uint32_t width = 0, height = 0;
};

// One component read at any precision and sampling: each pixel takes the
// sample covering its place on the reference grid (a chroma sample thus
// repeats over the pixels it covers, as OpenJPEG's tools upsample it).
struct Channel {
    const opj_image_comp_t* comp = nullptr;
    std::vector<uint32_t> column; // sample column of each output column
    int64_t offset = 0;           // centres signed samples
    int64_t scale = 1;            // for precisions below 8
    int shift = 0;                // for precisions above 8
    float unit = 1;               // the largest sample's reciprocal
    float centre = 0;             // a centred sample's level

    int64_t Sample(uint32_t row, uint32_t x) const {
        return static_cast<int64_t>(comp->data[static_cast<size_t>(row) * comp->w + column[x]]) + offset;
    }
    // The sample's top eight bits.
    uint8_t At(uint32_t row, uint32_t x) const {
        const int64_t v = (Sample(row, x) * scale) >> shift;
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    // The sample from 0 to 1.
    float Level(uint32_t row, uint32_t x) const { return static_cast<float>(Sample(row, x)) * unit; }
    uint32_t Row(const Raster& raster, uint32_t y) const {
        const int64_t cy = static_cast<int64_t>((raster.y0 + y) * raster.dy / comp->dy) - comp->y0;
        return static_cast<uint32_t>(cy < 0 ? 0 : cy >= comp->h ? comp->h - 1 : cy);
    }
};

bool Readable(const opj_image_comp_t& c) {
    return c.data && c.w && c.h && c.dx && c.dy && c.prec && c.prec <= kMaxSamplePrecision;
}

void Bind(Channel& ch, const opj_image_comp_t& c, const Raster& raster) {
    ch.comp = &c;
    ch.offset = c.sgnd ? (int64_t{1} << (c.prec - 1)) : 0;
    if (c.prec <= kSampleBits)
        ch.scale = int64_t{1} << (kSampleBits - c.prec);
    else
        ch.shift = static_cast<int>(c.prec) - kSampleBits;
    ch.unit = 1.0f / static_cast<float>((int64_t{1} << c.prec) - 1);
    ch.centre = static_cast<float>(int64_t{1} << (c.prec - 1)) * ch.unit;
    ch.column.resize(raster.width);
    for (uint32_t x = 0; x < raster.width; ++x) {
        const int64_t cx = static_cast<int64_t>((raster.x0 + x) * raster.dx / c.dx) - c.x0;
        ch.column[x] = static_cast<uint32_t>(cx < 0 ? 0 : cx >= c.w ? c.w - 1 : cx);
    }
}

// How colour components become red, green and blue, and how many each takes.
enum class Model { kGrey, kRgb, kYcc, kCmyk };
constexpr int kModelComponents[] = {1, 3, 3, 4};
// The most channels a picture binds: four of CMYK and opacity.
constexpr uint64_t kMaxChannels = 5;

// The components as the decoder leaves them: a JP2 channel definition box
// puts the colour ones in order and marks opacity (1), premultiplied opacity
// (2) or a channel of no given use (anything else, not shown).
struct Components {
    int colour[4] = {-1, -1, -1, -1};
    int colourCount = 0;
    int alpha = -1;
    bool premultiplied = false;
    bool marked = false; // some component is not colour

    explicit Components(const opj_image_t* image) {
        for (uint32_t i = 0; i < image->numcomps; ++i) {
            const uint32_t use = image->comps[i].alpha;
            marked |= use != 0;
            if (use == 0 && colourCount < 4) {
                colour[colourCount++] = static_cast<int>(i);
            } else if ((use == 1 || use == 2) && alpha < 0) {
                alpha = static_cast<int>(i);
                premultiplied = use == 2;
            }
        }
    }
};

// JP2's enumerated colour spaces beyond those OpenJPEG reports.
struct ColourSpaceName {
    uint32_t space;
    const char* name;
};
constexpr ColourSpaceName kColourSpaceNames[] = {
    {1, "YCbCr(1)"},  {3, "YCbCr(2)"},        {4, "YCbCr(3)"},        {9, "PhotoYCC"}, {11, "CMY"},
    {13, "YCCK"},     {14, "CIELab"},         {15, "bi-level"},       {19, "CIEJab"},  {20, "e-sRGB"},
    {21, "ROMM-RGB"}, {22, "YPbPr(1125/60)"}, {23, "YPbPr(1250/50)"},
};

constexpr size_t kIccHeader = 128;
constexpr size_t kIccColourSpace = 16; // the data colour space's signature

// The converted image.
struct Picture {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    bool profileIgnored = false;  // an ICC profile was set aside
    char why[kMessageBytes] = {}; // a refusal that names something
};

// Chooses the model as OpenJPEG's own tools convert the colour space the
// decoder reports; answers why the colours cannot be shown, or null.
const char* ChooseModel(const opj_image_t* image, const Jp2Colour& box, const Components& parts, Model& model,
                        Picture& picture) {
    const int n = parts.colourCount;
    const auto byCount = [&] { return n >= 3 ? Model::kRgb : Model::kGrey; };
    switch (image->color_space) {
    case OPJ_CLRSPC_GRAY:
        model = Model::kGrey;
        return nullptr;
    case OPJ_CLRSPC_SRGB:
        model = byCount();
        return nullptr;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: // its chroma may be signed; centred, it converts alike
        model = n >= 3 ? Model::kYcc : Model::kGrey;
        return nullptr;
    case OPJ_CLRSPC_CMYK:
        model = Model::kCmyk;
        if (n >= 4) return nullptr;
        std::snprintf(picture.why, sizeof picture.why, "CMYK image with %d colour components", n);
        return picture.why;
    case OPJ_CLRSPC_UNKNOWN:
        if (image->icc_profile_buf && image->icc_profile_len) {
            // A restricted profile is a grey or an RGB one; shown as sRGB,
            // as the picture most likely is.
            if (image->icc_profile_len < kIccHeader) return "ICC profile cut short";
            const uint8_t* sig = image->icc_profile_buf + kIccColourSpace;
            picture.profileIgnored = true;
            if (std::memcmp(sig, "GRAY", 4) == 0) {
                model = Model::kGrey;
                return nullptr;
            }
            if (std::memcmp(sig, "RGB ", 4) == 0 && n >= 3) {
                model = Model::kRgb;
                return nullptr;
            }
            char name[5];
            for (int i = 0; i < 4; ++i)
                name[i] = sig[i] >= 0x20 && sig[i] < 0x7F ? static_cast<char>(sig[i]) : '?';
            name[4] = 0;
            std::snprintf(picture.why, sizeof picture.why,
                          "ICC profile of '%s' colours for %d colour components", name, n);
            return picture.why;
        }
        // OpenJPEG's encoder writes 0 for a colour space it was not told; a
        // method it ignores names none either.
        if (box.method == 1 && box.space != 0) {
            const char* name = "";
            for (const ColourSpaceName& known : kColourSpaceNames)
                if (known.space == box.space) name = known.name;
            std::snprintf(picture.why, sizeof picture.why, "colour space %u%s%s%s not supported", box.space,
                          *name ? " (" : "", name, *name ? ")" : "");
            return picture.why;
        }
        [[fallthrough]];
    default:
        // Unnamed: three components whose second is subsampled are luma and
        // chroma, as OpenJPEG's tools take them.
        if (image->numcomps == 3 && n == 3 && image->comps[0].dx == 1 && image->comps[0].dy == 1 &&
            image->comps[1].dx != 1)
            model = Model::kYcc;
        else
            model = byCount();
        return nullptr;
    }
}

uint8_t Byte(float level) {
    return static_cast<uint8_t>(level <= 0 ? 0 : level >= 1 ? 255 : level * 255 + 0.5f);
}

// Converts the decoded components to pixels no larger than the headers
// priced (maxWidth x maxHeight); answers why not, or null.
const char* Convert(const opj_image_t* image, const Jp2Colour& box, uint64_t maxWidth, uint64_t maxHeight,
                    Picture& picture) {
    const Components parts(image);
    Model model = Model::kGrey;
    if (!parts.colourCount) return "no colour components";
    if (const char* refusal = ChooseModel(image, box, parts, model, picture)) return refusal;
    const int used = kModelComponents[static_cast<int>(model)];
    int bound[kMaxChannels];
    for (int i = 0; i < used; ++i)
        bound[i] = parts.colour[i];
    // Unmarked files put opacity after the colour components.
    int alpha = parts.alpha;
    if (alpha < 0 && !parts.marked && static_cast<uint32_t>(used) < image->numcomps) alpha = used;
    const int channels = used + (alpha >= 0 ? 1 : 0);
    if (alpha >= 0) bound[used] = alpha;

    // The picture is as large as its most finely sampled component.
    Raster raster;
    raster.dx = raster.dy = UINT32_MAX;
    for (int i = 0; i < channels; ++i) {
        const opj_image_comp_t& c = image->comps[bound[i]];
        if (!Readable(c)) {
            std::snprintf(picture.why, sizeof picture.why, "component %d cannot be read", bound[i]);
            return picture.why;
        }
        raster.dx = std::min(raster.dx, c.dx);
        raster.dy = std::min(raster.dy, c.dy);
    }
    raster.x0 = (uint64_t(image->x0) + raster.dx - 1) / raster.dx;
    raster.y0 = (uint64_t(image->y0) + raster.dy - 1) / raster.dy;
    const uint64_t w = SampledSize(image->x0, image->x1, raster.dx);
    const uint64_t h = SampledSize(image->y0, image->y1, raster.dy);
    if (!w || !h || w > maxWidth || h > maxHeight) return "image too large";
    raster.width = static_cast<uint32_t>(w);
    raster.height = static_cast<uint32_t>(h);
    Channel ch[kMaxChannels];
    for (int i = 0; i < channels; ++i)
        Bind(ch[i], image->comps[bound[i]], raster);
    uint8_t* const out = picture.pixels = new (std::nothrow) uint8_t[ImageBufferBytes(w, h, UINT64_MAX)];
    if (!out) return "out of memory";

    const Channel* opacity = alpha >= 0 ? &ch[used] : nullptr;
    uint32_t rows[kMaxChannels];
    // Each model's colours, pixel by pixel, then opacity.
    const auto fill = [&](auto colour) {
        for (uint32_t y = 0; y < raster.height; ++y) {
            for (int i = 0; i < channels; ++i)
                rows[i] = ch[i].Row(raster, y);
            uint8_t* p = out + static_cast<size_t>(y) * raster.width * kImageBytesPerPixel;
            for (uint32_t x = 0; x < raster.width; ++x, p += kImageBytesPerPixel) {
                colour(p, x);
                p[3] = opacity ? opacity->At(rows[used], x) : kOpaque;
                // Straight alpha from premultiplied colours.
                if (parts.premultiplied && opacity && p[3] < kOpaque)
                    for (int i = 0; i < 3; ++i)
                        p[i] = p[3] ? static_cast<uint8_t>(std::min(255, (p[i] * 255 + p[3] / 2) / p[3])) : 0;
            }
        }
    };
    switch (model) {
    case Model::kGrey:
        fill([&](uint8_t* p, uint32_t x) { p[0] = p[1] = p[2] = ch[0].At(rows[0], x); });
        break;
    case Model::kRgb:
        fill([&](uint8_t* p, uint32_t x) {
            p[0] = ch[2].At(rows[2], x);
            p[1] = ch[1].At(rows[1], x);
            p[2] = ch[0].At(rows[0], x);
        });
        break;
    case Model::kYcc:
        fill([&](uint8_t* p, uint32_t x) {
            const float luma = ch[0].Level(rows[0], x);
            const float cb = ch[1].Level(rows[1], x) - ch[1].centre;
            const float cr = ch[2].Level(rows[2], x) - ch[2].centre;
            p[0] = Byte(luma + 1.772f * cb);
            p[1] = Byte(luma - 0.344136f * cb - 0.714136f * cr);
            p[2] = Byte(luma + 1.402f * cr);
        });
        break;
    case Model::kCmyk:
        fill([&](uint8_t* p, uint32_t x) {
            const float white = 1 - ch[3].Level(rows[3], x);
            p[0] = Byte((1 - ch[2].Level(rows[2], x)) * white);
            p[1] = Byte((1 - ch[1].Level(rows[1], x)) * white);
            p[2] = Byte((1 - ch[0].Level(rows[0], x)) * white);
        });
        break;
    }
    picture.width = raster.width;
    picture.height = raster.height;
    picture.hasAlpha = opacity != nullptr;
    return nullptr;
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

// Notes a colour box (`colr`: METH, PREC, APPROX, then EnumCS for
// method 1) unless one came before it. The decoder refuses one it cannot read.
void ReadColour(TImageStream& stream, const Box& box, Jp2Colour& colour) {
    uint8_t body[7];
    if (colour.seen || box.end - stream.Tell() < 3 || !ReadBytes(stream, body, 3)) return;
    colour.seen = true;
    colour.method = body[0];
    if (colour.method == 1 && box.end - stream.Tell() >= 4 && ReadBytes(stream, body + 3, 4))
        colour.space = Be(body + 3, 4);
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
        const uint32_t planes = std::min<uint32_t>(sum ? sum - 1 : 0, kMaxBitPlanes);
        return planes ? 3 * planes - 2 : 0;
    }
};

// One progression change: resolutions [r0, r1), components [c0, c1), layers
// [0, l1), in an order.
struct ProgressionChange {
    uint32_t r0, c0, l1, r1, c1, order;
};

// A tile's coding as the decoder holds it when it decodes the tile: the main
// header's, then whatever its tile-part headers changed, in their order.
struct TileCoding {
    uint32_t layers = 1;
    uint32_t order = 0;
    uint8_t packetMarkers = 0; // the coding style's SOP and EPH flags
    std::vector<CodingStyle> components;
    std::vector<Quantisation> quantisation; // each component's
    std::vector<ProgressionChange> changes;
};

// Where a tile's coded data lies, tile-part by tile-part, and whether the
// decoder reads it as one run of packets the walk can follow: tile-parts
// numbered in order, no more than their count says.
struct TileData {
    std::vector<std::pair<int64_t, int64_t>> runs; // [from, to) of each tile-part's data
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
    Jp2Colour colour;
    TileCoding main;                   // the main header's
    std::vector<TileCoding> ownCoding; // tiles whose tile-part headers change it
    std::vector<int32_t> codingOf;     // each tile's index in ownCoding, or -1
    std::vector<TileData> data;        // each tile's
    bool packedHeaders = false;        // packet headers kept in the main header (PPM)
    char why[160] = {};                // a refusal naming a marker or a count
    const char* workRefusal = nullptr; // a refusal for the work, once the memory is judged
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
        for (uint32_t c = 0; c < shape.components; ++c) {
            if (index && c != component) continue;
            Quantisation& q = coding.quantisation[c];
            if (marker == kRgn) // Srgn, SPrgn
                q.roiShift = std::max(q.roiShift, body[index + 1]);
            else
                ReadQuantisation(body + index, bytes - index, q);
        }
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
    } else {
        coding.packetMarkers = head[0] & (kSopFlag | kEphFlag);
        coding.order = head[1];
        coding.layers = Be(head + 2, 2);
        if (!coding.layers) return "bad coding style segment";
        std::fill(coding.components.begin(), coding.components.end(), style);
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
    shape.main.components.resize(shape.components);
    shape.main.quantisation.resize(shape.components);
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
            part = kTilePartHeader;
            tilePartEnd = psot ? at + psot : 0;
        } else if (marker == kCod || marker == kCoc || marker == kPoc || marker == kQcd || marker == kQcc ||
                   marker == kRgn) {
            TileCoding* coding = &shape.main;
            if (part == kTilePartHeader) { // the tile starts from the main header's
                if (shape.codingOf[tile] < 0) {
                    shape.codingOf[tile] = int32_t(shape.ownCoding.size());
                    shape.ownCoding.push_back(shape.main);
                }
                coding = &shape.ownCoding[size_t(shape.codingOf[tile])];
            }
            if (const char* why = ReadCodingSegment(stream, marker, length - 2, shape, *coding)) return why;
            if (stream.Tell() > next) return "bad coding style segment";
        } else if (marker == kPpm) {
            shape.packedHeaders = true;
        } else if (marker == kPpt) {
            shape.data[tile].followed = false;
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

// A tag tree over a precinct's code-blocks, a level of half the size above
// each, decoded as the decoder does (every value unknown, 999, to begin).
class TagTree {
public:
    TagTree(uint32_t w, uint32_t h) : width_(w) {
        size_t nodes = 0;
        for (;;) {
            widths_.push_back(w);
            offsets_.push_back(nodes);
            nodes += size_t(w) * h;
            if (size_t(w) * h <= 1) break;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        value_.assign(nodes, 999);
        low_.assign(nodes, 0);
    }
    // Whether the leaf's value is below threshold.
    bool Decode(PacketBits& bits, uint32_t leaf, int32_t threshold) {
        const uint32_t x = leaf % width_, y = leaf / width_;
        int32_t low = 0;
        size_t node = 0;
        for (size_t level = widths_.size(); level-- > 0;) { // from the root
            node = offsets_[level] + size_t(y >> level) * widths_[level] + (x >> level);
            if (low > low_[node])
                low_[node] = low;
            else
                low = low_[node];
            // Past the data the walk fails: no need to count the zeros up.
            while (low < threshold && low < value_[node] && !bits.Past()) {
                if (bits.Bit())
                    value_[node] = low;
                else
                    ++low;
            }
            low_[node] = low;
        }
        return value_[node] < threshold;
    }

private:
    uint32_t width_;
    std::vector<uint32_t> widths_;
    std::vector<size_t> offsets_;
    std::vector<int32_t> value_, low_;
};

// A code-block's state between packets, as the decoder keeps it: its
// segments (the last one's passes and their most), its length bits, and the
// passes claimed and bit-planes it may decode.
struct WalkBlock {
    uint32_t area = 0;
    uint32_t segments = 0, lastPasses = 0, lastMost = 0;
    uint32_t lengthBits = 0;
    uint32_t claimed = 0;
    int32_t planes = 0;
};

struct WalkBand {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t index = 0;      // its place among the component's bands
    uint32_t blockW = 0, blockH = 0;
    bool Empty() const { return x1 == x0 || y1 == y0; }
};

struct WalkPrecinct {
    struct Band {
        uint32_t across = 0, down = 0;
        TagTree inclusion{0, 0}, zeroPlanes{0, 0};
        std::vector<WalkBlock> blocks;
    };
    Band bands[3];
};

struct WalkResolution {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t pdx = 0, pdy = 0, across = 0, down = 0;
    int64_t groupX0 = 0, groupY0 = 0; // the first precinct's start on the bands' grid
    uint32_t groupW = 0, groupH = 0;  // its exponents there
    uint32_t bands = 1;
    WalkBand band[3];
    std::vector<std::unique_ptr<WalkPrecinct>> precincts;
    std::vector<uint32_t> nextLayer; // each precinct's first layer not yet read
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

// Reads a tile's packets as OpenJPEG does, for the coding passes their
// headers claim of each code-block; each pass is made over the code-block's
// samples, up to as many as its bit-planes allow. Answers false where the
// walk cannot follow the decoder (a packet or its data past the tile's
// data, a length the decoder refuses, geometry it does not model); the tile
// is then priced at every pass its quantisation allows.
class PacketWalk {
public:
    PacketWalk(const J2kShape& shape, const TileCoding& coding, uint32_t tx0, uint32_t ty0, uint32_t tx1,
               uint32_t ty1, const std::vector<uint8_t>& data)
        : shape_(shape), coding_(coding), tx0_(tx0), ty0_(ty0), tx1_(tx1), ty1_(ty1), at_(data.data()),
          end_(data.data() + data.size()) {}

    bool Run(double& samplePasses, uint64_t& segmentBytes);

private:
    bool Lay();
    bool Packet(uint32_t c, uint32_t r, uint64_t p, uint32_t layer);
    bool Precinct(uint32_t c, uint32_t r, uint64_t p);
    bool Position(uint32_t c, uint32_t r, uint64_t x, uint64_t y, uint32_t layers);
    bool Walk(const ProgressionChange& w);
    bool Layer(uint32_t c, uint32_t r, uint64_t p, uint32_t layer);
    bool PositionStep(uint32_t first, uint32_t last, uint64_t& dx, uint64_t& dy) const;

    const J2kShape& shape_;
    const TileCoding& coding_;
    uint32_t tx0_, ty0_, tx1_, ty1_;
    const uint8_t* at_;
    const uint8_t* end_;
    std::vector<std::vector<WalkResolution>> comps_;
    uint32_t mostResolutions_ = 0;
    struct Claim {
        WalkBlock* block;
        uint32_t passes;
        uint32_t segments, lastPasses, lastMost;
    };
    std::vector<Claim> claims_;
};

bool PacketWalk::Lay() {
    comps_.resize(shape_.components);
    for (uint32_t c = 0; c < shape_.components; ++c) {
        const CodingStyle& s = coding_.components[c];
        // The decoder's HT code-blocks, and modes it does not know, are not followed.
        if (s.blockStyle & 0xC0) return false;
        const int64_t dx = shape_.dx[c], dy = shape_.dy[c];
        const int64_t cx0 = (tx0_ + dx - 1) / dx, cy0 = (ty0_ + dy - 1) / dy;
        const int64_t cx1 = (tx1_ + dx - 1) / dx, cy1 = (ty1_ + dy - 1) / dy;
        mostResolutions_ = std::max<uint32_t>(mostResolutions_, s.resolutions);
        comps_[c].resize(s.resolutions);
        for (uint32_t r = 0; r < s.resolutions; ++r) {
            WalkResolution& res = comps_[c][r];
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
                band.index = r ? 3 * (r - 1) + b + 1 : 0;
                band.blockW = std::min<uint32_t>(s.blockW, res.groupW);
                band.blockH = std::min<uint32_t>(s.blockH, res.groupH);
            }
            res.precincts.resize(size_t(res.across) * res.down);
            res.nextLayer.assign(res.precincts.size(), 0);
        }
    }
    return true;
}

// Sets up a precinct's code-blocks the first time a packet reaches it.
bool PacketWalk::Precinct(uint32_t c, uint32_t r, uint64_t p) {
    WalkResolution& res = comps_[c][r];
    if (res.precincts[p]) return true;
    auto precinct = std::make_unique<WalkPrecinct>();
    const Quantisation& q = coding_.quantisation[c];
    const int64_t gx0 = res.groupX0 + (int64_t(p % res.across) << res.groupW);
    const int64_t gy0 = res.groupY0 + (int64_t(p / res.across) << res.groupH);
    for (uint32_t b = 0; b < res.bands; ++b) {
        const WalkBand& band = res.band[b];
        if (band.Empty()) continue;
        const int64_t x0 = std::max(gx0, band.x0), y0 = std::max(gy0, band.y0);
        const int64_t x1 = std::min(gx0 + (int64_t(1) << res.groupW), band.x1);
        const int64_t y1 = std::min(gy0 + (int64_t(1) << res.groupH), band.y1);
        if (x1 < x0 || y1 < y0) return false;
        const int64_t bx0 = (x0 >> band.blockW) << band.blockW, by0 = (y0 >> band.blockH) << band.blockH;
        const int64_t across = ((CeilShift(x1, band.blockW) << band.blockW) - bx0) >> band.blockW;
        const int64_t down = ((CeilShift(y1, band.blockH) << band.blockH) - by0) >> band.blockH;
        WalkPrecinct::Band& pb = precinct->bands[b];
        pb.across = uint32_t(across);
        pb.down = uint32_t(down);
        pb.inclusion = TagTree(pb.across, pb.down);
        pb.zeroPlanes = TagTree(pb.across, pb.down);
        pb.blocks.resize(size_t(across * down));
        const int32_t bandPlanes = int32_t(q.exponent[band.index]) + q.guardBits - 1;
        for (int64_t j = 0; j < down; ++j)
            for (int64_t i = 0; i < across; ++i) {
                const int64_t cx0 = std::max(bx0 + (i << band.blockW), x0);
                const int64_t cx1 = std::min(bx0 + ((i + 1) << band.blockW), x1);
                const int64_t cy0 = std::max(by0 + (j << band.blockH), y0);
                const int64_t cy1 = std::min(by0 + ((j + 1) << band.blockH), y1);
                WalkBlock& block = pb.blocks[size_t(j * across + i)];
                block.area = uint32_t(std::max<int64_t>(cx1 - cx0, 0) * std::max<int64_t>(cy1 - cy0, 0));
                block.planes = bandPlanes + q.roiShift; // less the zero bit-planes, once read
            }
    }
    res.precincts[p] = std::move(precinct);
    return true;
}

// One packet: its header (after an SOP marker segment, before an EPH
// marker, when the coding style puts them there), then its data.
bool PacketWalk::Packet(uint32_t c, uint32_t r, uint64_t p, uint32_t layer) {
    if (!Precinct(c, r, p)) return false;
    WalkResolution& res = comps_[c][r];
    WalkPrecinct& precinct = *res.precincts[p];
    const CodingStyle& s = coding_.components[c];
    if ((coding_.packetMarkers & kSopFlag) && end_ - at_ >= 6 && at_[0] == 0xFF && at_[1] == 0x91) at_ += 6;
    PacketBits bits(at_, end_);
    uint64_t length = 0;
    claims_.clear();
    if (bits.Bit()) {
        for (uint32_t b = 0; b < res.bands; ++b) {
            if (res.band[b].Empty()) continue;
            WalkPrecinct::Band& pb = precinct.bands[b];
            for (uint32_t k = 0; k < pb.blocks.size(); ++k) {
                WalkBlock& block = pb.blocks[k];
                const bool included =
                    block.segments ? bits.Bit() : pb.inclusion.Decode(bits, k, int32_t(layer) + 1);
                if (!included) continue;
                if (!block.segments) {
                    int32_t zero = 0;
                    while (!pb.zeroPlanes.Decode(bits, k, zero) && !bits.Past())
                        ++zero;
                    block.planes += 1 - zero;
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
                    ++block.lengthBits;
                // The segments the passes fill, each with a length.
                Claim claim{&block, passes, block.segments, block.lastPasses, block.lastMost};
                if (!claim.segments) {
                    claim.segments = 1;
                    claim.lastPasses = 0;
                    claim.lastMost = SegmentPasses(s.blockStyle, true, 0);
                } else if (claim.lastPasses == claim.lastMost) {
                    ++claim.segments;
                    claim.lastPasses = 0;
                    claim.lastMost = SegmentPasses(s.blockStyle, false, claim.lastMost);
                }
                for (uint32_t left = passes;;) {
                    const uint32_t taken = std::min(claim.lastMost - claim.lastPasses, left);
                    const uint32_t lengthBits = block.lengthBits + FloorLog2(taken);
                    if (lengthBits > 32) return false; // the decoder refuses it
                    length += bits.Read(lengthBits);
                    claim.lastPasses += taken;
                    left -= taken;
                    if (!left) break;
                    ++claim.segments;
                    claim.lastPasses = 0;
                    claim.lastMost = SegmentPasses(s.blockStyle, false, claim.lastMost);
                }
                claims_.push_back(claim);
            }
        }
    }
    bits.Align();
    if (bits.Past()) return false;
    at_ += bits.Used();
    if ((coding_.packetMarkers & kEphFlag) && end_ - at_ >= 2 && at_[0] == 0xFF && at_[1] == 0x92) at_ += 2;
    if (length > uint64_t(end_ - at_)) return false; // the decoder refuses the segment
    at_ += length;
    for (const Claim& claim : claims_) {
        WalkBlock& block = *claim.block;
        block.segments = claim.segments;
        block.lastPasses = claim.lastPasses;
        block.lastMost = claim.lastMost;
        block.claimed = uint32_t(std::min<uint64_t>(uint64_t(block.claimed) + claim.passes, UINT32_MAX));
    }
    return true;
}

// The position-first orders' step over the reference grid: the smallest
// precinct step of the components [first, last) at any resolution.
bool PacketWalk::PositionStep(uint32_t first, uint32_t last, uint64_t& dx, uint64_t& dy) const {
    dx = dy = kNoStep;
    for (uint32_t c = first; c < last; ++c)
        PrecinctStep(coding_.components[c], shape_.dx[c], shape_.dy[c], dx, dy);
    return dx != kNoStep && dy != kNoStep;
}

// The precinct of a component's resolution that starts at a position of the
// reference grid, as the decoder's iterator finds it, in layers [0, layers).
bool PacketWalk::Position(uint32_t c, uint32_t r, uint64_t x, uint64_t y, uint32_t layers) {
    const uint32_t resolutions = coding_.components[c].resolutions;
    if (r >= resolutions) return true;
    const WalkResolution& res = comps_[c][r];
    const uint32_t level = resolutions - 1 - r;
    const uint64_t dx = shape_.dx[c], dy = shape_.dy[c];
    if (level >= 32 || (dx << level) > UINT32_MAX || (dy << level) > UINT32_MAX) return true;
    const uint32_t rpx = res.pdx + level, rpy = res.pdy + level;
    if (rpx >= 31 || (dx << rpx) > UINT32_MAX || rpy >= 31 || (dy << rpy) > UINT32_MAX) return true;
    const uint64_t trx0 = (uint64_t(tx0_) + (dx << level) - 1) / (dx << level);
    const uint64_t try0 = (uint64_t(ty0_) + (dy << level) - 1) / (dy << level);
    const uint64_t trx1 = (uint64_t(tx1_) + (dx << level) - 1) / (dx << level);
    const uint64_t try1 = (uint64_t(ty1_) + (dy << level) - 1) / (dy << level);
    if (!(y % (dy << rpy) == 0 || (y == ty0_ && ((try0 << level) % (uint64_t(1) << rpy)))) ||
        !(x % (dx << rpx) == 0 || (x == tx0_ && ((trx0 << level) % (uint64_t(1) << rpx)))))
        return true;
    if (!res.across || !res.down || trx0 == trx1 || try0 == try1) return true;
    const uint64_t px = ((x + (dx << level) - 1) / (dx << level) >> res.pdx) - (trx0 >> res.pdx);
    const uint64_t py = ((y + (dy << level) - 1) / (dy << level) >> res.pdy) - (try0 >> res.pdy);
    const uint64_t p = px + py * res.across;
    if (px >= res.across || p >= res.precincts.size()) return false;
    for (uint32_t l = 0; l < layers; ++l)
        if (!Layer(c, r, p, l)) return false;
    return true;
}

// One progression: resolutions [r0, r1), components [c0, c1), layers [0, l1).
bool PacketWalk::Walk(const ProgressionChange& w) {
    const uint32_t c1 = std::min(w.c1, shape_.components), l1 = std::min(w.l1, coding_.layers);
    auto precincts = [&](uint32_t c, uint32_t r, uint32_t l) {
        if (r >= comps_[c].size()) return true;
        for (uint64_t p = 0; p < comps_[c][r].precincts.size(); ++p)
            if (!Layer(c, r, p, l)) return false;
        return true;
    };
    auto positions = [&](uint64_t dx, uint64_t dy, const std::function<bool(uint64_t, uint64_t)>& visit) {
        for (uint64_t y = ty0_; y < ty1_; y += dy - y % dy)
            for (uint64_t x = tx0_; x < tx1_; x += dx - x % dx)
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
                for (uint32_t r = w.r0; r < std::min<uint32_t>(w.r1, uint32_t(comps_[c].size())); ++r)
                    if (!Position(c, r, x, y, l1)) return false;
            return true;
        });
    case OPJ_CPRL:
        for (uint32_t c = w.c0; ok && c < c1; ++c) {
            if (!PositionStep(c, c + 1, dx, dy)) return false;
            ok = positions(dx, dy, [&](uint64_t x, uint64_t y) {
                for (uint32_t r = w.r0; r < std::min<uint32_t>(w.r1, uint32_t(comps_[c].size())); ++r)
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
bool PacketWalk::Layer(uint32_t c, uint32_t r, uint64_t p, uint32_t layer) {
    uint32_t& next = comps_[c][r].nextLayer[p];
    if (layer < next) return true;
    next = layer + 1;
    return Packet(c, r, p, layer);
}

bool PacketWalk::Run(double& samplePasses, uint64_t& segmentBytes) {
    if (!Lay()) return false;
    // The iterator walks the tile once for the coding style's order, or once
    // for each progression change, each packet the first time it comes.
    std::vector<ProgressionChange> walks = coding_.changes;
    if (walks.empty()) walks.push_back({0, 0, coding_.layers, mostResolutions_, shape_.components, coding_.order});
    for (const ProgressionChange& w : walks)
        if (!Walk(w)) return false;
    // Every packet read: each code-block's passes over its samples, as many
    // as were claimed and its bit-planes allow; the decoder keeps its
    // segments in arrays grown ten at a time.
    samplePasses = 0;
    uint64_t segmentSlots = 0;
    for (const auto& comp : comps_)
        for (const WalkResolution& res : comp)
            for (const auto& precinct : res.precincts) {
                if (!precinct) continue;
                for (const WalkPrecinct::Band& pb : precinct->bands)
                    for (const WalkBlock& block : pb.blocks) {
                        const int32_t planes = std::min<int32_t>(block.planes, kMaxBitPlanes);
                        const uint32_t most = planes > 0 ? 3 * uint32_t(planes) - 2 : 0;
                        samplePasses += double(block.area) * std::min(block.claimed, most);
                        const uint32_t slots = (block.segments + kJ2kSegmentsAtOnce - 1) / kJ2kSegmentsAtOnce;
                        segmentSlots += slots > 1 ? (slots - 1) * kJ2kSegmentsAtOnce : 0;
                    }
            }
    segmentBytes = segmentSlots * kJ2kBytesPerSegment;
    return true;
}

// A tile's coded data, its tile-parts' in turn, when the walk can follow it.
bool ReadTileData(TImageStream& stream, const TileData& tile, std::vector<uint8_t>& data) {
    data.clear();
    if (!tile.followed) return false;
    for (const auto& [from, to] : tile.runs) {
        const size_t at = data.size();
        data.resize(at + size_t(to - from));
        if (!stream.Seek(from, TImageStream::kFromStart) || !ReadBytes(stream, data.data() + at, size_t(to - from)))
            return false;
    }
    return true;
}

// Prices one tile into price: its tables, its iterator's flags, its packet
// iterator's steps for each progression it walks, and its code-block passes
// (those its packet headers claim, or when the walk cannot follow them or
// the steps are past the budget, every pass its quantisation allows).
void PriceTile(TImageStream& stream, const J2kShape& shape, uint64_t tile, double budget, TileScratch& scratch,
               TilePrice& price) {
    const int32_t own = shape.codingOf[tile];
    const TileCoding& coding = own < 0 ? shape.main : shape.ownCoding[size_t(own)];
    const uint64_t p = tile % shape.tilesAcross, q = tile / shape.tilesAcross;
    const uint32_t tx0 = uint32_t(std::max<uint64_t>(shape.tileX0 + p * shape.tileW, shape.imageX0));
    const uint32_t ty0 = uint32_t(std::max<uint64_t>(shape.tileY0 + q * shape.tileH, shape.imageY0));
    const uint32_t tx1 = uint32_t(std::min<uint64_t>(shape.tileX0 + (p + 1) * shape.tileW, shape.imageX1));
    const uint32_t ty1 = uint32_t(std::min<uint64_t>(shape.tileY0 + (q + 1) * shape.tileH, shape.imageY1));
    if (tx1 <= tx0 || ty1 <= ty0) return;
    uint64_t samples = 0;
    double mostPrecincts = 0, packets = 0, allowedPasses = 0, tables = 0;
    uint32_t resolutions = 0;
    uint64_t stepX = kNoStep, stepY = kNoStep;
    for (uint32_t c = 0; c < shape.components; ++c) {
        const CodingStyle& s = coding.components[c];
        const int64_t dx = shape.dx[c], dy = shape.dy[c];
        const int64_t cx0 = (tx0 + dx - 1) / dx, cy0 = (ty0 + dy - 1) / dy;
        const int64_t cx1 = (tx1 + dx - 1) / dx, cy1 = (ty1 + dy - 1) / dy;
        samples += uint64_t((cx1 - cx0) * (cy1 - cy0));
        resolutions = std::max<uint32_t>(resolutions, s.resolutions);
        uint64_t ownX = kNoStep, ownY = kNoStep;
        PrecinctStep(s, shape.dx[c], shape.dy[c], ownX, ownY);
        scratch.ownPositions[c] = Positions(tx0, tx1, ownX) * Positions(ty0, ty1, ownY);
        stepX = std::min(stepX, ownX);
        stepY = std::min(stepY, ownY);
        for (uint32_t r = 0; r < s.resolutions; ++r) {
            const uint32_t level = s.resolutions - 1 - r;
            const uint32_t pw = s.precinctW[r], ph = s.precinctH[r];
            const int64_t rx0 = CeilShift(cx0, level), rx1 = CeilShift(cx1, level);
            const int64_t ry0 = CeilShift(cy0, level), ry1 = CeilShift(cy1, level);
            const double count = double(Cells(rx0, rx1, pw)) * double(Cells(ry0, ry1, ph));
            // The lowest resolution is one band; the others three, each
            // with precincts of half the size, and code-blocks no larger.
            const uint32_t bands = r ? 3 : 1;
            const uint32_t bw = std::min<uint32_t>(s.blockW, r ? pw - 1 : pw);
            const uint32_t bh = std::min<uint32_t>(s.blockH, r ? ph - 1 : ph);
            double blocks = 0;
            for (uint32_t b = r ? 1 : 0; b <= (r ? 3u : 0u); ++b) {
                const int64_t ox = int64_t(b & 1) << level, oy = int64_t(b >> 1) << level;
                const uint32_t shift = r ? level + 1 : level;
                const int64_t bx0 = CeilShift(cx0 - ox, shift), bx1 = CeilShift(cx1 - ox, shift);
                const int64_t by0 = CeilShift(cy0 - oy, shift), by1 = CeilShift(cy1 - oy, shift);
                blocks += double(Cells(bx0, bx1, bw)) * double(Cells(by0, by1, bh));
                allowedPasses += double(bx1 - bx0) * double(by1 - by0) *
                                 coding.quantisation[c].Passes(r ? 3 * (r - 1) + b : 0);
            }
            const double bytes = count * bands * kJ2kBytesPerPrecinct + blocks * kJ2kBytesPerCodeBlock;
            tables += bytes;
            uint64_t& kept = scratch.tables[size_t(c) * kMaxResolutions + r];
            kept = std::max(kept, uint64_t(std::min(bytes, 1e18)));
            scratch.precincts[size_t(c) * kMaxResolutions + r] = count;
            mostPrecincts = std::max(mostPrecincts, count);
            packets += count + blocks;
        }
    }
    price.tileSamples = std::max(price.tileSamples, samples);
    price.packetFlags = std::max(
        price.packetFlags, uint64_t(std::min(double(coding.layers + 1) * resolutions * shape.components *
                                                 mostPrecincts * kJ2kBytesPerPacketFlag,
                                             1e18)));
    // A packet header for every layer of every precinct, looking at each
    // of its code-blocks.
    double steps = double(coding.layers) * packets;
    // The iterator walks the tile once for the coding style's order, or once
    // for each progression change.
    std::vector<ProgressionChange> walks = coding.changes;
    if (walks.empty()) walks.push_back({0, 0, coding.layers, resolutions, shape.components, coding.order});
    const double positions = Positions(tx0, tx1, stepX) * Positions(ty0, ty1, stepY);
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
    price.steps += steps;

    double claimed = 0;
    uint64_t segments = 0;
    std::vector<uint8_t> data;
    if (price.steps <= budget && tables <= double(kMaxImageMemory) && !shape.packedHeaders &&
        ReadTileData(stream, shape.data[tile], data) &&
        PacketWalk(shape, coding, tx0, ty0, tx1, ty1, data).Run(claimed, segments)) {
        price.samplePasses += claimed;
        price.segments = std::max(price.segments, segments);
    } else {
        price.samplePasses += allowedPasses;
    }
}

// Reads the codestream's headers before the decoder sees the file: the
// decoder sizes its tile, component, sample and code-block tables from them,
// and walks its packets as they say, so a few lying bytes could otherwise
// cost gigabytes or minutes. Answers why the image is refused, or null;
// needed is what decoding it would hold.
const char* CheckHeaders(TImageStream& stream, OPJ_CODEC_FORMAT format, J2kShape& shape, uint64_t& needed) {
    // The decoder reads the JP2 header box whole and copies an ICC profile
    // out of it, which it keeps: up to the bytes before the codestream, again.
    uint64_t boxBytes = 0;
    if (format == OPJ_CODEC_JP2) {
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
    for (uint32_t i = 0; i < shape.components; ++i) {
        uint8_t c[3]; // Ssiz, XRsiz, YRsiz
        if (!ReadBytes(stream, c, sizeof c)) return "bad header";
        if (!c[1] || !c[2]) return "bad header";
        shape.dx.push_back(c[1]);
        shape.dy.push_back(c[2]);
        const uint64_t w = SampledSize(xosiz, xsiz, c[1]), h = SampledSize(yosiz, ysiz, c[2]);
        shape.imageSamples += w * h;
        shape.largestComponent = std::max(shape.largestComponent, w * h);
        shape.pictureWidth = std::max(shape.pictureWidth, w);
        shape.pictureHeight = std::max(shape.pictureHeight, h);
    }
    // The picture is no larger than its widest and its tallest component.
    if (!ImageBufferBytes(shape.pictureWidth, shape.pictureHeight, UINT64_MAX)) return "image too large";
    if (const char* why = ReadCodingStyles(stream, shape)) return why;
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

    TilePrice price;
    TileScratch scratch(shape.components);
    const double budget = kJ2kWorkFloor + kJ2kWorkPerByte * double(stream.Size());
    const double passBudget = kJ2kSamplePassFloor + kJ2kSamplePassesPerByte * double(stream.Size());
    for (uint64_t tile = 0; tile < shape.tiles && price.steps <= budget; ++tile)
        PriceTile(stream, shape, tile, budget, scratch, price);
    if (price.steps > budget) {
        std::snprintf(shape.why, sizeof shape.why,
                      "too many packet steps (%.3g for its %lld bytes, above the limit of %.3g)", price.steps,
                      static_cast<long long>(stream.Size()), budget);
        return shape.why;
    }
    // Refused after the memory, which names the image's size.
    if (price.samplePasses > passBudget) {
        std::snprintf(shape.why, sizeof shape.why,
                      "too many code-block passes (%.3g sample passes for its %lld bytes, above the limit of "
                      "%.3g)",
                      price.samplePasses, static_cast<long long>(stream.Size()), passBudget);
        shape.workRefusal = shape.why;
    }
    for (uint64_t t : scratch.tables)
        price.tables += t;
    // While decoding: one tile holds the whole image's samples in place;
    // more tiles are each decoded into a buffer of their own (and the
    // transform's working rows) and copied into the image. A tile's coded
    // data is held too, at most the file. Then the palette's components are
    // made beside the image's, and the pixels (with their sample columns)
    // beside both, the tables and the coded data (the decoder keeps a
    // tile's when its components are sampled apart) kept until the decoder
    // is closed.
    const uint64_t tileBuffers = shape.tiles > 1 ? 2 * price.tileSamples * sizeof(OPJ_INT32) : 0;
    const uint64_t paletteSamples = uint64_t(shape.paletteColumns) * shape.largestComponent;
    const uint64_t decoding = shape.imageSamples * sizeof(OPJ_INT32) + tileBuffers + uint64_t(stream.Size()) +
                              price.tables + price.segments +
                              price.tileSamples * kJ2kBytesPerSample + price.packetFlags +
                              shape.tiles * shape.components * kJ2kBytesPerTileComponent;
    const uint64_t converting = (shape.imageSamples + paletteSamples) * sizeof(OPJ_INT32) + tileBuffers +
                                uint64_t(stream.Size()) + price.tables + price.segments +
                                shape.tiles * shape.components * kJ2kBytesPerTileComponent +
                                ImageBufferBytes(shape.pictureWidth, shape.pictureHeight, UINT64_MAX) +
                                kMaxChannels * sizeof(uint32_t) * shape.pictureWidth;
    // And throughout, the input stream's buffer and the decoder's copy of the
    // boxes before the codestream.
    needed = std::max(decoding, converting) + OPJ_J2K_STREAM_CHUNK_SIZE + boxBytes + kJ2kBytesBesides;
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
        LogLine(
            FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(),
                        ImageMemoryRefusal(shape.pictureWidth, shape.pictureHeight, needed, memoryLimit)));
        return false;
    }
    if (shape.workRefusal) {
        LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(), shape.workRefusal));
        return false;
    }
    if (price) *price = needed;

    J2kJob job{};
    job.stream = &stream;
    const char* refusal = nullptr;
    opj_image_t* image = nullptr;
    Picture picture;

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
            // The size the headers gave, so the pixels stay within what was judged.
            const uint64_t gridW = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            const uint64_t gridH = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            if (gridW != shape.width || gridH != shape.height || !gridW || !gridH || !image->numcomps) {
                refusal = "image too large";
            } else if (!opj_decode(codec, input, image) || !opj_end_decompress(codec, input)) {
                refusal = "bad image data";
            } else {
                refusal = Convert(image, shape.colour, shape.pictureWidth, shape.pictureHeight, picture);
            }
        }
    }
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (input) opj_stream_destroy(input);

    if (refusal) {
        delete[] picture.pixels;
        if (job.message[0])
            LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s (%s)", stream.Name(), refusal,
                                job.message));
        else
            LogLine(FormatTyped("Could not load JPEG 2000 image '%s': %s", stream.Name(), refusal));
        return false;
    }
    if (picture.profileIgnored)
        LogLine(FormatTyped("JPEG 2000 image '%s': its ICC profile is not applied; shown as sRGB",
                            stream.Name()));
    pixels = picture.pixels;
    width = static_cast<int>(picture.width);
    height = static_cast<int>(picture.height);
    hasAlpha = picture.hasAlpha;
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
