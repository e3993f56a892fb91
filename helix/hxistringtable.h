#pragma once

// Localised texts by label.

#include "helix/hxstr.h"

class hxIStringTable {
public:
    // What stringGet answers for a label the tables do not hold.
    virtual hxStr missingTextGet() = 0;
    virtual hxStr stringGet(const hxStr& label) = 0;
    virtual ~hxIStringTable() = default;
};
