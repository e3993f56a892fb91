/*
 * Runs a hidden-object scene: it links the GUI, reacts to finds, and decides frame by frame when a
 * close-up or the whole level is done. A find goes through OnObjectFound(), which sends the flyer
 * to the word, starts a fade and refreshes the list. drawHandle() then calls CheckProgress(),
 * which waits until fades and pop-ups are over before it leaves the sub-scene or completes the
 * level. Sub-scene 0 is the room, other numbers are close-ups. Fades and the pop-up queue hold
 * plain pointers to scene objects, so they must be emptied before the objects are replaced.
 */
#include "game/scene/hiddenobjectgame.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/gamestrings.h"
#include "game/newinventoryshow.h"
#include "game/scene/actionobject.h"
#include "game/scene/cursormanager.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hintfinder.h"
#include "game/scene/hints.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string>

using namespace ZB50;

namespace {

constexpr int32_t kSceneWidth = 1024;
constexpr int32_t kSceneHeight = 768;
constexpr int32_t kHintSpriteSide = 2;
constexpr int32_t kHitAlphaThreshold = 1;
constexpr int32_t kSecondGuiKey = 2;
// Index of the first digit in an act name: "ACT12" has it after three letters.
constexpr int32_t kActDigitsFrom = 3;
constexpr float kFlyerDepth = 1.0f;
constexpr float kFullAlpha = 1.0f;
constexpr char kGuiKey[] = "GUI";
constexpr char kShowHintMessage[] = "ShowHint";
constexpr char kCloseDownMessage[] = "closeDown";
constexpr char kNoHintsLabel[] = "noHints";
constexpr char kSubDialogueFormat[] = "%s-sub%d";
constexpr char kDialogueBlockStart[] = "subSceneDialogue";
constexpr char kDialogueBlockEnd[] = "End";
constexpr char kPopUpWindow[] = "inventoryPopUp";
constexpr char kKeyItemsWindow[] = "keyitems";
constexpr char kFadeModal[] = "fadeDialog";
constexpr char kHintsWindow[] = "Hints";

// The scenes alive at present, created at first use. The destructor asks it which remaining scene
// takes over the bonus items' action.
TLiveInstances<CHiddenObjectGame>& LiveScenes() {
    static TLiveInstances<CHiddenObjectGame> scenes;
    return scenes;
}

TWindow* ScreenChild(const char* name) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? root->FindChild(name, kAnyDepth) : nullptr;
}

// Fades, the flyer and the time of the last find use this clock; the pop-up's display time uses
// PlayTime().
uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

// The game clock of the "Timer" window; the engine clock without one, so
// whatever waits on it still ends.
uint32_t PlayTime() {
    if (CTimer* timer = FindTimerWindow()) return timer->elapsed;
    return Now();
}

hxCHints* HintsWindowGet() {
    return KindCast<hxCHints>(ScreenChild(kHintsWindow));
}

// Runs the step whether or not a 2D section could be opened, and closes the section only if it was
// opened here.
template <class Step> void In2d(Step step) {
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    step();
    if (opened) renderer->end2d();
}

// The leading decimal number of the text, or nothing.
bool NumberRead(const std::string& text, int32_t& value) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    int64_t number = 0;
    // Digits after the limit are read but no longer added, so the 64-bit number cannot overflow.
    // "99999999999" ends as INT32_MAX, and the lowest result is -INT32_MAX. On a false return
    // value is untouched.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (number <= INT32_MAX) number = number * 10 + (text[at] - '0');
    number = std::min<int64_t>(number, INT32_MAX);
    value = int32_t(negative ? -number : number);
    return true;
}

// "ACT12" gives 12; a name of three characters or fewer, or one without digits there, gives 0. The
// length test comes first because substr() throws for a start beyond the end.
int32_t ActNumberOf(const std::string& name) {
    int32_t n = 0;
    return name.size() > size_t(kActDigitsFrom) && NumberRead(name.substr(kActDigitsFrom), n) ? n : 0;
}

} // namespace

// ---- found fades ------------------------------------------------------------------------

CHiddenObjectGame::SFoundFade::SFoundFade(hxCPickableObject* object, uint32_t startTime)
    : object(object),
      startTime(startTime), alphaKeys{{0, 1.0f}, {kFadeMs, 0.0f}}, scaleKeys{{0, 1.0f},
                                                                             {kFadeMs, kFadeEndScale}} {}

// Hides the sprite also when a fade is dropped halfway. The object must therefore still exist when
// its fade is deleted.
CHiddenObjectGame::SFoundFade::~SFoundFade() {
    if (object != nullptr && object->sprite) object->sprite->visibleSet(false);
}

// The time of the last alpha key. An empty table gives 0, which ends the fade at its first update.
uint32_t CHiddenObjectGame::SFoundFade::durationGet() const {
    return alphaKeys.empty() ? 0 : alphaKeys.back().time;
}

// Restarts the hint timer with the place of the picked-up object; nothing happens while no Hints
// window is on screen.
void CHiddenObjectGame::FncHintPickup::operator()(hxCPickableObject*, const hxV3d& position) {
    hxCHints* hints = HintsWindowGet();
    if (hints == nullptr) return;
    CTimer::RestartHintTimer(hints, position);
}

// ---- construction -----------------------------------------------------------------------

CHiddenObjectGame::CHiddenObjectGame() = default;

CHiddenObjectGame::~CHiddenObjectGame() {
    // First, because deleting a fade touches its object, and the objects go after this body has
    // run.
    FoundFadesClear();
    hintFinder.reset();
    inventoryPopup.reset();
    foundFlyer.reset();
    // The bonus items act for the newest scene still alive, or for none.
    if (LiveScenes().Remove(this) && hxCBonusObject::pickupAction == mHintPickup.get()) {
        // This scene has already been removed from the list, so Newest() cannot return it.
        CHiddenObjectGame* newest = LiveScenes().Newest();
        hxCBonusObject::pickupAction = newest != nullptr ? newest->mHintPickup.get() : nullptr;
    }
    // A GUI that has since been given to another scene keeps that scene.
    if (linkedGui != nullptr && linkedGui->scene == this) linkedGui->SceneSet(nullptr);
}

// ---- initialisation ---------------------------------------------------------------------

void CHiddenObjectGame::initHandle(hxIWindowStyle& style) {
    CPickableObjectGame::initHandle(style);
    // A scene forced empty gets no GUI of its own.
    if (!objects->forcedEmpty) {
        SelectGuiScript(style);
        PublishGuiName();
        LoadGuiScript();
    }
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

// Reads the keys GUI, GUI2, GUI3 and so on up to the first empty one, so a gap in the numbers ends
// the search. An entry without a dash is taken as it stands. In act 5, "a.lua-ACT1-ACT4" gives
// a.lua a distance of -1 and beats "b.lua-ACT2" with -3, while an ACT7 marker lies ahead and is
// passed over. If no entry fits, guiScript keeps its value.
void CHiddenObjectGame::SelectGuiScript(hxIWindowStyle& style) {
    const int32_t current = ActNumberOf(act.c_str());
    // Distances are zero or negative and the nearest to zero wins. Starting at the lowest value
    // lets the first suitable marker through; of two equal ones the earlier stays.
    int64_t best = INT64_MIN;
    hxStr value = style.stringGet(kGuiKey);
    for (int32_t n = kSecondGuiKey; !value.IsEmpty(); ++n) {
        const std::string text(value.c_str());
        const size_t dash = text.find('-');
        if (dash == std::string::npos) {
            guiScript = value;
        } else {
            // "-ACT" markers, left to right: the latest act not after the current one.
            for (size_t marker = text.find("-ACT"); marker != std::string::npos;
                 marker = text.find("-ACT", marker + 1)) {
                int32_t number = 0;
                // Skips the dash and the three letters, so "-ACT4-ACT7" is read from "4-ACT7" and
                // gives 4.
                if (!NumberRead(text.substr(marker + 1 + kActDigitsFrom), number)) continue;
                const int64_t d = int64_t(number) - current;
                if (d <= 0 && d > best) {
                    // The script's name ends at the first dash of the entry, so the path itself
                    // cannot contain one.
                    guiScript = text.substr(0, dash).c_str();
                    best = d;
                }
            }
        }
        value = style.stringGet(TString::Format("%s%d", kGuiKey, n));
    }
}

void CHiddenObjectGame::PublishGuiName() {
    if (guiScript.IsEmpty()) return;
    std::string name(guiScript.c_str());
    const size_t dot = name.find('.');
    // "gui/Forest.lua" first loses the four characters from the dot on, then everything up to the
    // first slash, and "Forest" is stored. Only one directory is taken off: "a/b/c.lua" becomes
    // "b/c".
    if (dot != std::string::npos) name.erase(dot, 4);
    const size_t slash = name.find('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (CSettings* settings = game::GetGameSettings()) settings->GetUserProgress().GuiName() = name.c_str();
}

// Runs the chosen script with the grandparent window as host and then looks for HiddenGUI below
// that same window. Without a grandparent or a window manager nothing is loaded.
void CHiddenObjectGame::LoadGuiScript() {
    TWindow* parent = GetParent();
    TWindow* grandparent = parent != nullptr ? parent->GetParent() : nullptr;
    hxIWindowManager* windows = hxWindowManagerGet();
    if (grandparent == nullptr || windows == nullptr) return;
    auto host = std::make_shared<hxCWindowQF>(grandparent);
    windows->luaStringRun(host, hxStr("ReadFile('") + guiScript + "')");
    auto* gui = KindCast<CHiddenObjectGameGUI>(grandparent->FindChild("HiddenGUI", kAnyDepth));
    if (gui == nullptr) {
        LogLine(FormatTyped("Warning: the GUI script %s made no HiddenGUI window", guiScript));
        return;
    }
    // The former GUI lets go of this scene before the new one takes it, so two GUIs do not point
    // at the same scene.
    if (linkedGui != nullptr && linkedGui != gui && linkedGui->scene == this) linkedGui->SceneSet(nullptr);
    gui->SceneSet(this);
    // A GUI that already has its cursor manager keeps it when a further scene links to it.
    if (!gui->cursorManager) gui->CursorManagerCreate();
}

// Builds the helpers of the scene: pop-up, hint finder and found flyer. They are made before the
// base class's step, so code of this class reached from there finds them in place.
void CHiddenObjectGame::postChildrenInitHandle(hxIWindowStyle& style) {
    inventoryPopup = std::make_unique<CNewInventoryShow>(this);
    sizeSet(kSceneWidth, kSceneHeight);
    hxIEngineFactory* factory = hxEngineFactoryGet();
    hintSprite =
        factory->spriteFromTextureCreate(factory->textureCreate(kHintSpriteSide, kHintSpriteSide), 0);
    flyerParent = factory->spriteCreate();
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    std::shared_ptr<hxIClock> clock = task ? task->clockGet() : nullptr;
    // The finder gets a plain pointer to the object manager, so the destructor drops the finder
    // while the manager still exists.
    hintFinder = std::make_unique<hxCHintFinder>(objects.get(), hintSprite, clock);
    // The flyer is created under flyerParent, which DrawOverlays() draws.
    foundFlyer = std::make_unique<CEphemeralMovingSprite>(
        factory->fxSpriteCreate(kFlyerScript, 0, hxPoint(0, 0)), flyerParent, clock);
    CPickableObjectGame::postChildrenInitHandle(style);
    mHintPickup = std::make_unique<FncHintPickup>(this);
    LiveScenes().Add(this);
    // The scene set up last receives the bonus items' action; its destructor passes the action
    // back to the newest one left.
    hxCBonusObject::pickupAction = mHintPickup.get();
}

// ---- the GUI ------------------------------------------------------------------------------

CHiddenObjectGameGUI* CHiddenObjectGame::GuiGet() {
    // Looks the GUI up at each call and keeps no pointer. The result can be null, which is why the
    // callers test it.
    return FindHiddenGui();
}

void CHiddenObjectGame::RefreshGui() {
    RefreshItemList();
}

// The list is emptied first because its boxes are only appended; filling it twice would put words
// on top of each other.
void CHiddenObjectGame::RefreshItemList() {
    CHiddenObjectGameGUI* gui = GuiGet();
    if (gui == nullptr || !gui->wordList) return;
    gui->wordList->clear();
    gui->UpdateItemList(randomObjectCount == 1);
}

// The GUI lists words only in sub-scenes with a list of their own; in the others the words are
// taken away.
void CHiddenObjectGame::SyncItemListMode() {
    CHiddenObjectGameGUI* gui = GuiGet();
    if (gui == nullptr) return;
    gui->listMode = objects->subSceneHasList;
    if (gui->listMode)
        gui->UpdateItemList(randomObjectCount == 1);
    else if (gui->wordList)
        gui->wordList->clear();
}

void CHiddenObjectGame::ResetCursor() {
    CHiddenObjectGameGUI* gui = GuiGet();
    if (gui == nullptr) return;
    // With a cursor manager the reset is left as a request to it; without one the platform's
    // pointer is simply shown.
    if (gui->cursorManager)
        gui->cursorManager->resetRequestSet();
    else
        hxPlatformGet()->cursorVisibleSet(true);
}

void CHiddenObjectGame::onGainFocus() {
    hxIRenderer* renderer = hxRendererGet();
    // Choosing a cursor hit-tests the scene objects, which has to wait while a frame is being
    // drawn. The stored pointer position is used, as gaining focus brings no point with it.
    if (GuiGet() == nullptr || (renderer != nullptr && renderer->drawingGet())) return;
    if (CSettings* settings = game::GetGameSettings()) ChooseCursor(settings->PointerPosition());
}

bool CHiddenObjectGame::mouseMoveHandle(const hxPoint& point) {
    if (CHiddenObjectGameGUI* gui = GuiGet()) gui->PointerMove(point);
    return false;
}

bool CHiddenObjectGame::mouseLeaveHandle() {
    if (CHiddenObjectGameGUI* gui = GuiGet()) gui->CursorNormal();
    // Leaving the window also finishes the masks whose animation is still running.
    ResolvePrerequisiteMasks();
    return true;
}

bool CHiddenObjectGame::keyUpHandle(uint32_t) {
    return false;
}

// ---- the level flow ----------------------------------------------------------------------

void CHiddenObjectGame::RefreshScene() {
    // Must come before FoundFadesClear(), since it finds the items by walking the fades.
    ReaddFadingInventory();
    FoundFadesClear();
    SaveAndRefreshGui();
    ShowSubScene(objects->currentSubScene);
}

// In a sub-scene with a list a found item reaches the bar through CollectNewInventory(), which
// runs only after the fades have ended. Before fades are cut short or the state is saved, this
// gives the bar the items still fading. Used and restored items are left out.
void CHiddenObjectGame::ReaddFadingInventory() {
    for (const std::unique_ptr<SFoundFade>& fade : foundFades) {
        auto* item = dynamic_cast<hxCInventoryObject*>(fade->object);
        if (item != nullptr && item->found && !item->used &&
            dynamic_cast<hxCRestoredInventoryObject*>(item) == nullptr)
            hxCGUIInventory::itemAdd(item);
    }
}

void CHiddenObjectGame::UpdateObjects() {
    SyncItemListMode();
    CPickableObjectGame::UpdateObjects();
    if (hintFinder) hintFinder->noHints = false;
}

bool CHiddenObjectGame::IsDialogueOpen() {
    if (ScreenChild(kPopUpWindow) != nullptr) return true;
    return CPickableObjectGame::IsDialogueOpen();
}

// Looks at the key item window, the fade dialogue and this scene's own pop-up. CheckProgress()
// does not go on while one of them is up.
bool CHiddenObjectGame::NoPopupOpen() {
    return ScreenChild(kKeyItemsWindow) == nullptr && ScreenChild(kFadeModal) == nullptr &&
           (!inventoryPopup || !inventoryPopup->open);
}

bool CHiddenObjectGame::IsBusy() {
    // A close-up left before its check ran would never give its inventory
    // finds to the bar (the last fade ends after the frame's check).
    return !foundFades.empty() || !NoPopupOpen() || CloseUpClosing();
}

// True for a close-up whose finds are all made but which CheckProgress() has not left yet. Its
// conditions mirror those under which CheckProgress() goes on to close it, so a change there
// belongs here too.
bool CHiddenObjectGame::CloseUpClosing() {
    return objects && objects->subSceneHasList && objects->currentSubScene != 0 && !objects->forcedEmpty &&
           !objects->actEmpty && !levelCompleting && !objects->attachedHintableRemains();
}

// Drawn in this order, so later layers cover earlier ones. The bonus trail and the hint button are
// updated here as well, not just drawn.
void CHiddenObjectGame::DrawOverlays() {
    if (hintSprite) hintSprite->draw();
    if (flyerParent) flyerParent->draw();
    if (inventoryPopup && inventoryPopup->effectCarrier) inventoryPopup->effectCarrier->draw();
    if (hxCHints* hints = HintsWindowGet()) {
        if (hints->effectLayer) hints->effectLayer->draw();
        if (hints->bonusTrail) hints->bonusTrail->Update();
        hints->UpdateButton();
    }
}

// ---- the saved block of sub-scene dialogues -------------------------------------------------

void CHiddenObjectGame::SaveExtraState(hxStr& text) {
    // With sub-scenes 2 and 5 played the block reads "subSceneDialogue 2 5 End ". LoadExtraState()
    // needs the blank after the first word to find it, so the two must change together.
    text += kDialogueBlockStart;
    for (int32_t n : subSceneDialoguesPlayed)
        text = TString::Format("%s %d", text.c_str(), n);
    text += " ";
    text += kDialogueBlockEnd;
    text += " ";
}

void CHiddenObjectGame::LoadExtraState(const hxStr& text) {
    // Cleared before the search, so a saved text without the block means that no dialogue has been
    // played.
    subSceneDialoguesPlayed.clear();
    const std::string all(text.c_str());
    const std::string start = std::string(kDialogueBlockStart) + " ";
    const size_t at = all.find(start);
    if (at == std::string::npos) return;
    std::string block = all.substr(at + start.size());
    // Without the end word find() returns npos and the rest of the text is kept. For "2 5 End "
    // the block becomes "2 5 ".
    block = block.substr(0, block.find(kDialogueBlockEnd));
    // Numbers each followed by a blank; a last one without its blank counts
    // too, and an empty piece is no number.
    size_t from = 0;
    while (from < block.size()) {
        size_t blank = block.find(' ', from);
        if (blank == std::string::npos) blank = block.size();
        int32_t n = 0;
        if (blank > from && NumberRead(block.substr(from, blank - from), n))
            subSceneDialoguesPlayed.push_back(n);
        from = blank + 1;
    }
}

// ---- sub-scenes -------------------------------------------------------------------------------

void CHiddenObjectGame::EnterSubScene(int32_t n) {
    const bool played = std::find(subSceneDialoguesPlayed.begin(), subSceneDialoguesPlayed.end(), n) !=
                        subSceneDialoguesPlayed.end();
    // The dialogue of a close-up plays at the first visit only; the room itself has none. The
    // number is noted only when a dialogue window exists, so without one the next visit tries
    // again.
    if (n != 0 && !played && !backdrop) {
        if (CConversationWindow* dialogue = GetDialogueWindow()) {
            subSceneDialoguesPlayed.push_back(n);
            const TString name = TString::Format(kSubDialogueFormat, levelName.c_str(), n);
            // The name is the level's with the number, such as "Attic-sub2" for a level called
            // Attic. The callback is passed only if there are lines under that name.
            dialogue->Begin(name, CConversationWindow::HasLines(name) ? new FncLinesRead(this) : nullptr);
        }
    }
    SyncItemListMode();
    if (hintFinder) {
        // The hint belonged to the sub-scene just left, so its target and its effect both go.
        hintFinder->reset();
        if (hintFinder->effect) hintFinder->effect->Stop();
    }
    // The cursor still shows what lay under the pointer in the scene just
    // left (the close-up's way back leaves its arrow): as if the pointer had
    // moved where it rests. Hit tests wait while a frame is drawn, so then
    // the plain pointer until it moves.
    if (CHiddenObjectGameGUI* gui = GuiGet()) {
        hxIRenderer* renderer = hxRendererGet();
        CSettings* settings = game::GetGameSettings();
        if (settings != nullptr && (renderer == nullptr || !renderer->drawingGet()))
            gui->PointerMove(settings->PointerPosition());
        else if (gui->cursorManager && gui->cursorManager->kind != hxCCursorManager::kKindCrazy)
            gui->CursorNormal();
    }
}

// ---- the frame --------------------------------------------------------------------------------

void CHiddenObjectGame::ShowNoHints() {
    // Without a string table the hint text is empty. Callers must have checked hintFinder, which
    // is used here untested.
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
        bar->hintTextShow(strings ? strings->stringGet(kNoHintsLabel) : hxStr());
    // Cleared even when there is no bar, so one request is answered once and not again in each
    // frame.
    hintFinder->noHints = false;
}

void CHiddenObjectGame::drawHandle() {
    if (hintFinder && hintFinder->noHints) ShowNoHints();
    CPickableObjectGame::drawHandle();
    // Runs before UpdateFoundFades(), so when the last fade ends in this frame the level can be
    // completed in the next one at the earliest.
    CheckProgress();
    if (foundFlyer) foundFlyer->Update();
    if (hintFinder && hintFinder->effect) hintFinder->effect->Update();
    In2d([this] { UpdateFoundFades(); });
}

void CHiddenObjectGame::CloseTutorialShowing() {
    if (tutorial) tutorial->activeSet(false);
}

// Decides once a frame whether the current sub-scene is finished. A sub-scene without a list leads
// to completing the level or restarting the act. One with a list is done in two passes: the first
// queues its new inventory items in the pop-up and returns, and the frame in which the pop-up
// closes goes on from there to the room.
void CHiddenObjectGame::CheckProgress() {
    bool popupFinished = false;
    if (inventoryPopup && inventoryPopup->open) popupFinished = inventoryPopup->Update();
    if (popupFinished) {
        popUpLines.clear();
        // Shown: a Continue after a kill does not show them again.
        if (CSettings* settings = game::GetGameSettings()) settings->ClosingPopUpsShown();
    }
    // Waits while something is still on show or the level is already completing. A scene forced
    // empty skips the wait.
    if (!objects->forcedEmpty &&
        (objects->actEmpty || !foundFades.empty() || !NoPopupOpen() || levelCompleting))
        return;
    if (objects->attachedHintableRemains()) return;
    if (!objects->subSceneHasList) {
        // In the room a remaining find simply means that play goes on. In a close-up without a
        // list the result is kept to choose between restarting the act and completing the level.
        hxCPickableObject* remaining = objects->firstRemainingFind(this, false);
        if (objects->currentSubScene == 0 && remaining != nullptr) return;
        if (!objects->toggleActiveRemains()) {
            // Back to the room first, so the restarted act does not open in the close-up.
            objects->currentSubScene = 0;
            if (remaining != nullptr) {
                RestartAct();
                return;
            }
        }
        CloseTutorialShowing();
        CompleteLevelOnce();
        return;
    }
    // When the pop-up has just closed the items were collected in an earlier frame, so collecting
    // is skipped.
    if (!popupFinished) {
        bool queued = false;
        CollectNewInventory(queued);
        if (queued) return;
    }
    // Needs the number of the close-up, so it comes before currentSubScene is set to 0.
    objects->entranceFind(objects->currentSubScene, act, true);
    CloseTutorialShowing();
    objects->currentSubScene = 0;
    // A room with a list of its own waits for it too, whichever the player
    // finished first.
    if (objects->firstRemainingFind(this, false) == nullptr && !objects->mainListRemains(act)) {
        CompleteLevelOnce();
        return;
    }
    // The close-up's words go with it, as when the player leaves by its way
    // back; the room's own list is drawn afresh.
    if (CHiddenObjectGameGUI* gui = GuiGet(); gui != nullptr && gui->wordList) gui->wordList->clear();
    ShowSubScene(0);
    // The close-up is done and play goes on in the room: stored at once.
    StoreNow(false);
    if (hintFinder && hintFinder->effect && hintFinder->effect->effect) hintFinder->effect->effect->restart();
}

// Gives the bar each item of the current range that was found but is not in it yet, and queues
// those items in the pop-up, one per display name. Two found items both called "Coin" take the
// bar's call twice but appear once in the pop-up. queued tells the caller to wait for the pop-up.
void CHiddenObjectGame::CollectNewInventory(bool& queued) {
    queued = false;
    std::vector<hxCInventoryObject*> fresh;
    for (size_t i = objects->rangeBegin; i < objects->rangeEnd && i < objects->objects.size(); ++i) {
        auto* item = dynamic_cast<hxCInventoryObject*>(objects->objects[i]);
        if (item == nullptr || item->inBar || !item->found || item->used ||
            dynamic_cast<hxCRestoredInventoryObject*>(item) != nullptr)
            continue;
        hxCGUIInventory::itemAdd(item);
        const hxStr text = item->displayNameGet();
        if (std::none_of(fresh.begin(), fresh.end(),
                         [&](hxCInventoryObject* o) { return o->displayNameGet() == text; }))
            fresh.push_back(item);
    }
    // The bar already has the items at this point, so a missing pop-up costs only the showing.
    if (fresh.empty() || !inventoryPopup) return;
    for (hxCInventoryObject* item : fresh)
        popUpLines.push_back(PopUpLine(*item));
    inventoryPopup->QueueItem(fresh);
    queued = true;
}

// ---- finds ------------------------------------------------------------------------------------

void CHiddenObjectGame::OnObjectFound(hxCPickableObject* object, const hxPoint& point) {
    CHiddenObjectGameGUI* gui = GuiGet();
    // Key and bonus objects send no flyer, but they fade like the others.
    if (dynamic_cast<hxCKeyObject*>(object) == nullptr && dynamic_cast<hxCBonusObject*>(object) == nullptr &&
        gui != nullptr && gui->wordList) {
        hxPoint word;
        // The place of the word is read before RefreshItemList() clears the boxes. If the list
        // does not show the name, no flyer starts.
        if (gui->wordList->positionOf(object->displayNameGet(), word) && foundFlyer)
            LaunchFoundSprite(point, word);
    }
    StartFoundFade(object);
    if (gui != nullptr) RefreshItemList();
    lastFindTime = Now();
}

// Uses foundFlyer untested; OnObjectFound() checks it before calling.
void CHiddenObjectGame::LaunchFoundSprite(const hxPoint& from, const hxPoint& to) {
    foundFlyer->Start(from);
    foundFlyer->target = hxV3d(float(to.x), float(to.y), kFlyerDepth);
    foundFlyer->lastUpdateTime = Now();
}

// Masks, trick-or-treat objects and navigation arrows are not faded. For the rest the fade keeps a
// plain pointer, and an inventory item is also passed on to the pop-up.
void CHiddenObjectGame::StartFoundFade(hxCPickableObject* object) {
    if (dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) != nullptr ||
        dynamic_cast<hxCTrickOrTreatObject*>(object) != nullptr ||
        dynamic_cast<hxCNavigationObject*>(object) != nullptr)
        return;
    foundFades.push_back(std::make_unique<SFoundFade>(object, Now()));
    // The fade draws the sprite itself in UpdateFoundFades(), so the sprite has to be visible
    // until the fade ends and hides it.
    if (object->sprite) object->sprite->visibleSet(true);
    if (auto* item = dynamic_cast<hxCInventoryObject*>(object)) QueueInventoryShow(item);
}

void CHiddenObjectGame::QueueInventoryShow(hxCInventoryObject* object) {
    // A sub-scene with a list shows its items together when it is done, through
    // CollectNewInventory().
    if (objects->subSceneHasList || !inventoryPopup) return;
    popUpLines.push_back(PopUpLine(*object));
    inventoryPopup->queue.push_back(object);
    // An open pop-up goes on with its present item and the new one waits in the queue. Otherwise
    // the pop-up is opened, and since the item is already queued ShowNextItem() has one to show.
    if (!inventoryPopup->open) {
        inventoryPopup->ShowPopup(true);
        inventoryPopup->displayStart = PlayTime();
        inventoryPopup->ShowNextItem();
    }
    hxCGUIInventory::itemAdd(object);
}

// One line for each item: icon path, tab, name, line end. DuePopUpsGet() joins such lines and
// compares them whole to leave out repeats.
hxStr CHiddenObjectGame::PopUpLine(hxCInventoryObject& item) {
    hxStr icon;
    item.iconPathGet(icon);
    return icon + "\t" + CNewInventoryShow::ItemName(item) + "\n";
}

// Those given to the pop-up and not yet closed, then those a done close-up
// gives it as it is left (CollectNewInventory's), once a word.
hxStr CHiddenObjectGame::DuePopUpsGet() {
    // Works on a copy, so asking does not change what is due.
    std::vector<hxStr> lines = popUpLines;
    if (objects->subSceneHasList)
        for (size_t i = objects->rangeBegin; i < objects->rangeEnd && i < objects->objects.size(); ++i) {
            auto* item = dynamic_cast<hxCInventoryObject*>(objects->objects[i]);
            // The same choice of items as in CollectNewInventory(); if the two differ, the saved
            // pop-ups no longer match those shown in play.
            if (item == nullptr || item->inBar || !item->found || item->used ||
                dynamic_cast<hxCRestoredInventoryObject*>(item) != nullptr)
                continue;
            const hxStr line = PopUpLine(*item);
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
        }
    hxStr text;
    for (const hxStr& line : lines)
        text += line;
    return text;
}

// Moves the running fades on by one frame and removes those that are over. It runs inside a 2D
// section, as it draws the fading sprites itself.
void CHiddenObjectGame::UpdateFoundFades() {
    const uint32_t now = Now();
    for (size_t i = 0; i < foundFades.size();) {
        SFoundFade& fade = *foundFades[i];
        // Unsigned subtraction stays right when the clock wraps round: a start 10 before the wrap
        // and a now of 5 give 15.
        const uint32_t elapsed = now - fade.startTime;
        CHiddenObjectGameGUI* gui = GuiGet();
        if (elapsed < fade.durationGet()) {
            const float alpha = KeyframeTableSample(fade.alphaKeys, elapsed);
            hxCColour colour = fade.object->colourGet();
            colour.a = alpha;
            fade.object->colourSet(colour);
            fade.object->scaleSet(KeyframeTableSample(fade.scaleKeys, elapsed));
            if (fade.object->sprite) fade.object->sprite->draw();
            // The word keeps full opacity and its colour falls with the object's alpha, from white
            // at 1 to black at 0.
            if (gui != nullptr && gui->wordList)
                gui->wordList->colourSet(hxCColour(alpha, alpha, alpha, kFullAlpha),
                                         fade.object->displayNameGet());
            ++i;
            continue;
        }
        if (fade.object->sprite) fade.object->sprite->visibleSet(false);
        // The next fade moves into this place, so i stays. The reference fade is invalid from here
        // on.
        foundFades.erase(foundFades.begin() + std::ptrdiff_t(i));
        if (gui != nullptr) RefreshItemList();
    }
}

void CHiddenObjectGame::FoundFadesClear() {
    foundFades.clear();
}

void CHiddenObjectGame::OnMissedClick(const hxPoint&) {
    CHiddenObjectGameGUI* gui = GuiGet();
    if (gui != nullptr && gui->cursorManager) gui->cursorManager->missRecord();
}

// ---- messages ---------------------------------------------------------------------------------

bool CHiddenObjectGame::messageHandle(std::shared_ptr<hxCMessageQF> message) {
    // A null message gets an empty name, matches neither case and goes on to the base class.
    const hxStr name = message ? message->nameGet() : hxStr();
    if (name == hxStr(kShowHintMessage)) {
        // The tutorial's note going and the hint's recharge reach the store
        // in one commit.
        CSettings* settings = game::GetGameSettings();
        hxIPrefsDB* prefs = settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
        // Hold and release must pair up, so nothing between them may return early.
        if (prefs != nullptr) prefs->commitsHold();
        if (tutorial) tutorial->hintRequest();
        if (hintFinder) hintFinder->targetFind();
        if (prefs != nullptr) prefs->commitsRelease();
        // True only if the search ended without a hint to give; the text for that appears with the
        // next drawHandle().
        return hintFinder && hintFinder->noHints;
    }
    if (name == hxStr(kCloseDownMessage)) {
        CGameWindow::messageHandle(message);
        // From here to SaveState() the order matters: items still fading, the entrance and the
        // next level's progress are settled first, so that the saved state includes them.
        ReaddFadingInventory();
        // With the pop-up open, CheckProgress() has not yet marked the way into a finished
        // close-up as found. It would do so after the pop-up closes, which will not happen now.
        if (inventoryPopup && inventoryPopup->open)
            objects->entranceFind(objects->currentSubScene, act, true);
        // An act done but not yet completing (its last find still fading or
        // shown in the pop-up) is saved as done, so Continue would open the
        // act after it: when this act leads out of the level, the player goes
        // on where it leads. An act with finds left resumes; a completing
        // level is left to its reward screen and dialogue.
        if (!nextLevelName.IsEmpty() && !introRunning && !levelCompleting && ActDone())
            WriteNextLevelProgress(nextLevelName);
        SaveState();
        return true;
    }
    return CGameWindow::messageHandle(message);
}

// ---- masks on leaving -------------------------------------------------------------------------

void CHiddenObjectGame::ResolvePrerequisiteMasks() {
    std::vector<hxCPrerequisteInventoryMaskObject*> done;
    for (size_t i = objects->rangeBegin; i < objects->rangeEnd && i < objects->objects.size(); ++i) {
        auto* mask = dynamic_cast<hxCPrerequisteInventoryMaskObject*>(objects->objects[i]);
        if (mask == nullptr || mask->found) continue;
        const bool fxRunning = mask->fxSprite && !mask->fxSprite->doneGet();
        const bool animRunning = !fxRunning && mask->animSprite && mask->animSprite->animatingGet();
        if (fxRunning || animRunning) done.push_back(mask);
    }
    // Completing erases from the list: the walk ends first.
    for (hxCPrerequisteInventoryMaskObject* mask : done)
        mask->complete();
}

// ---- rebuild ----------------------------------------------------------------------------------

void CHiddenObjectGame::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    if (renderer == nullptr) return;
    // Inside a frame the rebuild runs at once; outside one only when a
    // frame can begin (a lost device keeps the request for later).
    if (!renderer->drawingGet()) {
        // Only a trial whether a frame can begin; it is ended at once. When it fails,
        // rebuildRequested stays set and the rebuild can be tried again.
        if (!renderer->drawBegin()) return;
        renderer->drawEnd();
    }
    // The fades point at objects that LoadScene() is about to replace.
    FoundFadesClear();
    // The queued pop-up items follow their new objects by name.
    std::vector<hxStr> queuedNames;
    if (inventoryPopup)
        for (hxCInventoryObject* item : inventoryPopup->queue)
            queuedNames.push_back(item->name);
    // Emptied before loading for the same reason: only the names outlive the old objects. A name
    // with no inventory object after loading is dropped from the queue.
    if (inventoryPopup) inventoryPopup->queue.clear();
    LoadScene(false, false, false);
    if (inventoryPopup)
        for (const hxStr& name : queuedNames)
            if (auto* item = dynamic_cast<hxCInventoryObject*>(objects->objectFindByName(name)))
                inventoryPopup->queue.push_back(item);
    RefreshItemList();
    rebuildRequested = false;
}

// ---- cursors ----------------------------------------------------------------------------------

void CHiddenObjectGame::ChooseCursor(const hxPoint& point) {
    // Goes from the strongest reason to the weakest: the pop-up window, a held item, the GUI under
    // the pointer, then the scene objects. The first that applies sets the cursor and ends the
    // search.
    CHiddenObjectGameGUI* gui = GuiGet();
    if (gui == nullptr || !gui->cursorManager) return;
    hxCCursorManager& cursors = *gui->cursorManager;
    if (ScreenChild(kPopUpWindow) != nullptr) {
        gui->CursorNormal();
        return;
    }
    if (gui->inventory && gui->inventory->heldItemGet() != nullptr) {
        cursors.cursorSet(hxCCursorManager::kKindHold, hxCCursorManager::kDirectionNone);
        return;
    }
    if (gui->ContainsPoint(point)) {
        gui->CursorNormal();
        return;
    }
    const bool tutorialShowing = tutorial && tutorial->isStepShowing();
    // Kept across the whole walk, because CursorForObject() sets it at the tutorial spot and reads
    // it for the objects after that.
    bool tutorialPassed = false;
    // Walks from the end of the list to its start and stops at the first object that settles the
    // cursor.
    for (auto it = objects->objects.rbegin(); it != objects->objects.rend(); ++it)
        if (CursorForObject(*it, point, tutorialShowing, tutorialPassed)) return;
    gui->CursorNormal();
}

// Returns true when the search is over, false when the next object should be asked. The kinds are
// tested in order and the first match counts, so moving a test can change the cursor of an object
// that fits several.
bool CHiddenObjectGame::CursorForObject(hxCPickableObject* object, const hxPoint& point, bool tutorialShowing,
                                        bool& tutorialPassed) {
    if (!object->hitTest(point, kHitAlphaThreshold)) return false;
    if (tutorialShowing && !tutorialPassed) {
        // Everything above the shown step's spot is passed over, the spot too.
        if (dynamic_cast<hxCTutorialObject*>(object) != nullptr) tutorialPassed = true;
        return false;
    }
    CHiddenObjectGameGUI* gui = GuiGet();
    // No cursor can be set without a manager, so true ends the walk at once.
    if (gui == nullptr || !gui->cursorManager) return true;
    hxCCursorManager& cursors = *gui->cursorManager;
    auto set = [&](int32_t kind, int32_t direction) {
        cursors.cursorSet(kind, direction);
        return true;
    };
    if (dynamic_cast<hxCTrickOrTreatObject*>(object) != nullptr)
        return set(hxCCursorManager::kKindTrickOrTreat, hxCNavigationObject::kNone);
    if (auto* entrance = dynamic_cast<hxCActionObject*>(object)) {
        // An entrance that leads back shows the south arrow; one that leads in shows the
        // investigate cursor.
        if (entrance->leadsBackGet()) return set(hxCCursorManager::kKindNavigation, hxCNavigationObject::kSouth);
        return set(hxCCursorManager::kKindInvestigate, hxCNavigationObject::kNone);
    }
    // In a sub-scene with a list these objects do not get the collect cursor here and go on to the
    // tests below.
    if ((dynamic_cast<hxCInventoryObject*>(object) != nullptr ||
         dynamic_cast<hxCKeyObject*>(object) != nullptr) &&
        !objects->subSceneHasList)
        return set(hxCCursorManager::kKindCollect, hxCNavigationObject::kNone);
    if (dynamic_cast<hxCMessageObject*>(object) != nullptr ||
        dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) != nullptr)
        return set(hxCCursorManager::kKindInfo, hxCNavigationObject::kNone);
    if (auto* arrow = dynamic_cast<hxCNavigationObject*>(object))
        return set(hxCCursorManager::kKindNavigation, arrow->direction);
    // An object of no special kind still ends the walk, so it covers what lies under it and the
    // pointer stays plain.
    gui->CursorNormal();
    return true;
}

// Gives back the same pointer if the class check passes, otherwise null; a null window is allowed.
hxCWindowQF* CHiddenObjectGame::CastToWindowQF(hxCWindowQF* window) {
    return window != nullptr && window->isKindOf(hxCWindowQF::GetClassId()) ? window : nullptr;
}
