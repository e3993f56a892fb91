#pragma once

// What the entrances and arrows ask of their scene: entering a sub-scene and
// closing the level towards another. The level flow answers both; a scene
// class that does not offer the step yet logs the request and does nothing.

#include "engine/platform/log.h"
#include "helix/hxstr.h"

#include <cstdint>

template <class Scene> void SceneSubSceneEnter(Scene& scene, int32_t n) {
    if constexpr (requires(Scene & s) { s.SwitchSubScene(n); })
        scene.SwitchSubScene(n);
    else
        ZB50::LogLine(ZB50::TString::Format("Warning: no sub-scene change in this scene (sub-scene %d)", n));
}

template <class Scene> void SceneLevelClose(Scene& scene, const hxStr& next) {
    if constexpr (requires(Scene & s) { s.CloseLevelTo(next); })
        scene.CloseLevelTo(next);
    else
        ZB50::LogLine(
            ZB50::TString::Format("Warning: no level change in this scene (to \"%s\")", next.c_str()));
}
