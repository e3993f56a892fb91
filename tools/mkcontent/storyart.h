#pragma once

// The story's own art: the journal, an open book lying over the scene, its
// right page ruled faintly for the tasks written on it.

#include "tools/mkcontent/raster.h"

#include <cstdint>

namespace mkcontent {

// An open book of width x height pixels: a leather cover with a brass rim,
// two parchment pages, the right one ruled every ruleStep pixels from 96
// pixels below the book's top, the spine's shadow between them and a ribbon
// marker down the spine.
Canvas DrawJournalBook(int width, int height, int ruleStep, uint64_t seed);

} // namespace mkcontent
