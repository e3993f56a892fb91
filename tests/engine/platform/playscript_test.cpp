/*
 * Feeds short scripts and argument lists to the play-script and option parsers and checks the
 * values they fill in. Script text becomes a list of actions in line order, and a bad line makes
 * the parse fail with an error naming it. The option tests split an argument list into the
 * driver's own settings and the command line passed on to the engine.
 */
#include "engine/platform/playscript.h"
#include "port/os/eventinjector.h"
#include "port/os/keymap.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

TEST(PlayScriptTest, EventsOfEveryKind) {
    std::vector<TPlayAction> actions;
    std::string error;
    // Ten lines give eight actions, because the comment and the blank line yield none. The text
    // line ends in a carriage return and a line feed, and neither may end up in the text.
    ASSERT_TRUE(ParsePlayScript("# comment\n"
                                "\n"
                                "0 move 10 20\n"
                                "1 click 5 6 right\n"
                                "2 wheel -1 3 4\n"
                                "3 key f5\n"
                                "3 key insert down shift\n"
                                "4 text héllo wörld\r\n"
                                "5 close\n"
                                "6 quit 7\n",
                                actions, error))
        << error;
    ASSERT_EQ(actions.size(), 8u);
    EXPECT_EQ(actions[0].kind, TPlayActionKind::Move);
    EXPECT_EQ(actions[0].y, 20);
    EXPECT_EQ(actions[1].kind, TPlayActionKind::Click);
    EXPECT_EQ(actions[1].button, port::os::kMouseRight);
    EXPECT_EQ(actions[2].amount, -1);
    EXPECT_EQ(actions[3].virtualKey, port::os::kVkF1 + 4);
    // A key line with no direction is a full press. Adding "down" clears press and sets down, so
    // the key is not released by the same action.
    EXPECT_TRUE(actions[3].press);
    EXPECT_FALSE(actions[4].press);
    EXPECT_TRUE(actions[4].down);
    EXPECT_EQ(actions[4].modifiers, unsigned(port::os::kModShift));
    EXPECT_EQ(actions[5].text, "héllo wörld");
    EXPECT_EQ(actions[6].windowAction, int(port::os::WindowAction::Close));
    EXPECT_EQ(actions[7].frame, 6);
    EXPECT_EQ(actions[7].amount, 7);
}

TEST(PlayScriptTest, BadLinesAreNamed) {
    const char* const bad[] = {"move 1 2", "1 move 1", "1 key nosuchkey", "1 click 1 2 thumb",
                               "1 fly",    "-1 close", "1 text",          "1 quit soon"};
    for (const char* line : bad) {
        std::vector<TPlayAction> actions;
        std::string error;
        EXPECT_FALSE(ParsePlayScript(std::string("0 close\n") + line + "\n", actions, error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(PlayScriptTest, KeyNames) {
    EXPECT_EQ(VirtualKeyByName("a"), 'A');
    EXPECT_EQ(VirtualKeyByName("7"), '7');
    EXPECT_EQ(VirtualKeyByName("f24"), port::os::kVkF24);
    EXPECT_EQ(VirtualKeyByName("numpad5"), port::os::kVkNumpad0 + 5);
    EXPECT_EQ(VirtualKeyByName("home"), port::os::kVkHome);
    // A hexadecimal number is taken as the key code itself. The names end at f24, so f25 yields 0,
    // the result for an unknown key.
    EXPECT_EQ(VirtualKeyByName("0x2D"), port::os::kVkInsert);
    EXPECT_EQ(VirtualKeyByName("f25"), 0);
}

TEST(PlayOptionsTest, OwnOptionsAndTheEngineCommandLine) {
    TPlayOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayOptions({"assets", "--headless", "--frames", "30", "--seed", "42", "--screenshot",
                                  "10:/tmp/a.png", "--multiple", "options=a=1&b=2"},
                                 options, error, "zbplay"))
        << error;
    EXPECT_EQ(options.assetFolder, "assets");
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 30);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 42u);
    ASSERT_EQ(options.screenshots.size(), 1u);
    EXPECT_EQ(options.screenshots[0].frame, 10);
    EXPECT_EQ(options.screenshots[0].path, "/tmp/a.png");
    // Arguments the parser does not know as its own are joined with single spaces, in the order
    // given.
    EXPECT_EQ(options.engineCommandLine, "--multiple options=a=1&b=2");

    // In turn: no asset folder, an option without its value, a frame count that is no number, a
    // screenshot without a path, and a seed that is no number.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"a", "--frames"},
                                               {"a", "--frames", "x"},
                                               {"a", "--screenshot", "10"},
                                               {"a", "--seed", "z"}}) {
        TPlayOptions o;
        EXPECT_FALSE(ParsePlayOptions(bad, o, error, "zbplay"));
    }
}

TEST(PlayOptionsTest, ADefaultAssetFolderStandsInOnlyForAMissingOne) {
    std::string error;
    TPlayOptions given;
    ASSERT_TRUE(ParsePlayOptions({"mine", "--headless"}, given, error, "hogame", "/opt/game/")) << error;
    EXPECT_EQ(given.assetFolder, "mine");
    TPlayOptions defaulted;
    // The list starts with an option, not a folder, so the default is used and the remaining
    // arguments are still parsed.
    ASSERT_TRUE(ParsePlayOptions({"--headless", "--multiple"}, defaulted, error, "hogame", "/opt/game/")) << error;
    EXPECT_EQ(defaulted.assetFolder, "/opt/game/");
    EXPECT_EQ(defaulted.engineCommandLine, "--multiple");
}

} // namespace
