#include "engine/platform/prefsstore.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "port/os/files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ZB50 {

namespace {

// Marks a file as ours in the SQLite header ("ZBPF"), with the layout version.
constexpr int32_t kApplicationId = 0x5A425046;
constexpr int32_t kSchemaVersion = 1;
// Names tried for a file that is kept aside: ".bad", then ".bad1" up to this.
constexpr int kMaxSetAsideNames = 1000;

const char kStoreName[] = "user:prefsdb.dat";
const char kLastKey[] = "lastkey";
const char kUnknownInstall[] = "unknown";
const char kInstallKeySetting[] = "installkey";
const char kJournalSuffix[] = "-journal";
const char kWalSuffix[] = "-wal";
const char kShmSuffix[] = "-shm";
const char kSetAsideSuffix[] = ".bad";
// Where a store with another name is copied before it takes the store's name.
const char kCopySuffix[] = ".copy";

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
// The store file and its journal, each: bounds the schema SQLite parses and
// the pages it checks before we have looked at either. The most player rows
// kept (kMaxUserRows), each with the values a new player has at their
// longest (a name of twenty four-byte letters), fill 7 MB, and 10 MB once
// twenty thousand players were deleted and added, leaving pages part full.
constexpr uintmax_t kMaxFileBytes = 16u << 20;
// One value, key or row.
constexpr int kMaxValueBytes = 1 << 20;
// Our longest statement is kSchema; a stored CREATE is a line of it.
constexpr int kMaxSqlBytes = 2048;
// How long a lock another process holds on the store is waited for as it is
// opened and read: a game being taken down (killed in the middle of a
// commit, its journal still hot) holds it until the system has finished
// with it, which on a busy machine takes seconds. Read as no store at all,
// its players would be gone. Once open, play never waits for it: a second
// game on the store (--multiple) may hold a write open for minutes.
constexpr int kBusyWaitMs = 10000;
constexpr int kBusyStepMs = 20;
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

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A file beside or of the store, read through the one regular-file open: a
// pipe, folder or link at its name is not opened, so never waited on.
// anyName: read also a file with other names, or one a link leads to (for
// what the checks do not open SQLite on: reading changes neither).
class TSideFile {
public:
    explicit TSideFile(const TString& path, bool anyName = false)
        : mFile(port::OpenRegularStream(path.c_str(), "rb", !anyName)) {}
    ~TSideFile() {
        if (mFile) std::fclose(mFile);
    }
    TSideFile(const TSideFile&) = delete;
    TSideFile& operator=(const TSideFile&) = delete;

    bool ReadAt(uintmax_t at, uint8_t* to, size_t bytes) {
        return mFile && at <= static_cast<uintmax_t>(LONG_MAX) &&
               std::fseek(mFile, static_cast<long>(at), SEEK_SET) == 0 &&
               std::fread(to, 1, bytes, mFile) == bytes;
    }

private:
    std::FILE* mFile;
};

// What a rollback journal's header starts with.
const uint8_t kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

bool IsPageSize(uint32_t bytes) {
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

// The size a rollback journal restores its store to: SQLite cuts or extends
// the file to it, before any check of ours could see the journal's pages.
// Zero when the file is no journal SQLite would play back.
uintmax_t JournalStoreBytes(const TString& journal) {
    uint8_t header[28] = {};
    TSideFile in(journal);
    if (!in.ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, 8) != 0) return 0;
    const uint32_t pageBytes = BigEndian32(header + 24);
    return IsPageSize(pageBytes) ? uintmax_t{BigEndian32(header + 16)} * pageBytes : 0;
}

// True when SQLite would play the journal back: its header has the journal's
// mark and sizes SQLite accepts (it stops at the header of one that has not).
bool IsPlayableJournal(const TString& journal, bool anyName = false) {
    uint8_t header[28] = {};
    TSideFile in(journal, anyName);
    if (!in.ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, 8) != 0) return false;
    const uint32_t sectorBytes = BigEndian32(header + 20);
    return IsPageSize(BigEndian32(header + 24)) && sectorBytes >= 32 && sectorBytes <= 65536 &&
           (sectorBytes & (sectorBytes - 1)) == 0;
}

// True when the file's header asks for a write-ahead log: SQLite would read
// pages from a file beside it that no check of ours sees.
bool WantsWal(const TString& path) {
    uint8_t header[20] = {};
    TSideFile in(path);
    return in.ReadAt(0, header, sizeof header) && (header[18] == 2 || header[19] == 2);
}

// Zero when absent or not a regular file.
uintmax_t FileBytes(const TString& path) {
    return port::LookAt(path.c_str()).size;
}

// The entries of sqlite_schema, counted in the file's own pages (its b-tree
// from page 1): SQLite parses every entry when it first reads the schema, in
// time and memory that grow with their number. 0 for an empty file (a new
// store); -1 past "most", for pages a table that small never has, and for a
// header the walk cannot read (cut short, a page size SQLite has not): a file
// the walk did not read to its end is refused, not left to SQLite.
int SchemaEntries(const TString& path, int most) {
    constexpr int kMostPages = 32; // ours fills four of 512 bytes
    constexpr int kMostDepth = 3;
    if (FileBytes(path) == 0) return 0;
    TSideFile in(path);
    uint8_t header[100];
    if (!in.ReadAt(0, header, sizeof header)) return -1;
    uint32_t pageBytes = BigEndian16(header + 16);
    if (pageBytes == 1) pageBytes = 65536;
    if (!IsPageSize(pageBytes)) return -1;
    std::vector<uint8_t> page(pageBytes);
    std::vector<std::pair<uint32_t, int>> pending = {{1, 0}}; // page number, depth
    int entries = 0;
    for (int pages = 0; !pending.empty(); ++pages) {
        const auto [number, depth] = pending.back();
        pending.pop_back();
        if (pages == kMostPages || depth > kMostDepth || number == 0 ||
            !in.ReadAt(uintmax_t{number - 1} * pageBytes, page.data(), pageBytes)) {
            return -1;
        }
        const size_t head = number == 1 ? 100 : 0;
        const uint32_t cells = BigEndian16(&page[head + 3]);
        if (page[head] == 0x0D) { // a leaf: one cell per entry
            entries += static_cast<int>(cells);
            if (entries > most) return -1;
            continue;
        }
        if (page[head] != 0x05 || cells >= kMostPages || head + 12 + 2 * cells > pageBytes) return -1;
        pending.emplace_back(BigEndian32(&page[head + 8]), depth + 1);
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t cell = BigEndian16(&page[head + 12 + 2 * i]);
            if (cell + 4 > pageBytes) return -1;
            pending.emplace_back(BigEndian32(&page[cell]), depth + 1);
        }
    }
    return entries;
}

// Anything at the name, a link that leads nowhere included.
bool PathExists(const TString& path) {
    return port::LookAt(path.c_str()).kind != port::EntryKind::kMissing;
}

// The store's name with its folder's links resolved, for SQLite's open that
// follows none: only a link in the store's own place is refused there.
TString RealFolderPath(const TString& path) {
    const std::string text = path.c_str();
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return path;
    const std::string folder = port::RealPath(slash == 0 ? "/" : text.substr(0, slash));
    if (folder.empty()) return path;
    const std::string real = (folder == "/" ? "" : folder) + text.substr(slash);
    return TString(real.c_str(), static_cast<int32_t>(real.size()));
}

// The first of name.bad, name.bad1, ... at which neither it nor it with
// alsoFree added is taken; empty when none is left.
TString FreeSetAsideName(const TString& path, const char* alsoFree) {
    for (int n = 0; n <= kMaxSetAsideNames; ++n) {
        TString name = path + kSetAsideSuffix;
        if (n > 0) name += TString::Format("%d", n);
        if (!PathExists(name) && (alsoFree == nullptr || !PathExists(name + alsoFree))) return name;
    }
    return TString();
}

// The bytes of the regular file that from names (through a link, when it is
// one) written to a new file of its own at path, which takes its name only
// once whole; the reason when it cannot be, else null. checkPlace: from must
// still be the file at that name once open (no link put there since).
const char* CopyToOwnFile(const TString& from, const TString& path, bool checkPlace) {
    std::FILE* in = port::OpenRegularStream(from.c_str(), "rb");
    if (in == nullptr || (checkPlace && !port::StreamIsAt(in, from.c_str()))) {
        if (in != nullptr) std::fclose(in);
        return "it cannot be read";
    }
    const std::int64_t size = port::StreamFileSize(in);
    std::string bytes(
        static_cast<size_t>(size < 0 ? kMaxFileBytes : std::min<uintmax_t>(size, kMaxFileBytes)) + 1, '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    if (got > kMaxFileBytes) return "it is over the size limit";
    bytes.resize(got);
    const TString copy = path + kCopySuffix;
    std::error_code ec;
    std::filesystem::remove(copy.c_str(), ec); // one left by an earlier run cut short
    std::FILE* out = port::OpenRegularStream(copy.c_str(), "wbx", true);
    if (out == nullptr) return "no copy can be made beside it";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                         std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !written) {
        std::filesystem::remove(copy.c_str(), ec);
        return "the copy cannot be written";
    }
    std::filesystem::rename(copy.c_str(), path.c_str(), ec);
    if (ec) {
        std::filesystem::remove(copy.c_str(), ec);
        return "the copy cannot take its name";
    }
    return nullptr;
}

// SQLite's shared lock on a store file, taken at the file itself (no page
// read, no journal rolled back): while it is held no other program commits
// to the file, so a copy of its bytes is one state of it. Held() is false
// for what is no regular file, or a lock another program keeps past a wait.
class TReadLock {
public:
    explicit TReadLock(const TString& path) {
        // Only a regular file: opening a pipe would wait for a writer.
        if (port::LookAt(path.c_str()).kind != port::EntryKind::kRegular ||
            sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &mFile) != SQLITE_OK ||
            mFile == nullptr || mFile->pMethods == nullptr)
            return;
        // A commit holds the lock out for milliseconds.
        for (int tries = 0; tries < kTries && !mHeld; ++tries) {
            mHeld = mFile->pMethods->xLock(mFile, SQLITE_LOCK_SHARED) == SQLITE_OK;
            if (!mHeld) sqlite3_sleep(1);
        }
    }
    ~TReadLock() {
        if (mHeld) mFile->pMethods->xUnlock(mFile, SQLITE_LOCK_NONE);
        sqlite3_close(mDb);
    }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;
    bool Held() const { return mHeld; }
    // Another program is in the middle of a change: its journal is no crash's.
    bool OthersWriting() const {
        int reserved = 0;
        return mHeld && (mFile->pMethods->xCheckReservedLock(mFile, &reserved) != SQLITE_OK || reserved != 0);
    }

private:
    static constexpr int kTries = 1000;
    sqlite3* mDb = nullptr;
    sqlite3_file* mFile = nullptr;
    bool mHeld = false;
};

// A store's file copied to a file of its own at path, with the journal a
// crash left beside it, which SQLite then rolls back into the copy when it
// first opens it, as it would have into the file; the reason when that
// cannot be, else null. The journal goes first: a copy of the file that
// stood alone would show a half-written change. Under the store's read
// lock, so that another program using it commits before or after the copy.
const char* CopyStoreWithJournal(const TString& from, const TString& path) {
    const TString journal = path + kJournalSuffix;
    const TReadLock lock(from);
    const bool withJournal = !lock.OthersWriting() && IsPlayableJournal(from + kJournalSuffix, true);
    if (withJournal) {
        if (const char* why = CopyToOwnFile(from + kJournalSuffix, journal, false)) return why;
    }
    const char* why = CopyToOwnFile(from, path, false);
    if (why != nullptr && withJournal) {
        std::error_code ec;
        std::filesystem::remove(journal.c_str(), ec);
    }
    return why;
}

} // namespace

TPrefsStore::TPrefsStore(const TString& path, bool commit, TPrefsCipher& cipher, TPrefsHost& host)
    : mCommit(commit), mCipher(cipher), mHost(host), mPath(path) {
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
    if (!mOpening || tries >= kBusyWaitMs / kBusyStepMs) return false;
    mHost.PauseForLock(kBusyStepMs);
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
    for (sqlite3_stmt* stmt : mStatements)
        sqlite3_finalize(stmt);
    mStatements.clear();
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
}

bool TPrefsStore::SetAsideLink(const TString& path) {
    if (port::LookAt(path.c_str()).kind != port::EntryKind::kLink) return true;
    // A link would have the store written wherever it points, outside the
    // data folder; it is kept (what it points to untouched) and the store it
    // leads to, when it is a file, read into a copy of its own here, so the
    // players stay.
    const TString name = FreeSetAsideName(path, kJournalSuffix);
    if (name.IsEmpty() || !port::RenameEntry(path.c_str(), name.c_str())) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: \"%s\" is a symbolic link, which is not followed, and cannot be "
                        "renamed; preferences are kept in memory only",
                        path));
        return false;
    }
    mSetAsideName = name;
    // SQLite names a store's journal after the file a link leads to, so one
    // beside the link is none of that store's: it goes with the link.
    const TString journal = path + kJournalSuffix;
    if (PathExists(journal) && !port::RenameEntry(journal.c_str(), (name + kJournalSuffix).c_str())) {
        LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: \"%s\" is a symbolic link, which is not followed, and "
                                    "the journal \"%s\" beside it cannot be renamed; preferences are kept in "
                                    "memory only",
                                    path, journal));
        return false;
    }
    const std::string target = port::RealPath(name.c_str());
    const char* why =
        target.empty() ? "it leads to no file" : CopyStoreWithJournal(TString(target.c_str()), path);
    if (why == nullptr) {
        LogLine(FormatTyped("Warning: TPrefsDB: \"%s\" is a symbolic link, which is not followed; kept as "
                            "\"%s\", what it leads to copied to a file of its own here",
                            path, name));
        return true;
    }
    LogLine(
        FormatTyped("Warning: TPrefsDB: \"%s\" is a symbolic link, which is not followed; kept as \"%s\", "
                    "starting a new one (%s)",
                    path, name, why));
    return true;
}

bool TPrefsStore::SeparateHardLink(const TString& path) {
    const port::EntryInfo info = port::LookAt(path.c_str());
    if (info.kind != port::EntryKind::kRegular || info.links <= 1) return true;
    // Written in place, a store with another name too (a hard link) changes
    // that other file, wherever it is; its reads refuse such a file. It is
    // copied to a file of its own at its name, the other left as it was,
    // under its read lock: a program writing through the other name commits
    // before or after the copy.
    const TReadLock lock(path);
    return SeparateFile(path, "");
}

bool TPrefsStore::SeparateFile(const TString& path, const char* what) {
    if (const char* why = CopyToOwnFile(path, path, true)) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: %s\"%s\" is a file with another name too and cannot be copied to "
                        "one of its own (%s); preferences are kept in memory only",
                        what, path, why));
        return false;
    }
    LogLine(FormatTyped("Warning: TPrefsDB: %s\"%s\" is a file with another name too; copied to a file of "
                        "its own, the other left unchanged",
                        what, path));
    return true;
}

bool TPrefsStore::SettleJournal() {
    for (const char* suffix : {kJournalSuffix, kWalSuffix, kShmSuffix})
        if (!SettleSideFile(suffix)) return false;
    return true;
}

bool TPrefsStore::SettleSideFile(const char* suffix) {
    const bool isJournal = std::strcmp(suffix, kJournalSuffix) == 0;
    const TString journal = mPath + suffix;
    const port::EntryInfo info = port::LookAt(journal.c_str());
    TString why;
    switch (info.kind) {
    case port::EntryKind::kMissing:
    case port::EntryKind::kUnknown: // not to be looked at: SQLite will not open it either
        return true;
    case port::EntryKind::kLink:
        why = "it is a symbolic link";
        break;
    case port::EntryKind::kRegular:
        // A journal SQLite would roll back belongs to the store whatever else
        // names it (a backup made with ln): written or deleted through
        // that name it would change the other, so it is copied to a file of
        // its own. One over the limit has the store set aside with it.
        if (info.links > 1 && isJournal && IsPlayableJournal(journal, true))
            return info.size > kMaxFileBytes || SeparateFile(journal, "the journal ");
        if (info.links > 1) {
            why = "it is a file with another name too";
            break;
        }
        // A journal SQLite would not play back is nothing of the store's; one
        // over the limit would otherwise have the good store set aside. One of
        // another connection's transactions still being written is left alone.
        // A write-ahead log SQLite reads only after its own checks of it.
        if (isJournal && info.size > kMaxFileBytes && !IsPlayableJournal(journal) && !OthersWriting()) {
            why =
                FormatTyped("%llu bytes with no journal header", static_cast<unsigned long long>(info.size));
            break;
        }
        return true;
    default:
        // SQLite would open a pipe to look for a journal there and wait forever.
        why = "it is a folder, device or pipe, not a file";
        break;
    }
    // The write-ahead log's files are looked for too: SQLite opens them
    // without following a link, so one that cannot be opened leaves the
    // store unreadable.
    const char* const what = isJournal ? "the journal" : "the write-ahead file";
    const TString name = FreeSetAsideName(journal, nullptr);
    if (name.IsEmpty() || !port::RenameEntry(journal.c_str(), name.c_str())) {
        LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: %s \"%s\" is not one (%s) and cannot be renamed; "
                                    "preferences are kept in memory only",
                                    what, journal, why));
        return false;
    }
    LogLine(FormatTyped("Warning: TPrefsDB: %s \"%s\" is not one (%s); kept as \"%s\", the store "
                        "is read without it",
                        what, journal, why, name));
    return true;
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

bool TPrefsStore::OpenFile(const TString& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!SetAsideLink(path) || !SeparateHardLink(path)) return false;
        const TString real = RealFolderPath(path);
        int rc = sqlite3_open_v2(real.c_str(), &mDb,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc == SQLITE_OK && !SettleJournal()) {
            Close();
            return false;
        }
        if (rc != SQLITE_OK) {
            LogLineOrStderr(
                FormatTyped("ERROR: TPrefsDB: cannot open \"%s\" (%s); preferences are kept in memory only",
                            path, mDb ? SqliteReason(mDb) : TString(sqlite3_errstr(rc))));
            Close();
            return false;
        }
        sqlite3_extended_result_codes(mDb, 1);
        sqlite3_busy_handler(mDb, WaitForLock, this);
        TString why;
        TCheck check = Harden(mDb, &mWork) ? CheckFile(why) : kCheckFailed;
        if (check == kCheckFailed && why.IsEmpty()) why = sqlite3_errmsg(mDb);
        if (check == kCheckStore) {
            mPricedBytes = kPricePerFileByte * FileBytes(path);
            // The rollback journal beside the file makes each commit atomic;
            // FULL syncs it before the file is touched.
            return Exec("PRAGMA journal_mode=DELETE") && Exec("PRAGMA synchronous=FULL");
        }
        if (check == kCheckFailed) {
            LogLineOrStderr(FormatTyped(
                "ERROR: TPrefsDB: cannot read \"%s\" (%s); preferences are kept in memory only", path, why));
            Close();
            return false;
        }
        Close();
        if (!SetAside(path, why)) return false;
    }
    return false;
}

TPrefsStore::TCheck TPrefsStore::CheckFile(TString& why) {
    auto refused = [&](int rc) {
        why = (rc & 0xFF) == SQLITE_INTERRUPT ? TString("checking it took too long")
                                              : TString(sqlite3_errmsg(mDb));
        return IsDamage(rc) ? kCheckNotStore : kCheckFailed;
    };
    if (!FileFits(why)) return kCheckNotStore;
    // The header's numbers need no schema. Reading them rolls back a journal
    // left by a crash, which can change the file.
    TString answers[2];
    const char* const header[] = {"PRAGMA application_id", "PRAGMA user_version"};
    for (int i = 0; i < 2; ++i) {
        if (int rc = QueryText(header[i], answers[i]); rc != SQLITE_OK) return refused(rc);
    }
    if (!FileFits(why)) return kCheckNotStore;
    // The layout before any row: a table of ours could otherwise be a view or
    // carry a trigger, and run any query at all.
    if (OurLayout().empty()) {
        why = "no memory";
        return kCheckFailed;
    }
    // A few more than ours still parse in no time, and the comparison below
    // then names the first that is not ours.
    const int most = 2 * static_cast<int>(OurLayout().size());
    if (SchemaEntries(mPath, most) < 0) {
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

bool TPrefsStore::FileFits(TString& why) const {
    const TString journal = mPath + kJournalSuffix;
    const struct {
        const char* what;
        uintmax_t bytes;
    } sizes[] = {{"it is", FileBytes(mPath)},
                 {"its journal is", FileBytes(journal)},
                 {"its journal would make it", JournalStoreBytes(journal)}};
    for (const auto& size : sizes) {
        if (size.bytes > kMaxFileBytes) {
            why = FormatTyped("%s %llu bytes, over the limit of %llu", size.what,
                              static_cast<unsigned long long>(size.bytes),
                              static_cast<unsigned long long>(kMaxFileBytes));
            return false;
        }
    }
    if (WantsWal(mPath)) {
        why = "its header asks for a write-ahead log";
        return false;
    }
    return true;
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

bool TPrefsStore::SetAside(const TString& path, const TString& why) {
    // The journal goes with the file: rolled back into a fresh store it would damage it.
    TString journal = path + kJournalSuffix;
    const TString name = FreeSetAsideName(path, kJournalSuffix);
    if (name.IsEmpty()) {
        LogLineOrStderr(FormatTyped(
            "ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and no free name is left to keep "
            "it; preferences are kept in memory only",
            path, why));
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(path.c_str(), name.c_str(), ec);
    if (!ec && PathExists(journal))
        std::filesystem::rename(journal.c_str(), (name + kJournalSuffix).c_str(), ec);
    if (ec) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and cannot be renamed (%s); "
                        "preferences are kept in memory only",
                        path, why, ec.message().c_str()));
        return false;
    }
    mSetAsideName = name;
    LogLine(FormatTyped("Warning: TPrefsDB: \"%s\" is not a preferences store (%s); kept as \"%s\", "
                        "starting a new one",
                        path, why, name));
    return true;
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

bool TPrefsStore::Commit() {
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
    else if (!mChangeFailed && PagesWritten(mDb) != mPagesAtBegin)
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
    if (rc == SQLITE_ROW) {
        value = mCipher.DecryptValue(ColumnBytes(stmt, 0));
        return true;
    }
    if (rc != SQLITE_DONE) Fail(FormatTyped("reading \"%s\"", key));
    return false;
}

bool TPrefsStore::Write(int32_t list, const TString& key, const TString& value) {
    bool global = list == kPrefsGlobalList;
    if (!mDb || mInstallRow == 0 || (!global && (list < 0 || list >= GetUserCount()))) return false;
    sqlite3_stmt* stmt = Statement(global ? kSqlWriteGlobal : kSqlWriteUser);
    TStatementUse use(stmt);
    if (!stmt || !BeginWrite()) return false;
    sqlite3_bind_int64(stmt, 1, global ? mInstallRow : mUsers[list]);
    if (BindText(stmt, 2, key) != SQLITE_OK || BindBytes(stmt, 3, mCipher.EncryptValue(value)) != SQLITE_OK) {
        LogLine(FormatTyped("ERROR: TPrefsDB: \"%s\": \"%s\" is not stored: it is over the limit of %d bytes",
                            mPath, key, kMaxValueBytes));
        return false;
    }
    if (Step(stmt) == SQLITE_DONE) return true;
    FailSave(FormatTyped("writing \"%s\"", key));
    return false;
}

} // namespace ZB50
