#include "game/conversationwindow.h"

CConversationWindow::~CConversationWindow() {
    delete continuation;
}

void CConversationWindow::Begin(const ZB50::TString& name, FncContinue* next) {
    conversationName = name;
    lineNumber = 0;
    FncContinue* previous = continuation;
    continuation = next;
    delete previous;
    conversationAdvance();
}

void CConversationWindow::conversationAdvance() {
    ++lineNumber;
}
