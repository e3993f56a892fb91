// Writes the fuzz targets' seed corpora with the tests' own fixture builders:
//   build/fuzz/tests/fuzz/make_seeds tests/fuzz/corpus
// (scripts/fuzz.sh --seeds runs it). Each seed stays a few hundred bytes.

#include "tests/engine/graphics/animfixtures.h"
#include "tests/engine/graphics/imagefixtures.h"
#include "tests/engine/ui/vecfonttestutil.h"
#include "tools/qfpack/packwriter.h"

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
    Write("markup", "tags.txt",
          std::string(
              "\x50\x00<font size=\"30\" color=\"ff000080\">Big</font> <b>bold</b> <i>it</i><br pad=\"4\">"
              "<center><a id=\"ok\" color='00ff00'>link</a></center><u>under</u><cursor><tab pos=\"9\">"
              "<outline track=\"wide\" size=\"3\">out</outline> \\<esc\\> extra\xC2\xADordinary"));
    Write("markup", "nowrap.txt", std::string("\x10\x10<right>a long line that never wraps</right>\nnext"));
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
    // Texture loads: option text, image, mask (see textureload_fuzz.cpp).
    auto textureSeed = [](const std::string& options, const Bytes& image, const Bytes& mask) {
        Bytes seed = {static_cast<uint8_t>(options.size()), static_cast<uint8_t>(image.size() & 0xFF),
                      static_cast<uint8_t>(image.size() >> 8)};
        seed.insert(seed.end(), options.begin(), options.end());
        seed.insert(seed.end(), image.begin(), image.end());
        seed.insert(seed.end(), mask.begin(), mask.end());
        return seed;
    };
    Write("textureload", "mask.bin", textureSeed("mask=m.png,mipmap", MakePng(rgb), MakePng(palette)));
    Write("textureload", "options.bin", textureSeed("noalpha,slow,norotate", MakePng(palette), Bytes()));

    Bytes samples(8 * 8 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 5);
    Write("jpeg", "rgb.jpg", MakeJpeg(8, 8, 3, samples, 80));
    Write("jpeg", "progressive.jpg", MakeJpeg(8, 8, 3, samples, 60, true));
    Bytes grey(samples.begin(), samples.begin() + 64);
    Write("jpeg", "grey.jpg", MakeJpeg(8, 8, 1, grey, 80));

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

void Animations() {
    Write("animation", "walker.xml", ZB50::test::WalkerXml());
    Write("animation", "default.xml",
          std::string("<s><img name=\"a.png\"/><framelist><frame w=\"2\" h=\"2\"/><frame/></framelist></s>"));
    Write("animation", "v1.anm", ZB50::test::AnmBytes(ZB50::test::SampleAnm(1)));
    ZB50::test::AnmModel scripted = ZB50::test::SampleAnm(2);
    scripted.script = "Gosub('walk')";
    Write("animation", "v2.anm", ZB50::test::AnmBytes(scripted));
}

} // namespace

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
    Animations();
    return 0;
}
