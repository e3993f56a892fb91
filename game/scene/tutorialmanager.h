#pragma once

// The scene's tutorial: the tutorial spots of the sub-scene on screen are its
// steps, shown one at a time (picture, text in the tutorial dialogue, for
// hint steps a sparkle at the hint button) never while a dialogue is open,
// and hidden when the player does what a step asks. The
// user's "tutorialMode" says whether it runs; a step kind the user was shown
// once is skipped in later scenes. While a step shows it also gates clicks:
// only what the step asks for may be picked.
//
// The scene owns its manager, makes a new one for each sub-scene (carrying
// activeGet over with activeSet) and calls update on its timer tick,
// hintRequest before a hint, draw from the GUI's post-draw and stepsRefresh
// after it rebuilt its objects.

#include "helix/hxstr.h"

#include <cstdint>
#include <vector>

class CPickableObjectGame;
class hxCPickableObject;
class hxCTutorialObject;

class hxCTutorialManager {
public:
    // A step may show once the clock is this far past stepTime. Every stamp
    // sets stepTime this far back, so the first tick that finds no dialogue
    // open shows the next step.
    static constexpr int32_t kStepGapMs = 3000;
    static constexpr const char* kModeKey = "tutorialMode";
    static constexpr const char* kEnableGlobal = "tutorialEnable";

    // Collects the scene's steps and reads "tutorialMode"; binds the Lua
    // global "tutorialEnable" to this manager while it lives. Without a scene
    // there are no steps and every click goes on.
    explicit hxCTutorialManager(CPickableObjectGame* scene = nullptr);
    // Stores "tutorialMode" as enabled.
    virtual ~hxCTutorialManager();
    hxCTutorialManager(const hxCTutorialManager&) = delete;
    hxCTutorialManager& operator=(const hxCTutorialManager&) = delete;

    // Lua "tutorialEnable": the tutorial is wanted from now on.
    void tutorialEnable();
    // Starts or stops showing steps; nothing unless enabled. Stopping hides
    // the step on screen.
    void activeSet(bool on);
    bool activeGet() const { return active; }
    // Every scene tick: the next step when its time has come.
    void update();
    // True when the next step's turn may come: no dialogue open and the
    // clock past the gap.
    bool readyForNextStep();
    // The click gate of a pick: true lets the pick of the object go on.
    virtual bool objectClickHandle(hxCPickableObject* object);
    // Hides every hint step.
    void hintRequest();
    // Active, and the current step is on screen.
    bool isStepShowing();
    // The current step's pulse.
    void draw();
    // After the scene rebuilt its objects: the new steps, the same number
    // left ahead as before; the step on screen is attached again.
    void stepsRefresh();
    // The tutorial spots of the current sub-scene, taken off the scene layer.
    void stepsCollect();
    // Hides the step when the object does what it asks.
    void stepMatch(hxCPickableObject* object, hxCTutorialObject* step);

    // The step shown or next to show; null when none is left.
    hxCTutorialObject* currentGet() const;

    bool enabled = false;
    bool active = false;
    CPickableObjectGame* scene;
    // Engine ms; see kStepGapMs.
    int32_t stepTime = 0;
    size_t current = 0;
    std::vector<hxCTutorialObject*> steps;

private:
    void stepTimeReset();
};
