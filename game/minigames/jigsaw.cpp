/*
 * Lets the player drag pieces to their homes. A piece is either loose, and scattered at random, or
 * paired with a start layer that stands for it until it is picked up. ScatterPieces prepares both
 * kinds; PickAt then sets heldPiece, mouseMoveHandle moves it, and ReleaseAt ends in DropPiece,
 * which fixes it at home or hands it to PutBackHeldPiece. In a pair, LockPiece passes visibility
 * and the unplaced state from one half to the other, so HasUnplacedPiece sees a waiting pair as
 * one open piece.
 */
#include "game/minigames/jigsaw.h"

#include "game/scene/pickableobject.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <string>

namespace {

void Invalidate() {
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
}

// Without a platform the answer is 0, which puts scattered pieces on the stack origin, unturned.
uint32_t Random() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->randomGet() : 0;
}

// A scatter range from the style: a range below one would leave no value
// to draw from, so it counts as one.
int32_t RangeRead(hxIWindowStyle& style, const char* key) {
    const int32_t range = style.intGet(key);
    return range > 0 ? range : 1;
}

} // namespace

hxCJigsaw::hxCJigsaw() = default;
hxCJigsaw::~hxCJigsaw() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCJigsaw::IsSolved() {
    // A scene without pieces counts as solved, as does one whose completion is already under way.
    return levelCompleting || HasUnplacedPiece() == nullptr;
}

void hxCJigsaw::ShowSolved() {
    for (hxCPickableObject* object : objects->objects) {
        if (!IsPiece(object)) continue;
        object->found = true;
        // A start layer stands for its piece only until it is taken up.
        const bool startLayer = object->name.Find(kStartSuffix) >= 0;
        if (startLayer) object->active = false;
        if (object->sprite) {
            object->sprite->visibleSet(!startLayer);
            object->sprite->layerSet(kPieceLayer);
        }
    }
    OnSolved();
}

void hxCJigsaw::CompleteLevel() {
    ShowRewardScreen(levelName);
}

void hxCJigsaw::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    // The draw is opened and closed only to learn whether drawing is possible. If it is not,
    // rebuildRequested keeps its value and the scene stays as it is.
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    // A piece half-way through a drag would come back unplaced beside its
    // start layer: it goes back first.
    PutBackHeldPiece();
    LoadScene(true, true, true);
    rebuildRequested = false;
    for (hxCPickableObject* object : objects->objects)
        if (IsPiece(object)) DimIfUnplaced(object);
    // The pair states are applied again after loading, from found and active, which tell a hidden
    // half from a placed piece.
    PartnersHideAgain();
}

bool hxCJigsaw::PickAt(const hxPoint& point) {
    hxCPickableObject* piece = FindObjectAt(point);
    if (piece == nullptr) return false;
    PickUp(piece);
    return true;
}

bool hxCJigsaw::ReleaseAt(const hxPoint&) {
    if (heldPiece != nullptr) DropPiece();
    return false;
}

void hxCJigsaw::ScatterPieces() {
    for (hxCPickableObject* object : objects->objects)
        if (IsPiece(object)) PreparePiece(object);
}

void hxCJigsaw::DropPiece() {
    hxCPickableObject* held = heldPiece;
    if (held == nullptr) return;
    const bool unturned = !rotatable || held->rotation == 0.0f;
    // Being near home is not enough when pieces can turn: one that lies in place but is rotated
    // goes back like a miss.
    if (!held->sprite || !IsWithinTolerance(held, held->posGet()) || !unturned) {
        PutBackHeldPiece();
        return;
    }
    // Snaps to the exact home, removing the offset that the tolerance let through.
    held->sprite->posSet(hxV3d(held->homePos.x, held->homePos.y, 1.0f));
    held->found = true;
    PlacedSoundPlay();
    held->colourSet(hxCColour(1.0f, 1.0f, 1.0f, 1.0f));
    PlayEffectAtObject(held);
    // Retiring the start layer also keeps PartnersHideAgain from hiding the placed piece, since
    // that hides a found piece whose partner is still active.
    if (hxCPickableObject* partner = FindTarget(held)) partner->active = false;
    held->sprite->layerSet(kPieceLayer);
    heldPiece = nullptr;
}

void hxCJigsaw::PutBackHeldPiece() {
    hxCPickableObject* held = heldPiece;
    if (held == nullptr) return;
    // Back to the start layer, which shows again where it was; a loose
    // piece stays where it lies.
    if (hxCPickableObject* partner = FindTarget(held)) {
        // The held piece must return first: LockPiece copies its position to the start layer,
        // which would otherwise show up where the piece was dropped.
        if (held->sprite && partner->sprite) held->sprite->posSet(partner->posGet());
        LockPiece(held, true);
    }
    // Undoes the raised layer that PickUp gives a loose piece.
    if (held->sprite) held->sprite->layerSet(kPieceLayer);
    heldPiece = nullptr;
}

// ---- hooks ------------------------------------------------------------------------------------

void hxCJigsaw::initHandle(hxIWindowStyle& style) {
    hxCMiniGame::initHandle(style);
    stackOrigin = hxPoint(style.intGet("stackOriginX"), style.intGet("stackOriginY"));
    stackRange = hxPoint(RangeRead(style, "xRange"), RangeRead(style, "yRange"));
    // Any value other than 1 leaves turning off.
    rotatable = style.intGet("rotatable") == 1;
}

void hxCJigsaw::postChildrenInitHandle(hxIWindowStyle& style) {
    CPickableObjectGame::postChildrenInitHandle(style);
    ScatterPieces();
}

bool hxCJigsaw::mouseMoveHandle(const hxPoint& point) {
    if (heldPiece == nullptr || !heldPiece->sprite) return false;
    // Outside the drag area, borders included, the piece stays at its last accepted position.
    if (point.x <= 0 || point.x >= kDragWidth || point.y <= 0 || point.y >= kDragHeight) return false;
    heldPiece->sprite->posSet(hxV3d(float(point.x), float(point.y), 1.0f));
    Invalidate();
    return false;
}

bool hxCJigsaw::keyDownHandle(uint32_t key) {
    // Only the low byte of the key code is compared; other keys go on to the base class.
    if (static_cast<int8_t>(key) != kSpaceKey) return hxCMiniGame::keyDownHandle(key);
    if (heldPiece != nullptr && rotatable) heldPiece->rotateBy(kQuarterTurn);
    // The space key counts as handled even when no piece is held or pieces do not turn.
    return true;
}

// ---- pieces ------------------------------------------------------------------------------------

bool hxCJigsaw::IsPiece(hxCPickableObject* object) {
    // The object list also holds scene objects, which are not part of the puzzle; the cast sorts
    // them out.
    return object != nullptr && dynamic_cast<hxCSceneObject*>(object) == nullptr;
}

hxCPickableObject* hxCJigsaw::HasUnplacedPiece() {
    for (hxCPickableObject* object : objects->objects)
        if (IsPiece(object) && !object->found) return object;
    return nullptr;
}

// Works in both directions: given a piece it finds the start layer, given a start layer it finds
// the piece. Null means the piece is loose.
hxCPickableObject* hxCJigsaw::FindTarget(hxCPickableObject* piece) {
    if (piece == nullptr) return nullptr;
    for (hxCPickableObject* object : objects->objects)
        if (IsStartLayerOf(object, piece)) return object;
    return nullptr;
}

bool hxCJigsaw::IsStartLayerOf(hxCPickableObject* candidate, hxCPickableObject* piece) {
    if (candidate == nullptr || piece == nullptr || candidate == piece) return false;
    const std::string name = candidate->name.c_str(), other = piece->name.c_str();
    const size_t suffix = name.find(kStartSuffix);
    // Here the candidate is the start layer: its name, cut at the suffix, is the piece's name. The
    // last line covers the opposite case, where the candidate is the piece and its name plus the
    // suffix gives the start layer's.
    if (suffix != std::string::npos && name.substr(0, suffix) == other) return true;
    return name + kStartSuffix == other;
}

// Hides the given half, marks it found, and makes its partner the visible, unplaced one. With move
// set, the partner also takes over the position. A loose piece is left unchanged and gives null.
hxCPickableObject* hxCJigsaw::LockPiece(hxCPickableObject* piece, bool move) {
    hxCPickableObject* partner = FindTarget(piece);
    if (partner == nullptr) return nullptr;
    if (partner->sprite) {
        if (move && piece->sprite) partner->sprite->posSet(piece->posGet());
        partner->sprite->visibleSet(true);
    }
    if (piece->sprite) piece->sprite->visibleSet(false);
    piece->found = true;
    partner->found = false;
    return partner;
}

void hxCJigsaw::PickUp(hxCPickableObject* piece) {
    hxCPickableObject* partner = LockPiece(piece, true);
    // Clicking a start layer puts its full piece in the hand, already shown on the same spot by
    // LockPiece; a loose piece is held itself.
    heldPiece = partner != nullptr ? partner : piece;
    heldPiece->found = false;
    if (partner != nullptr) return;
    // A loose piece is dragged above the others and is hit first.
    if (heldPiece->sprite) heldPiece->sprite->layerSet(kHeldLayer);
    objects->objectMoveToTop(heldPiece);
}

void hxCJigsaw::PreparePiece(hxCPickableObject* piece) {
    SetUpPiece(piece);
    if (rotatable) {
        // The two low bits give 0 to 3 quarter turns, so a piece may also start upright.
        piece->rotation = float(Random() & 3u) * kQuarterTurn;
        if (piece->sprite) piece->sprite->rotateSet(piece->rotation);
    }
    if (FindTarget(piece) == nullptr)
        piece->colourSet(hxCColour(kUnplacedShade, kUnplacedShade, kUnplacedShade, 1.0f));
}

void hxCJigsaw::SetUpPiece(hxCPickableObject* piece) {
    // The full piece sets up its pair. Locking from the start layer's side as well would hide the
    // layer and show the piece again.
    if (piece->name.Find(kStartSuffix) >= 0) return;
    if (LockPiece(piece, false) == nullptr) ScatterOne(piece);
}

void hxCJigsaw::ScatterOne(hxCPickableObject* piece) {
    // The sum is unsigned and turned back to signed below, so a negative origin works: draw 120,
    // range 100 and origin -50 give 20 - 50 = -30. The range is at least 1, so the remainder is
    // defined.
    const uint32_t x = Random() % uint32_t(stackRange.x) + uint32_t(stackOrigin.x);
    const uint32_t y = Random() % uint32_t(stackRange.y) + uint32_t(stackOrigin.y);
    if (piece->sprite) piece->sprite->posSet(hxV3d(float(int32_t(x)), float(int32_t(y)), 1.0f));
}

void hxCJigsaw::DimIfUnplaced(hxCPickableObject* piece) {
    if (!piece->found) piece->colourSet(hxCColour(kUnplacedShade, kUnplacedShade, kUnplacedShade, 1.0f));
}

void hxCJigsaw::PlacedSoundPlay() {
    PlayPlacedSound();
}

void hxCJigsaw::PartnersHideAgain() {
    for (hxCPickableObject* object : objects->objects) {
        if (!IsPiece(object) || !object->found || !object->sprite) continue;
        hxCPickableObject* partner = FindTarget(object);
        // Found with an active partner means the hidden half of a waiting pair; a placed piece has
        // an inactive partner and stays visible.
        if (partner != nullptr && partner->active) object->sprite->visibleSet(false);
    }
}
