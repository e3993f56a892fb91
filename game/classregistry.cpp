#include "game/classregistry.h"

#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/delayedbutton.h"
#include "game/journal.h"
#include "game/rewardwindow.h"
#include "game/timer.h"
#include "helix/tcustomtextedit.h"

namespace game {
namespace {

// One row a line, so rows added apart merge cleanly.
// clang-format off
constexpr TGameWindowClass kGameWindowClasses[] = {
    {"TextEdit", &TCustomTextEdit::Create},
    {"Timer", &CTimer::Create},
    {"Dialogue", &CConversationWindow::Create},
    {"RewardScreen", &CRewardWindow::Create},
    {"DelayedButton", &CDelayedButton::Create},
    {"Journal", &hxCJournal::Create},
};
// clang-format on

} // namespace

std::span<const TGameWindowClass> GameWindowClasses() {
    return kGameWindowClasses;
}

void RegisterGameWindowClasses(ZB50::TWindowManager& windows) {
    for (const TGameWindowClass& windowClass : kGameWindowClasses)
        windows.RegisterWindowClass(windowClass.luaName, windowClass.create);
}

} // namespace game
