#pragma once

// Placeholder of the hint window's framework half: what the hidden-object
// scene draws and calls each frame. The hint work replaces this file.

#include "engine/platform/classid.h"
#include "game/scene/ephemeralsprite.h"
#include "helix/hxcwindowqf.h"

#include <memory>

class hxISprite;

class hxCHints : public hxCWindowQF {
    ZB_CLASS_IDENTITY(hxCHints, hxCWindowQF)

public:
    virtual void UpdateButton() = 0;
    virtual void UpdateRecharge() = 0;
    void rechargeStart() {}

    std::shared_ptr<hxISprite> effectLayer;
    bool ready = false;
    std::unique_ptr<CEphemeralMovingSprite> bonusTrail;
};
