#pragma once

// The title screens' windows. "MainMenu" starts the menu music, greets the
// current player, offers "continue" or "newGame" by the player's progress and
// starts the way into the game through a fade. "ChoosePlayerWindow" lists the
// player profiles to the scripts and tells them which profile is selected.

#include "engine/platform/tstring.h"
#include "engine/ui/window.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>
#include <memory>

class hxISprite;

namespace ZB50 {
class TStringTable;
}

class TMainMenu : public hxCWindowQF {
    ZB_WINDOW_CLASS(TMainMenu, hxCWindowQF)

public:
    static constexpr const char* kMusic = "audio/music/mainmenumusic.ogg";
    static constexpr const char* kFadeScript = "scripts/fade.lua";

    // Silences every sound and takes the root screen's fill away.
    TMainMenu();
    ~TMainMenu() override;

    bool timerHandle() override;
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;

    // Lua "SetWelcomeName": the greeting and the buttons for the current player.
    void SetWelcomeName();
    // "continue" when the player has a level in progress, else "newGame".
    void UpdateButtons();
    // Lua "StartGame": fades to black towards the target.
    void StartGame(const ZB50::TString& target);
    // Lua "MenuReturned": back on top after a screen that stopped every
    // sound and was left without StartGame: buttons and music come back.
    void MenuReturned();
    // Shows or hides the named descendant, when there is one.
    void SetChildVisible(const char* name, bool visible);

    // The menu music starts at the next draw.
    bool musicPending = true;
    std::shared_ptr<hxISprite> decorations;
    // The buttons are refreshed at the next tick.
    bool refreshPending = false;
    // The texts of the greeting; null: the platform's.
    ZB50::TStringTable* strings = nullptr;
};

class TChoosePlayer : public ZB50::TWindow {
    ZB_WINDOW_CLASS(TChoosePlayer, ZB50::TWindow)

public:
    // The profile buttons "button0" to "button9".
    static constexpr int32_t kMaxChoices = 10;

    TChoosePlayer();
    ~TChoosePlayer() override;

    void PostChildrenInit(ZB50::TWindowStyle* style) override;

    // Lua "SetPlayerChoices": calls the script's UpdatePlayerChoices with the
    // current player, the player count and up to ten names.
    void SetPlayerChoices();
    // Lua "GetCurrentSelectedUser": the first profile button toggled on; 0
    // when none is.
    int32_t GetCurrentSelectedUser();
    // Lua "GetSelectedPlayerName".
    ZB50::TString GetSelectedPlayerName();
};
