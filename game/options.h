#pragma once

// The options screen "OptionsWindow": shows the player's display and sound
// switches and volumes, changes the volumes live while a slider moves, and
// stores them when the script calls "SaveVolumes".

#include "engine/ui/window.h"
#include "engine/ui/windowclass.h"

class TOptions : public ZB50::TWindow {
    ZB_WINDOW_CLASS(TOptions, ZB50::TWindow)

public:
    TOptions();
    ~TOptions() override;

    void PostChildrenInit(ZB50::TWindowStyle* style) override;
    bool OnMessage(ZB50::TMessage* message) override;

    // Lua "SaveVolumes": the sliders' levels into the player's profile.
    void SaveVolumes();
};
