#pragma once

// A player for the end-to-end tests: runs the game inside the test process
// through the engine's play driver (headless, fixed seed, fixed frame time,
// its own data folder) and, after every frame, looks at the screen on top
// and acts on it the way a person would, through injected mouse and key
// events only. It finds what to click by the windows' names and classes and
// by the scene objects' own hit tests, never by fixed coordinates.
//
// Every screen has a step limit: a player that cannot get on fails with the
// screen's name and what it tried, and the run ends instead of hanging.

#include "engine/platform/classid.h"
#include "engine/platform/playdriver.h"
#include "engine/platform/playscript.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>

class CGameWindow;
class CHiddenObjectGame;
class hxCPickableObject;

namespace ZB50 {
class TModalWindow;
class TWindow;
} // namespace ZB50

namespace e2e {

// The screen on top as the player sees it: a kind ("menu", "newplayer",
// "movie", "fade", "dialogue", "reward", "scene", "minigame", "journal",
// "credits", "highscores", "screen") and, for levels, the level's name.
struct Screen {
    std::string kind;
    std::string level;
    ZB50::TModalWindow* modal = nullptr;
    ZB50::TWindow* window = nullptr; // the window the kind was told by

    std::string Name() const { return level.empty() ? kind : kind + ":" + level; }
};

// A screenshot taken as a screen came up.
struct Shot {
    std::string screen;
    std::string path;
    // Every pixel of one colour: nothing was drawn.
    bool blank = true;
};

struct PlayerOptions {
    std::filesystem::path assets; // the folder named "assets"
    std::filesystem::path dataHome; // the game's data folder goes below it
    std::filesystem::path shots;    // screenshots at each screen's entry; empty: none
    std::string playerName = "Ada";
    uint32_t seed = 7;
    // The game's fixed frame rate: the game's clock runs by frames, so a
    // lower rate plays its timed screens (fades, rewards, delays) in fewer
    // frames.
    int framesPerSecond = 30;
    // Frames the player may spend on one screen (in a level: since its last
    // find) before it gives up.
    int stepLimit = 900;
    // Frames of the whole run; a run that reaches it fails.
    int frameLimit = 30 * 60 * 20;
};

// A puzzle's last move is made: every card face up, every key on its lock,
// a tile's turn running that will leave every tile upright (before the
// pairs, the keys and locks and the tiles find their solve, once their
// animation has played), or the solve found.
bool PuzzleLastMoveMade(CGameWindow& game);
// The pairs, the keys and locks, and the tiles.
bool SolveWaitsForItsAnimation(CGameWindow& game);
// Continued closing lines show the level they close built again behind
// them: the scene, or the puzzle as its act's end left it.
bool ClosingLinesSceneShown(ZB50::TWindow* root);

// The rows of the 1024 x 768 screen above the closing lines' panel and
// portrait.
inline constexpr int kAboveLinesPanelRows = 478;
// Darker than this, in the mean of the channels (0 to 255), the screen
// above the lines' panel is the black curtain, not the level they close.
inline constexpr double kCurtainBrightness = 12.0;
// The mean of the pixels' channels, 0 to 255.
double MeanBrightness(const uint32_t* pixels, size_t count);

// The first window of the kind below a window, depth first, leaving out
// windows on their way out.
template <class T> T* FindKind(ZB50::TWindow* under) {
    if (under == nullptr) return nullptr;
    for (ZB50::TWindow* child : under->GetChildren()) {
        if (ZB50::TWindowManager::GetInstance()->IsPendingDestroy(child)) continue;
        if (T* found = ZB50::KindCast<T>(child)) return found;
        if (T* found = FindKind<T>(child)) return found;
    }
    return nullptr;
}

class TestPlayer {
public:
    using StopTest = std::function<bool(TestPlayer& player, const Screen& screen)>;
    // What a mini-game solver plays with: the pointer in screen pixels and
    // the passing of game time.
    class SolverInput {
    public:
        virtual ~SolverInput() = default;
        // The pointer moves there and the left button goes down.
        virtual void Press(int x, int y) = 0;
        virtual void MoveTo(int x, int y) = 0;
        virtual void Release(int x, int y) = 0;
        // Frames pass for about ms milliseconds of the game's clock.
        virtual void Wait(int ms) = 0;
        // Runs the work on the frame loop's thread, which owns the renderer,
        // between frames.
        virtual void OnFrameThread(const std::function<void()>& work) = 0;
    };
    // A solver written the plain way (act, wait, look again, until solved):
    // the reason it failed, or empty when it played to the end. It runs on a
    // thread of its own, but only while the frame loop stands still for it,
    // so it sees the game between frames as the player does.
    using Solver = std::function<std::string(SolverInput& input, CGameWindow& game)>;
    // The solvers of the game's mini-game classes, by class name; match-three,
    // which never ends by itself, plays until its way on opens and takes it.
    static std::map<std::string, Solver> GameSolvers();

    explicit TestPlayer(PlayerOptions options);
    ~TestPlayer();

    // What the player answers the main menu with, in turn: the names of its
    // buttons ("newGame", "continue", ...; "play" takes "continue" when the
    // menu shows it, else "newGame"). With none left the run ends.
    std::vector<std::string> menuChoices;
    // Ends the run well (exit code 0) when it answers true.
    StopTest stopWhen;
    // Asked before the player acts on a screen: a test that answers true
    // has acted on it (or waits) in its own way, and the player does not.
    StopTest actFirst;
    // Called after every frame, before the player looks: a test that watches
    // each frame (the player only looks between its own waits).
    std::function<void(TestPlayer& player)> eachFrame;
    // In a hidden-object scene, once it answers true, the player leaves the
    // level through the menu.
    using QuitTest = std::function<bool(TestPlayer& player, const Screen& screen, CHiddenObjectGame& scene)>;
    QuitTest quitWhen;
    // With quitWhen: the player leaves by the window's close box instead,
    // and answers the question with Yes, which ends the game.
    bool quitByCloseBox = false;
    // With quitWhen: the player sends the process this termination signal
    // instead, as a session does at logout, and does nothing more: the game
    // must end by itself, without a question.
    int quitBySignal = 0;
    // In a hidden-object scene, the player waits while the panel of a newly
    // carried item is up (the scene takes no clicks then) instead of
    // spending its clicks on the objects.
    bool waitForNewItemPanel = false;
    // Mini-game solvers by the game window's class name.
    std::map<std::string, Solver> solvers = GameSolvers();

    // Runs the game until it quits, the stop test answers true, or the player
    // is stuck; answers the driver's exit code.
    int Run();

    // After a run.
    const std::string& Failure() const { return mFailure; }
    const std::vector<std::string>& Screens() const { return mScreens; }
    const std::vector<Shot>& Shots() const { return mShots; }
    // Listed items found by the player's clicks, per level.
    const std::map<std::string, std::vector<std::string>>& Found() const { return mFound; }
    std::vector<std::string> FoundIn(const std::string& level) const {
        auto it = mFound.find(level);
        return it != mFound.end() ? it->second : std::vector<std::string>();
    }
    // The game's data folder for the player's profile and log.
    std::filesystem::path GameDataFolder() const;

    // During a run: input as a person gives it, each event on its own frame.
    void Click(int x, int y);
    void MoveTo(int x, int y);
    void Drag(int fromX, int fromY, int toX, int toY);
    void Type(const std::string& text);
    void Key(const std::string& name);
    // The window's close box, as the window system reports it.
    void CloseWindow();
    // Frames to let pass before the player looks again.
    void Wait(int frames);
    void Tried(const std::string& what);
    void Fail(const std::string& why);
    ZB50::TPlayDriver* Driver() { return mDriver; }
    int Frame() const { return mFrame; }
    // The frame after which the termination signal was sent; 0 before.
    int SignalFrame() const { return mSignalFrame; }
    // Wall-clock seconds since the run began, for the progress lines.
    double Seconds() const;

    // Clicks the object at a point its own hit test and the scene's pick agree on.
    bool ClickObject(CHiddenObjectGame& scene, hxCPickableObject* object, const char* why);

    // The window's centre on the screen.
    static bool CentreOf(const ZB50::TWindow* window, int& x, int& y);
    // A shown window of that name under the window (any depth).
    static ZB50::TWindow* Shown(ZB50::TWindow* under, const char* name);

private:
    void OnFrame(int frames);
    Screen Look() const;
    void Enter(const Screen& screen);
    void Act(const Screen& screen);
    void OnMenu(const Screen& screen);
    void OnNewPlayer(const Screen& screen);
    void OnScene(const Screen& screen, CHiddenObjectGame& scene);
    void OnMiniGame(const Screen& screen, CGameWindow& game);
    void OnJournal(const Screen& screen);
    void OnPlainScreen(const Screen& screen);
    // Takes an inventory item up and puts it on the mask that needs it.
    bool UseCarriedItem(CHiddenObjectGame& scene);
    // The first frame free for a new input event.
    int NextInputFrame() const;
    // One input event at the next free frame; the player waits until it settled.
    void Send(ZB50::TPlayAction action);
    bool QuitThroughMenu(const Screen& screen);
    void SaveShot(const Screen& screen);

    PlayerOptions mOptions;
    ZB50::TPlayDriver* mDriver = nullptr;
    std::vector<ZB50::TPlayAction> mPending;
    int mFrame = 0;
    std::chrono::steady_clock::time_point mStarted;
    int mWaitUntil = 0;
    std::string mScreen;
    int mEntered = 0;
    std::vector<std::string> mTried;
    std::string mFailure;
    std::vector<std::string> mScreens;
    std::vector<Shot> mShots;
    std::map<std::string, std::vector<std::string>> mFound;
    std::set<std::string> mHinted;
    // The journal is opened once a game, in the first scene that offers it.
    bool mJournaled = false;
    // Clicks per object of the current level.
    std::map<const hxCPickableObject*, int> mClicks;
    std::string mLevel;
    class SolverRun;
    std::unique_ptr<SolverRun> mSolverRun;
    size_t mMenuChoice = 0;
    int mMenuClickFrame = 0;
    bool mMenuClickPending = false;
    bool mQuitAsked = false;
    int mSignalFrame = 0;
    bool mNameTyped = false;
    bool mStopped = false;
};

// A zeroed T in memory that a test shares with the game sessions it forks (a
// session killed outright still leaves what it wrote there); null when none
// can be had.
template <typename T> T* SharedWithSessions() {
    void* page = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : new (page) T{};
}

// Text into, or onto the end of, a fixed buffer of such a page, cut to its size.
void CopyText(char* to, size_t size, const std::string& text);
void AppendText(char* to, size_t size, const std::string& text);

} // namespace e2e
