#pragma once

// The game's settings object as the scenes reach it: set by whoever creates
// the settings (the game's init callback, a test) and cleared when they go.
// Null means no settings: the steps that need them are skipped.

class TSettings;

TSettings* SceneSettingsGet();
void SceneSettingsSet(TSettings* settings);
