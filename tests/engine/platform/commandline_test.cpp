/*
 * Checks how the raw command line text is read: the key and value pairs behind "options=", their
 * storage as settings, and the separate switches. Lines are passed in heap blocks of their exact
 * size, so a parser that runs past the terminating zero is caught. The block lives only for the
 * parsing call, so the results must own their text. Tables cover the odd spacing and missing parts
 * that a user can type.
 */
#include "engine/platform/commandline.h"
#include "engine/platform/settings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// The command line in a heap block of its exact size, so the sanitizer sees
// any read past its end.
std::unique_ptr<char[]> Exact(const std::string& s) {
    // The extra byte is for the terminating zero, which is the only end mark the parsers get.
    auto p = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The block may be freed before the loop body runs, so the pairs cannot point into it.
Pairs Options(const std::string& line) {
    Pairs out;
    for (const auto& [k, v] : ParseOptionPairs(Exact(line).get()))
        out.emplace_back(k.c_str(), v.c_str());
    return out;
}

} // namespace

// In these cases a value runs to the next '&' if there is one, and otherwise to the next space. So
// "a=1 -x y&b=2" gives a the value "1 -x y", while "a=1 b=2" gives two pairs. A space where a key
// should begin ends the list, as after "options=" or between two spaces. Only the first "options="
// opens the list; a second one is read as an ordinary key.
TEST(CommandLine, OptionPairs) {
    struct Case {
        const char* line;
        Pairs expected;
    } cases[] = {
        {"game.exe options=a=1&b=2 -x", {{"a", "1"}, {"b", "2"}}},
        {"options=a=1&b=2 c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"options=a=1 -x y&b=2", {{"a", "1 -x y"}, {"b", "2"}}},
        {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
        {"options=a=1  b=2", {{"a", "1"}}},
        {"options==v", {{"", "v"}}},
        {"options=abc", {}},
        {"options=", {}},
        {"options= a=1", {}},
        {"options=a=", {{"a", ""}}},
        {"options=a=1&", {{"a", "1"}}},
        {"options=k=v -flag", {{"k", "v"}}},
        {"x options=a=1 options=b=2", {{"a", "1"}, {"options", "b=2"}}},
        {"-wnd=1F options=viewportscale=1.5", {{"viewportscale", "1.5"}}},
        {"no options here", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Options(c.line), c.expected) << c.line;
    EXPECT_TRUE(ParseOptionPairs(nullptr).empty());
}

TEST(CommandLine, OptionsAreStoredAsSettings) {
    // Settings are shared by the whole process, so they are cleared before the test as well as
    // after it.
    ClearSettings();
    ApplyCommandLineOptions("game options=a=1&b=two");
    EXPECT_EQ(GetSetting("a"), TString("1"));
    EXPECT_EQ(GetSetting("b"), TString("two"));
    ClearSettings();
}

// The window number is read as hexadecimal in either case, so 1A2b is 0x1A2B. An unquoted value
// stops at the first space, while the quoted folder keeps its space and loses its quotes.
TEST(CommandLine, Switches) {
    TCommandLine c =
        ParseCommandLine(Exact("game.exe -wnd=1A2b --cheat XYZ123 -msn -wd=\"/a b/c\" -url=http://h/x y "
                               "-host=browser --flag --stringtest options=k=v")
                             .get());
    EXPECT_TRUE(c.hostWindowGiven);
    EXPECT_EQ(c.hostWindow, 0x1A2Bu);
    EXPECT_TRUE(c.cheatGiven);
    EXPECT_STREQ(c.cheatCode.c_str(), "XYZ123");
    EXPECT_TRUE(c.msn);
    EXPECT_FALSE(c.zylom);
    EXPECT_FALSE(c.aol);
    EXPECT_FALSE(c.multiple);
    EXPECT_FALSE(c.axTest);
    EXPECT_FALSE(c.pq);
    EXPECT_STREQ(c.workingDir.c_str(), "/a b/c");
    EXPECT_STREQ(c.downloadUrl.c_str(), "http://h/x");
    EXPECT_STREQ(c.hostProgram.c_str(), "browser");
    EXPECT_TRUE(c.stringTest);
    EXPECT_TRUE(c.optionsGiven);

    TCommandLine d = ParseCommandLine(Exact("-wd=/plain/dir next -pq=1 -zylom -aol --axtest").get());
    EXPECT_STREQ(d.workingDir.c_str(), "/plain/dir");
    EXPECT_TRUE(d.pq && d.zylom && d.aol && d.axTest);
    // Absent switches must leave their flags off, even next to others that are set.
    EXPECT_FALSE(d.hostWindowGiven || d.cheatGiven || d.urlGiven || d.hostGiven || d.optionsGiven);

    EXPECT_STREQ(ParseCommandLine(Exact("-wd=\"/no/closing quote").get()).workingDir.c_str(),
                 "/no/closing quote");
    // Found anywhere, also inside another argument, and case-sensitive.
    EXPECT_TRUE(ParseCommandLine(Exact("x--multipley").get()).multiple);
    EXPECT_FALSE(ParseCommandLine(Exact("--MULTIPLE").get()).multiple);
    EXPECT_FALSE(ParseCommandLine(nullptr).multiple);
}

// One separator, a space or '=', stands between the switch and its code, and the code ends at the
// next space. When the line ends right after "--cheat" there is no separator to skip, and stepping
// over it anyway would leave the block. The switch counts as given even without a code.
TEST(CommandLine, CheatCodeNeverReadsPastTheLine) {
    struct Case {
        const char* line;
        const char* code;
    } cases[] = {
        {"--cheat", ""}, {"--cheat ", ""}, {"--cheat=", ""}, {"--cheat=AB", "AB"}, {"a --cheat Q w", "Q"}};
    for (const Case& c : cases) {
        TCommandLine cl = ParseCommandLine(Exact(c.line).get());
        EXPECT_TRUE(cl.cheatGiven);
        EXPECT_STREQ(cl.cheatCode.c_str(), c.code) << c.line;
    }
}
