#include "engine/platform/prefsstore.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/prefsfiles.h"
#include "port/os/files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <system_error>

namespace ZB50 {

namespace {

// Marks a file as ours in the SQLite header ("ZBPF"), with the layout version.
constexpr int32_t kApplicationId = 0x5A425046;
constexpr int32_t kSchemaVersion = 1;

const char kStoreName[] = "user:prefsdb.dat";
const char kLastKey[] = "lastkey";
const char kUnknownInstall[] = "unknown";
const char kInstallKeySetting[] = "installkey";

const char kSchema[] = "CREATE TABLE metaglobals(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);"
                       "CREATE TABLE install(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);"
                       "CREATE TABLE globals(install INTEGER NOT NULL, key TEXT NOT NULL,"
                       " value BLOB NOT NULL, PRIMARY KEY(install, key)) WITHOUT ROWID;"
                       "CREATE TABLE users(id INTEGER PRIMARY KEY, install INTEGER NOT NULL,"
                       " pos INTEGER NOT NULL);"
                       "CREATE INDEX users_by_pos ON users(install, pos);"
                       "CREATE TABLE uservalues(user INTEGER NOT NULL, key TEXT NOT NULL,"
                       " value BLOB NOT NULL, PRIMARY KEY(user, key)) WITHOUT ROWID;"
                       "PRAGMA application_id = 1514295366;" // kApplicationId
                       "PRAGMA user_version = 1;";           // kSchemaVersion
static_assert(kApplicationId == 1514295366 && kSchemaVersion == 1, "keep kSchema in step");

// What a store of ours needs, with room to spare; the file is outside data
// (a copied profile, a damaged disk), so SQLite is held to these.
// Player rows across all installs.
constexpr int kMaxUserRows = 10000;
// One value, key or row.
constexpr int kMaxValueBytes = 1 << 20;
// Pages a write may take beyond its value's bytes.
constexpr uintmax_t kFitsSparePages = 4;
// Our longest statement is kSchema; a stored CREATE is a line of it.
constexpr int kMaxSqlBytes = 2048;
// Read as no store at all, a store another process holds past the wait
// would show no players; once open, play never waits for its lock: a second
// game on the store (--multiple) may hold a write open for minutes.
static_assert(sizeof(kSchema) < kMaxSqlBytes, "kSchema runs under the SQL length limit");
// What reading a checked store holds per byte of its file: SQLite's page
// cache (each page with its header, under twice the file), a commit's journal
// of the pages changed, and a value read through the cipher (its row, the
// enciphered bytes and the text: three copies of at most the file).
constexpr uint64_t kPricePerFileByte = 6;
// The progress handler runs every kWorkTick virtual machine steps and stops a
// statement after kWorkTicks of them: forty million steps, under a second.
// The quick_check of a full store of the smallest rows takes a quarter of
// that, of ten thousand players a thirtieth.
constexpr int kWorkTick = 1000;
constexpr int64_t kWorkTicks = 40000;

int CountWork(void* work) {
    return ++*static_cast<int64_t*>(work) > kWorkTicks;
}

int WaitForLock(void* store, int tries) {
    return static_cast<TPrefsStore*>(store)->LockBusy(tries) ? 1 : 0;
}

// SQLite's settings for a database file that may be hostile: the schema can
// call no function and change nothing behind SQLite's back, views and
// triggers do not run, and every size is held to what our statements use.
bool Harden(sqlite3* db, int64_t* work) {
    const int configs[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                              {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                              {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                              {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}};
    for (const auto& config : configs) {
        if (sqlite3_db_config(db, config[0], config[1], nullptr) != SQLITE_OK) return false;
    }
    const int limits[][2] = {
        {SQLITE_LIMIT_LENGTH, kMaxValueBytes},
        {SQLITE_LIMIT_SQL_LENGTH, kMaxSqlBytes},
        {SQLITE_LIMIT_COLUMN, 8},          // three in a table, four in the layout query
        {SQLITE_LIMIT_EXPR_DEPTH, 8},      // "install = ?1 AND pos > ?2" is three deep
        {SQLITE_LIMIT_COMPOUND_SELECT, 1}, // no UNION anywhere
        {SQLITE_LIMIT_VDBE_OP, 2000},      // quick_check of our layout is the largest, ~230
        {SQLITE_LIMIT_FUNCTION_ARG, 2},
        {SQLITE_LIMIT_ATTACHED, 0},
        {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 16},
        {SQLITE_LIMIT_VARIABLE_NUMBER, 3},
        {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
        {SQLITE_LIMIT_WORKER_THREADS, 0},
    };
    for (const auto& limit : limits)
        sqlite3_limit(db, limit[0], limit[1]);
    sqlite3_progress_handler(db, kWorkTick, CountWork, work);
    // No sort or temporary table spills to disk; none is needed over our layout.
    return sqlite3_exec(db, "PRAGMA temp_store=MEMORY; PRAGMA cell_size_check=ON", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
}

// One row of sqlite_schema: type, name, table and SQL.
using TLayoutRow = std::array<std::string, 4>;

// At most "most" rows, sorted: the order of the rows is no part of a layout.
int ReadLayout(sqlite3* db, size_t most, std::vector<TLayoutRow>& rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &stmt, nullptr);
    while (rc == SQLITE_OK && rows.size() < most && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        TLayoutRow& row = rows.emplace_back();
        for (int i = 0; i < 4; ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            if (text) row[static_cast<size_t>(i)] = reinterpret_cast<const char*>(text);
        }
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    std::sort(rows.begin(), rows.end());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The layout kSchema makes, read from a store made in memory; empty when that
// failed.
const std::vector<TLayoutRow>& OurLayout() {
    static const std::vector<TLayoutRow> layout = [] {
        std::vector<TLayoutRow> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
            ReadLayout(db, SIZE_MAX, rows) != SQLITE_OK) {
            rows.clear();
        }
        sqlite3_close(db);
        return rows;
    }();
    return layout;
}

// Names the first entry that differs from our layout; empty when it is ours.
TString LayoutDifference(const std::vector<TLayoutRow>& layout) {
    const std::vector<TLayoutRow>& ours = OurLayout();
    if (layout == ours) return "";
    for (const TLayoutRow& row : layout) {
        if (!std::binary_search(ours.begin(), ours.end(), row))
            return FormatTyped("%s \"%s\" is not ours", row[0].c_str(), row[1].c_str());
    }
    for (const TLayoutRow& row : ours) {
        if (!std::binary_search(layout.begin(), layout.end(), row))
            return FormatTyped("%s \"%s\" is missing", row[0].c_str(), row[1].c_str());
    }
    return "entries repeat";
}

enum TSql {
    kSqlReadMeta,
    kSqlWriteMeta,
    kSqlFindInstall,
    kSqlAddInstall,
    kSqlReadGlobal,
    kSqlWriteGlobal,
    kSqlReadUser,
    kSqlWriteUser,
    kSqlListUsers,
    kSqlAddUser,
    kSqlDeleteUserValues,
    kSqlDeleteUser,
    kSqlShiftUsers,
    kSqlListUserKeys,
    kSqlCount
};

// Every key and value is a bound parameter.
const char* const kSqlText[kSqlCount] = {
    "SELECT value FROM metaglobals WHERE key = ?1",
    "INSERT INTO metaglobals(key, value) VALUES(?1, ?2)"
    " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    "SELECT id FROM install WHERE key = ?1",
    "INSERT INTO install(key) VALUES(?1)",
    "SELECT value FROM globals WHERE install = ?1 AND key = ?2",
    "INSERT INTO globals(install, key, value) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(install, key) DO UPDATE SET value = excluded.value",
    "SELECT value FROM uservalues WHERE user = ?1 AND key = ?2",
    "INSERT INTO uservalues(user, key, value) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(user, key) DO UPDATE SET value = excluded.value",
    "SELECT id FROM users WHERE install = ?1 ORDER BY pos",
    "INSERT INTO users(install, pos) VALUES(?1, ?2)",
    "DELETE FROM uservalues WHERE user = ?1",
    "DELETE FROM users WHERE id = ?1",
    "UPDATE users SET pos = pos - 1 WHERE install = ?1 AND pos > ?2",
    "SELECT key FROM uservalues WHERE user = ?1 ORDER BY key",
};

// Resets a statement after use so it holds no lock and no bound text.
class TStatementUse {
public:
    explicit TStatementUse(sqlite3_stmt* stmt) : mStmt(stmt) {}
    ~TStatementUse() {
        if (mStmt) {
            sqlite3_reset(mStmt);
            sqlite3_clear_bindings(mStmt);
        }
    }
    TStatementUse(const TStatementUse&) = delete;
    TStatementUse& operator=(const TStatementUse&) = delete;

private:
    sqlite3_stmt* mStmt;
};

// Both give SQLITE_TOOBIG for text or bytes over kMaxValueBytes.
int BindText(sqlite3_stmt* stmt, int index, const TString& text) {
    return sqlite3_bind_text(stmt, index, text.c_str(), text.ByteLength(), SQLITE_TRANSIENT);
}

int BindBytes(sqlite3_stmt* stmt, int index, const TPrefsBytes& bytes) {
    // A null pointer would bind NULL; an empty value is still a value.
    static const uint8_t kNone = 0;
    if (bytes.size() > static_cast<size_t>(kMaxValueBytes)) return SQLITE_TOOBIG;
    return sqlite3_bind_blob(stmt, index, bytes.empty() ? &kNone : bytes.data(),
                             static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

TPrefsBytes ColumnBytes(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, column));
    int n = sqlite3_column_bytes(stmt, column);
    return data && n > 0 ? TPrefsBytes(data, data + n) : TPrefsBytes();
}

// Text up to the first zero byte.
TString TextOf(const TPrefsBytes& bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    return bytes.empty() ? TString("") : TString(p, static_cast<int32_t>(strnlen(p, bytes.size())));
}

// SQLite's message for the last failure, with the system's when it has one
// ("unable to open database file: Permission denied").
TString SqliteReason(sqlite3* db) {
    // Said as "attempt to write a readonly database" too.
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_DIRECTORY)
        return "its folder cannot be written to, so no journal can be made there";
    const int error = sqlite3_system_errno(db);
    return error != 0 ? FormatTyped("%s: %s", sqlite3_errmsg(db), std::strerror(error))
                      : TString(sqlite3_errmsg(db));
}

// The pages the connection has written to its file so far.
int PagesWritten(sqlite3* db) {
    int pages = 0;
    int most = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &pages, &most, 0);
    return pages;
}

// What the file itself causes, as against a lock, the disk or memory: such a
// file is set aside.
bool IsDamage(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_TOOBIG:    // over a limit
    case SQLITE_INTERRUPT: // over the work budget
    case SQLITE_ERROR:     // e.g. a newer file format
        return true;
    default:
        return false;
    }
}

} // namespace

TPrefsStore::TPrefsStore(const TString& path, bool commit, TPrefsCipher& cipher, TPrefsHost& host)
    : mCommit(commit), mCipher(cipher), mHost(host), mPath(path), mFiles(path, host) {
    if (path.IsEmpty()) {
        LogLineOrStderr(FormatTyped(
            "ERROR: TPrefsDB: \"%s\" has no location; preferences are kept in memory only", kStoreName));
    }
    if (path.IsEmpty() || !OpenFile(path)) {
        if (!OpenMemory()) return;
        mInMemory = true;
    }
    if (CreateSchema() && SettleInstallRow()) LoadUsers();
    mOpening = false;
}

bool TPrefsStore::LockBusy(int tries) {
    if (!mOpening || tries >= kPrefsLockWaitMs / kPrefsLockStepMs) return false;
    mHost.PauseForLock(kPrefsLockStepMs);
    return true;
}

TPrefsStore::~TPrefsStore() {
    if (mDb && !sqlite3_get_autocommit(mDb)) {
        if (mCommit)
            Commit();
        else
            Exec("ROLLBACK");
        mPending = false;
    }
    Close();
}

void TPrefsStore::Close() {
    FinalizeStatements();
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
}

bool TPrefsStore::OthersWriting() {
    sqlite3_file* file = nullptr;
    if (!mDb || sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return true;
    // The lock SQLite itself asks before it treats a journal as left by a crash.
    int reserved = 0;
    return file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK || reserved != 0;
}

void TPrefsStore::FinalizeStatements() {
    for (sqlite3_stmt* stmt : mStatements)
        sqlite3_finalize(stmt);
    mStatements.clear();
}

bool TPrefsStore::OpenFile(const TString& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (mFiles.SettleStore()) {
        case TPrefsFiles::kSettled:
            break;
        case TPrefsFiles::kLocked:
            mPlayersUnread = true;
            return false;
        case TPrefsFiles::kRefused:
            return false;
        }
        // Opened read-only when its file may not be written, as SQLite would
        // on its own; the first save due once it may be opens it for writing.
        const bool readOnly =
            port::LookAt(path.c_str()).kind == port::EntryKind::kRegular && !mHost.MayWriteFile(path);
        TString why;
        const TCheck check =
            OpenChecked(readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why);
        if (check == kCheckStore) {
            mPricedBytes = kPricePerFileByte * mFiles.Bytes();
            mReadOnly = sqlite3_db_readonly(mDb, "main") == 1;
            return true;
        }
        // What the file holds was not read: it may hold players, and is not
        // to be shown as a store without any.
        if (check != kCheckNotStore) mPlayersUnread = mFiles.Bytes() > 0;
        if (check == kCheckUnopened) {
            LogLineOrStderr(FormatTyped(
                "ERROR: TPrefsDB: cannot open \"%s\" (%s); preferences are kept in memory only", path, why));
            return false;
        }
        if (check == kCheckFailed) {
            LogLineOrStderr(FormatTyped(
                "ERROR: TPrefsDB: cannot read \"%s\" (%s); preferences are kept in memory only", path, why));
            return false;
        }
        if (check == kCheckRefused || !mFiles.SetAside(why)) return false;
    }
    return false;
}

TPrefsStore::TCheck TPrefsStore::OpenChecked(int flags, TString& why) {
    const TString real = mFiles.OpenPath();
    const int rc = sqlite3_open_v2(real.c_str(), &mDb, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        why = mDb ? SqliteReason(mDb) : TString(sqlite3_errstr(rc));
        Close();
        return kCheckUnopened;
    }
    if (!mFiles.SettleSideFiles([this] { return OthersWriting(); })) {
        Close();
        return kCheckRefused;
    }
    sqlite3_extended_result_codes(mDb, 1);
    sqlite3_busy_handler(mDb, WaitForLock, this);
    TCheck check = Harden(mDb, &mWork) ? CheckFile(why) : kCheckFailed;
    if (check == kCheckFailed && why.IsEmpty()) why = sqlite3_errmsg(mDb);
    // The rollback journal beside the file makes each commit atomic; FULL
    // syncs it before the file is touched.
    if (check == kCheckStore && (!Exec("PRAGMA journal_mode=DELETE") || !Exec("PRAGMA synchronous=FULL"))) {
        why = sqlite3_errmsg(mDb);
        check = kCheckFailed;
    }
    if (check != kCheckStore) Close();
    return check;
}

bool TPrefsStore::OpenForWriting() {
    if (!mDb || mInMemory) return false;
    if (!mReadOnly) {
        // The layout and install row made by a save that failed (a store
        // first made on a full disk) are not on file: made again.
        Rollback();
        FinalizeStatements();
        return CreateSchema() && SettleInstallRow() && LoadUsers();
    }
    if (!mHost.MayWriteFile(mPath)) return false;
    // The read-only connection stays until one for writing is open and
    // checked: a file that fails the checks now leaves the store as it was.
    Rollback();
    FinalizeStatements();
    sqlite3* readOnly = mDb;
    mDb = nullptr;
    TString why;
    if (OpenChecked(SQLITE_OPEN_READWRITE, why) != kCheckStore || sqlite3_db_readonly(mDb, "main") != 0) {
        Close();
        mDb = readOnly;
        return false;
    }
    sqlite3_close(readOnly);
    mReadOnly = false;
    // "lastkey" and the install row, which the read-only file refused.
    return SettleInstallRow() && LoadUsers();
}

void TPrefsStore::Rollback() {
    if (mDb && !sqlite3_get_autocommit(mDb)) {
        Exec("ROLLBACK");
        mPending = false;
        LoadUsers();
    }
}

TPrefsStore::TCheck TPrefsStore::CheckFile(TString& why) {
    auto refused = [&](int rc) {
        why = (rc & 0xFF) == SQLITE_INTERRUPT ? TString("checking it took too long")
                                              : TString(sqlite3_errmsg(mDb));
        return IsDamage(rc) ? kCheckNotStore : kCheckFailed;
    };
    if (!mFiles.Fits(why)) return kCheckNotStore;
    // The header's numbers need no schema. Reading them rolls back a journal
    // left by a crash, which can change the file.
    TString answers[2];
    const char* const header[] = {"PRAGMA application_id", "PRAGMA user_version"};
    for (int i = 0; i < 2; ++i) {
        if (int rc = QueryText(header[i], answers[i]); rc != SQLITE_OK) return refused(rc);
    }
    if (!mFiles.Fits(why)) return kCheckNotStore;
    // The layout before any row: a table of ours could otherwise be a view or
    // carry a trigger, and run any query at all.
    if (OurLayout().empty()) {
        why = "no memory";
        return kCheckFailed;
    }
    // A few more than ours still parse in no time, and the comparison below
    // then names the first that is not ours.
    const int most = 2 * static_cast<int>(OurLayout().size());
    if (mFiles.SchemaEntries(most) < 0) {
        why = FormatTyped("its layout has more than %d entries or is damaged", most);
        return kCheckNotStore;
    }
    std::vector<TLayoutRow> layout;
    mWork = 0;
    if (int rc = ReadLayout(mDb, OurLayout().size() + 1, layout); rc != SQLITE_OK) return refused(rc);
    if (!layout.empty()) {
        if (answers[0].ToInt() != kApplicationId) {
            why = "another format";
            return kCheckNotStore;
        }
        if (answers[1].ToInt() != kSchemaVersion) {
            why = FormatTyped("layout version %d", answers[1].ToInt());
            return kCheckNotStore;
        }
        why = LayoutDifference(layout);
        if (!why.IsEmpty()) return kCheckNotStore;
    }
    // quick_check reads every page, so a damaged file shows now rather than
    // in the middle of a game.
    TString verdict;
    if (int rc = QueryText("PRAGMA quick_check", verdict); rc != SQLITE_OK) return refused(rc);
    if (std::strcmp(verdict.c_str(), "ok") != 0) {
        why = TString("damaged: ") + verdict;
        return kCheckNotStore;
    }
    if (layout.empty()) return kCheckStore; // a new, empty file
    TString users;
    if (int rc = QueryText("SELECT count(*) FROM users", users); rc != SQLITE_OK) return refused(rc);
    if (users.ToInt() > kMaxUserRows) {
        why = FormatTyped("%d player rows, over the limit of %d", users.ToInt(), kMaxUserRows);
        return kCheckNotStore;
    }
    return kCheckStore;
}

int TPrefsStore::QueryText(const char* sql, TString& answer) {
    sqlite3_stmt* stmt = nullptr;
    mWork = 0;
    int rc = sqlite3_prepare_v2(mDb, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        answer = TString(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int TPrefsStore::Step(sqlite3_stmt* stmt) {
    // The work budget counts from a statement's first step to its last row.
    if (!sqlite3_stmt_busy(stmt)) mWork = 0;
    return sqlite3_step(stmt);
}

bool TPrefsStore::OpenMemory() {
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        Harden(mDb, &mWork)) {
        return true;
    }
    LogLine("ERROR: TPrefsDB: no storage at all; preferences are not kept");
    Close();
    return false;
}

bool TPrefsStore::CreateSchema() {
    TString count;
    if (QueryText("SELECT count(*) FROM sqlite_schema", count) != SQLITE_OK || count.ToInt() != 0)
        return true;
    return BeginWrite() && Exec(kSchema);
}

TString TPrefsStore::ReadInstallKey() {
    TString text;
    if (mHost.ReadInstallFile(text)) {
        if (text.ByteLength() > 0) {
            TString key(text.c_str());
            key.ToLower();
            return mCipher.EncryptString(key);
        }
        sqlite3_stmt* stmt = Statement(kSqlReadMeta);
        TStatementUse use(stmt);
        if (stmt) {
            BindText(stmt, 1, kLastKey);
            int rc = Step(stmt);
            if (rc == SQLITE_ROW) return TextOf(ColumnBytes(stmt, 0));
            if (rc != SQLITE_DONE) Fail("reading \"lastkey\"");
        }
        return kUnknownInstall;
    }
    TString key = mHost.GetSetting(kInstallKeySetting, "");
    key.ToLower();
    if (key.IsEmpty()) key = kUnknownInstall;
    return mCipher.EncryptString(key);
}

bool TPrefsStore::SettleInstallRow() {
    mInstallKey = ReadInstallKey();

    // "lastkey" holds the key with its terminating zero, not enciphered.
    TPrefsBytes last(mInstallKey.c_str(), mInstallKey.c_str() + mInstallKey.ByteLength() + 1);
    TPrefsBytes stored;
    if (sqlite3_stmt* stmt = Statement(kSqlReadMeta)) {
        TStatementUse use(stmt);
        BindText(stmt, 1, kLastKey);
        if (Step(stmt) == SQLITE_ROW) stored = ColumnBytes(stmt, 0);
    }
    if (stored != last) {
        sqlite3_stmt* stmt = Statement(kSqlWriteMeta);
        TStatementUse use(stmt);
        if (!stmt || !BeginWrite()) return false;
        BindText(stmt, 1, kLastKey);
        BindBytes(stmt, 2, last);
        if (Step(stmt) != SQLITE_DONE) {
            FailSave("writing \"lastkey\"");
            return false;
        }
    }

    {
        sqlite3_stmt* stmt = Statement(kSqlFindInstall);
        TStatementUse use(stmt);
        if (!stmt) return false;
        BindText(stmt, 1, mInstallKey);
        int rc = Step(stmt);
        if (rc == SQLITE_ROW) {
            mInstallRow = sqlite3_column_int64(stmt, 0);
            return true;
        }
        if (rc != SQLITE_DONE) {
            Fail("finding the install row");
            return false;
        }
    }
    sqlite3_stmt* stmt = Statement(kSqlAddInstall);
    TStatementUse use(stmt);
    if (!stmt || !BeginWrite()) return false;
    BindText(stmt, 1, mInstallKey);
    if (Step(stmt) != SQLITE_DONE) {
        FailSave("adding the install row");
        return false;
    }
    mInstallRow = sqlite3_last_insert_rowid(mDb);
    if (mCommit) Commit();
    return true;
}

bool TPrefsStore::LoadUsers() {
    mUsers.clear();
    if (!mDb || mInstallRow == 0) return false;
    sqlite3_stmt* stmt = Statement(kSqlListUsers);
    TStatementUse use(stmt);
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, mInstallRow);
    int rc;
    while ((rc = Step(stmt)) == SQLITE_ROW)
        mUsers.push_back(sqlite3_column_int64(stmt, 0));
    if (rc == SQLITE_DONE) return true;
    LogLine(FormatTyped("ERROR: TPrefsDB: reading the user rows: %s", sqlite3_errmsg(mDb)));
    return false;
}

bool TPrefsStore::Exec(const char* sql) {
    if (!mDb) return false;
    char* message = nullptr;
    mWork = 0;
    int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        LogLine(
            FormatTyped("ERROR: TPrefsDB: \"%s\" failed: %s", sql, message ? message : sqlite3_errstr(rc)));
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

bool TPrefsStore::BeginWrite() {
    if (!mDb) return false;
    if (!sqlite3_get_autocommit(mDb)) return true;
    mWork = 0;
    mChangeFailed = false;
    mPagesAtBegin = PagesWritten(mDb);
    // The write lock: a read-only file, or another program's lock, refuses it.
    mPending = sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!mPending) FailSave("beginning a change");
    return mPending;
}

sqlite3_stmt* TPrefsStore::Statement(int id) {
    if (!mDb) return nullptr;
    if (mStatements.empty()) mStatements.assign(kSqlCount, nullptr);
    mWork = 0;
    if (!mStatements[id] &&
        sqlite3_prepare_v2(mDb, kSqlText[id], -1, &mStatements[id], nullptr) != SQLITE_OK) {
        Fail("preparing a statement");
        sqlite3_finalize(mStatements[id]);
        mStatements[id] = nullptr;
    }
    return mStatements[id];
}

void TPrefsStore::Fail(const TString& what) {
    LogLine(FormatTyped("ERROR: TPrefsDB: \"%s\": %s: %s", mPath, what,
                        mDb ? sqlite3_errmsg(mDb) : "no storage"));
    DropIfRolledBack();
}

void TPrefsStore::FailSave(const TString& what) {
    mChangeFailed = true;
    ReportSaveFailed(what + ": " + SqliteReason(mDb));
    DropIfRolledBack();
}

void TPrefsStore::ReportSaveFailed(const TString& why) {
    if (mSaveFailing) return;
    mSaveFailing = true;
    LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: \"%s\": saving failed (%s)", StoreName(), why));
}

void TPrefsStore::ReportSaved() {
    if (!mSaveFailing) return;
    mSaveFailing = false;
    LogLineOrStderr(FormatTyped("TPrefsDB: \"%s\": saving works again", StoreName()));
}

TString TPrefsStore::StoreName() const {
    return mPath.IsEmpty() ? TString(kStoreName) : mPath;
}

void TPrefsStore::DropIfRolledBack() {
    // Some errors roll the whole transaction back; the user rows must follow.
    if (mPending && mDb && sqlite3_get_autocommit(mDb)) {
        mPending = false;
        LoadUsers();
    }
}

bool TPrefsStore::Commit(bool wholeState) {
    if (!mDb || sqlite3_get_autocommit(mDb)) return mDb != nullptr;
    mWork = 0;
    if (sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        FailSave("committing");
        return false;
    }
    mPending = false;
    // A store in memory keeps its changes for this run only. Saving works
    // again when a commit wrote to the file, every change of it: one whose
    // rows were all as stored wrote nothing, and one after a change that
    // failed saved only the rest.
    if (mInMemory)
        ReportSaveFailed("no file could be opened for it; changes last until the game ends");
    else if (!mChangeFailed && (wholeState || PagesWritten(mDb) != mPagesAtBegin))
        ReportSaved();
    return true;
}

bool TPrefsStore::AddUsersThrough(int32_t user) {
    if (!mDb || mInstallRow == 0) return false;
    while (GetUserCount() <= user) {
        sqlite3_stmt* stmt = Statement(kSqlAddUser);
        TStatementUse use(stmt);
        if (!stmt || !BeginWrite()) return false;
        sqlite3_bind_int64(stmt, 1, mInstallRow);
        sqlite3_bind_int64(stmt, 2, GetUserCount());
        if (Step(stmt) != SQLITE_DONE) {
            FailSave("adding a user row");
            return false;
        }
        mUsers.push_back(sqlite3_last_insert_rowid(mDb));
    }
    return true;
}

bool TPrefsStore::DeleteUser(int32_t user) {
    if (!mDb || user < 0 || user >= GetUserCount() || !BeginWrite()) return false;
    int64_t id = mUsers[user];
    const TSql steps[] = {kSqlDeleteUserValues, kSqlDeleteUser, kSqlShiftUsers};
    for (TSql sql : steps) {
        sqlite3_stmt* stmt = Statement(sql);
        TStatementUse use(stmt);
        if (!stmt) return false;
        if (sql == kSqlShiftUsers) {
            sqlite3_bind_int64(stmt, 1, mInstallRow);
            sqlite3_bind_int64(stmt, 2, user);
        } else {
            sqlite3_bind_int64(stmt, 1, id);
        }
        if (Step(stmt) != SQLITE_DONE) {
            FailSave("deleting a user row");
            return false;
        }
    }
    mUsers.erase(mUsers.begin() + user);
    return true;
}

bool TPrefsStore::ClearUser(int32_t user) {
    if (!mDb || user < 0 || user >= GetUserCount() || !BeginWrite()) return false;
    sqlite3_stmt* stmt = Statement(kSqlDeleteUserValues);
    TStatementUse use(stmt);
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, mUsers[user]);
    if (Step(stmt) == SQLITE_DONE) return true;
    FailSave("clearing a user row");
    return false;
}

bool TPrefsStore::UserKeys(int32_t user, std::vector<TString>& keys) {
    keys.clear();
    if (!mDb || user < 0 || user >= GetUserCount()) return false;
    sqlite3_stmt* stmt = Statement(kSqlListUserKeys);
    TStatementUse use(stmt);
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, mUsers[user]);
    int rc;
    while ((rc = Step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        keys.emplace_back(text != nullptr ? text : "", sqlite3_column_bytes(stmt, 0));
    }
    if (rc == SQLITE_DONE) return true;
    Fail("listing a user row's keys");
    return false;
}

bool TPrefsStore::Read(int32_t list, const TString& key, TString& value) {
    bool global = list == kPrefsGlobalList;
    if (!mDb || mInstallRow == 0 || (!global && (list < 0 || list >= GetUserCount()))) return false;
    sqlite3_stmt* stmt = Statement(global ? kSqlReadGlobal : kSqlReadUser);
    TStatementUse use(stmt);
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, global ? mInstallRow : mUsers[list]);
    BindText(stmt, 2, key);
    int rc = Step(stmt);
    // A read that fails (a side file put in the way while the game runs)
    // fails again at every read: said once, until one works.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) mReadFailing = false;
    if (rc == SQLITE_ROW) {
        value = mCipher.DecryptValue(ColumnBytes(stmt, 0));
        return true;
    }
    if (rc != SQLITE_DONE && !mReadFailing) {
        mReadFailing = true;
        Fail(FormatTyped("reading \"%s\"", key));
    }
    return false;
}

bool TPrefsStore::Fits(uintmax_t bytes) {
    TString pages, pageBytes;
    if (QueryText("PRAGMA page_count", pages) != SQLITE_OK || QueryText("PRAGMA page_size", pageBytes) != SQLITE_OK)
        return true;
    const uintmax_t page = static_cast<uintmax_t>(std::max(pageBytes.ToInt(), 1));
    // A value spills over pages that each keep a few bytes of their own, and
    // its row and index entry take a page or two more.
    const uintmax_t needed = bytes + bytes / 64 + kFitsSparePages * page;
    return static_cast<uintmax_t>(std::max(pages.ToInt(), 0)) * page + needed <= kPrefsMaxFileBytes;
}

bool TPrefsStore::Write(int32_t list, const TString& key, const TString& value) {
    bool global = list == kPrefsGlobalList;
    if (!mDb || mInstallRow == 0 || (!global && (list < 0 || list >= GetUserCount()))) return false;
    sqlite3_stmt* stmt = Statement(global ? kSqlWriteGlobal : kSqlWriteUser);
    TStatementUse use(stmt);
    mWriteRefused = false;
    if (!stmt || !BeginWrite()) return false;
    sqlite3_bind_int64(stmt, 1, global ? mInstallRow : mUsers[list]);
    const TPrefsBytes sealed = mCipher.EncryptValue(value);
    if (BindText(stmt, 2, key) != SQLITE_OK || BindBytes(stmt, 3, sealed) != SQLITE_OK) {
        mWriteRefused = true;
        LogLine(FormatTyped("ERROR: TPrefsDB: \"%s\": \"%s\" is not stored: it is over the limit of %d bytes",
                            mPath, key, kMaxValueBytes));
        return false;
    }
    // The file stays within the size its next open accepts, or every player
    // would be set aside then: a value that could pass it is refused alone.
    if (!Fits(key.ByteLength() + sealed.size())) {
        mWriteRefused = true;
        LogLine(FormatTyped("ERROR: TPrefsDB: \"%s\": \"%s\" is not stored: the store would pass its limit of "
                            "%llu bytes",
                            mPath, key, static_cast<unsigned long long>(kPrefsMaxFileBytes)));
        return false;
    }
    if (Step(stmt) == SQLITE_DONE) return true;
    FailSave(FormatTyped("writing \"%s\"", key));
    return false;
}

} // namespace ZB50
