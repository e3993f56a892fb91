/*
 * Checks the settings store: named text values shared by the whole program, filled by SetSetting,
 * by XML documents, by the command line and by the startup code. Loading parses a whole document
 * before it stores anything, so a refused one leaves the store as it was. Writing certain names
 * has side effects: the cheat inputs recompute cheatmode, and platform settings call a registered
 * reaction while the platform is active. As the store outlives each test, the fixture clears it
 * before and after.
 */
#include "engine/platform/commandline.h"
#include "engine/platform/crypt.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "port/os/dynlib.h"
#include "tests/support/platformtestutil.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace ZB50;
using ZB50::test::CurrentDirGuard;
using ZB50::test::TempDir;
using ZB50::test::WriteWholeFile;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { ClearSettings(); }
    ~SettingsTest() override {
        // Left on, the next test's writes would run platform reactions.
        SetPlatformSettingsActive(false);
        ClearSettings();
    }
    test::LogCapture log;
};

} // namespace

TEST_F(SettingsTest, GetSettingGivesTheStoredValueOrTheDefault) {
    EXPECT_EQ(GetSetting("absent", "d"), TString("d"));
    EXPECT_TRUE(GetSetting("absent").IsEmpty());
    // A stored empty text counts as present, so the default is not used for it.
    SetSetting("empty", "");
    EXPECT_TRUE(GetSetting("empty", "d").IsEmpty());
    SetSetting("k", "v1");
    SetSetting("k", "v2");
    EXPECT_EQ(GetSetting("k", "d"), TString("v2"));
    EXPECT_EQ(GetSetting("absent", "d"), TString("d")); // reading inserted nothing
}

// The value is true when its leading decimal number is not zero. Leading blanks are skipped and
// trailing text is ignored, so 12abc gives 12 and true; 0x1 stops at the x with 0, and a text with
// no leading digits gives 0, so the words true and yes read as false.
TEST_F(SettingsTest, BooleanReadsADecimalNumber) {
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"1", true}, {"2", true},     {" 7", true},   {"-1", true},   {"12abc", true}, {"0", false},
                 {"", false}, {"true", false}, {"yes", false}, {"0x1", false}, {"abc1", false}};
    for (const Case& c : cases) {
        SetSetting("flag", c.value);
        EXPECT_EQ(GetSettingBool("flag"), c.expected) << '"' << c.value << '"';
    }
    EXPECT_FALSE(GetSettingBool("absent"));
}

// Each direct child of the root becomes a setting, whatever the root is called. Attributes are
// ignored, a repeated name keeps its last text, and a child holding only elements gives an empty
// text without its own children being stored.
TEST_F(SettingsTest, SettingsDocuments) {
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, const char*>> expected;
    } cases[] = {
        {"<settings><gamename>My Game</gamename><nojit>1</nojit></settings>",
         {{"gamename", "My Game"}, {"nojit", "1"}}},
        {"<?xml version=\"1.0\"?><anything><a>x</a></anything>", {{"a", "x"}}},
        {"<r><empty/><blank></blank></r>", {{"empty", ""}, {"blank", ""}}},
        {"<r><k>first</k><k>second</k></r>", {{"k", "second"}}},
        {"<r><k attr=\"ignored\">value</k></r>", {{"k", "value"}}},
        {"<r><outer><inner>x</inner></outer></r>", {{"outer", ""}}},
        {"<r><t>caf\xC3\xA9</t><!-- note --></r>", {{"t", "caf\xC3\xA9"}}},
        {"\xEF\xBB\xBF<r><bom>yes</bom></r>", {{"bom", "yes"}}},
    };
    for (const Case& c : cases) {
        ClearSettings();
        ASSERT_TRUE(LoadSettingsText(c.text, "case")) << c.text;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(GetSetting(key, "<absent>"), TString(value)) << c.text;
        EXPECT_EQ(GetSetting("inner", "<absent>"), TString("<absent>"));
        EXPECT_EQ(GetSetting("r", "<absent>"), TString("<absent>"));
    }
}

// Several cases hold a complete element a before the damage, so its absence afterwards shows that
// nothing is stored until the whole text has parsed. The missing cheatmode shows that the cheat
// check does not run for a refused document either.
TEST_F(SettingsTest, MalformedDocumentsAreLoggedAndLoadNothing) {
    const char* cases[] = {
        "",
        "   ",
        "just text",
        "<r><a>1</a>",
        "<r><a>1</b></r>",
        "<r><a>1</a><!-- unterminated comment </r>",
        "<r a=\"unterminated><k>v</k></r>",
        "\x01\x02\xFF\xFE<<<>>>",
        "<r><a>1</a><b>2</r>",
    };
    for (const char* text : cases) {
        ClearSettings();
        EXPECT_FALSE(LoadSettingsText(text, "bad.xml")) << text;
        EXPECT_TRUE(GetSetting("a", "<absent>") == TString("<absent>")) << text;
        EXPECT_TRUE(GetSetting("cheatmode", "<absent>") == TString("<absent>")) << text;
    }
    EXPECT_TRUE(log.Contains("ERROR: settings \"bad.xml\" not loaded"));
    EXPECT_FALSE(LoadSettingsText(nullptr, "null"));
}

// Documents that would cost TinyXML's parse too much are refused before it,
// like a damaged file: a line names the file and the limit, and the settings
// already loaded stay.
TEST_F(SettingsTest, CostlyDocumentsAreRefusedAndKeepWhatWasLoaded) {
    auto repeat = [](const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += part;
        return out;
    };
    std::string attributes;
    // The names run from a0 to a199 without repeats, so the number of attributes is the only
    // ground for refusal.
    for (int i = 0; i < 200; ++i)
        attributes += " a" + std::to_string(i) + "=''";
    // The third case has 2 * 140000 = 280000 nodes, as a text and an element are two. The fourth
    // has fewer than 262144 nodes and reaches level 256 but no deeper, counting the root as 1; its
    // 140000 leaves at that level add up to 35840000.
    const struct Case {
        std::string text;
        const char* refusal;
    } cases[] = {
        {"<s><k>v</k>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</s>",
         "elements nested deeper than 256 levels (line 1)"},
        {"<s>\n<k" + attributes + ">v</k></s>", "an element with more than 128 attributes (line 2)"},
        {"<s>" + repeat("x<a/>", 140000) + "</s>", "more than 262144 nodes"},
        {"<s>" + repeat("<a>", 254) + repeat("<b/>", 140000) + repeat("</a>", 254) + "</s>",
         "nodes nested so that their depths add up past 33554432 (line 1)"},
    };
    ASSERT_TRUE(LoadSettingsText("<s><keep>1</keep></s>", "good.xml"));
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_FALSE(LoadSettingsText(c.text.c_str(), "hostile.xml"));
        EXPECT_EQ(log.Count(std::string("ERROR: XML file hostile.xml refused: ") + c.refusal), 1)
            << log.Text();
        EXPECT_EQ(GetSetting("keep"), TString("1"));
        EXPECT_EQ(GetSetting("k", "<absent>"), TString("<absent>"));
    }
}

TEST_F(SettingsTest, DocumentIsReadFromTheWorkingFolder) {
    CurrentDirGuard guard;
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "assets");
    WriteWholeFile(dir.Path() / "assets" / "settings.xml", "<s><internalname>Test</internalname></s>");
    std::filesystem::current_path(dir.Path());
    EXPECT_TRUE(LoadSettingsDocument(kSettingsFileName));
    EXPECT_EQ(GetSetting("internalname"), TString("Test"));
    // An absent document fails without a log line, unlike a damaged or an oversized one.
    EXPECT_FALSE(LoadSettingsDocument("::assets/missing.xml"));
    EXPECT_FALSE(LoadSettingsDocument(nullptr));
    EXPECT_FALSE(log.Contains("missing"));

    // Past its limit a document is refused before it is parsed; at it, it loads.
    const std::string head = "<s><big>x</big><padding>";
    const std::string tail = "</padding></s>";
    // The padding makes the document exactly as long as the limit: of 1048576 bytes, 24 for head
    // and 14 for tail leave 1048538 for the letter p.
    const std::string fits =
        head + std::string(kSettingsDocumentMaxBytes - head.size() - tail.size(), 'p') + tail;
    WriteWholeFile(dir.Path() / "assets" / "fits.xml", fits);
    // Fifteen bytes replace the first three, so this document is 12 bytes over the limit.
    WriteWholeFile(dir.Path() / "assets" / "large.xml", "<s><big>y</big>" + fits.substr(3));
    ClearSettings();
    EXPECT_TRUE(LoadSettingsDocument("::assets/fits.xml"));
    EXPECT_EQ(GetSetting("big"), TString("x"));
    EXPECT_FALSE(LoadSettingsDocument("::assets/large.xml"));
    EXPECT_EQ(GetSetting("big"), TString("x"));
    EXPECT_TRUE(log.Contains("ERROR: settings \"::assets/large.xml\" not loaded: larger than 1048576 bytes"))
        << log.Text();
}

// SetStartupPathSettings records the folder that was current before it moves to the program's
// folder, so startupdir names the temporary one.
TEST_F(SettingsTest, StartupPathsAndTheProgramFolderBecomesCurrent) {
    CurrentDirGuard guard;
    TempDir dir;
    std::filesystem::current_path(dir.Path());
    SetStartupPathSettings();
    std::string exe = port::ProgramPath();
    EXPECT_EQ(GetSetting("exepath"), TString(exe.c_str()));
    std::string programDir = GetSetting("programdir").c_str();
    ASSERT_FALSE(programDir.empty());
    EXPECT_EQ(programDir.back(), '/');
    EXPECT_EQ(exe.rfind(programDir, 0), 0u);
    EXPECT_EQ(GetSetting("startupdir"), TString(dir.Str().c_str()));
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), programDir));
}

TEST_F(SettingsTest, PreloadRecordsPathsAndIsQuietWithoutAFile) {
    CurrentDirGuard guard;
    // No "assets/settings.xml" beside the test program.
    EXPECT_FALSE(LoadSettingsFile());
    EXPECT_FALSE(GetSetting("programdir").IsEmpty());
    EXPECT_FALSE(log.Contains("settings"));
    // The file system now reads the map.
    TString value;
    EXPECT_FALSE(ReadFileLayerSetting("publisher", &value));
    SetSetting("publisher", "Maker");
    EXPECT_TRUE(ReadFileLayerSetting("publisher", &value));
    EXPECT_EQ(value, TString("Maker"));
    // An empty function takes the reader out again, so later tests do not read the map through it.
    SetFileLayerSettingReader({});
}

// cheatmode is 1 only while cheatcode matches computerid encrypted under encryptionkey. Each write
// to one of the three repeats the check, so the order in which they arrive does not matter and a
// mismatch brings back 0.
TEST_F(SettingsTest, CheatModeFollowsItsThreeInputs) {
    SetSetting(kKeyFillerSetting, "c2VjcmV0c2Vj");
    SetSetting(kKeySuffixSetting, "dXA");
    UpdateCheatMode();
    EXPECT_EQ(GetSetting("cheatmode"), TString("0"));
    EXPECT_EQ(GetSetting("cheatcode", "<absent>"), TString("")); // subscript inserted it

    TString code = TCrypt("Z2FtZWtleQ").EncryptString("PC-1234");
    SetSetting("computerid", "PC-1234");
    SetSetting("cheatcode", code);
    EXPECT_EQ(GetSetting("cheatmode"), TString("0")); // no key yet
    SetSetting("encryptionkey", "Z2FtZWtleQ");
    EXPECT_EQ(GetSetting("cheatmode"), TString("1"));
    SetSetting("computerid", "PC-9999");
    EXPECT_EQ(GetSetting("cheatmode"), TString("0"));
    SetSetting("computerid", "PC-1234");
    EXPECT_EQ(GetSetting("cheatmode"), TString("1"));
    SetSetting("cheatcode", "garbage");
    EXPECT_EQ(GetSetting("cheatmode"), TString("0"));
}

// A document runs the cheat check once, yet leaves what a check after each
// cheat input did: the reference stores the same elements one by one.
TEST_F(SettingsTest, ADocumentLeavesTheCheatModeOfACheckAfterEveryInput) {
    const std::string key = "Z2FtZWtleQ";
    const std::string code = TCrypt(key.c_str()).EncryptString("PC-1234").c_str();
    // The order inside a document decides the result. The fourth matches at encryptionkey, giving
    // 1, and its last computerid turns that to 0; others place cheatmode before or after the
    // inputs, as a later check overwrites it and an earlier one does not.
    const std::vector<std::vector<std::pair<std::string, std::string>>> documents = {
        {},
        {{"name", "x"}},
        {{"encryptionkey", key}, {"cheatcode", code}, {"computerid", "PC-1234"}},
        {{"computerid", "PC-1234"}, {"cheatcode", code}, {"encryptionkey", key}, {"computerid", "PC-9"}},
        {{"encryptionkey", key}, {"cheatcode", code}, {"computerid", "PC-1234"}, {"cheatmode", "0"}},
        {{"cheatmode", "1"}, {"encryptionkey", key}, {"cheatcode", code}, {"computerid", "PC-9"}},
        {{"encryptionkey", key}, {"cheatmode", "7"}, {"name", "y"}},
        {{"cheatmode", "1"}},
        {{"encryptionkey", key}, {"cheatcode", code}, {"computerid", "PC-1234"}, {"computerid", "PC-1234"},
         {"computerid", "PC-1234"}, {"name", "z"}},
    };
    // Each document twice: on empty settings and on those of a matching code.
    const std::vector<std::pair<std::string, std::string>> before = {
        {"encryptionkey", key}, {"cheatcode", code}, {"computerid", "PC-1234"}};
    for (std::size_t d = 0; d < documents.size(); ++d)
        for (const bool primed : {false, true}) {
            const auto prime = [&] {
                ClearSettings();
                SetSetting(kKeyFillerSetting, "c2VjcmV0c2Vj");
                SetSetting(kKeySuffixSetting, "dXA");
                if (primed)
                    for (const auto& [name, value] : before)
                        SetSetting(name.c_str(), value.c_str());
            };
            prime();
            // Only the reference calls this; the load must do its own check, so even a document
            // with no elements leaves cheatmode set.
            UpdateCheatMode();
            std::string text = "<settings>";
            for (const auto& [name, value] : documents[d]) {
                SetSetting(name.c_str(), value.c_str());
                text += "<" + name + ">" + value + "</" + name + ">";
            }
            const TString expected = GetSetting("cheatmode", "<absent>");
            prime();
            ASSERT_TRUE(LoadSettingsText((text + "</settings>").c_str(), "cheats.xml"));
            EXPECT_EQ(GetSetting("cheatmode", "<absent>"), expected) << "document " << d << " primed " << primed;
        }
}

TEST_F(SettingsTest, PlatformReactionsRunOnlyWhileThePlatformIsActive) {
    std::vector<std::string> seen;
    // The reaction holds a reference to seen, so it is removed further down, before seen goes out
    // of scope.
    SetPlatformSettingReaction("viewportscale", [&](const TString& v) { seen.push_back(v.c_str()); });
    // "getspecs" writes another setting from inside its reaction.
    SetPlatformSettingReaction("getspecs", [](const TString&) { SetSetting("specs", "<specs/>"); });

    // While the platform is inactive, values are stored but neither the registered reaction nor
    // the memory limit follows them.
    ASSERT_TRUE(LoadSettingsText("<s><viewportscale>2</viewportscale><memorymax>77</memorymax></s>", "file"));
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(GetRecordedMemoryLimit(), 77);

    SetPlatformSettingsActive(true);
    // The options word holds name=value pairs joined by ampersands; each is stored as by
    // SetSetting, so the reactions run.
    ApplyCommandLineOptions("game options=viewportscale=1.5&memorymax=536870912&getspecs=1&other=1");
    EXPECT_EQ(seen, std::vector<std::string>{"1.5"});
    EXPECT_EQ(GetRecordedMemoryLimit(), 536870912);
    // Written from inside a reaction: the store cannot hold a non-recursive lock while it runs
    // one.
    EXPECT_EQ(GetSetting("specs"), TString("<specs/>"));
    EXPECT_EQ(GetSetting("viewportscale"), TString("1.5"));

    SetPlatformSettingReaction("viewportscale", {});
    SetSetting("viewportscale", "3");
    EXPECT_EQ(seen.size(), 1u);
    SetPlatformSettingReaction("getspecs", {});
    SetLogDirectory("__MEMORYMAX__=0");
}

// A short and a longer text alternate, so a value read halfway through a write would match
// neither.
TEST_F(SettingsTest, ReadersOnOtherThreadsSeeWholeValues) {
    SetSetting("texture", "aaaa");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto reader = [&] {
        while (!stop.load()) {
            std::string v = GetSetting("texture").c_str();
            if (v != "aaaa" && v != "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb") ++bad;
            GetSettingBool("other");
        }
    };
    std::thread a(reader);
    std::thread b(reader);
    for (int i = 0; i < 5000; ++i) {
        SetSetting("texture", i % 2 ? "aaaa" : "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
        // Fifty names come to be inserted while the readers search, so the map changes shape under
        // them and not only in its values.
        SetSetting(TString::Format("key%d", i % 50), "x");
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}
