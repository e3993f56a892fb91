#include "game/scene/tutorialobject.h"

#include "game/scene/sceneobjectfactory.h"

bool hxCTutorialObject::tagMatch(const hxStr& layerName) {
    return LayerHasTutTag(layerName);
}
