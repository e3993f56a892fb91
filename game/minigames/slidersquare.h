#pragma once

// The sliding-tile puzzle: the scene's "tiles" picture is cut into a grid
// with the last cell (bottom right) left empty, scrambled by 100 random moves
// of the empty cell, and the player clicks a tile next to the empty cell to
// slide it there. Solved when every tile is back in the cell it was cut
// from. Style keys: "gridXSize", "gridYSize" (at least 2 each), "xOrigin",
// "yOrigin" (the picture's centre on screen), and those of the mini-game
// base and the scene.

#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"

#include <cstdint>
#include <memory>

class CMatchThreeBoard;
class hxCMovingObject;

class hxCSliderSquare : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCSliderSquare, hxCMiniGame)

public:
    static constexpr int32_t kScrambleMoves = 100;
    // Share of a slide covered per tick.
    static constexpr float kGlideStep = 0.1f;
    static constexpr char kTilesObjectName[] = "tiles";

    hxCSliderSquare();
    ~hxCSliderSquare() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // Every tile snaps home.
    void OnSolved() override;
    // The sliding tile glides one step.
    bool UpdateGame() override;
    // One cell per step, row by row.
    void PlaySolvedEffectStep() override;
    // The reward screen, then the tiles snap home.
    void CompleteLevel() override;
    void RebuildScene() override;

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    bool mouseDownHandle(const hxPoint& point) override;
    void drawHandle() override;

    // The tile at the point slides into its empty neighbour, if it has one;
    // true when a tile was hit.
    bool SlideTileAt(const hxPoint& point);
    bool IsTileObject(hxCPickableObject* object) const;
    // The scene object whose picture is cut; null without one.
    hxCPickableObject* FindTilesObject();

    // Null when the grid size was refused.
    std::unique_ptr<CMatchThreeBoard> board;
    // Gliding after the last click; null when none.
    hxCMovingObject* slidingTile = nullptr;
    uint16_t effectColumn = 0;
    uint16_t effectRow = 0;

private:
    // The uncut picture is drawn only once solved: until then the board
    // shows it in pieces, around an empty cell. Never a live object for
    // clicks.
    void ShowTilesObject(bool shown);
};
