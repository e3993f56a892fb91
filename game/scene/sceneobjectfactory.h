#pragma once

// The layer-name tags: which scene object a layer of a scene image becomes.
// Every test is a case-sensitive substring test on the whole layer name, in
// a fixed order; the first match decides.

#include "helix/hxstr.h"

#include <cstdint>
#include <memory>

class CPickableObjectGame;
class hxCPickableObject;

// The object of the first tag found in the name, or null (no tag, or a
// "TNAV" tag): the loader then shows the layer as plain art.
std::unique_ptr<hxCPickableObject> CreateSceneObject(const hxStr& layerName, uint16_t subScene,
                                                     CPickableObjectGame* scene);

bool LayerHasPckTag(const hxStr& layerName);
// "TUT-" and the four direction forms.
bool LayerHasTutTag(const hxStr& layerName);
// The nine "TNAV" direction tags: arrows that stay plain art.
bool LayerHasTnavTag(const hxStr& layerName);
// The nine "NAV" direction tags of the navigation objects.
bool LayerHasNavTag(const hxStr& layerName);
