#pragma once

// Placeholder until the level flow lands: only what the scene objects, their
// manager and the scene loading read of the level window.

#include "helix/hxcwindowqf.h"
#include "helix/hxstr.h"

class CGameWindow : public hxCWindowQF {
public:
    // Set once the level starts to complete; no click finds an object then.
    bool levelCompleting = false;
    bool levelRestarted = false;
    bool beginPending = false;
    hxStr levelName;
    hxStr nextLevelName;
};
