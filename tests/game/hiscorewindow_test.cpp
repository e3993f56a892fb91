/*
 * Checks a ten-row high score table against an in-memory preferences store. The tests insert,
 * shift and raise scores, then read the rows back by their stored keys under user -1, so both the
 * key names and the order are pinned down. A test that counts commits or shifts rows fills the
 * default table first, while the others let the insert or raise call fill an empty store. The last
 * test goes through a real window and a Lua callback to see that the same rows reach the script.
 */
#include "game/hiscorewindow.h"
#include "tests/game/memoryprefs.h"
#include "tests/game/screenfixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using gametest::MemoryPrefs;

// A row that was never written reads as 0, so an unfilled table cannot pass for the defaults.
std::vector<int> Scores(MemoryPrefs& db) {
    std::vector<int> scores;
    for (int row = 1; row <= 10; ++row)
        scores.push_back(db.intGet(("hiScore" + std::to_string(row)).c_str(), 0, -1));
    return scores;
}
// Rows count from 1, as in the keys. The returned std::string copies the text before the temporary
// it points into is gone.
std::string NameAt(MemoryPrefs& db, int row) {
    return db.stringGet(("hiScoreName" + std::to_string(row)).c_str(), "", -1).c_str();
}

const std::vector<int> kDefaults = {2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400, 200};

TEST(HiScoreTableTest, InsertsAtTheRightPlaceFromAFreshTable) {
    struct Case {
        const char* name;
        // -1 means no insert at all: that case looks only at the table as first filled.
        int score;
        bool qualifies;
        std::vector<int> after;
        int row; // where the name lands; 0: nowhere
    };
    // An equal score goes below the one already there. 1000 ties with row 6, lands in row 7 and
    // pushes 200 out; 200 ties with row 10, would need row 11 and is refused.
    const Case cases[] = {
        {"fresh", -1, false, kDefaults, 0},
        {"above all", 3000, true, {3000, 2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400}, 1},
        {"equal goes below", 1000, true, {2500, 2000, 1750, 1500, 1250, 1000, 1000, 800, 600, 400}, 7},
        {"equal to the last", 200, false, kDefaults, 0},
        {"just above the last", 201, true, {2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400, 201}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPrefs db;
        if (c.score >= 0) {
            EXPECT_EQ(HiScoreQualifies(db, c.score), c.qualifies);
            // The quotes and the %s would come back changed if the name were quoted or used as a
            // format on its way to the store.
            HiScoreInsert(db, c.score, "Zoë \"%s\"");
        } else {
            hxCHiScoreWindow::EnsureDefaultTable(db);
        }
        EXPECT_EQ(Scores(db), c.after);
        for (int row = 1; row <= 10; ++row) {
            EXPECT_FALSE(NameAt(db, row).empty()) << row;
            // Compared row by row, so the name must be in the expected row and in no other; with
            // row 0 it must be nowhere.
            EXPECT_EQ(NameAt(db, row) == "Zoë \"%s\"", row == c.row) << row;
        }
    }
}

TEST(HiScoreTableTest, AnInsertCommitsItsRowsOnce) {
    MemoryPrefs db;
    hxCHiScoreWindow::EnsureDefaultTable(db);
    // Taken after the defaults are in, so that their own commit is not counted.
    const int before = db.commits;
    HiScoreInsert(db, 3000, "Ann");
    // 3000 moves all ten rows, names and scores alike, yet costs one commit, and nothing is left
    // pending after it.
    EXPECT_EQ(db.commits, before + 1);
    EXPECT_TRUE(db.pending.empty());
    // An unchanged table is not written again.
    hxCHiScoreWindow::EnsureDefaultTable(db);
    EXPECT_EQ(db.commits, before + 1);
}

TEST(HiScoreTableTest, ShiftingMovesTheRowsBelowTheIndex) {
    MemoryPrefs db;
    hxCHiScoreWindow::EnsureDefaultTable(db);
    // The index counts from 0, so 9 is the last row and has nothing below it to fill.
    hxCHiScoreWindow::ShiftEntriesDown(db, 9);
    EXPECT_EQ(Scores(db), kDefaults);
    // Row 9 is copied over row 10: 400 now stands twice and 200 is lost. The row at the index
    // keeps its old value until the caller overwrites it.
    hxCHiScoreWindow::ShiftEntriesDown(db, 8);
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400, 400}));
}

TEST(HiScoreTableTest, ARisingGameScoreMovesItsOwnRowAndLeavesThePlayersOtherGames) {
    MemoryPrefs db;
    // Returns every matching row, so an old row left behind by a move would show up as a second
    // number.
    const auto rowsOf = [&db](const std::string& name) {
        std::vector<int> rows;
        for (int row = 1; row <= 10; ++row)
            if (NameAt(db, row) == name) rows.push_back(row);
        return rows;
    };
    // A first game's total enters, then rises past two rows: its row moves up
    // and 400 stays in.
    EXPECT_TRUE(HiScoreRaise(db, 0, 1300, "Ann"));
    const int before = db.commits;
    // 1300 stood in row 5. At 2100 it goes to row 2, and the old rows 2 to 4 each move down by
    // one.
    EXPECT_TRUE(HiScoreRaise(db, 1300, 2100, "Ann"));
    EXPECT_EQ(db.commits, before + 1);
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2100, 2000, 1750, 1500, 1250, 1000, 800, 600, 400}));
    EXPECT_EQ(rowsOf("Ann"), (std::vector<int>{2}));
    // A score that did not rise changes nothing.
    EXPECT_FALSE(HiScoreRaise(db, 2100, 2100, "Ann"));
    EXPECT_FALSE(HiScoreRaise(db, 2100, 900, "Ann"));
    EXPECT_EQ(rowsOf("Ann"), (std::vector<int>{2}));

    // The player's next game is a game of its own, lower or higher.
    EXPECT_TRUE(HiScoreRaise(db, 0, 900, "Ann"));
    EXPECT_EQ(rowsOf("Ann"), (std::vector<int>{2, 8}));
    // The old score picks the row: 900 in row 8 moves to row 2, and Ann's 2100 only slips to row
    // 3.
    EXPECT_TRUE(HiScoreRaise(db, 900, 2200, "Ann"));
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2200, 2100, 2000, 1750, 1500, 1250, 1000, 800, 600}));
    EXPECT_EQ(rowsOf("Ann"), (std::vector<int>{2, 3}));
    // Another player's row of the same score is not taken.
    EXPECT_TRUE(HiScoreRaise(db, 1000, 1100, "Bo"));
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2200, 2100, 2000, 1750, 1500, 1250, 1100, 1000, 800}));
    // A game whose row has dropped out enters as a plain insert does.
    EXPECT_FALSE(HiScoreRaise(db, 100, 700, "Cy"));
    EXPECT_TRUE(HiScoreRaise(db, 700, 801, "Cy"));
    EXPECT_EQ(NameAt(db, 10), "Cy");
}

class HiScoreWindowTest : public gametest::ScreenTest {};

TEST_F(HiScoreWindowTest, TheWindowWritesTheTableAndHandsTheScriptTheStoredTexts) {
    ZB50::RegisterWindowClass<hxCHiScoreWindow>(*manager, "highScore");
    AddScript("scripts/scores.lua", "MakeDialog { highScore { name = 'scores' } }");
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/scores.lua"));
    // Nothing has been inserted yet, so opening the window is what wrote the defaults.
    EXPECT_EQ(Scores(*prefs), kDefaults);
    HiScoreInsert(3000, "O'Brien \\ \"%d%%\"");
    Run("calls = {} function updateEntryDetails(stem, n, list)"
        " calls[#calls + 1] = stem .. '|' .. n .. '|' .. #list .. '|' .. table.concat(list, ',') end");
    Run("entryValueSet('hiScoreName') entryValueSet('hiScore') entryValueSet('nothing')");
    EXPECT_EQ(Run("return calls[1]"),
              "hiScoreName|10|10|O'Brien \\ \"%d%%\",Marigold,Tobias,Wren,Felix,Hazel,Oswin,"
              "Juniper,Rufus,Clementine");
    EXPECT_EQ(Run("return calls[2]"), "hiScore|10|10|3000,2500,2000,1750,1500,1250,1000,800,600,400");
    // An unknown stem still yields ten entries, all empty, hence nine commas.
    EXPECT_EQ(Run("return calls[3]"), "nothing|10|10|,,,,,,,,,");
}

} // namespace
