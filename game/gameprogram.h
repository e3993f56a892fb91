#pragma once

// The game's part of a run: its callbacks for the play driver, which the
// program's main and the game's end-to-end tests hand to a TPlayDriver
// (engine/platform/playdriver.h) alike.

#include "engine/platform/playdriver.h"

namespace game {

constexpr char kProgramName[] = "hogame";
constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 768;

// Opens the display and passes events, updates and draws to the window
// manager.
ZB50::TPlayProgram MakeGameProgram();

} // namespace game
