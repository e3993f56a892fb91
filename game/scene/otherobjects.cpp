#include "game/scene/otherobjects.h"

bool hxCBonusObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("BNSL-") >= 0;
}

bool hxCBonusNonListObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("BNS-") >= 0;
}

bool hxCNonListPickableObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("HOT-") >= 0;
}

bool hxCKeyObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("KEY-") >= 0;
}

bool hxCMessageObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("MSG-") >= 0;
}

bool hxCRequiredObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("REQ-") >= 0;
}

bool hxCHOGToggleObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOG-") >= 0;
}

bool hxCEmptySceneObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("EMP-") >= 0;
}

bool hxCTrickOrTreatListObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOTL-") >= 0;
}

bool hxCTrickOrTreatObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOT-") >= 0;
}
