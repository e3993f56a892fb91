#pragma once

// The window of a hidden-object scene ("HiddenObjectGame"): a scene of
// pickable objects with an item list. It loads its GUI panel ("HiddenGUI")
// from a GUI script chosen by act, fades found objects out over 800 ms while
// a flyer goes from the click to the object's word, presents new inventory
// items in the pop-up, plays each sub-scene's opening dialogue once, gives
// bonus items their hint recharge and, every frame, closes a finished
// sub-scene or completes the level.
//
// Companion windows ("HiddenGUI", "Hints", "Timer", "Dialogue") are looked up
// when needed and the step is skipped without them.

#include "engine/ui/windowclass.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "helix/keyframetable.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEphemeralMovingSprite;
class CHiddenObjectGameGUI;
class CNewInventoryShow;
class hxCHintFinder;
class hxCInventoryObject;
class hxISprite;

class CHiddenObjectGame : public CPickableObjectGame {
    ZB_WINDOW_CLASS(CHiddenObjectGame, CPickableObjectGame)

public:
    static constexpr uint32_t kFadeMs = 800;
    static constexpr float kFadeEndScale = 1.25f;
    static constexpr char kDefaultGuiScript[] = "scripts/hiddenGUI.lua";
    static constexpr char kFlyerScript[] = "fx/hints/hinttrail.lua";

    // One found object fading out; deleting the record hides the object.
    struct SFoundFade {
        SFoundFade(hxCPickableObject* object, uint32_t startTime);
        ~SFoundFade();
        SFoundFade(const SFoundFade&) = delete;
        SFoundFade& operator=(const SFoundFade&) = delete;
        uint32_t durationGet() const;

        hxCPickableObject* object;
        uint32_t startTime;
        hxKeyframeTable alphaKeys;
        hxKeyframeTable scaleKeys;
    };

    // A picked bonus item recharges the hints: the action of the bonus
    // items while a scene of this class lives.
    class FncHintPickup : public hxCBonusObject::FncBonusAction {
    public:
        explicit FncHintPickup(CHiddenObjectGame* scene) : scene(scene) {}
        void operator()(hxCPickableObject* object, const hxV3d& position) override;

        CHiddenObjectGame* scene;
    };

    CHiddenObjectGame();
    ~CHiddenObjectGame() override;

    // Hooks.
    void onGainFocus() override;
    bool mouseLeaveHandle() override;
    bool mouseMoveHandle(const hxPoint& point) override;
    bool messageHandle(std::shared_ptr<hxCMessageQF> message) override;
    bool keyUpHandle(uint32_t key) override;
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;

    // The level flow's steps.
    void RefreshGui() override;
    void RefreshScene() override;
    void ResetCursor() override;
    void UpdateObjects() override;

    // The scene's steps.
    bool IsDialogueOpen() override;
    bool IsBusy() override;
    bool PartDone() override { return CloseUpClosing(); }
    void DrawOverlays() override;
    void SaveExtraState(hxStr& text) override;
    void LoadExtraState(const hxStr& text) override;
    void EnterSubScene(int32_t n) override;
    void RebuildScene() override;
    void OnObjectFound(hxCPickableObject* object, const hxPoint& point) override;
    void OnMissedClick(const hxPoint& point) override;
    bool hogSceneGet() const override { return true; }

    void CheckProgress();
    void SelectGuiScript(hxIWindowStyle& style);
    void PublishGuiName();
    void LoadGuiScript();
    void RefreshItemList();
    void ReaddFadingInventory();
    void SyncItemListMode();
    bool NoPopupOpen();
    // The open close-up's list is done and this frame's progress check has
    // yet to take its finds to the bar and close it.
    bool CloseUpClosing();
    void ShowNoHints();
    void CollectNewInventory(bool& queued);
    void LaunchFoundSprite(const hxPoint& from, const hxPoint& to);
    void StartFoundFade(hxCPickableObject* object);
    void QueueInventoryShow(hxCInventoryObject* object);
    hxStr DuePopUpsGet() override;
    // The pop-up's line for an item ("icon\tname").
    static hxStr PopUpLine(hxCInventoryObject& item);
    void UpdateFoundFades();
    void ResolvePrerequisiteMasks();
    void FoundFadesClear();
    // Chooses the cursor the pointer position deserves.
    void ChooseCursor(const hxPoint& point);
    // The cursor rule of one object: true when it decided.
    bool CursorForObject(hxCPickableObject* object, const hxPoint& point, bool tutorialShowing,
                         bool& tutorialPassed);
    // The GUI linked to this scene, found on the screen.
    CHiddenObjectGameGUI* GuiGet();
    static hxCWindowQF* CastToWindowQF(hxCWindowQF* window);

    hxStr guiScript{kDefaultGuiScript};
    std::unique_ptr<hxCHintFinder> hintFinder;
    std::unique_ptr<CNewInventoryShow> inventoryPopup;
    // The items given to the pop-up since it last closed, as PopUpLine.
    std::vector<hxStr> popUpLines;
    std::shared_ptr<hxISprite> flyerParent;
    std::shared_ptr<hxISprite> hintSprite;
    std::unique_ptr<CEphemeralMovingSprite> foundFlyer;
    uint32_t lastFindTime = 0;
    std::vector<std::unique_ptr<SFoundFade>> foundFades;
    std::vector<int32_t> subSceneDialoguesPlayed;
    // The GUI this scene linked itself to; each side clears it as it dies.
    CHiddenObjectGameGUI* linkedGui = nullptr;

private:
    void CloseTutorialShowing();
    std::unique_ptr<FncHintPickup> mHintPickup;
};
