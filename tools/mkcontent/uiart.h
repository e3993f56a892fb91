#pragma once

// The game's interface art: carved wooden plaques with brass rims for
// buttons, parchment panels for dialogs, check boxes, slider parts and the
// menu's backdrop. Every piece is drawn at its final pixel size from a seed.

#include "tools/mkcontent/raster.h"

#include <cstdint>

namespace mkcontent {

// A push or toggle control's look in one of its states.
enum class ControlState { Normal, Pressed, Rollover };

// A rounded plaque button of width x height pixels.
Canvas DrawPlaqueButton(int width, int height, ControlState state, uint64_t seed);
// A framed parchment sheet for dialogs and pages.
Canvas DrawParchmentPanel(int width, int height, uint64_t seed);
// A dark translucent frame, for panels laid over a painted scene.
Canvas DrawGlassPanel(int width, int height, uint64_t seed);
// A square box with or without its tick.
Canvas DrawCheckBox(int size, bool on, bool over, uint64_t seed);
// The groove a slider's thumb runs in, and the thumb.
Canvas DrawSliderRail(int width, int height, uint64_t seed);
Canvas DrawSliderThumb(int size, bool over, uint64_t seed);
// A sunken field behind a text edit or a list row.
Canvas DrawInsetField(int width, int height, bool lit, uint64_t seed);
// The title screen: a painted garden at dusk under a soft vignette.
Canvas DrawMenuBackdrop(uint64_t seed);
// The epilogue's page: the same garden on the festival night, in autumn
// leaves under the dusk, its lanterns lit along the path and across the sky.
Canvas DrawEpilogueBackdrop(uint64_t seed);
// A ribbon banner the title is written on.
Canvas DrawBanner(int width, int height, uint64_t seed);

// The round hint button, and the dark veil drawn over it while it recharges.
Canvas DrawHintButton(int size, ControlState state, uint64_t seed);
Canvas DrawRechargeVeil(int size);

// A speaker's portrait in an oval brass frame: character 1 to 4 differ in
// skin, hair, clothes and hat.
Canvas DrawPortrait(int width, int height, int character, uint64_t seed);

} // namespace mkcontent
