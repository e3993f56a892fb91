#pragma once

// The style table a window is initialised from. The defaults here answer
// as for a missing key.

#include "helix/hxstr.h"

#include <cstdint>

class hxIWindowStyle {
public:
    // 0.0 when missing.
    virtual double numberGet(const hxStr& key);
    // The number truncated; 0 when missing.
    virtual int32_t intGet(const hxStr& key);
    // Follows the style's "parent" chain; empty when missing.
    virtual hxStr stringGet(const hxStr& key);
    virtual ~hxIWindowStyle() = default;
};
