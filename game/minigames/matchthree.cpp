/*
 * Runs a tile-swapping puzzle window on top of a board object that owns the tiles and their rules.
 * initHandle builds the board from the style; clicks fill two selection slots, and the second one
 * triggers SwapSelected. Each drawn frame clears runs, paints and then advances the falling,
 * unless the window is a backdrop. The board pointer can be null, so it is tested before use.
 */
#include "game/minigames/matchthree.h"

#include "engine/platform/log.h"
#include "engine/ui/window.h"
#include "game/delayedbutton.h"
#include "game/minigames/matchthreeboard.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobject.h"
#include "helix/hxiwindowstyle.h"

#include <cstdint>

namespace {

const hxCColour kSelectedTint(1.0f, 0.0f, 0.0f, 0.5f);
const hxCColour kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool Falling(hxCPickableObject* tile) {
    auto* moving = dynamic_cast<hxCMovingObject*>(tile);
    return moving != nullptr && moving->IsMoving();
}

} // namespace

CMatchThree::CMatchThree() = default;
CMatchThree::~CMatchThree() = default;

void CMatchThree::initHandle(hxIWindowStyle& style) {
    const uint16_t columns = GridSizeRead(style, "gridXSize", "match-three");
    const uint16_t rows = GridSizeRead(style, "gridYSize", "match-three");
    origin = hxV3d(float(style.intGet("xOrigin")), float(style.intGet("yOrigin")), 0.0f);
    if (columns != 0 && rows != 0) {
        // The product is widened before multiplying: two 16-bit values promote to int, which 65535
        // * 65535 would overflow.
        board = std::make_unique<CMatchThreeBoard>(origin, columns, rows, uint32_t(columns) * rows);
        board->ReadPieces(style);
        // SetUp draws from the list that ReadPieces fills, and Shuffle only exchanges which cell
        // holds which tile, so positions are laid out last.
        board->SetUp();
        board->Shuffle();
        board->LayoutTiles();
    }
    CGameWindow::initHandle(style);
}

bool CMatchThree::mouseDownHandle(const hxPoint& point) {
    hxCPickableObject* tile = board ? board->TileAtPoint(point) : nullptr;
    if (tile == nullptr) return false;
    // The chosen piece clicked again (a double click) stays chosen, and a
    // falling piece is neither chosen nor swapped with: its glide would
    // carry it on to its old cell.
    if (tile == firstSelected || Falling(tile) || Falling(firstSelected)) return true;
    (firstSelected == nullptr ? firstSelected : secondSelected) = tile;
    tile->colourSet(kSelectedTint);
    // The first click fills firstSelected only; the swap waits for a click that finds it already
    // set.
    if (firstSelected != nullptr && secondSelected != nullptr) SwapSelected();
    return true;
}

void CMatchThree::SwapSelected() {
    if (board) board->SwapTiles(firstSelected, secondSelected);
    for (hxCPickableObject* tile : {firstSelected, secondSelected})
        if (tile != nullptr) tile->colourSet(kOpaqueWhite);
    firstSelected = secondSelected = nullptr;
    if (board) board->RemoveRuns();
}

ZB50::TString CMatchThree::BoardStateGet() {
    return board ? ZB50::TString(board->PiecesText().c_str()) : ZB50::TString();
}

void CMatchThree::BackdropBoardShow(const ZB50::TString& text) {
    // An empty text skips PiecesSet without a warning; a refused one is logged and leaves the
    // tiles as initHandle built them.
    if (board && !text.IsEmpty() && !board->PiecesSet(text.c_str()))
        ZB50::LogLine(ZB50::TString::Format(
            "Warning: the match-three board stored for its closing lines does not fit (%d bytes); shown as built",
            int(text.ByteLength())));
    ZB50::TWindow* level = GetParent() != nullptr ? GetParent()->GetParent() : nullptr;
    if (level != nullptr)
        for (ZB50::TWindow* child : level->GetChildren())
            if (auto* button = ZB50::KindCast<CDelayedButton>(child)) button->shownReady = true;
}

void CMatchThree::drawHandle() {
    // Behind closing lines the board only shows.
    if (backdrop) {
        CGameWindow::drawHandle();
        if (board) board->DrawBoard();
        return;
    }
    // Runs go before the selection test and Update comes last: Refill, inside Update, can make a
    // removed tile live again in the same frame, and the test below would then miss it.
    if (board) board->RemoveRuns();
    // A run took the chosen piece: its tile comes back as a new piece.
    if (auto* chosen = dynamic_cast<hxCMovingObject*>(firstSelected); chosen != nullptr && !chosen->live)
        firstSelected = nullptr;
    CGameWindow::drawHandle();
    if (board) {
        board->DrawBoard();
        board->Update();
    }
}
