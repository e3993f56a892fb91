#include "engine/graphics/jpeg2000codec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/graphics/jpeg2000price.h"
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
constexpr uint8_t kOpaque = 255;

using J2k::Jp2Colour;
using J2k::kMaxChannels;
using J2k::SampledSize;
// Samples up to this precision are scaled through a table of their values.
constexpr uint32_t kMaxTablePrecision = 16;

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
    int64_t largest = 255;        // the largest sample
    std::vector<uint8_t> byte;    // each sample's byte, up to kMaxTablePrecision
    float unit = 1;               // the largest sample's reciprocal
    float centre = 0;             // a centred sample's level

    int64_t Sample(uint32_t row, uint32_t x) const {
        return static_cast<int64_t>(comp->data[static_cast<size_t>(row) * comp->w + column[x]]) + offset;
    }
    // The sample scaled to the full range of a byte, rounded, as OpenJPEG's
    // tools scale every precision (4-bit 15 and 1-bit 1 are 255).
    uint8_t At(uint32_t row, uint32_t x) const {
        int64_t v = Sample(row, x);
        v = v < 0 ? 0 : v > largest ? largest : v;
        if (!byte.empty()) return byte[static_cast<size_t>(v)];
        return static_cast<uint8_t>((v * 510 + largest) / (2 * largest));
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
    ch.largest = (int64_t{1} << c.prec) - 1;
    if (c.prec <= kMaxTablePrecision) {
        ch.byte.resize(static_cast<size_t>(ch.largest) + 1);
        for (int64_t v = 0; v <= ch.largest; ++v)
            ch.byte[static_cast<size_t>(v)] = static_cast<uint8_t>((v * 510 + ch.largest) / (2 * ch.largest));
    }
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
    // Three components whose second is subsampled are luma and chroma,
    // whatever the colour box says, as OpenJPEG's tools take them.
    const bool lumaAndChroma = image->numcomps == 3 && n == 3 && image->comps[0].dx == 1 &&
                               image->comps[0].dy == 1 && image->comps[1].dx != 1;
    const auto byCount = [&] { return lumaAndChroma ? Model::kYcc : n >= 3 ? Model::kRgb : Model::kGrey; };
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


// The colours the JP2 colour box names that cannot be shown, refused from
// the header as ChooseModel would refuse them after decoding: answers why,
// or null.
const char* HeaderColourRefusal(const J2k::Header& header, char* why, size_t whyBytes) {
    const Jp2Colour& box = header.colour;
    if (!header.jp2 || !box.seen) return nullptr;
    const unsigned n = header.components;
    if (box.method == 1) {
        switch (box.space) {
        case 0:  // none given
        case 16: // sRGB
        case 17: // grey
        case 18: // sYCC
        case 24: // e-sYCC
            return nullptr;
        case 12: // CMYK
            if (n >= 4) return nullptr;
            std::snprintf(why, whyBytes, "CMYK image with %u colour components", n);
            return why;
        default:
            break;
        }
        const char* name = "";
        for (const ColourSpaceName& known : kColourSpaceNames)
            if (known.space == box.space) name = known.name;
        std::snprintf(why, whyBytes, "colour space %u%s%s%s not supported", box.space, *name ? " (" : "", name,
                      *name ? ")" : "");
        return why;
    }
    if (box.method != 2) return nullptr;
    if (box.profileBytes < kIccHeader) return "ICC profile cut short";
    if (std::memcmp(box.profileSpace, "GRAY", 4) == 0 || (std::memcmp(box.profileSpace, "RGB ", 4) == 0 && n >= 3))
        return nullptr;
    char name[5];
    for (int i = 0; i < 4; ++i) {
        const uint8_t s = static_cast<uint8_t>(box.profileSpace[i]);
        name[i] = s >= 0x20 && s < 0x7F ? static_cast<char>(s) : '?';
    }
    name[4] = 0;
    std::snprintf(why, whyBytes, "ICC profile of '%s' colours for %u colour components", name, n);
    return why;
}

} // namespace

bool LoadJpeg2000Image(TImageStream& stream, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    pixels = nullptr;
    width = height = 0;
    hasAlpha = false;
    if (price) *price = 0;

    uint8_t head[sizeof J2k::kJp2Signature] = {};
    const size_t got = stream.Read(head, sizeof head);
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    if (got == sizeof head && std::memcmp(head, J2k::kJp2Signature, sizeof J2k::kJp2Signature) == 0)
        format = OPJ_CODEC_JP2;
    else if (got >= sizeof J2k::kCodestreamSignature &&
             std::memcmp(head, J2k::kCodestreamSignature, sizeof J2k::kCodestreamSignature) == 0)
        format = OPJ_CODEC_J2K;
    if (format == OPJ_CODEC_UNKNOWN || !stream.Seek(0, TImageStream::kFromStart)) {
        LogLine(FormatTyped("Could not load JPEG 2000 image '%s': not a JPEG 2000 file", stream.Name()));
        return false;
    }
    J2k::Header shape;
    uint64_t needed = 0;
    char colourWhy[kMessageBytes] = {};
    const char* headerRefusal = J2k::CheckHeaders(
        stream, format == OPJ_CODEC_JP2, {memoryLimit, maxSide}, shape, needed,
        [&](const J2k::Header& header) { return HeaderColourRefusal(header, colourWhy, sizeof colourWhy); });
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
                       uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    if (price) *price = 0;
    TFile file;
    if (!OpenImageFile(file, name, kFileRead)) {
        pixels = nullptr;
        width = height = 0;
        hasAlpha = false;
        return false;
    }
    TFileImageStream stream(file, name);
    return LoadJpeg2000Image(stream, pixels, width, height, hasAlpha, memoryLimit, price, maxSide);
}

void ReleaseJpeg2000Pixels(uint8_t* pixels) {
    delete[] pixels;
}

} // namespace ZB50
