/*
 * Plays mini-games by looping over the same cycle: read the game's state, choose a move, send it
 * through the Pointer, then poll until the state shows the effect or a time bound runs out. The
 * game's own fields are the only judge of success; the solvers keep notes of what they learned but
 * read picks, held pieces and counters afresh after each move. PointOn supplies a spot where a
 * click really reaches an object, and WaitWhile does the polling. A failed step returns its reason
 * at once, leaving the game as it stands then.
 */
#include "tests/support/minigamesolvers.h"

#include "game/minigames/jigsaw.h"
#include "game/minigames/matchthree.h"
#include "game/minigames/matchthreeboard.h"
#include "game/minigames/memorygame.h"
#include "game/minigames/pairsgame.h"
#include "game/minigames/slidersquare.h"
#include "game/minigames/spotthedifference.h"
#include "game/minigames/tilerotatechain.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace minigamesolve {

namespace {

// One frame of the game's clock.
constexpr int32_t kFrameMs = 16;
// How far around an object's centre PointOn looks, and its step.
constexpr int32_t kSearchRadius = 48;
// The rings run from 0 to 48 in steps of 6, so a search that fails has tried a grid of 17 x 17 =
// 289 points.
constexpr int32_t kSearchStep = 6;
// The largest sliding board the search takes (3 x 3: 181440 arrangements).
constexpr int kMaxSliderCells = 9;
// Game time a move's effect may take to show before the solver calls the
// move failed. A move that shows at once costs no wait; the bound only
// ends a move the game never took.
constexpr int32_t kMoveSettleMs = 1000;

// The fraction is cut off, not rounded: 10.9 becomes 10.
hxPoint PointOf(const hxV3d& v) {
    return hxPoint(static_cast<int32_t>(v.x), static_cast<int32_t>(v.y));
}

std::string Name(hxCPickableObject* object) {
    return object != nullptr ? object->name.c_str() : "(none)";
}

// Waits frame by frame while busy() holds, at most maxMs; false when it
// still holds.
template <class Busy> bool WaitWhile(Pointer& pointer, int32_t maxMs, int32_t frameMs, Busy busy) {
    // The condition is tested before the first wait and again after the last one. With 1000 ms and
    // 16 ms frames it waits at most 63 times, 1008 ms in all, before giving up. The step must be
    // above zero, or the bound is never reached.
    for (int32_t waited = 0; busy(); waited += frameMs) {
        if (waited >= maxMs) return false;
        pointer.Wait(frameMs);
    }
    return true;
}

} // namespace

void Pointer::Click(const hxPoint& at) {
    Press(at);
    Release(at);
}

void Pointer::Drag(const hxPoint& from, const hxPoint& to) {
    constexpr int kSteps = 4;
    // The points between are worked out from the start each time, so rounding does not add up, and
    // the last step lands exactly on the target. From x = 0 to x = 10 the moves go to 2, 5, 7 and
    // 10.
    Press(from);
    for (int i = 1; i <= kSteps; ++i)
        MoveTo(hxPoint(from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps));
    Release(to);
}

bool Pointer::FindPointOn(CPickableObjectGame& scene, hxCPickableObject* object, hxPoint& at) {
    return PointOn(scene, object, at);
}

bool PointOn(CPickableObjectGame& scene, hxCPickableObject* object, hxPoint& at) {
    // The point is written only on success, so a caller must not use it after false. A null object
    // counts as not found.
    if (object == nullptr) return false;
    const hxPoint centre = PointOf(object->posGet());
    for (int32_t radius = 0; radius <= kSearchRadius; radius += kSearchStep)
        for (int32_t dy = -radius; dy <= radius; dy += kSearchStep)
            for (int32_t dx = -radius; dx <= radius; dx += kSearchStep) {
                // Only the ring of this radius: the inside was tried before.
                if (std::abs(dx) != radius && std::abs(dy) != radius) continue;
                const hxPoint p(centre.x + dx, centre.y + dy);
                // Being inside the object's outline is not enough: if something else lies on top
                // at this point, the pick names that other object and the search goes on outwards.
                if (scene.FindObjectAt(p) == object) {
                    at = p;
                    return true;
                }
            }
    return false;
}

// ---- sliding squares ------------------------------------------------------------------------

std::string SolveSlider(hxCSliderSquare& game, Pointer& pointer) {
    CMatchThreeBoard* board = game.board.get();
    if (board == nullptr) return "the sliding squares have no board";
    const int columns = board->ColumnsGet(), rows = board->RowsGet(), cells = columns * rows;
    // Tested before the search starts, because cameFrom keeps a text for each arrangement reached
    // and grows steeply with the number of cells.
    if (cells > kMaxSliderCells) return "the board is too large for the search";

    // The arrangement as a text: per cell (row by row) the letter of the
    // tile's home cell, '#' for the gap.
    auto homeCell = [&](hxCPickableObject* tile) {
        // Compares centres with a tolerance of one unit in x and y, so small float differences do
        // not matter. The answer is -1 when no cell matches, which the arrangement shows as '?'.
        for (int i = 0; i < cells; ++i) {
            const hxV3d c =
                board->CellCentre(static_cast<uint16_t>(i % columns), static_cast<uint16_t>(i / columns));
            if (std::abs(c.x - tile->homePos.x) < 1 && std::abs(c.y - tile->homePos.y) < 1) return i;
        }
        return -1;
    };
    // Cell i is column i % columns, row i / columns. On a board three wide, cell 5 is column 2 of
    // row 1; if the tile there belongs in cell 2, the text has 'c' at index 5. The lambda reads
    // the live board, so it also serves to check each slide later.
    auto arrangement = [&] {
        std::string s(static_cast<size_t>(cells), '#');
        for (int i = 0; i < cells; ++i)
            if (hxCPickableObject* tile = board->TileAtCell(i % columns, i / columns)) {
                const int home = homeCell(tile);
                s[static_cast<size_t>(i)] = home < 0 ? '?' : static_cast<char>('a' + home);
            }
        return s;
    };
    const std::string start = arrangement();
    if (start.find('?') != std::string::npos) return "a tile's home is no cell of the board";
    // The gap's home is derived, not assumed to be a corner: it is the cell whose letter is
    // missing from the start. From "abcdefg#h" the letters a to h are placed at their own indexes,
    // 'i' is missing, and the goal becomes "abcdefgh#".
    std::string goal(static_cast<size_t>(cells), '#');
    for (int i = 0; i < cells; ++i)
        if (start.find(static_cast<char>('a' + i)) != std::string::npos)
            goal[static_cast<size_t>(i)] = static_cast<char>('a' + i);

    // Breadth first from the start; each step moves a neighbour into the gap.
    std::unordered_map<std::string, std::string> cameFrom{{start, ""}};
    std::queue<std::string> open;
    open.push(start);
    // The goal is looked for among the arrangements discovered, not those taken from the queue, so
    // the search ends without working through the rest of the last level.
    while (!open.empty() && cameFrom.find(goal) == cameFrom.end()) {
        const std::string s = open.front();
        open.pop();
        const int gap = static_cast<int>(s.find('#'));
        const int gc = gap % columns, gr = gap / columns;
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : steps) {
            const int c = gc + d[0], r = gr + d[1];
            // Without this test a step off the right edge would wrap: column 3 of row 0 on a board
            // three wide gives index 3, which is column 0 of the next row.
            if (c < 0 || r < 0 || c >= columns || r >= rows) continue;
            std::string t = s;
            std::swap(t[static_cast<size_t>(gap)], t[static_cast<size_t>(r * columns + c)]);
            // emplace succeeds only for a new arrangement, so cameFrom is also the visited set.
            // The first way found is kept, and breadth first that is a shortest one.
            if (cameFrom.emplace(t, s).second) open.push(t);
        }
    }
    if (cameFrom.find(goal) == cameFrom.end()) return "no arrangement leads home";
    std::vector<std::string> path;
    // Walks back from the goal; the start was entered with an empty predecessor, which ends the
    // loop. The path is therefore reversed, goal at index 0 and start last. A board already solved
    // gives one entry and no clicks.
    for (std::string s = goal; !s.empty(); s = cameFrom[s])
        path.push_back(s);

    // Each step: the tile that is in the next arrangement's gap slides.
    for (size_t i = path.size() - 1; i > 0; --i) {
        // Going from "abcdefg#h" to "abcdefgh#", the next gap is cell 8, so the tile now in cell 8
        // is clicked and slides into cell 7.
        const int cell = static_cast<int>(path[i - 1].find('#'));
        hxCPickableObject* tile = board->TileAtCell(cell % columns, cell / columns);
        if (tile == nullptr || !tile->sprite) return "no tile where the slide starts";
        pointer.Click(PointOf(tile->sprite->posGet()));
        // The slide has ended once the tile glides no more and lies in the gap.
        const bool settled = WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] {
            return game.slidingTile != nullptr || arrangement() != path[i - 1];
        });
        // Asked before the settled result, so that a slide still running is told apart from a
        // click that moved nothing.
        if (game.slidingTile != nullptr) return "a slide did not end";
        if (!settled) return "a click did not slide the tile " + Name(tile);
    }
    return "";
}

// ---- pairs ----------------------------------------------------------------------------------

std::string SolvePairs(hxCPairsGame& game, Pointer& pointer) {
    std::vector<hxCPickableObject*> cards;
    for (hxCPickableObject* object : game.objects->objects)
        if (hxCPairsGame::IsCard(object)) cards.push_back(object);
    if (cards.empty()) return "the pairs game has no cards";
    // What each turned card showed, and the pairs turned up together: the
    // game retires those once judged, or at the next card's click.
    std::map<hxCPickableObject*, hxStr> seen;
    std::set<hxCPickableObject*> matched;
    // A card counts as done once the solver has matched it, even if the game has not yet set its
    // found flag; otherwise the same pair would be picked again.
    auto done = [&](hxCPickableObject* card) { return card->found || matched.count(card) != 0; };
    auto turn = [&](hxCPickableObject* card) {
        hxPoint at;
        if (!pointer.FindPointOn(game, card, at)) return false;
        pointer.Click(at);
        pointer.Wait(kFrameMs);
        // The game holds the card as a pick (or, the last one, has retired it).
        WaitWhile(pointer, kMoveSettleMs, kFrameMs,
                  [&] { return game.firstPick != card && game.secondPick != card && !card->found; });
        seen[card] = card->displayNameGet();
        return true;
    };
    // The card passed in must already be in seen: the lookup by operator[] would otherwise insert
    // an empty face while the loop is walking the same map.
    auto partnerSeen = [&](hxCPickableObject* card) -> hxCPickableObject* {
        for (const auto& [other, face] : seen)
            if (other != card && !done(other) && face == hxCPairsGame::PartnerName(seen[card])) return other;
        return nullptr;
    };
    auto unseen = [&](hxCPickableObject* except) -> hxCPickableObject* {
        for (hxCPickableObject* card : cards)
            if (card != except && !done(card) && seen.find(card) == seen.end()) return card;
        return nullptr;
    };
    // Each pass turns two cards: a known pair, or at least one card not seen before. The bound is
    // generous, 24 passes for 12 cards; the usual way out is the break below, when no known pair
    // and no unseen card is left.
    for (size_t moves = 0; moves < cards.size() * 2; ++moves) {
        // A pair already seen is turned together.
        hxCPickableObject* first = nullptr;
        hxCPickableObject* second = nullptr;
        for (const auto& entry : seen)
            if (!done(entry.first) && (second = partnerSeen(entry.first)) != nullptr) {
                // Happens after a guess uncovers an old card's partner. With cards in the order A1
                // B1 C1 A2, the first pass turns A1 and B1, the second C1 and A2, and the third
                // finds A1 and A2 both seen.
                first = entry.first;
                break;
            }
        if (first == nullptr) {
            first = unseen(nullptr);
            if (first == nullptr) break;
            if (!turn(first)) return "no point on the card " + Name(first);
            // The new card's partner may be known from an earlier pass, which saves a guess. With
            // A1 B1 A2 B2, the second pass turns A2 and then goes straight back to A1. If the
            // partner is unknown, another unseen card is tried.
            second = partnerSeen(first);
            if (second == nullptr) second = unseen(first);
            if (second == nullptr) return "the card " + Name(first) + " has no partner";
            if (!turn(second)) return "no point on the card " + Name(second);
        } else {
            if (!turn(first)) return "no point on the card " + Name(first);
            if (!turn(second)) return "no point on the card " + Name(second);
        }
        // No wait for the judging: the next card's click retires the two
        // turned ones, as a quick player's does.
        if (seen[second] == hxCPairsGame::PartnerName(seen[first])) matched.insert({first, second});
    }
    // The last pair is retired by its judging.
    if (!WaitWhile(pointer, static_cast<int32_t>(hxCPairsGame::kJudgingTime) + 500, kFrameMs, [&] {
            // The solver's own matched set does not count here: every card must carry the game's
            // found flag. The wait allows the judging time plus 500 ms, and the first card still
            // lacking the flag is named.
            return std::any_of(cards.begin(), cards.end(), [](hxCPickableObject* card) { return !card->found; });
        }))
        for (hxCPickableObject* card : cards)
            if (!card->found) return "the card " + Name(card) + " is still face down";
    return "";
}

// ---- jigsaw ---------------------------------------------------------------------------------

std::string SolveJigsaw(hxCJigsaw& game, Pointer& pointer) {
    size_t pieces = 0;
    for (hxCPickableObject* object : game.objects->objects)
        pieces += hxCJigsaw::IsPiece(object);
    // A pass either places a piece or returns a failure, so this cap leaves ample room, including
    // the extra pass that finds nothing loose and returns success.
    for (size_t moves = 0; moves < pieces * 3; ++moves) {
        // The top-most loose piece: nothing loose lies above it.
        hxCPickableObject* piece = nullptr;
        // There is no early exit: each loose piece replaces the one before, leaving the one
        // nearest the end of the list.
        for (hxCPickableObject* object : game.objects->objects)
            if (hxCJigsaw::IsPiece(object) && !object->found) piece = object;
        if (piece == nullptr) return "";
        hxPoint from;
        if (!pointer.FindPointOn(game, piece, from)) return "no point on the piece " + Name(piece);
        pointer.Press(from);
        WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] { return game.heldPiece == nullptr; });
        // From here on the piece the game says it holds is used, not the one aimed at, so the
        // target and the final check fit what was really picked up.
        hxCPickableObject* held = game.heldPiece;
        if (held == nullptr) {
            // The button is let go even on failure, so it does not stay down for whatever uses the
            // pointer next.
            pointer.Release(from);
            return "pressing on " + Name(piece) + " picked nothing up";
        }
        const hxPoint to = PointOf(held->homePos);
        // Moves as Drag does, but Drag itself would not do: the target comes from the held piece,
        // which is known only after the press.
        for (int i = 1; i <= 4; ++i)
            pointer.MoveTo(hxPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
        pointer.Release(to);
        pointer.Wait(kFrameMs);
        WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] { return game.heldPiece != nullptr || !held->found; });
        if (!held->found) return "the piece " + Name(held) + " did not stay in its place";
    }
    return game.HasUnplacedPiece() == nullptr ? "" : "pieces are left after every move was made";
}

// ---- spot the difference --------------------------------------------------------------------

std::string SolveSpotTheDifference(hxCSpotTheDifference& game, Pointer& pointer) {
    std::vector<hxCPickableObject*> layers(game.objects->objects.begin(), game.objects->objects.end());
    for (hxCPickableObject* layer : layers) {
        // The exact type is compared, so objects of derived classes are passed over. The found
        // flag is read when the layer's turn comes, so layers marked by an earlier click are
        // skipped too.
        if (typeid(*layer) != typeid(hxCPickableObject) || layer->found) continue;
        hxPoint at;
        if (!pointer.FindPointOn(game, layer, at)) return "no point on the difference " + Name(layer);
        const int32_t before = game.foundDifferences;
        pointer.Click(at);
        pointer.Wait(100);
        WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] { return game.foundDifferences == before; });
        // The counter must rise by exactly one; no change within the wait ends the play here.
        if (game.foundDifferences != before + 1) return "a click on " + Name(layer) + " found nothing";
    }
    return "";
}

// ---- key-and-lock memory --------------------------------------------------------------------

std::string SolveMemory(hxCMemoryGame& game, Pointer& pointer) {
    std::vector<hxCPickableObject*> locks;
    std::map<int32_t, hxCPickableObject*> keys;
    for (hxCPickableObject* object : game.objects->objects) {
        if (hxCMemoryGame::IsLock(object)) locks.push_back(object);
        if (hxCMemoryGame::IsKey(object))
            keys[hxCMemoryGame::ParseKeyNumber(object->displayNameGet())] = object;
    }
    if (locks.empty() || keys.empty()) return "the memory game has no keys or no locks";
    // What was learned: the lock each key fitted, the locks each refused.
    std::map<int32_t, hxCPickableObject*> fits;
    std::map<int32_t, std::set<hxCPickableObject*>> refused;
    // With 4 locks and 4 keys this allows 4 x 4 x 5 = 80 drags, leaving room to replay remembered
    // fits after a refusal.
    const size_t maxTries = locks.size() * locks.size() * (keys.size() + 1);
    for (size_t tries = 0; tries < maxTries && game.AnyLockAway(); ++tries) {
        // The game's own counter says which key is due. When a failed try sets it back, the
        // remembered fits are replayed from there with no extra bookkeeping.
        const int32_t number = game.nextKey;
        auto key = keys.find(number);
        if (key == keys.end()) return "no key numbered " + std::to_string(number);
        hxCPickableObject* lock = fits.count(number) ? fits[number] : nullptr;
        for (size_t i = 0; lock == nullptr && i < locks.size(); ++i) {
            // A lock is ruled out if it refused this key or already fits another. With locks A to
            // D, key 1 fitting A, key 2 fitting C and B having refused key 3, key 3 goes to D.
            bool taken = refused[number].count(locks[i]) != 0;
            for (const auto& fit : fits)
                taken = taken || fit.second == locks[i];
            if (!taken) lock = locks[i];
        }
        if (lock == nullptr) return "every lock refused key " + std::to_string(number);
        hxPoint from;
        if (!pointer.FindPointOn(game, key->second, from)) return "no point on " + Name(key->second);
        pointer.Drag(from, PointOf(lock->homePos));
        pointer.Wait(kFrameMs);
        // The release judges the try: the key is let go, fitted or sent home.
        WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] { return game.heldKey != nullptr; });
        if (game.heldKey != nullptr) return "the released key " + Name(game.heldKey) + " is still held";
        // The counter moving on by one is the sign of a fit: after key 2 it reads 3. Any other
        // value crosses this lock off for this key.
        if (game.nextKey == number + 1)
            fits[number] = lock;
        else
            refused[number].insert(lock);
    }
    return game.AnyLockAway() ? "locks are left after every try" : "";
}

// ---- tile-rotate chain ----------------------------------------------------------------------

std::string SolveTileRotation(hxCTileRotateChain& game, Pointer& pointer) {
    // The angle divides below, and a step that is zero or negative gives no usable number of steps
    // per turn.
    if (game.angle <= 0) return "the tiles have no step angle";
    const float fullTurn = 6.2831855f;
    // Rounding absorbs the float error of the division: a step of about 1.5708 radians gives 4
    // steps per turn.
    const int32_t stepsPerTurn = static_cast<int32_t>(std::lround(fullTurn / game.angle));
    const int32_t turnMs = static_cast<int32_t>(game.steps + 2) * hxCTileRotateChain::kTickMs;
    std::vector<hxCPickableObject*> tiles;
    for (hxCPickableObject* object : game.objects->objects)
        if (object != nullptr && typeid(*object) == typeid(hxCPickableObject)) tiles.push_back(object);
    for (size_t round = 0; round < 2 && game.AnyTileOffAngle() != nullptr; ++round)
        for (hxCPickableObject* tile : tiles) {
            // Each click turns the tile one step on: the steps short of upright.
            const int32_t off = static_cast<int32_t>(std::lround(tile->rotation / game.angle));
            // The double remainder brings any rotation into 0 to stepsPerTurn - 1, since % can
            // give a negative result. With 4 steps per turn, off = 1 needs 3 clicks, 0 needs none,
            // 5 needs 3 and -1 needs 1.
            const int32_t clicks = ((stepsPerTurn - off) % stepsPerTurn + stepsPerTurn) % stepsPerTurn;
            for (int32_t i = 0; i < clicks; ++i) {
                hxPoint at;
                // Looked up again for each click, because a turned tile may no longer cover the
                // point used before.
                if (!pointer.FindPointOn(game, tile, at)) return "no point on the tile " + Name(tile);
                const float before = tile->rotation;
                pointer.Click(at);
                // The turn has ended once the tile stands at another angle and moves no more.
                WaitWhile(pointer, turnMs * 2, hxCTileRotateChain::kTickMs,
                          [&] { return game.TurnRunningGet() || tile->rotation == before; });
                if (game.TurnRunningGet()) return "a turn of " + Name(tile) + " did not end";
                if (tile->rotation == before) return "a click did not turn the tile " + Name(tile);
            }
        }
    return game.AnyTileOffAngle() == nullptr ? "" : "a tile stands off after two rounds";
}

// ---- match-three ----------------------------------------------------------------------------

namespace {

using Grid = std::vector<std::vector<std::string>>;

// The length of the run from (c, r) along (dc, dr) of one non-empty piece.
int RunFrom(const Grid& g, int c, int r, int dc, int dr) {
    // The grid is indexed by column first, then row, and must have at least one column for g[0] to
    // exist.
    const int columns = static_cast<int>(g.size()), rows = static_cast<int>(g[0].size());
    const std::string& piece = g[static_cast<size_t>(c)][static_cast<size_t>(r)];
    // An empty cell counts as a run of one, so blanks never line up, and the scans that advance by
    // the run length still move on.
    if (piece.empty()) return 1;
    int count = 1;
    for (int x = c + dc, y = r + dr; x >= 0 && y >= 0 && x < columns && y < rows; x += dc, y += dr, ++count)
        if (g[static_cast<size_t>(x)][static_cast<size_t>(y)] != piece) break;
    return count;
}

// Whether the board's scans would remove a run: rows and columns skip
// past each run, the diagonals start at every cell.
bool HasRunOfFour(const Grid& g) {
    // The length must match exactly. With a run length of four, five alike in a row are skipped as
    // one run of 5 and do not count, while five on a diagonal do, because the scan starting at the
    // second cell sees 4.
    const int columns = static_cast<int>(g.size()), rows = static_cast<int>(g[0].size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0, n = 0; c < columns - 1; c += n)
            if ((n = RunFrom(g, c, r, 1, 0)) == CMatchThreeBoard::kRunLength) return true;
    for (int c = 0; c < columns; ++c)
        for (int r = 0, n = 0; r < rows - 1; r += n)
            if ((n = RunFrom(g, c, r, 0, 1)) == CMatchThreeBoard::kRunLength) return true;
    for (int c = 0; c < columns - 1; ++c) {
        for (int r = 0; r < rows - 1; ++r)
            if (RunFrom(g, c, r, 1, 1) == CMatchThreeBoard::kRunLength) return true;
        for (int r = rows - 1; r > 0; --r)
            if (RunFrom(g, c, r, 1, -1) == CMatchThreeBoard::kRunLength) return true;
    }
    return false;
}

} // namespace

std::string MatchFour(CMatchThree& game, Pointer& pointer) {
    CMatchThreeBoard* board = game.board.get();
    if (board == nullptr) return "the match-three window has no board";
    const int columns = board->ColumnsGet(), rows = board->RowsGet();
    auto settled = [&] {
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                // A cell with no tile, a tile that is not live or one still moving makes the whole
                // board unsettled, so the grid below is read from pieces at rest.
                hxCMovingObject* tile = board->MovingTileAt(c, r);
                if (tile == nullptr || !tile->live || tile->IsMoving()) return false;
            }
        return true;
    };
    if (!WaitWhile(pointer, 10000, kFrameMs, [&] { return !settled(); })) return "the pieces never settled";
    Grid grid(static_cast<size_t>(columns), std::vector<std::string>(static_cast<size_t>(rows)));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            hxCPickableObject* tile = board->TileAtCell(c, r);
            std::shared_ptr<hxITexture> texture = tile && tile->sprite ? tile->sprite->textureGet() : nullptr;
            // Pieces are told apart by texture name. A cell without a tile, sprite or texture
            // becomes an empty text, which RunFrom does not count towards a run.
            grid[static_cast<size_t>(c)][static_cast<size_t>(r)] = texture ? texture->nameGet().c_str() : "";
        }
    // Cells are numbered down the columns here: with 8 rows, number 10 is column 1, row 2.
    // Starting b after a tries each pair once, and the two cells need not be neighbours.
    for (int a = 0; a < columns * rows; ++a)
        for (int b = a + 1; b < columns * rows; ++b) {
            Grid swapped = grid;
            std::swap(swapped[static_cast<size_t>(a / rows)][static_cast<size_t>(a % rows)],
                      swapped[static_cast<size_t>(b / rows)][static_cast<size_t>(b % rows)]);
            // Swapping two equal pieces leaves the grid unchanged, so it is passed over before the
            // costlier run scan.
            if (swapped == grid || !HasRunOfFour(swapped)) continue;
            hxCPickableObject* first = board->TileAtCell(a / rows, a % rows);
            hxCPickableObject* second = board->TileAtCell(b / rows, b % rows);
            // A run in the top row is refilled on the frame it goes: its
            // cells come back live at once, with new pieces.
            std::set<const hxISprite*> pieces;
            // Must be gathered before the clicks. The swap only moves these sprites about, so one
            // outside the set later shows that a cell was refilled.
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r < rows; ++r)
                    pieces.insert(board->TileAtCell(c, r)->sprite.get());
            pointer.Click(PointOf(first->sprite->posGet()));
            pointer.Click(PointOf(second->sprite->posGet()));
            auto removed = [&] {
                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r)
                        if (hxCMovingObject* tile = board->MovingTileAt(c, r);
                            tile != nullptr && (!tile->live || pieces.count(tile->sprite.get()) == 0))
                            return true;
                return false;
            };
            if (!WaitWhile(pointer, kMoveSettleMs, kFrameMs, [&] { return !removed(); }))
                return "the swap of " + Name(first) + " and " + Name(second) + " removed nothing";
            // Removal is awaited first; asked straight after the clicks, the settled test could
            // pass on a board that had not yet reacted.
            if (!WaitWhile(pointer, 10000, kFrameMs, [&] { return !settled(); }))
                return "the pieces never settled after the run";
            return "";
        }
    return "no swap lines up four pieces";
}

} // namespace minigamesolve
