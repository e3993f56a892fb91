#pragma once

// The screen ("ClosingLines") that Continue shows first when the game
// stopped between an act's end and the conversation that closes it: it
// plays the player's stored closing lines in the dialogue window and, once
// they end, marks them read and closes its modal window. With none stored
// it closes at once.

#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

class CClosingLines : public hxCWindowQF {
    ZB_WINDOW_CLASS(CClosingLines, hxCWindowQF)

public:
    CClosingLines() = default;
    ~CClosingLines() override;
    CClosingLines(const CClosingLines&) = delete;
    CClosingLines& operator=(const CClosingLines&) = delete;

    // Begins the lines in the dialogue window the layout read before it.
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    // Marks the lines read and closes the modal window.
    void Finish();
};
