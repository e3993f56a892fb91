#pragma once

// The grid board whose tiles glide (hxCMovingObject tiles named
// "gameTile <column>,<row>"), with the match-three rules: a list of piece
// textures, random pieces, runs of exactly four equal resting pieces in a
// row, a column or either diagonal removed, pieces falling into the gaps and
// new random pieces at the top. The sliding squares use it too, for its
// gliding swaps.

#include "game/minigames/gameboard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class hxCMovingObject;
class hxIWindowStyle;

class CMatchThreeBoard : public CGameBoard {
public:
    // A run counts at exactly this length.
    static constexpr int32_t kRunLength = 4;
    // Share of a fall covered per frame.
    static constexpr float kFallStep = 0.05f;

    // Cells are filled column by column while fewer than tileCount tiles
    // were made; the rest stay empty.
    CMatchThreeBoard(const hxV3d& origin, uint16_t columnCount, uint16_t rowCount, uint32_t tileCount);
    ~CMatchThreeBoard() override;

    // Alive tiles only.
    hxCPickableObject* TileAtPoint(const hxPoint& point) override;
    // The board sprite and a random piece on every tile, at its cell centre.
    void SetUp() override;
    // Exchanges two cells; the tiles glide to their new cells.
    void SwapCells(uint16_t column1, uint16_t row1, uint16_t column2, uint16_t row2) override;
    // The four scans: rows, columns, falling and rising diagonals.
    virtual void RemoveRuns();

    // "piece1", "piece2"... until the first empty key; pieces that do not
    // load are skipped with a warning.
    void ReadPieces(hxIWindowStyle& style);
    // Each cell in turn exchanged with a random cell.
    void Shuffle();
    // Both alive, at rest, and showing the same texture.
    bool TilesMatch(hxCPickableObject* a, hxCPickableObject* b) const;
    void RemoveRunsInRows();
    void RemoveRunsInColumns();
    void RemoveRunsOnDiagonal();
    void RemoveRunsOnAntiDiagonal();
    // The tile stays in its cell as a gap: no sprite on the board, not alive.
    void RemoveTile(uint16_t column, uint16_t row);
    // The piece of each cell, columns first: "A" for the first piece image,
    // "B" for the second..., "." for a gap; empty when a piece has no letter.
    std::string PiecesText() const;
    // Each cell takes the piece the text names, at rest in its cell; false,
    // the board unchanged, for a text that does not fit this board.
    bool PiecesSet(const std::string& text);
    // Once per frame: refill the top row, let pieces fall one step.
    void Update();
    void Refill();
    void SetMoveTarget(hxCMovingObject* tile, uint16_t column, uint16_t row);
    hxCMovingObject* MovingTileAt(int32_t column, int32_t row) const;

    std::vector<std::shared_ptr<hxITexture>> pieces;

private:
    // Letters name the pieces in a board's text.
    static constexpr char kFirstPieceLetter = 'A';
    static constexpr char kGapLetter = '.';
    static constexpr size_t kPieceLetters = 26;
    // The length of the run of tiles matching the start tile, stepping by
    // (dc, dr) while inside the grid; removed when exactly kRunLength.
    int32_t RemoveRunFrom(int32_t column, int32_t row, int32_t dc, int32_t dr);
    // A random piece's sprite for the tile; false without pieces.
    bool GiveRandomPiece(hxCPickableObject* tile);
};
