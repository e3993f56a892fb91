/*
 * Forwards preference reads, writes and commits to the engine database that the wrapper owns. Each
 * method asks for the wrapped pointer first; over no database, changes are dropped and reads give
 * the caller's default, zero, false or -1.
 */
#include "helix/hxcprefsdbqf.h"

using namespace ZB50;

hxCPrefsDBQF::hxCPrefsDBQF(TPrefsDB* database) : hxIBaseComponentWrapper<TPrefsDB>(database) {}

hxCPrefsDBQF::~hxCPrefsDBQF() {
    // The base class holds a plain pointer and frees nothing, so the database is deleted here.
    // Deleting null does nothing.
    delete wrappedGet();
}

void hxCPrefsDBQF::commit() {
    TPrefsDB* db = wrappedGet();
    // A database that is not open is left alone.
    if (db != nullptr && db->IsOpen()) db->Commit();
}

void hxCPrefsDBQF::commitsHold() {
    if (TPrefsDB* db = wrappedGet()) db->HoldCommits();
}

void hxCPrefsDBQF::commitsRelease() {
    if (TPrefsDB* db = wrappedGet()) db->ReleaseCommits();
}

void hxCPrefsDBQF::userDelete(int32_t user) {
    // The database's own removal moves "curuser" along with its player.
    if (TPrefsDB* db = wrappedGet()) db->DeleteUser(user);
}

void hxCPrefsDBQF::userClear(int32_t user, const std::vector<hxStr>& keep) {
    TPrefsDB* db = wrappedGet();
    if (db == nullptr) return;
    // The engine takes its own string type, so the keys to keep are converted into a new vector in
    // the same order.
    db->ClearUser(user, std::vector<TString>(keep.begin(), keep.end()));
}

bool hxCPrefsDBQF::playersUnreadGet() {
    TPrefsDB* db = wrappedGet();
    return db != nullptr && db->PlayersUnread();
}

uint32_t hxCPrefsDBQF::userCountGet() {
    TPrefsDB* db = wrappedGet();
    return db != nullptr ? static_cast<uint32_t>(db->GetUserCount()) : 0;
}

int32_t hxCPrefsDBQF::currentUserGet() {
    TPrefsDB* db = wrappedGet();
    // -1 stands for no database, as 0 could be taken for a player's number.
    return db != nullptr ? db->GetCurrentUser() : -1;
}

void hxCPrefsDBQF::currentUserSet(int32_t user) {
    if (TPrefsDB* db = wrappedGet()) db->SetCurrentUser(user);
}

void hxCPrefsDBQF::stringSet(const hxStr& key, const hxStr& value, int32_t user, bool commit) {
    // Here commit is the parameter, which hides the method of that name.
    if (TPrefsDB* db = wrappedGet()) db->SetString(key, value, user, commit);
}

hxStr hxCPrefsDBQF::stringGet(const hxStr& key, const hxStr& defaultValue, int32_t user) {
    TPrefsDB* db = wrappedGet();
    // The engine's getters take the user first, while its setters take it after the value.
    return db != nullptr ? hxStr(db->GetString(user, key, defaultValue)) : defaultValue;
}

void hxCPrefsDBQF::intSet(const hxStr& key, int32_t value, int32_t user, bool commit) {
    if (TPrefsDB* db = wrappedGet()) db->SetInt(key, value, user, commit);
}

int32_t hxCPrefsDBQF::intGet(const hxStr& key, int32_t defaultValue, int32_t user) {
    TPrefsDB* db = wrappedGet();
    return db != nullptr ? db->GetInt(user, key, defaultValue) : defaultValue;
}
