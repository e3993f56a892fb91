#pragma once

// Find the pairs: the level's image holds face-down cards (layers whose name
// holds "PCK-img"; a card's face shows only while it is turned up or
// found). A click turns one card up, a second click another. Two partner
// cards, whose display names differ only in a last "a" and "b", are judged
// for 1500 ms (or until the next click) and then stay up for good; a
// mismatch stays up until the next click turns both down. A click on a card
// already face up changes nothing. When a single card is left, turning it
// up completes the level at once. The game reads the style keys of the
// mini-game base and the scene only.

#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"

#include <cstdint>

class hxCPairsGame : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCPairsGame, hxCMiniGame)

public:
    static constexpr char kCardTag[] = "PCK-img";
    // How long a matched pair shows before it is retired.
    static constexpr uint32_t kJudgingTime = 1500;

    hxCPairsGame();
    ~hxCPairsGame() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // Every card shows its face.
    void OnSolved() override;
    // The faces show, then the reward screen opens.
    void CompleteLevel() override;
    void RebuildScene() override;
    bool PickAt(const hxPoint& point) override;

    // ---- hooks
    void drawHandle() override;

    // The text with its last character exchanged: "a" becomes "b", anything
    // else "a". An empty text stays empty.
    static hxStr PartnerName(const hxStr& text);
    // The two picks are partners. A card without a display name has none.
    bool IsPair();
    // A click on the card, or on no card (null): a pending second pick is
    // settled first; true when a card was hit. A face-up card is ignored.
    bool CardClick(hxCPickableObject* card);
    // Turns a card up as the first or the second pick.
    void Pick(hxCPickableObject* card);
    static bool IsCard(hxCPickableObject* object);

    hxCPickableObject* firstPick = nullptr;
    hxCPickableObject* secondPick = nullptr;
    // A matched pair waits to be retired.
    bool judging = false;
    // Engine ms of the match.
    uint32_t judgingStart = 0;

private:
    // Both picks are found now when they are a pair; both are forgotten.
    void RetirePicks();
};
