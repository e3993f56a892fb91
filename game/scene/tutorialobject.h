#pragma once

// The tutorial's marked spots ("TUT-" and its direction forms).

#include "game/scene/otherobjects.h"

class hxCTutorialObject : public hxCMessageObject {
public:
    using hxCMessageObject::hxCMessageObject;
    bool tagMatch(const hxStr& layerName) override;
};
