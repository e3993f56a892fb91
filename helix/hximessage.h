#pragma once

// A message between windows: its type and name.

#include "helix/hxstr.h"

#include <cstdint>

class hxIMessage {
public:
    // The engine's message types; 1000 and above are the game's own.
    virtual int32_t typeGet() const = 0;
    virtual hxStr nameGet() const = 0;
    virtual ~hxIMessage() = default;
};
