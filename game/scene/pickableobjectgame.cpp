#include "game/scene/pickableobjectgame.h"

#include "engine/graphics/image.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/ui/screen.h"
#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "game/gamesettings.h"
#include "game/scene/actionobject.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/randomitempool.h"
#include "game/scene/sceneloader.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxcimageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowstyle.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {
// The scene root is a carrier of the objects' sprites on a blank texture.
constexpr int32_t kSceneRootTextureSide = 2;
constexpr int32_t kSceneWidth = 1024;
constexpr int32_t kSceneHeight = 768;
constexpr uint32_t kSceneWindowFlag = 0x1000;
// Acts named in the style's next-level keys: "ACT1NextLev" to "ACT19NextLev".
constexpr int32_t kLastNextLevelAct = 19;
constexpr uint32_t kSecondaryButton = 1;
constexpr int32_t kActNameDigitsFrom = 3;
constexpr char kCoordsFile[] = "coords.txt";
constexpr char kSplitFolder[] = "split/";
constexpr char kFindFolder[] = "find/";
constexpr char kAssetsFolder[] = "assets/";
constexpr char kCombinedNameKey[] = "combinedName";
constexpr char kFirstAct[] = "ACT1";
constexpr char kCutSceneKey[] = "cutScene";
constexpr int32_t kSecondCutSceneKey = 2;
// The crazy cursor: while it shows, every click is a miss.
// A new tutorial manager may show its first step at once.
constexpr int32_t kTutorialStepDelayMs = 3000;

// The leading decimal number of the text from position at (white space
// skipped, a sign allowed); 0 without one, clamped to 32 bits.
int32_t LeadingNumber(const std::string& text, size_t at = 0) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value <= INT32_MAX) value = value * 10 + (text[at] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(negative ? -value : value);
}

std::string Std(const hxStr& text) {
    return std::string(text.c_str());
}

ZB50::TWindow* ScreenWindowFind(const char* name) {
    ZB50::TWindowManager* manager = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = manager != nullptr ? manager->GetRootWindow() : nullptr;
    return root != nullptr ? root->FindChild(name, ZB50::kAnyDepth) : nullptr;
}

// The platform's task list, run in every frame's update.
ZB50::TTaskList* UpdateTaskList() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TUiPlatform* platform = windows != nullptr ? windows->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetTaskList() : nullptr;
}

TUserProgress* ProgressGet() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? &settings->GetUserProgress() : nullptr;
}

// Runs a step inside a 2D block, closing it only when this opened it.
template <class Step> void In2d(Step step) {
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    step();
    if (opened) renderer->end2d();
}
} // namespace

// ---- the scene-state text's pieces ------------------------------------------------

namespace scenestate {

hxStr SectionAdd(const hxStr& old, const hxStr& act, const hxStr& key) {
    const hxStr block = hxStr(" ") + act + "  " + key + " " + kActEnd + " " + kRunEnd;
    if (old.IsEmpty()) return hxStr(kSectionStart) + block;
    const int32_t at = StateTokenFind(old, act);
    const int32_t blockEnd = at < 0 ? -1 : old.Find(kActEnd, 0, at);
    if (at < 0 || blockEnd < 0) {
        const int32_t runEnd = old.Find(kRunEnd);
        return (runEnd < 0 ? old : hxStr(old.Mid(0, runEnd))) + block;
    }
    if (StateTokenFind(old.Mid(at, blockEnd - at), key) >= 0) return old;
    // The new key goes after the block's keys, before its " subScenesActEnd ".
    hxStr section = old;
    section.Insert(blockEnd - 1, hxStr("  ") + key);
    return section;
}

hxStr SectionGet(const hxStr& text) {
    const int32_t start = text.Find(kSectionStart);
    if (start < 0) return hxStr();
    const int32_t end = text.Find(kRunEnd, 0, start);
    if (end < 0) return hxStr();
    return text.Mid(start, end + hxStr(kRunEnd).Length() - start);
}

bool SectionHas(const hxStr& section, const hxStr& act, const hxStr& key, bool& actFound) {
    const int32_t at = act.IsEmpty() ? -1 : StateTokenFind(section, act);
    actFound = at >= 0;
    if (!actFound) return false;
    const int32_t end = section.Find(kActEnd, 0, at);
    return StateTokenFind(section.Mid(at, end < 0 ? -1 : end - at), key) >= 0;
}

int32_t ActNumberFromText(const hxStr& text, bool& reactivate) {
    reactivate = false;
    std::string prefix = Std(text);
    const size_t section = prefix.find(kSectionStart);
    if (section != std::string::npos) prefix.erase(section == 0 ? 0 : section - 1);
    if (!prefix.empty() && (prefix[0] == 'c' || prefix[0] == 'h')) {
        reactivate = prefix[0] == 'h';
        const int32_t finished = LeadingNumber(prefix, 1);
        return finished == INT32_MAX ? finished : finished + 1;
    }
    return LeadingNumber(prefix);
}

int32_t ActNumberGet(const hxStr& act) {
    const std::string text = Std(act);
    const size_t digit = text.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : LeadingNumber(text, digit);
}

} // namespace scenestate

// ---- the texture listener -----------------------------------------------------------

bool CPickableObjectGame::CTextureListener::IsReady(int) {
    return true;
}

bool CPickableObjectGame::CTextureListener::Run() {
    scene->rebuildRequested = true;
    scene->RebuildScene();
    if (scene->tutorial) scene->tutorial->stepsRefresh();
    return true;
}

// ---- the state saver ----------------------------------------------------------------------

bool CPickableObjectGame::CStateSaver::IsReady(int phase) {
    return phase == ZB50::kPhaseUpdate;
}

bool CPickableObjectGame::CStateSaver::Run() {
    scene->StateSaveIfDue();
    return true;
}

// ---- construction -----------------------------------------------------------------------

CPickableObjectGame::CPickableObjectGame()
    : objects(std::make_unique<hxCSceneObjectManager>(this)),
      randomPool(std::make_unique<hxCRandomItemPool>()) {
    if (hxIEngineFactory* factory = hxEngineFactoryGet())
        sceneRoot = factory->spriteFromTextureCreate(
            factory->textureCreate(kSceneRootTextureSide, kSceneRootTextureSide), 0);
}

CPickableObjectGame::~CPickableObjectGame() {
    randomPool.reset();
    tutorial.reset();
    // Leaving the level opens its journal page; a scene built behind closing
    // lines was never entered.
    if (journalPage != 0 && !backdrop)
        if (TSettings* settings = game::GetGameSettings()) settings->UnlockJournalPage(journalPage);
    objects->spritesDetach(sceneRoot);
    objects.reset();
    TextureListenerRemove();
    StateSaverRemove();
    CommitsRelease();
}

void CPickableObjectGame::CommitsHold() {
    if (mCommitsHeld) return;
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr || !settings->GetPrefsDB()) return;
    settings->GetPrefsDB()->commitsHold();
    mCommitsHeld = true;
}

void CPickableObjectGame::CommitsRelease() {
    if (!mCommitsHeld) return;
    mCommitsHeld = false;
    TSettings* settings = game::GetGameSettings();
    if (settings != nullptr && settings->GetPrefsDB()) settings->GetPrefsDB()->commitsRelease();
}

void CPickableObjectGame::StateSaverRemove() {
    if (!mStateSaver) return;
    // The list hands the task back; this window owns it.
    if (ZB50::TTaskList* tasks = UpdateTaskList()) tasks->Remove(mStateSaver.get());
    mStateSaver.reset();
}

void CPickableObjectGame::TextureListenerRemove() {
    if (!textureListener) return;
    // The platform's list hands the task back; this window owns it.
    if (ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance())
        platform->RemoveDeviceResetTask(textureListener.get());
    textureListener.reset();
}

// ---- overridable operations -----------------------------------------------------------

bool CPickableObjectGame::IsDialogueOpen() {
    if (ZB50::KindCast<CConversationWindow>(ScreenWindowFind("Dialogue")) != nullptr) return true;
    // An open hint dialogue closes and lets the click through.
    if (CHiddenObjectGameGUI* gui = FindHiddenGui())
        if (gui->CloseHintDialogue()) return false;
    return ScreenWindowFind("inventoryPopUp") != nullptr;
}

bool CPickableObjectGame::IsBusy() {
    return false;
}

bool CPickableObjectGame::PartDone() {
    return false;
}

void CPickableObjectGame::DrawOverlays() {}
hxStr CPickableObjectGame::DuePopUpsGet() {
    return hxStr();
}
void CPickableObjectGame::SaveExtraState(hxStr&) {}
void CPickableObjectGame::LoadExtraState(const hxStr&) {}
void CPickableObjectGame::EnterSubScene(int32_t) {}

void CPickableObjectGame::RebuildScene() {
    LoadScene(false, false, false);
    rebuildRequested = false;
}

bool CPickableObjectGame::OnSecondaryClick() {
    return false;
}

void CPickableObjectGame::OnObjectReleased(hxCPickableObject*, const hxPoint&) {}
void CPickableObjectGame::OnReleasedNowhere() {}
void CPickableObjectGame::OnObjectFound(hxCPickableObject*, const hxPoint&) {}
void CPickableObjectGame::OnMissedClick(const hxPoint&) {}

bool CPickableObjectGame::PickAt(const hxPoint& point) {
    // Picking needs the hidden-object GUI; mini-games pick themselves.
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    if (gui == nullptr) return false;
    hxCGUIInventory* bar = gui->inventory.get();
    hxCInventoryObject* held = bar != nullptr ? bar->heldItemGet() : nullptr;
    const bool keep = held != nullptr && held->keep;
    if (gui->mouseDownHandle(point)) return true;
    hxCPickableObject* object = FindObjectAt(point);
    if (object == nullptr) return false;
    const bool takesItems = dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) != nullptr ||
                            dynamic_cast<hxCActionObject*>(object) != nullptr;
    if (held != nullptr && !takesItems) return false;
    if (object->TryFind(point)) {
        objects->EraseObject(object);
        OnObjectFound(object, point);
    } else if (held != nullptr && dynamic_cast<hxCActionObject*>(object) == nullptr && bar != nullptr) {
        // A mask that did not take the item: a kept item stays on the cursor.
        if (keep)
            bar->heldItemUse(object, point);
        else
            bar->heldItemRelease(object, point, false);
    }
    return true;
}

bool CPickableObjectGame::ReleaseAt(const hxPoint& point) {
    if (hxCPickableObject* object = FindObjectAt(point)) {
        OnObjectReleased(object, point);
        return true;
    }
    OnReleasedNowhere();
    return false;
}

// ---- hooks --------------------------------------------------------------------------------

void CPickableObjectGame::initHandle(hxIWindowStyle& style) {
    CGameWindow::initHandle(style);
    TSettings* settings = game::GetGameSettings();
    const TSettings::ClosingPlace* place = settings != nullptr ? settings->backdropPlace : nullptr;
    SceneFileSet(style);
    ReadJournalPageUnlock(style);
    objects->forcedEmptySceneRead(style);
    randomPending = !HasSavedSubScene();
    ReadNextLevels(style);
    SelectAct(style);
    if (backdrop && place != nullptr && place->level == levelName) {
        // The act that ended, not the one its saved state goes on to.
        act = place->act;
        reactivatePlainItems = false;
        nextLevelName = style.stringGet(ZB50::TString::Format("%sNextLev", act.c_str()));
    }
    ReadRandomObjectCount(style);
    TextureListenerRemove();
    textureListener = std::make_unique<CTextureListener>(this);
    if (ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance())
        platform->AddDeviceResetTask(textureListener.get());
    StateSaverRemove();
    if (ZB50::TTaskList* tasks = hogSceneGet() && !backdrop ? UpdateTaskList() : nullptr) {
        mStateSaver = std::make_unique<CStateSaver>(this);
        tasks->Add(mStateSaver.get());
    }
}

void CPickableObjectGame::postChildrenInitHandle(hxIWindowStyle& style) {
    CGameWindow::postChildrenInitHandle(style);
    ReadSceneLayers();
    objects->styleRead(style);
    LoadState();
    const TSettings* settings = backdrop ? game::GetGameSettings() : nullptr;
    ShowSubScene(settings != nullptr && settings->backdropPlace != nullptr ? settings->backdropPlace->subScene : 0);
    sizeSet(kSceneWidth, kSceneHeight);
    flagsSet(flagsGet() | kSceneWindowFlag);
    mouseTrackingSet(!backdrop);
    // Its drawer and HUD show what the player carried and collected, as
    // when play begins.
    if (backdrop) {
        // The act's finds keep their struck words, as at the act's end: the
        // store takes them out of play once the act is done.
        for (size_t i = objects->rangeBegin; i < objects->rangeEnd && i < objects->objects.size(); ++i)
            if (hxCPickableObject* object = objects->objects[i];
                object->isPlainGet() && object->found && object->inActGet(act))
                object->active = true;
        objects->subSceneListUpdate(act);
        UpdateObjects();
        RefreshGui();
    }
}

void CPickableObjectGame::drawHandle() {
    if (sceneRoot) In2d([this] { sceneRoot->draw(); });
    In2d([this] { objects->objectsUpdate(); });
    CGameWindow::drawHandle();
    In2d([this] { objects->objectsPostDraw(); });
    if (rebuildRequested) {
        RebuildScene();
        if (tutorial) tutorial->stepsRefresh();
    }
}

bool CPickableObjectGame::timerHandle() {
    if (!levelCompleting && tutorial) tutorial->update();
    return CGameWindow::timerHandle();
}

bool CPickableObjectGame::mouseDownHandle(const hxPoint& point) {
    // The second delivery of one press changes nothing: the first one
    // already picked or missed, and answered false.
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    const uint32_t serial = windows != nullptr ? windows->GetEventSerial() : 0;
    if (serial != 0) {
        if (serial == mPressSerial) return false;
        mPressSerial = serial;
    }
    if (beginPending || IsDialogueOpen()) return false;
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    // The scene tracks the mouse and so hears every click first: one on the
    // tutorial's sheet is left to the sheet's button.
    if (gui != nullptr && gui->TutorialDialogueContains(ClientToScreen(point))) return false;
    hxCGUIInventory* bar = gui != nullptr ? gui->inventory.get() : nullptr;
    const bool crazy =
        gui != nullptr && gui->cursorManager && gui->cursorManager->kind == hxCCursorManager::kKindCrazy;
    bool miss = true;
    if (!crazy) {
        if (gui != nullptr && gui->ContainsPoint(point)) return false;
        if (PickAt(point)) {
            StampHintTimer();
            // What the click did (a find, an item used on its target, one
            // taken) is stored at once, before its animation plays: a kill
            // a moment later keeps it. The find that ends an act stores
            // where play goes on with it.
            ClickStore();
            return true;
        }
        // With an item held, a click on an object that takes none is no miss.
        miss = bar == nullptr || bar->heldItemGet() == nullptr || FindObjectAt(point) == nullptr;
    }
    if (miss) OnMissedClick(point);
    if (bar != nullptr && bar->heldItemGet() != nullptr) {
        bar->heldItemRelease(nullptr, point, false);
        return true;
    }
    return false;
}

bool CPickableObjectGame::mouseUpHandle(const hxPoint& point) {
    if (ZB50::KindCast<CConversationWindow>(ScreenWindowFind("Dialogue")) != nullptr) return false;
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    if (gui != nullptr && gui->TutorialDialogueContains(ClientToScreen(point))) return false;
    if (gui != nullptr && gui->cursorManager && gui->cursorManager->kind != hxCCursorManager::kKindCrazy &&
        gui->ContainsPoint(point))
        return false;
    if (!ReleaseAt(point)) return false;
    ClickStore();
    return true;
}

bool CPickableObjectGame::mouseButtonHandle(const hxPoint&, uint32_t payload) {
    return payload == kSecondaryButton ? OnSecondaryClick() : false;
}

bool CPickableObjectGame::keyDownHandle(uint32_t) {
    return false;
}

// ---- level flow ----------------------------------------------------------------------------

void CPickableObjectGame::RefreshScene() {
    SaveAndRefreshGui();
    ShowSubScene(objects->currentSubScene);
}

void CPickableObjectGame::CompleteLevel() {
    CConversationWindow* dialogue = GetDialogueWindow();
    if (dialogue == nullptr) {
        CGameWindow::CompleteLevel();
        return;
    }
    dialogue->Begin(ClosingLinesName(), new FncLevelComplete(this));
}

ZB50::TString CPickableObjectGame::ClosingLinesName() {
    return act == hxStr(kFirstAct) ? levelName
                                   : ZB50::TString::Format("%s-%s", levelName.c_str(), act.c_str());
}

bool CPickableObjectGame::BeginLevel() {
    if (!actVisited) {
        if (CConversationWindow* dialogue = GetDialogueWindow()) {
            const hxStr name = act == hxStr(kFirstAct)
                                   ? ZB50::TString::Format("%s-pre", levelName.c_str())
                                   : ZB50::TString::Format("%s-%s-pre", levelName.c_str(), act.c_str());
            dialogue->Begin(name, new FncLevelBegin(this, CConversationWindow::HasLines(name)));
            // The dialogue's end begins the level.
            if (objects->currentSubScene == 0 && !levelRestarted) return false;
        }
    }
    FncLevelBegin(this, false)();
    beginPending = false;
    if (!levelRestarted) StartFade(true, false);
    return true;
}

void CPickableObjectGame::PlayCutScene(hxIWindowStyle& style) {
    hxStr value = style.stringGet(kCutSceneKey);
    for (int32_t n = kSecondCutSceneKey; !value.IsEmpty(); ++n) {
        const int32_t dash = value.FindChar('-');
        if (dash < 0)
            cutScenes.push_back(value);
        else if (ActSuffixMatches(value))
            cutScenes.push_back(value.Mid(0, dash));
        value = style.stringGet(ZB50::TString::Format("%s%d", kCutSceneKey, n));
    }
}

void CPickableObjectGame::UpdateObjects() {
    TSettings* settings = game::GetGameSettings();
    if (settings != nullptr) {
        settings->SyncUserProgress();
        // No item is on its way to the bar while the objects are set up: one
        // found but neither carried nor used goes to the bar with the rest.
        for (hxCPickableObject* object : objects->objects)
            if (auto* item = dynamic_cast<hxCInventoryObject*>(object))
                item->barRepair(settings->GetUserProgress());
        settings->GetUserProgress().ForEachItem([this](const hxStr& key, const hxStr& value, bool keep) {
            ApplyCombinedNames(keep, key, value);
        });
    }
    objects->inventoryRefresh();
}

// ---- loading ----------------------------------------------------------------------------------

void CPickableObjectGame::SceneFileSet(hxIWindowStyle& style) {
    sceneFile = style.stringGet("PSDFile");
    if (!sceneFile.IsEmpty() || levelName.IsEmpty()) return;
    const int32_t slash = levelName.FindChar('/');
    if (slash < 0)
        sceneFile = hxStr(kFindFolder) + levelName + "/" + levelName + ".psd";
    else
        sceneFile = hxStr(kFindFolder) + levelName + levelName.Mid(slash, -1) + ".psd";
}

hxStr CPickableObjectGame::SplitFolderGet() const {
    const int32_t slash = sceneFile.FindChar('/', ZB50::kFindReverse);
    return (slash < 0 ? hxStr() : sceneFile.Mid(0, slash + 1)) + kSplitFolder;
}

void CPickableObjectGame::ReadSceneLayers() {
    objects->currentSubScene = 0;
    if (sceneFile.IsEmpty()) return;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIFile> file = factory != nullptr ? factory->fileCreate() : nullptr;
    if (!file) return;
    const hxStr folder = SplitFolderGet();
    if (file->open(ZB50::TString::Format("%s%s", folder.c_str(), kCoordsFile), 0)) {
        const std::vector<SplitLayerRecord> records = ParseCoordsFile(*file);
        // Every layer image is queued with the loader first, so decoding
        // runs on while the objects are made; each layer then takes its
        // texture from the cache.
        std::vector<std::shared_ptr<hxITexture>> queued;
        queued.reserve(records.size());
        for (const SplitLayerRecord& record : records)
            queued.push_back(factory->textureLoad(folder + record.name));
        SplitLayerLoader loader{0, this, act, folder};
        for (const SplitLayerRecord& record : records)
            LoadSplitLayer(record, loader);
        return;
    }
    const hxStr path = ZB50::TString::Format("%s%s", kAssetsFolder, sceneFile.c_str());
    std::shared_ptr<hxIFile> psd = factory->fileCreate();
    if (!psd || !psd->open(path, 0)) {
        ZB50::LogLine(ZB50::TString::Format("ERROR: scene file \"%s\" not found", path.c_str()));
        return;
    }
    const int32_t size = psd->sizeGet();
    std::string bytes(size > 0 ? size_t(size) : 0, '\0');
    const int32_t got = bytes.empty() ? 0 : psd->read(bytes.data(), size);
    bytes.resize(got > 0 ? size_t(got) : 0);
    ImageLayerLoader loader{0, this, act};
    LoadPsdLayers(bytes, loader, path);
}

void CPickableObjectGame::LoadScene(bool withPositions, bool force, bool byPlace) {
    hxCSceneObjectManager::TObjectList old;
    objects->objectsTakeAll(old, sceneRoot);
    // The pool points at the old objects: never let it outlive them.
    randomPool->clear();
    const bool actEmpty = objects->actEmpty;
    const bool subSceneHasList = objects->subSceneHasList;
    const int32_t currentSubScene = objects->currentSubScene;
    ReadSceneLayers();
    objects->currentSubScene = currentSubScene;
    objects->subSceneRangeCompute();
    objects->stateCopyFrom(old, byPlace, withPositions);
    if (randomPending) {
        randomPool = std::make_unique<hxCRandomItemPool>();
        FillRandomPool();
        randomPending = false;
    }
    AttachLayers(force);
    objects->restoredInventoryCopy(old);
    for (hxCPickableObject* object : old)
        delete object;
    objects->actEmpty = actEmpty;
    objects->subSceneHasList = subSceneHasList;
}

void CPickableObjectGame::ReadJournalPageUnlock(hxIWindowStyle& style) {
    journalPage = LeadingNumber(Std(style.stringGet("journalPageUnlock")));
}

void CPickableObjectGame::ReadNextLevels(hxIWindowStyle& style) {
    for (int32_t n = 1; n <= kLastNextLevelAct; ++n) {
        const hxStr value = style.stringGet(ZB50::TString::Format("%s%dNextLev", scenestate::kActPrefix, n));
        if (!value.IsEmpty()) nextLevelByAct[n] = value;
    }
}

void CPickableObjectGame::ReadRandomObjectCount(hxIWindowStyle& style) {
    randomObjectCount = style.intGet("randomObjectCount");
    if (randomObjectCount == 0)
        randomObjectCount = style.intGet(ZB50::TString::Format("randomObjectCount%s", act.c_str()));
}

// ---- acts and sub-scenes -----------------------------------------------------------------------

void CPickableObjectGame::ShowSubScene(int32_t n) {
    objects->currentSubScene = n;
    shownSubScene = n;
    randomPending = !HasSavedSubScene();
    ApplyAct();
    FillRandomPool();
    AttachLayers(false);
    // The list is drawn: a rebuild (a device reset) keeps it and its found
    // items instead of drawing again from a pool without them.
    randomPending = false;
    EnterSubScene(n);
    // The old manager goes first: it stores the user's tutorial mode, which
    // the new one reads.
    const bool hadTutorial = tutorial != nullptr;
    const bool wasActive = hadTutorial && tutorial->active;
    tutorial.reset();
    tutorial = std::make_unique<hxCTutorialManager>(this);
    if (hxIPlatform* platform = hxPlatformGet())
        tutorial->stepTime = int32_t(platform->timeGet()) - kTutorialStepDelayMs;
    if (hadTutorial) tutorial->activeSet(wasActive);
}

void CPickableObjectGame::SwitchSubScene(int32_t n) {
    if (IsBusy()) return;
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    hxCInventoryObject* held = gui != nullptr && gui->inventory ? gui->inventory->heldItemGet() : nullptr;
    const hxStr heldName = held != nullptr ? held->name : hxStr();
    SaveAndRefreshGui();
    CPickableObjectGame::UpdateObjects();
    ShowSubScene(n);
    // A held item stays held across the change.
    if (!heldName.IsEmpty())
        if (CHiddenObjectGameGUI* after = FindHiddenGui(); after != nullptr && after->inventory)
            after->inventory->itemSelect(heldName);
}

void CPickableObjectGame::SaveAndRefreshGui() {
    SaveState();
    SelectActFromSavedState();
    if (CHiddenObjectGameGUI* gui = FindHiddenGui()) {
        if (gui->inventory) gui->inventory->clear();
        if (gui->wordList) gui->wordList->clear();
    }
    LoadState();
}

void CPickableObjectGame::ApplyAct() {
    objects->subSceneRangeCompute();
    objects->actApply(act);
    objects->entrancesCollect();
    if (hogSceneGet()) {
        for (size_t i = objects->rangeBegin; i < objects->rangeEnd && i < objects->objects.size(); ++i)
            SubSceneExclude(objects->listSubScenes, objects->entranceSubScenes, objects->objects[i]);
        objects->navigationRefresh();
    }
    const bool remaining = objects->firstRemainingFind(this, false) != nullptr;
    objects->subSceneListUpdate(act);
    objects->actEmpty = !objects->subSceneHasList && !remaining;
    if (reactivatePlainItems) {
        objects->plainItemsReactivate(act);
        reactivatePlainItems = false;
    }
}

void CPickableObjectGame::AttachLayers(bool force) {
    objects->sceneObjectsRefresh();
    ApplyLayeredEffects(ZB50::TString::Format("sub%d", objects->currentSubScene), act);
    objects->spritesDetach(sceneRoot);
    // The main scene's background is drawn by the image window below.
    ZB50::TWindow* self = engineWindowGet();
    if (auto* image = dynamic_cast<ZB50::TImage*>(self != nullptr ? self->GetParent() : nullptr)) {
        hxCImageQF view(image);
        objects->backgroundShow(view);
    }
    const int32_t n = objects->currentSubScene;
    const size_t start = objects->subSceneStart(n);
    // A close-up's own background goes on first: the sprites draw in the
    // order they were added, and it must not cover its items.
    if (n != 0 && start < objects->objects.size()) objects->objects[start]->layerAttach(sceneRoot, true, act);
    objects->rangeSpritesSet(sceneRoot, n != 0);
    const uint16_t fixed = objects->rangeAttach(start + 1, act, sceneRoot, force);
    if (objects->subSceneHasList && randomPending) randomPool->groupsPick(randomObjectCount - fixed);
}

ZB50::TTexturePtr CPickableObjectGame::HolderTexture() {
    ZB50::TWindow* self = engineWindowGet();
    auto* image = dynamic_cast<ZB50::TImage*>(self != nullptr ? self->GetParent() : nullptr);
    return image != nullptr && image->IsShown() ? image->GetTexture() : ZB50::TTexturePtr();
}

void CPickableObjectGame::FillRandomPool() {
    if (!hogSceneGet() || !objects->subSceneHasList || !randomPending) return;
    randomPool->poolFill(objects->objects.begin() + std::ptrdiff_t(objects->rangeBegin),
                         objects->objects.begin() + std::ptrdiff_t(objects->rangeEnd));
}

void CPickableObjectGame::SelectActFromSavedState() {
    reactivatePlainItems = false;
    TUserProgress* progress = ProgressGet();
    hxStr text;
    if (progress == nullptr || !progress->FindSceneState(levelName, text)) return;
    bool reactivate = false;
    const int32_t n = scenestate::ActNumberFromText(text, reactivate);
    reactivatePlainItems = reactivate;
    act = ZB50::TString::Format("%s%d", scenestate::kActPrefix, n);
    const auto next = nextLevelByAct.find(n);
    nextLevelName = next != nextLevelByAct.end() ? next->second : hxStr();
}

void CPickableObjectGame::SelectAct(hxIWindowStyle& style) {
    SelectActFromSavedState();
    if (TSettings* settings = game::GetGameSettings()) {
        const hxStr settingsAct = settings->CurrentAct();
        if (!settingsAct.IsEmpty() && scenestate::ActNumberGet(settingsAct) > scenestate::ActNumberGet(act)) {
            act = settingsAct;
            reactivatePlainItems = true;
        }
    }
    nextLevelName = style.stringGet(ZB50::TString::Format("%sNextLev", act.c_str()));
}

bool CPickableObjectGame::ActSuffixMatches(const hxStr& text) const {
    const int32_t dash = text.FindChar('-');
    return dash >= 0 && text.Mid(dash + 1, -1) == act;
}

int32_t CPickableObjectGame::ActDistance(const hxStr& name) const {
    std::string part = Std(name);
    const size_t dash = part.find('-');
    part = dash == std::string::npos ? std::string() : part.substr(dash + 1);
    part = part.substr(0, part.find('-'));
    const std::string own = Std(act);
    const int32_t theirs =
        part.size() > size_t(kActNameDigitsFrom) ? LeadingNumber(part, kActNameDigitsFrom) : 0;
    const int32_t ours = own.size() > size_t(kActNameDigitsFrom) ? LeadingNumber(own, kActNameDigitsFrom) : 0;
    return theirs - ours;
}

// ---- the saved state text ------------------------------------------------------------------------

bool CPickableObjectGame::ActDone() {
    // A close-up's list done leaves the act open while the room's own list
    // has finds left (the room is played on).
    return !objects->actEmpty && objects->firstRemainingFind(this, true) == nullptr &&
           !(objects->currentSubScene != 0 && objects->mainListRemains(act));
}

hxStr CPickableObjectGame::StatePrefix() {
    if (act.IsEmpty()) return "1 ";
    const int32_t digit = act.FindFirstOf("0123456789");
    const hxStr number = digit < 0 ? hxStr() : act.Mid(digit, -1);
    if (!ActDone()) return number + " ";
    return hxStr(objects->subSceneHasList ? "c" : "h") + number + " ";
}

hxStr CPickableObjectGame::StateTextMake(const hxStr& oldSection) {
    hxStr text = StatePrefix();
    text += scenestate::SectionAdd(oldSection, act, SubSceneKey());
    objects->stateWrite(text);
    SaveExtraState(text);
    return text;
}

void CPickableObjectGame::SaveState() {
    if (backdrop) return;
    const hxStr old = SavedStateGet();
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr) return;
    settings->ReloadProgressMaps();
    const hxStr text = StateTextMake(old);
    settings->GetUserProgress().SceneStates()[levelName] = text;
    settings->StoreSceneState();
    // The save's commit, with whatever others asked for while it was held.
    CommitsRelease();
}

void CPickableObjectGame::StateChanged() {
    if (!hogSceneGet()) return;
    CommitsHold();
    if (mStateDirty) return;
    mStateDirty = true;
    hxIPlatform* platform = hxPlatformGet();
    mStateDirtySince = platform != nullptr ? platform->timeGet() : 0;
}

void CPickableObjectGame::StateSaveIfDue() {
    if (!mStateDirty || levelCompleting) return;
    hxIPlatform* platform = hxPlatformGet();
    if (platform == nullptr || platform->timeGet() - mStateDirtySince < kStateSaveDelayMs) return;
    // A done act's completion starts from the draw hook, which does not run
    // under an opaque window: its last find is stored from here as well.
    StoreNow(ActDone());
}

void CPickableObjectGame::StoreNow(bool actEnds) {
    mStateDirty = false;
    if (backdrop) return;
    const bool leaves = actEnds && !nextLevelName.IsEmpty();
    if (!hogSceneGet()) {
        if (actEnds) ClosingLinesPend(false);
        ClosingSceneStore(actEnds);
        if (leaves)
            WriteNextLevelProgress(nextLevelName);
        else if (TSettings* settings = actEnds ? game::GetGameSettings() : nullptr)
            settings->GetPrefsDB()->commit();
        return;
    }
    // Everything the save writes (the score table it may set up first
    // included) goes into its one commit.
    CommitsHold();
    // The next level goes into the scene save's commit, not one of its own:
    // a kill between two commits would continue a level whose act is done.
    // So does the journal's page that leaving the level opens.
    if (TUserProgress* progress = leaves ? ProgressGet() : nullptr) progress->SetCurrentLevel(nextLevelName);
    if (leaves && journalPage != 0)
        if (TSettings* settings = game::GetGameSettings()) settings->UnlockJournalPage(journalPage);
    if (actEnds) ClosingLinesPend(false);
    ClosingSceneStore(actEnds);
    PlayStateSave();
    CommitsRelease();
}

// A Continue after a kill shows the act's closing lines over this scene or
// puzzle, after the pop-ups its last finds brought.
void CPickableObjectGame::ClosingSceneStore(bool actEnds) {
    if (actEnds) ClosingPlaceStore(objects->backgroundPictureGet(), act, shownSubScene, DuePopUpsGet());
}

void CPickableObjectGame::ClickStore() {
    if (!hogSceneGet()) return;
    // A click that completed nothing (a miss, a press the panel took, the
    // release after a find) stores nothing: only a changed state is written.
    if (!mStateDirty) {
        TUserProgress* progress = ProgressGet();
        hxStr stored;
        if (progress != nullptr && progress->FindSceneState(levelName, stored) &&
            StateTextMake(scenestate::SectionGet(stored)) == stored)
            return;
    }
    StoreNow(ActDone());
}

void CPickableObjectGame::LevelEndStore() {
    StoreNow(true);
}

void CPickableObjectGame::LinesReadStore() {
    if (levelCompleting || !hogSceneGet()) return;
    // The scene's state alone (its act and close-up visited, the close-ups'
    // lines played), in one commit.
    CommitsHold();
    SaveState();
}

void CPickableObjectGame::PlayStateSave() {
    SaveState();
}

void CPickableObjectGame::LoadState() {
    if (!hogSceneGet()) return;
    TUserProgress* progress = ProgressGet();
    hxStr text;
    if (progress == nullptr || !progress->FindSceneState(levelName, text)) return;
    LoadExtraState(text);
    text = RenamedObjectsApply(text);
    objects->stateRead(text);
}

hxStr CPickableObjectGame::SavedStateGet() const {
    TUserProgress* progress = ProgressGet();
    hxStr text;
    if (progress == nullptr || !progress->FindSceneState(levelName, text)) return hxStr();
    return scenestate::SectionGet(text);
}

bool CPickableObjectGame::HasSavedSubScene() {
    return scenestate::SectionHas(SavedStateGet(), act, SubSceneKey(), actVisited);
}

hxStr CPickableObjectGame::SubSceneKey() const {
    const hxStr key = ZB50::TString::Format("%d,", objects->currentSubScene);
    const int32_t digit = key.FindFirstOf("0123456789");
    return digit <= 0 ? key : hxStr(key.Mid(digit, -1));
}

void CPickableObjectGame::ApplyCombinedNames(bool keep, const hxStr& key, const hxStr& value) {
    if (key.Find(kCombinedNameKey) >= 0) return;
    if (hxCPickableObject* object = objects->objectFindByName(value)) {
        // The item is back in the bar under the entry's icon.
        if (auto* item = dynamic_cast<hxCInventoryObject*>(object)) item->barRestore(key);
        return;
    }
    objects->objectAppend(new hxCRestoredInventoryObject(value, this, keep, key));
    objects->subSceneRangeCompute();
}

// ---- picking ------------------------------------------------------------------------------------

hxCPickableObject* CPickableObjectGame::FindObjectAt(const hxPoint& point) {
    if (levelCompleting) return nullptr;
    for (auto it = objects->objects.rbegin(); it != objects->objects.rend(); ++it) {
        hxCPickableObject* object = *it;
        if (dynamic_cast<hxCSceneObject*>(object) || dynamic_cast<hxCTutorialObject*>(object)) continue;
        if (!objects->inPlayGet(object)) continue;
        if (object->hitTest(point, kPickAlphaThreshold)) return object;
    }
    return nullptr;
}

void CPickableObjectGame::DetachObject(hxCPickableObject* object) {
    if (!object->sprite) return;
    if (sceneRoot) sceneRoot->childRemove(object->sprite);
    object->attached = false;
}

// A wait already over stays over: the button is lit, and a restart shows the
// meter full. A wait still running begins again, stored with the find's own
// commit.
void CPickableObjectGame::StampHintTimer() {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr || !timer->hintTimer) return;
    CHintTimer& wait = *timer->hintTimer;
    const uint32_t now = hxPlatformGet()->timeGet();
    if (now - wait.start > static_cast<uint32_t>(wait.interval)) return;
    wait.start = now;
    wait.StoreAt(now, false);
}
