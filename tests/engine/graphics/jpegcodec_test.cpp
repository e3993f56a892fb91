#include "engine/graphics/jpegcodec.h"
#include "engine/platform/filesystem.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/vfstestutil.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace ZB50;
using namespace ZB50::test;

namespace {

struct JpegDecoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<Bgra> pixels;
};

JpegDecoded LoadJpeg(const Bytes& file, const char* name = "test.jpg") {
    TMemoryImageStream stream(file, name);
    JpegDecoded d;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1); // must be cleared on failure
    d.ok = LoadJpegImage(stream, pixels, d.width, d.height);
    if (d.ok)
        d.pixels = ToBgra(pixels, d.width, d.height);
    else
        EXPECT_EQ(pixels, nullptr);
    ReleaseJpegPixels(pixels);
    return d;
}

// Four flat colour blocks of 16x16 (red, green, blue, grey) side by side.
constexpr int kBlocksWidth = 64, kBlocksHeight = 16;
const uint8_t kBlockColours[4][3] = {{220, 20, 30}, {10, 200, 40}, {30, 40, 210}, {128, 128, 128}};

Bytes BlocksRgb() {
    Bytes rgb;
    for (int y = 0; y < kBlocksHeight; ++y)
        for (int x = 0; x < kBlocksWidth; ++x)
            rgb.insert(rgb.end(), kBlockColours[x / 16], kBlockColours[x / 16] + 3);
    return rgb;
}

// The middle of each block, away from its edges, is its colour, opaque.
void ExpectBlockColours(const JpegDecoded& d, int tolerance) {
    ASSERT_EQ(d.width, kBlocksWidth);
    ASSERT_EQ(d.height, kBlocksHeight);
    for (int block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        const Bgra p = d.pixels[8 * kBlocksWidth + block * 16 + 8];
        EXPECT_NEAR(p.r, kBlockColours[block][0], tolerance);
        EXPECT_NEAR(p.g, kBlockColours[block][1], tolerance);
        EXPECT_NEAR(p.b, kBlockColours[block][2], tolerance);
        EXPECT_EQ(p.a, 255);
    }
}

Bytes Noise(int width, int height, int components) {
    Bytes out(static_cast<size_t>(width) * height * components);
    uint32_t seed = 12345;
    for (uint8_t& b : out)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return out;
}

// The luminance quantisation table the library makes for a quality.
std::vector<int> TableForQuality(int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::vector<int> table(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&cinfo);
    return table;
}

// The luminance table a file carries, read back through the library.
std::vector<int> TableOfFile(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    std::vector<int> table(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_decompress(&cinfo);
    return table;
}

} // namespace

TEST(JpegLoad, ColourAndGreyBecomeOpaqueBgra) {
    JpegDecoded d = LoadJpeg(MakeJpeg(kBlocksWidth, kBlocksHeight, 3, BlocksRgb()));
    ASSERT_TRUE(d.ok);
    ExpectBlockColours(d, 6);
    for (const Bgra& p : d.pixels)
        ASSERT_EQ(p.a, 255);

    Bytes grey(16 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = i < 64 ? 40 : 200;
    d = LoadJpeg(MakeJpeg(16, 8, 1, grey));
    ASSERT_TRUE(d.ok);
    for (const Bgra& p : d.pixels) {
        ASSERT_EQ(p.b, p.g);
        ASSERT_EQ(p.g, p.r);
        ASSERT_EQ(p.a, 255);
    }
    EXPECT_NEAR(d.pixels[2 * 16 + 3].r, 40, 4);
    EXPECT_NEAR(d.pixels[6 * 16 + 3].r, 200, 4);

    d = LoadJpeg(MakeJpeg(kBlocksWidth, kBlocksHeight, 3, BlocksRgb(), 90, true)); // progressive
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(d.pixels[8 * kBlocksWidth + 8].r, 220, 6);
}

TEST(JpegLoad, LargeProgressiveImagesFitTheWorkingMemory) {
    // Full-resolution colour at the largest ordinary texture size: its
    // coefficient buffers (24 MB) pass the library's header-time limit (16 MB).
    constexpr int kSide = 2048;
    Bytes rgb(size_t(kSide) * kSide * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i / 3 % kSide) * 255 / kSide);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1; // no chroma subsampling
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * kSide * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const Bytes file(buffer, buffer + size);
    std::free(buffer);

    LogCapture log;
    TMemoryImageStream stream(file, "big.jpg");
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    ASSERT_TRUE(LoadJpegImage(stream, pixels, width, height)) << log.Text();
    EXPECT_EQ(width, kSide);
    EXPECT_NEAR(pixels[(1000 * kSide + 1024) * 4 + 2], 127, 4);
    ReleaseJpegPixels(pixels);
}

TEST(JpegLoad, CutShortAfterTheHeaderStillDecodes) {
    const Bytes file = MakeJpeg(64, 64, 3, Noise(64, 64, 3));
    const size_t scan = FindJpegMarker(file, 0xDA);
    ASSERT_GT(scan, 0u);
    LogCapture log;
    const JpegDecoded d = LoadJpeg(Bytes(file.begin(), file.begin() + scan + 200));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 64);
    EXPECT_EQ(d.pixels.back().a, 255);
    EXPECT_NE(log.Text().find("Premature end of JPEG file"), std::string::npos) << log.Text();
}

// Each coefficient of one component in a band of its own, Al 10 down to 0:
// 704 scans.
std::vector<jpeg_scan_info> ScriptOfSingleCoefficientsInElevenSteps() {
    std::vector<jpeg_scan_info> scans;
    for (int bit = 10; bit >= 0; --bit)
        for (int k = 0; k < DCTSIZE2; ++k)
            scans.push_back({1, {0}, k, k, bit == 10 ? 0 : bit + 1, bit});
    return scans;
}

TEST(JpegLoad, BadFilesFailWithALogLineAndNothingAllocated) {
    const Bytes good = MakeJpeg(32, 16, 3, Noise(32, 16, 3));
    const size_t sof = FindJpegMarker(good, 0xC0); // baseline frame header
    ASSERT_GT(sof, 0u);
    // Frame header: length (2), precision (1), height (2), width (2).
    Bytes huge = good;
    huge[sof + 3] = huge[sof + 4] = 0xFF; // 65535 rows
    huge[sof + 5] = huge[sof + 6] = 0xFF; // 65535 columns
    Bytes wide = good;
    wide[sof + 5] = 0x40; // 16384 columns ...
    wide[sof + 6] = 0x00;
    wide[sof + 3] = 0x40; // ... by 16384 rows: each side allowed, the product not
    wide[sof + 4] = 0x00;
    Bytes zeroWidth = good;
    zeroWidth[sof + 5] = zeroWidth[sof + 6] = 0;

    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"empty", {}, "Empty input file"},
        {"not a JPEG", MakePng([] {
             PngFixture s;
             s.width = s.height = 1;
             s.rows = {1, 2, 3};
             return s;
         }()),
         "Not a JPEG file"},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 30), ""},
        {"larger than the library allows", huge, "Maximum supported image dimension"},
        {"more pixels than the limit", wide, "16384x16384 needs 1024.0 MB, above the limit of 128.0 MB"},
        // Progressive files keep every coefficient of the image while they
        // decode: 192 MB here besides the pixels, from a few hundred bytes.
        {"progressive, the header alone", JpegHeaderClaiming(8192, 8192, true),
         "8192x8192 needs 448.0 MB, above the limit of 128.0 MB"},
        // Pixels alone within the limit, not with the coefficients.
        {"progressive, the pixels within the limit", JpegHeaderClaiming(4096, 6000, true),
         "4096x6000 needs 164.1 MB, above the limit of 128.0 MB"},
        {"zero width", zeroWidth, ""},
        {"two components", MakeJpeg(8, 8, 2, Noise(8, 8, 2)),
         "Unsupported color conversion request: 2 colour components of no known colour space"},
        // Scans of ten bytes, each a walk over every block of the component:
        // the first one codes its DC again.
        {"thousands of empty scans",
         JpegWithEmptyScans(MakeJpeg(16, 16, 1, Noise(16, 16, 1), 75, true), 2000),
         "a bogus progression at scan 7: component 1 codes coefficient 0 a second time"},
        {"hundreds of empty scans of a large image",
         JpegWithEmptyScans(JpegHeaderClaiming(4096, 4096, true), 300),
         "a bogus progression at scan 2: component 1 codes coefficient 0 a second time"},
        // An encoder's script, each coefficient in eleven steps of its own.
        {"more scans than a file may have", MakeJpeg({.width = 8,
                                                       .height = 8,
                                                       .components = 1,
                                                       .samples = Noise(8, 8, 1),
                                                       .scans = ScriptOfSingleCoefficientsInElevenSteps()}),
         "more than 500 scans"},
        // A refinement of every coefficient with nothing to refine, played
        // again and again: a few bytes a scan, and the arithmetic decoder
        // decodes zeros for each coefficient of each block.
        {"hundreds of empty refinement scans, arithmetic coded",
         JpegRepeatingScans(JpegEndingInARefinement(2048, true), 1, 300),
         "a bogus progression at scan 4: component 1 refines coefficient 1 from bit 1, left at 0"},
        {"hundreds of empty refinement scans, Huffman coded",
         JpegRepeatingScans(JpegEndingInARefinement(2048, false), 1, 300),
         "a bogus progression at scan 4: component 1 refines coefficient 1 from bit 1, left at 0"},
        {"repeated sequential scans, arithmetic coded",
         JpegRepeatingScans(JpegScanAComponent(2048, true), 1, 100), "its scans walk too many blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const JpegDecoded d = LoadJpeg(c.file, "bad.jpg");
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        const std::string text = log.Text();
        // One line names the file and the cause.
        EXPECT_NE(text.find(std::string("Could not load JPEG image 'bad.jpg': ") + c.why), std::string::npos)
            << text;
        EXPECT_LT(c.file.size(), 64u << 10);
    }
}

// The dearest script an encoder's 100 scans and Al of 10 allow: one DC
// scan, then each component's bands, each ending high, in eleven steps.
std::vector<jpeg_scan_info> ScriptOfHighBandsInElevenSteps(int components, std::vector<std::array<int, 2>> bands) {
    std::vector<jpeg_scan_info> scans = {{components, {0, 1, 2, 3}, 0, 0, 0, 0}};
    for (int bit = 10; bit >= 0; --bit)
        for (int c = 0; c < components; ++c)
            for (const auto& band : bands)
                scans.push_back({1, {c}, band[0], band[1], bit == 10 ? 0 : bit + 1, bit});
    return scans;
}

TEST(JpegLoad, EncodersFilesOfTheLargestTextureStayInsideTheWork) {
    // One colour, so each file has the fewest bytes its options make and
    // leans on the floor alone.
    constexpr int kSide = 2048;
    const std::vector<uint8_t> colour = {200, 120, 40};
    const Bytes flat = FlatSamples(kSide, kSide, colour);
    auto fixture = [&](JpegFixture f) {
        f.width = f.height = kSide;
        f.samples = flat;
        return MakeJpeg(f);
    };
    // The library's own progressive script (10 scans, 14 walks of 65536
    // blocks), arithmetic coded, at full chroma.
    const Bytes richest = fixture({.progressive = true, .arithmetic = true, .fullChroma = true});
    struct Case {
        const char* name;
        Bytes file;
        bool loads;
    } cases[] = {
        {"progressive", fixture({.progressive = true, .fullChroma = true}), true},
        {"progressive, 4:2:0", fixture({.progressive = true}), true},
        {"progressive, arithmetic coded", richest, true},
        {"progressive, arithmetic coded, 4:2:0", fixture({.progressive = true, .arithmetic = true}), true},
        {"sequential, optimized", fixture({.optimize = true, .fullChroma = true}), true},
        {"sequential, arithmetic coded", fixture({.arithmetic = true, .fullChroma = true}), true},
        // Scripts of many scans, with the fewest bytes.
        {"bands of two coefficients", fixture({.fullChroma = true, .scans = ScriptOfTwoCoefficientBands()}),
         true},
        {"bands of two coefficients, arithmetic coded",
         fixture({.arithmetic = true, .fullChroma = true, .scans = ScriptOfTwoCoefficientBands()}), true},
        {"bands in steps", fixture({.fullChroma = true, .scans = ScriptOfBandsInSteps()}), true},
        // cjpeg -arithmetic -sample 1x1 -scans of 100 scans, and jpegtran's
        // of 89 over a CMYK file: a few kilobytes each.
        {"three bands ending high in eleven steps, arithmetic coded",
         fixture({.arithmetic = true,
                  .fullChroma = true,
                  .scans = ScriptOfHighBandsInElevenSteps(3, {{1, 61}, {62, 62}, {63, 63}})}),
         true},
        // cjpeg -arithmetic -sample 1x1 -scans: the DC and the bands 1-5,
        // 6-14, 15-27 and 28-63 in seven steps (91 scans); the band 1-63, and
        // the bands 1-9 and 10-63, in eleven.
        {"bands in seven steps, arithmetic coded",
         fixture({.arithmetic = true, .fullChroma = true, .scans = ScriptInSteps({{1, 5}, {6, 14}, {15, 27}, {28, 63}}, 6)}),
         true},
        {"the whole band in eleven steps, arithmetic coded",
         fixture({.arithmetic = true, .fullChroma = true, .scans = ScriptInSteps({{1, 63}}, 10)}), true},
        {"the whole band in eleven steps, arithmetic coded, 4:2:0",
         fixture({.arithmetic = true, .scans = ScriptInSteps({{1, 63}}, 10)}), true},
        {"two bands in eleven steps, arithmetic coded",
         fixture({.arithmetic = true, .fullChroma = true, .scans = ScriptInSteps({{1, 9}, {10, 63}}, 10)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const JpegDecoded d = LoadJpeg(c.file);
        ASSERT_EQ(d.ok, c.loads) << log.Text();
        if (!c.loads) {
            EXPECT_NE(log.Text().find("its scans walk too many blocks"), std::string::npos) << log.Text();
            continue;
        }
        ASSERT_EQ(d.width, kSide);
        for (size_t at : {size_t(0), d.pixels.size() / 2 + 77, d.pixels.size() - 1}) {
            EXPECT_NEAR(d.pixels[at].r, colour[0], 3);
            EXPECT_NEAR(d.pixels[at].g, colour[1], 3);
            EXPECT_NEAR(d.pixels[at].b, colour[2], 3);
        }
    }
    // jpegtran -arithmetic -scans over a CMYK file: bands 1-62 and 63 of four
    // components in eleven steps, 89 scans of a few kilobytes.
    LogCapture log;
    const JpegDecoded inks = LoadJpeg(MakeJpeg({.width = kSide,
                                                .height = kSide,
                                                .components = 4,
                                                .samples = FlatSamples(kSide, kSide, {20, 90, 160, 30}),
                                                .arithmetic = true,
                                                .scans = ScriptOfHighBandsInElevenSteps(4, {{1, 62}, {63, 63}})}));
    ASSERT_TRUE(inks.ok) << log.Text();
    EXPECT_EQ(inks.width, kSide);
}

// The library's own decoding of a file, as RGB.
std::vector<uint8_t> LibraryRgb(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> rgb(size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

TEST(JpegLoad, ScriptsOfManyScansLoadAPictureAsTheLibraryDecodesIt) {
    // A painted-looking picture of the largest texture size at full chroma:
    // soft gradients with a fine grain, a few hundred kilobytes a file.
    constexpr int kSide = 2048;
    Bytes picture(size_t(kSide) * kSide * 3);
    uint32_t seed = 7;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double grain = double(seed >> 28) - 7.5;
            uint8_t* p = &picture[(size_t(y) * kSide + x) * 3];
            p[0] =
                uint8_t(std::clamp(128 + 90 * std::sin(x * 0.011) * std::cos(y * 0.007) + grain, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(128 + 80 * std::sin((x + y) * 0.004) + grain, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(40 + 0.08 * x + 0.02 * y + grain, 0.0, 255.0));
        }
    struct Case {
        const char* name;
        std::vector<jpeg_scan_info> scans;
        bool arithmetic;
    } cases[] = {
        {"bands in steps", ScriptOfBandsInSteps(), false},
        {"bands in steps, arithmetic coded", ScriptOfBandsInSteps(), true},
        {"bands of two coefficients", ScriptOfTwoCoefficientBands(), false},
        {"bands of two coefficients, arithmetic coded", ScriptOfTwoCoefficientBands(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeJpeg({.width = kSide,
                                     .height = kSide,
                                     .samples = picture,
                                     .quality = 75,
                                     .arithmetic = c.arithmetic,
                                     .fullChroma = true,
                                     .scans = c.scans});
        LogCapture log;
        const JpegDecoded d = LoadJpeg(file);
        ASSERT_TRUE(d.ok) << file.size() << " bytes: " << log.Text();
        ASSERT_EQ(d.width, kSide);
        const std::vector<uint8_t> rgb = LibraryRgb(file);
        double squares = 0;
        for (size_t i = 0; i < d.pixels.size(); ++i) {
            const int diffs[] = {d.pixels[i].r - rgb[i * 3], d.pixels[i].g - rgb[i * 3 + 1],
                                 d.pixels[i].b - rgb[i * 3 + 2]};
            for (int diff : diffs)
                squares += double(diff) * diff;
        }
        EXPECT_LT(std::sqrt(squares / (d.pixels.size() * 3.0)) / 255, 0.01);
    }
}

TEST(JpegLoad, RefinementsOfBusyBlocksAreRefusedEarly) {
    // Every block holds a coefficient at the band's end, so each empty
    // arithmetic refinement decodes a decision for all 63 of every block:
    // a few bytes a scan, a third of a second in fifteen of them. The
    // second refinement of the same bits is refused before it is decoded.
    for (int side : {2048, 2896}) {
        SCOPED_TRACE(side);
        const Bytes file = JpegRepeatingScans(JpegRefiningBusyBlocks(side), 1, side == 2048 ? 493 : 387);
        LogCapture log;
        EXPECT_FALSE(LoadJpeg(file, "busy.jpg").ok);
        EXPECT_NE(log.Text().find("a bogus progression at scan 4: component 1 refines coefficient 1 from bit 1, "
                                  "left at 0"),
                  std::string::npos)
            << log.Text();
    }
}

TEST(JpegLoad, BogusProgressionsAreRefusedAtTheirScan) {
    // DC, the band 1-63 at half precision, its refinement; grey, so the one
    // component is 1.
    JpegFixture f;
    f.width = f.height = 16;
    f.components = 1;
    f.samples = Noise(16, 16, 1);
    f.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    const Bytes good = MakeJpeg(f);
    f.arithmetic = true;
    const Bytes arithmetic = MakeJpeg(f);
    const Bytes library = MakeJpeg(16, 16, 1, Noise(16, 16, 1), 75, true); // the library's six scans
    struct Case {
        const char* name;
        Bytes file;
        const char* why; // empty: loads
    } cases[] = {
        {"as encoded", good, ""},
        {"as encoded, arithmetic coded", arithmetic, ""},
        {"the band coded again", JpegRepeatingScans(good, 2, 1),
         "a bogus progression at scan 4: component 1 codes coefficient 1 a second time"},
        {"the refinement again", JpegRepeatingScans(good, 1, 1),
         "a bogus progression at scan 4: component 1 refines coefficient 1 from bit 1, left at 0"},
        {"the refinement again, arithmetic coded", JpegRepeatingScans(arithmetic, 1, 1),
         "a bogus progression at scan 4: component 1 refines coefficient 1 from bit 1, left at 0"},
        {"a refinement of a band never coded", JpegWithScanHeader(good, 2, 1, 63, 2, 1),
         "a bogus progression at scan 2: component 1 refines coefficient 1, never coded"},
        {"a refinement from a bit the band was not left at", JpegWithScanHeader(good, 3, 1, 63, 3, 2),
         "a bogus progression at scan 3: component 1 refines coefficient 1 from bit 3, left at 1"},
        {"a refinement reaching past the band coded", JpegWithScanHeader(good, 2, 1, 62, 0, 1),
         "a bogus progression at scan 3: component 1 refines coefficient 63, never coded"},
        {"AC before the DC", JpegWithScanHeader(good, 1, 1, 63, 0, 1),
         "a bogus progression at scan 1: component 1 has AC coefficients before its DC"},
        {"the DC coded again", JpegWithScanHeader(good, 3, 0, 0, 0, 0),
         "a bogus progression at scan 3: component 1 codes coefficient 0 a second time"},
        {"the library's script twice", JpegRepeatingScans(library, 6, 1),
         "a bogus progression at scan 7: component 1 codes coefficient 0 a second time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const JpegDecoded d = LoadJpeg(c.file, "bogus.jpg");
        if (!c.why[0]) {
            EXPECT_TRUE(d.ok) << log.Text();
            continue;
        }
        EXPECT_FALSE(d.ok);
        EXPECT_NE(log.Text().find(std::string("Could not load JPEG image 'bogus.jpg': ") + c.why),
                  std::string::npos)
            << log.Text();
    }
}

TEST(JpegLoad, InksShowTheColoursTheyPrint) {
    // The blocks' colours as inks, the way RGB becomes CMYK: black takes
    // what the three share, each ink the rest of its colour's absence.
    const Bytes rgb = BlocksRgb();
    Bytes inks;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const int k = 255 - std::max({rgb[i], rgb[i + 1], rgb[i + 2]});
        for (int c = 0; c < 3; ++c)
            inks.push_back(uint8_t(k == 255 ? 0 : (255 - rgb[i + c] - k) * 255 / (255 - k)));
        inks.push_back(uint8_t(k));
    }
    Bytes inverted = inks;
    for (uint8_t& b : inverted)
        b = uint8_t(255 - b);
    struct Case {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe; // with Adobe's marker the inks are stored inverted
        bool progressive, arithmetic;
    } cases[] = {
        {"CMYK, Adobe", JCS_CMYK, true, false, false},
        {"CMYK, no marker", JCS_CMYK, false, false, false},
        {"YCCK, Adobe", JCS_YCCK, true, false, false},
        {"CMYK, Adobe, progressive, arithmetic coded", JCS_CMYK, true, true, true},
        {"YCCK, Adobe, progressive", JCS_YCCK, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFixture f;
        f.width = kBlocksWidth;
        f.height = kBlocksHeight;
        f.components = 4;
        f.samples = c.adobe ? inverted : inks;
        f.stored = c.stored;
        f.adobeMarker = c.adobe;
        f.progressive = c.progressive;
        f.arithmetic = c.arithmetic;
        LogCapture log;
        const JpegDecoded d = LoadJpeg(MakeJpeg(f));
        ASSERT_TRUE(d.ok) << log.Text();
        ExpectBlockColours(d, 8);
    }
}

TEST(JpegLoad, AnImageOverTheSideLimitIsRefusedFromItsHeader) {
    // Hundreds of empty scans behind the header: none is walked.
    struct Case {
        uint32_t width, height;
        bool refused;
    } cases[] = {{2896, 2896, true}, {2049, 16, true}, {16, 2049, true}, {2048, 2048, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Bytes file =
            JpegWithEmptyScans(JpegHeaderClaiming(c.width, c.height, true), c.refused ? 400 : 0);
        LogCapture log;
        TMemoryImageStream stream(file, "big.jpg");
        uint8_t* pixels = nullptr;
        int width = 0, height = 0;
        uint64_t price = 1;
        EXPECT_EQ(LoadJpegImage(stream, pixels, width, height, kMaxImageMemory, &price, 2048), !c.refused)
            << log.Text();
        ReleaseJpegPixels(pixels);
        if (!c.refused) continue;
        EXPECT_EQ(price, 0u);
        const std::string line = "Could not load JPEG image 'big.jpg': " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " is above the side limit of 2048";
        EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("Premature end"), std::string::npos) << log.Text();
    }
}

TEST(JpegSave, RoundTripsColourIgnoringTheFourthByteAndPadding) {
    constexpr int kPitch = kBlocksWidth * 4 + 12;
    Bytes pixels(kPitch * kBlocksHeight, 0x00);
    const Bytes rgb = BlocksRgb();
    for (int y = 0; y < kBlocksHeight; ++y)
        for (int x = 0; x < kBlocksWidth; ++x) {
            const uint8_t* s = &rgb[(y * kBlocksWidth + x) * 3];
            uint8_t* p = &pixels[y * kPitch + x * 4];
            p[0] = s[2];
            p[1] = s[1];
            p[2] = s[0];
            p[3] = uint8_t(x * 4); // alpha is not stored
        }
    TMemoryImageStream out({}, "out.jpg");
    ASSERT_TRUE(SaveJpegImage(out, 0.95f, kBlocksWidth, kBlocksHeight, kPitch, pixels.data()));
    const JpegDecoded d = LoadJpeg(out.Bytes());
    ASSERT_TRUE(d.ok);
    ExpectBlockColours(d, 6);
}

TEST(JpegSave, QualityIsTheLibraryQualityTimesAHundred) {
    const Bytes pixels(16 * 16 * 4, 0x80);
    struct Case {
        float quality;
        int library;
    } cases[] = {
        {0.75f, 75}, {0.5f, 50},
        {1.0f, 100}, {0.999f, 99}, // truncated, not rounded
        {2.0f, 100}, {0.0f, 1},    // the library's lowest
        {-3.0f, 1},  {std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        TMemoryImageStream out;
        ASSERT_TRUE(SaveJpegImage(out, c.quality, 16, 16, 64, pixels.data()));
        EXPECT_EQ(TableOfFile(out.Bytes()), TableForQuality(c.library));
    }
}

TEST(JpegSave, AFailedWriteIsAFailure) {
    // A small image fits one 4096-byte block (written at the end); a noisy
    // one needs several (written as each fills).
    const Bytes small(8 * 8 * 4, 0x40);
    const Bytes noisy = Noise(128, 128, 4);
    struct Case {
        const Bytes* pixels;
        int size;
        size_t limit;
    } cases[] = {
        {&small, 8, 0}, {&small, 8, 100}, {&noisy, 128, 0}, {&noisy, 128, 4096}, {&noisy, 128, 4096 * 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        LogCapture log;
        ShortWriteStream out(c.limit);
        EXPECT_FALSE(SaveJpegImage(out, 0.9f, c.size, c.size, c.size * 4, c.pixels->data()));
        const std::string text = log.Text();
        EXPECT_NE(text.find("Output file write error"), std::string::npos) << text;
        EXPECT_NE(text.find("Could not save JPEG image 'full disk'"), std::string::npos) << text;
    }
    // Enough room: the same saves succeed.
    ShortWriteStream roomy(1 << 20);
    EXPECT_TRUE(SaveJpegImage(roomy, 0.9f, 128, 128, 512, noisy.data()));
}

TEST(JpegSave, BadArgumentsFail) {
    const Bytes pixels(16 * 16 * 4, 0);
    struct Case {
        const uint8_t* pixels;
        int width, height, pitch;
    } cases[] = {
        {nullptr, 16, 16, 64},       {pixels.data(), 0, 16, 64},        {pixels.data(), 16, 0, 64},
        {pixels.data(), 16, 16, 60}, {pixels.data(), 70000, 1, 280000},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TMemoryImageStream out;
        EXPECT_FALSE(SaveJpegImage(out, 0.5f, c.width, c.height, c.pitch, c.pixels));
        EXPECT_TRUE(out.Bytes().empty());
        EXPECT_NE(log.Text().find("Could not save JPEG image"), std::string::npos);
    }
}

TEST(JpegLoad, SurvivesDamagedFiles) {
    const Bytes sources[] = {
        MakeJpeg(32, 24, 3, Noise(32, 24, 3)),
        MakeJpeg(24, 16, 3, Noise(24, 16, 3), 80, true),
        MakeJpeg(16, 16, 1, Noise(16, 16, 1)),
    };
    std::mt19937 rng(11);
    int decoded = 0;
    for (int i = 0; i < 600; ++i) {
        const JpegDecoded d =
            LoadJpeg(Damage(sources[i % 3], rng, 2)); // a decoded buffer is read in full by Load
        if (d.ok) {
            EXPECT_GT(d.width * d.height, 0);
            ++decoded;
        }
    }
    EXPECT_GT(decoded, 0); // some damage must reach the pixel conversion
}

TEST(JpegLoad, EachCallRecoversToItsOwnCaller) {
    // The loader thread and the main thread decode at once; an error on one
    // must return to that call and leave the other's decode alone.
    const Bytes good = MakeJpeg(kBlocksWidth, kBlocksHeight, 3, BlocksRgb());
    const Bytes bad = MakeJpeg(8, 8, 2, Noise(8, 8, 2)); // two components: refused after the header
    int goodLoads = 0, badLoads = 0;
    std::thread loader([&] {
        for (int i = 0; i < 100; ++i)
            goodLoads += LoadJpeg(good).ok;
    });
    for (int i = 0; i < 100; ++i)
        badLoads += LoadJpeg(i % 2 ? bad : Bytes{}).ok;
    loader.join();
    EXPECT_EQ(goodLoads, 100);
    EXPECT_EQ(badLoads, 0);
}

namespace {
class JpegFileTest : public vfstest::FileLayerTest {};
} // namespace

TEST_F(JpegFileTest, LoadsAndSavesThroughTheFileSystem) {
    const Bytes file = MakeJpeg(kBlocksWidth, kBlocksHeight, 3, BlocksRgb());
    UseDataFolders();
    RegisterMemoryFile("images/pic.jpg", file.data(), uint32_t(file.size()));
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadJpegImage("images/pic.jpg", pixels, w, h));
    ASSERT_EQ(w, kBlocksWidth);
    ASSERT_TRUE(SaveJpegImage("user:shots/copy.jpg", 0.95f, w, h, w * 4, pixels));
    ReleaseJpegPixels(pixels);
    EXPECT_EQ(vfstest::ReadBytes(user / "shots" / "copy.jpg").substr(0, 2), "\xFF\xD8");
    ASSERT_TRUE(LoadJpegImage("user:shots/copy.jpg", pixels, w, h));
    EXPECT_NEAR(pixels[(8 * kBlocksWidth + 8) * 4 + 2], 220, 8);
    ReleaseJpegPixels(pixels);

    pixels = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(LoadJpegImage("images/none.jpg", pixels, w, h));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    const uint8_t one[4] = {};
    EXPECT_FALSE(SaveJpegImage("::no/such/folder/x.jpg", 0.5f, 1, 1, 4, one));
    EXPECT_NE(LogText().find("Could not open image file 'images/none.jpg'"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("Could not create image file '::no/such/folder/x.jpg'"), std::string::npos);
}
