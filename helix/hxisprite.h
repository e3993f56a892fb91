#pragma once

// Sprites as game code sees them: the operations all sprite kinds share, and
// the plain sprite with its draw spec, texture, children and hit
// test.

#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

namespace ZB50 {
class TSprite;
}

class hxIDrawSpec;
class hxITexture;

class hxISpriteBase {
public:
    // Draws the sprite and all its children at its own position.
    virtual void draw() = 0;
    // The same under the given draw spec.
    virtual void drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) = 0;
    // The address of the held engine sprite pointer.
    virtual void* implGet() = 0;
    // The engine sprite this object draws (may be empty).
    virtual std::shared_ptr<ZB50::TSprite> engineSpriteGet() const = 0;
    virtual ~hxISpriteBase() = default;
};

class hxISprite : public hxISpriteBase {
public:
    // True when the sprite has a parent sprite.
    virtual bool linkedInGet() = 0;
    // The bounds in the parent's parent's coordinates; needs a parent.
    virtual hxRect rectGet() = 0;
    // Copies the other sprite's position, rotation and scale.
    virtual void sameLocationAndOrientationSet(const std::shared_ptr<hxISprite>& other) = 0;
    virtual void layerSet(int8_t layer) = 0;
    virtual std::shared_ptr<hxIDrawSpec> drawSpecGet() = 0;
    // A threshold below 0 tests the rectangle only; otherwise the drawn
    // alpha at the point must reach it.
    virtual bool hitTest(const hxPoint& point, int32_t alphaThreshold) = 0;
    virtual bool hitTestWithSpec(const hxPoint& point, std::shared_ptr<hxIDrawSpec> spec,
                                 int32_t alphaThreshold) = 0;
    // The translation row of the sprite's matrix.
    virtual hxV3d posGet() = 0;
    virtual void posSet(const hxV3d& position) = 0;
    virtual void rotateBy(float angle) = 0;
    // A pure rotation, keeping the translation; any scale is lost.
    virtual void rotateSet(float angle) = 0;
    virtual void textureSet(const std::shared_ptr<hxITexture>& texture) = 0;
    virtual std::shared_ptr<hxITexture> textureGet() = 0;
    virtual bool visibleGet() = 0;
    virtual void visibleSet(bool visible) = 0;
    virtual void childAdd(std::shared_ptr<hxISpriteBase> child) = 0;
    virtual void childRemove(std::shared_ptr<hxISpriteBase> child) = 0;
    virtual void childrenRemove() = 0;
    // Takes the sprite out of its parent, when it has one.
    virtual void orphan() = 0;
};
