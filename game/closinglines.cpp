#include "game/closinglines.h"

#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/settings.h"

#include <memory>

using namespace ZB50;

namespace {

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

} // namespace

CClosingLines::~CClosingLines() = default;

void CClosingLines::postChildrenInitHandle(hxIWindowStyle&) {
    CSettings* settings = game::GetGameSettings();
    const TString lines = settings != nullptr ? settings->GetClosingLines() : TString();
    if (lines.IsEmpty()) {
        Finish();
        return;
    }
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
