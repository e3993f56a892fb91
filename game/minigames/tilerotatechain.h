#pragma once

// The rotating-tile puzzle: every plain layer of the scene is a tile, turned
// away from its right orientation by whole steps when the game starts. A
// click turns the tile under the pointer one step (the other way while
// Control is held), spread over a number of 30 ms ticks; with "neighbour"
// set, the next tile of the chain turns the opposite way at the same time.
// A click while a tile turns waits for it: clicks are played one after the
// other, none dropped. Solved when every tile stands within one degree of
// upright, once no turn runs or waits; the click whose turn will leave every
// tile upright stores the solve as it is made, so a kill during that turn
// (or the turns before it) goes on past the puzzle.
//
// Style keys: "neighbour" (1 links each tile to the next), "easy" (1 locks
// tiles that stand right and sparkles them), "angle" (the step in degrees,
// 0 for 90), "steps" (ticks per turn, 0 for 30), and those of the mini-game
// base and the scene. Scene layers other than "Background" and
// "ignoreMASK" that are not tiles block the clicks under them.

#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"

#include <cstddef>
#include <cstdint>
#include <deque>

class hxCTileRotateChain : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCTileRotateChain, hxCMiniGame)

public:
    static constexpr uint16_t kDefaultSteps = 30;
    // Timer period while playing.
    static constexpr int32_t kTickMs = 30;
    static constexpr float kRadiansPerDegree = 0.01745329238474369f;
    static constexpr float kDefaultAngle = 1.5707964f;
    // A tile this close to upright counts as right (one degree).
    static constexpr float kRightTolerance = 0.017453292f;
    static constexpr char kBackgroundLayer[] = "Background";
    static constexpr char kIgnoreMaskLayer[] = "ignoreMASK";

    hxCTileRotateChain();
    ~hxCTileRotateChain() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // The running turn advances one tick.
    bool UpdateGame() override;
    void RebuildScene() override;
    // Releases never reach the tiles.
    bool ReleaseAt(const hxPoint& point) override;

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    bool mouseDownHandle(const hxPoint& point) override;

    // Turns a tile (and its neighbour the other way) by a random whole
    // number of steps short of a full turn.
    void ScrambleTile(hxCPickableObject* object);
    // One object of the click's walk from the top down; true stops the walk.
    // A turn running, the click waits in the queue.
    bool StartTurn(hxCPickableObject* object, const hxPoint& point);
    void AdvanceTurn();
    // The tile (and its neighbour the other way) begins a one-step turn.
    void TurnBegin(hxCPickableObject* object, bool back);
    // The running turn and the waiting ones, played to their end, leave
    // every tile upright.
    bool TurnSolves() const;
    // The first tile one degree or more off upright, or null.
    hxCPickableObject* AnyTileOffAngle();
    bool IsBlockingLayer(hxCPickableObject* object, const hxPoint& point);
    bool IsTurnableTile(hxCPickableObject* object, const hxPoint& point);
    // How many steps a scramble may turn a tile: the steps short of a full
    // turn, at least one.
    int32_t ScrambleRange() const;

    bool TurnRunningGet() const { return remainingSteps != 0; }

    // A click waiting for the running turn: the tile by its list place (a
    // rebuild replaces the objects) and its direction.
    struct SQueuedTurn {
        size_t tile;
        bool back;
    };
    // More waiting clicks than a player can make in a turn's time are not
    // clicks; past this many, a click is not queued.
    static constexpr size_t kMaxQueuedTurns = 64;
    std::deque<SQueuedTurn> queuedTurns;

    int32_t remainingSteps = 0;
    float stepShare = 0.0f;
    float turned = 0.0f;
    hxCPickableObject* turningTile = nullptr;
    hxCPickableObject* neighbourTile = nullptr;
    uint16_t steps = kDefaultSteps;
    float angle = 0.0f;
    bool easy = false;
    bool neighbourLinking = false;
};
