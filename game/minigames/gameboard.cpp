/*
 * Keeps a grid of tiles and the sprites that show them in step. The grid in columns has to be
 * filled first: cutting gives sprites, positions and homes to tiles already there and creates
 * none. SetUp or SetUpFromTexture makes the board sprite, then CutTiles places the tiles through
 * CellCentre. Moves rearrange the owning pointers in columns and then shift the sprites.
 * AllTilesHome judges by sprite position and rotation, not by cell.
 */
#include "game/minigames/gameboard.h"

#include "engine/platform/log.h"
#include "engine/platform/tstring.h"
#include "game/scene/pickableobject.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A rectangle-only hit test.
constexpr int32_t kRectangleHit = -1;
constexpr int32_t kTileSpriteLayer = 0;
// With a single cell on a side, PickRandomNeighbour would have no neighbour inside the grid on
// that axis and would step to -1.
constexpr int32_t kSmallestGrid = 2;

const hxCColour kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

void Invalidate() {
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
}

bool Even(uint32_t n) {
    return n % 2 == 0;
}

// Positions are floats: the distance to home is known to within the
// spacing of floats at that size, so that much is allowed on top.
bool Near(float a, float b) {
    // The slack grows with the coordinate: near 400 it is about 0.00005, enough to cover the
    // rounding of a position that lies just at the tolerance.
    const float slack = std::numeric_limits<float>::epsilon() * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= CGameBoard::kHomeTolerance + slack;
}

} // namespace

uint16_t GridSizeRead(hxIWindowStyle& style, const char* key, const char* game) {
    const int32_t value = style.intGet(key);
    // The range is tested while the value is still 32 bits wide: 65538 narrowed first would become
    // 2 and pass.
    if (value >= kSmallestGrid && value <= int32_t(UINT16_MAX)) return static_cast<uint16_t>(value);
    ZB50::LogLine(ZB50::TString::Format("ERROR: %s \"%s\" is %d; a grid needs 2 to 65535 cells a side", game,
                                        key, int(value)));
    return 0;
}

// Only the wanted size is stored here; columns stays empty, so ColumnsGet and RowsGet answer 0
// until the grid is filled.
CGameBoard::CGameBoard(const hxV3d& origin_, uint16_t columnCount_, uint16_t rowCount_)
    : origin(origin_), columnCount(columnCount_), rowCount(rowCount_) {}

CGameBoard::~CGameBoard() = default;

void CGameBoard::BoardSpriteMake() {
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) boardSprite = factory->spriteCreate();
}

// ---- building ---------------------------------------------------------------------------

void CGameBoard::SetUp() {
    // The board sprite has to exist before the cutting, because CutTiles attaches tile sprites
    // only to a parent that is there.
    BoardSpriteMake();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (std::shared_ptr<hxITexture> texture = factory != nullptr ? factory->textureLoad(imageName) : nullptr)
        CutTiles(texture);
}

void CGameBoard::SetUpFromTexture(const std::shared_ptr<hxITexture>& texture) {
    BoardSpriteMake();
    CutTiles(texture);
}

void CGameBoard::CutTiles(const std::shared_ptr<hxITexture>& texture) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (!texture || factory == nullptr) return;
    // Clamped before narrowing: a texture 70000 pixels wide counts as 65535 instead of wrapping
    // round to 4464.
    imageWidth = static_cast<uint16_t>(std::clamp<int32_t>(texture->widthGet(), 0, UINT16_MAX));
    imageHeight = static_cast<uint16_t>(std::clamp<int32_t>(texture->heightGet(), 0, UINT16_MAX));
    const uint16_t columnsNow = ColumnsGet(), rowsNow = RowsGet();
    // An empty grid stops here, ahead of the divisions by its size.
    if (columnsNow == 0 || rowsNow == 0) return;
    // Whole pixels only: a picture 800 wide in 3 columns gives cells of 266 and leaves 2 pixels
    // over.
    cellWidth = imageWidth / columnsNow;
    cellHeight = imageHeight / rowsNow;
    for (uint16_t c = 0; c < columnsNow; ++c)
        for (uint16_t r = 0; r < rowsNow; ++r) {
            hxCPickableObject* tile = Cell(c, r).get();
            if (tile == nullptr) continue;
            std::shared_ptr<hxISprite> sprite = factory->spriteFromTextureCreate(texture, kTileSpriteLayer);
            if (!sprite) continue;
            // The products fit in 16 bits, since a cell inside the grid starts inside the picture:
            // with cells 266 wide, column 2 starts at 532.
            sprite->drawSpecGet()->sourceAreaSet(static_cast<uint16_t>(c * cellWidth),
                                                 static_cast<uint16_t>(r * cellHeight), cellWidth,
                                                 cellHeight);
            tile->spriteSet(sprite);
            PlaceTile(tile, c, r);
            // Home is read back from the sprite after placing, so AllTilesHome later compares two
            // values that came from the same getter.
            tile->homePos = sprite->posGet();
            if (boardSprite) boardSprite->childAdd(sprite);
        }
}

// The origin is the centre of the whole picture, leftover pixels included. With origin.x 400, a
// picture 800 wide and cells of 200, column 0 is centred at 400 + 0 + 100 - 400 = 100 and column 3
// at 700.
hxV3d CGameBoard::CellCentre(uint16_t column, uint16_t row) const {
    const float x =
        origin.x + float(column) * float(cellWidth) + float(cellWidth) * 0.5f - float(imageWidth) * 0.5f;
    const float y =
        origin.y + float(row) * float(cellHeight) + float(cellHeight) * 0.5f - float(imageHeight) * 0.5f;
    return hxV3d(x, y, 1.0f);
}

void CGameBoard::PlaceTile(hxCPickableObject* tile, uint16_t column, uint16_t row) {
    if (tile != nullptr && tile->sprite) tile->sprite->posSet(CellCentre(column, row));
}

// Goes by the cell a tile is in now, whereas SnapTilesHome goes by the home recorded at cutting.
void CGameBoard::LayoutTiles() {
    if (!boardSprite) return;
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r)
            if (hxCPickableObject* tile = Cell(c, r).get()) {
                PlaceTile(tile, c, r);
                tile->colourSet(kOpaqueWhite);
            }
    Invalidate();
}

// Moves sprites only: columns keeps its arrangement, so a tile that has changed cells shows at
// home while TileAtCell still reports it in its present cell.
void CGameBoard::SnapTilesHome() {
    if (!boardSprite) return;
    for (auto& column : columns)
        for (auto& tile : column)
            if (tile && tile->sprite) {
                tile->sprite->posSet(tile->homePos);
                tile->colourSet(kOpaqueWhite);
            }
    Invalidate();
}

void CGameBoard::DrawBoard() {
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    if (boardSprite) boardSprite->draw();
    // Closes only a pass that begin2d opened; the board sprite is drawn either way.
    if (opened) renderer->end2d();
}

// ---- finding ------------------------------------------------------------------------------

hxCPickableObject* CGameBoard::TileAtPoint(const hxPoint& point) {
    for (auto& column : columns)
        for (auto& tile : column)
            if (tile && tile->sprite && tile->sprite->hitTest(point, kRectangleHit)) return tile.get();
    return nullptr;
}

// Signed coordinates let a caller ask for column - 1 at the left edge and get null. The height is
// taken from the first column, so all columns must be equally long.
hxCPickableObject* CGameBoard::TileAtCell(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= ColumnsGet() || row >= RowsGet()) return nullptr;
    return columns[size_t(column)][size_t(row)].get();
}

bool CGameBoard::FindTile(const hxCPickableObject* tile, uint16_t& column, uint16_t& row) const {
    // A null tile would otherwise match the first empty cell. The output cell is written only on
    // success.
    if (tile == nullptr) return false;
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r)
            if (columns[c][r].get() == tile) {
                column = c;
                row = r;
                return true;
            }
    return false;
}

bool CGameBoard::AllTilesHome() const {
    for (const auto& column : columns)
        for (const auto& tile : column) {
            if (!tile) continue;
            // Rotation must be exactly zero, and it counts even for a tile without a sprite. Empty
            // cells are passed over, so a board without tiles is home.
            if (tile->rotation != 0.0f) return false;
            if (!tile->sprite) continue;
            const hxV3d at = tile->sprite->posGet();
            if (!Near(at.x, tile->homePos.x) || !Near(at.y, tile->homePos.y)) return false;
        }
    return true;
}

// ---- moving -------------------------------------------------------------------------------

void CGameBoard::SwapCells(uint16_t column1, uint16_t row1, uint16_t column2, uint16_t row2) {
    // One empty cell is allowed, which is how SlideTile moves a tile. Cell indexes without a
    // check, so both cells must lie inside the grid.
    if (TileAtCell(column1, row1) == nullptr && TileAtCell(column2, row2) == nullptr) return;
    std::swap(Cell(column1, row1), Cell(column2, row2));
    PlaceTile(Cell(column2, row2).get(), column2, row2);
    PlaceTile(Cell(column1, row1).get(), column1, row1);
}

void CGameBoard::SwapTiles(hxCPickableObject* a, hxCPickableObject* b) {
    if (a == b) return;
    uint16_t ca = 0, ra = 0, cb = 0, rb = 0;
    if (!FindTile(a, ca, ra) || !FindTile(b, cb, rb)) return;
    std::swap(Cell(ca, ra), Cell(cb, rb));
    // The sprites trade their present positions, not cell centres: a tile that was off its centre
    // hands that spot to the other. The cells are exchanged even when a sprite is missing.
    if (a->sprite && b->sprite) {
        const hxV3d at = a->sprite->posGet();
        a->sprite->posSet(b->sprite->posGet());
        b->sprite->posSet(at);
    }
}

void CGameBoard::SlideTile(hxCPickableObject* tile) {
    uint16_t c = 0, r = 0;
    if (!FindTile(tile, c, r)) return;
    const int32_t neighbours[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
    for (const auto& [nc, nr] : neighbours) {
        // TileAtCell answers null outside the grid too, so without this test a tile in column 0
        // would take column -1 for an empty cell.
        if (nc < 0 || nr < 0 || nc >= ColumnsGet() || nr >= RowsGet()) continue;
        if (TileAtCell(nc, nr) == nullptr) {
            SwapCells(c, r, static_cast<uint16_t>(nc), static_cast<uint16_t>(nr));
            return;
        }
    }
}

// Makes one move per call and none on a full grid. Each move is an ordinary slide, so with one
// empty cell a scramble can be undone by sliding back.
void CGameBoard::ScrambleStep() {
    for (uint16_t c = 0; c < ColumnsGet(); ++c)
        for (uint16_t r = 0; r < RowsGet(); ++r)
            if (!Cell(c, r)) {
                MoveNeighbourIntoCell(c, r);
                return;
            }
}

void CGameBoard::MoveNeighbourIntoCell(uint16_t column, uint16_t row) {
    int32_t c = column, r = row;
    // With several empty cells the chosen neighbour may be empty itself; the step then changes
    // nothing.
    if (PickRandomNeighbour(c, r) == nullptr) return;
    // Moving the pointer out leaves the neighbour's cell null, so the gap travels there.
    Cell(column, row) = std::move(columns[size_t(c)][size_t(r)]);
    PlaceTile(Cell(column, row).get(), column, row);
}

hxCPickableObject* CGameBoard::PickRandomNeighbour(int32_t& column, int32_t& row) {
    hxIPlatform* platform = hxPlatformGet();
    bool up = Even(platform->randomGet());
    bool left = Even(platform->randomGet());
    const bool alongColumn = Even(platform->randomGet());
    const int32_t lastColumn = int32_t(ColumnsGet()) - 1, lastRow = int32_t(RowsGet()) - 1;
    // At an edge the drawn direction is overruled to point inward: in a grid 4 wide, column 0 can
    // only go to 1 and column 3 only to 2.
    if (column <= 0) left = false;
    if (column >= lastColumn) left = true;
    if (row <= 0) up = false;
    if (row >= lastRow) up = true;
    if (alongColumn)
        row += up ? -1 : 1;
    else
        column += left ? -1 : 1;
    return TileAtCell(column, row);
}
