#pragma once

// A tutorial spot ("TUT-" and its direction forms): a picture painted into
// the scene that stays hidden until its step's turn, then pulses while its
// text shows. Its name's field 1 is the step's kind, its last field the
// text's key after "tutorial-"; TUTW-hint-button is a hint step whose text
// is "tutorial-button". Never found by a click.

#include "game/scene/otherobjects.h"
#include "helix/keyframetable.h"

#include <memory>

class CEphemeralSprite;
class hxISprite;

class hxCTutorialObject : public hxCMessageObject {
public:
    // The hint button's sparkle, for hint steps.
    static constexpr const char* kHintFx = "fx/hints/hint.lua";
    static constexpr int32_t kHintFxX = 948;
    static constexpr int32_t kHintFxY = 712;

    hxCTutorialObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene);
    ~hxCTutorialObject() override;

    bool tagMatch(const hxStr& layerName) override;
    bool foundHandle(const hxPoint& point) override;
    // A rebuild (a device reset) makes the step anew: a sparkle that ran on
    // the old one runs on.
    void stateCopy(const hxCPickableObject& other) override;

    // The picture's alpha pulse and the sparkle; nothing once found.
    virtual void pulseDraw();

    // Shows the picture and the text, remembers the kind as shown and starts
    // the sparkle of a hint step.
    void stepShow();
    // Done: found, hidden, off the layer, dialogue closed.
    void stepHide();
    void effectPlay();
    // The user's key of the step's kind becomes 1.
    void shownMark();
    // The user was shown a step of this kind before.
    bool shownBeforeGet();
    // Field 1 of the name holds the kind ("sub" leaves "subH" out).
    bool kindMatch(const hxStr& kind);
    // The step's kind (field 1 of its name).
    hxStr kindGet() const;

    hxKeyframeTable pulseKeys;
    std::shared_ptr<hxISprite> effectLayer;
    std::unique_ptr<CEphemeralSprite> sparkle;

private:
    // The user preference that remembers the step's kind; empty for none.
    const char* kindKeyGet();
};
