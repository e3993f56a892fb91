#include "game/closinglines.h"

#include "engine/graphics/image.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowspider.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/newinventoryshow.h"
#include "game/scene/gamewindow.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcimageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxiplatform.h"
#include "helix/hxiwindow.h"
#include "helix/hxiwindowmanager.h"

#include <memory>
#include <vector>

using namespace ZB50;

namespace {

constexpr uint32_t kTickMs = 16;
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;
constexpr const char* kDialogueName = "Dialogue";
constexpr const char* kTitleName = "title";

class FncLinesRead : public CConversationWindow::FncContinue {
public:
    explicit FncLinesRead(CClosingLines* window) : mWindow(window), mAlive(window->GetAliveToken()) {}
    void operator()() override {
        if (!mAlive.expired()) mWindow->Finish();
    }

private:
    CClosingLines* mWindow;
    std::weak_ptr<const void> mAlive;
};

// The dialogue's panel waits out of sight while the pop-ups show.
void DialogueShow(TModalWindow* modal, bool shown) {
    TWindow* dialogue = modal != nullptr ? modal->FindChild(kDialogueName, kAnyDepth) : nullptr;
    if (dialogue == nullptr) return;
    const uint32_t flags = dialogue->GetFlags();
    dialogue->SetFlags(shown ? flags | kWindowVisible : flags & ~kWindowVisible);
}

// Level scripts only: the place is read from the store.
constexpr const char* kLevelScriptFolder = "scripts/levels/";
constexpr const char* kLevelScriptExtension = ".lua";
constexpr size_t kLevelNameMax = 64;

// Drawn as it is, never answering a key: its buttons are no dialog's
// default or cancel button.
class NoDialogButtons : public TWindowSpider {
public:
    bool Visit(TWindow* window) override {
        window->SetFlags(window->GetFlags() & ~(kWindowDefaultButton | kWindowCancelButton));
        window->Walk(this, false);
        return true;
    }
};

// The scene built again in the place.
class FindBackdrop : public TWindowSpider {
public:
    bool Visit(TWindow* window) override {
        if (auto* game = KindCast<CGameWindow>(window); game != nullptr && game->backdrop) found = game;
        if (found == nullptr) window->Walk(this, false);
        return found == nullptr;
    }
    CGameWindow* found = nullptr;
};

bool IsLevelScript(const TString& name) {
    const std::string text = name.c_str();
    const std::string folder = kLevelScriptFolder, extension = kLevelScriptExtension;
    return text.size() > folder.size() + extension.size() && text.compare(0, folder.size(), folder) == 0 &&
           text.compare(text.size() - extension.size(), extension.size(), extension) == 0 &&
           text.find("..") == std::string::npos;
}

// An earlier version kept no place for a puzzle's act end: the puzzle's
// level script is named as its closing lines are.
bool EarlierPuzzlePlace(const TString& lines, CSettings::ClosingPlace& place) {
    const std::string name = lines.c_str();
    if (name.empty() || name.size() > kLevelNameMax ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return false;
    const TString script = FormatTyped("%s%s%s", kLevelScriptFolder, lines, kLevelScriptExtension);
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIFile> file = factory != nullptr ? factory->fileCreate() : nullptr;
    if (!file || !file->open(script, 0)) return false;
    place = {script, lines, CGameWindow::kDefaultAct, 0, {}};
    return true;
}

uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

} // namespace

CClosingLines::~CClosingLines() {
    CNewInventoryShow::CloseBinding().Remove(this);
}

void CClosingLines::postChildrenInitHandle(hxIWindowStyle&) {
    CSettings* settings = game::GetGameSettings();
    const TString lines = settings != nullptr ? settings->GetClosingLines() : TString();
    if (lines.IsEmpty()) {
        Finish();
        return;
    }
    const TString picture = settings->GetClosingScene();
    TModalWindow* modal = GetModalParent();
    auto* backdrop = modal != nullptr ? KindCast<TImage>(modal->FindChild(kScenePictureName, kAnyDepth)) : nullptr;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (BuildScene(modal)) {
        if (backdrop != nullptr) backdrop->SetFlags(backdrop->GetFlags() & ~(kWindowOpaque | kWindowVisible));
    } else if (backdrop != nullptr && factory != nullptr && !picture.IsEmpty()) {
        hxCImageQF view(backdrop);
        view.textureSet(factory->textureLoad(picture), 1.0f);
        view.alphaSet(kSceneDim);
    } else if (backdrop != nullptr) {
        // No picture stored (an act ended by an earlier version): the empty
        // image draws nothing, and as an opaque cover it would keep the
        // curtain beneath from being drawn.
        backdrop->SetFlags(backdrop->GetFlags() & ~kWindowOpaque);
    }
    const std::string due = settings->GetClosingPopUps().c_str();
    for (size_t at = 0; at < due.size();) {
        const size_t end = due.find('\n', at);
        const std::string line = due.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find('\t') != std::string::npos) popUps.emplace_back(line.c_str());
        at = end == std::string::npos ? due.size() : end + 1;
    }
    if (popUps.empty()) {
        BeginLines();
        return;
    }
    // Shown once: a kill while they show goes on to the lines.
    settings->ClosingPopUpsShown();
    CNewInventoryShow::CloseBinding().Add(this, &CClosingLines::PopUpClose);
    DialogueShow(modal, false);
    ShowNextPopUp();
    SetTimer(kTickMs, 1);
}

bool CClosingLines::BuildScene(TModalWindow* modal) {
    CSettings* settings = game::GetGameSettings();
    TWindow* place = modal != nullptr ? modal->FindChild(kScenePlaceName, kAnyDepth) : nullptr;
    hxIWindowManager* windows = hxWindowManagerGet();
    if (settings == nullptr || place == nullptr || windows == nullptr) return false;
    CSettings::ClosingPlace stored;
    const bool kept = settings->GetClosingPlace(stored);
    // Only a store that kept no place at all is an earlier version's; a
    // damaged one falls back to the picture.
    if (!kept && (settings->HasClosingPlace() || !EarlierPuzzlePlace(settings->GetClosingLines(), stored)))
        return false;
    if (!IsLevelScript(stored.script)) {
        LogLine(FormatTyped("Warning: the closing lines' scene \"%s\" is no level script; not built", stored.script));
        return false;
    }
    settings->backdropPlace = &stored;
    windows->scriptFileRun(std::make_shared<hxCWindowQF>(place), stored.script);
    settings->backdropPlace = nullptr;
    FindBackdrop found;
    place->Walk(&found, false);
    CGameWindow* level = found.found;
    auto* scene = KindCast<CPickableObjectGame>(level);
    const bool hiddenObjects = scene != nullptr && scene->hogSceneGet();
    // The level the place names, whose act closes with these lines, with
    // the close-up it names (a puzzle has none); anything else is not the
    // level they close. A place guessed for an earlier version's store
    // stands for a puzzle only.
    const bool fits =
        level != nullptr && level->levelName == stored.level &&
        level->ClosingLinesName() == settings->GetClosingLines() &&
        (hiddenObjects ? kept && scene->objects &&
                             (stored.subScene == 0 ||
                              scene->objects->subSceneStart(stored.subScene) < scene->objects->objects.size())
                       : stored.subScene == 0);
    if (!fits) {
        if (kept)
            LogLine(FormatTyped("Warning: the closing lines' scene \"%s\" (%s, %s, close-up %d) is not the one they "
                                "close; not built",
                                stored.script, stored.level, stored.act, stored.subScene));
        place->SetFlags(place->GetFlags() & ~kWindowVisible);
        if (TWindowManager* manager = TWindowManager::GetInstance())
            for (TWindow* child : std::vector<TWindow*>(place->GetChildren().begin(), place->GetChildren().end()))
                manager->SafeDestroyWindow(child);
        return false;
    }
    level->BackdropBoardShow(stored.board);
    // The level's music plays behind the lines, as it does without the kill.
    if (hxCAudioManagerQF* audio = hxAudioManagerGet(); audio != nullptr && !level->music.IsEmpty())
        audio->musicPlay(level->music);
    // The level's title shows as play begins, which it never does here.
    if (TWindow* title = place->FindChild(kTitleName, kAnyDepth))
        title->SetFlags(title->GetFlags() & ~kWindowVisible);
    NoDialogButtons spider;
    place->Walk(&spider, false);
    return true;
}

void CClosingLines::ShowNextPopUp() {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    hxIWindowManager* windows = hxWindowManagerGet();
    TModalWindow* modal = GetModalParent();
    if (factory == nullptr || windows == nullptr || modal == nullptr) return;
    if (!popUp) {
        std::shared_ptr<hxIWindow> window = factory->windowCreate();
        if (!window) return;
        windows->luaStringRun(window, CNewInventoryShow::kPopupScript);
        window->sizeSet(kScreenWidth, kScreenHeight);
        hxCWindowQF(modal).childAdopt(window);
        popUp = std::make_shared<hxCWindowQF>(window->engineWindowGet());
    }
    const std::string line = popUps.front().c_str();
    popUps.erase(popUps.begin());
    const size_t tab = line.find('\t');
    const hxStr icon = line.substr(0, tab).c_str();
    const TString name = line.substr(tab + 1).c_str();
    CNewInventoryShow::Fill(popUp->childGet("description"), popUp->childGet("image"), popUp->childGet("frame"), icon,
                            CNewInventoryShow::ItemDescription(name));
    mShownAt = Now();
    mCloseRequested = false;
}

bool CClosingLines::timerHandle() {
    if (!popUp) return true;
    if (!mCloseRequested && Now() - mShownAt < CNewInventoryShow::kItemShowMs) return true;
    if (!popUps.empty()) {
        ShowNextPopUp();
        return true;
    }
    if (popUp->engineWindowGet() != nullptr) {
        if (std::shared_ptr<hxCWindowQF> parent = popUp->parentGet()) parent->childOrphan(popUp);
        if (hxIWindowManager* windows = hxWindowManagerGet()) windows->windowDestroy(popUp);
    }
    popUp.reset();
    CNewInventoryShow::CloseBinding().Remove(this);
    DialogueShow(GetModalParent(), true);
    BeginLines();
    return true;
}

void CClosingLines::PopUpClose() {
    mCloseRequested = true;
}

void CClosingLines::BeginLines() {
    // The scene built again is dimmed behind the lines as the reward screen
    // before them leaves it.
    TModalWindow* modal = GetModalParent();
    if (TWindow* place = modal != nullptr ? modal->FindChild(kScenePlaceName, kAnyDepth) : nullptr) {
        FindBackdrop spider;
        place->Walk(&spider, false);
        if (spider.found != nullptr) spider.found->ClosingLinesDim();
    }
    CSettings* settings = game::GetGameSettings();
    const TString lines = settings != nullptr ? settings->GetClosingLines() : TString();
    // Without a dialogue window the starter runs the continuation itself.
    StartConversation(GetModalParent(), lines, new FncLinesRead(this));
}

void CClosingLines::Finish() {
    if (CSettings* settings = game::GetGameSettings()) settings->ClosingLinesRead();
    TWindowManager* windows = TWindowManager::GetInstance();
    TModalWindow* modal = GetModalParent();
    if (windows != nullptr && modal != nullptr && !windows->IsPendingDestroy(modal))
        windows->PostMessage(new TMessage(kCloseWindow, modal->GetDebugId(), modal));
}
