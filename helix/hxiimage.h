#pragma once

// An image window: a texture drawn at a scale, with alpha.

#include "helix/hxiwindowbase.h"

#include <cstdint>
#include <memory>

class hxITexture;

class hxIImage : public hxIWindowBase {
public:
    // Moves the window in its parent's child list (the engine's order modes).
    virtual void zOrderChange(int32_t mode) = 0;
    virtual uint32_t flagsGet() const = 0;
    virtual void flagsSet(uint32_t flags) = 0;
    // The image window's own drawing; nothing over nothing.
    virtual void draw() = 0;
    virtual void alphaSet(float alpha) = 0;
    virtual std::shared_ptr<hxITexture> textureGet() = 0;
    // The window takes the texture's size times the scale.
    virtual void textureSet(std::shared_ptr<hxITexture> texture, float scale) = 0;
};
