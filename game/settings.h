#pragma once

// The game's gateway to the player profiles in the preferences store: it owns
// the connection and the current player's progress, and offers the scripts
// Lua globals to create, choose, rename and delete players, switch display
// and sound, and ask for journal and level information. One CSettings lives
// from the init callback to the shutdown callback; its globals go with it.

#include "game/userprogress.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxIPrefsDB;
struct lua_State;

class TSettings {
public:
    // Opens the store through the engine factory.
    TSettings();
    // Works on the given store (a test's own file).
    explicit TSettings(std::shared_ptr<hxIPrefsDB> database);
    virtual void AddUser(const hxStr& name);
    virtual ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    const std::shared_ptr<hxIPrefsDB>& GetPrefsDB() const { return mPrefsDB; }
    TUserProgress& GetUserProgress() { return *mProgress; }
    hxPoint& PointerPosition() { return mPointer; }
    // "ACT" and the act number, or empty.
    hxStr& CurrentAct() { return mCurrentAct; }
    bool IsCasualMode() const { return mCasualMode; }
    bool IsGameCompleted() const { return mGameCompleted; }
    void SetGameCompleted(bool completed) { mGameCompleted = completed; }

    // Lua globals.
    void theoraMoviePlay(const ZB50::TString& chunk);
    void casualModeSet(int32_t mode);
    ZB50::TString GetJournalPage();
    bool cheatModeEnabled() { return false; }
    void PauseTimer();
    ZB50::TString GetCompletedLevelName();
    bool ToggleFullScreen();
    bool ToggleLetterbox();
    void ToggleSoundMute();
    int32_t GetNumUsers();
    // The store may hold players that could not be read at the start: the
    // game is not to take it for one without any.
    bool PlayersUnread();
    void CreateNewUser(const ZB50::TString& name) { AddUser(name); }
    void SetCurrentUser(int32_t user);
    void ChangeCurrentUserName(const ZB50::TString& name);
    void DeleteUser(int32_t user);
    // A player is chosen (the menu asks who is playing while none is).
    bool HasCurrentUser();
    bool IsNameInUse(const ZB50::TString& name);
    // The Lua global SetNameLabel: a player's name shown in a text field,
    // cut to fit it (see game/namelabel.h).
    void SetNameLabel(const ZB50::TString& window, const ZB50::TString& name, const ZB50::TString& label);
    void QuitToMainMenu();
    // New Game for the current player: every entry a game writes goes (the
    // journal, the progress, the charms and score, the hints, the tutorial's
    // steps, closing lines still to be read), in one commit; the profile
    // (name, volumes, sound and light switches, play mode) stays, and the
    // tutorial is on again as a new player's is. The high scores are the
    // table's, not the player's, and stay. A game played to its end keeps
    // its entries until then (the menu only stops offering Continue).
    void BeginNewGame();

    void ApplyDisplaySettings();
    void OnFullScreenToggled();
    void ApplyVolumes();
    int32_t IsSoundOff();
    hxStr GetCurrentUserName();
    hxStr GetUserName(int32_t user);
    // Commits at once unless a commit of the caller's follows.
    void SetJournalTasks(const hxStr& tasks, bool commit = true);
    hxStr GetJournalTasks();
    void UnlockJournalPage(int32_t page);
    // The conversation that closes the act just ended, while the player has
    // not read it: stored with the act's end, played on Continue when the
    // game stopped before it showed, and cleared once read.
    ZB50::TString GetClosingLines();
    void SetClosingLines(const hxStr& conversation, bool commit);
    void ClosingLinesRead();
    // Stored with the act's end beside its closing lines, for a Continue
    // after a kill: the picture of the scene they close (a puzzle's, shown
    // dimmed behind them), the place of a hidden-object scene (built again
    // behind them as it was left; see ClosingPlace) and the new-item pop-ups
    // still due then, one "icon\tname" a line (shown before them, once).
    // Nothing is committed here.
    ZB50::TString GetClosingScene();
    ZB50::TString GetClosingPopUps();
    void SetClosingScene(const hxStr& picture, const hxStr& place, const hxStr& popUps);
    // A level's place: the level script that builds it, the level's name,
    // the act that ended, the close-up (0 the room) on screen and, for a
    // board the level does not build so again (the match-three's pieces),
    // the board as it was left (one line, the level's own text).
    struct ClosingPlace {
        ZB50::TString script;
        ZB50::TString level;
        ZB50::TString act;
        int32_t subScene = 0;
        ZB50::TString board;
    };
    static ZB50::TString ClosingPlaceText(const ClosingPlace& place);
    // False without a whole place stored (none from an earlier version's
    // puzzle or the match-three, or a damaged one).
    bool GetClosingPlace(ClosingPlace& place);
    // Whether any place text is stored, whole or damaged.
    bool HasClosingPlace();
    // While the closing lines build their scene again: its place. The scene
    // of that level made meanwhile is that backdrop.
    const ClosingPlace* backdropPlace = nullptr;
    // The pop-ups have shown: committed at once, so they show once.
    void ClosingPopUpsShown();

    // The progress record against the current player.
    void WriteUserProgress(const hxStr& level);
    void StoreSceneState();
    void ReloadProgressMaps();
    void SyncUserProgress();
    void ReloadUserProgress();

protected:
    // The window script's state; null without one.
    static lua_State* ScriptState();
    // Registers a global bound to this object and remembers it for removal.
    template <class Obj, class R, class... A> void Bind(const char* name, R (Obj::*member)(A...));

private:
    void BindLuaGlobals();
    // After a change of player: the new player's items, volumes and progress.
    void UserSelected(int32_t user);

    std::shared_ptr<hxIPrefsDB> mPrefsDB;
    std::unique_ptr<TUserProgress> mProgress;
    bool mCasualMode = true;
    bool mGameCompleted = false;
    hxPoint mPointer{0, 0};
    hxStr mJournalPage;
    hxStr mCurrentAct;
    std::vector<const char*> mLuaGlobals;
};

class CSettings : public TSettings {
public:
    CSettings();
    explicit CSettings(std::shared_ptr<hxIPrefsDB> database);
    virtual void AddUserWithLights(const hxStr& name);

    void ToggleFairyLights();
};
