#pragma once

// What the entrances and arrows ask of their scene: entering a sub-scene and
// closing the level towards another. The scene's level flow answers both.

// The entrances log through the engine log; it came with this header.
#include "engine/platform/log.h"
#include "game/scene/pickableobjectgame.h"
#include "helix/hxstr.h"

#include <cstdint>

inline void SceneSubSceneEnter(CPickableObjectGame& scene, int32_t n) {
    scene.SwitchSubScene(n);
}

inline void SceneLevelClose(CPickableObjectGame& scene, const hxStr& next) {
    scene.CloseLevelTo(next);
}
