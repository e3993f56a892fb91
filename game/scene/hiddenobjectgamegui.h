#pragma once

// The bottom panel of a hidden-object scene ("HiddenGUI"): the panel art,
// the inventory bar, the item list of words, decorations named in its style
// and the help dialogues. The scene's GUI layout makes it; the scene then
// links itself to it and has it make the cursor manager. In list mode the
// words show over a plain panel; otherwise the sliding inventory bar shows.
//
// The panel draws its pictures from sprites in its own draw hooks and passes
// the scene's pointer input on to the inventory. It may outlive its scene:
// without a scene or cursor manager the steps that need them are skipped.
//
// The Lua global "hintDialogueclose" closes the tutorial dialogue through
// the newest live panel.

#include "engine/ui/windowclass.h"
#include "game/scene/guiinventory.h"
#include "game/scene/scenegui.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxstr.h"

#include <cstdint>
#include <memory>
#include <vector>

class CHiddenObjectGame;
class hxCCursorManager;
class hxCGUIInventory;
class hxCGUIInventoryBar;
class hxCGUITextBoxList;
class hxIAnimatedSprite;
class hxIClock;
class hxISprite;
class hxIWindow;
class hxIWindowStyle;

class CHiddenObjectGameGUI : public hxCWindowQF, public hxIGUIInventoryOwner, public hxISceneGui {
    ZB_WINDOW_CLASS(CHiddenObjectGameGUI, hxCWindowQF)

public:
    static constexpr int32_t kDefaultFontPointSize = 18;
    static constexpr int32_t kDefaultStride = 4;
    static constexpr int32_t kDefaultWidth = 170;
    static constexpr int32_t kWordListX = 160;
    static constexpr int32_t kWordListY = 675;
    static constexpr uint32_t kVisibleFlag = 0x200;
    static constexpr int32_t kDialogueWidth = 1024;
    static constexpr int32_t kDialogueHeight = 768;
    static constexpr int32_t kHitAlphaThreshold = 1;
    static constexpr char kTutorialDialogueScript[] = "scripts/hintDialogue/tutorialDialogue.lua";

    // One entry of the item list while it is rebuilt: the first object with
    // the display text and how many with that text are still to find.
    struct SItemEntry {
        hxStr text;
        uint32_t count = 0;
    };

    CHiddenObjectGameGUI();
    ~CHiddenObjectGameGUI() override;
    CHiddenObjectGameGUI(const CHiddenObjectGameGUI&) = delete;
    CHiddenObjectGameGUI& operator=(const CHiddenObjectGameGUI&) = delete;

    // Hooks.
    bool timerHandle() override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;
    void postDrawHandle() override;
    bool mouseDownHandle(const hxPoint& point) override;

    void PointerMove(const hxPoint& point);
    // The point lies on the panel art or on the inventory bar's panel.
    bool ContainsPoint(const hxPoint& point) override;
    void UpdateItemList(bool collectionMode);
    void CursorManagerCreate();
    void CursorNormal() override;
    bool InventoryPopUpOpen();
    bool CloseHintDialogue();
    void CloseTutorialDialogue() override;
    // The screen point lies on what the open tutorial dialogue shows (its
    // sheet, text or button), whose clicks are the dialogue's own.
    bool TutorialDialogueContains(const ZB50::TPoint& screenPoint);
    void TutorialTextShow(const hxStr& text) override;
    hxCCursorManager* cursorManagerGet() override { return cursorManager.get(); }
    std::shared_ptr<hxIWindow> DialogueScriptLoad(const hxStr& script);
    bool InventoryItemUse(const hxStr& name);
    void LightsOn();
    void LightsOff();
    // Links the panel to a scene (null: unlinks it); the cursor manager
    // follows the new scene.
    void SceneSet(CHiddenObjectGame* newScene);

    // The decoration readers: "animTex0", "animTex1", ... and "particle0",
    // ... up to the first empty value, placed by their "X" and "Y" keys.
    static void DecorationsAnimTex(hxIWindowStyle& style,
                                   std::vector<std::shared_ptr<hxIAnimatedSprite>>* list,
                                   const std::shared_ptr<hxISprite>& layer,
                                   const std::shared_ptr<hxIClock>& clock);
    static void DecorationsParticle(hxIWindowStyle& style, const std::shared_ptr<hxISprite>& layer,
                                    const std::shared_ptr<hxIClock>& clock);

    // The list text of an entry: "Key (3)" while three are left; a "-req-"
    // part and what follows are cut off.
    static hxStr EntryText(const SItemEntry& entry);
    // The collection level's text for the count, from the string table.
    hxStr ItemText(uint32_t count) const;
    // The entries of the scene's list in object order.
    std::vector<SItemEntry> ItemEntriesGet() const;

    std::vector<std::shared_ptr<hxIAnimatedSprite>> lights;
    std::shared_ptr<hxISprite> panelLayer;
    std::shared_ptr<hxISprite> background;
    std::unique_ptr<hxCGUIInventory> inventory;
    std::unique_ptr<hxCGUIInventoryBar> inventoryBar;
    int32_t fontPointSize = kDefaultFontPointSize;
    int32_t stride = kDefaultStride;
    int32_t width = kDefaultWidth;
    CHiddenObjectGame* scene = nullptr;
    std::unique_ptr<hxCCursorManager> cursorManager;
    bool listMode = false;
    std::unique_ptr<hxCGUITextBoxList> wordList;
    std::shared_ptr<hxISprite> decorationLayer;
    std::shared_ptr<hxISprite> inventoryLayer;

private:
    // The stored pointer lies on the inventory bar's panel.
    bool PointerOnBar();
    void BackgroundCopy();
};

// The screen's "HiddenGUI" window when it is the hidden-object GUI, else null.
CHiddenObjectGameGUI* FindHiddenGui();
