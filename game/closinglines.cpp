#include "game/closinglines.h"

#include "engine/graphics/image.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/newinventoryshow.h"
#include "game/settings.h"
#include "helix/hxcimageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiplatform.h"
#include "helix/hxiwindow.h"
#include "helix/hxiwindowmanager.h"

#include <memory>

using namespace ZB50;

namespace {

constexpr uint32_t kTickMs = 16;
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;
constexpr const char* kDialogueName = "Dialogue";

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
    if (backdrop != nullptr && factory != nullptr && !picture.IsEmpty()) {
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
