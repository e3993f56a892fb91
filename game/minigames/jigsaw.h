#pragma once

// The jigsaw: every layer of the level's image that is not scenery is a
// piece, and the player drags each piece to its place in the picture. A
// piece dropped within the placement tolerance of its home snaps into place
// and locks (its found flag means "placed").
//
// A piece whose layer has a start layer (the same name followed by "-start")
// starts hidden: the start layer stands for it until it is picked up, and a
// drop that misses sends it back there. A piece without one is scattered at
// random over the stack area and stays where a missed drop leaves it.
//
// With "rotatable" 1 the pieces start turned by quarter turns; Space turns
// the held piece back, and only an unturned piece snaps. Style keys:
// "stackOriginX", "stackOriginY", "xRange", "yRange", "rotatable", and those
// of the mini-game base and the scene.

#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"
#include "helix/hxvalues.h"

#include <cstdint>

class hxCJigsaw : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCJigsaw, hxCMiniGame)

public:
    static constexpr char kStartSuffix[] = "-start";
    // A quarter turn in radians, as the pieces turn.
    static constexpr float kQuarterTurn = 1.5707964f;
    static constexpr int8_t kSpaceKey = 32;
    // A held piece follows the pointer strictly inside this area.
    static constexpr int32_t kDragWidth = 1024;
    static constexpr int32_t kDragHeight = 708;
    // Sprite drawing layers: pieces lie on the first, a dragged loose piece
    // on the second.
    static constexpr int8_t kPieceLayer = 1;
    static constexpr int8_t kHeldLayer = 2;
    // Shade of a loose piece not yet placed.
    static constexpr float kUnplacedShade = 0.7f;

    hxCJigsaw();
    ~hxCJigsaw() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // Every piece placed, its start layer gone.
    void ShowSolved() override;
    void CompleteLevel() override;
    void RebuildScene() override;
    bool PickAt(const hxPoint& point) override;
    // Drops the held piece; false in every case.
    bool ReleaseAt(const hxPoint& point) override;
    // Sets every piece up at the start of the level.
    virtual void ScatterPieces();
    // Snaps the held piece home when it is close enough and unturned, else
    // sends it back to its start layer or leaves it where it lies.
    virtual void DropPiece();

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    bool mouseMoveHandle(const hxPoint& point) override;
    bool keyDownHandle(uint32_t key) override;

    // ---- pieces
    // Every object that is not scenery.
    static bool IsPiece(hxCPickableObject* object);
    // The first piece not yet placed, or null.
    hxCPickableObject* HasUnplacedPiece();
    // The first object of the list that is the piece's start layer, or whose
    // start layer the piece is; null without one.
    hxCPickableObject* FindTarget(hxCPickableObject* piece);
    static bool IsStartLayerOf(hxCPickableObject* candidate, hxCPickableObject* piece);
    // Shows the piece's partner (at the piece's place with move) and hides
    // the piece, which counts as placed while the partner stands for it.
    // Returns the partner, or null (nothing changes) without one.
    hxCPickableObject* LockPiece(hxCPickableObject* piece, bool move);
    void PickUp(hxCPickableObject* piece);
    void PreparePiece(hxCPickableObject* piece);
    void SetUpPiece(hxCPickableObject* piece);
    // A random point of the stack area.
    void ScatterOne(hxCPickableObject* piece);
    void DimIfUnplaced(hxCPickableObject* piece);
    // The level's placed sound, once per placing move; tests count it.
    virtual void PlacedSoundPlay();
    // The held piece goes back to its start layer, or stays where it lies
    // without one; nothing is held any more.
    void PutBackHeldPiece();

    bool rotatable = false;
    hxPoint stackOrigin;
    // Distinct x and y values of the scatter; at least 1 each.
    hxPoint stackRange{1, 1};
    // Being dragged; null when none.
    hxCPickableObject* heldPiece = nullptr;

protected:
    // A rebuilt scene shows every sprite: a piece that its start layer
    // stands for, and a start layer whose piece was placed, hide again.
    void PartnersHideAgain();
};
