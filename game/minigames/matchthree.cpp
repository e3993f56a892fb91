#include "game/minigames/matchthree.h"

#include "game/minigames/matchthreeboard.h"
#include "game/scene/pickableobject.h"
#include "helix/hxiwindowstyle.h"

#include <cstdint>

namespace {

const hxCColour kSelectedTint(1.0f, 0.0f, 0.0f, 0.5f);
const hxCColour kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

CMatchThree::CMatchThree() = default;
CMatchThree::~CMatchThree() = default;

void CMatchThree::initHandle(hxIWindowStyle& style) {
    const uint16_t columns = GridSizeRead(style, "gridXSize", "match-three");
    const uint16_t rows = GridSizeRead(style, "gridYSize", "match-three");
    origin = hxV3d(float(style.intGet("xOrigin")), float(style.intGet("yOrigin")), 0.0f);
    if (columns != 0 && rows != 0) {
        board = std::make_unique<CMatchThreeBoard>(origin, columns, rows, uint32_t(columns) * rows);
        board->ReadPieces(style);
        board->SetUp();
        board->Shuffle();
        board->LayoutTiles();
    }
    CGameWindow::initHandle(style);
}

bool CMatchThree::mouseDownHandle(const hxPoint& point) {
    hxCPickableObject* tile = board ? board->TileAtPoint(point) : nullptr;
    if (tile == nullptr) return false;
    (firstSelected == nullptr ? firstSelected : secondSelected) = tile;
    tile->colourSet(kSelectedTint);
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

void CMatchThree::drawHandle() {
    if (board) board->RemoveRuns();
    CGameWindow::drawHandle();
    if (board) {
        board->DrawBoard();
        board->Update();
    }
}
