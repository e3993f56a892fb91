/*
 * Checks the rules for handing variables to a Flash movie, accepting a player version and reading
 * movie variables back, then what callers get when no Flash control exists. The first three tests
 * feed literals to free functions, so they need no host. The last two cover the same missing
 * control from both sides: directly on a host object, and through the Lua movie functions, whose
 * services object creates the real host in place of a fake.
 */
#include "engine/platform/stringtable.h"
#include "engine/telemetry/flashhost.h"
#include "engine/ui/scriptservices.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;

// A string table saved as a spreadsheet, one row per label.
const char kFlashAndOther[] = R"(<Workbook><Table>
<Row><Cell><Data>FLASH_score</Data></Cell><Cell><Data>Score: 10 &amp; more</Data></Cell></Row>
<Row><Cell><Data>FLASH_title</Data></Cell><Cell><Data>A/B=C</Data></Cell></Row>
<Row><Cell><Data>flash01_02</Data></Cell><Cell><Data>numbered</Data></Cell></Row>
<Row><Cell><Data>other</Data></Cell><Cell><Data>not for Flash</Data></Cell></Row>
</Table></Workbook>)";
// "flashy" is the near miss here: it starts with "flash" but no digit follows, so it must not
// reach the result.
const char kNumberedOnly[] = R"(<Workbook><Table>
<Row><Cell><Data>flash01_02</Data></Cell><Cell><Data>one two</Data></Cell></Row>
<Row><Cell><Data>flash3</Data></Cell><Cell><Data>three?</Data></Cell></Row>
<Row><Cell><Data>flashy</Data></Cell><Cell><Data>not numbered</Data></Cell></Row>
</Table></Workbook>)";
const char kNoFlash[] = R"(<Workbook><Table>
<Row><Cell><Data>title</Data></Cell><Cell><Data>Game</Data></Cell></Row>
</Table></Workbook>)";

// Values are decoded from XML before they are encoded for the movie: "10 &amp;amp; more" is read
// as "10 & more" and comes out as "10%20%26%20more".
TEST(FlashHostTest, FlashVarsComeFromTheTablesFlashLabels) {
    const struct {
        const char* sheet;
        const char* vars;
    } cases[] = {
        // "FLASH_" labels win and lose their prefix; values are encoded.
        {kFlashAndOther, "score=Score%3A%2010%20%26%20more&title=A%2FB%3DC"},
        // Without them, numbered "flash" labels keep their whole name.
        {kNumberedOnly, "flash01_02=one%20two&flash3=three%3F"},
        {kNoFlash, ""},
    };
    for (const auto& c : cases) {
        TStringTable table;
        table.SetQuiet(true);
        // A sheet that fails to load must stop the test, or the kNoFlash row would pass on an
        // empty table.
        ASSERT_TRUE(
            table.LoadBytes(reinterpret_cast<const uint8_t*>(c.sheet), std::strlen(c.sheet), "s.xml"));
        EXPECT_STREQ(BuildFlashVars(table).c_str(), c.vars) << c.sheet;
    }
}

// The minimum starts at 4, or 6 with FlashVars, and a larger number in the setting replaces it.
// "10x" reads as 10 and "abc" changes nothing. 0x0009ffff has major version 9, so its low bits
// don't lift it above a minimum of 9.
TEST(FlashHostTest, TheOldestAcceptedVersionDependsOnFlashVarsAndTheSetting) {
    const struct {
        uint32_t versionWord;
        bool flashVars;
        const char* setting;
        int minimum;
        bool accepted;
    } cases[] = {
        {0x00040000, false, "", 4, true},    {0x00030000, false, "", 4, false},
        {0x00050000, true, "", 6, false}, // FlashVars need 6
        {0x00060000, true, "", 6, true},     {0x00080000, false, "9", 9, false},
        {0x0009ffff, true, "9", 9, true},    {0x00050000, false, "3", 4, true}, // the setting only raises it
        {0x00050000, true, "abc", 6, false}, {0xff0a0000, false, "10x", 10, true}, // only bits 16 to 23 count
    };
    for (const auto& c : cases) {
        // The trace shows the version word in decimal, so 0x00040000 appears as 262144.
        SCOPED_TRACE(std::to_string(c.versionWord) + " " + c.setting);
        const int minimum = MinimumFlashVersion(c.flashVars, c.setting);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(FlashMajorVersion(c.versionWord) >= minimum, c.accepted);
    }
}

// The match on "undefined" is exact in case, and a failed read discards its text even when that
// looks valid.
TEST(FlashHostTest, UndefinedAndFailedReadsGiveTheDefault) {
    EXPECT_STREQ(MovieVariableOrDefault(true, "42", "d").c_str(), "42");
    EXPECT_STREQ(MovieVariableOrDefault(true, "undefined", "d").c_str(), "d");
    EXPECT_STREQ(MovieVariableOrDefault(true, "Undefined", "d").c_str(), "Undefined");
    EXPECT_STREQ(MovieVariableOrDefault(true, "", "d").c_str(), "d");
    EXPECT_STREQ(MovieVariableOrDefault(false, "42", "d").c_str(), "d");
}

TEST(FlashHostTest, WithoutAControlNothingStarts) {
    EXPECT_FALSE(TFlashHost::IsFlashInstalled());
    TFlashHost host("intro.swf");
    EXPECT_FALSE(host.StartMovie(false, true, true));
    EXPECT_FALSE(host.IsPlaying());
    // Ready does not mean playing: a host whose start failed still answers true here, while the
    // script's IsMovieReady() below answers false.
    EXPECT_TRUE(host.IsMovieReady());
    EXPECT_STREQ(host.GetMovieVariable("score", "0").c_str(), "0");
    EXPECT_FALSE(host.SetMovieVariable("score", "1"));
    host.StopMovie();
    // No platform here: no string table, no FlashVars.
    EXPECT_TRUE(host.BuildFlashVars().IsEmpty());
}

// The window script's movie functions over the real host.
class FlashServices : public scripttest::FakeServices {
public:
    // Only the movie host is real; every other service stays as the fake provides it.
    TScriptMovieHost* CreateMovieHost() override { return CreateFlashMovieHost(); }
};

class FlashScriptTest : public scripttest::WindowScriptTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the next line uses the script it prepares.
        WindowScriptTest::SetUp();
        script->SetServices(&flash);
    }
    // A member of the fixture, so it stays alive while the test body calls through the pointer
    // given to the script.
    FlashServices flash;
};

// The rows share one script and run in order, so those after the first two see the state left by
// failed starts. Results are compared as text, which keeps "nil" apart from "false".
TEST_F(FlashScriptTest, TheMovieFunctionsAnswerTheirFallbacks) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"return _StartMovie('intro.swf', true, true)", "false"},
        {"return _StartMovie('', false, false)", "false"},
        {"return _IsMoviePlaying()", "false"},
        {"return IsMovieReady()", "false"},
        {"return StopMovie()", "nil"},
        {"return _GetMovieVariable('score', '7')", "7"},
        {"return _SetMovieVariable('score', '8')", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.result) << c.call;
    // Exactly one line: the later calls neither retry the movie nor report it again.
    EXPECT_EQ(LogLinesStarting("TFlashHost: cannot play intro.swf").size(), 1u);
}

} // namespace
