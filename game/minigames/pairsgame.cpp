#include "game/minigames/pairsgame.h"

#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"

namespace {

uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

} // namespace

hxCPairsGame::hxCPairsGame() = default;
hxCPairsGame::~hxCPairsGame() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCPairsGame::IsSolved() {
    return objects->playableCount(true) == 0 && !judging;
}

void hxCPairsGame::OnSolved() {
    for (hxCPickableObject* object : objects->objects)
        if (IsCard(object)) object->found = true;
}

void hxCPairsGame::CompleteLevel() {
    OnSolved();
    ShowRewardScreen(levelName);
}

void hxCPairsGame::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    LoadScene(false, true, false);
    rebuildRequested = false;
    // The picks were old objects.
    firstPick = secondPick = nullptr;
}

bool hxCPairsGame::PickAt(const hxPoint& point) {
    return CardClick(FindObjectAt(point));
}

// ---- hooks ------------------------------------------------------------------------------------

void hxCPairsGame::drawHandle() {
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    const ZB50::TTexturePtr shown = HolderTexture();
    for (hxCPickableObject* object : objects->objects) {
        if (!object->sprite) continue;
        if (object == firstPick || object == secondPick || object->found) {
            object->sprite->draw();
        } else if (!IsCard(object)) {
            // The image window the game sits in already shows the background.
            std::shared_ptr<hxITexture> texture = shown ? object->textureGet() : nullptr;
            if (!texture || texture->engineTextureGet() != shown) object->sprite->draw();
        }
    }
    if (opened) renderer->end2d();
    CGameWindow::drawHandle();
    DrawEphemeralSprites();
    if (judging && Now() - judgingStart >= kJudgingTime) {
        judging = false;
        if (IsPair()) RetirePicks();
    }
}

// ---- cards ------------------------------------------------------------------------------------

hxStr hxCPairsGame::PartnerName(const hxStr& text) {
    if (text.IsEmpty()) return text;
    const int32_t last = text.Length() - 1;
    hxStr partner = text.Mid(0, last);
    partner += text.CharAt(last) == 'a' ? 'b' : 'a';
    return partner;
}

bool hxCPairsGame::IsPair() {
    if (firstPick == nullptr || secondPick == nullptr) return false;
    const hxStr first = firstPick->displayNameGet();
    // An empty name would be its own partner's.
    if (first.IsEmpty()) return false;
    return PartnerName(first) == secondPick->displayNameGet();
}

bool hxCPairsGame::CardClick(hxCPickableObject* card) {
    // A card already face up keeps its turn: the second click of a double
    // click must not end the turn nor start a new one on that card.
    if (card != nullptr && (card == firstPick || card == secondPick)) return true;
    if (secondPick != nullptr) RetirePicks();
    if (card == nullptr) {
        firstPick = nullptr;
        return false;
    }
    Pick(card);
    return true;
}

void hxCPairsGame::Pick(hxCPickableObject* card) {
    if (card->found) return;
    if (firstPick == nullptr) {
        firstPick = card;
        // The last card has no partner left to find.
        if (objects->playableCount(true) == 1) CompleteLevelOnce();
        return;
    }
    secondPick = card;
    if (!IsPair()) return;
    judging = true;
    judgingStart = Now();
    // The last pair solves the puzzle: stored now, not once it is judged.
    if (objects->playableCount(true) == 2) StoreSolve();
    PlayEffectAtObject(firstPick);
    PlayEffectAtObject(secondPick);
    PlayPlacedSound();
}

bool hxCPairsGame::IsCard(hxCPickableObject* object) {
    return object != nullptr && object->name.Find(kCardTag) >= 0;
}

void hxCPairsGame::RetirePicks() {
    if (IsPair()) firstPick->found = secondPick->found = true;
    firstPick = secondPick = nullptr;
}
