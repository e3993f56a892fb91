#pragma once

// The string-table adapter: an engine table object of its own (empty, never
// filled) that wraps the engine's string table and asks it for every text.
// Making one quietens the wrapped table's missing-label log line: callers
// compare with missingTextGet themselves.

#include "engine/platform/stringtable.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxistringtable.h"

class hxCStringTableQF : public hxIComponentWrapper<ZB50::TStringTable>, public hxIStringTable {
public:
    // Over nothing, every label is missing.
    explicit hxCStringTableQF(ZB50::TStringTable* table);

    hxStr missingTextGet() override;
    hxStr stringGet(const hxStr& label) override;
};
