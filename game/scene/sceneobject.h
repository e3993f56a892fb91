#pragma once

// The layers that shape a scene rather than being collected: the background
// object (a "Background" layer and every untagged layer), the list mask
// ("MSK-") and the two prerequisite-inventory masks ("PRE-", "PRD-").

#include "game/scene/pickableobject.h"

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

    // triggers from the style key of the display text.
    void triggersRead(hxIWindowStyle& style);

    // The names of the prerequisite masks still to be done.
    hxStr triggers;
};

class hxCPrerequisteInventoryMaskObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;

    bool tagMatch(const hxStr& layerName) override;
    bool inListGet() override { return false; }

    // Found, and out of the scene's list.
    virtual void complete();
};

class hxCPrerequisteDisabledInventoryMaskObject : public hxCPrerequisteInventoryMaskObject {
public:
    using hxCPrerequisteInventoryMaskObject::hxCPrerequisteInventoryMaskObject;

    bool tagMatch(const hxStr& layerName) override;
};
