#pragma once

// The one settings object of a run: made by the init callback, deleted by the
// shutdown callback, null before and after.

class CSettings;

namespace game {

CSettings* GetGameSettings();
// Deletes the settings object there is, then makes a new one on the engine
// factory's preferences store; null when it cannot be made.
void CreateGameSettings();
// Deletes the settings object, which removes its Lua globals and closes the
// store.
void DeleteGameSettings();
// Deletes the settings object there is and takes the given one in its place
// (a store the caller made, as tests do).
void AdoptGameSettings(CSettings* settings);

} // namespace game
