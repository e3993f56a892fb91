#pragma once

// Entrances to close-ups ("SUB"), hidden-object entrances ("SUBH") and the
// arrows that lead to other levels (the "NAV" tags). An entrance's number
// is read from the first field of its name: SUB3-door leads to sub-scene 3.

#include "game/scene/pickableobject.h"

class hxIFxSprite;
class hxIWindowStyle;

class hxCActionObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;

    bool tagMatch(const hxStr& layerName) override;
    bool inListGet() override { return false; }
    bool hintableGet() override { return false; }
    // Shown only while its sub-scene still holds something to do.
    bool inCurrentSubSceneGet() override;
    void foundSoundPlay() override;
    // Asks the scene to enter the entrance's sub-scene; never found.
    bool foundHandle(const hxPoint& point) override;
    // Draws the sparkle, which then follows the sprite.
    void update() override;

    // Right after construction (the factory calls it).
    virtual void resourcesLoad();
    // A way back out of a close-up ("SUB0", or "BACK" in the name).
    virtual bool leadsBackGet();
    // The entrance's sub-scene is above the minimum and still pending.
    virtual bool pendingSubSceneGet(uint32_t minimum);

    std::shared_ptr<hxIFxSprite> popupFx;
    // The player went through the entrance.
    bool used = false;
};

class hxCHOGObject : public hxCActionObject {
public:
    using hxCActionObject::hxCActionObject;

    bool tagMatch(const hxStr& layerName) override;
    bool hintableGet() override { return true; }
    // Nothing while the shown sub-scene has its own item list.
    bool foundHandle(const hxPoint& point) override;
    // A way back of a hidden-object close-up is found at once and never shown.
    void resourcesLoad() override;
};

class hxCNavigationObject : public hxCPickableObject {
public:
    // Arrow directions read from the tag.
    enum : int32_t {
        kNorth,
        kNorthEast,
        kEast,
        kSouthEast,
        kSouth,
        kSouthWest,
        kWest,
        kNorthWest,
        kIn,
        kNone
    };

    hxCNavigationObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene);

    bool tagMatch(const hxStr& layerName) override;
    void stateCopy(const hxCPickableObject& other) override;
    void stateLoad(hxStr& text) override;
    void stateSave(hxStr& text) override;
    bool inListGet() override { return false; }
    bool hintableGet() override { return false; }
    // Closes the level towards the resolved target; no sound, never found.
    bool foundHandle(const hxPoint& point) override;

    virtual void directionRead();

    // target from the style key of the display text, blanks as "_".
    void targetRead(hxIWindowStyle& style);
    // The level to go to in the scene's current act.
    hxStr targetResolve();
    // False when the resolved target's act is the closed act.
    bool targetOpenGet();

    int32_t direction = kNone;
    hxStr target;
};
