/*
 * Keeps a column-by-column grid of tile objects, finds runs of equal ones, and turns removed tiles
 * into gaps that fill from above. A tile object is never destroyed by a removal: its live flag
 * drops, falling tiles trade cells with it until it reaches row 0, and Refill gives it a new
 * sprite there. ReadPieces has to run before SetUp, which takes both the sprites and the cell size
 * from the piece list. PiecesText and PiecesSet turn the grid into a string and back, with letters
 * that are indexes into that same list.
 */
#include "game/minigames/matchthreeboard.h"

#include "engine/platform/log.h"
#include "engine/platform/tstring.h"
#include "game/scene/otherobjects.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kTileNameFormat[] = "gameTile %d,%d";
constexpr char kPieceKeyFormat[] = "%s%d";
constexpr char kPieceKey[] = "piece";
constexpr int32_t kPieceSpriteLayer = 0;

// Callers reduce the result with a modulo, so each of them first makes sure that its divisor is
// not zero.
uint32_t Random() {
    return hxPlatformGet()->randomGet();
}

// A texture object alone is not enough: it also needs its engine texture and a real size, since
// SetUp takes the cell size from a piece.
bool Loaded(const std::shared_ptr<hxITexture>& texture) {
    return texture && texture->engineTextureGet() && texture->widthGet() > 0 && texture->heightGet() > 0;
}

} // namespace

CMatchThreeBoard::CMatchThreeBoard(const hxV3d& origin_, uint16_t columnCount_, uint16_t rowCount_,
                                   uint32_t tileCount)
    : CGameBoard(origin_, columnCount_, rowCount_) {
    columns.resize(columnCount_);
    for (uint32_t c = 0; c < columnCount_; ++c) {
        columns[c].resize(rowCount_);
        // Tiles are numbered down each column in turn. With 3 rows and a tileCount of 5, column 1
        // row 2 has number 3 * 1 + 2 = 5 and stays null, so code that walks the cells has to
        // accept null.
        for (uint32_t r = 0; r < rowCount_; ++r)
            if (uint32_t(rowCount_) * c + r < tileCount)
                columns[c][r] = std::make_unique<hxCMovingObject>(
                    ZB50::TString::Format(kTileNameFormat, int(c), int(r)), nullptr, 0);
    }
}

CMatchThreeBoard::~CMatchThreeBoard() = default;

// Null for an empty cell or a tile of another class. Update also asks for the row below the bottom
// one and RemoveRunFrom steps over the edge, both counting on no tile there.
hxCMovingObject* CMatchThreeBoard::MovingTileAt(int32_t column, int32_t row) const {
    return dynamic_cast<hxCMovingObject*>(TileAtCell(column, row));
}

// ---- building ---------------------------------------------------------------------------

void CMatchThreeBoard::ReadPieces(hxIWindowStyle& style) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    for (int32_t n = 1;; ++n) {
        const hxStr name = style.stringGet(ZB50::TString::Format(kPieceKeyFormat, kPieceKey, n));
        if (name.IsEmpty()) break;
        std::shared_ptr<hxITexture> texture = factory != nullptr ? factory->textureLoad(name) : nullptr;
        if (!Loaded(texture)) {
            ZB50::LogLine(ZB50::TString::Format("Warning: match-three piece \"%s\" did not load; skipped",
                                                name.c_str()));
            // A skipped image leaves no hole in the list: if the second of three fails, the third
            // takes index 1, and with it the letter B in PiecesText.
            continue;
        }
        pieces.push_back(std::move(texture));
    }
    if (pieces.empty())
        ZB50::LogLine("ERROR: match-three has no piece image that loads; the board stays empty");
}

// On false the tile keeps the sprite it had. On true the new sprite is not yet on the board
// sprite; SetUp and Refill attach it themselves.
bool CMatchThreeBoard::GiveRandomPiece(hxCPickableObject* tile) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (tile == nullptr || pieces.empty() || factory == nullptr) return false;
    std::shared_ptr<hxISprite> sprite =
        factory->spriteFromTextureCreate(pieces[Random() % pieces.size()], kPieceSpriteLayer);
    if (!sprite) return false;
    tile->spriteSet(std::move(sprite));
    return true;
}

void CMatchThreeBoard::SetUp() {
    BoardSpriteMake();
    if (pieces.empty()) return;
    const std::shared_ptr<hxITexture>& last = pieces.back();
    // The last piece sets the size of every cell. Clamping pins an oversized width at 65535, where
    // a bare cast would wrap 70000 to 4464.
    imageWidth = cellWidth = static_cast<uint16_t>(std::clamp<int32_t>(last->widthGet(), 0, UINT16_MAX));
    imageHeight = cellHeight = static_cast<uint16_t>(std::clamp<int32_t>(last->heightGet(), 0, UINT16_MAX));
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r) {
            hxCPickableObject* tile = Cell(c, r).get();
            if (!GiveRandomPiece(tile)) continue;
            tile->homePos = CellCentre(c, r);
            tile->attached = true;
            if (boardSprite) boardSprite->childAdd(tile->sprite);
        }
}

// Only the owning pointers trade places; sprites and homePos stay with their tiles. A cell may
// draw itself, which changes nothing.
void CMatchThreeBoard::Shuffle() {
    const uint16_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    if (columnsNow == 0 || rowsNow == 0) return;
    for (uint16_t c = 0; c < columnsNow; ++c)
        for (uint16_t r = 0; r < rowsNow; ++r) {
            const uint32_t otherColumn = Random() % columnsNow;
            const uint32_t otherRow = Random() % rowsNow;
            std::swap(Cell(c, r), columns[otherColumn][otherRow]);
        }
}

// ---- finding and moving ---------------------------------------------------------------------

hxCPickableObject* CMatchThreeBoard::TileAtPoint(const hxPoint& point) {
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r) {
            hxCMovingObject* tile = MovingTileAt(c, r);
            // The live test is needed because RemoveTile leaves the sprite pointer in the tile, so
            // a gap could still be hit.
            if (tile != nullptr && tile->live && tile->sprite && tile->sprite->hitTest(point, -1))
                return tile;
        }
    return nullptr;
}

// Records the cell centre as the goal and the present position in sparePos; the movement itself
// happens in Update through MoveStep.
void CMatchThreeBoard::SetMoveTarget(hxCMovingObject* tile, uint16_t column, uint16_t row) {
    if (tile == nullptr) return;
    tile->goalPos = CellCentre(column, row);
    tile->sparePos = tile->posGet();
}

void CMatchThreeBoard::SwapCells(uint16_t column1, uint16_t row1, uint16_t column2, uint16_t row2) {
    // The cells are exchanged first, so each lookup below finds the tile that has just arrived and
    // sends it to its new cell.
    std::swap(Cell(column1, row1), Cell(column2, row2));
    SetMoveTarget(MovingTileAt(column1, row1), column1, row1);
    SetMoveTarget(MovingTileAt(column2, row2), column2, row2);
}

// ---- runs ------------------------------------------------------------------------------------

bool CMatchThreeBoard::TilesMatch(hxCPickableObject* a, hxCPickableObject* b) const {
    auto* first = dynamic_cast<hxCMovingObject*>(a);
    auto* second = dynamic_cast<hxCMovingObject*>(b);
    if (first == nullptr || second == nullptr) return false;
    // A gliding tile matches nothing, so a run is recognised only once its tiles have come to
    // rest.
    if (!first->live || !second->live || first->IsMoving() || second->IsMoving()) return false;
    std::shared_ptr<hxITexture> textureA = first->textureGet(), textureB = second->textureGet();
    if (!textureA || !textureB) return false;
    // Textures are compared by name, not by pointer, so two texture objects of one name count as
    // the same piece.
    return textureA->nameGet() == textureB->nameGet();
}

int32_t CMatchThreeBoard::RemoveRunFrom(int32_t column, int32_t row, int32_t dc, int32_t dr) {
    hxCPickableObject* start = TileAtCell(column, row);
    // The count starts at 1 even for a gap or an empty cell, which matches nothing. The row and
    // column scans advance by this result and so always move on.
    int32_t count = 1;
    for (int32_t c = column + dc, r = row + dr;
         TileAtCell(c, r) != nullptr && TilesMatch(TileAtCell(c, r), start); c += dc, r += dr)
        ++count;
    // Removal waits until the count is complete, since RemoveTile clears the live flag that
    // TilesMatch tests. Five equal tiles give 5 and all stay.
    if (count == kRunLength)
        for (int32_t n = 0; n < kRunLength; ++n)
            RemoveTile(static_cast<uint16_t>(column + n * dc), static_cast<uint16_t>(row + n * dr));
    return count;
}

// The order decides who gets a shared tile. Where a row of four crosses a column of four, the row
// is removed first, and the column scan then finds its run broken by the gap.
void CMatchThreeBoard::RemoveRuns() {
    RemoveRunsInRows();
    RemoveRunsInColumns();
    RemoveRunsOnDiagonal();
    RemoveRunsOnAntiDiagonal();
}

void CMatchThreeBoard::RemoveRunsInRows() {
    const int32_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    for (int32_t r = 0; r < rowsNow; ++r)
        for (int32_t c = 0; c < columnsNow - 1;)
            c += RemoveRunFrom(c, r, 1, 0);
}

void CMatchThreeBoard::RemoveRunsInColumns() {
    const int32_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    for (int32_t c = 0; c < columnsNow; ++c)
        for (int32_t r = 0; r < rowsNow - 1;)
            r += RemoveRunFrom(c, r, 0, 1);
}

void CMatchThreeBoard::RemoveRunsOnDiagonal() {
    const int32_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    for (int32_t c = 0; c < columnsNow - 1; ++c)
        for (int32_t r = 0; r < rowsNow - 1; ++r)
            RemoveRunFrom(c, r, 1, 1);
}

void CMatchThreeBoard::RemoveRunsOnAntiDiagonal() {
    const int32_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    for (int32_t c = 0; c < columnsNow - 1; ++c)
        for (int32_t r = rowsNow - 1; r > 0; --r)
            RemoveRunFrom(c, r, 1, -1);
}

void CMatchThreeBoard::RemoveTile(uint16_t column, uint16_t row) {
    hxCMovingObject* tile = MovingTileAt(column, row);
    if (tile == nullptr) return;
    if (tile->sprite) {
        // The sprite leaves the board but stays in the tile, where Refill still reads its x
        // position. The cleared attached flag keeps PiecesSet from taking it off the board a
        // second time.
        if (boardSprite) boardSprite->childRemove(tile->sprite);
        tile->attached = false;
    }
    tile->live = false;
    tile->goalPos = hxV3d(0.0f, 0.0f, 0.0f);
}

// ---- a board as it was left ----------------------------------------------------------------

std::string CMatchThreeBoard::PiecesText() const {
    // Characters run down each column in turn: with 3 rows, character 4 is column 1, row 1.
    // PiecesSet reads them in the same order, so the two loops must change together.
    std::string text;
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r) {
            hxCMovingObject* tile = MovingTileAt(c, r);
            std::shared_ptr<hxITexture> texture = tile != nullptr && tile->live ? tile->textureGet() : nullptr;
            char letter = kGapLetter;
            for (size_t n = 0; texture && n < pieces.size(); ++n)
                if (pieces[n]->nameGet() == texture->nameGet()) {
                    // Past 26 pieces there is no letter left, and the whole text is given up
                    // rather than stored with a wrong cell.
                    if (n >= kPieceLetters) return {};
                    letter = char(kFirstPieceLetter + n);
                    break;
                }
            text += letter;
        }
    return text;
}

bool CMatchThreeBoard::PiecesSet(const std::string& text) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr || text.size() != size_t(ColumnsGet()) * RowsGet()) return false;
    // The whole text is checked before the first tile changes, which is what leaves the board
    // untouched on false. With three pieces D is refused, as its index 3 is out of range. The
    // lower bound is tested first, so the subtraction is not negative when it becomes a size_t.
    for (const char letter : text)
        if (letter != kGapLetter &&
            (letter < kFirstPieceLetter || size_t(letter - kFirstPieceLetter) >= std::min(pieces.size(), kPieceLetters)))
            return false;
    size_t at = 0;
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r) {
            const char letter = text[at++];
            hxCMovingObject* tile = MovingTileAt(c, r);
            if (tile == nullptr) continue;
            if (letter == kGapLetter) {
                RemoveTile(c, r);
                continue;
            }
            std::shared_ptr<hxISprite> sprite =
                factory->spriteFromTextureCreate(pieces[size_t(letter - kFirstPieceLetter)], kPieceSpriteLayer);
            if (!sprite) continue;
            // The old sprite comes off the board before spriteSet replaces it; afterwards the tile
            // no longer refers to it, and the board sprite would go on holding it.
            if (tile->sprite && tile->attached && boardSprite) boardSprite->childRemove(tile->sprite);
            tile->spriteSet(std::move(sprite));
            tile->homePos = CellCentre(c, r);
            tile->goalPos = hxV3d(0.0f, 0.0f, 0.0f);
            tile->live = true;
            PlaceTile(tile, c, r);
            tile->layerAttach(boardSprite, true, hxStr());
        }
    return true;
}

// ---- falling ---------------------------------------------------------------------------------

void CMatchThreeBoard::Refill() {
    for (uint16_t c = 0; c < ColumnsGet(); ++c) {
        hxCMovingObject* top = MovingTileAt(c, 0);
        hxCMovingObject* below = MovingTileAt(c, 1);
        // A new piece waits while the tile in row 1 is still gliding, since that one may have just
        // left row 0 and the two would overlap.
        if (top == nullptr || top->live || (below != nullptr && below->IsMoving())) continue;
        // Read before GiveRandomPiece, which replaces the sprite that holds this position.
        const float x = top->sprite ? top->posGet().x : CellCentre(c, 0).x;
        if (!GiveRandomPiece(top)) continue;
        top->goalPos = hxV3d(0.0f, 0.0f, 0.0f);
        top->sprite->posSet(hxV3d(x, origin.y, 1.0f));
        top->layerAttach(boardSprite, true, hxStr());
        top->live = true;
    }
}

void CMatchThreeBoard::Update() {
    Refill();
    const int32_t rowsNow = RowsGet();
    // Rows are walked from the bottom up so that a whole stack starts falling in one frame: when
    // row 1 drops into a gap in row 2, the gap moves to row 1, and row 0 then drops into it.
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (int32_t r = rowsNow - 1; r >= 0; --r) {
            hxCMovingObject* tile = MovingTileAt(c, r);
            hxCMovingObject* below = MovingTileAt(c, r + 1);
            if (r < rowsNow - 1 && tile != nullptr && tile->live && !tile->IsMoving() && below != nullptr &&
                !below->live) {
                std::swap(Cell(c, uint16_t(r)), Cell(c, uint16_t(r + 1)));
                const hxV3d at = tile->posGet();
                tile->sparePos = at;
                // The goal is one cell below the actual position, which is why only a resting tile
                // may start a fall. With cells 60 high, a tile at rest at 100 gets 160; taken in
                // mid-glide at 130 it would get 190 and end off the grid.
                tile->goalPos = hxV3d(at.x, at.y + float(cellHeight), at.z);
                // Row r now holds the gap, so the live test below skips it. The falling tile sits
                // in row r + 1, already visited, and takes its first step next frame.
                tile = below;
            }
            if (tile != nullptr && tile->live) tile->MoveStep(kFallStep);
        }
}
