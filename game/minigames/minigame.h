#pragma once

// The base of the puzzle mini-games played between hidden-object scenes. A
// mini-game is a scene of pickable objects (its pieces are the layers of the
// level's image); this base adds what every puzzle shares:
//
//   - each frame it asks the game whether the puzzle is solved; on the solve
//     the pieces snap home, a success effect plays over them one after
//     another, and 2000 ms later the reward screen opens;
//   - the placement tolerance of drag-and-drop games and the "placed" sound;
//   - a pool of short-lived success effects drawn above the scene;
//   - whether the Control key is held.
//
// A game supplies IsSolved and RebuildScene, its class identity and its
// creator; when it replaces initHandle it calls this one first, and when it
// replaces drawHandle it calls DrawEphemeralSprites after its own drawing.
// Times are engine milliseconds (hxIPlatform::timeGet), compared as unsigned
// differences.

#include "engine/platform/tstring.h"
#include "game/scene/pickableobjectgame.h"
#include "helix/hxvalues.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CEphemeralSprite;
class hxCPickableObject;
class hxISprite;
class hxIWindowStyle;

class hxCMiniGame : public CPickableObjectGame {
    ZB_CLASS_IDENTITY(hxCMiniGame, CPickableObjectGame)

public:
    static constexpr int32_t kDefaultTolerance = 40;
    // Between two success-effect steps (a step plays once more has passed).
    static constexpr uint32_t kEffectStepPeriod = 50;
    // From the solve to the level's completion.
    static constexpr uint32_t kCompletionDelay = 2000;
    static constexpr char kSuccessEffectScript[] = "fx/miniGame/success.lua";

    hxCMiniGame();
    ~hxCMiniGame() override;

    // ---- what the games replace
    // Opens the reward screen for the level.
    void CompleteLevel() override;
    // The reward's conversation: the level's name.
    ZB50::TString ClosingLinesName() override { return levelName; }
    // The reward screen leaves the puzzle dimmed behind its closing lines.
    bool ClosesWithReward() override { return true; }
    // A puzzle's act ends with its solve: built again, it shows solved.
    void BackdropBoardShow(const ZB50::TString& board) override;
    // Each playable game rebuilds its own scene.
    void RebuildScene() override = 0;
    // One step of the success effect: the base plays it on the object under
    // the effect cursor and moves the cursor to the next active object.
    virtual void PlaySolvedEffectStep();
    // Once, on the tick that finds the puzzle solved: the base sends every
    // plain object home.
    virtual void OnSolved();
    // Every tick; the tick hook returns its answer, so false stops the
    // window's timer for good.
    virtual bool UpdateGame();
    virtual bool IsSolved() = 0;
    // The board as its solve leaves it, with no sound, effect or store:
    // what stands behind the closing lines continued after a kill. The base
    // sends every plain object home (OnSolved).
    virtual void ShowSolved();

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    bool timerHandle() override;
    void drawHandle() override;
    bool keyDownHandle(uint32_t key) override;
    bool keyUpHandle(uint32_t key) override;

    // ---- helpers for the games
    // Whether the object would lie within the placement tolerance of its
    // home at the position (both bounds inclusive).
    bool IsWithinTolerance(hxCPickableObject* object, const hxV3d& position) const;
    void PlayPlacedSound();
    // Starts one success effect at a screen point; points off the screen
    // keep their sign.
    void PlaySuccessEffect(int32_t x, int32_t y);
    // A success effect at a plain object's position; nothing for other kinds.
    void PlayEffectAtObject(hxCPickableObject* object);
    // Draws the effect layer and deletes the effects that have ended.
    void DrawEphemeralSprites();
    void ReadTolerance(hxIWindowStyle& style);
    // A plain object back home: position, no rotation, opaque white.
    void ResetObject(hxCPickableObject* object);
    // To the next active object of the list, or to its end.
    void AdvanceEffectCursor();
    // The steps end (no more are due), or the next one is due a step period
    // after now.
    void EffectStepsEnd();
    void EffectStepNext();

    // Stores the solve (where play goes on) once: on the tick that finds
    // the puzzle solved, or earlier, from the move that solves it, by a game
    // whose solve waits for its own animation first.
    void StoreSolve();

    bool SolvedGet() const { return solved; }

    // Parent of every success effect; drawn each frame.
    std::shared_ptr<hxISprite> effectLayer;
    // Engine ms of the last effect step; meaningful while effectStepsRunning.
    uint32_t nextStepTime = 0;
    bool effectStepsRunning = false;
    // Started and not yet ended, in start order.
    std::vector<std::unique_ptr<CEphemeralSprite>> liveEffects;
    int32_t xTolerance = kDefaultTolerance;
    int32_t yTolerance = kDefaultTolerance;
    bool controlHeld = false;
    ZB50::TString placedSound;
    // Complete the level on the first tick after the solve.
    bool noDelay = false;
    // Made at init and never shown.
    std::unique_ptr<CEphemeralSprite> spareEffect;
    // Index into the scene's object list of the next effect step.
    size_t effectCursor = 0;
    // Engine ms of the solve; read only while solved is set, so a solve at
    // time 0 counts.
    uint32_t solvedTime = 0;
    bool solved = false;
    bool solveStored = false;

private:
    // The effect sprite of a new success effect.
    std::unique_ptr<CEphemeralSprite> SuccessEffectMake(std::shared_ptr<hxISprite> parent);
};
