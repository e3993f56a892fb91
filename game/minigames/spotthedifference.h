#pragma once

// The spot-the-difference puzzle: the level's image shows two versions of a
// picture, and every difference is a pair of layers, one in each version,
// whose display names differ only in a last "a" and "b". A click on either
// layer finds the difference: both layers get an animated circle, the
// "remainingDiffs" text counts on and a sound plays; a click on a found
// difference changes nothing. A click on nothing shows an animated cross,
// plays a sound and counts towards the crazy-click warning, during which
// clicks find nothing. The hint button marks one unfound difference for
// 4000 ms. The game keeps its own cursors.
//
// No style keys of its own: those of the mini-game base and the scene.

#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"

#include <cstdint>
#include <memory>

class hxCCursorManager;
class hxCHints;
class hxIAnimatedSprite;
class hxIFxSprite;

class hxCSpotTheDifference : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCSpotTheDifference, hxCMiniGame)

public:
    static constexpr uint32_t kHintShowMs = 4000;
    static constexpr char kHintEffectScript[] = "fx/hints/hint.lua";
    static constexpr char kCircleAnimation[] = "diff/circle.xml";
    static constexpr char kCrossAnimation[] = "diff/cross.xml";
    static constexpr char kCorrectSound[] = "audio/sfx/correct.ogg";
    static constexpr char kWrongSound[] = "audio/sfx/wrong.ogg";
    static constexpr char kRemainingTextName[] = "remainingDiffs";
    static constexpr char kShowHintMessage[] = "ShowHint";
    static constexpr char kHintsWindowName[] = "Hints";
    // The screen the game's parent is laid out on.
    static constexpr int32_t kScreenWidth = 1024;
    static constexpr int32_t kScreenHeight = 768;

    hxCSpotTheDifference();
    ~hxCSpotTheDifference() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // The cursors' per-tick work.
    bool UpdateGame() override;
    // Every difference found and circled.
    void ShowSolved() override;
    void CompleteLevel() override;
    void RebuildScene() override;
    bool PickAt(const hxPoint& point) override;
    // A layer of a found difference lies under the point.
    bool FoundDifferenceAt(const hxPoint& point);
    void OnObjectFound(hxCPickableObject* object, const hxPoint& point) override;
    void OnMissedClick(const hxPoint& point) override;

    // ---- hooks
    bool mouseLeaveHandle() override;
    bool messageHandle(std::shared_ptr<hxCMessageQF> message) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;
    void postDrawHandle() override;

    // A display name with its last character exchanged: "a" for "b" and
    // any other, "b" for "a"; empty for an empty name.
    static hxStr PartnerName(const hxStr& name);
    // The difference's other layer, or null.
    hxCPickableObject* PartnerFind(hxCPickableObject* object);
    // How many differences the scene holds: a pair of layers is one, a layer
    // without its partner one on its own.
    int32_t DifferenceCount();
    void UpdateRemainingText();
    // The difference of the layer found: both its layers circled, the count
    // on.
    void FindDifference(hxCPickableObject* object);
    // A circle on each layer given (null ones are skipped).
    void MarkFound(hxCPickableObject* a, hxCPickableObject* b);
    void ShowCross(const hxPoint& point);
    // Marks the first unfound difference; false when none is left.
    bool ShowHint();
    // The "Hints" window below the screen, or null.
    static hxCHints* HintsWindowFind();

    std::unique_ptr<hxCCursorManager> cursor;
    std::shared_ptr<hxISprite> hintCarrier;
    std::shared_ptr<hxIFxSprite> firstHintEffect;
    std::shared_ptr<hxIFxSprite> secondHintEffect;
    bool hintShowing = false;
    uint32_t hintStart = 0;
    int32_t foundDifferences = 0;
    // Parent of every circle; drawn each frame.
    std::shared_ptr<hxISprite> marksCarrier;
    std::shared_ptr<hxIAnimatedSprite> cross;
};
