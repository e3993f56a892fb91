#pragma once

// The reward screen (child "rewardScreen" of the screen, made by
// "fx/welldone/congratsDialogue.lua"): presents the finished level and then
// ends it through the continuation it was handed.
//
// This is the part the level flow relies on; the presentation comes with the
// reward screen's own work.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "game/conversationwindow.h"
#include "helix/hxcwindowqf.h"

class hxCRewardWindow : public hxCWindowQF {
    ZB_WINDOW_CLASS(hxCRewardWindow, hxCWindowQF)

public:
    hxCRewardWindow() = default;
    ~hxCRewardWindow() override;
    hxCRewardWindow(const hxCRewardWindow&) = delete;
    hxCRewardWindow& operator=(const hxCRewardWindow&) = delete;

    // Keeps the text and the continuation (owned; a previous one is deleted
    // without running) and starts the presentation.
    void StartLevelComplete(const ZB50::TString& text, CConversationWindow::FncContinue* next);

    ZB50::TString levelText;
    CConversationWindow::FncContinue* continuation = nullptr;
};
