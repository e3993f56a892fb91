/*
 * Keeps a ranking of ten names and scores in a preferences store, one key pair for each row. The
 * helpers below write without committing, and the public operations put them together and commit
 * at the end, so a change of many rows is stored as one. A new score is placed by searching from
 * the top, moving the lower rows down and writing the freed row. The default rows have to be in
 * place before a score is compared or entered. A script reads the table back one column at a time.
 */
#include "game/hiscorewindow.h"

#include "engine/ui/liveinstancebinding.h"
#include "game/gamesettings.h"
#include "game/scriptcall.h"
#include "game/settings.h"
#include "helix/hxiprefsdb.h"

#include <vector>

using namespace ZB50;

namespace {

constexpr int32_t kGlobals = -1;

struct TDefaultRow {
    const char* name;
    int32_t score;
};

constexpr TDefaultRow kDefaultRows[hxCHiScoreWindow::kRows] = {
    {"Marigold", 2500}, {"Tobias", 2000}, {"Wren", 1750}, {"Felix", 1500},     {"Hazel", 1250},
    {"Oswin", 1000},    {"Juniper", 800}, {"Rufus", 600}, {"Clementine", 400}, {"Basil", 200},
};

TLiveInstanceBinding& EntryValueSetBinding() {
    static TLiveInstanceBinding binding("entryValueSet");
    return binding;
}

// Fetched anew for each operation, since the settings object can be deleted or replaced between
// calls; the raw pointer must not be kept.
hxIPrefsDB* GamePrefs() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

hxStr Key(const char* stem, int32_t row) {
    return TString::Format("%s%d", stem, row);
}

// A score that was never stored reads as 0, the same as a row that RemoveRow emptied.
int32_t ScoreAt(hxIPrefsDB& db, int32_t row) {
    return db.intGet(Key(hxCHiScoreWindow::kScoreStem, row), 0, kGlobals);
}

// The first row (one-based) the score beats, or 0.
int32_t PlaceOf(hxIPrefsDB& db, int32_t score) {
    // The comparison is strict, so an equal score keeps its place above the new one. Against the
    // default rows 1500 passes Felix's 1500 and gets row 5, while 200 beats nothing and gets 0.
    for (int32_t row = 1; row <= hxCHiScoreWindow::kRows; ++row)
        if (ScoreAt(db, row) < score) return row;
    return 0;
}

void WriteRow(hxIPrefsDB& db, int32_t row, const TString& name, int32_t score) {
    db.stringSet(Key(hxCHiScoreWindow::kNameStem, row), name, kGlobals, false);
    db.intSet(Key(hxCHiScoreWindow::kScoreStem, row), score, kGlobals, false);
}

// The uncommitted steps shared by the operations, which commit once.
void WriteDefaultsIfMissing(hxIPrefsDB& db) {
    // Row 1 stands for the whole table: with the best score at 0, all ten rows are written over.
    if (ScoreAt(db, 1) != 0) return;
    for (int32_t row = 1; row <= hxCHiScoreWindow::kRows; ++row)
        WriteRow(db, row, kDefaultRows[row - 1].name, kDefaultRows[row - 1].score);
}

void ShiftDown(hxIPrefsDB& db, int32_t index) {
    // Runs from the bottom up so that each row is read before it is overwritten; the other way
    // round one entry would be copied all the way down. With index 3, rows 10 to 5 take the
    // entries of rows 9 to 4, and row 4 keeps its old entry until the caller writes it.
    for (int32_t row = hxCHiScoreWindow::kRows; row >= index + 2; --row)
        WriteRow(db, row, db.stringGet(Key(hxCHiScoreWindow::kNameStem, row - 1), "", kGlobals),
                 ScoreAt(db, row - 1));
}

// Closes the gap at the row (one-based): the rows below move up one place
// and row 10 is left empty.
void RemoveRow(hxIPrefsDB& db, int32_t gap) {
    // Runs from the top down, the reverse of ShiftDown, because here each row takes the entry of
    // the one below it.
    for (int32_t row = gap; row < hxCHiScoreWindow::kRows; ++row)
        WriteRow(db, row, db.stringGet(Key(hxCHiScoreWindow::kNameStem, row + 1), "", kGlobals),
                 ScoreAt(db, row + 1));
    WriteRow(db, hxCHiScoreWindow::kRows, "", 0);
}

bool Insert(hxIPrefsDB& db, int32_t score, const TString& name) {
    const int32_t row = PlaceOf(db, score);
    if (row == 0) return false;
    // PlaceOf counts rows from one and ShiftDown from zero, hence the minus one.
    ShiftDown(db, row - 1);
    WriteRow(db, row, name, score);
    return true;
}

} // namespace

hxCHiScoreWindow::hxCHiScoreWindow() {
    EntryValueSetBinding().Add(this, &hxCHiScoreWindow::entryValueSet);
}

// The binding outlives the window, so it must let go of this pointer here.
hxCHiScoreWindow::~hxCHiScoreWindow() {
    EntryValueSetBinding().Remove(this);
}

void hxCHiScoreWindow::postChildrenInitHandle(hxIWindowStyle&) {
    EnsureDefaultTable();
}

void hxCHiScoreWindow::EnsureDefaultTable() {
    if (hxIPrefsDB* db = GamePrefs()) EnsureDefaultTable(*db);
}

void hxCHiScoreWindow::EnsureDefaultTable(hxIPrefsDB& db) {
    // Tested here as well as in the helper, so that an existing table costs no commit.
    if (ScoreAt(db, 1) != 0) return;
    WriteDefaultsIfMissing(db);
    db.commit();
}

void hxCHiScoreWindow::ShiftEntriesDown(int32_t index) {
    if (hxIPrefsDB* db = GamePrefs()) ShiftEntriesDown(*db, index);
}

void hxCHiScoreWindow::ShiftEntriesDown(hxIPrefsDB& db, int32_t index) {
    ShiftDown(db, index);
    db.commit();
}

void hxCHiScoreWindow::entryValueSet(const TString& stem) {
    std::vector<TString> texts;
    hxIPrefsDB* db = GamePrefs();
    // The list has ten texts even without a store; they are then empty.
    for (int32_t row = 1; row <= kRows; ++row)
        texts.push_back(db != nullptr ? db->stringGet(Key(stem.c_str(), row), "", kGlobals) : TString());
    game::CallScriptWithList("updateEntryDetails", {stem, static_cast<double>(kRows)}, texts);
}

bool HiScoreQualifies(int32_t score) {
    hxIPrefsDB* db = GamePrefs();
    return db != nullptr && HiScoreQualifies(*db, score);
}

bool HiScoreQualifies(hxIPrefsDB& db, int32_t score) {
    // Without the default rows each score would read as 0, and any positive score would qualify.
    hxCHiScoreWindow::EnsureDefaultTable(db);
    return PlaceOf(db, score) != 0;
}

void HiScoreInsert(int32_t score, const TString& name) {
    if (hxIPrefsDB* db = GamePrefs()) HiScoreInsert(*db, score, name);
}

void HiScoreInsert(hxIPrefsDB& db, int32_t score, const TString& name) {
    // Has to precede the insertion: a score entered first would fill row 1, and the defaults would
    // then be taken as present.
    WriteDefaultsIfMissing(db);
    Insert(db, score, name);
    db.commit();
}

bool HiScoreRaise(hxIPrefsDB& db, int32_t from, int32_t score, const TString& name, bool commit) {
    WriteDefaultsIfMissing(db);
    bool entered = false;
    if (score > from) {
        // Two rows alike in name and score are interchangeable: taking out
        // either leaves the same table.
        for (int32_t row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            if (ScoreAt(db, row) == from &&
                db.stringGet(Key(hxCHiScoreWindow::kNameStem, row), "", kGlobals) == name) {
                // The old row goes before the new score enters. Otherwise the insertion would push
                // out row 10 although the game's own row was about to free a place. If Felix rises
                // from 1500 to 1800, row 4 closes up and he enters at row 3, above Wren's 1750.
                RemoveRow(db, row);
                break;
            }
        entered = Insert(db, score, name);
    }
    // Stands outside the test of the score, as the defaults may have been written even when the
    // score did not rise.
    if (commit) db.commit();
    return entered;
}
