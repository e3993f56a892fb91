#include "engine/platform/prefsdb.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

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
}

TPrefsDB::~TPrefsDB() {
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

void TPrefsDB::StoreFailed() {
    // The store may have rolled back what the cache and the current user reflect.
    mCache.clear();
    mCurUser = kPrefsCurrentUser;
}

int32_t TPrefsDB::GetCurrentUser() {
    if (mCurUser == kPrefsCurrentUser) {
        TString stored;
        int32_t user = kPrefsGlobals;
        if (mStore->Read(kPrefsGlobalList, mCurUserKey, stored)) user = stored.ToInt();
        // A stored -2 means nobody, as does anything lower (never written by us).
        mCurUser = user < kPrefsGlobals ? kPrefsGlobals : user;
        mCache.clear();
    }
    return mCurUser;
}

void TPrefsDB::WriteCurrentUser(int32_t user) {
    if (!mStore->Write(kPrefsGlobalList, mCurUserKey, TString::Format("%d", user))) {
        StoreFailed();
        return;
    }
    mCurUser = user;
    mCache.clear();
}

void TPrefsDB::SetCurrentUser(int32_t user) {
    if (user == kPrefsCurrentUser) user = kPrefsGlobals;
    if (!AcceptUser(user, false)) return;
    WriteCurrentUser(user);
}

int32_t TPrefsDB::GetUserCount() {
    return mStore->GetUserCount();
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
    if (!mStore->Read(list, key, value)) return defaultValue;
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
    bool written;
    if (forCurrent && current != kPrefsGlobals) {
        if (!AcceptUser(current, true)) return;
        written = mStore->AddUsersThrough(current) && mStore->Write(current, key, value);
        if (written && std::strcmp(key.c_str(), kCurUserKey) != 0) mCache[CacheKey(key)] = value;
    } else if (user >= 0) {
        written = mStore->AddUsersThrough(user) && mStore->Write(user, key, value);
    } else {
        // A global write may change "curuser": read it again at the next request.
        mCurUser = kPrefsCurrentUser;
        written = mStore->Write(kPrefsGlobalList, key, value);
    }
    if (!written) StoreFailed();
    if (commit && mCommit) Commit();
}

void TPrefsDB::SetInt(const TString& key, int value, int32_t user, bool commit) {
    SetString(key, TString::Format("%d", value), user, commit);
}

bool TPrefsDB::DeleteUser(int32_t user) {
    if (user < 0 || user >= GetUserCount()) return false;
    int32_t current = GetCurrentUser();
    if (!mStore->DeleteUser(user)) {
        StoreFailed();
        return false;
    }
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
        if (mStore->Read(user, key, value)) kept.emplace_back(key, value);
    }
    bool cleared = mStore->ClearUser(user);
    for (const auto& [key, value] : kept)
        cleared = cleared && mStore->Write(user, key, value);
    if (user == GetCurrentUser()) mCache.clear();
    if (!cleared) StoreFailed();
    return cleared;
}

bool TPrefsDB::Commit() {
    if (mHolds > 0) {
        mCommitWanted = true;
        return true;
    }
    mCommitWanted = false;
    if (mStore->Commit()) return true;
    StoreFailed();
    return false;
}

void TPrefsDB::ReleaseCommits() {
    if (mHolds == 0 || --mHolds > 0 || !mCommitWanted) return;
    if (IsOpen()) Commit();
}

} // namespace ZB50
