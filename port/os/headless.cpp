/*
 * Chooses SDL's drivers through hints, which SDL reads when it starts video and audio.
 */
#include "port/os/headless.h"

#include <SDL_hints.h>

namespace port::os {

void UseHeadlessDrivers() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

} // namespace port::os
