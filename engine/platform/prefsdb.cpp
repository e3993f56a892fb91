#include "engine/platform/prefsdb.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ZB50 {

namespace {

const char kEncryptionKeySetting[] = "encryptionkey";
const char kCurUserKey[] = "curuser";

std::string CacheKey(const TString& key) {
    return std::string(key.c_str(), static_cast<size_t>(key.ByteLength()));
}

} // namespace

TPrefsDB::TPrefsDB(bool commit, TPrefsHost& host) : mCommit(commit), mCurUserKey(kCurUserKey) {
    mKeyText = host.GetSetting(kEncryptionKeySetting, "");
    mCipher = host.MakeCipher(mKeyText);
    if (mKeyText.IsEmpty()) LogLine("ERROR: No encryption key set before TPrefsDB construction!");
    mStore = std::make_unique<TPrefsStore>(host.GetStorePath(), mCommit, *mCipher, host);
    mUnsaved.rows = mStore->GetUserCount();
}

TPrefsDB::~TPrefsDB() {
    // The last chance for a save still owed.
    if (mOwed && mCommit) MakeGood();
    mStore.reset();
    mCache.clear();
    mCipher.reset();
}

bool TPrefsDB::AcceptUser(int32_t user, bool creating) {
    if (user < kPrefsCurrentUser) {
        LogLine(FormatTyped("Warning: TPrefsDB: user number %d refused", user));
        return false;
    }
    if (creating && user >= 0 && user - GetUserCount() > kPrefsMaxRowsAhead) {
        LogLine(FormatTyped("Warning: TPrefsDB: user number %d refused: only %d user rows exist", user,
                            GetUserCount()));
        return false;
    }
    return true;
}

void TPrefsDB::StoreRefused() {
    if (mOwed || mStore->IsInMemory() || !mStore->IsSaveFailing()) return;
    mOwed = true;
    // The store goes back to what was saved, which reads then see through
    // the rows deleted since: what it held of the transaction is part at most.
    mStore->Rollback();
}

bool TPrefsDB::ReadValue(int32_t list, const TString& key, TString& value) {
    if (auto values = mUnsaved.values.find(list); values != mUnsaved.values.end()) {
        if (auto it = values->second.find(CacheKey(key)); it != values->second.end()) {
            value = it->second;
            return true;
        }
    }
    if (list >= 0 && (mUnsaved.cleared.count(list) != 0 || list >= mUnsaved.rows)) return false;
    // While a save is owed the store holds the rows as saved: the row that is
    // now this one, before the deletions since.
    if (mOwed && list >= 0) {
        for (auto it = mUnsaved.deleted.rbegin(); it != mUnsaved.deleted.rend(); ++it)
            if (list >= *it) ++list;
    }
    return mStore->Read(list, key, value);
}

void TPrefsDB::WriteValue(int32_t list, const TString& key, const TString& value) {
    if (!mOwed && !((list < 0 || mStore->AddUsersThrough(list)) && mStore->Write(list, key, value))) {
        // A value over the store's limit is never kept, here or there.
        if (mStore->WriteRefused()) return;
        StoreRefused();
    }
    mUnsaved.values[list][CacheKey(key)] = value;
    if (list >= 0) mUnsaved.rows = std::max(mUnsaved.rows, list + 1);
}

void TPrefsDB::Saved() {
    mUnsaved = TUnsaved();
    mUnsaved.rows = mStore->GetUserCount();
    mOwed = false;
}

bool TPrefsDB::MakeGood() {
    // What the open transaction holds is part at most: all of it is written again.
    mStore->Rollback();
    if (!mStore->OpenForWriting()) return false;
    bool written = true;
    for (int32_t user : mUnsaved.deleted)
        written = written && mStore->DeleteUser(user);
    if (mUnsaved.rows > 0) written = written && mStore->AddUsersThrough(mUnsaved.rows - 1);
    for (int32_t user : mUnsaved.cleared)
        written = written && mStore->ClearUser(user);
    // A value over the store's limit is refused however often it is tried:
    // it is lost alone, not with the rest.
    for (const auto& [list, values] : mUnsaved.values) {
        for (const auto& [key, value] : values)
            written = written &&
                      (mStore->Write(list, TString(key.data(), static_cast<int32_t>(key.size())), value) ||
                       mStore->WriteRefused());
    }
    if (!written || !mStore->Commit(true)) {
        mStore->Rollback();
        return false;
    }
    Saved();
    return true;
}

int32_t TPrefsDB::GetCurrentUser() {
    if (mCurUser == kPrefsCurrentUser) {
        TString stored;
        int32_t user = kPrefsGlobals;
        if (ReadValue(kPrefsGlobalList, mCurUserKey, stored)) user = stored.ToInt();
        // A stored -2 means nobody, as does anything lower (never written by us).
        mCurUser = user < kPrefsGlobals ? kPrefsGlobals : user;
        mCache.clear();
    }
    return mCurUser;
}

void TPrefsDB::WriteCurrentUser(int32_t user) {
    WriteValue(kPrefsGlobalList, mCurUserKey, TString::Format("%d", user));
    mCurUser = user;
    mCache.clear();
}

void TPrefsDB::SetCurrentUser(int32_t user) {
    if (user == kPrefsCurrentUser) user = kPrefsGlobals;
    if (!AcceptUser(user, false)) return;
    WriteCurrentUser(user);
}

int32_t TPrefsDB::GetUserCount() {
    return mUnsaved.rows;
}

TString TPrefsDB::GetString(int32_t user, const TString& key, const TString& defaultValue) {
    if (!AcceptUser(user, false)) return defaultValue;
    int32_t current = GetCurrentUser();
    bool forCurrent = user == kPrefsCurrentUser || user == current;
    bool cacheable = forCurrent && current != kPrefsGlobals && std::strcmp(key.c_str(), kCurUserKey) != 0;
    if (cacheable) {
        auto it = mCache.find(CacheKey(key));
        if (it != mCache.end()) return it->second;
    }
    int32_t list = forCurrent ? current : user;
    TString value;
    if (!ReadValue(list, key, value)) return defaultValue;
    // Only values found are cached: a default belongs to its caller.
    if (cacheable) mCache[CacheKey(key)] = value;
    return value;
}

int TPrefsDB::GetInt(int32_t user, const TString& key, int defaultValue) {
    return GetString(user, key, TString::Format("%d", defaultValue)).ToInt();
}

void TPrefsDB::SetString(const TString& key, const TString& value, int32_t user, bool commit) {
    if (!AcceptUser(user, true)) return;
    int32_t current = GetCurrentUser();
    bool forCurrent = user == kPrefsCurrentUser || user == current;
    if (forCurrent && current != kPrefsGlobals) {
        if (!AcceptUser(current, true)) return;
        WriteValue(current, key, value);
        if (std::strcmp(key.c_str(), kCurUserKey) != 0) mCache[CacheKey(key)] = value;
    } else if (user >= 0) {
        WriteValue(user, key, value);
    } else {
        // A global write may change "curuser": read it again at the next request.
        mCurUser = kPrefsCurrentUser;
        WriteValue(kPrefsGlobalList, key, value);
    }
    if (commit && mCommit) Commit();
}

void TPrefsDB::SetInt(const TString& key, int value, int32_t user, bool commit) {
    SetString(key, TString::Format("%d", value), user, commit);
}

bool TPrefsDB::DeleteUser(int32_t user) {
    if (user < 0 || user >= GetUserCount()) return false;
    int32_t current = GetCurrentUser();
    if (!mOwed && !mStore->DeleteUser(user)) {
        StoreRefused();
        // Not even begun: the player stays.
        if (!mOwed) return false;
    }
    // The rows after it move down, in what is unsaved as in the store.
    mUnsaved.deleted.push_back(user);
    mUnsaved.cleared.erase(user);
    mUnsaved.values.erase(user);
    std::set<int32_t> cleared;
    for (int32_t row : mUnsaved.cleared)
        cleared.insert(row > user ? row - 1 : row);
    mUnsaved.cleared = std::move(cleared);
    std::map<int32_t, std::map<std::string, TString>> values;
    for (auto& [list, held] : mUnsaved.values)
        values[list > user ? list - 1 : list] = std::move(held);
    mUnsaved.values = std::move(values);
    --mUnsaved.rows;
    // "curuser" must keep naming the same player, or nobody when it was this one.
    if (current == user)
        WriteCurrentUser(kPrefsGlobals);
    else if (current > user)
        WriteCurrentUser(current - 1);
    return Commit();
}

bool TPrefsDB::ClearUser(int32_t user, const std::vector<TString>& keep) {
    if (user == kPrefsCurrentUser) user = GetCurrentUser();
    if (user < 0 || user >= GetUserCount()) return false;
    std::vector<std::pair<TString, TString>> kept;
    for (const TString& key : keep) {
        TString value;
        if (ReadValue(user, key, value)) kept.emplace_back(key, value);
    }
    if (!mOwed && !(mStore->AddUsersThrough(user) && mStore->ClearUser(user))) StoreRefused();
    mUnsaved.cleared.insert(user);
    mUnsaved.values.erase(user);
    for (const auto& [key, value] : kept)
        WriteValue(user, key, value);
    if (user == GetCurrentUser()) mCache.clear();
    return true;
}

bool TPrefsDB::Commit() {
    if (mHolds > 0) {
        mCommitWanted = true;
        return true;
    }
    mCommitWanted = false;
    if (mOwed) return MakeGood();
    if (mStore->Commit()) {
        Saved();
        return true;
    }
    StoreRefused();
    return false;
}

void TPrefsDB::ReleaseCommits() {
    if (mHolds == 0 || --mHolds > 0 || !mCommitWanted) return;
    if (IsOpen()) Commit();
}

} // namespace ZB50
