#pragma once

// The scene's drawn cursors as animated-texture files: one strip image with
// the frames side by side and the animation file naming them, its timeline
// "main". Kind cursors point with their top-left corner (the scene draws
// them there); direction arrows are drawn centred on the pointer.

#include "tools/mkcontent/raster.h"

#include <string>
#include <vector>

namespace mkcontent {

struct CursorLook {
    std::string name; // file stem under "cursor/"
    int frames;       // frames in the strip
    int frameMs;      // time a frame stays
};

// Every cursor the scene loads, kinds first, then the nine directions.
const std::vector<CursorLook>& CursorLooks();

// The strip of one cursor: frames x kCursorSize by kCursorSize.
Canvas DrawCursorStrip(const CursorLook& look, uint64_t seed);
// The animation file for a strip saved as "<name>.png" beside it.
std::string CursorAnimationXml(const CursorLook& look);

constexpr int kCursorSize = 56;

// Particle textures: a soft round glow and a four-pointed star, white so the
// scripts tint them.
Canvas DrawGlowSprite(int size);
Canvas DrawStarSprite(int size);
// A gold star that swells and fades over the frames, side by side.
Canvas DrawTwinkleStrip(int size, int frames);

} // namespace mkcontent
