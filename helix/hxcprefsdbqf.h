#pragma once

// The preferences store as game code sees it. The wrapper owns its database:
// dropping the last pointer closes it.

#include "engine/platform/prefsdb.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxiprefsdb.h"

class hxCPrefsDBQF : public hxIBaseComponentWrapper<ZB50::TPrefsDB>, public hxIPrefsDB {
public:
    // Takes the database.
    explicit hxCPrefsDBQF(ZB50::TPrefsDB* database);
    ~hxCPrefsDBQF() override;

    void commit() override;
    void commitsHold() override;
    void commitsRelease() override;
    void userDelete(int32_t user) override;
    void userClear(int32_t user, const std::vector<hxStr>& keep) override;
    uint32_t userCountGet() override;
    bool playersUnreadGet() override;
    int32_t currentUserGet() override;
    void currentUserSet(int32_t user) override;
    void stringSet(const hxStr& key, const hxStr& value, int32_t user, bool commit = false) override;
    hxStr stringGet(const hxStr& key, const hxStr& defaultValue, int32_t user) override;
    void intSet(const hxStr& key, int32_t value, int32_t user, bool commit = false) override;
    int32_t intGet(const hxStr& key, int32_t defaultValue, int32_t user) override;
};
