#pragma once

// Placeholder until the level flow lands: only what the scene objects and
// their manager read of the level window.

#include "helix/hxcwindowqf.h"

class CGameWindow : public hxCWindowQF {
public:
    // Set once the level starts to complete; no click finds an object then.
    bool levelCompleting = false;
};
