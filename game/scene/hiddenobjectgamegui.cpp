/*
 * Runs the panel that accompanies a hidden-object scene: item words or inventory bar, panel art,
 * decorations, cursor and the hint and tutorial dialogues. postChildrenInitHandle builds the
 * sprite layers and helpers from the window style, and SceneSet then ties the panel to a scene,
 * which CursorManagerCreate needs. Pointer moves are stored in the bar before they reach the held
 * item, the cursor and the rollover. Drawing is split in two, with the bar and art in drawHandle
 * and the scene's overlays, decorations and cursor in postDrawHandle. The scene pointer is
 * borrowed and may be null, so the code tests it before use.
 */
#include "game/scene/hiddenobjectgamegui.h"

#include "engine/platform/format.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/gamestrings.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guirollover.h"
#include "game/scene/guiinventorybar.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>

using namespace ZB50;

namespace {

constexpr char kHiddenGuiName[] = "HiddenGUI";
constexpr char kCloseGlobal[] = "hintDialogueclose";
constexpr char kBackgroundImage[] = "guiBg";
constexpr char kPopUpWindow[] = "inventoryPopUp";
constexpr char kDialogueWindow[] = "Dialogue";
constexpr char kHintDialogue[] = "hintDialogue";
constexpr char kTutorialDialogue[] = "tutorialDialogue";
constexpr char kSceneWindow[] = "hiddenObjectGame";
constexpr char kDescription[] = "description";
constexpr char kAnimTexKey[] = "animTex";
constexpr char kParticleKey[] = "particle";
// With a prefix of "animTex" and n = 0 this makes the style key "animTex0"; its position keys are
// then "animTex0X" and "animTex0Y".
constexpr char kNumberedKey[] = "%s%d";
// EntryText cuts an item's display name here, so the mark and whatever follows it stay off the
// word list.
constexpr char kRequirementMark[] = "-req-";
constexpr float kPanelDepth = 1.0f;

// One binding, built on first use, serves every panel instance. postChildrenInitHandle adds the
// panel with CloseTutorialDialogue as its handler, and the destructor must remove it so that no
// call reaches a dead panel.
TLiveInstanceBinding& CloseBinding() {
    static TLiveInstanceBinding binding(kCloseGlobal);
    return binding;
}

// Searches the tree from the root window at any depth. Null means no window manager, no root or no
// such window, and callers treat the three alike.
TWindow* ScreenChild(const char* name) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? root->FindChild(name, kAnyDepth) : nullptr;
}

// Looks under the top modal window first, because dialogues are hosted there. With no modal up the
// search falls back to the root, but a modal that lacks the child ends the search with null.
TWindow* TopModalChild(const char* name) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr;
    if (top == nullptr && windows != nullptr) top = windows->GetRootWindow();
    return top != nullptr ? top->FindChild(name, kAnyDepth) : nullptr;
}

// Takes the window out of its parent and destroys it after the event.
bool DestroyLater(TWindow* window) {
    if (window == nullptr) return false;
    // The result tells whether there was a window to close, which CloseHintDialogue hands on to
    // its caller.
    hxIWindowManager* windows = hxWindowManagerGet();
    auto view = std::make_shared<hxCWindowQF>(window);
    if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
    if (windows != nullptr) windows->windowDestroy(view);
    return true;
}

// Looks the panel up again on each call instead of keeping a pointer, so the finder gives null
// once no panel is on screen. The inventory returned still belongs to the panel.
hxCGUIInventory* InventoryOfScreenGui() {
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    return gui != nullptr ? gui->inventory.get() : nullptr;
}

// Runs a step inside a 2D block, closing it only when this opened it.
template <class Step> void In2d(Step step) {
    // The step runs even when begin2d gives false or there is no renderer. A block opened further
    // out is left for its opener to end.
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    step();
    if (opened) renderer->end2d();
}

} // namespace

CHiddenObjectGameGUI* FindHiddenGui() {
    return KindCast<CHiddenObjectGameGUI>(ScreenChild(kHiddenGuiName));
}

CHiddenObjectGameGUI::CHiddenObjectGameGUI() = default;

CHiddenObjectGameGUI::~CHiddenObjectGameGUI() {
    // Unbinding comes first, so the script global can't call into a panel that is being taken
    // down.
    CloseBinding().Remove(this);
    // The scene may already be linked to another panel, and that newer link must survive this
    // one's end.
    if (scene != nullptr && scene->linkedGui == this) scene->linkedGui = nullptr;
    // The helpers built with this panel's pointer are released here by hand, while the panel's
    // other members still exist. The inventory is emptied first but destroyed last, after the bar
    // and the cursor manager.
    if (inventory) inventory->clear();
    wordList.reset();
    inventoryBar.reset();
    cursorManager.reset();
    inventory.reset();
}

// ---- hooks ------------------------------------------------------------------------------

void CHiddenObjectGameGUI::postChildrenInitHandle(hxIWindowStyle& style) {
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
    CloseBinding().Add(this, &CHiddenObjectGameGUI::CloseTutorialDialogue);
    // A function is registered rather than this panel's inventory, so the finder follows whichever
    // panel is on screen at the time of the call.
    hxCGUIInventory::finderSet(&InventoryOfScreenGui);

    hxIEngineFactory* factory = hxEngineFactoryGet();
    // The bar and the inventory share inventoryLayer, so it must exist before either is built.
    // Decorations have a layer of their own because they are drawn later, over the scene's
    // overlays.
    inventoryLayer = factory->spriteCreate();
    decorationLayer = factory->spriteCreate();
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    std::shared_ptr<hxIClock> clock = task ? task->clockGet() : nullptr;
    // These sprites go into the lights list and not into the layer, so LightsOn has to follow to
    // make them show. The particles go straight into the layer and aren't switched by LightsOn and
    // LightsOff.
    DecorationsAnimTex(style, &lights, decorationLayer, clock);
    DecorationsParticle(style, decorationLayer, clock);
    LightsOn();
    inventoryBar = std::make_unique<hxCGUIInventoryBar>(inventoryLayer, this);

    // A style value of 0 keeps the member's present value. All three are read before the word list
    // is built, since its constructor takes width and stride.
    if (const int32_t value = style.intGet("stride")) stride = value;
    if (const int32_t value = style.intGet("width")) width = value;
    if (const int32_t value = style.intGet("fontPointSize")) fontPointSize = value;
    // Drops the old list before the new one is constructed; assignment alone would have both alive
    // for a moment.
    wordList.reset();
    wordList = std::make_unique<hxCGUITextBoxList>(hxPoint(kWordListX, kWordListY), width, stride);

    inventory = std::make_unique<hxCGUIInventory>(inventoryLayer, this);
    // Has to be created before BackgroundCopy, which gives up without this layer.
    panelLayer = factory->spriteCreate();
    if (panelLayer) panelLayer->posSet(hxV3d(0.0f, 0.0f, kPanelDepth));
    BackgroundCopy();
}

// Takes the texture of the parent's "guiBg" child and shows it through a sprite of the panel's
// own. That lets drawHandle place the art over the bar and lets ContainsPoint test its pixels.
void CHiddenObjectGameGUI::BackgroundCopy() {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> found = parent ? parent->childGet(kBackgroundImage) : nullptr;
    std::shared_ptr<hxIImage> image = found ? found->hxImageFromWindow() : nullptr;
    std::shared_ptr<hxITexture> texture = image ? image->textureGet() : nullptr;
    // Without the image there is no panel art: only the bar takes the pointer.
    if (!texture || !panelLayer) return;
    background = hxEngineFactoryGet()->spriteFromTextureCreate(texture, 0);
    if (!background) return;
    const hxPoint topLeft = found->posGet();
    // The window position is a top-left corner while the sprite is placed by its centre, so half
    // the texture size is added. An image at (10, 500) of 200 by 100 puts the sprite at (110,
    // 550).
    background->posSet(hxV3d(float(topLeft.x) + float(texture->widthGet()) * 0.5f,
                             float(topLeft.y) + float(texture->heightGet()) * 0.5f, kPanelDepth));
    panelLayer->childAdd(background);
    // The original is hidden only now that the copy is in the layer; each early return above
    // leaves it showing. The other flags are kept.
    image->flagsSet(image->flagsGet() & ~kVisibleFlag);
}

bool CHiddenObjectGameGUI::timerHandle() {
    // The cursor manager is absent until CursorManagerCreate has run with a scene set.
    if (cursorManager) {
        cursorManager->resetRequestHandle();
        cursorManager->missDecay();
        cursorManager->crazyWarningUpdate();
    }
    if (inventoryBar) inventoryBar->update();
    return true;
}

void CHiddenObjectGameGUI::drawHandle() {
    In2d([this] {
        // In list mode only the bar's plain panel is drawn, so the contents of inventoryLayer stay
        // out of sight. The panel art goes over either one.
        if (listMode) {
            if (inventoryBar && inventoryBar->plainPanel) inventoryBar->plainPanel->draw();
        } else if (inventoryLayer) {
            inventoryLayer->draw();
        }
        if (panelLayer) panelLayer->draw();
    });
}

void CHiddenObjectGameGUI::postDrawHandle() {
    In2d([this] {
        // Later draws cover earlier ones: the scene's overlays, then its tutorial, then the
        // decorations.
        if (scene != nullptr) {
            scene->DrawOverlays();
            if (scene->tutorial) scene->tutorial->draw();
        }
        if (decorationLayer) decorationLayer->draw();
    });
    // The cursor and the rollover are drawn after the block above, so they lie over everything in
    // it, with the rollover on top.
    if (cursorManager) cursorManager->draw();
    if (inventory && inventory->rollover) inventory->rollover->draw();
}

bool CHiddenObjectGameGUI::mouseDownHandle(const hxPoint& point) {
    // An open inventory pop-up keeps presses away from the bar.
    if (InventoryPopUpOpen()) return false;
    if (!PointerOnBar()) return false;
    if (!inventory) return false;
    if (inventory->clickHandle(point)) return true;
    // A press on the bar that the inventory doesn't take lets go of the held item, yet is still
    // reported as unhandled.
    inventory->heldItemRelease(nullptr, point, true);
    return false;
}

// ---- pointer ------------------------------------------------------------------------------

bool CHiddenObjectGameGUI::PointerOnBar() {
    // No point is passed in: the bar has the position that PointerMove last stored, so a move must
    // be delivered before a press is judged.
    return inventoryBar && inventoryBar->pointerOnPanel();
}

bool CHiddenObjectGameGUI::ContainsPoint(const hxPoint& point) {
    // The test uses the art's alpha, so see-through parts of the panel don't count as panel. The
    // bar is asked as well, because it takes the pointer even without any art.
    if (background && background->hitTest(point, kHitAlphaThreshold)) return true;
    return PointerOnBar();
}

void CHiddenObjectGameGUI::PointerMove(const hxPoint& point) {
    // Must come before the PointerOnBar test at the end, which would otherwise judge the previous
    // position.
    if (inventoryBar) inventoryBar->pointer = point;
    const bool held = inventory && inventory->heldItemGet() != nullptr;
    // While a conversation is on screen the cursor is the plain one, and the held item neither
    // moves nor changes visibility.
    if (KindCast<CConversationWindow>(ScreenChild(kDialogueWindow)) != nullptr) {
        CursorNormal();
    } else {
        // A held item is shown once: its icon in the slot is hidden while the held sprite follows
        // the pointer.
        if (hxCGUIInventorySlot* slot = inventory ? inventory->heldSlotGet() : nullptr) {
            if (slot->iconSprite) slot->iconSprite->visibleSet(false);
            if (slot->heldSprite) {
                slot->heldSprite->visibleSet(true);
                slot->heldSprite->posSet(hxV3d(float(point.x), float(point.y), 1.0f));
            }
        }
        // The crazy cursor is left alone here; ChooseCursor would replace it on the next move.
        if (cursorManager && cursorManager->kind != hxCCursorManager::kKindCrazy && scene != nullptr) scene->ChooseCursor(point);
    }
    // Rollovers belong to the inventory bar, so list mode has none, and a held item suppresses
    // them too.
    if (listMode || held) return;
    if (PointerOnBar() && inventory) inventory->rolloverUpdate(point);
}

void CHiddenObjectGameGUI::CursorManagerCreate() {
    // Does nothing before SceneSet has given a scene. A second call replaces the manager and with
    // it the cursor state.
    if (scene != nullptr) cursorManager = std::make_unique<hxCCursorManager>(scene);
}

void CHiddenObjectGameGUI::CursorNormal() {
    if (cursorManager) cursorManager->cursorSet(hxCCursorManager::kKindDefault, hxCCursorManager::kDirectionNone);
}

void CHiddenObjectGameGUI::SceneSet(CHiddenObjectGame* newScene) {
    // Both sides keep the link, so whichever dies first clears the other's.
    if (scene != nullptr && scene->linkedGui == this) scene->linkedGui = nullptr;
    // The old scene is unlinked before this line because its pointer is lost here. Passing null
    // just detaches the panel.
    scene = newScene;
    if (scene != nullptr) scene->linkedGui = this;
    // The manager keeps its own scene pointer, which would otherwise go on naming the old scene.
    if (cursorManager) cursorManager->scene = newScene;
}

// ---- the item list ------------------------------------------------------------------------

std::vector<CHiddenObjectGameGUI::SItemEntry> CHiddenObjectGameGUI::ItemEntriesGet() const {
    // Builds one entry per distinct display name, in order of first appearance, with the number
    // still to find. Without a scene the list is empty.
    std::vector<SItemEntry> entries;
    if (scene == nullptr) return entries;
    // The list of the sub-scene on screen: other sub-scenes' items are not
    // to be found here.
    const hxCSceneObjectManager& list = *scene->objects;
    // The range is half open, and the second test stops the loop should rangeEnd lie beyond the
    // list.
    for (size_t i = list.rangeBegin; i < list.rangeEnd && i < list.objects.size(); ++i) {
        hxCPickableObject* object = list.objects[i];
        // A found item of the scene's own keeps its word, struck: a scene
        // taken up again from the store has put it in the drawer, which
        // gives it an icon and takes it out of play, but the player found
        // it here.
        const bool foundItem = object->found && dynamic_cast<hxCInventoryObject*>(object) != nullptr &&
                               dynamic_cast<hxCRestoredInventoryObject*>(object) == nullptr;
        // A found item of the scene passes even when it is off the list or inactive; anything else
        // must be both listed and active. The act test below applies to both kinds.
        if (!foundItem && (!object->inListGet() || !object->active)) continue;
        if (!object->inActGet(scene->act)) continue;
        const hxStr text = object->displayNameGet();
        // Found objects add nothing to the count but still create the entry. Three objects named
        // "Key" with the first one found give 0, then 1, then 2; once all are found the count
        // stays 0 and the word is struck.
        auto same =
            std::find_if(entries.begin(), entries.end(), [&](const SItemEntry& e) { return e.text == text; });
        if (same == entries.end())
            entries.push_back({text, object->found ? 0u : 1u});
        else if (!object->found)
            ++same->count;
    }
    return entries;
}

void CHiddenObjectGameGUI::UpdateItemList(bool collectionMode) {
    // Outside list mode the words aren't shown, so nothing is computed.
    if (!listMode || !wordList) return;
    const std::vector<SItemEntry> entries = ItemEntriesGet();
    std::shared_ptr<hxCWindowQF> self = std::make_shared<hxCWindowQF>(static_cast<TWindow*>(this));
    if (collectionMode) {
        // No entry at all reads as nothing left.
        wordList->singleTextSet(ItemText(entries.empty() ? 0 : entries.back().count), self, fontPointSize);
    } else {
        // The entry's index is its row in the list, and a count of 0 marks the word as struck.
        for (size_t i = 0; i < entries.size(); ++i)
            wordList->entrySet(EntryText(entries[i]), self, int32_t(i), fontPointSize, entries[i].count == 0);
    }
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
}

hxStr CHiddenObjectGameGUI::EntryText(const SItemEntry& entry) {
    // A count of 1 or 0 shows the bare name, while "Key" with 2 left reads "Key (2)". A name such
    // as "Key-req-map" with 1 left reads "Key". Entries are merged by full name, so names that
    // differ only after the mark keep separate rows.
    hxStr text =
        entry.count > 1 ? hxStr(FormatTyped("%s (%d)", entry.text, int32_t(entry.count))) : entry.text;
    const int32_t mark = text.Find(kRequirementMark);
    return mark < 0 ? text : hxStr(text.Mid(0, mark));
}

hxStr CHiddenObjectGameGUI::ItemText(uint32_t count) const {
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    if (!strings) return hxStr();
    // The level name picks the strings: for "Attic" with 3 left the word comes from
    // "levelAtticItemPlural" and reads as the number and the plural. Counts of 0 and 1 use
    // "levelAtticItem" without a number. The Pre and Post strings enclose it.
    const hxStr base = hxStr("level") + (scene != nullptr ? scene->levelName : hxStr());
    const hxStr word =
        count <= 1 ? hxStr(FormatTyped(" %s ", strings->stringGet(base + "Item")))
                   : hxStr(FormatTyped(" %d %s ", int32_t(count), strings->stringGet(base + "ItemPlural")));
    return strings->stringGet(base + "Pre") + word + strings->stringGet(base + "Post");
}

// ---- dialogues ----------------------------------------------------------------------------

bool CHiddenObjectGameGUI::InventoryPopUpOpen() {
    // The window's presence is enough; it counts as open even while not shown.
    return ScreenChild(kPopUpWindow) != nullptr;
}

bool CHiddenObjectGameGUI::CloseHintDialogue() {
    return DestroyLater(TopModalChild(kHintDialogue));
}

void CHiddenObjectGameGUI::CloseTutorialDialogue() {
    DestroyLater(TopModalChild(kTutorialDialogue));
}

bool CHiddenObjectGameGUI::TutorialDialogueContains(const TPoint& screenPoint) {
    TWindow* dialogue = TopModalChild(kTutorialDialogue);
    // A dialogue that exists but is hidden holds no clicks.
    if (dialogue == nullptr || !dialogue->IsShown()) return false;
    // The dialogue's own window spans the screen and lets the scene be
    // played around its sheet; only the windows on it hold clicks.
    TWindow* hit = dialogue->FindWindowAt(dialogue->ScreenToClient(screenPoint), kAnyDepth);
    // The dialogue itself as the hit means a bare area, and null means no window at that point;
    // both leave the click to the scene.
    return hit != nullptr && hit != dialogue;
}

// The window gets its position and size before the script runs, so the script fills a window
// already sized. It comes back without a parent, and the caller must have it adopted to show it.
std::shared_ptr<hxIWindow> CHiddenObjectGameGUI::DialogueScriptLoad(const hxStr& script) {
    std::shared_ptr<hxIWindow> window = hxEngineFactoryGet()->windowCreate();
    if (!window) return window;
    window->posSet(0, 0);
    window->sizeSet(kDialogueWidth, kDialogueHeight);
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->scriptFileRun(window, script);
    return window;
}

void CHiddenObjectGameGUI::TutorialTextShow(const hxStr& text) {
    std::shared_ptr<hxIWindow> window = DialogueScriptLoad(kTutorialDialogueScript);
    if (!window) return;
    // The scene window's sheet host is preferred. A window of another kind, or none, leaves host
    // null and leads to the fallback.
    auto* sceneWindow = KindCast<CGameWindow>(TopModalChild(kSceneWindow));
    TWindow* host = sceneWindow != nullptr ? sceneWindow->SheetHost() : nullptr;
    if (host == nullptr) {
        // Without the scene window the dialogue goes to the screen.
        TWindowManager* windows = TWindowManager::GetInstance();
        host = windows != nullptr ? windows->GetRootWindow() : nullptr;
    }
    if (host == nullptr) return;
    hxCWindowQF(host).childAdopt(window);
    auto* view = dynamic_cast<hxCWindowQF*>(window.get());
    // The script is expected to supply a "description" text window. If it is lacking, the dialogue
    // still appears, with only what the script put there.
    std::shared_ptr<hxCWindowQF> description = view != nullptr ? view->childGet(kDescription) : nullptr;
    std::shared_ptr<hxIText> textWindow = description ? description->hxTextFromWindow() : nullptr;
    if (textWindow && textWindow->engineWindowGet() != nullptr) textWindow->textSet(text);
}

bool CHiddenObjectGameGUI::InventoryItemUse(const hxStr& name) {
    // False also covers a panel that has no inventory yet.
    return inventory && inventory->itemUse(name);
}

// ---- decorations --------------------------------------------------------------------------

void CHiddenObjectGameGUI::DecorationsAnimTex(hxIWindowStyle& style,
                                              std::vector<std::shared_ptr<hxIAnimatedSprite>>* list,
                                              const std::shared_ptr<hxISprite>& layer,
                                              const std::shared_ptr<hxIClock>& clock) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    // Reads animTex0, animTex1 and so on until the first empty name, so the numbers must have no
    // gap: with animTex0 and animTex2 only the first is loaded. A sprite that can't be created is
    // skipped without ending the run.
    for (int32_t n = 0;; ++n) {
        const hxStr key = TString::Format(kNumberedKey, kAnimTexKey, n);
        const hxStr name = style.stringGet(key);
        if (name.IsEmpty()) break;
        std::shared_ptr<hxIAnimatedSprite> sprite = factory->animatedSpriteCreate(0);
        if (!sprite) continue;
        sprite->textureSet(factory->animatedTextureCreate(name));
        sprite->posSet(hxV3d(float(style.intGet(TString::Format("%sX", key.c_str()))),
                             float(style.intGet(TString::Format("%sY", key.c_str()))), kPanelDepth));
        sprite->clockSet(clock);
        // A given list takes the sprite in place of the layer, leaving the caller to add it;
        // without a list the layer gets it at once.
        sprite->animationPlay();
        if (list != nullptr)
            list->push_back(sprite);
        else if (layer)
            layer->childAdd(sprite);
    }
}

void CHiddenObjectGameGUI::DecorationsParticle(hxIWindowStyle& style, const std::shared_ptr<hxISprite>& layer,
                                               const std::shared_ptr<hxIClock>& clock) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    // Numbered like the animated textures, so here too the first empty name ends the loop.
    for (int32_t n = 0;; ++n) {
        const hxStr key = TString::Format(kNumberedKey, kParticleKey, n);
        const hxStr name = style.stringGet(key);
        if (name.IsEmpty()) break;
        std::shared_ptr<hxIFxSprite> sprite = factory->fxSpriteCreate(name, 0, hxPoint(0, 0));
        if (!sprite) continue;
        // The effect runs on the clock passed in, the same one the animated textures use.
        if (std::shared_ptr<hxIFxAnimTask> task = sprite->animTaskGet()) task->start(clock);
        sprite->posSet(hxV3d(float(style.intGet(TString::Format("%sX", key.c_str()))),
                             float(style.intGet(TString::Format("%sY", key.c_str()))), kPanelDepth));
        if (layer) layer->childAdd(sprite);
    }
}

void CHiddenObjectGameGUI::LightsOn() {
    if (!decorationLayer) return;
    // The lights list keeps its own reference to each sprite, so those taken out by LightsOff live
    // on and can be added again here.
    for (const std::shared_ptr<hxIAnimatedSprite>& light : lights)
        decorationLayer->childAdd(light);
}

void CHiddenObjectGameGUI::LightsOff() {
    if (!decorationLayer) return;
    for (const std::shared_ptr<hxIAnimatedSprite>& light : lights)
        decorationLayer->childRemove(light);
}
