/*
 * Holds one shared settings pointer, null until set, never deleted here.
 */
#include "game/scene/scenesettings.h"

namespace {
TSettings* gSceneSettings = nullptr;
}

TSettings* SceneSettingsGet() {
    return gSceneSettings;
}

void SceneSettingsSet(TSettings* settings) {
    gSceneSettings = settings;
}
