#pragma once

// The recording graphics device draws no pixels, so the alpha test of a
// sprite's hit test never passes on it. Games under test whose clicks go
// through the scene objects' hit tests get sprites that answer by the
// sprite's rectangle instead (the test scenes' layers are opaque boxes).
// Each stand-in drives the same engine sprite as the one it replaces, so
// drawing, positions, parents and rotations are unchanged.

#include "game/minigames/minigame.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcspriteqf.h"

#include <memory>

namespace minigametest {

class RectHitSprite : public hxCSpriteQF {
public:
    using hxCSpriteQF::hxCSpriteQF;
    bool hitTest(const hxPoint& point, int32_t) override { return hxCSpriteQF::hitTest(point, -1); }
};

// Every object sprite of the game's scene; run again after a rebuild.
inline void UseRectHits(hxCMiniGame& game) {
    for (hxCPickableObject* object : game.objects->objects) {
        if (!object->sprite || std::dynamic_pointer_cast<RectHitSprite>(object->sprite)) continue;
        object->sprite = std::make_shared<RectHitSprite>(object->sprite->engineSpriteGet());
    }
}

} // namespace minigametest
