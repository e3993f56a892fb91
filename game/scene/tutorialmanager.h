#pragma once

// Stand-in until the tutorial lands: the click gate that a pick asks (it
// lets every pick go on) and, as a placeholder, the fields and operations
// the hidden-object scene and its GUI call, with empty bodies.

#include <cstdint>

class CPickableObjectGame;
class hxCPickableObject;

class hxCTutorialManager {
public:
    explicit hxCTutorialManager(CPickableObjectGame* scene = nullptr) : scene(scene) {}
    virtual ~hxCTutorialManager() = default;
    // True lets the pick of the object go on.
    virtual bool objectClickHandle(hxCPickableObject* object) {
        (void)object;
        return true;
    }
    void activeSet(bool on) { (void)on; }
    void update() {}
    void hintRequest() {}
    bool isStepShowing() { return false; }
    void draw() {}
    void stepsRefresh() {}

    bool enabled = false;
    bool active = false;
    CPickableObjectGame* scene;
    int32_t stepTime = 0;
};
