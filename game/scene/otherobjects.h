#pragma once

// The smaller classes of scene object: bonus items, hot spots, keys,
// message spots, required items, toggles, empty list entries, the
// trick-or-treat pair and the match-three board's moving pieces.

#include "game/scene/actionobject.h"
#include "game/scene/pickableobject.h"

// Declares a class with its tag and the three class constants; the classes
// add their behaviour beyond that in their own definitions.
#define HX_SCENE_OBJECT_CONSTANTS(inList, pending, hintable)                                                 \
    bool inListGet() override {                                                                              \
        return inList;                                                                                       \
    }                                                                                                        \
    bool pendingGet() override {                                                                             \
        return pending;                                                                                      \
    }                                                                                                        \
    bool hintableGet() override {                                                                            \
        return hintable;                                                                                     \
    }

class hxCBonusObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, false, true)
};

class hxCBonusNonListObject : public hxCBonusObject {
public:
    using hxCBonusObject::hxCBonusObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
};

class hxCNonListPickableObject : public hxCActionObject {
public:
    using hxCActionObject::hxCActionObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
    // The root rule, not the entrance rule of the base.
    bool inCurrentSubSceneGet() override { return hxCPickableObject::inCurrentSubSceneGet(); }
    bool leadsBackGet() override { return found; }
};

class hxCKeyObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, true, true)
};

class hxCMessageObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
};

class hxCRequiredObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, true, true)
};

class hxCHOGToggleObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
};

class hxCEmptySceneObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, true, true)
};

class hxCTrickOrTreatListObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, false, true)
};

class hxCTrickOrTreatObject : public hxCTrickOrTreatListObject {
public:
    using hxCTrickOrTreatListObject::hxCTrickOrTreatListObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
};

// Keeps the root's "PCK-" test and constants.
class hxCMovingObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
};
