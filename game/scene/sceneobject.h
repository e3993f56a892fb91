#pragma once

// The layers that shape a scene rather than being collected: the background
// object (a "Background" layer and every untagged layer), the list mask
// ("MSK-") and the two prerequisite-inventory masks ("PRE-", "PRD-").

#include "game/scene/pickableobject.h"

class hxIAnimatedSprite;
class hxIFxSprite;
class hxIWindowStyle;

class hxCSceneObject : public hxCPickableObject {
public:
    hxCSceneObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene);

    void stateCopy(const hxCPickableObject& other) override;
    void stateLoad(hxStr& text) override;
    void stateSave(hxStr& text) override;
    // A background is never picked.
    bool hitTest(const hxPoint& point, int32_t alphaThreshold) override;
    // Shown while it belongs to the act and the sub-scene and is active;
    // found and force play no part.
    bool layerAttach(const std::shared_ptr<hxISprite>& layer, bool force, const hxStr& act) override;
    bool inListGet() override { return false; }
    bool hintableGet() override { return false; }
    bool foundHandle(const hxPoint& point) override;

    // targetActs from the style key of the display text, blanks as "_".
    void targetActsRead(hxIWindowStyle& style);
    // targetActs names the scene's current act.
    bool targetActMatch();

    // The saved record's key of targetActs.
    hxStr targetActsKey{" targAct "};
    // Act names joined by "-", or empty for every act.
    hxStr targetActs;
};

class hxCPrerequisteListMaskObject : public hxCSceneObject {
public:
    using hxCSceneObject::hxCSceneObject;

    bool tagMatch(const hxStr& layerName) override;
    void stateCopy(const hxCPickableObject& other) override;
    void stateLoad(hxStr& text) override;
    void stateSave(hxStr& text) override;
    // Live for clicks while attached, found or not.
    bool hitTest(const hxPoint& point, int32_t alphaThreshold) override;
    // Shown while prerequisites remain.
    bool layerAttach(const std::shared_ptr<hxISprite>& layer, bool force, const hxStr& act) override;

    // triggers from the style key of the display text.
    void triggersRead(hxIWindowStyle& style);
    // A prerequisite mask was done: its last name field leaves triggers
    // (first occurrence, no separator); the mask hides once none remain.
    void triggerDone(hxCPickableObject* found);

    // The names of the prerequisite masks still to be done.
    hxStr triggers;
};

class hxCPrerequisteInventoryMaskObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;

    bool tagMatch(const hxStr& layerName) override;
    bool inListGet() override { return false; }
    // "audio/sfx/" and the display text, or the root's sound without one.
    void foundSoundPlay() override;
    // Takes the required item held on the cursor, or shows the mask's hint.
    bool foundHandle(const hxPoint& point) override;
    // Draws the completion effects and completes the mask when they end.
    void update() override;

    // Found, and out of the scene's list.
    virtual void complete();

    std::shared_ptr<hxIAnimatedSprite> animSprite;
    std::shared_ptr<hxIFxSprite> fxSprite;

protected:
    // Step 1 of a pick: whether the GUI took the held item for this mask.
    bool requiredItemTake();
    // The "hint-" text of a wrong pick.
    void hintShow();
    // Marks the mask found and tells the scene's list masks.
    void foundMark();
};

class hxCPrerequisteDisabledInventoryMaskObject : public hxCPrerequisteInventoryMaskObject {
public:
    using hxCPrerequisteInventoryMaskObject::hxCPrerequisteInventoryMaskObject;

    bool tagMatch(const hxStr& layerName) override;
    // A completed mask stays on screen, no longer live for clicks.
    bool layerAttach(const std::shared_ptr<hxISprite>& layer, bool force, const hxStr& act) override;
    // Switches its objects on when the item fits; never counts as found.
    bool foundHandle(const hxPoint& point) override;
    void complete() override;

    // Activates and attaches every object whose name holds the mask's last
    // name field (with "_" read as " ").
    void unlock();
};

// The inventory item a prerequisite mask needs, as shown: PRE-rusty_key-door
// needs "rusty key".
hxStr RequiredItemGet(const hxCPickableObject& mask);

// Loads the completion animation and effect named after the owner's display
// text in the scene folder; true when either was loaded.
bool PrereqEffectsLoad(hxCPickableObject& owner, std::shared_ptr<hxIAnimatedSprite>& animSprite,
                       std::shared_ptr<hxIFxSprite>& fxSprite);
// True while the effect is not done or the animation still plays.
bool PrereqEffectsRunning(const std::shared_ptr<hxIAnimatedSprite>& animSprite,
                          const std::shared_ptr<hxIFxSprite>& fxSprite);
