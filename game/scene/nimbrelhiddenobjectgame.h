#pragma once

// The game's own scene window ("COrvellaHOG"): the hidden-object scene with
// the collection HUD ("daysOfNimbrelUI"), whose bonus items count on the HUD,
// a fairy-lights decoration on the panel that follows the player's
// preference, and a reward screen at the end of most levels in place of the
// closing dialogue.
//
// The HUD and the panel are looked up on the screen each time; a step that
// needs one is skipped without it.

#include "engine/ui/windowclass.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/otherobjects.h"

#include <memory>

class CDaysOfNimbrelUI;
class CHiddenObjectGameGUI;

class CNimbrelHiddenObjectGame : public CHiddenObjectGame {
    ZB_WINDOW_CLASS(CNimbrelHiddenObjectGame, CHiddenObjectGame)

public:
    static constexpr const char* kStreetLevel = "street";
    static constexpr const char* kFairyLightsKey = "fairyLightsOn";
    static constexpr const char* kFirstAct = "ACT1";
    static constexpr const char* kRewardNameFormat = "%s-%s";
    // Levels that end with their closing dialogue instead of the reward screen.
    static constexpr const char* kDialogueEndedLevels[] = {"tallyExp", "blackboard", "blackboard2",
                                                           "streets"};

    // A picked bonus item counts on the HUD.
    class FncBonusItemItemPickup : public hxCBonusObject::FncBonusAction {
    public:
        explicit FncBonusItemItemPickup(CNimbrelHiddenObjectGame* scene) : scene(scene) {}
        void operator()(hxCPickableObject* object, const hxV3d& position) override;

        CNimbrelHiddenObjectGame* scene;
    };
    class FncBonusNonListItemItemPickup : public hxCBonusNonListObject::FncBonusAction {
    public:
        explicit FncBonusNonListItemItemPickup(CNimbrelHiddenObjectGame* scene) : scene(scene) {}
        void operator()(hxCPickableObject* object, const hxV3d& position) override;

        CNimbrelHiddenObjectGame* scene;
    };

    CNimbrelHiddenObjectGame();
    // The bonus items go to the newest scene of this class still alive, or
    // to none.
    ~CNimbrelHiddenObjectGame() override;

    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void RefreshGui() override;
    void UpdateObjects() override;
    void CompleteLevel() override;
    bool ClosesWithReward() override { return !EndsWithDialogue(); }
    // The reward's conversation, or the closing dialogue's.
    ZB50::TString ClosingLinesName() override;
    // The HUD's charms and score go into the same write as the finds that
    // brought them.
    void PlayStateSave() override;

    // Switches the panel's fairy lights.
    static void SetHiddenGuiLights(bool on);
    // The window as the hidden-object panel, or null.
    static CHiddenObjectGameGUI* CastToHiddenObjectGameGUI(hxCWindowQF* window);
    // The collection HUD on the screen, or null.
    static CDaysOfNimbrelUI* HudGet();
    // The name the level's reward screen shows.
    hxStr RewardNameGet() const;
    // Whether the level ends with its closing dialogue.
    bool EndsWithDialogue() const;

private:
    void InstallBonusActions();

    std::unique_ptr<FncBonusItemItemPickup> mBonusPickup;
    std::unique_ptr<FncBonusNonListItemItemPickup> mNonListBonusPickup;
};
