#pragma once

// The smaller classes of scene object: bonus items, hot spots, keys,
// message spots, required items, toggles, empty list entries, the
// trick-or-treat pair and the match-three board's moving pieces.

#include "game/scene/actionobject.h"
#include "game/scene/pickableobject.h"

class hxIAnimatedSprite;
class hxIFxSprite;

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
    // What the scene does with a picked bonus item.
    class FncBonusAction {
    public:
        virtual ~FncBonusAction() = default;
        virtual void operator()(hxCPickableObject* object, const hxV3d& position) = 0;
    };

    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, false, true)
    bool foundHandle(const hxPoint& point) override;
    void foundSoundPlay() override;
    void update() override;

    // The class's pick-up action, installed by the scene; not owned, may be
    // null.
    static FncBonusAction* pickupAction;

    std::shared_ptr<hxIFxSprite> effectSprite;

protected:
    // The pick-up action of the object's own class.
    virtual FncBonusAction* pickupActionGet() { return pickupAction; }
};

class hxCBonusNonListObject : public hxCBonusObject {
public:
    class FncBonusAction : public hxCBonusObject::FncBonusAction {};

    using hxCBonusObject::hxCBonusObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)

    static FncBonusAction* pickupAction;

protected:
    hxCBonusObject::FncBonusAction* pickupActionGet() override { return pickupAction; }
};

class hxCNonListPickableObject : public hxCActionObject {
public:
    using hxCActionObject::hxCActionObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
    // The root rule, not the entrance rule of the base.
    bool inCurrentSubSceneGet() override { return hxCPickableObject::inCurrentSubSceneGet(); }
    bool leadsBackGet() override { return found; }
    // Hidden at once; found when its effects end.
    bool foundHandle(const hxPoint& point) override;
    void update() override;

    std::shared_ptr<hxIAnimatedSprite> animSprite;
    std::shared_ptr<hxIFxSprite> fxSprite;
};

class hxCKeyObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(true, true, true)
    // Opens the key pop-up, then the default find.
    bool foundHandle(const hxPoint& point) override;

private:
    // Runs the pop-up's script and fills the pop-up it opened with the
    // item's text and held icon.
    void popupShow();
};

class hxCMessageObject : public hxCPickableObject {
public:
    using hxCPickableObject::hxCPickableObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
    // Shows its "tip-" text; never found.
    bool foundHandle(const hxPoint& point) override;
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
    // Found at the click; the effects keep drawing after the scene.
    bool foundHandle(const hxPoint& point) override;
    void postDraw() override;

    virtual void treatSoundPlay();
    // The effect script's base name.
    virtual void effectNameGet(hxStr& out);

    std::shared_ptr<hxIAnimatedSprite> animSprite;
    std::shared_ptr<hxIFxSprite> fxSprite;

protected:
    // Whether this pick shows a treat.
    virtual bool treatGet();
};

class hxCTrickOrTreatObject : public hxCTrickOrTreatListObject {
public:
    using hxCTrickOrTreatListObject::hxCTrickOrTreatListObject;
    bool tagMatch(const hxStr& layerName) override;
    HX_SCENE_OBJECT_CONSTANTS(false, true, false)
    void treatSoundPlay() override;
    void effectNameGet(hxStr& out) override;

protected:
    // The trick-or-treat cursor shows one of its treat frames.
    bool treatGet() override;
};

// Keeps the root's "PCK-" test and constants. The match-three board reads
// and writes the three fields; they mean nothing to the class.
class hxCMovingObject : public hxCPickableObject {
public:
    hxCMovingObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene)
        : hxCPickableObject(layerName, scene, subScene), goalPos(0, 0, 0), sparePos(0, 0, 0) {}

    // A glide is under way while the target is not (0, 0, 0).
    bool IsMoving() const;
    // One step of the glide from sparePos to goalPos: the fraction of the
    // whole way; within half a pixel of the target on every axis it lands
    // there and stops. The sprite takes the new position.
    void MoveStep(float fraction);

    bool live = true;
    hxV3d goalPos;
    hxV3d sparePos;
};

// The last frame of the trick-or-treat cursor that shows a treat.
constexpr int32_t kTreatLastFrame = 3;
