#pragma once

// The preferences store. A user is an index; -2 is the current user and -1
// the global values.

#include "helix/hxstr.h"

#include <cstdint>
#include <vector>

class hxIPrefsDB {
public:
    // Writes pending changes; while commits are held, at the last release.
    virtual void commit() = 0;
    // Keeps every commit back until the matching release, which makes one
    // that was asked for meanwhile: a holder's pending changes then reach
    // the store only with its own commit. Holds nest.
    virtual void commitsHold() {}
    virtual void commitsRelease() {}
    // Nothing for an index outside the users.
    virtual void userDelete(int32_t user) = 0;
    // Removes every value of the user (-2: the current one) but those under
    // the kept keys; nothing is committed.
    virtual void userClear(int32_t user, const std::vector<hxStr>& keep) = 0;
    virtual uint32_t userCountGet() = 0;
    // The store's file may hold players it could not read as it opened
    // (another program held it): no count of them is known.
    virtual bool playersUnreadGet() { return false; }
    virtual int32_t currentUserGet() = 0;
    virtual void currentUserSet(int32_t user) = 0;
    // commit: write the store at once (when the database was opened to).
    virtual void stringSet(const hxStr& key, const hxStr& value, int32_t user, bool commit = false) = 0;
    virtual hxStr stringGet(const hxStr& key, const hxStr& defaultValue, int32_t user) = 0;
    virtual void intSet(const hxStr& key, int32_t value, int32_t user, bool commit = false) = 0;
    virtual int32_t intGet(const hxStr& key, int32_t defaultValue, int32_t user) = 0;
    virtual ~hxIPrefsDB() = default;
};
