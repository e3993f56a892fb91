// Writes the fuzz targets' seed corpora with the tests' own fixture builders:
//   build/fuzz/tests/fuzz/make_seeds tests/fuzz/corpus
// (scripts/fuzz.sh --seeds runs it). Each seed stays a few hundred bytes.

#include "engine/platform/prefsdb.h"
#include "engine/platform/settings.h"
#include "engine/sound/vorbissetup.h"
#include "tests/engine/core/colladafixture.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/engine/core/y3dtestbytes.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/engine/graphics/moviefixtures.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/engine/ui/vecfonttestutil.h"
#include "tests/support/imagefixtures.h"
#include "tools/mkscene/scenewriter.h"
#include "tools/qfpack/packwriter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>
#include <zlib.h>

namespace {

using ZB50::test::Bytes;
namespace fs = std::filesystem;

fs::path gRoot;

void Write(const char* target, const char* name, const void* data, size_t size) {
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}
void Write(const char* target, const char* name, const Bytes& bytes) {
    Write(target, name, bytes.data(), bytes.size());
}
void Write(const char* target, const char* name, const std::string& text) {
    Write(target, name, text.data(), text.size());
}

std::string LE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Strings\"><Table>\n";
    for (const auto& [label, text] : rows)
        xml += "<Row ss:Height=\"12\"><Cell><Data ss:Type=\"String\">" + label +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
    return xml + "</Table></Worksheet></Workbook>\n";
}

std::string Compressed(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    packed.resize(size);
    return "ZXML" + LE32(static_cast<uint32_t>(packed.size())) + LE32(static_cast<uint32_t>(text.size())) +
           packed;
}

void Settings() {
    Write("settings", "basic.xml",
          std::string(
              "<?xml version=\"1.0\"?>\n<settings>\n  <fullscreen>0</fullscreen>\n"
              "  <publisher>Zest</publisher>\n  <empty/>\n  <cheatcode>abc</cheatcode>\n</settings>\n"));
}

void Manifest() {
    Write("manifest", "final.txt",
          std::string("images/menu/back.png\r\nstrings.xml\n\tfonts/a.mvec sounds/x.ogg\n"));
}

void Strings() {
    const std::string sheet = Sheet({{"HELLO", "Hello %1%!"},
                                     {"NESTED", "[%HELLO%] %% %2%"},
                                     {"ARGS", "%1%%2%%3%%4%%5%"},
                                     {"FLASH_1", "flash"},
                                     {"ENTITIES", "&#66;&#x43;&amp;%1%"},
                                     {"flash01_02", "old flash"}});
    Write("stringtable", "sheet.xml", sheet);
    Write("stringtable", "sheet.zxml", Compressed(sheet));
}

void Packs() {
    std::string pack, error;
    if (!qfpack::BuildPack({{"images/a.png", "PNGDATA"}, {"strings.xml", "<Row/>"}, {"empty.txt", ""}}, pack,
                           error)) {
        std::fprintf(stderr, "pack: %s\n", error.c_str());
        std::exit(1);
    }
    Write("pack", "three.qfp", pack);
}

void Fonts() {
    using ZB50::test::GlyphSpec;
    using ZB50::test::ProgramBuilder;
    GlyphSpec box{'A', 0, 1, -1, 0, 1.2f, ProgramBuilder().Fill().Rect(0, -1, 1, 0).End().bytes};
    GlyphSpec curve{'o',
                    0,
                    1,
                    -1,
                    0,
                    1.1f,
                    ProgramBuilder()
                        .Fill()
                        .Colour(200, 10, 10)
                        .Move(0, -0.5f)
                        .Curve(0.5f, -1, 1, -0.5f)
                        .Curve(0.5f, 0, 0, -0.5f)
                        .NewSlot()
                        .Fill(255)
                        .Move(0.2f, -0.2f)
                        .Line(0.8f, -0.8f)
                        .End()
                        .bytes};
    GlyphSpec space{' ', 0, 0, 0, 0, 0.5f};
    Write("vecfont", "three.mvec", ZB50::test::BuildFont({box, curve, space}));
}

// Rich-text markup: two flag bytes (box width, flags) then the text.
void Markup() {
    // The flags byte is 0: the text is written with its length, not up to a zero.
    const char tags[] =
        "\x50\x00<font size=\"30\" color=\"ff000080\">Big</font> <b>bold</b> <i>it</i><br pad=\"4\">"
        "<center><a id=\"ok\" color='00ff00'>link</a></center><u>under</u><cursor><tab pos=\"9\">"
        "<outline track=\"wide\" size=\"3\">out</outline> \\<esc\\> extra\xC2\xADordinary";
    Write("markup", "tags.txt", tags, sizeof tags - 1);
    Write("markup", "nowrap.txt", std::string("\x10\x10<right>a long line that never wraps</right>\nnext"));
}

// A prepared layer list and a saved scene state, as the scene writer and the
// scene write them.
void Scenes() {
    Write(
        "scenecoords", "coords.txt",
        std::string("Background.png, 512, 384\nPCK-cup-m2.png, -3, 7\r\nINV-key&lock.png, 30, 20\nbad line\n"
                    "../x.png, 1, 2\nlast.png, 1, 2"));
    Write("scenestate", "state.txt",
          std::string(
              "h1 subScenesStart  ACT1  0,  1, subScenesActEnd   ACT2  0, subScenesActEnd  subScenesRunEnd "
              "Background 1 0 targAct ACT2End PCK-Key2 0 1End PCK-Key 1 0End MSK-curtain 1 0 trig "
              "emptyEnd NAVN-hall 1 0 targ hall/ACT2End INV-key-rusty_key 0 1 0 1 0End End "
              "subSceneDialogue 1 End "));
}

// A texture load's input: option text, image, mask (see textureload_fuzz.cpp).
Bytes TextureSeed(const std::string& options, const Bytes& image, const Bytes& mask) {
    Bytes seed = {static_cast<uint8_t>(options.size()), static_cast<uint8_t>(image.size() & 0xFF),
                  static_cast<uint8_t>(image.size() >> 8)};
    seed.insert(seed.end(), options.begin(), options.end());
    seed.insert(seed.end(), image.begin(), image.end());
    seed.insert(seed.end(), mask.begin(), mask.end());
    return seed;
}

void Images() {
    using namespace ZB50::test;
    PngFixture rgb;
    rgb.width = 4;
    rgb.height = 3;
    rgb.rows.resize(4 * 3 * 3);
    for (size_t i = 0; i < rgb.rows.size(); ++i)
        rgb.rows[i] = static_cast<uint8_t>(i * 7);
    Write("png", "rgb.png", MakePng(rgb));
    PngFixture palette;
    palette.width = 5;
    palette.height = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    palette.paletteAlpha = {128, 255};
    palette.rows = {0x01, 0x20, 0x10, 0x12, 0x00, 0x20};
    palette.interlaced = true;
    palette.gamma = 0.45;
    Write("png", "palette.png", MakePng(palette));
    Write("textureload", "mask.bin", TextureSeed("mask=m.png,mipmap", MakePng(rgb), MakePng(palette)));
    Write("textureload", "options.bin", TextureSeed("noalpha,slow,norotate", MakePng(palette), Bytes()));

    Bytes samples(8 * 8 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 5);
    Write("jpeg", "rgb.jpg", MakeJpeg(8, 8, 3, samples, 80));
    Write("jpeg", "progressive.jpg", MakeJpeg(8, 8, 3, samples, 60, true));
    Bytes grey(samples.begin(), samples.begin() + 64);
    Write("jpeg", "grey.jpg", MakeJpeg(8, 8, 1, grey, 80));
    // Inks: Adobe's inverted CMYK and YCCK, and plain CMYK without its marker;
    // arithmetic coding, progressive and not.
    JpegFixture inks;
    inks.components = 4;
    inks.samples.assign(samples.begin(), samples.end());
    inks.samples.insert(inks.samples.end(), grey.begin(), grey.end());
    Write("jpeg", "cmyk-adobe.jpg", MakeJpeg(inks));
    inks.stored = JCS_YCCK;
    Write("jpeg", "ycck-adobe.jpg", MakeJpeg(inks));
    inks.stored = JCS_CMYK;
    inks.adobeMarker = false;
    Write("jpeg", "cmyk-plain.jpg", MakeJpeg(inks));
    JpegFixture arithmetic;
    arithmetic.samples = samples;
    arithmetic.arithmetic = true;
    Write("jpeg", "arithmetic.jpg", MakeJpeg(arithmetic));
    arithmetic.progressive = true;
    Write("jpeg", "arithmetic-progressive.jpg", MakeJpeg(arithmetic));
    Write("textureload", "jpeg.bin", TextureSeed("mipmap", MakeJpeg(8, 8, 3, samples, 80), Bytes()));

    auto component = [](int32_t base, bool alpha) {
        J2kComponent c;
        c.alpha = alpha;
        for (int i = 0; i < 16; ++i)
            c.data.push_back((base + i * 13) & 0xFF);
        return c;
    };
    Write(
        "jpeg2000", "rgba.jp2",
        MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 4, 4,
                     {component(1, false), component(50, false), component(90, false), component(7, true)}));
    Write("jpeg2000", "grey.j2k", MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_GRAY, 4, 4, {component(3, false)}));
}

// JPEG 2000 colour: the spaces converted (sYCC at 4:2:0, also unnamed in a
// bare codestream, e-sYCC, CMYK with opacity), subsampled components,
// channel definitions and a profile set aside; and those refused for their
// colours.
void Jpeg2000Colours() {
    using namespace ZB50::test;
    auto comp = [](uint32_t side, uint32_t step, int32_t base, bool sgnd = false) {
        J2kComponent c;
        c.dx = c.dy = step;
        c.sgnd = sgnd;
        for (uint32_t i = 0; i < side * side; ++i)
            c.data.push_back((base + int32_t(i) * 13) % 120);
        return c;
    };
    const J2kComponent y = comp(8, 1, 20), chroma = comp(4, 2, 90), opacity = comp(8, 1, 5);
    Write("jpeg2000", "sycc-420.jp2",
          MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, 8, 8, {y, chroma, chroma}));
    Write("jpeg2000", "ycc-420.j2k",
          MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, 8, 8, {y, chroma, chroma}));
    const Bytes unnamed = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, 8, 8, {y, y, y});
    Write("jpeg2000", "esycc-signed.jp2",
          WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, 8, 8,
                                     {y, comp(8, 1, -60, true), comp(8, 1, -10, true)}),
                        Jp2EnumeratedColour(24)));
    Write("jpeg2000", "cmyk-opacity.jp2",
          WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, 8, 8, {y, y, y, y, opacity}),
                        Jp2EnumeratedColour(12)));
    const J2kComponent half = comp(4, 2, 30);
    Write("jpeg2000", "subsampled-2x2.jp2",
          MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 7, 7, {half, half, half}));
    Write("jpeg2000", "premultiplied.jp2",
          WithJp2HeaderBoxes(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 8, 8, {opacity, y, y, y}),
                             Jp2ChannelDefinitions({{2, 0}, {0, 1}, {0, 2}, {0, 3}})));
    Write("jpeg2000", "icc-rgb.jp2", WithJp2Colour(unnamed, Jp2IccColour("RGB ")));
    Write("jpeg2000", "refused-romm-rgb.jp2", WithJp2Colour(unnamed, Jp2EnumeratedColour(21)));
    Write("jpeg2000", "refused-cmyk-three.jp2", WithJp2Colour(unnamed, Jp2EnumeratedColour(12)));
    Write("jpeg2000", "refused-icc-cmyk.jp2", WithJp2Colour(unnamed, Jp2IccColour("CMYK")));
    Write("jpeg2000", "refused-icc-short.jp2", WithJp2Colour(unnamed, Jp2IccColour("RGB ", 64)));
    Write("jpeg2000", "refused-cielab.jp2", WithJp2Colour(unnamed, Jp2EnumeratedColour(14)));
    Write("jpeg2000", "refused-opacity-alone.jp2",
          WithJp2HeaderBoxes(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, 8, 8, {y}),
                             Jp2ChannelDefinitions({{1, 0}})));
}

// Headers that declare the largest image each format allows (and the largest
// within the readers' side limits), the data staying a few bytes: the
// readers must refuse them for their memory, not try. Also a small valid
// layered PSD from the scene writer.
void LargestImages() {
    using namespace ZB50::test;
    PngFixture tiny;
    tiny.width = tiny.height = 1;
    tiny.rows = {1, 2, 3};
    const Bytes png = MakePng(tiny);
    Write("png", "largest.png", WithPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF));
    Write("png", "largest-sides.png", WithPngSize(png, ZB50::kMaxImageDimension, ZB50::kMaxImageDimension));
    // A stream going on past the last row: 64 MB of zeros in 64 KB.
    Write("png", "stream-past-the-last-row.png", WithPngStreamTail(png, 64u << 20));

    Write("jpeg", "largest.jpg", JpegHeaderClaiming(65535, 65535, false));
    Write("jpeg", "largest-progressive.jpg", JpegHeaderClaiming(65535, 65535, true));
    Write("jpeg", "largest-sides-progressive.jpg",
          JpegHeaderClaiming(ZB50::kMaxImageDimension, ZB50::kMaxImageDimension, true));
    Write("jpeg", "progressive-8192.jpg", JpegHeaderClaiming(8192, 8192, true));
    Write("jpeg", "two-components.jpg", MakeJpeg(8, 8, 2, Bytes(8 * 8 * 2, 7)));
    // Over a texture's side limit: refused from the header unless slow, and
    // then priced scan by scan.
    const Bytes overSide = JpegWithEmptyScans(JpegHeaderClaiming(2896, 2896, true), 400);
    Write("textureload", "jpeg-over-side.bin", TextureSeed("", overSide, Bytes()));
    Write("textureload", "jpeg-over-side-slow.bin", TextureSeed("slow", overSide, Bytes()));
    // A PNG over the side limit, a few kilobytes of zeros: refused from its
    // header, alone and as a JPEG's mask.
    PngFixture overSidePng;
    overSidePng.width = 4096;
    overSidePng.height = 3072;
    overSidePng.rows.assign(size_t(overSidePng.width) * overSidePng.height * 3, 0);
    const Bytes widePng = MakePng(overSidePng);
    Write("textureload", "png-over-side.bin", TextureSeed("", widePng, Bytes()));
    Write("textureload", "png-mask-over-side.bin",
          TextureSeed("mask=m.png", MakeJpeg(8, 8, 1, Bytes(64, 9)), widePng));

    // Sizes in one tile, the stream cut before its first tile: the header alone.
    J2kComponent c;
    c.data.assign(16, 9);
    const Bytes four = MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, 4, 4, {c, c, c, c});
    auto claim = [&four](uint32_t width, uint32_t height) {
        Bytes b = four;
        const size_t siz = FindSiz(b);
        for (size_t at : {siz + 4, siz + 20})
            PutBe32(&b[at], width);
        for (size_t at : {siz + 8, siz + 24})
            PutBe32(&b[at], height);
        b.resize(FindJpegMarker(b, 0x90) - 2); // up to the first tile-part
        return b;
    };
    Write("jpeg2000", "largest.j2k", claim(0xFFFFFFFF, 0xFFFFFFFF));
    Write("jpeg2000", "largest-sides.j2k", claim(ZB50::kMaxImageDimension, ZB50::kMaxImageDimension));
    Write("jpeg2000", "four-8192.j2k", claim(8192, 8192));
    // One column over the side limit: refused from its header.
    Write("jpeg2000", "refused-over-side.j2k", claim(ZB50::kMaxImageDimension + 1, 8));

    // A texture and its mask, each as large as its header may say.
    const Bytes sides = WithPngSize(png, ZB50::kMaxImageDimension, ZB50::kMaxImageDimension);
    Write("textureload", "largest-mask.bin", TextureSeed("mask=m.png,slow", sides, sides));
    // A real 2048x2048 image (16 MB of pixels from a kilobyte: one colour at
    // one bit a pixel) and a progressive mask that would fit the limit alone
    // (115 MB), not beside it.
    PngFixture wide;
    wide.width = 2048;
    wide.height = 2048;
    wide.colorType = PNG_COLOR_TYPE_PALETTE;
    wide.bitDepth = 1;
    wide.palette = {{90, 60, 30}};
    wide.rows.assign(size_t(wide.width / 8) * wide.height, 0);
    Write("textureload", "shared-limit.bin",
          TextureSeed("mask=m.jpg", MakePng(wide), JpegHeaderClaiming(4096, 4200, true)));

    // The composite alone, run-length coded, its row counts missing.
    Bytes psd = PsdHeader(1, 4, 30000, 30000, 16);
    AppendBe(psd, 0, 4); // no layer section
    AppendBe(psd, 1, 2);
    Write("psd", "largest.psd", psd);
    Bytes psb = PsdHeader(2, 4, 300000, 300000, 8);
    AppendBe(psb, 0, 8);
    AppendBe(psb, 1, 2);
    Write("psd", "largest.psb", psb);
    Write("psd", "most-layers.psd", PsdLayersClaiming(32767, 30000, 30000, 0x7FFFFFFF));

    mkscene::Scene scene;
    scene.width = 16;
    scene.height = 12;
    scene.layers = {
        mkscene::ShapeLayer("Background", 0, 0, 16, 12, {200, 180, 150, 255}, mkscene::Shape::Rectangle),
        mkscene::ShapeLayer("PCK-cup", 3, 2, 5, 4, {40, 90, 200, 255}, mkscene::Shape::Ellipse),
        mkscene::ShapeLayer("-INV-key/lock", -2, 7, 6, 6, {220, 200, 30, 255}, mkscene::Shape::Diamond)};
    fs::create_directories(gRoot / "psd");
    std::string error;
    if (!mkscene::WritePsd(scene, (gRoot / "psd" / "scene.psd").string(), error)) {
        std::fprintf(stderr, "cannot write the PSD seed: %s\n", error.c_str());
        std::exit(1);
    }
}

// Files whose decoder library walks or allocates far more than their bytes
// suggest: empty progressive scans, empty quality layers at the smallest
// precincts, palettes expanded into many components, and a PSD whose
// image-resource section ImageMagick copies onto every layer.
void DecoderWork() {
    using namespace ZB50::test;
    const Bytes grey(64, 100);
    Write("jpeg", "empty-scans.jpg", JpegWithEmptyScans(MakeJpeg(8, 8, 1, grey, 75, true), 501));
    Write("jpeg", "empty-scans-large.jpg", JpegWithEmptyScans(JpegHeaderClaiming(4096, 4096, true), 210));
    // Refinements of every coefficient with nothing to refine, played again:
    // the arithmetic decoder decodes zeros for each coefficient of each block.
    Write("jpeg", "empty-refinements-arithmetic.jpg",
          JpegRepeatingScans(JpegEndingInARefinement(2048, true), 1, 300));
    Write("jpeg", "empty-refinements-huffman.jpg",
          JpegRepeatingScans(JpegEndingInARefinement(2048, false), 1, 300));
    Write("jpeg", "many-refinements.jpg", JpegManyRefinements(1024));
    // Blocks that all hold their highest coefficient: each empty arithmetic
    // refinement decodes a decision for every coefficient.
    Write("jpeg", "busy-refinements-arithmetic.jpg",
          JpegRepeatingScans(JpegRefiningBusyBlocks(2048), 1, 493));
    // Encoders' scripts of many scans, which load.
    for (const bool arithmetic : {false, true}) {
        JpegFixture scripted;
        scripted.width = scripted.height = 64;
        scripted.samples.resize(64 * 64 * 3);
        for (size_t i = 0; i < scripted.samples.size(); ++i)
            scripted.samples[i] = uint8_t(i * 7 % 251);
        scripted.arithmetic = arithmetic;
        scripted.fullChroma = true;
        const char* coding = arithmetic ? "-arithmetic" : "";
        scripted.scans = ScriptOfBandsInSteps();
        Write("jpeg", (std::string("bands-in-steps") + coding + ".jpg").c_str(), MakeJpeg(scripted));
        scripted.scans = ScriptOfTwoCoefficientBands();
        Write("jpeg", (std::string("two-coefficient-bands") + coding + ".jpg").c_str(), MakeJpeg(scripted));
    }
    // Progressions no encoder writes, refused at their scan: a band coded
    // again, a refinement again, one of a band never coded, AC before DC.
    {
        JpegFixture grey;
        grey.width = grey.height = 16;
        grey.components = 1;
        grey.samples = Bytes(256, 90);
        grey.arithmetic = true;
        grey.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
        const Bytes good = MakeJpeg(grey);
        Write("jpeg", "bogus-band-again.jpg", JpegRepeatingScans(good, 2, 1));
        Write("jpeg", "bogus-refinement-again.jpg", JpegRepeatingScans(good, 1, 1));
        Write("jpeg", "bogus-refinement-never-coded.jpg", JpegWithScanHeader(good, 2, 1, 63, 2, 1));
        Write("jpeg", "bogus-ac-before-dc.jpg", JpegWithScanHeader(good, 1, 1, 63, 0, 1));
    }
    Write("jpeg", "repeated-sequential-scans.jpg",
          JpegRepeatingScans(JpegScanAComponent(2048, true), 1, 100));
    // The library's own progressive script at 2048x2048, arithmetic coded,
    // three times over: refused.
    JpegFixture largest;
    largest.width = largest.height = 2048;
    largest.samples = FlatSamples(2048, 2048, {200, 120, 40});
    largest.progressive = largest.arithmetic = largest.fullChroma = true;
    Write("jpeg", "progressive-script-thrice.jpg", JpegRepeatingScans(MakeJpeg(largest), 10, 2));
    Write("textureload", "mask-empty-scans.bin",
          TextureSeed("mask=m.jpg", MakeJpeg(8, 8, 1, grey, 75),
                      JpegWithEmptyScans(JpegHeaderClaiming(2048, 2048, true), 400)));

    Write("jpeg2000", "empty-layers.j2k", J2kEmptyLayers(64, 64, 65535, 5));
    Write("jpeg2000", "empty-layers-tiles.j2k", J2kEmptyLayers(128, 64, 4096, 5));
    Write("jpeg2000", "empty-layers-within.j2k", J2kEmptyLayers(64, 64, 64, 5));
    // Thousands of quantisation or coding segments, each applied by the
    // decoder to thousands of components: refused from the main header.
    Write("jpeg2000", "regression-many-coding-segments-qcd.j2k", J2kManyCodingSegments(2000, 3000, false));
    Write("jpeg2000", "regression-many-coding-segments-cod.j2k", J2kManyCodingSegments(2000, 3000, true));
    // One-byte packets over one-sample precincts: the walk's records priced.
    Write("jpeg2000", "one-byte-packets.j2k", J2kOneBytePackets(96));
    // The position-first orders step each tile at the smallest precinct step
    // of any component, trying every component and resolution at each, and
    // each progression change walks the tile again: 2 KB, a minute or more.
    Write("jpeg2000", "regression-position-walk.j2k", J2kEmpty({1000, 100, 1, 32, OPJ_RPCL, 99, 0, 0x11}));
    Write("jpeg2000", "regression-position-walk-changes.j2k",
          J2kEmpty({1000, 100, 1, 32, OPJ_RPCL, 99, 8, 0x11}));
    Write("jpeg2000", "regression-position-walk-fewer-components.j2k",
          J2kEmpty({1000, 100, 1, 32, OPJ_CPRL, 49, 2, 0x11}));
    Write("jpeg2000", "position-walk-within.j2k", J2kEmpty({256, 128, 4, 8, OPJ_CPRL, 9, 3}));
    // Every code-block claiming every pass its quantisation allows.
    Write("jpeg2000", "regression-many-passes.j2k", J2kManyPasses({3584}));
    Write("jpeg2000", "many-passes-within.j2k", J2kManyPasses({256, 1, 10, 1, 20}));
    // The passes the packet headers claim, in each mode that cuts them into
    // segments of their own, with SOP and EPH markers, and from a region
    // shift: 5 KB, over a second.
    Write("jpeg2000", "many-passes-claimed.j2k", J2kManyPasses({2048}));
    Write("jpeg2000", "many-passes-a-segment-each.j2k", J2kManyPasses({2048, 1, 30, 1, 0, false, 0x04}));
    Write("jpeg2000", "many-passes-raw.j2k", J2kManyPasses({2048, 1, 30, 1, 0, false, 0x01}));
    Write("jpeg2000", "many-passes-markers.j2k", J2kManyPasses({2048, 1, 30, 1, 0, false, 0, true}));
    Write("jpeg2000", "many-passes-region.j2k", J2kManyPasses({2048, 1, 10, 1, 20}));
    // An encoder's file with the layout options: precincts per resolution,
    // tiles in tile-parts, layers, SOP/EPH, PLT and TLM.
    J2kComponent shade;
    for (int32_t i = 0; i < 64 * 48; ++i)
        shade.data.push_back((i % 64 + i / 64 * 3) & 255);
    Write("jpeg2000", "encoder-options.j2k",
          MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, 64, 48, {shade, shade, shade}, 32, 16,
                       [](opj_cparameters_t& cp) {
                           cp.numresolution = 4;
                           cp.csty |= 0x01 | 0x02 | 0x04;
                           cp.res_spec = 2;
                           cp.prcw_init[0] = cp.prch_init[0] = 32;
                           cp.prcw_init[1] = cp.prch_init[1] = 16;
                           cp.prog_order = OPJ_RPCL;
                           cp.tcp_numlayers = 2;
                           cp.tcp_rates[0] = 8;
                           cp.tcp_rates[1] = 1;
                       },
                       {"PLT=YES", "TLM=YES"}));
    J2kComponent indices;
    for (int32_t i = 0; i < 16; ++i)
        indices.data.push_back(i);
    const Bytes indexed = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 4, 4, {indices});
    auto colour = [](int entry, int column) { return entry * 12 + column * 4 + 1; };
    Write("jpeg2000", "palette.jp2", WithJp2Palette(indexed, 3, 16, colour));
    Bytes claimed = indexed;
    const size_t siz = FindSiz(claimed);
    for (size_t at : {siz + 4, siz + 8, siz + 20, siz + 24})
        PutBe32(&claimed[at], 3000);
    Write("jpeg2000", "palette-255.jp2", WithJp2Palette(claimed, 255, 2, colour));
    // Read by the decoder where a walk by box or segment lengths would miss
    // them: a palette box after the JP2 header box, a coding style behind an
    // unknown marker.
    Bytes claimed1024 = indexed;
    for (size_t at : {siz + 4, siz + 8, siz + 20, siz + 24})
        PutBe32(&claimed1024[at], 1024);
    Write("jpeg2000", "regression-misplaced-pclr.jp2", WithJp2Palette(claimed1024, 255, 2, colour, true));
    Write("jpeg2000", "regression-hidden-cod-main.j2k",
          J2kHiddenCodingStyle(J2kEmptyLayers(64, 64, 1, 5), false, 65535, 32));
    Write("jpeg2000", "regression-hidden-cod-tile-part.j2k",
          J2kHiddenCodingStyle(J2kEmptyLayers(64, 64, 1, 5), true, 65535, 32));

    // 65,535 layers of one 2048x2048 precinct: empty packets, one bit each to
    // the decoder; the same saying they hold data, every code-block looked at.
    J2kEmptyLayout emptyLayers{2048, 2048, 65535, 0};
    emptyLayers.lowestPrecinct = 0xFF;
    emptyLayers.packetBytes = 65535;
    Write("jpeg2000", "empty-packets-of-one-precinct.j2k", J2kEmpty(emptyLayers));
    // The same empty packets with their headers packed in the tile-part's
    // header, then in the main header.
    J2kEmptyLayout packedLayers{2048, 2048, 65535, 0};
    packedLayers.lowestPrecinct = 0xFF;
    packedLayers.packetBytes = 65535;
    packedLayers.packedHeaders = 1;
    Write("jpeg2000", "empty-packets-in-ppt-segments.j2k", J2kEmpty(packedLayers));
    packedLayers.packedHeaders = 2;
    Write("jpeg2000", "empty-packets-in-ppm-segments.j2k", J2kEmpty(packedLayers));
    emptyLayers.blockExponent = 1;
    emptyLayers.packetByte = 0x80;
    Write("jpeg2000", "packets-looking-at-every-code-block.j2k", J2kEmpty(emptyLayers));
    // Every code-block counting its zero bit-planes up to 998.
    Write("jpeg2000", "zero-bit-planes-past-the-band.j2k", J2kZeroBitPlanes(512, 0, 998));

    // The decoder's index of a header's segments costs the square of their count.
    Write("jpeg2000", "regression-many-comments.j2k",
          J2kWithComments(J2kEmptyLayers(64, 64, 1, 5), 16385, false));

    Write("psd", "resources-on-layers.psd", PsdLayersWithResources(64, 2048));
    Write("psd", "resources-on-lr16-layers.psd", PsdLayersInLr16(PsdLayersWithResources(64, 2048)));
    // Layers as an image editor saves them, the whole canvas each, run-length
    // and zip coded: each is cut to its object before ImageMagick reads it.
    Write("psd", "full-canvas-layers.psd", PsdSceneOfFullCanvasLayers(12, 64, 48, 2));
    // A layer that shows everything, its red channel written over by a
    // second one; and a grey one whose pixels and cache (copied to give it
    // transparency) are past the memory, in a few kilobytes.
    Write("psd", "zip-channels-shown.psd", PsdZipLayers(1, 4096, 2047, 5, 255));
    Write("psd", "wide-grey-layer.psd", PsdZipLayers(1, 4096, 2047, 2, 255, true));
    // A layer's transparency channels written over by the last one, never
    // inflated; and layers whose rows our cut would inflate, past what the
    // bytes allow.
    Write("psd", "transparency-written-over.psd", PsdSpeckLayers(1, 256, 128, 53));
    for (int16_t type = -4; type <= 4; ++type)
        Write("psd", ("channel-type-" + std::to_string(type) + ".psd").c_str(), PsdLayerWithChannelType(type));
    Write("psd", "cut-rows-past-their-price.psd", PsdSpeckLayers(2, 4096, 2047, 1));
}

void Animations() {
    Write("animation", "walker.xml", ZB50::test::WalkerXml());
    Write("animation", "default.xml",
          std::string("<s><img name=\"a.png\"/><framelist><frame w=\"2\" h=\"2\"/><frame/></framelist></s>"));
    // A jump to a key frame by its number.
    Write("animation", "jumps.xml",
          std::string(
              "<s><img name=\"a.png\"/><framelist><frame w=\"2\" h=\"2\"/><frame x=\"2\" w=\"2\" h=\"2\"/>"
              "</framelist><timeline frametime=\"20\"><keyframe frame=\"2\" time=\"30\"/>"
              "<keyframe jumpto=\"1\"/></timeline></s>"));
    Write("animation", "v1.anm", ZB50::test::AnmBytes(ZB50::test::SampleAnm(1)));
    ZB50::test::AnmModel scripted = ZB50::test::SampleAnm(2);
    scripted.script = "Gosub('walk')";
    Write("animation", "v2.anm", ZB50::test::AnmBytes(scripted));
}

void Sounds() {
    using namespace ZB50::test;
    // A tenth of a second keeps each file to a few pages.
    Write("ogg", "mono.ogg", EncodeOggVorbis(1, 22050, Tone(440, 22050, 2205, 8000), 0.0f));
    Write("ogg", "stereo.ogg", EncodeOggVorbis(2, 11025, Tone(220, 11025, 1102, 8000, 2), 0.0f));
    TSpeexSpec mono;
    Write("speex", "mono.spx", MakeSpeexFile(mono, Tone(440, 8000, 800, 8000)));
    TSpeexSpec stereo;
    stereo.channels = 2;
    stereo.framesPerPacket = 2;
    stereo.waveSize = false;
    Write("speex", "stereo.spx", MakeSpeexFile(stereo, Tone(300, 8000, 640, 8000, 2)));
    // As speexenc writes: the length only in the last page's granule position.
    TSpeexSpec wide;
    wide.modeId = SPEEX_MODEID_WB;
    wide.rate = 16000;
    const Bytes speexenc = MakeSpeexencFile(wide, 0.1);
    Write("speex", "speexenc.spx", speexenc);
    // A last page whose granule position a file of these bytes cannot hold.
    Write("speex", "granule-past-the-bytes.spx", WithLastPage(speexenc, 3600 * 16000, kSpeexSerial));
    // A last granule position the packets before it pass by more than a
    // packet; a size header the stream goes on past; bytes after the last
    // page.
    Write("speex", "granule-short-of-the-packets.spx", WithLastPage(speexenc, 400, kSpeexSerial));
    TSpeexSpec told = mono;
    told.waveSizeValue = 320;
    Write("speex", "packets-past-the-size-header.spx", MakeSpeexFile(told, Tone(440, 8000, 800, 8000)));
    Bytes trailed = speexenc;
    trailed.insert(trailed.end(), 300, 0x5A);
    Write("speex", "bytes-after-the-last-page.spx", trailed);
    // The lookahead dropped from a first page that is not the last, in each
    // band; pages of other streams between the Speex stream's.
    TSpeexSpec narrow;
    const Bytes pages = MakeSpeexencFile(narrow, 2.5);
    Write("speex", "speexenc-pages.spx", pages);
    TSpeexSpec ultra;
    ultra.modeId = SPEEX_MODEID_UWB;
    ultra.rate = 32000;
    Write("speex", "ultra-wideband-pages.spx", MakeSpeexencFile(ultra, 0.4));
    Write("speex", "multiplexed-small-pages.spx", Interleaved(SmallPageStream(901, 60, 40), pages));
    const Bytes vorbis = EncodeOggVorbis(1, 11025, Tone(220, 11025, 1102, 8000), 0.0f, 902);
    Write("speex", "multiplexed-with-vorbis.spx", Interleaved(vorbis, speexenc));
    // A chain whose second link changes the layout; last granule positions
    // the stream contradicts.
    const Bytes tenth = EncodeOggVorbis(1, 22050, Tone(440, 22050, 2205, 8000), 0.0f, 1234);
    Bytes changing = tenth;
    const Bytes stereo11 = EncodeOggVorbis(2, 11025, Tone(220, 11025, 1102, 8000, 2), 0.0f, 1235);
    changing.insert(changing.end(), stereo11.begin(), stereo11.end());
    Write("ogg", "chain-changes-layout.ogg", changing);
    Write("ogg", "last-granule-2-40.ogg", WithLastPage(tenth, int64_t{1} << 40, 1234));
    Write("ogg", "last-granule-largest.ogg", WithLastPage(tenth, INT64_MAX, 1234));
    Write("ogg", "last-granule-0.ogg", WithLastPage(tenth, 0, 1234));
    // Cuts made without re-encoding: pre-roll inside the first page, past it
    // (a first position below zero), and a cut link after a whole one.
    const int64_t firstGranule = PageGranule(tenth, 2);
    const Bytes cut = WithGranulesShifted(tenth, -300);
    Write("ogg", "preroll.ogg", cut);
    Write("ogg", "preroll-past-the-first-page.ogg", WithGranulesShifted(tenth, -(firstGranule + 200)));
    Bytes afterWhole = EncodeOggVorbis(1, 22050, Tone(330, 22050, 2205, 8000), 0.0f, 1236);
    afterWhole.insert(afterWhole.end(), cut.begin(), cut.end());
    Write("ogg", "cut-link-after-a-whole-one.ogg", afterWhole);
    // Four playing links; a wild position in the middle of a stream.
    Bytes links;
    for (int link = 0; link < 4; ++link) {
        const Bytes one = EncodeOggVorbis(1, 8000, Tone(200 + 100 * link, 8000, 400, 8000), 0.0f, 1240 + link);
        links.insert(links.end(), one.begin(), one.end());
    }
    Write("ogg", "four-links.ogg", links);
    const Bytes second = EncodeOggVorbis(1, 8000, NoisyTone(440, 8000, 8000, 8000), 0.0f, 1250);
    Write("ogg", "wild-middle-granule.ogg", WithPageGranule(second, PageOffsets(second).size() / 2, int64_t{1} << 40));
}

void Movies() {
    using namespace ZB50::test;
    MovieSpec plain;
    plain.size = 16;
    plain.frames = {Flat(kWhite), {kRed, kGreen, kBlue, kBlack}};
    Write("theora", "two.ogv", MakeMovie(plain));
    MovieSpec behindSound;
    behindSound.size = 16;
    behindSound.format = TH_PF_444;
    behindSound.vorbisFirst = true;
    behindSound.frames = {Flat(kBlue)};
    Write("theora", "withsound.ogv", MakeMovie(behindSound));
    // Pictures smaller than their frames, at their offsets, in each layout.
    for (const th_pixel_fmt format : {TH_PF_420, TH_PF_422, TH_PF_444}) {
        MovieSpec centred;
        centred.size = 48;
        centred.height = 32;
        centred.pictureWidth = 33;
        centred.pictureHeight = 17;
        centred.format = format;
        centred.textured = true;
        centred.frames.resize(2);
        const std::string name = "picture-offset-" + std::to_string(int(format)) + ".ogv";
        Write("theora", name.c_str(), MakeMovie(centred));
    }
}

// A store written by the engine's own preferences database, with the key
// the fuzz target uses, then changed by sql.
std::string PrefsStore(const char* sql) {
    const fs::path folder = fs::temp_directory_path() / ("zb_seed_prefs_" + std::to_string(getpid()));
    fs::create_directories(folder);
    class THost : public ZB50::TPrefsHost {
    public:
        explicit THost(std::string path) : mPath(std::move(path)) {}
        ZB50::TString GetStorePath() override { return mPath.c_str(); }

    private:
        std::string mPath;
    } host((folder / "prefsdb.dat").string());
    ZB50::SetSetting("encryptionkey", "FuzzKey");
    {
        ZB50::TPrefsDB db(true, host);
        db.SetString("name", "Ann", 0, false);
        db.SetInt("level", 4, 0, false);
        db.SetString("name", "Bob", 1, false);
        db.SetCurrentUser(1);
        db.SetString("sound", "on", ZB50::kPrefsGlobals, true);
    }
    // Smaller pages make a much smaller file of the same store.
    sqlite3* db = nullptr;
    if (sqlite3_open((folder / "prefsdb.dat").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA page_size=512; VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prefs: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
    std::ifstream in(folder / "prefsdb.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZB50::SetSetting("encryptionkey", "");
    fs::remove_all(folder);
    return bytes;
}

void Prefs() {
    Write("prefsdb", "twoplayers.dat", PrefsStore(""));
}

// Stores whose layout is not ours, for what the target reads: one global
// value of 500 MB, endless player rows, and a trigger on its write that
// empties every player's values.
void HostilePrefs() {
    Write("prefsdb", "globals-view-huge-blob.dat",
          PrefsStore("DROP TABLE globals; CREATE VIEW globals(install, key, value) AS"
                     " SELECT id, 'name', zeroblob(500000000) FROM install;"));
    Write("prefsdb", "users-view-recursive.dat",
          PrefsStore("DROP TABLE users; CREATE VIEW users(id, install, pos) AS WITH RECURSIVE"
                     " n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i, 1, i FROM n;"));
    Write("prefsdb", "trigger-wipes-players.dat",
          PrefsStore("CREATE TRIGGER wipe AFTER INSERT ON globals BEGIN DELETE FROM uservalues; END;"));
}

void AssetLists() {
    Write("assetloader", "masks.lua",
          std::string("list = { 'gfx/menu/*', '-gfx/menu/anim/*', 'sfx/click.ogg' }\n"));
    Write("assetloader", "atlas.lua",
          std::string("list = { function() SetFlags('gfx/', 'group=1') AddTree('gfx/menu/sub/') end,\n"
                      "  AsAtlas { name = 'menu', 'gfx/menu/*', AsAtlas { 'gfx/other.png' } } }\n"));
}

void Metrics() {
    // Command streams of the usage-metrics collector (see metrics_fuzz.cpp).
    Write("metrics", "session.txt",
          std::string("begin-session\tSummary\n"
                      "add-state\tlevel\n"
                      "add-timer\tplay\n"
                      "add-value\t4,2\n"
                      "end-Summary\t\n"
                      "play\t1\n"
                      "level\t3\n"
                      "~2\n"
                      "?elapsed-time:play\n"
                      "play\t0\n"));
    Write("metrics", "elapsed.txt",
          std::string("begin-elapsed(1)\tOne\n"
                      "add-value\tx\"y\n"
                      "end-One\t\n"
                      "begin-elapsed(0)\tBad\n"
                      "add-value\t1\n"
                      "end-Bad\t\n"
                      "begin-status\tNow\n"
                      "add-timer\tplay\n"
                      "end-Now\t\n"
                      "~1\n"
                      "play\trestart\n"));
    Write("metrics", "output.txt",
          std::string("outputfile\tstats.txt\n"
                      "outputfile\t../up.txt\n"
                      "elapsed-time:play\t60000\n"
                      "!<specs><MachineName>box</MachineName><Empty/></specs>\n"));
}

// The tag with the attribute set to value (appended when it has none).
std::string WithAttribute(std::string tag, const std::string& name, long long value) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return tag + key + std::to_string(value) + "\"";
    const size_t end = tag.find('"', at + key.size());
    return tag.replace(at + key.size(), end - at - key.size(), std::to_string(value));
}

// The document with every accessor's count as large as an int allows and an
// offset below 0 that cancels it: each last element starts at value 0, so a
// check of the last index alone passes it. stride 0 keeps each accessor's
// stride (1 when it has none); any other value replaces them all.
std::string HugeCountsNegativeOffsets(std::string document, int stride) {
    const std::string open = "<accessor ";
    for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
        size_t end = document.find('>', at);
        if (end > at && document[end - 1] == '/') --end;
        std::string tag = document.substr(at, end - at);
        long long s = stride;
        if (s == 0) {
            const size_t given = tag.find(" stride=\"");
            s = given == std::string::npos ? 1 : std::max(1LL, std::atoll(tag.c_str() + given + 9));
        }
        const long long count = std::min<long long>(INT32_MAX, (1LL << 31) / s);
        tag = WithAttribute(WithAttribute(WithAttribute(tag, "count", count), "offset", -(count - 1) * s),
                            "stride", s);
        document.replace(at, end - at, tag);
    }
    return document;
}

void Models() {
    Write("y3d", "everykind.y3d", ZB50::testing::Serialized(ZB50::testing::EveryKind()));
    Write("collada", "arm.dae", ZB50::testing::collada::ArmDocument());
    Write("collada", "exportedface.dae", ZB50::testing::collada::ExporterFaceDocument());
    // Every accessor's count huge and its offset negative at once, with
    // stride 1 as well and with the document's own strides.
    Write("collada", "arm-cancelled.dae",
          HugeCountsNegativeOffsets(ZB50::testing::collada::ArmDocument(), 1));
    Write("collada", "arm-cancelled-strides.dae",
          HugeCountsNegativeOffsets(ZB50::testing::collada::ArmDocument(), 0));
    Write("collada", "exportedface-cancelled.dae",
          HugeCountsNegativeOffsets(ZB50::testing::collada::ExporterFaceDocument(), 0));
    namespace dae = ZB50::testing::collada;
    // A textured effect bound to a square, in a scene without skeleton.
    const std::string square = dae::Library(dae::Geometry(
        "g", dae::Source("pos", dae::kSquare, 4, "XYZ"),
        dae::Primitive("triangles", 2, dae::Input("VERTEX", "g-vtx", 0), dae::kTwoTriangles, "m")));
    const std::string effects =
        "<library_images><image id=\"wood\"><init_from>wood.png</init_from></image></library_images>"
        "<library_effects>" +
        dae::Effect(
            "fx",
            "<phong><diffuse><texture texture=\"smp\" texcoord=\"uv\"/></diffuse>"
            "<shininess><float>20</float></shininess></phong>",
            "<newparam sid=\"srf\"><surface type=\"2D\"><init_from>wood</init_from></surface></newparam>"
            "<newparam sid=\"smp\"><sampler2D><source>srf</source><wrap_s>MIRROR</wrap_s>"
            "</sampler2D></newparam>") +
        "</library_effects><library_materials>" + dae::Material("mat", "fx") + "</library_materials>";
    const std::string node = dae::Node("n", "",
                                       "<instance_geometry url=\"#g\">" + dae::BindMaterial({{"m", "mat"}}) +
                                           "</instance_geometry>");
    Write(
        "collada", "material.dae",
        dae::Document(square + effects + dae::VisualScenes(dae::VisualScene("S", node)) + dae::SceneOf("S")));
    // Strips, fans, line strips, lines counted by their "p", an int array and
    // a skin with a bind shape matrix: the element kinds the others lack.
    const std::string vertex = dae::Input("VERTEX", "s-vtx", 0);
    const std::string strips = dae::Library(dae::Geometry(
        "s",
        dae::Source("pos", dae::kSquare, 4, "XYZ") +
            "<source id=\"ids\"><int_array id=\"ids-array\" count=\"2\">1 2</int_array></source>",
        "<tristrips count=\"1\">" + vertex + "<p>0 1 2 3</p></tristrips><trifans count=\"1\">" + vertex +
            "<p>0 1 2 3</p></trifans><linestrips count=\"1\">" + vertex +
            "<p>0 1 2</p></linestrips><lines count=\"0\">" + vertex + "<p count=\"2\">0 1</p></lines>"));
    const std::string skin = dae::NameSource("ctl-joints", "j0", 1) +
                             dae::MatrixSource("ctl-binds", {ZB50::TMat4()}) +
                             dae::Source("ctl-weights", "1", 1, "W");
    const std::string controller = "<library_controllers>" +
                                   dae::Controller("ctl", "s", skin, 4, "1 1 1 1", "0 0 0 0 0 0 0 0", "",
                                                   dae::MatrixText(ZB50::TMat4())) +
                                   "</library_controllers>";
    const std::string skinned =
        dae::Node("j0", "j0", "") + dae::Node("body", "",
                                              "<instance_controller url=\"#ctl\"><skeleton>#j0</skeleton>"
                                              "</instance_controller>");
    const std::string stripsDocument = dae::Document(
        strips + controller + dae::VisualScenes(dae::VisualScene("S", skinned)) + dae::SceneOf("S"));
    Write("collada", "strips.dae", stripsDocument);
    // Joint names and bind matrices alike huge and cancelled.
    Write("collada", "strips-cancelled.dae", HugeCountsNegativeOffsets(stripsDocument, 1));
    // Polygons, which are named and not built.
    Write("collada", "polylist-cube.dae", dae::PolygonCubeDocument("polylist"));
    Write("collada", "polygons-cube.dae", dae::PolygonCubeDocument("polygons"));
    // Library nodes placed by instance_node, and an index past its source:
    // named, not built.
    const std::string gVertex = dae::Input("VERTEX", "g-vtx", 0);
    Write("collada", "instance-node.dae",
          dae::Document(dae::Library(dae::Geometry("g", dae::Source("pos", dae::kSquare, 4, "XYZ"),
                                                   dae::Primitive("triangles", 2, gVertex, dae::kTwoTriangles))) +
                        "<library_nodes><node id=\"lamp\"><instance_geometry url=\"#g\"/></node></library_nodes>" +
                        dae::VisualScenes(dae::VisualScene(
                            "S", dae::Node("room", "", "<instance_node url=\"#lamp\"/>"))) +
                        dae::SceneOf("S")));
    Write("collada", "index-past-source.dae",
          dae::SquareDocument(dae::Primitive("triangles", 2, gVertex, "0 1 2 0 2 4")));
}

// COLLADA documents that ask for far more than they hold: one element
// repeated with a huge count, many channels, instances, scene elements and
// controllers naming one source, many meshes under one id, an overlapping
// stride. Each stays small; what it would build is bounded by the reader.
void ModelAmplification() {
    namespace dae = ZB50::testing::collada;
    Write("collada", "padded-counts.dae", dae::PaddedTrianglesDocument(40, 300000));
    Write("collada", "shared-sampler.dae", dae::SharedSamplerDocument(100, 64));
    Write("collada", "overlapping-stride.dae", dae::OverlappingStrideDocument(64));
    Write("collada", "repeated-instances.dae", dae::RepeatedInstancesDocument(20, 100, 50));
    Write("collada", "shared-skin-sources.dae", dae::SharedSkinSourcesDocument(4, 12));
    Write("collada", "meshes-of-one-id.dae", dae::ManyMeshesOfOneIdDocument(100));
}

// A model file of empty bone messages, each standing for a whole bone.
void Y3dAmplification() {
    ZbProtoBuf::Y3dFile file = ZB50::testing::EveryKind();
    ZB50::testing::AddEmptyBones(file, "crowd", 20000);
    Write("y3d", "empty-bones.y3d", ZB50::testing::Serialized(file));
}

// Documents whose look-ups would grow with the square of their size: many
// skeleton roots in one scene, many controller urls among many controllers,
// one skin over many meshes, scenes rooted down one chain of nodes, one image
// file named again and again; and model files of empty vertices and bind matrices, each a heap
// object in the parse.
void QuadraticModelSeeds() {
    namespace dae = ZB50::testing::collada;
    std::string chain, roots;
    for (int i = 40; i >= 0; --i)
        chain = dae::Node("n" + std::to_string(i), "", chain);
    for (int i = 0; i < 40; ++i)
        roots += "<skeleton>#n" + std::to_string(40 - i) + "</skeleton>";
    Write("collada", "many-skeleton-roots.dae",
          dae::Document(dae::SquareSkinnedTo("n0") +
                        dae::VisualScenes(
                            dae::VisualScene("S", chain + dae::Node("body", "",
                                                                    "<instance_controller url=\"#ctl\">" +
                                                                        roots + "</instance_controller>"))) +
                        dae::SceneOf("S")));
    std::string controllers = "<library_controllers>", urls;
    for (int i = 0; i < 40; ++i) {
        controllers += "<controller id=\"c" + std::to_string(i) + "\"/>";
        urls += "<instance_controller url=\"#u" + std::to_string(i) +
                "\"><skeleton>#hip</skeleton>"
                "</instance_controller>";
    }
    Write("collada", "many-controller-urls.dae",
          dae::Document(controllers + "</library_controllers>" +
                        dae::VisualScenes(dae::VisualScene("S", dae::Node("hip", "hip", urls))) +
                        dae::SceneOf("S")));
    Write("collada", "skin-of-many-meshes.dae", dae::SharedSkinSourcesDocument(40, 1));
    Write("collada", "roots-down-a-chain.dae", dae::ChainOfRootsDocument(100, 20));
    std::string images = "<library_images>";
    for (int i = 0; i < 40; ++i)
        images += "<image id=\"i" + std::to_string(i) + "\"><init_from>" +
                  (i % 2 ? "big.png" : "art/big.png") + "</init_from></image>";
    Write("collada", "one-image-repeated.dae",
          dae::Document(dae::SquareSkinnedTo("n") + images + "</library_images>" +
                        dae::VisualScenes(
                            dae::VisualScene("S", dae::Node("n", "", "<instance_geometry url=\"#g\"/>"))) +
                        dae::SceneOf("S")));

    using ZB50::testing::BytesField;
    std::string vertices, matrices;
    for (int i = 0; i < 200; ++i) {
        vertices += BytesField(2, "");
        matrices += BytesField(5, "");
    }
    Write("y3d", "empty-vertices.y3d", BytesField(3, BytesField(1, "m") + vertices));
    Write("y3d", "empty-matrices.y3d", BytesField(4, BytesField(1, "s") + matrices));
}

// Small files that ask for much: many references to one long label (plain,
// and compressed into a few kilobytes), a header that claims far more text
// than its stream holds, one character a line at a width of one pixel, a
// layer list that names one image again and again, long options pasted
// into every name of a folder, codebooks that declare millions of entries,
// and a movie header of the largest frame a movie may have over the data of
// a small one.
void AmplifiedSeeds() {
    auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    Write("stringtable", "many-references.xml",
          Sheet({{"HELLO", std::string(4096, 'h')}, {"NESTED", repeat("%HELLO%", 1500)}}));
    Write("stringtable", "many-references.zxml",
          Compressed(Sheet({{"HELLO", std::string(1u << 20, 'h')},
                            {"NESTED", repeat("%HELLO%", 20000)},
                            {"ARGS", repeat("%1%", 20000)}})));
    const std::string small = Compressed(Sheet({{"HELLO", "claims"}}));
    Write("stringtable", "claims-16mb.zxml", small.substr(0, 8) + LE32(16u << 20) + small.substr(12));

    Write("markup", "one-pixel.txt", std::string(2, '\0') + std::string(17000, 'x'));
    Write("markup", "one-pixel-tags.txt", std::string(2, '\0') + repeat("<b>x</b>", 3000));

    // Few lines: every number of a plain-text seed gets copies with extreme values.
    Write("scenecoords", "one-image-repeated.txt", repeat("a, 0, 0\n", 64));

    Write("assetloader", "long-options.lua",
          std::string(
              "local long = string.rep('o', 60000)\n"
              "list = { function() for i = 1, 40 do SetFlags(string.sub('gfx/menu/sub/', 1, i % 13 + 1), "
              "long) end end, 'gfx/menu/*', 'gfx/other.png' }\n"));

    using namespace ZB50::test;
    // Vorbis setup headers whose ordered codebooks declare millions of entries
    // in a few bytes each, in one stream and over chained ones.
    Write("ogg", "huge-codebooks.ogg", HeadersWithCodebooks(1, 256, (1L << 23) - 1));
    Write("ogg", "chained-codebooks.ogg", HeadersWithCodebooks(3, 1, 2000000));

    MovieSpec small16;
    small16.size = 16;
    small16.format = TH_PF_444;
    small16.frames = {Flat(kWhite)};
    // The largest frame a texture takes (128 macroblocks a side), and one
    // macroblock more, which is refused at the header.
    Write("theora", "largest-frame.ogv", WithMacroblocks(MakeMovie(small16), 128, 128));
    Write("theora", "frame-over-texture-side.ogv", WithMacroblocks(MakeMovie(small16), 129, 1));
}

// Inputs whose cost grew with the square of their size in our own readers:
// glyphs sharing one long outline from every opcode of it, one glyph of many
// lines stacked at one x, pack entries all over the same bytes, and a table
// of many labels each pasting one long text.
void SharedWorkSeeds() {
    using ZB50::test::GlyphSpec;
    using ZB50::test::ProgramBuilder;
    ProgramBuilder zigzag;
    zigzag.Fill().Move(0, 0);
    for (int i = 0; i < 120; ++i)
        zigzag.Line(static_cast<float>(i % 7), i % 2 ? -12.0f : 0.0f);
    zigzag.End();
    // Glyph 0 holds the outline; each later glyph's starts at its next line.
    std::vector<GlyphSpec> glyphs(100);
    for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i].code = static_cast<uint32_t>('A' + i);
    glyphs[0].program = zigzag.bytes;
    std::vector<uint8_t> shared = ZB50::test::BuildFont(glyphs);
    const size_t firstLine = 12 + 18 * glyphs.size() + 2 + 5; // past the fill and the move
    for (size_t i = 1; i < glyphs.size(); ++i) {
        const std::string offset = LE32(static_cast<uint32_t>(firstLine + 5 * (i - 1)));
        std::copy(offset.begin(), offset.end(), shared.begin() + static_cast<long>(12 + 18 * i + 14));
    }
    Write("vecfont", "shared-outline.mvec", shared);

    ProgramBuilder stacked;
    stacked.Fill();
    for (int i = 0; i < 300; ++i)
        stacked.Move(1, -255).Line(1, 255);
    Write("vecfont", "stacked-lines.mvec",
          ZB50::test::BuildFont({{'A', 0, 1, -255, 255, 1, stacked.End().bytes}}));

    std::string directory;
    const uint32_t entries = 200;
    const uint32_t size = 8 + entries * (1 + 5 + 8);
    for (uint32_t i = 0; i < entries; ++i) {
        char name[6];
        std::snprintf(name, sizeof name, "e%04u", static_cast<unsigned>(i));
        directory += std::string(1, '\x05') + name + LE32(0) + LE32(size);
    }
    Write("pack", "shared-bytes.qfp", "QFPK" + LE32(entries) + directory);

    std::vector<std::pair<std::string, std::string>> rows{{"HELLO", std::string(1u << 20, 'h')}};
    for (int i = 0; i < 100; ++i)
        rows.emplace_back("FLASH_" + std::to_string(i), "%HELLO%");
    Write("stringtable", "many-flash-labels.zxml", Compressed(Sheet(rows)));
}

// Setups of a few bytes that would have the sound library sort a million
// entries on the stack, build residue maps of an allocation a value, or keep
// the setups of more chained streams than a file may hold (and, within the
// limits, the most structures a stream may declare); movies whose frame rate
// makes every frame due at once, and frames of a megapixel in a byte each.
void SetupsAndMovieClocks() {
    using namespace ZB50::test;
    Write("ogg", "million-entry-book.ogg", HeadersWithCodebooks(1, 1, 1L << 20));
    TSetupSpec sharedMaps;
    sharedMaps.count = 16;
    sharedMaps.groupBits = 12;
    sharedMaps.groupDim = 2;
    sharedMaps.partitions = 64;
    Write("ogg", "shared-residue-maps.ogg", HeadersWithStructures(1, sharedMaps));
    Write("ogg", "many-links.ogg", HeadersWithStructures(9, {}));
    TSetupSpec most;
    most.count = 64;
    Write("ogg", "most-structures.ogg", HeadersWithStructures(2, most));

    MovieSpec allAtOnce;
    allAtOnce.size = 16;
    allAtOnce.fpsNum = 0xffffffffu;
    allAtOnce.frames = {Flat(kWhite), Flat(kBlack)};
    Write("theora", "all-at-once.ogv", MakeMovie(allAtOnce));

    MovieSpec small;
    small.size = 16;
    small.frames = {Flat(kWhite)};
    Bytes movie = WithMacroblocks(MakeMovie(small), 64, 64);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kTheoraSerial);
    uint8_t keyFrame = 0; // intra, quality index 0, then nothing
    for (int i = 0; i < 200; ++i) {
        ogg_packet packet{};
        packet.packet = &keyFrame;
        packet.bytes = 1;
        packet.granulepos = -1;
        ogg_stream_packetin(&stream, &packet);
    }
    AppendPages(movie, stream, true);
    ogg_stream_clear(&stream);
    Write("theora", "one-byte-frames.ogv", movie);
}

std::string Repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Distinct attributes, each " <prefix><n>=''".
std::string ManyAttributes(const std::string& prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " " + prefix + std::to_string(i) + "=''";
    return out;
}

// Documents past the limits in front of every TinyXML parse: nesting past
// 256 levels (closed or not, byte-order marks in the tags), one element of
// more than 128 attributes (32 in COLLADA), and what the readers do after
// the parse: jumps to missing labels, state values of quotes.
void XmlLimits() {
    Write("settings", "deep.xml", "<s><k>v</k>" + Repeated("<a>", 260) + "</s>");
    Write("settings", "deep-marks.xml",
          "<s>" + Repeated("<\xEF\xBB\xBF"
                           "a\n>",
                           260));
    Write("settings", "attributes.xml", "<s><k" + ManyAttributes("a", 130) + ">v</k></s>");
    Write("animation", "deep.xml",
          "<s><img/><framelist><frame/></framelist><timeline>" + Repeated("<keyframe>", 260) +
              "</timeline></s>");
    Write("animation", "attributes.xml",
          "<s><img/><framelist><frame" + ManyAttributes("n", 130) + "/></framelist></s>");
    std::string jumps;
    for (int i = 0; i < 24; ++i)
        jumps += "<keyframe name=\"k" + std::to_string(i) + "\" jumpto=\"none" + std::to_string(i) + "\"/>";
    Write("animation", "missing-labels.xml",
          "<s><img/><framelist><frame w=\"2\" h=\"2\"/></framelist><timeline>" + jumps + "</timeline></s>");
    Write("collada", "deep.dae", "<COLLADA>" + Repeated("<node>", 260) + "</COLLADA>");
    Write("collada", "attributes.dae", "<COLLADA><asset" + ManyAttributes("a", 33) + "/></COLLADA>");
    Write("metrics", "quotes.txt",
          "begin-session\tS\nadd-state\tlevel\nend-S\t\nlevel\t" + std::string(200, '"') + "\n~2\n");
    Write("metrics", "specs-attributes.txt", "!<specs" + ManyAttributes("a", 130) + "/>\n");
}

// Delimiters left open again and again, whose readers once searched on to
// the end from each: a cell of character references never closed, texts
// of tags never closed, and a geometry of many lists instanced many times,
// directly and through a skin (each instance copied every list before the
// budget was asked).
void OpenDelimiterSeeds() {
    Write("stringtable", "regression-open-references.zxml",
          Compressed(Sheet({{"HELLO", Repeated("&#", 20000)}, {"NESTED", Repeated("&#x", 10000)}})));
    Write("markup", "regression-open-tags.txt", std::string("\x50\x00", 2) + Repeated("<", 4000));
    Write("markup", "regression-open-font-tags.txt", std::string("\x50\x00", 2) + Repeated("<font ", 1000));

    namespace dae = ZB50::testing::collada;
    Write("collada", "regression-instances-of-many-lists.dae", dae::RepeatedInstancesDocument(64, 200, 1));
    std::string lists;
    for (int i = 0; i < 64; ++i)
        lists += dae::Primitive("triangles", 1, dae::Input("VERTEX", "g-vtx", 0), "0 1 2");
    const std::string sources = dae::NameSource("ctl-joints", "hip", 1) +
                                dae::MatrixSource("ctl-binds", {ZB50::TMat4()}) +
                                dae::Source("ctl-weights", "1", 1, "W");
    Write("collada", "regression-skin-instances-of-many-lists.dae",
          dae::Document(dae::Library(dae::Geometry("g", dae::Source("pos", dae::kSquare, 4, "XYZ"), lists)) +
                        "<library_controllers>" +
                        dae::Controller("ctl", "g", sources, 4, "1 1 1 1", "0 0 0 0 0 0 0 0") +
                        "</library_controllers>" +
                        dae::VisualScenes(dae::VisualScene(
                            "S", dae::Node("hip", "hip", "") +
                                     dae::Node("body", "",
                                               Repeated("<instance_controller url=\"#ctl\"><skeleton>#hip"
                                                        "</skeleton></instance_controller>",
                                                        200)))) +
                        dae::SceneOf("S")));
}

} // namespace

// Faces that name what is no font file: folders (whose size by seeking was
// 2 GB), a device, and one large file (the target itself) under spellings a
// lexical normalisation keeps apart, each once read whole.
void FaceFileSeeds() {
    std::string folders = std::string("\x50\x00", 2);
    for (const char* face : {"::/usr", "::.", "::/proc/self/root/usr/", "::/dev/zero"})
        folders += std::string("<font face=\"") + face + "\">x</font>";
    Write("markup", "regression-faces-no-file.txt", folders);
    std::string spellings = std::string("\x50\x00", 2);
    std::string root;
    for (int i = 0; i < 8; ++i) {
        spellings += "<font face=\"::" + root + "/proc/self/exe\">x</font>";
        root += i % 2 ? "/proc/self/root" : "/proc/thread-self/root";
    }
    Write("markup", "regression-one-file-many-spellings.txt", spellings);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];
    Settings();
    Manifest();
    Strings();
    Packs();
    Fonts();
    Markup();
    Images();
    Jpeg2000Colours();
    LargestImages();
    DecoderWork();
    Animations();
    Sounds();
    Movies();
    Prefs();
    HostilePrefs();
    AssetLists();
    Metrics();
    Scenes();
    Models();
    ModelAmplification();
    Y3dAmplification();
    QuadraticModelSeeds();
    AmplifiedSeeds();
    SharedWorkSeeds();
    SetupsAndMovieClocks();
    XmlLimits();
    OpenDelimiterSeeds();
    FaceFileSeeds();
    return 0;
}
