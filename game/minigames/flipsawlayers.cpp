/*
 * Runs a puzzle in which pieces trade places until they lie at their homes. ScatterPieces mixes
 * the positions through the scene's object list; a click then travels from PickAt through
 * FindObjectAt to OnObjectFound, which either remembers the piece in selection or exchanges it
 * with the remembered one. The found flag locks a piece, and its colour shows its state. Home
 * tests come before the exchange, since they compare a piece with the place it is about to take.
 */
#include "game/minigames/flipsawlayers.h"

#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowmanager.h"

namespace {

void Invalidate() {
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
}

} // namespace

hxCFlipsawLayers::hxCFlipsawLayers() = default;
hxCFlipsawLayers::~hxCFlipsawLayers() = default;

void hxCFlipsawLayers::ScatterPieces() {
    hxCSceneObjectManager& list = *objects;
    list.positionsShuffle(
        0, list.objects.size(), waitingColour,
        [this](hxCPickableObject* piece, const hxV3d& at) { return IsWithinTolerance(piece, at); });
    // The shuffle gives up on a piece that finds no partner (a lone piece,
    // or pieces that all lie within reach of each other's homes): a piece
    // still at its home could never be clicked into place, so it is placed.
    for (hxCPickableObject* piece : list.objects) {
        if (!IsPiece(piece) || !piece->sprite || !IsWithinTolerance(piece, piece->posGet())) continue;
        piece->found = true;
        piece->colourSet(placedColour);
    }
    Invalidate();
}

bool hxCFlipsawLayers::PickAt(const hxPoint& point) {
    hxCPickableObject* piece = FindObjectAt(point);
    if (piece == nullptr) {
        SelectionDrop();
        Invalidate();
        return false;
    }
    OnObjectFound(piece, point);
    Invalidate();
    return true;
}

void hxCFlipsawLayers::OnObjectFound(hxCPickableObject* piece, const hxPoint&) {
    // The selection clicked again (a double click) stays selected.
    if (piece == nullptr || piece == selection) return;
    // A locked piece takes no part in an exchange; clicking one only cancels the selection.
    if (piece->found) {
        SelectionDrop();
        return;
    }
    if (selection == nullptr) {
        selection = piece;
        piece->colourSet(selectedColour);
        if (IsSolved() && !levelCompleting) CompleteLevelOnce();
        return;
    }
    bool placed = false;
    // The selection will land where the other piece still lies, so that position is tested and the
    // effect plays there.
    if (piece->sprite && IsWithinTolerance(selection, piece->posGet())) {
        selection->colourSet(placedColour);
        selection->found = true;
        PlayEffectAtObject(piece);
        placed = true;
    }
    if (selection->sprite && IsWithinTolerance(piece, selection->posGet())) {
        piece->colourSet(placedColour);
        piece->found = true;
        // A selection placed by the first test keeps its placed colour; otherwise its highlight
        // ends here.
        if (!placed) selection->colourSet(waitingColour);
        PlayEffectAtObject(selection);
        placed = true;
    }
    SwapPositions(selection, piece);
    if (placed) {
        PlacedSoundPlay();
        selection = nullptr;
    } else {
        // Neither piece came home, yet the exchange stands; only the highlight is taken back.
        SelectionDrop();
    }
}

void hxCFlipsawLayers::RebuildScene() {
    hxCJigsaw::RebuildScene();
    selection = nullptr;
}

void hxCFlipsawLayers::SwapPositions(hxCPickableObject* a, hxCPickableObject* b) {
    // Both sprites are needed, or one piece would land on top of the other.
    if (a == nullptr || b == nullptr || !a->sprite || !b->sprite) return;
    const hxV3d at = a->posGet();
    a->sprite->posSet(b->posGet());
    b->sprite->posSet(at);
}

void hxCFlipsawLayers::SelectionDrop() {
    if (selection != nullptr) selection->colourSet(waitingColour);
    selection = nullptr;
}
