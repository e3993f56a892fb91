#pragma once
// Internal to port/os: SDL events to WindowEvent records. Includes SDL, so
// nothing outside port/ may include it.

#include "port/os/windowevent.h"

#include <SDL_events.h>
#include <cstdint>

namespace port::os {

// The SDL user-event type that carries timer ticks (code = timer id),
// registered once per process.
std::uint32_t TimerEventType();

unsigned ModifiersFromSdl(std::uint16_t sdlMod);
std::uint16_t SdlModFromModifiers(unsigned modifiers);

// Fills `out` for the events the engine cares about; false for the rest
// (they are still consumed by the loop).
bool TranslateSdlEvent(const SDL_Event& in, WindowEvent& out);

} // namespace port::os
