#pragma once

// 3D models placed in the 2D game: a loaded model, one placed instance of
// it, and a sprite that draws an instance with a fixed camera.

#include "helix/hxvalues.h"

#include <memory>

class hxIMat4;

class hxIModel {
public:
    virtual ~hxIModel() = default;
};

class hxIModelInstance {
public:
    // A matrix over the instance's own transform: writing it moves the instance.
    virtual std::shared_ptr<hxIMat4> transformGet() = 0;
    virtual ~hxIModelInstance() = default;
};

class hxI3DSprite {
public:
    // The translation row of the sprite's draw spec.
    virtual void posSet(const hxV3d& position) = 0;
    // Sets up the renderer's camera and light, then draws the instance.
    virtual void draw() = 0;
    virtual ~hxI3DSprite() = default;
};
