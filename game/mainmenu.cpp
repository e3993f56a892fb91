/*
 * Runs the main menu and the window for choosing a player. The menu offers a new game or a
 * continued one according to the player's recorded level, and starts a level by recording it and
 * pushing a fade that carries the target. Work due when the menu comes back is passed on by flags:
 * StartGame or MenuReturned asks for a refresh, the timer carries it out and asks for the music,
 * and the next draw starts the music. The chooser hands the player names to a script and reads the
 * choice back from its buttons. Scripts reach both windows through bindings that the constructors
 * fill and the destructors empty.
 */
#include "game/mainmenu.h"

#include "game/scene/hinttimer.h"

#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/button.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/markup.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "game/fade.h"
#include "game/gamesettings.h"
#include "game/namelabel.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hinttimer.h"
#include "game/scriptcall.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxiimage.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"

#include <algorithm>
#include <vector>

using namespace ZB50;

namespace {

constexpr const char* kWelcome = "welcome";
constexpr const char* kChangePlayer = "changeplayer";
constexpr const char* kNewGame = "newGame";
constexpr const char* kContinue = "continue";
constexpr const char* kFadeWindow = "fadeLogic";
constexpr const char* kButtonFormat = "button%d";
constexpr const char* kHintWaitKey = "nextHintTimer";
constexpr const char* kHintTimeKey = "lastHintTime";
constexpr int32_t kCurrentUser = -2;

// Each of these bindings is made at its first use and shared by all instances of the class that
// registers with it.
TLiveInstanceBinding& WelcomeBinding() {
    static TLiveInstanceBinding binding("SetWelcomeName");
    return binding;
}
TLiveInstanceBinding& StartGameBinding() {
    static TLiveInstanceBinding binding("StartGame");
    return binding;
}
TLiveInstanceBinding& MenuReturnedBinding() {
    static TLiveInstanceBinding binding("MenuReturned");
    return binding;
}
TLiveInstanceBinding& SetChoicesBinding() {
    static TLiveInstanceBinding binding("SetPlayerChoices");
    return binding;
}
TLiveInstanceBinding& SelectedUserBinding() {
    static TLiveInstanceBinding binding("GetCurrentSelectedUser");
    return binding;
}
TLiveInstanceBinding& SelectedNameBinding() {
    static TLiveInstanceBinding binding("GetSelectedPlayerName");
    return binding;
}

} // namespace

TMainMenu::TMainMenu() {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundsStop(false);
    TSettings* settings = game::GetGameSettings();
    // Missing settings count as sound on. With the sound switched off the volume is left as it is.
    if (settings == nullptr || settings->IsSoundOff() == 0) {
        if (TSoundManager* sound = TSoundManager::GetInstance()) sound->SetVolume(1.0f);
    }
    WelcomeBinding().Add(this, &TMainMenu::SetWelcomeName);
    StartGameBinding().Add(this, &TMainMenu::StartGame);
    MenuReturnedBinding().Add(this, &TMainMenu::MenuReturned);
    TWindowManager* windows = TWindowManager::GetInstance();
    if (TScreen* screen = windows != nullptr ? windows->GetRootWindow() : nullptr) screen->SetNoFill(true);
}

TMainMenu::~TMainMenu() {
    // The bindings hold this pointer; a script call after the menu's end would otherwise run on a
    // deleted object.
    WelcomeBinding().Remove(this);
    StartGameBinding().Remove(this);
    MenuReturnedBinding().Remove(this);
    decorations.reset();
}

// The animated textures run on the menu's own timer clock, so they rest
// while a screen is opened over the menu. The particles' task is the one all
// the game's effects share, and the menu stays under every level: on the
// menu's clock, every effect would stand still while a level is played.
void TMainMenu::initHandle(hxIWindowStyle& style) {
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) decorations = factory->spriteCreate();
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    CHiddenObjectGameGUI::DecorationsAnimTex(style, nullptr, decorations, task ? task->clockGet() : nullptr);
    CHiddenObjectGameGUI::DecorationsParticle(style, decorations, nullptr);
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

void TMainMenu::postChildrenInitHandle(hxIWindowStyle&) {
    // Waits for the children, because the buttons are looked up by name and would not be found
    // earlier.
    SetWelcomeName();
}

void TMainMenu::drawHandle() {
    if (musicPending) {
        if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->musicPlay(kMusic);
        // Cleared even without an audio manager, so the request is made once and not repeated at
        // every frame.
        musicPending = false;
    }
    // Every draw asks for another one, which keeps the decorations moving when nothing else
    // changes.
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
    hxIRenderer* renderer = hxRendererGet();
    const bool in2d = renderer != nullptr && renderer->begin2d();
    if (decorations) decorations->draw();
    // Closes only a 2D section that was opened here; the decorations are drawn in either case.
    if (in2d) renderer->end2d();
}

bool TMainMenu::timerHandle() {
    if (refreshPending) {
        // Cleared before the work, so one request leads to one refresh however many ticks follow.
        refreshPending = false;
        UpdateButtons();
        if (hxIPlatform* platform = hxPlatformGet()) platform->cursorVisibleSet(true);
        musicPending = true;
    }
    return true;
}

// Sets the menu up for the current player, both when it opens and when a script asks for it.
// Without settings it changes nothing.
void TMainMenu::SetWelcomeName() {
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr) return;
    hxIPrefsDB& prefs = *settings->GetPrefsDB();
    // With no player yet there is nobody to greet or to change from, so just the button for a new
    // game stays.
    if (prefs.userCountGet() == 0) {
        SetChildVisible(kWelcome, false);
        SetChildVisible(kChangePlayer, false);
        SetChildVisible(kNewGame, true);
        SetChildVisible(kContinue, false);
    } else {
        TWindowManager* windows = TWindowManager::GetInstance();
        TWindow* screen = windows != nullptr ? windows->GetRootWindow() : nullptr;
        // A table set on the menu itself wins; the platform is asked only without one, and may be
        // absent.
        TStringTable* table = strings;
        if (table == nullptr && TPlatform::GetInstance() != nullptr)
            table = TPlatform::GetInstance()->GetStringTable();
        // Searched from the root window and not from the menu, so the text is found wherever the
        // layout placed it.
        auto* welcome = screen != nullptr ? KindCast<TText>(screen->FindChild(kWelcome, kAnyDepth)) : nullptr;
        if (welcome != nullptr && table != nullptr)
            game::SetNameLabel(*welcome, settings->GetCurrentUserName(),
                               [&](const TString& escaped) { return table->GetString(kWelcome, escaped); });
        // Runs before the hint check below, as it may reload the progress from which that check
        // reads the level name.
        UpdateButtons();
    }
    // A game about to begin starts with its hint ready; a game under way
    // keeps the recharge its last hint left, through a kill as through the
    // menu.
    if (prefs.userCountGet() == 0 || settings->GetCompletedLevelName().IsEmpty()) {
        // This write leaves the commit to the next one, so the two hint values are stored
        // together.
        prefs.intSet(kHintWaitKey, 0, kCurrentUser, false);
        prefs.intSet(kHintTimeKey, CHintTimer::kNoneWaited, kCurrentUser, true);
    }
}

void TMainMenu::UpdateButtons() {
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr) return;
    // Has to come before the level name is read: the choice of button rests on the progress as it
    // stands after the reload.
    if (settings->IsGameCompleted()) settings->ReloadUserProgress();
    const bool fresh = settings->GetCompletedLevelName().IsEmpty();
    // The two calls take opposite values, so one button of the pair shows at a time: an empty
    // level name gives the new game, any other the continued one.
    SetChildVisible(kNewGame, fresh);
    SetChildVisible(kContinue, !fresh);
}

void TMainMenu::SetChildVisible(const char* name, bool visible) {
    TWindow* child = FindChild(name, kAnyDepth);
    if (child == nullptr) return;
    // Changes the visibility bit alone and keeps the child's other flags.
    child->SetFlags(visible ? child->GetFlags() | kWindowVisible : child->GetFlags() & ~kWindowVisible);
}

// The level a click begins is the player's from the click (the prologue's
// Begin): a kill during the fade continues there, not on the screen left.
// A target whose script is not there is left for the fade to refuse.
static void RecordStartedLevel(const TString& target) {
    TSettings* settings = game::GetGameSettings();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    // A negative index means that no player is current, so there is nobody to record the level
    // for.
    if (settings == nullptr || factory == nullptr || settings->GetPrefsDB()->currentUserGet() < 0) return;
    // The script's path ends at the first dash, so the path itself must not contain one.
    // "scripts/level1.lua-2" gives "scripts/level1.lua"; a target without a dash is taken whole.
    const int32_t dash = target.Find("-");
    const TString script = dash >= 0 ? TString(target.Mid(0, dash)) : target;
    // Continuing the level already on record needs no write.
    if (script == TString(settings->GetCompletedLevelName())) return;
    std::shared_ptr<hxIFile> file = factory->fileCreate();
    // The file is opened just to learn whether the script is there; nothing is read from it.
    if (file && file->open(script, 0)) settings->WriteUserProgress(script);
}

void TMainMenu::StartGame(const TString& target) {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return;
    // Comes after the check for a window manager, so a start that cannot show its fade records
    // nothing.
    RecordStartedLevel(target);
    // Named as the fade pops it when it ends.
    auto* modal = new TModalWindow();
    modal->SetName(CFade::kModalName);
    // Has to run before the search below, since the script supplies the modal's children, the fade
    // window among them.
    windows->RunScriptFile(modal, kFadeScript);
    windows->PushModal(modal);
    if (auto* fade = KindCast<CFade>(modal->FindChild(kFadeWindow, kAnyDepth))) {
        fade->SetTimer(CFade::kTickMs, 1);
        fade->level = 0.0f;
        fade->direction = false;
        // Matches the level of 0 by hand, so a frame drawn before the fade's first tick does not
        // show an old alpha.
        if (fade->overlay) fade->overlay->alphaSet(0.0f);
        // The fade gets the whole target, including the part after the dash that the record leaves
        // out.
        fade->target = target;
    }
    refreshPending = true;
}

// Only leaves a request: the buttons, the cursor and the music follow from timerHandle.
void TMainMenu::MenuReturned() {
    refreshPending = true;
}

TChoosePlayer::TChoosePlayer() {
    SetChoicesBinding().Add(this, &TChoosePlayer::SetPlayerChoices);
    SelectedUserBinding().Add(this, &TChoosePlayer::GetCurrentSelectedUser);
    SelectedNameBinding().Add(this, &TChoosePlayer::GetSelectedPlayerName);
}

TChoosePlayer::~TChoosePlayer() {
    SetChoicesBinding().Remove(this);
    SelectedUserBinding().Remove(this);
    SelectedNameBinding().Remove(this);
}

void TChoosePlayer::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    // Follows the base class's step, when the buttons that the script fills exist.
    SetPlayerChoices();
}

void TChoosePlayer::SetPlayerChoices() {
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr) return;
    hxIPrefsDB& prefs = *settings->GetPrefsDB();
    const int32_t count = static_cast<int32_t>(prefs.userCountGet());
    const int32_t current = prefs.currentUserGet();
    std::vector<TString> names;
    // Names are cut off at kMaxChoices while the script is told the full count, so it must not
    // take that count for the length of the list.
    for (int32_t user = 0; user < std::min(count, kMaxChoices); ++user)
        names.push_back(settings->GetUserName(user));
    game::CallScriptWithList("UpdatePlayerChoices",
                             {static_cast<double>(current), static_cast<double>(count)}, names);
}

// A button's number is also the player's index, because SetPlayerChoices lists the names in that
// order: "button2" switched on gives 2. The first button found on wins. The 0 returned when none
// is on cannot be told from a choice of the first player.
int32_t TChoosePlayer::GetCurrentSelectedUser() {
    for (int32_t i = 0; i < kMaxChoices; ++i) {
        auto* button = KindCast<TButton>(FindChild(TString::Format(kButtonFormat, i), kAnyDepth));
        if (button != nullptr && button->IsOn()) return i;
    }
    return 0;
}

TString TChoosePlayer::GetSelectedPlayerName() {
    TSettings* settings = game::GetGameSettings();
    // With no button on, this asks for the name of player 0.
    return settings != nullptr ? TString(settings->GetUserName(GetCurrentSelectedUser())) : TString();
}
