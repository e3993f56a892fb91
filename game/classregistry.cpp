#include "game/classregistry.h"

#include "engine/ui/windowmanager.h"
#include "game/credits.h"
#include "game/fade.h"
#include "game/hiscorewindow.h"
#include "game/mainmenu.h"
#include "game/options.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/tcustomtextedit.h"

namespace game {
namespace {

constexpr TGameWindowClass kGameWindowClasses[] = {
    {"Fade", &CFade::Create},
    {"MainMenu", &TMainMenu::Create},
    {"OptionsWindow", &TOptions::Create},
    {"ChoosePlayerWindow", &TChoosePlayer::Create},
    {"CreditsWindow", &TCredits::Create},
    {"highScore", &hxCHiScoreWindow::Create},
    {"highScore", &hxCHiScoreWindow::Create},
    {"TheoraMovieWindow", &hxCTheoraMovieWindowQF::Create},
    {"TextEdit", &TCustomTextEdit::Create},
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
