#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/ui/defaultfont.h"
#include "engine/ui/vecfont.h"
#include "tests/engine/ui/vecfonttestutil.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/logcapture.h"
#include "tests/support/vfstestutil.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

namespace ZB50 {
namespace {

using test::BuildFont;
using test::GlyphSpec;
using test::LogCapture;
using test::ProgramBuilder;

// Serves font files from memory and counts the requests.
class FakeFiles {
public:
    FakeFiles() {
        FreeVectorFonts();
        SetFontFileReader([this](const TString& name, std::vector<std::uint8_t>& bytes) {
            ++requests[name.c_str()];
            auto found = files.find(name.c_str());
            if (found == files.end()) return false;
            bytes = found->second;
            return true;
        });
    }
    ~FakeFiles() {
        SetFontFileReader(nullptr);
        FreeVectorFonts();
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, int> requests;
};

GlyphSpec Glyph(std::uint32_t code, float minY, float maxY) {
    GlyphSpec g;
    g.code = code;
    g.minX = 0;
    g.maxX = 8;
    g.minY = minY;
    g.maxY = maxY;
    g.advance = 9;
    g.program = ProgramBuilder().Fill().Rect(0, minY, 8, maxY).End().bytes;
    return g;
}

TEST(VecFontTest, BuiltInFontIsWholeAndMatchesTheAsset) {
    std::vector<std::uint8_t> image(kDefaultFontImage, kDefaultFontImage + kDefaultFontSize);
    TVecFont font(image, "__DEFAULT");
    ASSERT_GT(font.GetCount(), 300);
    for (std::uint32_t code = 0x20; code <= 0x7E; ++code)
        EXPECT_GE(font.FindGlyph(code), 0) << code;
    for (std::uint32_t code : {0xE9u, 0xFFu, 0x20ACu, 0x2122u, 0x2026u})
        EXPECT_GE(font.FindGlyph(code), 0) << code;
    EXPECT_EQ(font.FindGlyph(0x1F), -1);
    EXPECT_EQ(font.FindGlyph(0xA0), -1); // not among the carried ranges
    EXPECT_GT(font.GetAscent(), 0.0f);
    EXPECT_GT(font.GetDescent(), 0.0f);
    EXPECT_GT(font.GetAdvance(font.FindGlyph('W')), font.GetAdvance(font.FindGlyph('i')));
    EXPECT_EQ(font.GetOutline(font.FindGlyph(' ')).bytes[0], 8) << "the space draws nothing";

    // The asset file holds the same bytes as the compiled-in image.
    std::ifstream f(
        (std::filesystem::path(ZB_TEST_DATA) / "../../assets/fonts/default.mvec").lexically_normal(),
        std::ios::binary);
    std::vector<std::uint8_t> asset((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(asset, image);
}

TEST(VecFontTest, WrongMagicGivesAnEmptyFontQuietly) {
    LogCapture log;
    for (const char* magic : {"MVC3", "mvc4", "MV"}) {
        std::vector<std::uint8_t> image = BuildFont({Glyph('A', -10, 0)});
        std::memcpy(image.data(), magic, std::strlen(magic));
        if (std::strlen(magic) < 4) image.resize(2);
        TVecFont font(image, "bad");
        EXPECT_EQ(font.GetCount(), 0) << magic;
        EXPECT_EQ(font.FindGlyph('A'), -1) << magic;
        EXPECT_FALSE(font.GetOutline(0)) << magic;
    }
    TVecFont none({});
    EXPECT_EQ(none.FindGlyph(0), -1);
    EXPECT_EQ(log.Text(), "");
}

TEST(VecFontTest, DamagedFilesAreRefusedWithALogLine) {
    const std::vector<std::uint8_t> good = BuildFont({Glyph('A', -10, 0), Glyph('W', -12, 0)});
    const std::size_t table = 12 + 18 * 2;
    auto setOffset = [](std::vector<std::uint8_t> image, int glyph, std::uint32_t offset) {
        std::size_t at = 12 + 18 * glyph + 14;
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        return image;
    };
    auto withCount = [&](std::uint16_t count) {
        std::vector<std::uint8_t> image = good;
        image[4] = static_cast<std::uint8_t>(count & 0xFF);
        image[5] = static_cast<std::uint8_t>(count >> 8);
        return image;
    };
    auto truncated = [&](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + size);
    };
    auto patched = [&](std::size_t at, std::uint8_t byte) {
        std::vector<std::uint8_t> image = good;
        image[at] = byte;
        return image;
    };
    auto withLines = [](int lines) {
        GlyphSpec g = Glyph('A', -10, 0);
        ProgramBuilder program;
        program.Fill().Move(0, 0);
        for (int i = 0; i < lines; ++i)
            program.Line(static_cast<float>(i % 2), -10);
        g.program = program.End().bytes;
        return BuildFont({g, Glyph('W', -12, 0)});
    };
    // The first program starts right after the table: fill, move, four lines of
    // the rectangle, then the end opcode.
    const std::size_t firstEnd = table + 2 + 5 + 5 * 4;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    } cases[] = {
        {"header cut short", truncated(8)},
        {"table cut short", truncated(table - 1)},
        {"more glyphs than bytes", withCount(60000)},
        {"offset past the end", setOffset(good, 1, static_cast<std::uint32_t>(good.size()))},
        {"offset far past the end", setOffset(good, 0, 0xFFFFFFF0u)},
        {"offset into the table", setOffset(good, 0, 14)},
        {"program cut short", truncated(good.size() - 3)},
        {"program without its end", patched(good.size() - 1, 5)},
        {"unknown opcode", patched(firstEnd, 0x42)},
        {"outline of too many lines", withLines(kMaxOutlineSegments + 1)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TVecFont font(c.image, "broken.mvec");
        EXPECT_EQ(font.GetCount(), 0) << c.what;
        EXPECT_EQ(font.FindGlyph('A'), -1) << c.what;
        EXPECT_FALSE(font.GetOutline(0)) << c.what;
        EXPECT_NE(log.Text().find("ERROR: Vector font broken.mvec"), std::string::npos) << c.what;
    }
    TVecFont fine(good, "good");
    EXPECT_EQ(fine.GetCount(), 2);
    TVecFont longest(withLines(kMaxOutlineSegments), "longest");
    EXPECT_EQ(longest.GetCount(), 2) << "an outline at the limit loads";
    LogCapture log;
    TVecFont(withLines(kMaxOutlineSegments + 1), "long.mvec");
    EXPECT_NE(log.Text().find(
                  "ERROR: Vector font long.mvec: the outline of glyph 0 has more than 2048 lines and curves"),
              std::string::npos)
        << log.Text();
}

// Glyphs may share an outline or start inside another's; each start is
// checked as a program of its own, however many glyphs lead into it.
TEST(VecFontTest, SharedAndNestedOutlinesAreCheckedFromEachStart) {
    std::vector<GlyphSpec> glyphs(40, Glyph('A', -10, 0));
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i].code = static_cast<std::uint32_t>('A' + i);
    ProgramBuilder lines;
    lines.Fill().Move(0, 0);
    for (int i = 0; i < 60; ++i)
        lines.Line(static_cast<float>(i % 2), -10);
    glyphs[0].program = lines.End().bytes;
    std::vector<std::uint8_t> image = BuildFont(glyphs);
    const std::uint32_t program = 12 + 18 * 40;
    auto point = [&](std::vector<std::uint8_t>& bytes, std::size_t glyph, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i)
            bytes[12 + 18 * glyph + 14 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    };
    // Half share the whole outline, half start at one of its lines.
    for (std::size_t g = 1; g < glyphs.size(); ++g)
        point(image, g, g % 2 ? program : program + 7 + 5 * static_cast<std::uint32_t>(g));
    TVecFont font(image, "shared");
    ASSERT_EQ(font.GetCount(), 40);
    EXPECT_EQ(font.GetOutline(1).bytes, font.GetOutline(0).bytes);
    EXPECT_EQ(font.GetOutline(2).bytes[0], 5) << "a line opcode";

    // A start inside an operand reads the bytes from there as opcodes: here a
    // coordinate byte that is no opcode, so the font is refused.
    point(image, 39, program + 8);
    LogCapture log;
    TVecFont odd(image, "odd.mvec");
    EXPECT_EQ(odd.GetCount(), 0);
    EXPECT_NE(log.Text().find("ERROR: Vector font odd.mvec: the outline of glyph 39 is damaged"),
              std::string::npos)
        << log.Text();
}

TEST(VecFontTest, MetricsAndAccessors) {
    std::vector<GlyphSpec> glyphs = {Glyph('A', -10, 0), Glyph('W', -12, 0), Glyph('_', -1, 6),
                                     Glyph('g', -7, 3), Glyph(0xC9, -15, 0)};
    TVecFont font(BuildFont(glyphs), "metrics");
    ASSERT_EQ(font.GetCount(), 5);
    EXPECT_FLOAT_EQ(font.GetAscent(), 12.0f);
    EXPECT_FLOAT_EQ(font.GetDescent(), 3.0f) << "the underscore's depth does not count";
    const float lineBox = 15.0f / 0.8f;
    EXPECT_FLOAT_EQ(font.GetMargin(true), 0.15f * lineBox);
    EXPECT_FLOAT_EQ(font.GetMargin(false), 0.05f * lineBox);
    EXPECT_FLOAT_EQ(GetGlyphBoxFraction(), 0.8f);

    int a = font.FindGlyph('A');
    EXPECT_FLOAT_EQ(font.GetMaxX(a), 8.0f);
    EXPECT_FLOAT_EQ(font.GetAdvance(a), 9.0f);
    EXPECT_EQ(font.GetGlyphScale(a), 1.0f);
    // 15 units above the baseline against 12 + the top margin of the box.
    int tall = font.FindGlyph(0xC9);
    EXPECT_FLOAT_EQ(font.GetGlyphScale(tall), (12.0f + 0.15f * lineBox) / 15.0f);
    EXPECT_LT(font.GetGlyphScale(tall), 1.0f);

    for (int bad : {-1, font.GetCount()}) {
        EXPECT_EQ(font.GetMinX(bad), 0.0f);
        EXPECT_EQ(font.GetMaxX(bad), 0.0f);
        EXPECT_EQ(font.GetAdvance(bad), 0.0f);
        EXPECT_EQ(font.GetGlyphScale(bad), 1.0f);
        EXPECT_FALSE(font.GetOutline(bad));
    }
}

TEST(VecFontTest, AscentWithoutAWAndAZeroHeightBox) {
    TVecFont noW(BuildFont({Glyph('A', -10, 0), Glyph('b', -11, 0), Glyph(0x100, -20, 0)}), "noW");
    EXPECT_FLOAT_EQ(noW.GetAscent(), 11.0f) << "the tallest ASCII glyph stands in";

    // Nothing in ASCII reaches above or below the baseline: ascent, descent and
    // margins are all 0, and a tall glyph elsewhere keeps a finite scale.
    TVecFont flat(BuildFont({Glyph('-', 0, 0), Glyph(0x2014, -20, 5)}), "flat");
    ASSERT_EQ(flat.GetCount(), 2);
    EXPECT_EQ(flat.GetAscent(), 0.0f);
    EXPECT_EQ(flat.GetDescent(), 0.0f);
    EXPECT_EQ(flat.GetGlyphScale(1), 1.0f);
}

TEST(VecFontTest, LookupIsABinarySearchOverAscendingCodes) {
    std::vector<GlyphSpec> glyphs;
    for (std::uint32_t code : {0x20u, 0x41u, 0x57u, 0xFFu, 0x2026u, 0x10000u, 0xFFFFFFFFu})
        glyphs.push_back(Glyph(code, -5, 0));
    TVecFont font(BuildFont(glyphs), "codes");
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        EXPECT_EQ(font.FindGlyph(glyphs[i].code), static_cast<int>(i));
    for (std::uint32_t missing : {0u, 0x21u, 0x2025u, 0xFFFFFFFEu})
        EXPECT_EQ(font.FindGlyph(missing), -1);
}

TEST(VecFontTest, CacheLoadsOnceAndFallsBack) {
    FakeFiles files;
    LogCapture log;
    files.files["fonts/title.mvec"] = BuildFont({Glyph('A', -10, 0), Glyph('W', -12, 0)});

    TVecFont* builtIn = GetVectorFont("__DEFAULT");
    ASSERT_NE(builtIn, nullptr);
    EXPECT_GT(builtIn->GetCount(), 300);
    EXPECT_TRUE(files.requests.empty()) << "the built-in font touches no file";

    TVecFont* title = GetVectorFont("fonts/title.mvec");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetCount(), 2);
    EXPECT_EQ(GetVectorFont("fonts/title.mvec"), title);
    EXPECT_EQ(files.requests["fonts/title.mvec"], 1);

    // A missing name falls back to "fonts/default.mvec", then to the built-in
    // image, and is never looked for again.
    TVecFont* missing = GetVectorFont("fonts/missing.mvec");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing, builtIn) << "one built-in font for every use";
    EXPECT_EQ(GetVectorFont("fonts/missing.mvec"), missing);
    EXPECT_EQ(files.requests["fonts/missing.mvec"], 1);
    EXPECT_EQ(files.requests["fonts/default.mvec"], 1);
    EXPECT_EQ(log.Text().find("Font not found"), std::string::npos);
}

// Markup names a face at every run: names that are no font file, however
// many, share one fallback font, read once, and each is logged once.
TEST(VecFontTest, NamesWithoutAFileShareTheFallbackFont) {
    for (bool assetDefault : {true, false}) {
        SCOPED_TRACE(assetDefault ? "fonts/default.mvec" : "built-in");
        FakeFiles files;
        LogCapture log;
        if (assetDefault) files.files["fonts/default.mvec"] = BuildFont({Glyph('W', -12, 0)});
        files.files["fonts/title.mvec"] = BuildFont({Glyph('A', -10, 0), Glyph('W', -12, 0)});
        TVecFont* const fallback = GetVectorFont(assetDefault ? "fonts/default.mvec" : "__DEFAULT");
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->GetCount() == 1, assetDefault) << "the asset default comes before the built-in";
        constexpr int kNames = 500;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kNames; ++i) {
                const std::string name = "f" + std::to_string(i);
                ASSERT_EQ(GetVectorFont(name.c_str()), fallback) << name;
                EXPECT_EQ(files.requests[name], 1) << name;
            }
        EXPECT_EQ(files.requests["fonts/default.mvec"], 1) << "the default is looked for once";
        EXPECT_NE(GetVectorFont("fonts/title.mvec"), fallback) << "a real file keeps its own font";

        const std::string text = log.Text();
        const std::string line = "not found: drawn with the default font";
        std::size_t lines = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, std::size_t(kNames));
        EXPECT_NE(text.find("Font f7 not found: drawn with the default font"), std::string::npos);
    }
}

TEST(VecFontTest, DamagedFileInTheCacheIsAnEmptyFont) {
    FakeFiles files;
    LogCapture log;
    std::vector<std::uint8_t> image = BuildFont({Glyph('W', -12, 0)});
    image.resize(image.size() - 4);
    files.files["fonts/cut.mvec"] = image;
    TVecFont* font = GetVectorFont("fonts/cut.mvec");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetCount(), 0);
    EXPECT_NE(log.Text().find("fonts/cut.mvec"), std::string::npos);
}

// The default reader goes through the virtual file system: loose asset files
// by virtual name, "fonts/default.mvec" from the assets as the fallback.
class VecFontFileTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        FreeVectorFonts();
    }
    void TearDown() override {
        FreeVectorFonts();
        FileLayerTest::TearDown();
    }
    static std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }
};

TEST_F(VecFontFileTest, FontsLoadThroughTheVirtualFileSystem) {
    vfstest::WriteBytes("assets/fonts/title.mvec",
                        Bytes(BuildFont({Glyph('A', -10, 0), Glyph('W', -12, 0)})));
    vfstest::WriteBytes("assets/fonts/default.mvec", Bytes(BuildFont({Glyph('W', -9, 0)})));
    std::vector<std::uint8_t> cut = BuildFont({Glyph('W', -12, 0)});
    cut.resize(cut.size() - 2);
    vfstest::WriteBytes("assets/fonts/cut.mvec", Bytes(cut));
    InitFileSystem();

    TVecFont* title = GetVectorFont("fonts/title.mvec");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetCount(), 2);
    TVecFont* missing = GetVectorFont("fonts/missing.mvec");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetCount(), 1) << "served by fonts/default.mvec";
    EXPECT_FLOAT_EQ(missing->GetAscent(), 9.0f);
    TVecFont* damaged = GetVectorFont("fonts/cut.mvec");
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->GetCount(), 0);
    EXPECT_NE(vfstest::ReadBytes(root / "log" / "logfile.txt").find("ERROR: Vector font fonts/cut.mvec"),
              std::string::npos);

    // Every name that leads to one file shares its font; every name that
    // leads to none shares the default.
    for (const char* name : {"FONTS/Title.MVEC", "assets/fonts/title.mvec", "assets/assets/Fonts/title.mvec"})
        EXPECT_EQ(GetVectorFont(name), title) << name;
    EXPECT_EQ(GetVectorFont("fonts/default.mvec"), missing);
    EXPECT_EQ(GetVectorFont("fonts/other.mvec"), missing);
}

// Names are virtual file names, and the file layer reaches folders, devices
// and pipes as well: a face naming one is refused with one line and drawn with
// the default font, never read (a folder's "size" by seeking is 2 GB, a pipe
// without a writer never opens).
TEST_F(VecFontFileTest, FacesThatAreNoFileAreRefusedWithOneLine) {
    UseDataFolders();
    vfstest::WriteBytes("assets/fonts/default.mvec", Bytes(BuildFont({Glyph('W', -9, 0)})));
    vfstest::WriteBytes(common / "fonts" / "own.mvec", Bytes(BuildFont({Glyph('W', -12, 0)})));
    ASSERT_EQ(mkfifo((root / "pipe.mvec").c_str(), 0600), 0);
    InitFileSystem();
    TVecFont* const fallback = GetVectorFont("fonts/default.mvec");
    ASSERT_NE(fallback, nullptr);
    ASSERT_EQ(fallback->GetCount(), 1);

    const std::string absolute = "::" + root.string();
    for (const std::string& face :
         {std::string("::/usr"), std::string("::."), std::string("::/proc/self/root/usr"), absolute,
          std::string("user:"), std::string("user:."), std::string("common:"), std::string("common:."),
          std::string("common:fonts"), std::string("common:./fonts/"), std::string("::/dev/zero"),
          std::string("::/dev/null"), std::string("::pipe.mvec"), absolute + "/pipe.mvec"}) {
        SCOPED_TRACE(face);
        const std::size_t logStart = LogText().size();
        EXPECT_EQ(GetVectorFont(face.c_str()), fallback);
        EXPECT_EQ(GetVectorFont(face.c_str()), fallback);
        const std::string log = LogText().substr(logStart);
        const std::string line = "Font " + face + " refused: it is a folder, device or pipe, not a file";
        const std::size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("Font ", at + 1), std::string::npos) << "one line: " << log;
    }
    // The feature stays: a regular file in a data folder is a face.
    TVecFont* own = GetVectorFont("common:fonts/own.mvec");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, fallback);
    EXPECT_FLOAT_EQ(own->GetAscent(), 12.0f);
}

// One file under any spelling is one font, read once: the cache knows the
// file by what it is, not by its name.
TEST_F(VecFontFileTest, OneFileUnderEverySpellingIsOneFontReadOnce) {
    vfstest::WriteBytes("assets/fonts/title.mvec", Bytes(BuildFont({Glyph('A', -10, 0), Glyph('W', -12, 0)})));
    std::filesystem::create_directories("links");
    std::filesystem::create_symlink(root / "assets" / "fonts" / "title.mvec", root / "links" / "title.mvec");
    std::filesystem::create_directory_symlink(root / "assets", root / "links" / "assets");
    InitFileSystem();
    TVecFont* title = GetVectorFont("fonts/title.mvec");
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->GetCount(), 2);
    // Rewritten in place: a spelling that read the file again would see this.
    vfstest::WriteBytes("assets/fonts/title.mvec", Bytes(BuildFont({Glyph('W', -5, 0)})));

    const std::string absolute = root.string() + "/assets/fonts/title.mvec";
    for (const std::string& name :
         {std::string("FONTS/Title.MVEC"), std::string("assets/fonts/title.mvec"),
          std::string("::assets/fonts/title.mvec"), std::string("::./assets//fonts/title.mvec"),
          std::string("::assets/fonts/../fonts/title.mvec"), "::" + absolute, "::/proc/self/root" + absolute,
          "::/proc/self/root/proc/self/root" + absolute, std::string("::/proc/self/cwd/assets/fonts/title.mvec"),
          std::string("::links/title.mvec"), std::string("::links/assets/fonts/title.mvec"),
          std::string("::links/assets/../assets/fonts/title.mvec")})
        EXPECT_EQ(GetVectorFont(name.c_str()), title) << name;
}

// A file without the font magic makes an empty font from its header alone,
// however large (a system library named as a face); a file with the magic
// larger than any font is refused before anything is allocated for it.
TEST_F(VecFontFileTest, LargeFilesCostTheirHeaderOrARefusal) {
    if (!test::AllocationPeak::Available()) GTEST_SKIP() << "counts allocations in the sanitized build only";
    constexpr std::uintmax_t kLarge = std::uintmax_t(kMaxFontFileBytes) * 4;
    vfstest::WriteBytes("library.so", "\x7f" "ELF");
    std::filesystem::resize_file("library.so", kLarge); // sparse: costs the disk nothing
    vfstest::WriteBytes("huge.mvec", "MVC4");
    std::filesystem::resize_file("huge.mvec", std::uintmax_t(kMaxFontFileBytes) + 1);
    vfstest::WriteBytes("assets/fonts/default.mvec", Bytes(BuildFont({Glyph('W', -9, 0)})));
    InitFileSystem();
    TVecFont* const fallback = GetVectorFont("fonts/default.mvec");
    test::AllocationPeak peak;
    TVecFont* library = GetVectorFont("::library.so");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetCount(), 0);
    EXPECT_EQ(GetVectorFont(("::" + root.string() + "/library.so").c_str()), library);
    EXPECT_EQ(GetVectorFont("::huge.mvec"), fallback);
    EXPECT_LT(peak.Peak(), std::size_t(1) << 20);
    EXPECT_NE(LogText().find("Font ::huge.mvec refused: it is larger than the largest font"), std::string::npos);
}

// The table of names is bounded: past its count a name is looked up afresh
// (its file still read once) and logs nothing, with one line to say so.
TEST(VecFontTest, TheNameTableIsBounded) {
    FakeFiles files;
    LogCapture log;
    files.files["fonts/title.mvec"] = BuildFont({Glyph('W', -12, 0)});
    TVecFont* const fallback = GetVectorFont("__DEFAULT");
    TVecFont* const title = GetVectorFont("fonts/title.mvec");
    constexpr int kNames = static_cast<int>(kMaxFontNames) * 2;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kNames; ++i)
            ASSERT_EQ(GetVectorFont(("f" + std::to_string(i)).c_str()), fallback) << i;
    EXPECT_EQ(GetVectorFont("fonts/title.mvec"), title);
    EXPECT_EQ(files.requests["fonts/title.mvec"], 1);
    EXPECT_EQ(files.requests["f0"], 1) << "remembered while the table had room";
    EXPECT_EQ(files.requests["f" + std::to_string(kNames - 1)], 2) << "looked up each time after";
    EXPECT_EQ(GetVectorFont("f0"), fallback);

    const std::string text = log.Text();
    std::size_t lines = 0;
    for (std::size_t at = text.find("not found"); at != std::string::npos; at = text.find("not found", at + 1))
        ++lines;
    EXPECT_LE(lines, kMaxFontNames);
    const std::string full = "more than " + std::to_string(kMaxFontNames) + " font names";
    const std::size_t at = text.find(full);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(full, at + 1), std::string::npos) << "said once";
}

} // namespace
} // namespace ZB50
