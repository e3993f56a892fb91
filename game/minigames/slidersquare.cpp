/*
 * Cuts a scene picture into a grid of tiles that is one tile short, scrambles them and lets clicks
 * slide them back. The style hook builds the board, the post-children hook cuts and scrambles it,
 * and from then on a click picks a tile that the per-tick step glides until it stops. Both share
 * the pointer to the tile under way: while it is set, a click starts no second slide. The uncut
 * picture stays unlinked from the scene root until the puzzle is solved.
 */
#include "game/minigames/slidersquare.h"

#include "engine/platform/log.h"
#include "engine/ui/screen.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/minigames/matchthreeboard.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <cmath>
#include <limits>

namespace {

constexpr char kDialogueWindow[] = "Dialogue";

bool DialogueOpen() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr &&
           ZB50::KindCast<CConversationWindow>(root->FindChild(kDialogueWindow, ZB50::kAnyDepth)) != nullptr;
}

// Truncated toward zero; out-of-range coordinates are pinned.
int32_t ScreenCoordinate(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    // The limit rounds up to 2147483648 as a float, so a value equal to it is already out of
    // range: the test must be >=, not >.
    if (value >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

hxCSliderSquare::hxCSliderSquare() = default;
hxCSliderSquare::~hxCSliderSquare() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCSliderSquare::IsSolved() {
    // A board that was never cut is never solved.
    if (!board || !board->boardSprite) return false;
    // Stays false when setup made no tile with a sprite, for instance because the scene has no
    // picture to cut.
    bool cut = false;
    for (const auto& column : board->columns)
        for (const auto& tile : column)
            cut = cut || (tile && tile->sprite);
    return cut && board->AllTilesHome();
}

void hxCSliderSquare::OnSolved() {
    if (board) board->SnapTilesHome();
    // The empty cell has no tile: the whole picture, laid exactly over the
    // tiles at home, fills it in. While unsolved that cell shows nothing.
    ShowTilesObject(true);
}

bool hxCSliderSquare::UpdateGame() {
    if (slidingTile != nullptr) {
        slidingTile->MoveStep(kGlideStep);
        // Asked after the step, so the tick that ends a slide also frees the board for the next
        // click.
        if (!slidingTile->IsMoving()) slidingTile = nullptr;
    }
    return true;
}

// Handles one cell per call. In a grid of 3 columns and 2 rows the calls visit (0,0), (1,0),
// (2,0), (0,1), (1,1) and (2,1); the sixth brings effectRow to 2 and ends the steps. A cell
// without a tile plays nothing but still takes its step.
void hxCSliderSquare::PlaySolvedEffectStep() {
    if (!board || board->ColumnsGet() == 0) {
        EffectStepsEnd();
        return;
    }
    hxCPickableObject* tile = board->TileAtCell(effectColumn, effectRow);
    if (tile != nullptr && tile->sprite) {
        const hxV3d at = tile->sprite->posGet();
        PlaySuccessEffect(ScreenCoordinate(at.x), ScreenCoordinate(at.y));
    }
    if (++effectColumn >= board->ColumnsGet()) {
        effectColumn = 0;
        ++effectRow;
    }
    if (effectRow >= board->RowsGet())
        EffectStepsEnd();
    else
        EffectStepNext();
}

void hxCSliderSquare::CompleteLevel() {
    ShowRewardScreen(levelName);
    OnSolved();
}

void hxCSliderSquare::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    // The begin and end pair only probes whether the renderer can draw; if not, rebuildRequested
    // stays set.
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    LoadScene(true, true, false);
    rebuildRequested = false;
    // The reloaded picture would cover the board until the puzzle is solved.
    ShowTilesObject(SolvedGet());
}

// ---- hooks ------------------------------------------------------------------------------------

void hxCSliderSquare::initHandle(hxIWindowStyle& style) {
    hxCMiniGame::initHandle(style);
    const uint16_t columns = GridSizeRead(style, "gridXSize", "sliding squares");
    const uint16_t rows = GridSizeRead(style, "gridYSize", "sliding squares");
    if (columns == 0 || rows == 0) return;
    const hxV3d origin(float(style.intGet("xOrigin")), float(style.intGet("yOrigin")), 1.0f);
    // One tile fewer than cells: 4 by 3 gives 11. Widening first matters, since two large uint16_t
    // values multiplied as int can overflow.
    board = std::make_unique<CMatchThreeBoard>(origin, columns, rows, uint32_t(columns) * rows - 1);
}

void hxCSliderSquare::postChildrenInitHandle(hxIWindowStyle& style) {
    CPickableObjectGame::postChildrenInitHandle(style);
    hxCPickableObject* picture = FindTilesObject();
    // Hiding unlinks the sprite but leaves the object in the list, so its texture can still be
    // read below.
    ShowTilesObject(false);
    if (picture == nullptr) {
        ZB50::LogLine(ZB50::TString::Format("ERROR: sliding squares of \"%s\": the scene has no \"%s\" layer",
                                            levelName.c_str(), kTilesObjectName));
    } else if (board) {
        board->SetUpFromTexture(picture->textureGet());
        board->LayoutTiles();
        // Scrambling by moves from the home layout keeps the puzzle solvable; half of all random
        // arrangements could not be reached by sliding.
        for (int32_t n = 0; n < kScrambleMoves; ++n)
            board->ScrambleStep();
    }
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

bool hxCSliderSquare::mouseDownHandle(const hxPoint& point) {
    if (DialogueOpen() || IsSolved()) return false;
    // Only the tile in slidingTile is moved on, so replacing it in mid-glide would strand the
    // first one between cells.
    if (slidingTile == nullptr) SlideTileAt(point);
    return true;
}

void hxCSliderSquare::drawHandle() {
    // Drawn before the scene, so the whole picture, once linked again, covers the tiles.
    if (board) board->DrawBoard();
    CPickableObjectGame::drawHandle();
    DrawEphemeralSprites();
}

bool hxCSliderSquare::SlideTileAt(const hxPoint& point) {
    if (!board) return false;
    slidingTile = dynamic_cast<hxCMovingObject*>(board->TileAtPoint(point));
    if (slidingTile != nullptr) board->SlideTile(slidingTile);
    return slidingTile != nullptr;
}

bool hxCSliderSquare::IsTileObject(hxCPickableObject* object) const {
    return object != nullptr && object->name == hxStr(kTilesObjectName);
}

hxCPickableObject* hxCSliderSquare::FindTilesObject() {
    for (hxCPickableObject* object : objects->objects)
        if (IsTileObject(object)) return object;
    return nullptr;
}

void hxCSliderSquare::ShowTilesObject(bool shown) {
    hxCPickableObject* picture = FindTilesObject();
    if (picture == nullptr || !picture->sprite) return;
    picture->attached = false;
    // Acts only on a change, so repeated calls with the same value never link the sprite twice.
    if (!sceneRoot || picture->sprite->linkedInGet() == shown) return;
    if (shown)
        sceneRoot->childAdd(picture->sprite);
    else
        sceneRoot->childRemove(picture->sprite);
}
