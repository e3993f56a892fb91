#pragma once

// A sprite that carries a Lua particle system, and the task that advances
// every such sprite.

#include "helix/hxisprite.h"

#include <memory>

class hxIClock;

class hxIFxAnimTask {
public:
    // Runs the task on that clock's time from now on.
    virtual void start(std::shared_ptr<hxIClock> clock) = 0;
    virtual ~hxIFxAnimTask() = default;
};

class hxIFxSprite : public hxISpriteBase {
public:
    virtual bool linkedInGet() = 0;
    virtual void orphan() = 0;
    // True once the script declared itself done.
    virtual bool doneGet() = 0;
    // Reloads the script from the start.
    virtual void restart() = 0;
    virtual std::shared_ptr<hxIFxAnimTask> animTaskGet() = 0;
    // Where the particles are drawn.
    virtual hxV3d posGet() = 0;
    virtual void posSet(const hxV3d& position) = 0;
};
