#pragma once

// The screen ("ClosingLines") that Continue shows first when the game
// stopped between an act's end and the conversation that closes it: it
// plays the player's stored closing lines in the dialogue window and, once
// they end, marks them read and closes its modal window. With none stored
// it closes at once. Behind them stands what stands there when no kill came
// between: the level is built again in "closingPlace" as the player left it
// (a scene's act, close-up, found objects, panel, drawer and HUD; a
// puzzle's board as its solve or Go on left it; shown only, never played or
// stored), dimmed as the reward screen leaves it once the lines begin. A
// store an earlier version wrote kept no place for a puzzle: its level,
// named as its lines are, is built solved; a scene's picture, when stored,
// shows dimmed in "closingScene". The new-item pop-ups the act's last finds
// still had due show first, once.

#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxstr.h"

#include <cstdint>
#include <memory>
#include <vector>

class CClosingLines : public hxCWindowQF {
    ZB_WINDOW_CLASS(CClosingLines, hxCWindowQF)

public:
    // The scene's picture is drawn at this alpha over the black curtain.
    static constexpr float kSceneDim = 0.55f;
    static constexpr const char* kScenePictureName = "closingScene";
    static constexpr const char* kScenePlaceName = "closingPlace";

    CClosingLines() = default;
    ~CClosingLines() override;
    CClosingLines(const CClosingLines&) = delete;
    CClosingLines& operator=(const CClosingLines&) = delete;

    // Shows the scene's picture, then the pop-ups due or the lines in the
    // dialogue window the layout read before it.
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    // Moves the pop-ups on: each shows for the pop-up's time or until its
    // Close button; after the last the lines begin.
    bool timerHandle() override;
    // The pop-up's Close button.
    void PopUpClose();
    // Marks the lines read and closes the modal window.
    void Finish();

    // The pop-ups still to show ("icon\tname" each) and the one showing.
    std::vector<hxStr> popUps;
    std::shared_ptr<hxCWindowQF> popUp;

private:
    // Builds the level the lines close again in the layout's place, as it
    // was left; false when there is none to build.
    bool BuildScene(ZB50::TModalWindow* modal);
    void ShowNextPopUp();
    void BeginLines();
    uint32_t mShownAt = 0;
    bool mCloseRequested = false;
};
