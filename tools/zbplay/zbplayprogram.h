#pragma once

// The engine test host's program: a 1024x768 display, the showcase window
// classes, the asset folder's "scripts/mainloop.lua" through the window
// script, and the window manager in the game callbacks. The host's main runs
// it; end-to-end tests run it inside their own process.

#include "engine/platform/playdriver.h"

namespace zbplay {

ZB50::TPlayProgram MakeProgram();

} // namespace zbplay
