/*
 * Checks the platform adapter's versions, folders, time, random numbers and maths, and what it
 * answers when there is no engine platform. The fixture's tests share the adapter from
 * hxPlatformGet and touch global engine state, so the timer source is put back after each test and
 * the random test seeds the generator itself. File tests work in a temporary folder of their own.
 * A separate test puts the string table adapter over a table parsed from a small XML sheet.
 */
#include "engine/platform/clock.h"
#include "engine/platform/random.h"
#include "helix/hxcplatformqf.h"
#include "helix/hxcstringtableqf.h"
#include "helix/hxgetters.h"
#include "tests/support/uitestkit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;
using namespace ZB50;

namespace {

// A fresh folder per test.
class PlatformAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps runs that share the system's temporary folder apart.
        dir = fs::temp_directory_path() / ("zb_hxplatform_" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code given, a failed removal does not throw out of the teardown.
        fs::remove_all(dir, ec);
        // The time test installs a lambda that refers to a local variable, so it must be replaced
        // before a later test reads the clock.
        SetEngineTimerSource({});
    }
    // Plain text is appended, not joined as a path, so each test chooses its own separators and
    // has to begin with one.
    hxStr Path(const std::string& relative) const { return hxStr((dir.string() + relative).c_str()); }

    fs::path dir;
    hxIPlatform& platform = *hxPlatformGet();
};

} // namespace

TEST_F(PlatformAdapterTest, VersionShowsThreeParts) {
    EXPECT_EQ(platform.versionGet(), hxStr("1.0.0"));
    // Everything from the fourth part on is cut, so 10.20.30.40.50 shows as 10.20.30, while three
    // parts or an empty text stay as they are.
    const struct {
        const char* full;
        const char* shown;
    } cases[] = {{"1.2.3.4", "1.2.3"}, {"1.0.0", "1.0.0"}, {"10.20.30.40.50", "10.20.30"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionWithoutRevision(c.full), hxStr(c.shown)) << c.full;
}

TEST_F(PlatformAdapterTest, FolderCreationMakesEveryMissingLevel) {
    // Backslashes and '/' both separate; one level is not ASCII.
    const hxStr path = Path("\\a\\d\xc3\xa9j\xc3\xa0/c");
    EXPECT_FALSE(platform.directoryExists(path));
    platform.directoryCreate(path);
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "d\xc3\xa9j\xc3\xa0"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "d\xc3\xa9j\xc3\xa0" / "c"));
    EXPECT_TRUE(platform.directoryExists(path));
    EXPECT_TRUE(platform.directoryExists(Path("\\a\\d\xc3\xa9j\xc3\xa0\\")));
    // Again: nothing to do, nothing breaks.
    platform.directoryCreate(path);
    EXPECT_TRUE(platform.directoryExists(path));
}

TEST_F(PlatformAdapterTest, FilesAndFoldersExistButOnlyFoldersAreFolders) {
    fs::create_directories(dir / "\xc3\xbc");
    std::ofstream(dir / "\xc3\xbc" / "f.txt") << "x";
    EXPECT_TRUE(platform.fileExists(Path("/\xc3\xbc/f.txt")));
    // fileExists is true for a folder as well, so a caller that needs a plain file must also ask
    // directoryExists.
    EXPECT_TRUE(platform.fileExists(Path("\\\xc3\xbc")));
    EXPECT_FALSE(platform.fileExists(Path("/missing")));
    EXPECT_FALSE(platform.directoryExists(Path("/\xc3\xbc\\f.txt")));
    EXPECT_TRUE(platform.directoryExists(Path("/\xc3\xbc")));
    EXPECT_FALSE(platform.fileExists(""));
}

TEST_F(PlatformAdapterTest, TimeFollowsTheEngineTimer) {
    uint32_t now = 4000000000u;
    SetEngineTimerSource([&now] { return now; });
    EXPECT_EQ(platform.timeGet(), 4000000000u);
    now += 400000000u; // wraps
    // Both sides wrap at 32 bits: 4400000000 - 4294967296 = 105032704.
    EXPECT_EQ(platform.timeGet(), 4000000000u + 400000000u);
}

TEST_F(PlatformAdapterTest, RandomNumbersComeFromTheEngineGenerator) {
    // The two numbers below are the first outputs of the 32-bit Mersenne Twister for this seed, so
    // both the algorithm and the order of drawing are fixed.
    EngineRandom().Seed(5489);
    EXPECT_EQ(platform.randomGet(), 3499211612u);
    EXPECT_EQ(platform.randomGet(), 581869302u);
}

TEST_F(PlatformAdapterTest, MathsIsComputedInDoublePrecision) {
    EXPECT_FLOAT_EQ(platform.pow(2.0f, 10.0f), 1024.0f);
    EXPECT_FLOAT_EQ(platform.sqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(platform.sin(1.0f), static_cast<float>(std::sin(1.0)));
    EXPECT_FLOAT_EQ(platform.cos(1.0f), static_cast<float>(std::cos(1.0)));
    EXPECT_FLOAT_EQ(platform.exp(1.0f), static_cast<float>(std::exp(1.0)));
}

TEST_F(PlatformAdapterTest, WithoutAnEnginePlatformTheDisplayAnswersNothing) {
    // The start values differ from the expected ones, which proves that the call writes all three
    // outputs.
    int32_t width = 7, height = 7;
    bool full = true;
    platform.screenInfoGet(&width, &height, &full);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(full);
    EXPECT_FALSE(platform.fullscreenGet());
    // A string table over nothing has every label missing.
    auto table = platform.stringTableGet();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->stringGet("HELLO"), table->missingTextGet());
}

TEST(StringTableAdapterTest, MissingLabelsGiveTheMissingTextWithoutALogLine) {
    uitest::LogCapture log;
    // The first cell of a row is the label and the second its text.
    const std::string sheet = "<Workbook><Table><Row><Cell><Data ss:Type=\"String\">HELLO</Data></Cell>"
                              "<Cell><Data ss:Type=\"String\">Hello</Data></Cell></Row></Table></Workbook>";
    TStringTable table;
    ASSERT_TRUE(table.LoadBytes(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(), "s.xml"));
    hxCStringTableQF adapter(&table);
    EXPECT_EQ(adapter.stringGet("HELLO"), hxStr("Hello"));
    EXPECT_EQ(adapter.stringGet("GONE"), hxStr("#####"));
    EXPECT_EQ(adapter.missingTextGet(), hxStr("#####"));
    EXPECT_FALSE(log.Contains("GONE"));
}
