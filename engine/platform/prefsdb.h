#pragma once

// The game's persistent key/value preferences in "user:prefsdb.dat": per
// install key, a list of global values and one list per player. Values are
// enciphered under the setting "encryptionkey". The current player's number
// is the global "curuser"; that player's values are cached.

#include "engine/platform/prefshost.h"
#include "engine/platform/prefsstore.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZB50 {

// User numbers: 0 and up are user rows.
constexpr int32_t kPrefsGlobals = -1;
constexpr int32_t kPrefsCurrentUser = -2;
// A request may create at most this many user rows past the last one.
constexpr int32_t kPrefsMaxRowsAhead = 1000;

class TPrefsDB {
public:
    // The commit flag lets writes that ask for it, and the destruction, commit.
    explicit TPrefsDB(bool commit) : TPrefsDB(commit, GetEnginePrefsHost()) {}
    TPrefsDB(bool commit, TPrefsHost& host);
    ~TPrefsDB();
    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    TString GetString(int32_t user, const TString& key, const TString& defaultValue);
    int GetInt(int32_t user, const TString& key, int defaultValue);
    void SetString(const TString& key, const TString& value, int32_t user, bool commit);
    void SetInt(const TString& key, int value, int32_t user, bool commit);

    int32_t GetCurrentUser();
    void SetCurrentUser(int32_t user);
    int32_t GetUserCount();

    // Removes user row n (0 <= n < count): the rows after it move down, the
    // current user follows its player (or becomes -1 when it was n), and the
    // store is committed. Anything else does nothing and answers false.
    bool DeleteUser(int32_t user);
    // Removes every value of user n (-2: the current user) but those under
    // the kept keys, as one change of the pending transaction: nothing is
    // committed. False when there is no such user or the store failed.
    bool ClearUser(int32_t user, const std::vector<TString>& keep);
    // Writes pending changes to the file. While commits are held it only
    // notes that one is wanted, and answers true. After a save failed, the
    // next one writes everything not saved since (the store opened for
    // writing again when its file now allows), in one commit.
    bool Commit();
    // A holder with changes of its own pending (a scene between its finds
    // and its save) keeps every commit back until it releases them: its
    // changes reach the file in its own commit, never half of them in
    // another's. Holds nest; the last release makes a commit that was
    // wanted meanwhile.
    void HoldCommits() { ++mHolds; }
    void ReleaseCommits();
    bool IsOpen() const { return mStore && mStore->IsOpen(); }
    TPrefsStore* GetStore() { return mStore.get(); }
    // The store's file may hold players that could not be read as it opened
    // (another program held it past the wait): it is not one without any.
    bool PlayersUnread() const { return mStore && mStore->PlayersUnread(); }

private:
    // What was written since the last commit that worked, as the game holds
    // it: the user rows deleted (in order, each numbered as it then was),
    // the rows cleared and the values written since (numbered as now), and
    // the number of user rows. A save that failed is made good from it whole.
    struct TUnsaved {
        std::vector<int32_t> deleted;
        std::set<int32_t> cleared;
        std::map<int32_t, std::map<std::string, TString>> values;
        int32_t rows = 0;
    };

    bool AcceptUser(int32_t user, bool creating);
    void WriteCurrentUser(int32_t user);
    // A value as the game holds it: unsaved, else the store's.
    bool ReadValue(int32_t list, const TString& key, TString& value);
    // Holds the value and writes it to the store, unless a failed save is
    // still owed (then the next commit writes it with the rest).
    void WriteValue(int32_t list, const TString& key, const TString& value);
    // A change the store did not take: a failure of its file is owed.
    void StoreRefused();
    // Everything unsaved written in one commit; false when it still fails.
    bool MakeGood();
    void Saved();

    std::unique_ptr<TPrefsCipher> mCipher;
    TString mKeyText;
    bool mCommit;
    std::unique_ptr<TPrefsStore> mStore;
    TString mCurUserKey;
    int32_t mCurUser = kPrefsCurrentUser; // kPrefsCurrentUser: not read yet
    int32_t mHolds = 0;
    bool mCommitWanted = false;
    TUnsaved mUnsaved;
    bool mOwed = false; // a save failed and what it held is not written yet
    // The current user's values, by the key's exact bytes (TString's order
    // follows the collation library).
    std::map<std::string, TString> mCache;
};

} // namespace ZB50
