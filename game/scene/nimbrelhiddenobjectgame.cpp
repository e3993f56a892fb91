/*
 * Adds the collection HUD, the reward screen and the fairy lights to the hidden-object scene. Each
 * scene owns two pick-up actions, while the bonus classes hold plain static pointers to them, so
 * the list of live scenes decides who takes over when one is destroyed. EndsWithDialogue alone
 * chooses between dialogue and reward, which keeps CompleteLevel, ClosingLinesName and
 * ClosesWithReward in agreement. On a save the HUD stores its values first and the base writes
 * last.
 */
#include "game/scene/nimbrelhiddenobjectgame.h"

#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/daysofnimbrelui.h"
#include "game/gamesettings.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "game/userprogress.h"
#include "helix/hxiprefsdb.h"

#include <cstring>

using namespace ZB50;

namespace {

// The engine window's visible flag.
constexpr uint32_t kVisibleFlag = 0x200;
constexpr int32_t kLightsOff = 0;

TLiveInstances<CNimbrelHiddenObjectGame>& LiveScenes() {
    // Built on first use, so it does not depend on the order in which static objects of different
    // source files are constructed.
    static TLiveInstances<CNimbrelHiddenObjectGame> scenes;
    return scenes;
}

} // namespace

void CNimbrelHiddenObjectGame::FncBonusItemItemPickup::operator()(hxCPickableObject* object,
                                                                  const hxV3d& position) {
    if (CDaysOfNimbrelUI* hud = HudGet()) hud->OnItemCollected(object, position);
}

void CNimbrelHiddenObjectGame::FncBonusNonListItemItemPickup::operator()(hxCPickableObject* object,
                                                                         const hxV3d& position) {
    if (CDaysOfNimbrelUI* hud = HudGet()) hud->OnItemCollected(object, position);
}

CNimbrelHiddenObjectGame::CNimbrelHiddenObjectGame() = default;

CNimbrelHiddenObjectGame::~CNimbrelHiddenObjectGame() {
    // A scene that never got through postChildrenInitHandle is not in the list and has installed
    // nothing. Removing this scene first also keeps Newest from answering with the one being
    // destroyed.
    if (!LiveScenes().Remove(this)) return;
    CNimbrelHiddenObjectGame* newest = LiveScenes().Newest();
    // The actions die with this object's members right after this body, so the static pointers
    // must move on now. Only a pointer that is still this scene's own is changed: destroying an
    // older scene leaves the newer one's actions in place.
    if (hxCBonusObject::pickupAction == mBonusPickup.get())
        hxCBonusObject::pickupAction = newest != nullptr ? newest->mBonusPickup.get() : nullptr;
    if (hxCBonusNonListObject::pickupAction == mNonListBonusPickup.get())
        hxCBonusNonListObject::pickupAction = newest != nullptr ? newest->mNonListBonusPickup.get() : nullptr;
}

void CNimbrelHiddenObjectGame::postChildrenInitHandle(hxIWindowStyle& style) {
    CHiddenObjectGame::postChildrenInitHandle(style);
    // Both actions exist before the scene joins the list, so a listed scene can take over in
    // another scene's destructor.
    mBonusPickup = std::make_unique<FncBonusItemItemPickup>(this);
    mNonListBonusPickup = std::make_unique<FncBonusNonListItemItemPickup>(this);
    LiveScenes().Add(this);
    InstallBonusActions();
}

// The base just pointed the bonus items at its hint recharge; in this game
// they count on the HUD instead.
void CNimbrelHiddenObjectGame::InstallBonusActions() {
    hxCBonusObject::pickupAction = mBonusPickup.get();
    hxCBonusNonListObject::pickupAction = mNonListBonusPickup.get();
}

CDaysOfNimbrelUI* CNimbrelHiddenObjectGame::HudGet() {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr
               ? KindCast<CDaysOfNimbrelUI>(root->FindChild(CDaysOfNimbrelUI::kWindowName, kAnyDepth))
               : nullptr;
}

void CNimbrelHiddenObjectGame::RefreshGui() {
    CHiddenObjectGame::RefreshGui();
    if (CDaysOfNimbrelUI* hud = HudGet()) hud->active = true;
}

void CNimbrelHiddenObjectGame::UpdateObjects() {
    CHiddenObjectGame::UpdateObjects();
    CSettings* settings = game::GetGameSettings();
    // Until the player has been through the street, a game starts its
    // collection afresh.
    hxStr streetState;
    // Only the answer counts here; the state text itself is not used.
    if (settings != nullptr && !settings->GetUserProgress().FindSceneState(kStreetLevel, streetState)) {
        if (CDaysOfNimbrelUI* hud = HudGet()) hud->ResetSavedCounts();
        // The reset begins a new game in this very level: it stays the level
        // "Continue" resumes, or quitting here would lose the way back.
        const hxStr level = settings->GetCompletedLevelName();
        // The level name is copied before this call, because the reload may change what the
        // settings answer.
        settings->ReloadUserProgress();
        if (!level.IsEmpty()) settings->WriteUserProgress(level);
    }
    if (objects && objects->forcedEmpty) {
        if (CDaysOfNimbrelUI* hud = HudGet()) hud->flagsSet(hud->flagsGet() & ~kVisibleFlag);
    }
    if (settings != nullptr && settings->GetPrefsDB()) {
        hxIPrefsDB& prefs = *settings->GetPrefsDB();
        // A preference that was never stored reads as off through the default. This step only
        // switches the lights off; with the preference on, the panel is left as it is.
        if (prefs.intGet(kFairyLightsKey, kLightsOff, prefs.currentUserGet()) == kLightsOff)
            SetHiddenGuiLights(false);
    }
}

bool CNimbrelHiddenObjectGame::EndsWithDialogue() const {
    // Whole names are compared, case included, so "blackboard" does not cover "blackboard2" and
    // each needs its own entry.
    for (const char* name : kDialogueEndedLevels)
        if (std::strcmp(levelName.c_str(), name) == 0) return true;
    return false;
}

hxStr CNimbrelHiddenObjectGame::RewardNameGet() const {
    if (act == hxStr(kFirstAct)) return levelName;
    // Level "street" in act "ACT2" gives "street-ACT2"; in the first act it is plain "street".
    return TString::Format(kRewardNameFormat, levelName.c_str(), act.c_str());
}

void CNimbrelHiddenObjectGame::CompleteLevel() {
    if (EndsWithDialogue()) {
        // The call names CPickableObjectGame, so it goes past anything CHiddenObjectGame does at
        // this step.
        CPickableObjectGame::CompleteLevel();
        return;
    }
    ShowRewardScreen(RewardNameGet());
}

TString CNimbrelHiddenObjectGame::ClosingLinesName() {
    return EndsWithDialogue() ? CPickableObjectGame::ClosingLinesName() : TString(RewardNameGet());
}

void CNimbrelHiddenObjectGame::PlayStateSave() {
    CDaysOfNimbrelUI* hud = HudGet();
    // The counts, the high-score row and the scene go into one commit: a kill
    // between two would leave a stored score without its row, and the
    // resumed game a second row.
    if (hud != nullptr) {
        hud->StoreCounts();
        // The false leaves the commit to the base's save below, which therefore has to come last.
        hud->HiScoreStore(false);
    }
    CHiddenObjectGame::PlayStateSave();
}

void CNimbrelHiddenObjectGame::SetHiddenGuiLights(bool on) {
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    if (gui == nullptr) return;
    if (on)
        gui->LightsOn();
    else
        gui->LightsOff();
}

CHiddenObjectGameGUI* CNimbrelHiddenObjectGame::CastToHiddenObjectGameGUI(hxCWindowQF* window) {
    return KindCast<CHiddenObjectGameGUI>(window);
}
