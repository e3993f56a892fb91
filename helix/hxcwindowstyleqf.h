#pragma once

// The style table a window is initialised from, lent to the init hooks for
// the duration of the call.

#include "helix/hxiwindowstyle.h"

namespace ZB50 {
class TWindowStyle;
}

class hxCWindowStyleQF : public hxIWindowStyle {
public:
    // Not owned; null answers as an empty style.
    explicit hxCWindowStyleQF(const ZB50::TWindowStyle* style) : mStyle(style) {}

    double numberGet(const hxStr& key) override;
    int32_t intGet(const hxStr& key) override;
    hxStr stringGet(const hxStr& key) override;

private:
    const ZB50::TWindowStyle* mStyle;
};
