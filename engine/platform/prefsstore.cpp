#include "engine/platform/prefsstore.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace ZB50 {

namespace {

// Marks a file as ours in the SQLite header ("ZBPF"), with the layout version.
constexpr int32_t kApplicationId = 0x5A425046;
constexpr int32_t kSchemaVersion = 1;
// Names tried for a file that is kept aside: ".bad", then ".bad1" up to this.
constexpr int kMaxSetAsideNames = 1000;

const char kLastKey[] = "lastkey";
const char kUnknownInstall[] = "unknown";
const char kInstallKeySetting[] = "installkey";
const char kJournalSuffix[] = "-journal";
const char kSetAsideSuffix[] = ".bad";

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

void BindText(sqlite3_stmt* stmt, int index, const TString& text) {
    sqlite3_bind_text(stmt, index, text.c_str(), text.ByteLength(), SQLITE_TRANSIENT);
}

void BindBytes(sqlite3_stmt* stmt, int index, const TPrefsBytes& bytes) {
    // A null pointer would bind NULL; an empty value is still a value.
    static const uint8_t kNone = 0;
    sqlite3_bind_blob(stmt, index, bytes.empty() ? &kNone : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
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

bool IsDamage(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool PathExists(const TString& path) {
    std::error_code ec;
    return std::filesystem::exists(path.c_str(), ec);
}

} // namespace

TPrefsStore::TPrefsStore(const TString& path, bool commit, TPrefsCipher& cipher, TPrefsHost& host)
    : mCommit(commit), mCipher(cipher), mHost(host), mPath(path) {
    if (path.IsEmpty()) {
        LogLine("ERROR: TPrefsDB: \"user:prefsdb.dat\" has no location; preferences are kept in memory only");
    }
    if (path.IsEmpty() || !OpenFile(path)) {
        if (!OpenMemory()) return;
    }
    if (!CreateSchema() || !SettleInstallRow()) return;
    LoadUsers();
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

bool TPrefsStore::OpenFile(const TString& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int rc = sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            LogLine(
                FormatTyped("ERROR: TPrefsDB: cannot open \"%s\" (%s); preferences are kept in memory only",
                            path, sqlite3_errstr(rc)));
            Close();
            return false;
        }
        sqlite3_extended_result_codes(mDb, 1);
        TString why;
        TCheck check = CheckFile(why);
        if (check == kCheckStore) {
            // The rollback journal beside the file makes each commit atomic;
            // FULL syncs it before the file is touched.
            return Exec("PRAGMA journal_mode=DELETE") && Exec("PRAGMA synchronous=FULL");
        }
        if (check == kCheckFailed) {
            LogLine(FormatTyped(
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
    // quick_check reads every page, so a damaged file shows now rather than
    // in the middle of a game.
    const char* const queries[] = {"PRAGMA quick_check", "PRAGMA application_id", "PRAGMA user_version",
                                   "SELECT count(*) FROM sqlite_schema"};
    TString answers[4];
    for (int i = 0; i < 4; ++i) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(mDb, queries[i], -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                answers[i] = TString(text ? reinterpret_cast<const char*>(text) : "");
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK) why = sqlite3_errmsg(mDb);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK) return IsDamage(rc) ? kCheckNotStore : kCheckFailed;
    }
    if (std::strcmp(answers[0].c_str(), "ok") != 0) {
        why = TString("damaged: ") + answers[0];
        return kCheckNotStore;
    }
    if (answers[3].ToInt() == 0) return kCheckStore; // a new, empty file
    if (answers[1].ToInt() != kApplicationId) {
        why = "another format";
        return kCheckNotStore;
    }
    if (answers[2].ToInt() != kSchemaVersion) {
        why = FormatTyped("layout version %d", answers[2].ToInt());
        return kCheckNotStore;
    }
    return kCheckStore;
}

bool TPrefsStore::SetAside(const TString& path, const TString& why) {
    // The journal goes with the file: rolled back into a fresh store it would damage it.
    TString journal = path + kJournalSuffix;
    for (int n = 0; n <= kMaxSetAsideNames; ++n) {
        TString name = path + kSetAsideSuffix;
        if (n > 0) name += TString::Format("%d", n);
        if (PathExists(name) || PathExists(name + kJournalSuffix)) continue;
        std::error_code ec;
        std::filesystem::rename(path.c_str(), name.c_str(), ec);
        if (!ec && PathExists(journal))
            std::filesystem::rename(journal.c_str(), (name + kJournalSuffix).c_str(), ec);
        if (ec) {
            LogLine(FormatTyped(
                "ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and cannot be renamed (%s); "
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
    LogLine(FormatTyped(
        "ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and no free name is left to keep "
        "it; preferences are kept in memory only",
        path, why));
    return false;
}

bool TPrefsStore::OpenMemory() {
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        return true;
    }
    LogLine("ERROR: TPrefsDB: no storage at all; preferences are not kept");
    Close();
    return false;
}

bool TPrefsStore::CreateSchema() {
    sqlite3_stmt* stmt = nullptr;
    bool empty = false;
    if (sqlite3_prepare_v2(mDb, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        empty = sqlite3_column_int(stmt, 0) == 0;
    }
    sqlite3_finalize(stmt);
    if (!empty) return true;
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
            int rc = sqlite3_step(stmt);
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
        if (sqlite3_step(stmt) == SQLITE_ROW) stored = ColumnBytes(stmt, 0);
    }
    if (stored != last) {
        sqlite3_stmt* stmt = Statement(kSqlWriteMeta);
        TStatementUse use(stmt);
        if (!stmt || !BeginWrite()) return false;
        BindText(stmt, 1, kLastKey);
        BindBytes(stmt, 2, last);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            Fail("writing \"lastkey\"");
            return false;
        }
    }

    {
        sqlite3_stmt* stmt = Statement(kSqlFindInstall);
        TStatementUse use(stmt);
        if (!stmt) return false;
        BindText(stmt, 1, mInstallKey);
        int rc = sqlite3_step(stmt);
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
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        Fail("adding the install row");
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
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        mUsers.push_back(sqlite3_column_int64(stmt, 0));
    if (rc == SQLITE_DONE) return true;
    LogLine(FormatTyped("ERROR: TPrefsDB: reading the user rows: %s", sqlite3_errmsg(mDb)));
    return false;
}

bool TPrefsStore::Exec(const char* sql) {
    if (!mDb) return false;
    char* message = nullptr;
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
    mPending = Exec("BEGIN IMMEDIATE");
    return mPending;
}

sqlite3_stmt* TPrefsStore::Statement(int id) {
    if (!mDb) return nullptr;
    if (mStatements.empty()) mStatements.assign(kSqlCount, nullptr);
    if (!mStatements[id] &&
        sqlite3_prepare_v2(mDb, kSqlText[id], -1, &mStatements[id], nullptr) != SQLITE_OK) {
        Fail("preparing a statement");
        sqlite3_finalize(mStatements[id]);
        mStatements[id] = nullptr;
    }
    return mStatements[id];
}

void TPrefsStore::Fail(const char* what) {
    LogLine(FormatTyped("ERROR: TPrefsDB: %s: %s", what, mDb ? sqlite3_errmsg(mDb) : "no storage"));
    DropIfRolledBack();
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
    if (Exec("COMMIT")) {
        mPending = false;
        return true;
    }
    DropIfRolledBack();
    return false;
}

bool TPrefsStore::AddUsersThrough(int32_t user) {
    if (!mDb || mInstallRow == 0) return false;
    while (GetUserCount() <= user) {
        sqlite3_stmt* stmt = Statement(kSqlAddUser);
        TStatementUse use(stmt);
        if (!stmt || !BeginWrite()) return false;
        sqlite3_bind_int64(stmt, 1, mInstallRow);
        sqlite3_bind_int64(stmt, 2, GetUserCount());
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            Fail("adding a user row");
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
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            Fail("deleting a user row");
            return false;
        }
    }
    mUsers.erase(mUsers.begin() + user);
    return true;
}

bool TPrefsStore::Read(int32_t list, const TString& key, TString& value) {
    bool global = list == kPrefsGlobalList;
    if (!mDb || mInstallRow == 0 || (!global && (list < 0 || list >= GetUserCount()))) return false;
    sqlite3_stmt* stmt = Statement(global ? kSqlReadGlobal : kSqlReadUser);
    TStatementUse use(stmt);
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, global ? mInstallRow : mUsers[list]);
    BindText(stmt, 2, key);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        value = mCipher.DecryptValue(ColumnBytes(stmt, 0));
        return true;
    }
    if (rc != SQLITE_DONE) Fail("reading a value");
    return false;
}

bool TPrefsStore::Write(int32_t list, const TString& key, const TString& value) {
    bool global = list == kPrefsGlobalList;
    if (!mDb || mInstallRow == 0 || (!global && (list < 0 || list >= GetUserCount()))) return false;
    sqlite3_stmt* stmt = Statement(global ? kSqlWriteGlobal : kSqlWriteUser);
    TStatementUse use(stmt);
    if (!stmt || !BeginWrite()) return false;
    sqlite3_bind_int64(stmt, 1, global ? mInstallRow : mUsers[list]);
    BindText(stmt, 2, key);
    BindBytes(stmt, 3, mCipher.EncryptValue(value));
    if (sqlite3_step(stmt) == SQLITE_DONE) return true;
    Fail("writing a value");
    return false;
}

} // namespace ZB50
