#pragma once

// The installation's table of the ten best scores, shared by all players, in
// the preferences' global entries ("hiScoreName" and "hiScore" with the row
// 1 to 10, best first), and the window "highScore" whose layout fetches the
// rows through "entryValueSet".
//
// The operations without a store work on the game's settings object and do
// nothing without one.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>

class hxIPrefsDB;

class hxCHiScoreWindow : public hxCWindowQF {
    ZB_WINDOW_CLASS(hxCHiScoreWindow, hxCWindowQF)

public:
    static constexpr int32_t kRows = 10;
    static constexpr const char* kNameStem = "hiScoreName";
    static constexpr const char* kScoreStem = "hiScore";

    hxCHiScoreWindow();
    ~hxCHiScoreWindow() override;

    void postChildrenInitHandle(hxIWindowStyle& style) override;

    // Writes the default rows when row 1's score reads as 0.
    static void EnsureDefaultTable();
    static void EnsureDefaultTable(hxIPrefsDB& db);
    // Moves the rows from the zero-based index on down one place; row 10's
    // entry drops out.
    static void ShiftEntriesDown(int32_t index);
    static void ShiftEntriesDown(hxIPrefsDB& db, int32_t index);

    // Lua "entryValueSet": hands the script's updateEntryDetails the stem, 10
    // and the ten stored texts of the stem.
    void entryValueSet(const ZB50::TString& stem);
};

// True when the score would enter the table (beats some row).
bool HiScoreQualifies(int32_t score);
bool HiScoreQualifies(hxIPrefsDB& db, int32_t score);
// Enters the score below any equal one; the rows are committed together.
void HiScoreInsert(int32_t score, const ZB50::TString& name);
void HiScoreInsert(hxIPrefsDB& db, int32_t score, const ZB50::TString& name);
// A game's running score rose from `from` to `score`: the game's earlier row
// (the name's row with `from`) gives way, so one game keeps one row, then the
// score enters as HiScoreInsert enters it. Nothing changes unless the score
// rose; true when it entered. Commits unless the caller's commit follows.
bool HiScoreRaise(hxIPrefsDB& db, int32_t from, int32_t score, const ZB50::TString& name, bool commit = true);
