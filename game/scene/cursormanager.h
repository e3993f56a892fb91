#pragma once

// Placeholder of the scene's cursor manager: the fields and operations the
// hidden-object scene and its GUI call, with empty bodies. The cursor work
// replaces this file.

#include <cstdint>
#include <memory>
#include <vector>

class CPickableObjectGame;
class hxIAnimatedSprite;

class hxCCursorManager {
public:
    explicit hxCCursorManager(CPickableObjectGame* scene) : scene(scene) {}
    virtual ~hxCCursorManager() = default;

    void missRecord() {}
    void missDecay() {}
    void crazyWarningUpdate() {}
    void draw() {}

    int32_t decayInterval = 0;
    int32_t threshold = 0;
    int32_t cap = 0;
    int32_t missCount = 0;
    uint32_t lastMissTime = 0;
    CPickableObjectGame* scene;
    bool resetRequest = false;
    int32_t direction = 9;
    int32_t kind = 1;
    std::vector<std::shared_ptr<hxIAnimatedSprite>> kindCursors;
    std::vector<std::shared_ptr<hxIAnimatedSprite>> directionCursors;
};
