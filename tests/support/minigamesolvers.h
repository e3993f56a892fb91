#pragma once

// Players for the mini-games: each plays its game to the end through the
// pointer only (the moves a person makes with the mouse), looking at what a
// person sees on the screen: where pieces lie, which face a turned card
// shows, whether a key stayed on a lock. How each finds its moves:
//
//   sliding squares  a breadth-first search over the board's arrangements
//                    for the shortest way home, then one click per slide;
//   pairs            by recall: a card is turned only when its partner was
//                    not seen yet, and a seen pair is turned together;
//   jigsaw           each loose piece dragged from where it lies to the
//                    place its picture belongs;
//   spot the diff.   a click on one layer of each difference;
//   key-and-lock     by recall: key 1 tried on the locks in turn, each fit
//                    remembered, a failed try crossed off (a failure sends
//                    every key home, and the remembered fits are replayed);
//   tile rotation    each tile clicked as many quarter turns as it is off;
//   match-three      a swap of two pieces that lines up exactly four.
//
// Every solver stops after a bounded number of moves and returns why it
// failed; an empty text means it played to the end.

#include "helix/hxvalues.h"

#include <cstdint>
#include <string>

class CMatchThree;
class CPickableObjectGame;
class hxCJigsaw;
class hxCMemoryGame;
class hxCPairsGame;
class hxCPickableObject;
class hxCSliderSquare;
class hxCSpotTheDifference;
class hxCTileRotateChain;

namespace minigamesolve {

// The pointer and the passing of time, as the test or the player drives
// the game.
class Pointer {
public:
    virtual ~Pointer() = default;
    // The pointer moves to the point and the left button goes down there.
    virtual void Press(const hxPoint& at) = 0;
    // The pointer moves, the button as it is.
    virtual void MoveTo(const hxPoint& at) = 0;
    // The left button comes up at the point.
    virtual void Release(const hxPoint& at) = 0;
    // Frames pass for about ms milliseconds of the game's clock.
    virtual void Wait(int32_t ms) = 0;

    void Click(const hxPoint& at);
    // Press at from, move in a few steps to to, release there.
    void Drag(const hxPoint& from, const hxPoint& to);
    // PointOn (below) for the solvers: the scene's pick reads pixels back
    // from the renderer, so a pointer whose solver runs on a thread of its
    // own answers it on the thread that draws.
    virtual bool FindPointOn(CPickableObjectGame& scene, hxCPickableObject* object, hxPoint& at);
};

// A point where a click reaches the object: the scene's top-most object
// there is this one. Tries the object's centre first, then points around
// it; false when none of them does.
bool PointOn(CPickableObjectGame& scene, hxCPickableObject* object, hxPoint& at);

std::string SolveSlider(hxCSliderSquare& game, Pointer& pointer);
std::string SolvePairs(hxCPairsGame& game, Pointer& pointer);
std::string SolveJigsaw(hxCJigsaw& game, Pointer& pointer);
std::string SolveSpotTheDifference(hxCSpotTheDifference& game, Pointer& pointer);
std::string SolveMemory(hxCMemoryGame& game, Pointer& pointer);
std::string SolveTileRotation(hxCTileRotateChain& game, Pointer& pointer);
// Match-three never ends by itself: makes one swap that lines up a run of
// exactly four, and waits until the pieces have settled; returns why it
// could not.
std::string MatchFour(CMatchThree& game, Pointer& pointer);

} // namespace minigamesolve
