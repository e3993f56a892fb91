#pragma once

// Stand-in until the tutorial lands: the click gate that a pick asks. It
// lets every pick go on.

class hxCPickableObject;

class hxCTutorialManager {
public:
    virtual ~hxCTutorialManager() = default;
    // True lets the pick of the object go on.
    virtual bool objectClickHandle(hxCPickableObject* object) {
        (void)object;
        return true;
    }
};
