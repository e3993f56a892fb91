#pragma once
// Asks for the window system's off-screen video driver and the silent audio
// driver, for runs without a display (tests, the engine test host). The
// SDL_VIDEODRIVER and SDL_AUDIODRIVER environment variables still win.
// Call before the framework or the mixer starts.

namespace port::os {

void UseHeadlessDrivers();

} // namespace port::os
