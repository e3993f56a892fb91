#pragma once

// Hidden-object scenes: a painted background with look-alike clutter, the
// hidden objects as tagged layers, and foreground art that half covers some
// of them. Everything follows from the seed.

#include "tools/mkcontent/raster.h"
#include "tools/mkscene/scenewriter.h"

#include <string>
#include <vector>

namespace mkcontent {

// A chest is its inside seen from above: wooden walls round a velvet lining.
enum class Theme { Room, Garden, Chest };

struct SceneRequest {
    uint64_t seed = 1;
    Theme theme = Theme::Room;
    int objectCount = 20;
    // Kinds to hide, by name; empty picks objectCount kinds from the seed.
    std::vector<std::string> kinds;
    // Kinds the look-alike clutter never imitates besides the hidden ones
    // (the story's own objects, which must stay one of a kind).
    std::vector<std::string> unique;
    // Layer-name tag of each hidden object.
    std::string tag = "PCK-";
};

// Objects stay above the bottom band, where the item list covers the scene.
constexpr int kPlayTop = 40;
constexpr int kPlayBottom = 610;

Canvas PaintBackground(Theme theme, uint64_t seed);
// Re-paints the canvas as overlapping brush dabs that follow a flow field.
void BrushStrokes(Canvas& canvas, uint64_t seed, float length, float alpha);

mkscene::Scene MakeHiddenObjectScene(const SceneRequest& request);

} // namespace mkcontent
