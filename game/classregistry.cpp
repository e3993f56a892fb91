#include "game/classregistry.h"

#include "engine/ui/windowmanager.h"
#include "game/credits.h"
#include "game/fade.h"
#include "game/hiscorewindow.h"
#include "game/mainmenu.h"
#include "game/options.h"
#include "helix/tcustomtextedit.h"

namespace game {
namespace {

constexpr TGameWindowClass kGameWindowClasses[] = {
    {"TextEdit", &TCustomTextEdit::Create},
    {"OptionsWindow", &TOptions::Create},
    {"Fade", &CFade::Create},
    {"highScore", &hxCHiScoreWindow::Create},
    {"CreditsWindow", &TCredits::Create},
    {"MainMenu", &TMainMenu::Create},
    {"ChoosePlayerWindow", &TChoosePlayer::Create},
};

} // namespace

std::span<const TGameWindowClass> GameWindowClasses() {
    return kGameWindowClasses;
}

void RegisterGameWindowClasses(ZB50::TWindowManager& windows) {
    for (const TGameWindowClass& windowClass : kGameWindowClasses)
        windows.RegisterWindowClass(windowClass.luaName, windowClass.create);
}

} // namespace game
