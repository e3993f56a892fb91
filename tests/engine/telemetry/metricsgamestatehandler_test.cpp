#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/metricsgamestatehandler.h"
#include "tests/engine/telemetry/metricstestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace ZB50;

namespace {

using test::MetricsTest;
using TCommands = std::vector<std::pair<const char*, const char*>>;

// Command streams sent once the user data folder is known, at a fixed time;
// each checked against the bytes appended to the metrics file and against
// what the collector consumed ('T') or let through ('F').
TEST_F(MetricsTest, CommandGrammar) {
    const std::string h = Header(0);
    struct Case {
        const char* name;
        TCommands commands;
        std::string consumed;
        std::string written;
    } const cases[] = {
        {"a status block is written when it closes, its values as they read then",
         {{"score", "41"},
          {"begin-status", "Level"},
          {"add-value", "abc"},
          {"add-state", "score"},
          {"add-state", "never"},
          {"add-timer", "nothing"},
          {"end-whatever", ""},
          {"score", "42"}},
         "FTTTTTTF",
         "Level," + h + ",\"abc\",41,\"\",0\r\n"},
        {"a session block waits for the teardown",
         {{"begin-session", "S"}, {"add-value", "1"}, {"end-S", ""}},
         "TTT",
         ""},
        {"keys inside a block are consumed and ignored",
         {{"begin-status", "B"}, {"level", "3"}, {"begin-status", "C"}, {"add-state", "level"}, {"end-", ""}},
         "TTTTT",
         "B," + h + ",\"\"\r\n"},
        {"fill commands outside a block are state like any other",
         {{"add-value", "x"},
          {"end-x", "y"},
          {"begin-status", "D"},
          {"add-state", "add-value"},
          {"add-state", "end-x"},
          {"end-D", ""}},
         "FFTTTT",
         "D," + h + ",\"x\",\"y\"\r\n"},
        {"elapsed minutes of 0 are an error and the block's values go nowhere",
         {{"begin-elapsed(0)", "E"}, {"add-value", "1"}, {"end-E", ""}, {"after", "1"}},
         "TTTF",
         "TGlimmerHandlerError," + h + ",\"Incorrect time value in: begin-elapsed(0)\"\r\n"},
        {"so are no minutes at all",
         {{"begin-elapsed", "E"}, {"end-E", ""}},
         "TT",
         "TGlimmerHandlerError," + h + ",\"Incorrect time value in: begin-elapsed\"\r\n"},
        {"and negative minutes",
         {{"begin-elapsed(-5)", "E"}, {"add-value", "1"}, {"end-E", ""}},
         "TTT",
         "TGlimmerHandlerError," + h + ",\"Incorrect time value in: begin-elapsed(-5)\"\r\n"},
        {"the runner's folders are let through", {{"commondatadir", "/x"}, {"cmdline", "-x"}}, "FF", ""},
    };
    for (const Case& c : cases) {
        Start();
        std::string consumed;
        for (const auto& [key, value] : c.commands)
            consumed += Send(key, value) ? 'T' : 'F';
        EXPECT_EQ(consumed, c.consumed) << c.name;
        EXPECT_EQ(Metrics(), c.written) << c.name;
        collector.reset();
        std::filesystem::remove(user / "metrics.txt");
    }
}

// Through a status block, byte for byte: bare only what starts with a digit
// and holds nothing that would end or split the field.
TEST_F(MetricsTest, FieldQuoting) {
    struct Case {
        const char* value;
        const char* field;
    } const cases[] = {
        {"42", "42"},           {"0x1F", "0x1F"},     {"3 apples", "3 apples"},
        {"4,2", "\"4,2\""},     {"abc", "\"abc\""},   {"", "\"\""},
        {"-1", "\"-1\""},       {" 1", "\" 1\""},     {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"4\"2", "\"4\"\"2\""}, {"4\n2", "\"4\n2\""}, {"4\r", "\"4\r\""},
    };
    Start();
    for (const Case& c : cases) {
        const std::string before = Metrics();
        Send("begin-status", "Q");
        Send("add-value", c.value);
        Send("end-Q", "");
        EXPECT_EQ(Metrics(), before + "Q," + Header(0) + "," + c.field + "\r\n") << c.value;
    }
}

TEST_F(MetricsTest, NothingIsWrittenBeforeTheUserFolderIsKnown) {
    collector = std::make_unique<TGlimmerHandler>();
    Send("begin-elapsed(0)", "E");
    Send("end-E", "");
    Send("outputfile", "early.txt"); // ready, but still no folder to put it in
    Send("begin-status", "B");
    Send("end-B", "");
    collector.reset();
    EXPECT_TRUE(std::filesystem::is_empty(user));
}

TEST_F(MetricsTest, AnElapsedBlockFallsDueWhenTotalPlayTimeReachesItsMinutes) {
    Start();
    Send("begin-elapsed(15)", "Quarter");
    Send("add-timer", "play");
    Send("end-Quarter", "");
    Send("play", "1");
    AdvanceSeconds(15 * 60 - 1);
    collector->QueryMuteGame();
    EXPECT_EQ(Metrics(), "");
    AdvanceSeconds(1);
    collector->QueryMuteGame();
    const std::string line = "Quarter," + Header(900) + ",900\r\n";
    EXPECT_EQ(Metrics(), line);
    AdvanceMinutes(30);
    collector->QueryMuteGame();
    collector.reset();
    EXPECT_EQ(Metrics(), line); // written once
}

TEST_F(MetricsTest, ElapsedBlocksThatEarlierRunsPassedAreSkipped) {
    StorePlayTime(20 * 60000);
    Start();
    Send("begin-elapsed(15)", "Fifteen");
    Send("add-value", "skipped");
    EXPECT_TRUE(Send("end-Fifteen", ""));
    Send("begin-elapsed(30)", "Thirty");
    Send("add-value", "due");
    Send("end-Thirty", "");
    AdvanceSeconds(10 * 60 - 1);
    collector->IsPaused();
    EXPECT_EQ(Metrics(), "");
    AdvanceSeconds(1);
    collector->IsPaused();
    EXPECT_EQ(Metrics(), "Thirty," + Header(1800) + ",\"due\"\r\n");
}

TEST_F(MetricsTest, TwoElapsedBlocksOfTheSameMinutesBecomeOne) {
    Start();
    Send("begin-elapsed(5)", "First");
    Send("add-value", "1");
    Send("end-First", "");
    Send("begin-elapsed(5)", "Second");
    Send("add-value", "2");
    Send("end-Second", "");
    AdvanceMinutes(5);
    collector->QueryRestartMode();
    EXPECT_EQ(Metrics(), "Second," + Header(300) + ",1,2\r\n");
}

// A negative count would never fall due and would hold back every later block.
TEST_F(MetricsTest, NegativeElapsedMinutesDoNotHoldBackLaterBlocks) {
    Start();
    Send("begin-elapsed(-5)", "Never");
    Send("end-Never", "");
    Send("begin-elapsed(1)", "One");
    Send("end-One", "");
    AdvanceMinutes(1);
    collector->QueryJumpToMenu();
    EXPECT_EQ(Metrics(), "TGlimmerHandlerError," + Header(0) +
                             ",\"Incorrect time value in: begin-elapsed(-5)\"\r\n" + "One," + Header(60) +
                             "\r\n");
}

// A block whose minutes have already passed while it is still being defined
// is written after its "end-", with all its values.
TEST_F(MetricsTest, AnElapsedBlockDueWhileOpenWaitsForItsEnd) {
    Start();
    AdvanceMinutes(2);
    Send("begin-elapsed(1)", "Late");
    Send("add-value", "a");
    Send("add-value", "b");
    EXPECT_EQ(Metrics(), "");
    Send("end-Late", "");
    collector->QueryMuteGame();
    EXPECT_EQ(Metrics(), "Late," + Header(120) + ",\"a\",\"b\"\r\n");
}

// The engine clock starts near 0 here: a timer started at time 0 must still
// count as running.
TEST_F(MetricsTest, TimersStartStopAndRestart) {
    Start();
    Send("play", "1");
    AdvanceSeconds(5);
    EXPECT_EQ(ElapsedTime("elapsed-time:play"), "        5000");
    AdvanceSeconds(2);
    Send("play", "0");
    AdvanceSeconds(3);
    EXPECT_EQ(ElapsedTime("elapsed-time:play"), "        7000");
    Send("play", "0"); // stopped already
    Send("play", "yes");
    AdvanceSeconds(2);
    Send("play", "1"); // running already: keeps counting
    EXPECT_EQ(ElapsedTime("elapsed-time:play"), "        9000");
    Send("play", "restart now");
    AdvanceSeconds(1);
    EXPECT_EQ(ElapsedTime("elapsed-time:play"), "        1000");
    // Set by hand: stopped at that time.
    Send("elapsed-time:play", "60000");
    AdvanceSeconds(1);
    EXPECT_EQ(ElapsedTime("elapsed-time:play"), "       60000");
    // Any one separator; a timer never seen reads 0; other keys pass through.
    Send("SessionTime", "1");
    AdvanceSeconds(4);
    EXPECT_EQ(ElapsedTime("elapsed-time\xc3\xa9SessionTime"), "        4000");
    EXPECT_EQ(ElapsedTime("elapsed-time:unknown"), "           0");
    EXPECT_STREQ(collector->OnGetState("elapsedtime:play", "kept"), "kept");
}

// Each collector answers into its own text.
TEST_F(MetricsTest, ElapsedTimeAnswersDoNotOverwriteEachOther) {
    Start();
    Send("play", "1");
    AdvanceSeconds(3);
    TGlimmerHandler other;
    other.OnSetState("play", "1");
    AdvanceSeconds(1);
    const char* first = collector->OnGetState("elapsed-time:play", "");
    const char* second = other.OnGetState("elapsed-time:play", "");
    EXPECT_STREQ(first, "        4000");
    EXPECT_STREQ(second, "        1000");
}

// Through the hub, as at the end of a run: the session blocks are written
// once, in name order, with the values they hold at the teardown.
TEST_F(MetricsTest, SessionBlocksAreWrittenOnceAtHubTeardown) {
    auto* handler = new TGlimmerHandler();
    TGameState::AddHandler(handler);
    handler->OnSetState("userdatadir", user.c_str());
    handler->OnSetState("begin-session", "Summary");
    handler->OnSetState("add-state", "level");
    handler->OnSetState("end-Summary", "");
    handler->OnSetState("begin-session", "Account");
    handler->OnSetState("add-value", "a");
    handler->OnSetState("end-Account", "");
    handler->OnSetState("begin-session", "Summary"); // extends the block
    handler->OnSetState("add-timer", "play");
    handler->OnSetState("end-Summary", "");
    handler->OnSetState("level", "1");
    handler->OnSetState("play", "1");
    AdvanceSeconds(65);
    handler->OnSetState("level", "3");
    EXPECT_EQ(Metrics(), "");
    TGameState::DestroyInstance();
    EXPECT_EQ(Metrics(), "Account," + Header(65) + ",\"a\"\r\nSummary," + Header(65) + ",3,65\r\n");
}

} // namespace
