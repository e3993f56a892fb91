#pragma once

// The storage behind TPrefsDB: one SQLite file holding the "metaglobals"
// list and, per install key, a global key/value list and one key/value list
// per user row. Every value except "lastkey" is stored enciphered. Changes
// collect in one open transaction; Commit ends it, so a process killed at
// any moment leaves either the last committed state or the one before.

#include "engine/platform/prefsfiles.h"
#include "engine/platform/prefshost.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ZB50 {

// The list of an install row's globals; user lists are numbered from 0.
constexpr int32_t kPrefsGlobalList = -1;

class TPrefsStore {
public:
    // Opens (or creates) the store at path; an empty path or one that cannot
    // be opened gives a store kept in memory only. A file that is not a store,
    // or a link in its place, is renamed aside and a fresh store started; a
    // journal beside it that is none is renamed aside alone.
    TPrefsStore(const TString& path, bool commit, TPrefsCipher& cipher, TPrefsHost& host);
    // Commits when the commit flag is set; otherwise drops pending changes.
    ~TPrefsStore();
    TPrefsStore(const TPrefsStore&) = delete;
    TPrefsStore& operator=(const TPrefsStore&) = delete;

    bool IsOpen() const { return mDb != nullptr; }
    bool GetCommitFlag() const { return mCommit; }
    const TString& GetInstallKey() const { return mInstallKey; }
    // The name the unreadable file (or a link in its place) was renamed to
    // when opening; empty otherwise.
    const TString& GetSetAsideName() const { return mFiles.SetAsideName(); }
    // A file that may hold players was there but could not be read (another
    // program held its lock past the wait, say): the store in memory in its
    // place is no store without players.
    bool PlayersUnread() const { return mPlayersUnread; }
    bool IsInMemory() const { return mInMemory; }
    // A save failed and saving has not worked since.
    bool IsSaveFailing() const { return mSaveFailing; }
    // The last Write refused its value as over the size limit: no failure
    // of the file, and never written however often it is tried.
    bool WriteRefused() const { return mWriteRefused; }
    // The file was opened read-only (its mode did not let it be written).
    bool IsReadOnly() const { return mReadOnly; }
    // A store opened read-only opened for writing, once its file may be
    // written; the open transaction is dropped, and the layout and install
    // row made again where a failed save took them. True when it can be
    // written now, false (the store as it was) otherwise.
    bool OpenForWriting();
    // Drops the open transaction, and the user rows it added.
    void Rollback();
    // SQLite's call while another process holds the store's lock: true to
    // wait for it once more, which only opening the store does.
    bool LockBusy(int tries);
    // What reading the file the checks accepted may hold, priced from its
    // size (0 for an empty file, one set aside or a store in memory), beside
    // SQLite's fixed working set. The fuzz target checks it.
    uint64_t GetPricedBytes() const { return mPricedBytes; }

    // Ends the pending transaction, writing it to the file. False on failure;
    // when SQLite rolled the transaction back its changes are gone, and the
    // caller must drop what it cached of them.
    // wholeState: the transaction writes everything its writer holds, so
    // once it lands, saving works again even where no page changed.
    bool Commit(bool wholeState = false);

    int32_t GetUserCount() const { return static_cast<int32_t>(mUsers.size()); }
    // Appends empty user rows until user exists.
    bool AddUsersThrough(int32_t user);
    // Removes a user row; the rows after it move down by one.
    bool DeleteUser(int32_t user);
    // Removes every value of a user row; the row stays.
    bool ClearUser(int32_t user);
    // The keys of a user row's values, in byte order.
    bool UserKeys(int32_t user, std::vector<TString>& keys);

    // A list is kPrefsGlobalList or an existing user row. Read gives false when
    // the key is absent.
    bool Read(int32_t list, const TString& key, TString& value);
    bool Write(int32_t list, const TString& key, const TString& value);

private:
    enum TCheck {
        kCheckStore,
        kCheckNotStore, // set aside, a new store started
        kCheckFailed,   // not read: a lock, memory, the disk
        kCheckUnopened, // SQLite cannot open it
        kCheckRefused,  // a side file stays in the way (said)
    };

    bool OpenFile(const TString& path);
    // Opens the settled file with SQLite's flags (never following a link)
    // and checks it is a store of ours; mDb is open only for kCheckStore.
    TCheck OpenChecked(int flags, TString& why);
    void FinalizeStatements();
    // True when another connection holds the store's write lock (or it
    // cannot be asked): its journal is being written.
    bool OthersWriting();
    TCheck CheckFile(TString& why);
    // The first column of the first row as text; SQLITE_OK when the query ran.
    int QueryText(const char* sql, TString& answer);
    // Whether the file, with that many more bytes written to it, stays
    // within the size an open accepts.
    bool Fits(uintmax_t bytes);
    bool OpenMemory();
    bool CreateSchema();
    bool SettleInstallRow();
    TString ReadInstallKey();
    bool LoadUsers();
    bool BeginWrite();
    bool Exec(const char* sql);
    sqlite3_stmt* Statement(int id);
    int Step(sqlite3_stmt* stmt);
    void Fail(const TString& what);
    // A write or commit that did not reach the file: said once, with the
    // reason, until a commit works again; the file keeps what was saved.
    void FailSave(const TString& what);
    void ReportSaveFailed(const TString& why);
    void ReportSaved();
    TString StoreName() const;
    void DropIfRolledBack();
    void Close();

    bool mCommit;
    TPrefsCipher& mCipher;
    TPrefsHost& mHost;
    sqlite3* mDb = nullptr;
    std::vector<sqlite3_stmt*> mStatements;
    TString mPath;
    TString mInstallKey;
    TPrefsFiles mFiles;
    int64_t mInstallRow = 0;
    uint64_t mPricedBytes = 0;
    bool mPending = false;       // a transaction of ours is open
    bool mInMemory = false;      // no file: nothing is saved
    bool mChangeFailed = false;  // a change of the open transaction failed
    int mPagesAtBegin = 0;       // pages written to the file when it began
    bool mSaveFailing = false;   // the last save failed, and was said to
    bool mReadFailing = false;   // the last read failed, and was said to
    bool mReadOnly = false;      // the file is open read-only
    bool mWriteRefused = false;  // see WriteRefused
    bool mPlayersUnread = false; // see PlayersUnread
    bool mOpening = true;        // the constructor runs: a held lock is waited for
    int64_t mWork = 0;           // progress ticks of the running statement
    std::vector<int64_t> mUsers; // ids of the install row's user rows, in row order
};

} // namespace ZB50
