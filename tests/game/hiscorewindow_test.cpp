#include "game/hiscorewindow.h"
#include "tests/game/memoryprefs.h"
#include "tests/game/screenfixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using gametest::MemoryPrefs;

std::vector<int> Scores(MemoryPrefs& db) {
    std::vector<int> scores;
    for (int row = 1; row <= 10; ++row)
        scores.push_back(db.intGet(("hiScore" + std::to_string(row)).c_str(), 0, -1));
    return scores;
}
std::string NameAt(MemoryPrefs& db, int row) {
    return db.stringGet(("hiScoreName" + std::to_string(row)).c_str(), "", -1).c_str();
}

const std::vector<int> kDefaults = {2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400, 200};

TEST(HiScoreTableTest, InsertsAtTheRightPlaceFromAFreshTable) {
    struct Case {
        const char* name;
        int score;
        bool qualifies;
        std::vector<int> after;
        int row; // where the name lands; 0: nowhere
    };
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
            HiScoreInsert(db, c.score, "Zoë \"%s\"");
        } else {
            hxCHiScoreWindow::EnsureDefaultTable(db);
        }
        EXPECT_EQ(Scores(db), c.after);
        for (int row = 1; row <= 10; ++row) {
            EXPECT_FALSE(NameAt(db, row).empty()) << row;
            EXPECT_EQ(NameAt(db, row) == "Zoë \"%s\"", row == c.row) << row;
        }
    }
}

TEST(HiScoreTableTest, AnInsertCommitsItsRowsOnce) {
    MemoryPrefs db;
    hxCHiScoreWindow::EnsureDefaultTable(db);
    const int before = db.commits;
    HiScoreInsert(db, 3000, "Ann");
    EXPECT_EQ(db.commits, before + 1);
    EXPECT_TRUE(db.pending.empty());
    // An unchanged table is not written again.
    hxCHiScoreWindow::EnsureDefaultTable(db);
    EXPECT_EQ(db.commits, before + 1);
}

TEST(HiScoreTableTest, ShiftingMovesTheRowsBelowTheIndex) {
    MemoryPrefs db;
    hxCHiScoreWindow::EnsureDefaultTable(db);
    hxCHiScoreWindow::ShiftEntriesDown(db, 9);
    EXPECT_EQ(Scores(db), kDefaults);
    hxCHiScoreWindow::ShiftEntriesDown(db, 8);
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2000, 1750, 1500, 1250, 1000, 800, 600, 400, 400}));
}

TEST(HiScoreTableTest, TheBestRowPerPlayerKeepsOneRowForEachName) {
    MemoryPrefs db;
    EXPECT_TRUE(HiScoreInsertBest(db, 1300, "Ann"));
    EXPECT_EQ(NameAt(db, 5), "Ann");
    // Lower or equal: nothing enters.
    EXPECT_FALSE(HiScoreInsertBest(db, 900, "Ann"));
    EXPECT_FALSE(HiScoreInsertBest(db, 1300, "Ann"));
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2000, 1750, 1500, 1300, 1250, 1000, 800, 600, 400}));
    // Higher: the row moves up to its place, and 400 stays in.
    const int before = db.commits;
    EXPECT_TRUE(HiScoreInsertBest(db, 2100, "Ann"));
    EXPECT_EQ(db.commits, before + 1);
    EXPECT_EQ(Scores(db), (std::vector<int>{2500, 2100, 2000, 1750, 1500, 1250, 1000, 800, 600, 400}));
    EXPECT_EQ(NameAt(db, 2), "Ann");
    int rows = 0;
    for (int row = 1; row <= 10; ++row)
        rows += NameAt(db, row) == "Ann";
    EXPECT_EQ(rows, 1);
    // Another player enters as a plain insert does.
    EXPECT_TRUE(HiScoreInsertBest(db, 401, "Bo"));
    EXPECT_EQ(NameAt(db, 10), "Bo");
    EXPECT_FALSE(HiScoreInsertBest(db, 100, "Cy"));
}

class HiScoreWindowTest : public gametest::ScreenTest {};

TEST_F(HiScoreWindowTest, TheWindowWritesTheTableAndHandsTheScriptTheStoredTexts) {
    ZB50::RegisterWindowClass<hxCHiScoreWindow>(*manager, "highScore");
    AddScript("scripts/scores.lua", "MakeDialog { highScore { name = 'scores' } }");
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/scores.lua"));
    EXPECT_EQ(Scores(*prefs), kDefaults);
    HiScoreInsert(3000, "O'Brien \\ \"%d%%\"");
    Run("calls = {} function updateEntryDetails(stem, n, list)"
        " calls[#calls + 1] = stem .. '|' .. n .. '|' .. #list .. '|' .. table.concat(list, ',') end");
    Run("entryValueSet('hiScoreName') entryValueSet('hiScore') entryValueSet('nothing')");
    EXPECT_EQ(Run("return calls[1]"),
              "hiScoreName|10|10|O'Brien \\ \"%d%%\",Marigold,Tobias,Wren,Felix,Hazel,Oswin,"
              "Juniper,Rufus,Clementine");
    EXPECT_EQ(Run("return calls[2]"), "hiScore|10|10|3000,2500,2000,1750,1500,1250,1000,800,600,400");
    EXPECT_EQ(Run("return calls[3]"), "nothing|10|10|,,,,,,,,,");
}

} // namespace
