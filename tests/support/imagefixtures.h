#pragma once

// Image files made in memory by the libraries themselves, so the codec tests
// need no stored fixtures, and helpers to damage them, to fail writes and to
// read back the log.

#include "engine/graphics/imagestream.h"
#include "engine/platform/log.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace ZB50::test {

using Bytes = std::vector<uint8_t>;

// One engine pixel, as bytes in memory.
struct Bgra {
    uint8_t b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

inline std::vector<Bgra> ToBgra(const uint8_t* pixels, int width, int height) {
    std::vector<Bgra> out(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const Bgra& p) {
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}

// ---- PNG ------------------------------------------------------------------

struct PngFixture {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    Bytes rows; // packed as the file stores them, height rows of the natural row size
    std::vector<png_color> palette;
    Bytes paletteAlpha;                      // tRNS for palette images
    const png_color_16* trnsColor = nullptr; // tRNS for grey or RGB images
    bool interlaced = false;
    double gamma = 0; // gAMA chunk when not 0
};

inline Bytes MakePng(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    if (!fixture.paletteAlpha.empty())
        png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()),
                     nullptr);
    if (fixture.trnsColor) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(fixture.trnsColor));
    if (fixture.gamma) png_set_gAMA(png, info, fixture.gamma);
    png_write_info(png, info);
    const size_t rowBytes = fixture.rows.size() / fixture.height;
    std::vector<png_bytep> rows(fixture.height);
    for (int r = 0; r < fixture.height; ++r)
        rows[r] = const_cast<png_bytep>(fixture.rows.data() + r * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void AppendBe(Bytes& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Rewrites the IHDR size of a PNG with a valid checksum: a header that lies.
inline Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
    PutBe32(&png[16], width);
    PutBe32(&png[20], height);
    PutBe32(&png[29], Crc32(&png[12], 17)); // chunk type and data
    return png;
}

// Recomputes every chunk checksum, so damage made on purpose reaches the
// decoder instead of stopping at the checksum test.
inline void FixPngChecksums(Bytes& png) {
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        PutBe32(&png[at + 8 + length], Crc32(&png[at + 4], length + 4));
        at += 12 + length;
    }
}

// The PNG with its image data deflated again as one IDAT chunk whose stream
// goes on past the last row with `zeros` more zero bytes before it ends.
inline Bytes WithPngStreamTail(const Bytes& png, uint64_t zeros) {
    Bytes packed, head, tail;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = GetBe32(&png[at]);
        const Bytes chunk(png.begin() + long(at), png.begin() + long(at + 12 + length));
        if (std::equal(chunk.begin() + 4, chunk.begin() + 8, "IDAT"))
            packed.insert(packed.end(), chunk.begin() + 8, chunk.end() - 4);
        else
            (packed.empty() ? head : tail).insert((packed.empty() ? head : tail).end(), chunk.begin(), chunk.end());
        at += 12 + length;
    }
    Bytes raw(1u << 20);
    z_stream in{};
    inflateInit(&in);
    in.next_in = packed.data();
    in.avail_in = uInt(packed.size());
    in.next_out = raw.data();
    in.avail_out = uInt(raw.size());
    EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
    raw.resize(in.total_out);
    inflateEnd(&in);
    Bytes data;
    z_stream out{};
    deflateInit(&out, Z_BEST_COMPRESSION);
    const Bytes block(1u << 20, 0);
    Bytes buffer(1u << 16);
    const auto pour = [&](const uint8_t* bytes, size_t n, int flush) {
        out.next_in = const_cast<uint8_t*>(bytes);
        out.avail_in = uInt(n);
        do {
            out.next_out = buffer.data();
            out.avail_out = uInt(buffer.size());
            deflate(&out, flush);
            data.insert(data.end(), buffer.data(), buffer.data() + (buffer.size() - out.avail_out));
        } while (out.avail_out == 0 || out.avail_in != 0);
    };
    pour(raw.data(), raw.size(), Z_NO_FLUSH);
    for (uint64_t left = zeros; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, block.size()));
        pour(block.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    pour(nullptr, 0, Z_FINISH);
    deflateEnd(&out);
    Bytes file(png.begin(), png.begin() + 8);
    file.insert(file.end(), head.begin(), head.end());
    AppendBe(file, data.size(), 4);
    const size_t type = file.size();
    file.insert(file.end(), {'I', 'D', 'A', 'T'});
    file.insert(file.end(), data.begin(), data.end());
    AppendBe(file, Crc32(&file[type], data.size() + 4), 4);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// ---- JPEG -----------------------------------------------------------------

// A JPEG from libjpeg-turbo's compressor, with the options encoders offer.
struct JpegFixture {
    int width = 8, height = 8;
    int components = 3; // of the samples: 1 grey, 3 RGB, 4 inks (CMYK), others unknown
    Bytes samples{};    // packed per row
    int quality = 95;
    bool progressive = false; // the library's own script
    bool arithmetic = false;
    bool optimize = false;               // Huffman tables made for the image
    bool fullChroma = false;             // every component at full resolution, not the default 4:2:0
    std::vector<jpeg_scan_info> scans{}; // a script of one's own, in place of the above
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // jpeg_set_colorspace's, when not the default
    bool adobeMarker = true;             // written with CMYK and YCCK unless false
};

inline Bytes MakeJpeg(const JpegFixture& f) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    cinfo.input_components = f.components;
    const J_COLOR_SPACE spaces[] = {JCS_UNKNOWN, JCS_GRAYSCALE, JCS_UNKNOWN, JCS_RGB, JCS_CMYK};
    cinfo.in_color_space = f.components < 5 ? spaces[f.components] : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    if (f.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, f.stored);
    if (!f.adobeMarker) cinfo.write_Adobe_marker = FALSE;
    if (f.fullChroma)
        for (int i = 0; i < cinfo.num_components; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, f.quality, TRUE);
    if (f.progressive) jpeg_simple_progression(&cinfo);
    if (!f.scans.empty()) {
        cinfo.scan_info = f.scans.data();
        cinfo.num_scans = static_cast<int>(f.scans.size());
    }
    cinfo.arith_code = f.arithmetic;
    cinfo.optimize_coding = f.optimize;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(f.samples.data() + size_t(cinfo.next_scanline) * f.width * f.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// components 1 (grey), 3 (RGB) or 4 (CMYK); samples packed per row.
inline Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality = 95,
                      bool progressive = false) {
    JpegFixture f;
    f.width = width;
    f.height = height;
    f.components = components;
    f.samples = samples;
    f.quality = quality;
    f.progressive = progressive;
    return MakeJpeg(f);
}

// One colour all over, packed per row: the fewest bytes an encoder makes of an
// image.
inline Bytes FlatSamples(int width, int height, const std::vector<uint8_t>& colour) {
    Bytes row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), colour.begin(), colour.end());
    Bytes out;
    out.reserve(row.size() * height);
    for (int y = 0; y < height; ++y)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

// A flat grey square whose last scan refines every coefficient of every block.
inline Bytes JpegEndingInARefinement(int side, bool arithmetic) {
    JpegFixture f;
    f.width = f.height = side;
    f.components = 1;
    f.samples = FlatSamples(side, side, {90});
    f.arithmetic = arithmetic;
    f.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    return MakeJpeg(f);
}

// A flat grey square, arithmetic coded, from a script of 353 scans: two
// coefficients a band, each band in eleven steps of successive approximation.
inline Bytes JpegManyRefinements(int side) {
    JpegFixture f;
    f.width = f.height = side;
    f.components = 1;
    f.samples = FlatSamples(side, side, {200});
    f.arithmetic = true;
    f.scans = {{1, {0}, 0, 0, 0, 0}};
    constexpr int kFirstBit = 10; // the compressor's highest
    for (int band = 1; band < DCTSIZE2; band += 2) {
        const int end = std::min(band + 1, DCTSIZE2 - 1);
        f.scans.push_back({1, {0}, band, end, 0, kFirstBit});
        for (int bit = kFirstBit; bit > 0; --bit)
            f.scans.push_back({1, {0}, band, end, bit, bit - 1});
    }
    return MakeJpeg(f);
}

// A grey square whose 8x8 blocks are all alike and hold only their highest
// coefficient, arithmetic coded: DC, the band 1-63 at half precision, then its
// refinement. Refining it decodes a decision for every coefficient of every
// block, at a few bytes a scan.
inline Bytes JpegRefiningBusyBlocks(int side) {
    Bytes tile(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile[y * 8 + x] = uint8_t(std::lround(128 + 100 * std::cos((2 * x + 1) * 7 * M_PI / 16) *
                                                            std::cos((2 * y + 1) * 7 * M_PI / 16)));
    JpegFixture f;
    f.width = f.height = side;
    f.components = 1;
    f.samples.resize(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            f.samples[size_t(y) * side + x] = tile[(y % 8) * 8 + x % 8];
    f.arithmetic = true;
    f.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    return MakeJpeg(f);
}

// Successive approximation as encoders script it for three components: the
// DC in seven steps (Al 6 down to 0), each component's AC bands 1-5, 6-14,
// 15-27 and 28-63 in six (Al 5 down to 0); 79 scans.
inline std::vector<jpeg_scan_info> ScriptOfBandsInSteps() {
    constexpr int kBands[][2] = {{1, 5}, {6, 14}, {15, 27}, {28, 63}};
    std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2}, 0, 0, 0, 6}};
    for (int c = 0; c < 3; ++c)
        for (const auto& band : kBands)
            scans.push_back({1, {c}, band[0], band[1], 0, 5});
    for (int bit = 5; bit >= 0; --bit) {
        scans.push_back({3, {0, 1, 2}, 0, 0, bit + 1, bit});
        if (bit == 5) continue;
        for (int c = 0; c < 3; ++c)
            for (const auto& band : kBands)
                scans.push_back({1, {c}, band[0], band[1], bit + 1, bit});
    }
    return scans;
}

// Each of three components' AC coefficients in bands of two, a scan each,
// after one DC scan: 97 scans.
inline std::vector<jpeg_scan_info> ScriptOfTwoCoefficientBands() {
    std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < DCTSIZE2; k += 2)
            scans.push_back({1, {c}, k, std::min(k + 1, DCTSIZE2 - 1), 0, 0});
    return scans;
}

// Successive approximation of three components in the given AC bands: the DC
// of all three, then each band of each component, from Al firstBit down to 0
// a step a scan, the DC refined first in each step.
inline std::vector<jpeg_scan_info> ScriptInSteps(const std::vector<std::array<int, 2>>& bands, int firstBit) {
    std::vector<jpeg_scan_info> scans;
    for (int bit = firstBit; bit >= 0; --bit) {
        const int ah = bit == firstBit ? 0 : bit + 1;
        scans.push_back({3, {0, 1, 2}, 0, 0, ah, bit});
        for (int c = 0; c < 3; ++c)
            for (const auto& band : bands)
                scans.push_back({1, {c}, band[0], band[1], ah, bit});
    }
    return scans;
}

// A JPEG with one scan's header changed: its spectral band and successive
// approximation bits. scan counts from 1.
inline Bytes JpegWithScanHeader(Bytes jpeg, int scan, int ss, int se, int ah, int al) {
    size_t at = 0;
    for (int seen = 0; seen < scan && at + 1 < jpeg.size();)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)
            ++seen, at += 2;
        else
            ++at;
    const size_t header = at + 2 + 1 + 2 * size_t(jpeg[at + 2]); // length, count, selectors
    jpeg[header] = uint8_t(ss);
    jpeg[header + 1] = uint8_t(se);
    jpeg[header + 2] = uint8_t(ah << 4 | al);
    return jpeg;
}

// A flat colour square at full chroma, sequential, one scan a component.
inline Bytes JpegScanAComponent(int side, bool arithmetic) {
    JpegFixture f;
    f.width = f.height = side;
    f.samples = FlatSamples(side, side, {30, 160, 90});
    f.arithmetic = arithmetic;
    f.fullChroma = true;
    f.scans = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    return MakeJpeg(f);
}

// Where a JPEG's scans lie: the end of its frame header and the end of each
// scan's data. The tables a scan brings come between the two before it.
struct JpegScanSpans {
    size_t frameEnd = 0;
    std::vector<size_t> scanEnds;
};

inline JpegScanSpans FindJpegScans(const Bytes& jpeg) {
    JpegScanSpans spans;
    size_t at = 2; // after SOI
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9) {
        const uint8_t code = jpeg[at + 1];
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) spans.frameEnd = at;
        if (code != 0xDA) continue;
        // Entropy-coded data, up to the next marker that is not a restart.
        while (at + 1 < jpeg.size() &&
               !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
            ++at;
        spans.scanEnds.push_back(at);
    }
    return spans;
}

// The JPEG with its last count scans, their tables included, played times
// more before the end of image, as they are.
inline Bytes JpegRepeatingScans(const Bytes& jpeg, size_t count, uint32_t times) {
    const JpegScanSpans spans = FindJpegScans(jpeg);
    const size_t scans = spans.scanEnds.size(), end = spans.scanEnds.back();
    const size_t from = count >= scans ? spans.frameEnd : spans.scanEnds[scans - count - 1];
    Bytes out(jpeg.begin(), jpeg.begin() + end);
    for (uint32_t i = 0; i < times; ++i)
        out.insert(out.end(), jpeg.begin() + from, jpeg.begin() + end);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Offset of the first byte after a JPEG marker (0xFF, code), or 0.
inline size_t FindJpegMarker(const Bytes& jpeg, uint8_t code) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i + 2;
    return 0;
}

// A small JPEG whose frame header claims width x height, cut a few bytes into
// its first scan: the library fills the missing rows, so a few hundred bytes
// decode to the whole claimed image.
inline Bytes JpegHeaderClaiming(uint32_t width, uint32_t height, bool progressive) {
    const Bytes small = MakeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 128), 75, progressive);
    Bytes out = small;
    const size_t sof = FindJpegMarker(out, progressive ? 0xC2 : 0xC0);
    const size_t sos = FindJpegMarker(out, 0xDA);
    // Frame header: length (2), precision (1), height (2), width (2).
    out[sof + 3] = uint8_t(height >> 8);
    out[sof + 4] = uint8_t(height);
    out[sof + 5] = uint8_t(width >> 8);
    out[sof + 6] = uint8_t(width);
    out.resize(std::min(out.size(), sos + 16));
    return out;
}

// The progressive JPEG with count more scans in place of its end of image
// (or, when cut, of the marker the cut split), each 10 bytes that repeat a
// first DC scan of its first component and bring no data.
inline Bytes JpegWithEmptyScans(const Bytes& progressive, uint32_t count) {
    Bytes out = progressive;
    for (size_t i = out.size() - 1; i > FindJpegMarker(out, 0xDA); --i)
        if (out[i - 1] == 0xFF && out[i] != 0 && out[i] != 0xFF) {
            out.resize(i - 1);
            break;
        }
    const uint8_t id = out[FindJpegMarker(out, 0xC2) + 8]; // after length, precision, sizes, count
    for (uint32_t i = 0; i < count; ++i)
        out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, id, 0, 0, 0, 0});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// ---- JPEG 2000 ------------------------------------------------------------

struct J2kComponent {
    uint32_t prec = 8;
    bool sgnd = false;
    uint32_t dx = 1, dy = 1;
    bool alpha = false;
    std::vector<int32_t> data; // its own width x height samples
};

// Lossless, in one tile of 64x64 code-blocks unless tileSide (square tiles,
// each cut into a tile-part per resolution) or codeBlockSide say otherwise;
// tune, when given, then sets any encoder parameter as opj_compress's options
// do, and extra names the encoder's extra options ("PLT=YES", "TLM=YES").
inline Bytes MakeJpeg2000(OPJ_CODEC_FORMAT format, OPJ_COLOR_SPACE space, uint32_t width, uint32_t height,
                          const std::vector<J2kComponent>& comps, int tileSide = 0, int codeBlockSide = 0,
                          const std::function<void(opj_cparameters_t&)>& tune = {},
                          std::vector<const char*> extra = {}) {
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        params[i] = {};
        params[i].dx = comps[i].dx;
        params[i].dy = comps[i].dy;
        params[i].w = (width + comps[i].dx - 1) / comps[i].dx;
        params[i].h = (height + comps[i].dy - 1) / comps[i].dy;
        params[i].prec = comps[i].prec;
        params[i].sgnd = comps[i].sgnd;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(comps.size()), params.data(), space);
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (size_t i = 0; i < comps.size(); ++i) {
        image->comps[i].alpha = comps[i].alpha;
        std::copy(comps[i].data.begin(), comps[i].data.end(), image->comps[i].data);
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0; // lossless
    cp.cp_disto_alloc = 1;
    cp.numresolution = width >= 4 && height >= 4 ? 2 : 1; // one level needs two samples a side
    cp.tcp_mct = 0;
    if (tileSide) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = cp.cp_tdy = tileSide;
        cp.tp_on = 1;
        cp.tp_flag = 'R';
    }
    if (codeBlockSide) cp.cblockw_init = cp.cblockh_init = codeBlockSide;
    if (tune) tune(cp);
    opj_codec_t* codec = opj_create_compress(format);
    opj_set_error_handler(
        codec, [](const char* m, void*) { ADD_FAILURE() << m; }, nullptr);
    EXPECT_TRUE(opj_setup_encoder(codec, &cp, image));
    if (!extra.empty()) {
        extra.push_back(nullptr);
        EXPECT_TRUE(opj_encoder_set_extra_options(codec, extra.data()));
    }
    TMemoryImageStream sink;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, [](void* b, OPJ_SIZE_T n, void* s) -> OPJ_SIZE_T {
        return static_cast<TImageStream*>(s)->Write(b, n);
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* s) -> OPJ_OFF_T {
        auto* st = static_cast<TImageStream*>(s);
        const int64_t target = st->Tell() + n;
        if (target > st->Size()) { // the encoder skips ahead to fill in later
            const Bytes zeros(static_cast<size_t>(target - st->Size()), 0);
            st->Seek(0, TImageStream::kFromEnd);
            st->Write(zeros.data(), zeros.size());
            return n;
        }
        return st->Seek(n, TImageStream::kFromCurrent) ? n : -1;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* s) -> OPJ_BOOL {
        return static_cast<TImageStream*>(s)->Seek(n, TImageStream::kFromStart);
    });
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    EXPECT_TRUE(ok) << "fixture encoding failed";
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return sink.Bytes();
}

// Offset of the codestream's SIZ marker segment body (after FF 51), or 0.
inline size_t FindSiz(const Bytes& file) {
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0x51) return i + 2;
    return 0;
}

// A bare codestream of 8-bit components, side x side in square tiles, coded
// in layers quality layers at the given levels with the smallest precincts
// (1x1 at the lowest resolution unless lowestPrecinct says otherwise, 2x2
// above), each tile holding a zero byte of packet data: every packet is
// empty. The first component is full size; tinyComponents more are sampled
// every 255th column and row. changes progression changes (each over every
// resolution, component and layer, in the same order) make the decoder walk
// each tile that many times.
struct J2kEmptyLayout {
    uint32_t side, tileSide;
    uint16_t layers = 1;
    uint8_t levels = 5;
    OPJ_PROG_ORDER order = OPJ_LRCP;
    uint16_t tinyComponents = 0;
    uint8_t changes = 0;
    uint8_t lowestPrecinct = 0x00; // its exponents, height's above width's
    uint32_t packetBytes = 1;      // zero bytes of each tile's data: each an empty packet
    uint8_t blockExponent = 4;     // code-blocks of 4 << blockExponent samples a side
    // Each byte of data: 0, an empty packet; 0x80, a packet that says it holds
    // data and then includes none of its code-blocks (a bit each layer).
    uint8_t packetByte = 0;
    // Where the packet headers are: 0 in the data; 1 in PPT segments, 2 in
    // PPM segments, the data then one zero byte (the decoder wants some).
    uint8_t packedHeaders = 0;
};

// Packed packet header segments (PPT, or PPM with nppm set) of one tile's
// packetBytes bytes of byte, numbered on from z; no segment holds two tiles'.
inline void AppendPackedHeaders(Bytes& out, uint32_t marker, bool nppm, uint32_t packetBytes, uint8_t byte,
                                uint8_t& z) {
    constexpr uint32_t kMostPayload = 65532;
    for (uint32_t left = packetBytes, first = 1; left > 0 || first; first = 0) {
        const uint32_t count = nppm && first ? 4 : 0;
        const uint32_t n = std::min(left, kMostPayload - count);
        const uint32_t length = 3 + count + n;
        out.insert(out.end(), {0xFF, uint8_t(marker), uint8_t(length >> 8), uint8_t(length), z++});
        if (count) AppendBe(out, packetBytes, 4);
        out.insert(out.end(), n, byte);
        left -= n;
    }
}

inline Bytes J2kEmpty(const J2kEmptyLayout& l) {
    const uint32_t components = 1u + l.tinyComponents;
    const uint32_t sizLength = 38 + 3 * components;
    Bytes out = {0xFF, 0x4F, 0xFF, 0x51, uint8_t(sizLength >> 8), uint8_t(sizLength), 0, 0};
    for (uint32_t v : {l.side, l.side, 0u, 0u, l.tileSide, l.tileSide, 0u, 0u})
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), {uint8_t(components >> 8), uint8_t(components), 7, 1, 1}); // 8 bits
    for (uint32_t c = 1; c < components; ++c)
        out.insert(out.end(), {7, 255, 255});
    // COD: precincts given, the order, the code-blocks, 5-3.
    out.insert(out.end(), {0xFF, 0x52, 0, uint8_t(12 + l.levels + 1), 1, uint8_t(l.order),
                           uint8_t(l.layers >> 8), uint8_t(l.layers), 0, l.levels, l.blockExponent,
                           l.blockExponent, 0, 1});
    for (uint32_t r = 0; r <= l.levels; ++r)
        out.push_back(r ? 0x11 : l.lowestPrecinct);
    // QCD: no quantisation, one exponent a band.
    const uint32_t bands = 3u * l.levels + 1;
    out.insert(out.end(), {0xFF, 0x5C, uint8_t((3 + bands) >> 8), uint8_t(3 + bands), 0x40});
    out.insert(out.end(), bands, uint8_t(9 << 3));
    if (l.changes) { // POC: RSpoc, CSpoc, LYEpoc, REpoc, CEpoc, Ppoc
        const uint32_t index = components < 257 ? 1 : 2, entry = 5 + 2 * index;
        const uint32_t length = 2 + entry * l.changes;
        out.insert(out.end(), {0xFF, 0x5F, uint8_t(length >> 8), uint8_t(length)});
        for (uint32_t i = 0; i < l.changes; ++i) {
            out.push_back(0);
            out.insert(out.end(), index, 0);
            out.insert(out.end(), {uint8_t(l.layers >> 8), uint8_t(l.layers), uint8_t(l.levels + 1)});
            if (index == 2) out.push_back(uint8_t(components >> 8));
            out.insert(out.end(), {uint8_t(components), uint8_t(l.order)});
        }
    }
    const uint32_t across = (l.side + l.tileSide - 1) / l.tileSide;
    uint8_t z = 0;
    if (l.packedHeaders == 2)
        for (uint32_t t = 0; t < across * across; ++t)
            AppendPackedHeaders(out, 0x60, true, l.packetBytes, l.packetByte, z);
    for (uint32_t t = 0; t < across * across; ++t) { // SOT, SOD, the data
        Bytes headers;
        uint8_t tileZ = 0;
        if (l.packedHeaders == 1)
            AppendPackedHeaders(headers, 0x61, false, l.packetBytes, l.packetByte, tileZ);
        const uint32_t dataBytes = l.packedHeaders ? 1 : l.packetBytes;
        const uint32_t tilePart = 14 + uint32_t(headers.size()) + dataBytes;
        out.insert(out.end(), {0xFF, 0x90, 0, 10, uint8_t(t >> 8), uint8_t(t), uint8_t(tilePart >> 24),
                               uint8_t(tilePart >> 16), uint8_t(tilePart >> 8), uint8_t(tilePart), 0, 1});
        out.insert(out.end(), headers.begin(), headers.end());
        out.insert(out.end(), {0xFF, 0x93});
        out.insert(out.end(), dataBytes, l.packedHeaders ? 0 : l.packetByte);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// One layer of one side x side component at one resolution in one precinct
// of code-blocks of 4 << blockExponent samples a side, each included with
// zeros zero bit-planes and one pass of no bytes: the tag trees' bits as an
// encoder writes them, every leaf of each tree alike.
inline Bytes J2kZeroBitPlanes(uint32_t side, uint8_t blockExponent, uint32_t zeros) {
    struct Writer {
        Bytes out;
        uint32_t buffer = 0;
        int count = 8;
        void Put(uint32_t bit) {
            if (count == 0) Flush();
            buffer |= bit << --count;
        }
        void Flush() { // a byte after 0xFF carries seven bits
            out.push_back(uint8_t(buffer));
            count = buffer == 0xFF ? 7 : 8;
            buffer = 0;
        }
    } bits;
    const uint32_t blocks = side >> (blockExponent + 2);
    std::vector<std::vector<uint8_t>> known; // each tree level's nodes whose value is sent
    std::vector<uint32_t> widths;
    for (uint32_t w = blocks;; w = (w + 1) / 2) {
        known.emplace_back(size_t(w) * w, 0);
        widths.push_back(w);
        if (w == 1) break;
    }
    bits.Put(1); // the packet holds data
    for (uint32_t j = 0; j < blocks; ++j)
        for (uint32_t i = 0; i < blocks; ++i) {
            uint32_t fresh = 0; // nodes on the way from the root sent for the first time
            for (size_t level = known.size(); level-- > 0;) {
                uint8_t& sent = known[level][size_t(j >> level) * widths[level] + (i >> level)];
                fresh += sent ? 0 : 1;
                sent = 1;
            }
            for (uint32_t k = 0; k < fresh; ++k) // inclusion: every value 0
                bits.Put(1);
            if (i == 0 && j == 0) // zero bit-planes: the root counts up once
                for (uint32_t k = 0; k < zeros; ++k)
                    bits.Put(0);
            for (uint32_t k = 0; k < fresh; ++k)
                bits.Put(1);
            for (int k = 0; k < 5; ++k) // one pass, the length bits unchanged, 0 bytes
                bits.Put(0);
        }
    if (bits.count < 8) bits.Flush();
    if (bits.out.back() == 0xFF) bits.out.push_back(0);
    J2kEmptyLayout l{side, side};
    l.levels = 0;
    l.lowestPrecinct = 0xFF;
    l.blockExponent = blockExponent;
    l.packetBytes = uint32_t(bits.out.size());
    Bytes out = J2kEmpty(l);
    std::copy(bits.out.begin(), bits.out.end(), out.end() - 2 - long(bits.out.size()));
    return out;
}

// One component of side x side at one resolution in one-sample precincts,
// each with its one-byte empty packet: a precinct record for every byte.
inline Bytes J2kOneBytePackets(uint32_t side) {
    J2kEmptyLayout l{side, side};
    l.levels = 0;
    l.packetBytes = side * side;
    return J2kEmpty(l);
}

// A bare 1x1 codestream of components components, each coded by a COD and
// quantised by a QCD, followed by segments more COD (cod) or QCD segments,
// each of which the decoder applies to every component.
inline Bytes J2kManyCodingSegments(uint16_t components, uint32_t segments, bool cod) {
    const uint32_t sizLength = 38 + 3u * components;
    Bytes out = {0xFF, 0x4F, 0xFF, 0x51, uint8_t(sizLength >> 8), uint8_t(sizLength), 0, 0};
    for (uint32_t v : {1u, 1u, 0u, 0u, 1u, 1u, 0u, 0u})
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), {uint8_t(components >> 8), uint8_t(components)});
    for (uint32_t c = 0; c < components; ++c)
        out.insert(out.end(), {7, 1, 1});
    const Bytes codSegment = {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1};
    const Bytes qcdSegment = {0xFF, 0x5C, 0, 4, 0x40, 9 << 3};
    out.insert(out.end(), codSegment.begin(), codSegment.end());
    out.insert(out.end(), qcdSegment.begin(), qcdSegment.end());
    for (uint32_t i = 0; i < segments; ++i) {
        const Bytes& s = cod ? codSegment : qcdSegment;
        out.insert(out.end(), s.begin(), s.end());
    }
    out.insert(out.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x93, 0, 0xFF, 0xD9});
    return out;
}

inline Bytes J2kEmptyLayers(uint32_t side, uint32_t tileSide, uint16_t layers, uint8_t levels) {
    return J2kEmpty({side, tileSide, layers, levels});
}

// A bare codestream of one tile of side x side 8-bit components at one
// resolution, in 64x64 code-blocks, whose quantisation allows bitPlanes
// bit-planes (plus roiShift from a region segment): the one packet of each
// component includes every code-block, claims every pass the bit-planes allow
// and gives it segmentBytes of data. The decoder makes each pass over every
// sample. Within the tile-part header, the quantisation raises that of the
// main header, which allows one bit-plane. blockStyle sets the code-block
// modes (a segment a pass, or raw passes, each segment with its own length),
// and packetMarkers puts SOP and EPH markers around the packet headers.
struct J2kPassesLayout {
    uint32_t side;
    uint16_t components = 1;
    uint8_t bitPlanes = 30;
    uint8_t segmentBytes = 1;
    uint8_t roiShift = 0;
    bool inTilePart = false;
    uint8_t blockStyle = 0;
    bool packetMarkers = false;
};

inline Bytes J2kManyPasses(const J2kPassesLayout& l) {
    const uint32_t sizLength = 38 + 3u * l.components;
    Bytes out = {0xFF, 0x4F, 0xFF, 0x51, uint8_t(sizLength >> 8), uint8_t(sizLength), 0, 0};
    for (uint32_t v : {l.side, l.side, 0u, 0u, l.side, l.side, 0u, 0u})
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), {uint8_t(l.components >> 8), uint8_t(l.components)});
    for (uint32_t c = 0; c < l.components; ++c)
        out.insert(out.end(), {7, 1, 1});
    // COD: LRCP, one layer, no levels, 64x64 code-blocks, 5-3.
    out.insert(out.end(), {0xFF, 0x52, 0, 12, uint8_t(l.packetMarkers ? 0x06 : 0), 0, 0, 1, 0, 0, 4, 4,
                           l.blockStyle, 1});
    // QCD without quantisation: bit-planes = exponent + guard bits - 1.
    auto qcd = [](uint8_t planes) {
        const uint8_t guard = planes < 7 ? planes + 1 : 7;
        return Bytes{0xFF, 0x5C, 0, 4, uint8_t(guard << 5), uint8_t((planes + 1 - guard) << 3)};
    };
    const Bytes quantisation = qcd(l.bitPlanes);
    Bytes main = l.inTilePart ? qcd(1) : quantisation;
    if (l.roiShift) // RGN: the first component, implicit, the shift
        main.insert(main.end(), {0xFF, 0x5E, 0, 5, 0, 0, l.roiShift});
    out.insert(out.end(), main.begin(), main.end());

    // Packet headers as the encoder writes bits: after a 0xFF byte, seven.
    Bytes data;
    const uint32_t passes = 3u * (l.bitPlanes + l.roiShift) - 2;
    const uint32_t across = (l.side + 63) / 64;
    // The passes of each segment: one a segment, or ten raw-mode passes
    // then two and one in turn, or all in one.
    std::vector<uint32_t> segments;
    for (uint32_t left = passes, most = l.blockStyle & 0x04 ? 1 : l.blockStyle & 0x01 ? 10 : 109; left;) {
        segments.push_back(std::min(most, left));
        left -= segments.back();
        if (l.blockStyle & 0x01 && !(l.blockStyle & 0x04)) most = most == 1 || most == 10 ? 2 : 1;
    }
    for (uint32_t c = 0; c < l.components; ++c) {
        Bytes header;
        uint32_t buffer = 0;
        int room = 8;
        auto byteOut = [&] {
            buffer = (buffer << 8) & 0xFFFF;
            room = buffer == 0xFF00 ? 7 : 8;
            header.push_back(uint8_t(buffer >> 8));
        };
        auto put = [&](uint32_t value, int bits) {
            for (int i = bits - 1; i >= 0; --i) {
                if (!room) byteOut();
                buffer |= ((value >> i) & 1) << --room;
            }
        };
        put(1, 1); // the packet is not empty
        // Inclusion and zero bit-plane tag trees, every value 0: a 1 for
        // each node the first time the walk from the root reaches it.
        std::vector<std::vector<uint8_t>> known[2];
        std::vector<uint32_t> widths;
        for (uint32_t w = across;; w = (w + 1) / 2) {
            widths.push_back(w);
            for (auto& tree : known)
                tree.emplace_back(size_t(w) * w, 0);
            if (w == 1) break;
        }
        auto lengthBits = [](uint32_t n) {
            int bits = 3;
            for (; n > 1; n >>= 1)
                ++bits;
            return bits;
        };
        for (uint32_t y = 0; y < across; ++y)
            for (uint32_t x = 0; x < across; ++x) {
                for (auto& tree : known)
                    for (size_t level = widths.size(); level-- > 0;) {
                        uint8_t& node = tree[level][size_t(y >> level) * widths[level] + (x >> level)];
                        if (!node) put(1, 1);
                        node = 1;
                    }
                // The pass count's code, no change of the length's bits, the length.
                if (passes == 1)
                    put(0, 1);
                else if (passes == 2)
                    put(2, 2);
                else if (passes <= 5)
                    put(0xC | (passes - 3), 4);
                else if (passes <= 36)
                    put(0x1E0 | (passes - 6), 9);
                else
                    put(0xFF80 | (passes - 37), 16);
                put(0, 1);
                for (uint32_t taken : segments)
                    put(l.segmentBytes, lengthBits(taken));
            }
        byteOut();
        if (room == 7) byteOut();
        if (l.packetMarkers) // SOP with the packet's index
            data.insert(data.end(), {0xFF, 0x91, 0, 4, uint8_t(c >> 8), uint8_t(c)});
        data.insert(data.end(), header.begin(), header.end());
        if (l.packetMarkers) data.insert(data.end(), {0xFF, 0x92});
        for (uint32_t i = 0; i < across * across * segments.size() * l.segmentBytes; ++i)
            data.push_back(uint8_t((i * 37 + 11) & 0x7F));
    }
    const Bytes tilePart = l.inTilePart ? quantisation : Bytes{};
    const uint32_t psot = uint32_t(12 + tilePart.size() + 2 + data.size());
    out.insert(out.end(), {0xFF, 0x90, 0, 10, 0, 0, uint8_t(psot >> 24), uint8_t(psot >> 16),
                           uint8_t(psot >> 8), uint8_t(psot), 0, 1});
    out.insert(out.end(), tilePart.begin(), tilePart.end());
    out.insert(out.end(), {0xFF, 0x93});
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The codestream with bytes put before its first tile-part (in the main
// header), or at the start of the first tile-part header, its length grown
// to hold them.
inline Bytes J2kBeforeFirstTilePart(const Bytes& codestream, const Bytes& bytes, bool tilePart) {
    Bytes out = codestream;
    size_t sot = 0;
    while (sot + 1 < out.size() && !(out[sot] == 0xFF && out[sot + 1] == 0x90))
        ++sot;
    if (tilePart) {
        const uint32_t psot = uint32_t(out[sot + 6]) << 24 | uint32_t(out[sot + 7]) << 16 |
                              uint32_t(out[sot + 8]) << 8 | out[sot + 9];
        const uint32_t grown = psot ? psot + uint32_t(bytes.size()) : 0; // 0: to the end
        for (int i = 0; i < 4; ++i)
            out[sot + 6 + size_t(i)] = uint8_t(grown >> (8 * (3 - i)));
        sot += 12;
    }
    out.insert(out.begin() + long(sot), bytes.begin(), bytes.end());
    return out;
}

// The codestream with an unknown marker (FF30, no length of its own) and a
// coding style segment right behind it, of layers quality layers and levels
// levels, before the first tile-part (in the main header) or at the start of
// the first tile-part header. OpenJPEG steps over the unknown marker in the
// main header and reads the coding style; a walk taking FF52 for a length
// would not.
inline Bytes J2kHiddenCodingStyle(const Bytes& codestream, bool tilePart, uint16_t layers, uint8_t levels) {
    const Bytes hidden = {0xFF, 0x30,   0xFF, 0x52, 0, 12, 0, 0, uint8_t(layers >> 8), uint8_t(layers),
                          0,    levels, 4,    4,    0, 1};
    return J2kBeforeFirstTilePart(codestream, hidden, tilePart);
}

// The codestream with count empty comment segments before its first
// tile-part, or at the start of the first tile-part header.
inline Bytes J2kWithComments(const Bytes& codestream, size_t count, bool tilePart) {
    Bytes comments;
    for (size_t i = 0; i < count; ++i)
        comments.insert(comments.end(), {0xFF, 0x64, 0, 4, 0, 1});
    return J2kBeforeFirstTilePart(codestream, comments, tilePart);
}

// A JP2 box of a type holding body.
inline Bytes Jp2Box(const char* type, const Bytes& body) {
    Bytes box;
    AppendBe(box, body.size() + 8, 4);
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

// Offset of the first JP2 box of a type (its length field).
inline size_t FindJp2Box(const Bytes& jp2, const char* type) {
    return size_t(std::search(jp2.begin(), jp2.end(), type, type + 4) - jp2.begin()) - 4;
}

// The JP2 file with boxes closing its JP2 header box, or, misplaced,
// following it.
inline Bytes WithJp2HeaderBoxes(const Bytes& jp2, const Bytes& boxes, bool misplaced = false) {
    Bytes out = jp2;
    const size_t jp2h = FindJp2Box(out, "jp2h");
    const uint32_t length = GetBe32(&out[jp2h]);
    if (!misplaced) PutBe32(&out[jp2h], length + uint32_t(boxes.size()));
    out.insert(out.begin() + long(jp2h + length), boxes.begin(), boxes.end());
    return out;
}

// The JP2 file with its colour box's body (method, precedence, approximation,
// then an enumerated colour space or a profile) replaced by body, the new box
// closing the JP2 header box.
inline Bytes WithJp2Colour(const Bytes& jp2, const Bytes& body) {
    Bytes out = jp2;
    const size_t colr = FindJp2Box(out, "colr"), jp2h = FindJp2Box(out, "jp2h");
    const uint32_t length = GetBe32(&out[colr]);
    out.erase(out.begin() + long(colr), out.begin() + long(colr + length));
    PutBe32(&out[jp2h], GetBe32(&out[jp2h]) - length);
    return WithJp2HeaderBoxes(out, Jp2Box("colr", body));
}

// A JP2 channel definition box giving component i the use (0 colour, 1
// opacity, 2 premultiplied opacity, 65535 none given) and association (the
// colour it is, from 1; 0 the whole image) channels[i] holds.
inline Bytes Jp2ChannelDefinitions(const std::vector<std::pair<uint16_t, uint16_t>>& channels) {
    Bytes body;
    AppendBe(body, channels.size(), 2);
    for (size_t i = 0; i < channels.size(); ++i) {
        AppendBe(body, i, 2);
        AppendBe(body, channels[i].first, 2);
        AppendBe(body, channels[i].second, 2);
    }
    return Jp2Box("cdef", body);
}

// A colour box body naming an enumerated colour space.
inline Bytes Jp2EnumeratedColour(uint32_t space) {
    Bytes body = {1, 0, 0};
    AppendBe(body, space, 4);
    return body;
}

// A colour box body holding an ICC profile of size bytes whose header names
// a data colour space ("RGB ", "GRAY", "CMYK").
inline Bytes Jp2IccColour(const char* space, size_t size = 132) {
    Bytes body = {2, 0, 0};
    Bytes profile(size, 0);
    PutBe32(profile.data(), uint32_t(size));
    if (size >= 20) std::copy(space, space + 4, profile.begin() + 16);
    body.insert(body.end(), profile.begin(), profile.end());
    return body;
}

// The JP2 file with a palette box of columns x entries, 8 bits each, entry e
// of column c being colour(e, c), and a channel map that sends every column
// through the first component, which then holds the indices. Misplaced, the
// two boxes follow the JP2 header box instead of closing it, where OpenJPEG
// reads them all the same.
template <typename F>
inline Bytes WithJp2Palette(const Bytes& jp2, uint8_t columns, uint16_t entries, F colour,
                            bool misplaced = false) {
    Bytes pclr = {uint8_t(entries >> 8), uint8_t(entries), columns};
    pclr.insert(pclr.end(), columns, 7);
    for (uint32_t e = 0; e < entries; ++e)
        for (uint32_t c = 0; c < columns; ++c)
            pclr.push_back(uint8_t(colour(e, c)));
    Bytes cmap;
    for (uint32_t c = 0; c < columns; ++c)
        cmap.insert(cmap.end(), {0, 0, 1, uint8_t(c)});
    Bytes boxes = Jp2Box("pclr", pclr);
    const Bytes map = Jp2Box("cmap", cmap);
    boxes.insert(boxes.end(), map.begin(), map.end());
    return WithJp2HeaderBoxes(jp2, boxes, misplaced);
}

// ---- PSD ------------------------------------------------------------------

// The file header of an RGB PSD (version 1, or 2 for the large form) with
// empty colour-data and resources sections; the layer section follows.
inline Bytes PsdHeader(int version, uint32_t channels, uint32_t rows, uint32_t columns, uint32_t depth) {
    Bytes out = {'8', 'B', 'P', 'S'};
    AppendBe(out, uint64_t(version), 2);
    AppendBe(out, 0, 6); // reserved
    AppendBe(out, channels, 2);
    AppendBe(out, rows, 4);
    AppendBe(out, columns, 4);
    AppendBe(out, depth, 2);
    AppendBe(out, 3, 2); // RGB
    AppendBe(out, 0, 4); // colour data
    AppendBe(out, 0, 4); // resources
    return out;
}

// Appends a layer section of count layers: their records, then their
// channels' data, padded to an even length.
inline void AppendPsdLayerSection(Bytes& out, uint32_t count, const Bytes& records, const Bytes& data) {
    Bytes layers;
    AppendBe(layers, count, 2);
    layers.insert(layers.end(), records.begin(), records.end());
    layers.insert(layers.end(), data.begin(), data.end());
    if (layers.size() % 2) layers.push_back(0);
    AppendBe(out, layers.size() + 4, 4);
    AppendBe(out, layers.size(), 4);
    out.insert(out.end(), layers.begin(), layers.end());
}

// A version 1 PSD of 1024x768 whose layer section declares count layers, the
// first record a layer of width x height with four channels of the given
// data length; the records end there.
inline Bytes PsdLayersClaiming(uint32_t count, uint32_t width, uint32_t height, uint32_t channelBytes) {
    Bytes layers;
    AppendBe(layers, count, 2);
    for (uint32_t edge : {0u, 0u, height, width}) // top, left, bottom, right
        AppendBe(layers, edge, 4);
    AppendBe(layers, 4, 2);
    for (uint32_t channel : {0u, 1u, 2u, 0xFFFFu}) {
        AppendBe(layers, channel, 2);
        AppendBe(layers, channelBytes, 4);
    }
    for (uint8_t b : {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'})
        layers.push_back(b);
    layers.insert(layers.end(), {0xFF, 0, 0, 0}); // opacity, clipping, flags, filler
    AppendBe(layers, 0, 4);                       // no extra data
    Bytes out = PsdHeader(1, 4, 768, 1024, 8);
    AppendBe(out, layers.size() + 4, 4);
    AppendBe(out, layers.size(), 4);
    out.insert(out.end(), layers.begin(), layers.end());
    return out;
}

// A layer record's tail after its channels: normal blending, full opacity,
// and extra data holding no mask, no blending ranges and the name padded to 4.
inline void AppendPsdLayerTail(Bytes& records, const std::string& name) {
    for (uint8_t b : {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'})
        records.push_back(b);
    records.insert(records.end(), {0xFF, 0, 0, 0}); // opacity, clipping, flags, filler
    const size_t padded = (name.size() + 4) / 4 * 4;
    AppendBe(records, 8 + padded, 4);
    AppendBe(records, 0, 8);
    records.push_back(uint8_t(name.size()));
    records.insert(records.end(), name.begin(), name.end());
    records.insert(records.end(), padded - 1 - name.size(), 0);
}

// A version 1 PSD of count one-pixel layers named "L0", "L1" ..., each with
// its four channels' bytes, after an image-resource section of one block of
// resourceBytes.
inline Bytes PsdLayersWithResources(uint32_t count, uint32_t resourceBytes) {
    Bytes records, data;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t edge : {0u, 0u, 1u, 1u}) // top, left, bottom, right
            AppendBe(records, edge, 4);
        AppendBe(records, 4, 2);
        for (uint32_t channel : {0u, 1u, 2u, 0xFFFFu}) {
            AppendBe(records, channel, 2);
            AppendBe(records, 3, 4); // raw: a compression word and the pixel
            data.insert(data.end(), {0, 0, uint8_t(i)});
        }
        AppendPsdLayerTail(records, "L" + std::to_string(i));
    }
    // One 8BIM block: signature, an id nothing reads, an empty name, its length.
    Bytes resources = {'8', 'B', 'I', 'M', 0x0F, 0xA0, 0, 0};
    AppendBe(resources, resourceBytes, 4);
    resources.insert(resources.end(), resourceBytes + resourceBytes % 2, 0x5A);
    Bytes out = PsdHeader(1, 4, 1, 1, 8);
    out.resize(out.size() - 4); // its empty resource section
    AppendBe(out, resources.size(), 4);
    out.insert(out.end(), resources.begin(), resources.end());
    AppendPsdLayerSection(out, count, records, data);
    AppendBe(out, 0, 2); // the composite: raw, one pixel
    AppendBe(out, 0x808080FF, 4);
    return out;
}

// A version 1 RGB PSD of one pixel and one 1x1 layer "T" of red, green and
// blue, then one more channel of the given type (-4 to 4), each raw.
inline Bytes PsdLayerWithChannelType(int16_t type) {
    Bytes records, data;
    for (uint32_t edge : {0u, 0u, 1u, 1u}) // top, left, bottom, right
        AppendBe(records, edge, 4);
    AppendBe(records, 4, 2);
    for (int16_t channel : {int16_t(0), int16_t(1), int16_t(2), type}) {
        AppendBe(records, uint16_t(channel), 2);
        AppendBe(records, 3, 4); // raw: a compression word and the pixel
        data.insert(data.end(), {0, 0, uint8_t(0x10 + 0x1C * (channel + 4))});
    }
    AppendPsdLayerTail(records, "T");
    Bytes out = PsdHeader(1, 3, 1, 1, 8);
    AppendPsdLayerSection(out, 1, records, data);
    AppendBe(out, 0, 2); // the composite, raw
    AppendBe(out, 0x808080, 3);
    return out;
}

// A channel's rows (width bytes each) deflated, with prediction: each row's
// bytes after its first as the difference from the byte before.
inline Bytes PsdZipChannel(const std::vector<uint8_t>& samples, uint32_t width) {
    std::vector<uint8_t> predicted(samples);
    for (size_t i = predicted.size(); i-- > 0;)
        if (i % width != 0) predicted[i] = uint8_t(samples[i] - samples[i - 1]);
    uLongf packed = compressBound(uLong(predicted.size()));
    Bytes zipped(packed);
    compress2(zipped.data(), &packed, predicted.data(), uLong(predicted.size()), Z_BEST_COMPRESSION);
    zipped.resize(packed);
    return zipped;
}

// A version 1 PSD of one pixel whose count layers ("Z0", "Z1" ...) are
// width x height with `channels` channels each, every one deflated with
// prediction. RGB: red, green, blue, transparency, then red again; grey
// (grey true): grey, transparency, then grey again. The transparency channel
// is alpha throughout, the others zeros.
inline Bytes PsdZipLayers(uint32_t count, uint32_t width, uint32_t height, uint32_t channels,
                          uint8_t alpha = 0, bool grey = false) {
    const Bytes zeros = PsdZipChannel(std::vector<uint8_t>(size_t(width) * height), width);
    const Bytes shown = PsdZipChannel(std::vector<uint8_t>(size_t(width) * height, alpha), width);
    const uint32_t alphaAt = grey ? 1 : 3, colours = grey ? 1 : 3;
    Bytes records, data;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t edge : {0u, 0u, height, width}) // top, left, bottom, right
            AppendBe(records, edge, 4);
        AppendBe(records, channels, 2);
        for (uint32_t c = 0; c < channels; ++c) {
            const Bytes& zipped = c == alphaAt ? shown : zeros;
            AppendBe(records, c < colours ? c : c == alphaAt ? 0xFFFFu : 0u, 2);
            AppendBe(records, 2 + zipped.size(), 4);
            AppendBe(data, 3, 2); // zip with prediction
            data.insert(data.end(), zipped.begin(), zipped.end());
        }
        AppendPsdLayerTail(records, "Z" + std::to_string(i));
    }
    Bytes out = PsdHeader(1, colours, 1, 1, 8);
    if (grey) out[25] = 1;
    AppendPsdLayerSection(out, count, records, data);
    AppendBe(out, 0, 2); // the composite, raw
    AppendBe(out, 0x808080, colours);
    return out;
}

// A version 1 RGB PSD of one pixel whose count layers ("S0", "S1" ...) are
// width x height: red, green and blue zeros, then `alphas` transparency
// channels, each zeros but for one opaque pixel in the layer's last row and
// column; all deflated with prediction. ImageMagick shows the last
// transparency channel, written over the ones before it.
inline Bytes PsdSpeckLayers(uint32_t count, uint32_t width, uint32_t height, uint32_t alphas) {
    std::vector<uint8_t> plane(size_t(width) * height);
    const Bytes zeros = PsdZipChannel(plane, width);
    plane.back() = 255;
    const Bytes speck = PsdZipChannel(plane, width);
    Bytes records, data;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t edge : {0u, 0u, height, width}) // top, left, bottom, right
            AppendBe(records, edge, 4);
        AppendBe(records, 3 + alphas, 2);
        for (uint32_t c = 0; c < 3 + alphas; ++c) {
            const Bytes& zipped = c < 3 ? zeros : speck;
            AppendBe(records, c < 3 ? c : 0xFFFFu, 2);
            AppendBe(records, 2 + zipped.size(), 4);
            AppendBe(data, 3, 2); // zip with prediction
            data.insert(data.end(), zipped.begin(), zipped.end());
        }
        AppendPsdLayerTail(records, "S" + std::to_string(i));
    }
    Bytes out = PsdHeader(1, 3, 1, 1, 8);
    AppendPsdLayerSection(out, count, records, data);
    AppendBe(out, 0, 2); // the composite, raw
    AppendBe(out, 0x808080, 3);
    return out;
}

// PackBits, row by row as a PSD codes a channel: the rows' lengths (2 bytes
// each), then the rows. Runs of 3 or more equal bytes are repeated, the rest
// copied, at most 128 bytes a packet.
inline Bytes PsdRunLengthChannel(const std::vector<uint8_t>& samples, uint32_t width) {
    Bytes lengths, rows;
    for (size_t start = 0; start < samples.size(); start += width) {
        const uint8_t* row = samples.data() + start;
        const size_t before = rows.size();
        size_t i = 0;
        while (i < width) {
            size_t run = 1;
            while (i + run < width && run < 128 && row[i + run] == row[i])
                ++run;
            if (run >= 3) {
                rows.push_back(uint8_t(257 - run));
                rows.push_back(row[i]);
                i += run;
                continue;
            }
            size_t copied = 0;
            while (i + copied < width && copied < 128 &&
                   !(i + copied + 2 < width && row[i + copied] == row[i + copied + 1] &&
                     row[i + copied] == row[i + copied + 2]))
                ++copied;
            rows.push_back(uint8_t(copied - 1));
            rows.insert(rows.end(), row + i, row + i + copied);
            i += copied;
        }
        AppendBe(lengths, rows.size() - before, 2);
    }
    lengths.insert(lengths.end(), rows.begin(), rows.end());
    return lengths;
}

// Where a layer of PsdSceneOfFullCanvasLayers shows its object: a box of its
// own colour (fully opaque, the layer transparent around it), layer 0 the
// whole canvas. Its sides are even on an even canvas.
struct PsdObjectBox {
    uint32_t x, y, width, height;
    std::array<uint8_t, 3> rgb;
};
inline PsdObjectBox PsdSceneObject(uint32_t layer, uint32_t width, uint32_t height) {
    if (layer == 0) return {0, 0, width, height, {40, 60, 80}};
    const uint32_t w = std::max(2u, width / 32 * 2 + 2 * (layer % 5));
    const uint32_t h = std::max(2u, height / 40 * 2 + 2 * (layer % 7));
    return {(layer * 37) % (width - w + 1),
            (layer * 53) % (height - h + 1),
            w,
            h,
            {uint8_t(layer * 3), uint8_t(255 - layer), uint8_t(layer * 11)}};
}

// A hidden-object scene as an image editor saves it: an RGB PSD of 8 bits a
// channel whose layers each cover the whole canvas, "Background" opaque and
// then "PCK-item1", "PCK-item2" ... transparent but for one object each (see
// PsdSceneObject); channels run-length coded, or deflated with prediction in
// every zipEvery-th layer (0: none); the composite run-length coded, the
// background's colour.
inline Bytes PsdSceneOfFullCanvasLayers(uint32_t layers, uint32_t width, uint32_t height, uint32_t zipEvery) {
    Bytes records, data;
    std::vector<uint8_t> plane(size_t(width) * height);
    for (uint32_t i = 0; i < layers; ++i) {
        const PsdObjectBox box = PsdSceneObject(i, width, height);
        for (uint32_t edge : {0u, 0u, height, width}) // top, left, bottom, right
            AppendBe(records, edge, 4);
        AppendBe(records, 4, 2);
        const bool zip = zipEvery != 0 && i % zipEvery == zipEvery - 1;
        for (uint32_t c = 0; c < 4; ++c) {
            std::fill(plane.begin(), plane.end(), 0);
            for (uint32_t y = box.y; y < box.y + box.height; ++y)
                std::fill_n(plane.begin() + ptrdiff_t(size_t(y) * width + box.x), box.width,
                            c < 3 ? box.rgb[c] : uint8_t(255));
            const Bytes coded = zip ? PsdZipChannel(plane, width) : PsdRunLengthChannel(plane, width);
            AppendBe(records, c < 3 ? c : 0xFFFFu, 2);
            AppendBe(records, 2 + coded.size(), 4);
            AppendBe(data, zip ? 3 : 1, 2);
            data.insert(data.end(), coded.begin(), coded.end());
        }
        AppendPsdLayerTail(records, i == 0 ? "Background" : "PCK-item" + std::to_string(i));
    }
    Bytes out = PsdHeader(1, 3, height, width, 8);
    AppendPsdLayerSection(out, layers, records, data);
    AppendBe(out, 1, 2); // the composite, run-length coded
    Bytes lengths, rows;
    for (uint32_t c = 0; c < 3; ++c) {
        std::fill(plane.begin(), plane.end(), PsdSceneObject(0, width, height).rgb[c]);
        const Bytes coded = PsdRunLengthChannel(plane, width);
        lengths.insert(lengths.end(), coded.begin(), coded.begin() + ptrdiff_t(2 * height));
        rows.insert(rows.end(), coded.begin() + ptrdiff_t(2 * height), coded.end());
    }
    out.insert(out.end(), lengths.begin(), lengths.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The PSD's layer information moved into an Lr16 block after an empty one, as
// 16-bit files keep it.
inline Bytes PsdLayersInLr16(const Bytes& psd) {
    auto be32 = [&psd](size_t at) {
        return size_t(psd[at]) << 24 | size_t(psd[at + 1]) << 16 | size_t(psd[at + 2]) << 8 | psd[at + 3];
    };
    const size_t layers = 26 + 4 + 4 + be32(26 + 4); // after colour data and resources
    const size_t infoBytes = be32(layers + 4);
    Bytes out(psd.begin(), psd.begin() + layers);
    AppendBe(out, 4 + 4 + 12 + infoBytes, 4);
    AppendBe(out, 0, 8); // no layer information, no global mask
    for (uint8_t b : {'8', 'B', 'I', 'M', 'L', 'r', '1', '6'})
        out.push_back(b);
    AppendBe(out, infoBytes, 4);
    out.insert(out.end(), psd.begin() + layers + 8, psd.end());
    return out;
}

// A version 1 greyscale PSD of the given depth (8 or 16) with count
// one-pixel layers named "G0", "G1" ..., each one raw channel.
inline Bytes PsdGreyLayers(uint32_t count, uint32_t depth) {
    const uint32_t sample = depth / 8;
    Bytes records, data;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t edge : {0u, 0u, 1u, 1u}) // top, left, bottom, right
            AppendBe(records, edge, 4);
        AppendBe(records, 1, 2);
        AppendBe(records, 0, 2);
        AppendBe(records, 2 + sample, 4);
        AppendBe(data, 0, 2);
        data.insert(data.end(), sample, uint8_t(i));
        AppendPsdLayerTail(records, "G" + std::to_string(i));
    }
    Bytes out = PsdHeader(1, 1, 1, 1, depth);
    out[25] = 1; // greyscale
    AppendPsdLayerSection(out, count, records, data);
    AppendBe(out, 0, 2); // the composite, raw
    out.insert(out.end(), sample, 0x80);
    return out;
}

// The layer section's length given as exactly 8 and followed by two 4-byte
// fields, the second the real length: ImageMagick reads the layers after
// them, where a reader of the format's own layout finds an empty section.
inline Bytes PsdLayerLengthEight(const Bytes& psd) {
    auto be32 = [&psd](size_t at) {
        return size_t(psd[at]) << 24 | size_t(psd[at + 1]) << 16 | size_t(psd[at + 2]) << 8 | psd[at + 3];
    };
    const size_t layers = 26 + 4 + 4 + be32(26 + 4); // after colour data and resources
    Bytes out(psd.begin(), psd.begin() + layers);
    AppendBe(out, 8, 4);
    AppendBe(out, 0, 4);
    out.insert(out.end(), psd.begin() + layers, psd.end());
    return out;
}

// ---- damage ---------------------------------------------------------------

// One random kind of damage: flipped bits, a cut, a run of 0x00 or 0xFF
// bytes, or inserted noise. Never touches the first keep bytes, so the file
// still reaches the decoder that a signature selects.
inline Bytes Damage(const Bytes& in, std::mt19937& rng, size_t keep) {
    Bytes out = in;
    auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    if (out.size() <= keep + 1) return out;
    switch (pick(0, 3)) {
    case 0:
        for (size_t n = pick(1, 4); n; --n)
            out[pick(keep, out.size() - 1)] ^= uint8_t(1u << pick(0, 7));
        break;
    case 1:
        out.resize(pick(keep, out.size() - 1));
        break;
    case 2: {
        const size_t at = pick(keep, out.size() - 1);
        const size_t n = std::min(out.size() - at, pick(1, 16));
        std::fill_n(out.begin() + at, n, pick(0, 1) ? 0xFF : 0x00);
        break;
    }
    default: {
        Bytes noise(pick(1, 8));
        for (uint8_t& b : noise)
            b = uint8_t(pick(0, 255));
        out.insert(out.begin() + pick(keep, out.size()), noise.begin(), noise.end());
        break;
    }
    }
    return out;
}

// ---- streams and the log --------------------------------------------------

// A stream whose writes fail once a number of bytes has been accepted.
class ShortWriteStream : public TMemoryImageStream {
public:
    explicit ShortWriteStream(size_t limit) : TMemoryImageStream({}, "full disk"), mLimit(limit) {}
    size_t Write(const void* bytes, size_t count) override {
        const size_t used = static_cast<size_t>(Tell());
        const size_t room = used < mLimit ? mLimit - used : 0;
        return TMemoryImageStream::Write(bytes, count < room ? count : room);
    }

private:
    size_t mLimit;
};

} // namespace ZB50::test
