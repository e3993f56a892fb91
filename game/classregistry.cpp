/*
 * Ties the names used in layout scripts to the static functions that create the matching windows.
 * One constant table holds the pairs; it can be read through a span or passed entry by entry to
 * the window manager. Supporting another window class takes its header and one more table row,
 * with no change to the functions below.
 */
#include "game/classregistry.h"

#include "engine/ui/windowmanager.h"
#include "game/closinglines.h"
#include "game/conversationwindow.h"
#include "game/credits.h"
#include "game/daysofnimbrelui.h"
#include "game/delayedbutton.h"
#include "game/fade.h"
#include "game/hiscorewindow.h"
#include "game/journal.h"
#include "game/mainmenu.h"
#include "game/minigames/flipsawlayers.h"
#include "game/minigames/jigsaw.h"
#include "game/minigames/matchthree.h"
#include "game/minigames/memorygame.h"
#include "game/minigames/pairsgame.h"
#include "game/minigames/slidersquare.h"
#include "game/minigames/spotthedifference.h"
#include "game/minigames/tilerotatechain.h"
#include "game/options.h"
#include "game/rewardwindow.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "game/scene/hints.h"
#include "game/timer.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/tcustomtextedit.h"

namespace game {
namespace {

// In the order the game registers them; a name given twice keeps one creator.
constexpr TGameWindowClass kGameWindowClasses[] = {
    {"Journal", &hxCJournal::Create},
    {"RewardScreen", &CRewardWindow::Create},
    {"GridRotateChain", &hxCTileRotateChain::Create},
    {"SliderASquare", &hxCSliderSquare::Create},
    {"PairsWindow", &hxCPairsGame::Create},
    {"Jigsaw", &hxCJigsaw::Create},
    {"FlipsawLayers", &hxCFlipsawLayers::Create},
    {"MemoryGame", &hxCMemoryGame::Create},
    {"SpotTheDiff", &hxCSpotTheDifference::Create},
    {"Dialogue", &CConversationWindow::Create},
    {"Timer", &CTimer::Create},
    {"HiddenGUI", &CHiddenObjectGameGUI::Create},
    {"Hints", &CHints::Create},
    {"Fade", &CFade::Create},
    {"HiddenObjectGame", &CHiddenObjectGame::Create},
    {"MainMenu", &TMainMenu::Create},
    {"OptionsWindow", &TOptions::Create},
    {"ChoosePlayerWindow", &TChoosePlayer::Create},
    {"CreditsWindow", &TCredits::Create},
    {"MatchThree", &CMatchThree::Create},
    {"DelayedButton", &CDelayedButton::Create},
    {"COrvellaHOG", &CNimbrelHiddenObjectGame::Create},
    {"daysOfNimbrelUI", &CDaysOfNimbrelUI::Create},
    {"highScore", &hxCHiScoreWindow::Create},
    {"highScore", &hxCHiScoreWindow::Create},
    {"TheoraMovieWindow", &hxCTheoraMovieWindowQF::Create},
    {"TextEdit", &TCustomTextEdit::Create},
    {"ClosingLines", &CClosingLines::Create},
};

} // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it. It shows rows, not distinct names: "highScore" counts twice.
std::span<const TGameWindowClass> GameWindowClasses() {
    return kGameWindowClasses;
}

// Call this after the engine has registered its own classes, because the later registration of a
// shared name such as "TextEdit" is the one that counts. It must also come before a layout script
// uses one of these names. The repeated "highScore" row sets the same creator again and changes
// nothing.
void RegisterGameWindowClasses(ZB50::TWindowManager& windows) {
    for (const TGameWindowClass& windowClass : kGameWindowClasses)
        windows.RegisterWindowClass(windowClass.luaName, windowClass.create);
}

} // namespace game
