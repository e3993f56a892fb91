#pragma once

// The match-three window: a grid of random pieces; the player clicks two
// pieces, which swap at once; every straight run of exactly four equal
// pieces (row, column or either diagonal) disappears, the pieces above fall
// into the gaps and new random pieces appear at the top. It keeps no score
// and has no winning test: the level is left through the game window's
// messages and scripts. All rules run in the draw hook, once per frame.
//
// Style keys: "gridXSize", "gridYSize" (at least 2 each), "xOrigin",
// "yOrigin" (the centre of the top-left cell), "piece1", "piece2"... (the
// piece images, all of one size), and those of the game window.

#include "engine/ui/windowclass.h"
#include "game/scene/gamewindow.h"
#include "helix/hxvalues.h"

#include <memory>

class CMatchThreeBoard;
class hxCPickableObject;

class CMatchThree : public CGameWindow {
    ZB_WINDOW_CLASS(CMatchThree, CGameWindow)

public:
    CMatchThree();
    ~CMatchThree() override;

    void initHandle(hxIWindowStyle& style) override;
    // Selects the piece under the point; every second selection swaps. The
    // chosen piece clicked again stays chosen; falling pieces take no part.
    bool mouseDownHandle(const hxPoint& point) override;
    // Removes runs, draws, then lets pieces fall and refill.
    void drawHandle() override;
    // The pieces as the Go on left them.
    ZB50::TString BoardStateGet() override;
    // Those pieces at rest (the board as built when none were kept), the
    // Go on ready as it was pressed.
    void BackdropBoardShow(const ZB50::TString& text) override;
    // The two selected pieces exchange places; then runs are removed.
    void SwapSelected();

    hxV3d origin;
    // Null when the grid size was refused.
    std::unique_ptr<CMatchThreeBoard> board;
    hxCPickableObject* firstSelected = nullptr;
    hxCPickableObject* secondSelected = nullptr;
};
