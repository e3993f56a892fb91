#pragma once

// A rectangular grid of tiles drawn as sprites under one board sprite. A
// cell is (column, row): the column grows to the right, the row downward. A
// cell holds a tile or nothing; the board owns its tiles (they are not in
// the scene's object list). The board places tiles at cell centres, cuts one
// picture into tiles, finds the tile under a point, swaps cells, slides a
// tile into an empty neighbour, scrambles by random moves of the empty cell
// and tells whether every tile is back home.
//
// Random numbers come from hxIPlatform::randomGet, so a seeded engine
// generator gives the same board again.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxCPickableObject;
class hxISprite;
class hxITexture;
class hxIWindowStyle;

class CGameBoard {
public:
    // A tile this close to its home on each axis is home.
    static constexpr float kHomeTolerance = 0.1f;

    CGameBoard(const hxV3d& origin, uint16_t columnCount, uint16_t rowCount);
    CGameBoard(const CGameBoard&) = delete;
    CGameBoard& operator=(const CGameBoard&) = delete;

    // The first tile (columns, then rows) whose sprite's rectangle holds the
    // point; null when none.
    virtual hxCPickableObject* TileAtPoint(const hxPoint& point);
    // Every tile to its cell centre, opaque white.
    virtual void LayoutTiles();
    // The board sprite, then the picture named by imageName cut into tiles.
    virtual void SetUp();
    virtual ~CGameBoard();
    // Exchanges two cells' contents; the tiles are placed at once.
    virtual void SwapCells(uint16_t column1, uint16_t row1, uint16_t column2, uint16_t row2);

    // The board sprite, then the texture cut into tiles.
    void SetUpFromTexture(const std::shared_ptr<hxITexture>& texture);
    // Each tile takes the part of the picture of its cell, and that cell as
    // its home; leftover pixels at the right and bottom belong to no tile.
    void CutTiles(const std::shared_ptr<hxITexture>& texture);
    void PlaceTile(hxCPickableObject* tile, uint16_t column, uint16_t row);
    hxV3d CellCentre(uint16_t column, uint16_t row) const;
    // Every tile to its home, opaque white.
    void SnapTilesHome();
    void DrawBoard();
    // Two tiles of the board exchange cells and positions; nothing for the
    // same tile twice or a tile that is not on the board.
    void SwapTiles(hxCPickableObject* a, hxCPickableObject* b);
    // Null for an empty cell or one outside the grid.
    hxCPickableObject* TileAtCell(int32_t column, int32_t row) const;
    // Into the first empty neighbour: left, right, up, down.
    void SlideTile(hxCPickableObject* tile);
    // The first empty cell takes a random neighbour's tile.
    void ScrambleStep();
    void MoveNeighbourIntoCell(uint16_t column, uint16_t row);
    // Moves the coordinates one cell to a random neighbour inside the grid
    // and returns its tile. Always draws three numbers: the row direction,
    // the column direction and the axis.
    hxCPickableObject* PickRandomNeighbour(int32_t& column, int32_t& row);
    // Every tile within kHomeTolerance of home and not rotated.
    bool AllTilesHome() const;
    // The cell of a tile of the board; false when it is not on it.
    bool FindTile(const hxCPickableObject* tile, uint16_t& column, uint16_t& row) const;

    // The grid's size as stored.
    uint16_t ColumnsGet() const { return static_cast<uint16_t>(columns.size()); }
    uint16_t RowsGet() const { return columns.empty() ? 0 : static_cast<uint16_t>(columns.front().size()); }

    // columns[c][r]; null is an empty cell.
    std::vector<std::vector<std::unique_ptr<hxCPickableObject>>> columns;
    hxStr imageName;
    hxV3d origin;
    uint16_t columnCount;
    uint16_t rowCount;
    // Parent of every tile sprite.
    std::shared_ptr<hxISprite> boardSprite;
    uint16_t cellWidth = 0;
    uint16_t cellHeight = 0;
    // The whole picture (sliding squares) or one piece (match-three).
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;

protected:
    std::unique_ptr<hxCPickableObject>& Cell(uint16_t column, uint16_t row) { return columns[column][row]; }
    void BoardSpriteMake();
};

// A grid size from the style: at least 2 and within 16 bits, checked before
// it is narrowed; otherwise an "ERROR:" line naming the game, and 0.
uint16_t GridSizeRead(hxIWindowStyle& style, const char* key, const char* game);
