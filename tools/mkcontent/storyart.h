#pragma once

// The story's own art: the journal, an open book lying over the scene, its
// two pages ruled faintly for the tasks written on them.

#include "tools/mkcontent/raster.h"

#include <cstdint>

namespace mkcontent {

// An open book of width x height pixels: a leather cover with a brass rim,
// two parchment pages ruled every ruleStep pixels below their top margin,
// the spine's shadow between them and a ribbon marker down the spine.
Canvas DrawJournalBook(int width, int height, int ruleStep, uint64_t seed);

} // namespace mkcontent
