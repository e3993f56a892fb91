#pragma once

// A stand-in for the hidden-object GUI panel ("HiddenGUI"): it keeps the
// tutorial texts it is asked to show and hands out the test's cursor manager.

#include "engine/ui/window.h"
#include "engine/ui/windowclass.h"
#include "game/scene/scenegui.h"

#include <string>
#include <vector>

namespace scenetest {

class FakeSceneGui : public ZB50::TWindow, public hxISceneGui {
    ZB_WINDOW_CLASS(FakeSceneGui, ZB50::TWindow)

public:
    void TutorialTextShow(const hxStr& text) override {
        texts.push_back(text.c_str());
        dialogueOpen = true;
    }
    void CloseTutorialDialogue() override {
        ++closes;
        dialogueOpen = false;
    }
    hxCCursorManager* cursorManagerGet() override { return cursor; }

    std::vector<std::string> texts;
    bool dialogueOpen = false;
    int closes = 0;
    hxCCursorManager* cursor = nullptr;
};

} // namespace scenetest
