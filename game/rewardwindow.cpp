#include "game/rewardwindow.h"

hxCRewardWindow::~hxCRewardWindow() {
    delete continuation;
}

void hxCRewardWindow::StartLevelComplete(const ZB50::TString& text, CConversationWindow::FncContinue* next) {
    levelText = text;
    CConversationWindow::FncContinue* previous = continuation;
    continuation = next;
    delete previous;
}
