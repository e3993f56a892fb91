#pragma once

// Placeholder of the hint finder: the fields and operations the
// hidden-object scene calls, with empty bodies. The hint work replaces this
// file.

#include "game/scene/ephemeralsprite.h"

#include <memory>
#include <vector>

class hxCPickableObject;
class hxCSceneObjectManager;
class hxIClock;
class hxISprite;

class hxCHintFinder {
public:
    hxCHintFinder(hxCSceneObjectManager* objectManager, std::shared_ptr<hxISprite> effectLayer,
                  std::shared_ptr<hxIClock> clock)
        : objectManager(objectManager) {
        (void)effectLayer;
        (void)clock;
    }

    bool targetFind() { return false; }
    void reset() {}

    bool noHints = false;
    hxCSceneObjectManager* objectManager;
    hxCPickableObject* lastEntrance = nullptr;
    std::vector<hxCPickableObject*> candidates;
    std::vector<hxCPickableObject*> history;
    std::unique_ptr<CEphemeralSprite> effect;
};
