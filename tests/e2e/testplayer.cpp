#include "tests/e2e/testplayer.h"

#include "engine/graphics/image.h"
#include "engine/platform/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/textedit.h"
#include "engine/ui/windowmanager.h"
#include "game/closinglines.h"
#include "game/conversationwindow.h"
#include "game/credits.h"
#include "game/delayedbutton.h"
#include "game/fade.h"
#include "game/gameprogram.h"
#include "game/hiscorewindow.h"
#include "game/journal.h"
#include "game/mainmenu.h"
#include "game/minigames/jigsaw.h"
#include "game/minigames/matchthree.h"
#include "game/minigames/memorygame.h"
#include "game/minigames/minigame.h"
#include "game/minigames/pairsgame.h"
#include "game/minigames/slidersquare.h"
#include "game/minigames/spotthedifference.h"
#include "game/minigames/tilerotatechain.h"
#include "game/rewardwindow.h"
#include "game/scene/actionobject.h"
#include "game/scene/guiinventorybar.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hintfinder.h"
#include "game/scene/hints.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/timer.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/hxisprite.h"
#include "port/gfx/pngwriter.h"
#include "tests/support/minigamesolvers.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

namespace e2e {
namespace {

using namespace ZB50;
namespace fs = std::filesystem;

// Frames the game gets to answer a click before the player looks again.
constexpr int kSettleFrames = 4;
// Frames a screen that runs by itself (fades, the reward) is left alone.
constexpr int kWaitFrames = 5;
// Frames the player looks at a journal page before closing the book.
constexpr int kJournalLookFrames = 30;
// The hidden-object panel's journal button.
constexpr char kJournalButton[] = "journalButton";
// Frames the main menu stands before the player answers it.
constexpr int kMenuSettleFrames = 30;
// Frames a mini-game's board stands before its solver starts.
constexpr int kMiniGameSettleFrames = 30;
// Frames between the lines that say which screen a long run stands on.
constexpr int kProgressFrames = 600;
// Frames a game may still draw after a termination signal before the player says it went on.
constexpr int kSignalGraceFrames = 30;
// Clicks on one object the game never took before the player passes it by.
constexpr int kClicksPerObject = 3;
// The screen, and the strip at its bottom where the lowered inventory bar shows.
constexpr int kScreenWidth = 1024, kScreenHeight = 768, kBarReach = 80;
// The panel that shows a newly carried item; the scene takes no clicks
// while it is up, and it goes by itself.
constexpr char kNewItemPanel[] = "inventoryPopUp";
// The buttons a hidden-object panel may open its menu by, and those of
// that menu (or the panel itself) that lead back to the main menu.
constexpr const char* kMenuButtonNames[] = {"menuButton", "menu", "mainMenuButton"};
constexpr const char* kToMenuButtonNames[] = {"toMenu", "quitToMenu", "mainMenu"};

// Reaches the scene's own pick (the top-most object under a point), which
// only scenes and their subclasses call.
struct PickAccess : CPickableObjectGame {
    using CPickableObjectGame::FindObjectAt;
};

template <class T> T* FindShownKind(TWindow* under) {
    if (under == nullptr) return nullptr;
    for (TWindow* child : under->GetChildren()) {
        if (TWindowManager::GetInstance()->IsPendingDestroy(child) || !child->IsShown()) continue;
        if (T* found = KindCast<T>(child)) return found;
        if (T* found = FindShownKind<T>(child)) return found;
    }
    return nullptr;
}

void CollectButtons(TWindow* under, std::vector<TButton*>& out) {
    for (TWindow* child : under->GetChildren()) {
        if (TWindowManager::GetInstance()->IsPendingDestroy(child) || !child->IsShown()) continue;
        // The scene built behind continued closing lines is shielded from clicks.
        if (child->GetName() == TString(CClosingLines::kScenePlaceName)) continue;
        if (TButton* button = KindCast<TButton>(child)) out.push_back(button);
        CollectButtons(child, out);
    }
}

// The screen's windows two levels deep, for a message that says where the
// player stood: name, class, and "hidden" for those not shown.
void DescribeWindows(TWindow* under, int depth, std::string& out) {
    for (TWindow* child : under->GetChildren()) {
        out += "\n  " + std::string(size_t(depth) * 2, ' ') + child->GetName().c_str() + " (" +
               child->GetClassName() + (child->IsShown() ? ")" : ", hidden)");
        if (depth < 2) DescribeWindows(child, depth + 1, out);
    }
}

std::string ObjectName(hxCPickableObject* object) {
    return object->name.c_str();
}

bool IsListed(hxCPickableObject* object) {
    return dynamic_cast<hxCActionObject*>(object) == nullptr &&
           dynamic_cast<hxCNavigationObject*>(object) == nullptr &&
           dynamic_cast<hxCSceneObject*>(object) == nullptr && dynamic_cast<hxCTutorialObject*>(object) == nullptr &&
           dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) == nullptr;
}

// The point of the rectangle nearest its middle that takes a click, on a grid
// of about 16 steps a side: a person aims at the paint they see, and a thin
// picture's middle may be clear. False when no point takes it.
bool NearestHit(const hxRect& r, const std::function<bool(const hxPoint&)>& takes, hxPoint& at) {
    if (r.right <= r.left || r.bottom <= r.top) return false;
    const int step = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 16);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    long best = std::numeric_limits<long>::max();
    for (int y = r.top; y < r.bottom; y += step)
        for (int x = r.left; x < r.right; x += step) {
            const long d = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
            const hxPoint p(x, y);
            if (d >= best || !takes(p)) continue;
            best = d;
            at = p;
        }
    return best != std::numeric_limits<long>::max();
}

} // namespace

// One solver's run: the solver's thread and the frame loop take turns; at
// any time exactly one of them runs.
class TestPlayer::SolverRun : public TestPlayer::SolverInput {
public:
    SolverRun(Solver solver, CGameWindow* game, int framesPerSecond)
        : mSolver(std::move(solver)), mGame(game), mFramesPerSecond(framesPerSecond) {}
    ~SolverRun() override {
        if (mThread.joinable()) {
            // A run cut short: the solver is let go and ends at its next wait.
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mAbandoned = true;
                mSolverTurn = true;
            }
            mTurn.notify_all();
            mThread.join();
        }
    }

    CGameWindow* Game() const { return mGame; }
    bool Done() const { return mDone; }
    const std::string& Result() const { return mResult; }

    // The frame loop's turn ends until the solver waits or ends; what it
    // did comes back as input events and frames to let pass. Work the
    // solver hands over meanwhile is done here, on the frame loop's thread.
    void Resume(std::vector<TPlayAction>& actions, int& waitFrames) {
        std::unique_lock<std::mutex> lock(mMutex);
        mSolverTurn = true;
        if (!mThread.joinable())
            mThread = std::thread([this] { Body(); });
        else
            mTurn.notify_all();
        for (;;) {
            mTurn.wait(lock, [this] { return !mSolverTurn; });
            if (mWork == nullptr) break;
            (*mWork)();
            mWork = nullptr;
            mSolverTurn = true;
            mTurn.notify_all();
        }
        actions.swap(mActions);
        mActions.clear();
        waitFrames = mWaitFrames;
        mWaitFrames = 0;
    }

    void Press(int x, int y) override {
        Add(TPlayActionKind::Move, x, y);
        Add(TPlayActionKind::Down, x, y);
    }
    void MoveTo(int x, int y) override { Add(TPlayActionKind::Move, x, y); }
    void Release(int x, int y) override { Add(TPlayActionKind::Up, x, y); }
    void Wait(int ms) override {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mAbandoned) throw Abandoned();
        mWaitFrames = std::max(1, int(ms * mFramesPerSecond / 1000));
        mSolverTurn = false;
        mTurn.notify_all();
        mTurn.wait(lock, [this] { return mSolverTurn; });
        if (mAbandoned) throw Abandoned();
    }
    void OnFrameThread(const std::function<void()>& work) override {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mAbandoned) throw Abandoned();
        mWork = &work;
        mSolverTurn = false;
        mTurn.notify_all();
        mTurn.wait(lock, [this] { return mSolverTurn; });
        if (mAbandoned) throw Abandoned();
    }

private:
    struct Abandoned {};

    void Body() {
        std::string result;
        try {
            result = mSolver(*this, *mGame);
        } catch (const Abandoned&) {
            result = "abandoned";
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mResult = result;
        mDone = true;
        mSolverTurn = false;
        mTurn.notify_all();
    }
    void Add(TPlayActionKind kind, int x, int y) {
        TPlayAction action;
        action.kind = kind;
        action.x = x;
        action.y = y;
        mActions.push_back(action);
    }

    Solver mSolver;
    CGameWindow* mGame;
    int mFramesPerSecond;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mTurn;
    bool mSolverTurn = false;
    bool mAbandoned = false;
    bool mDone = false;
    std::string mResult;
    std::vector<TPlayAction> mActions;
    int mWaitFrames = 0;
    const std::function<void()>* mWork = nullptr;
};

namespace {

// The mini-game solvers' pointer on the player's input: game points are
// turned into screen pixels. The solvers look at the game right after a
// press or a release, as if the event had been taken at once: each is let
// reach the game (a frame) before the solver goes on.
class SolverPointer : public minigamesolve::Pointer {
public:
    SolverPointer(TestPlayer::SolverInput& input, CGameWindow& game) : mInput(input), mGame(game) {}
    void Press(const hxPoint& at) override {
        const TPoint s = Screen(at);
        mInput.Press(s.x, s.y);
        mInput.Wait(0);
    }
    void MoveTo(const hxPoint& at) override {
        const TPoint s = Screen(at);
        mInput.MoveTo(s.x, s.y);
    }
    void Release(const hxPoint& at) override {
        const TPoint s = Screen(at);
        mInput.Release(s.x, s.y);
        mInput.Wait(0);
    }
    void Wait(int32_t ms) override { mInput.Wait(ms); }
    bool FindPointOn(CPickableObjectGame& scene, hxCPickableObject* object, hxPoint& at) override {
        bool found = false;
        mInput.OnFrameThread([&] { found = minigamesolve::PointOn(scene, object, at); });
        return found;
    }

private:
    TPoint Screen(const hxPoint& at) const { return mGame.ClientToScreen(TPoint(at.x, at.y)); }

    TestPlayer::SolverInput& mInput;
    CGameWindow& mGame;
};

template <class Game>
TestPlayer::Solver SolverOf(std::string (*solve)(Game&, minigamesolve::Pointer&)) {
    return [solve](TestPlayer::SolverInput& input, CGameWindow& game) -> std::string {
        Game* typed = KindCast<Game>(&game);
        if (typed == nullptr) return std::string("the game window is not of the solver's class");
        SolverPointer pointer(input, game);
        return solve(*typed, pointer);
    };
}

// Every play timer under the window: where it is, its count, whether it runs.
void DescribeTimers(TWindow* under, std::string& out) {
    for (TWindow* child : under->GetChildren()) {
        if (auto* timer = KindCast<CTimer>(child))
            out += std::string(" ") + under->GetName().c_str() + "/" + child->GetName().c_str() + " " +
                   std::to_string(timer->elapsed) + " ms" + (timer->stopped ? " stopped" : "");
        DescribeTimers(child, out);
    }
}

// Game time match-three is played in before its way on is looked at again.
constexpr int kMatchThreeLookMs = 1000;
// Runs of four the player lines up before it only waits for the way on.
constexpr int kMatchThreeSwaps = 3;

// Match-three keeps no score: a few runs of four, then the wait until its
// delayed "continue" button takes clicks, and a click on it.
std::string PlayMatchThree(TestPlayer::SolverInput& input, CGameWindow& game) {
    auto* board = KindCast<CMatchThree>(&game);
    if (board == nullptr) return "the game window is not a match-three";
    SolverPointer pointer(input, game);
    for (int i = 0; i < kMatchThreeSwaps; ++i)
        if (std::string why = minigamesolve::MatchFour(*board, pointer); !why.empty()) return why;
    TWindow* level = game.GetModalParent() != nullptr ? static_cast<TWindow*>(game.GetModalParent()) : &game;
    auto* button = KindCast<CDelayedButton>(level->FindChild("continue", kAnyDepth));
    if (button == nullptr) return "match-three has no \"continue\" button";
    const int64_t limitMs = int64_t(CDelayedButton::DelayFor(0)) * 2;
    for (int64_t waited = 0; button->IsWaiting(); waited += kMatchThreeLookMs) {
        if (waited > limitMs) {
            std::string timers;
            DescribeTimers(TWindowManager::GetInstance()->GetRootWindow(), timers);
            return "the \"continue\" button never opened; timers:" + timers;
        }
        input.Wait(kMatchThreeLookMs);
    }
    int x = 0, y = 0;
    if (!TestPlayer::CentreOf(button, x, y)) return "the \"continue\" button has no place on the screen";
    input.Press(x, y);
    input.Release(x, y);
    input.Wait(kMatchThreeLookMs);
    return "";
}

} // namespace

double MeanBrightness(const uint32_t* pixels, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double((pixels[i] & 0xFF) + ((pixels[i] >> 8) & 0xFF) + ((pixels[i] >> 16) & 0xFF)) / 3.0;
    return count == 0 ? 0.0 : sum / double(count);
}

bool ClosingLinesSceneShown(TWindow* root) {
    if (root == nullptr) return false;
    TWindow* place = root->FindChild(CClosingLines::kScenePlaceName, kAnyDepth);
    if (place == nullptr || !place->IsShown()) return false;
    if (auto* scene = FindKind<CHiddenObjectGame>(place)) return scene->backdrop && scene->objects != nullptr;
    // A puzzle: solved, or the match-three's board.
    if (auto* puzzle = FindKind<hxCMiniGame>(place)) return puzzle->backdrop && puzzle->SolvedGet();
    auto* pieces = FindKind<CMatchThree>(place);
    return pieces != nullptr && pieces->backdrop && pieces->board != nullptr;
}

bool PuzzleLastMoveMade(CGameWindow& game) {
    if (auto* pairs = KindCast<hxCPairsGame>(&game)) {
        for (hxCPickableObject* card : pairs->objects->objects)
            if (hxCPairsGame::IsCard(card) && card->active && !card->found && card != pairs->firstPick &&
                card != pairs->secondPick)
                return false;
        return pairs->secondPick == nullptr || pairs->IsPair();
    }
    if (auto* locks = KindCast<hxCMemoryGame>(&game))
        return !locks->noFitYet && locks->heldKey == nullptr && !locks->AnyLockAway();
    if (auto* tiles = KindCast<hxCTileRotateChain>(&game); tiles != nullptr && !tiles->SolvedGet()) {
        if (!tiles->TurnRunningGet()) return false;
        const float rest = tiles->stepShare * static_cast<float>(tiles->remainingSteps);
        for (hxCPickableObject* tile : tiles->objects->objects) {
            if (!tile->isPlainGet()) continue;
            float end = tile->rotation;
            if (tile == tiles->turningTile) end += rest;
            if (tile == tiles->neighbourTile) end -= rest;
            // Upright within a degree once turned, a full turn counting as none.
            if (std::fabs(std::remainder(end, kFullTurn)) >= hxCTileRotateChain::kRightTolerance)
                return false;
        }
        return true;
    }
    auto* puzzle = dynamic_cast<hxCMiniGame*>(&game);
    return puzzle != nullptr && puzzle->SolvedGet();
}

bool SolveWaitsForItsAnimation(CGameWindow& game) {
    return KindCast<hxCPairsGame>(&game) != nullptr || KindCast<hxCMemoryGame>(&game) != nullptr ||
           KindCast<hxCTileRotateChain>(&game) != nullptr;
}

std::map<std::string, TestPlayer::Solver> TestPlayer::GameSolvers() {
    return {
        {"hxCSliderSquare", SolverOf<hxCSliderSquare>(&minigamesolve::SolveSlider)},
        {"CMatchThree", &PlayMatchThree},
        {"hxCPairsGame", SolverOf<hxCPairsGame>(&minigamesolve::SolvePairs)},
        {"hxCJigsaw", SolverOf<hxCJigsaw>(&minigamesolve::SolveJigsaw)},
        {"hxCSpotTheDifference",
         SolverOf<hxCSpotTheDifference>(&minigamesolve::SolveSpotTheDifference)},
        {"hxCMemoryGame", SolverOf<hxCMemoryGame>(&minigamesolve::SolveMemory)},
        {"hxCTileRotateChain", SolverOf<hxCTileRotateChain>(&minigamesolve::SolveTileRotation)},
    };
}

TestPlayer::TestPlayer(PlayerOptions options) : mOptions(std::move(options)) {}

TestPlayer::~TestPlayer() = default;

fs::path TestPlayer::GameDataFolder() const {
    return mOptions.dataHome / "brassKite" / "Orvella Jubiloom";
}

int TestPlayer::Run() {
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", mOptions.dataHome.c_str(), 1);

    TPlayOptions options;
    options.assetFolder = mOptions.assets.string();
    options.headless = true;
    options.seedGiven = true;
    options.seed = mOptions.seed;
    options.frameSeconds = 1.0 / mOptions.framesPerSecond;
    options.frames = mOptions.frameLimit;
    options.engineCommandLine = "--multiple";
    TPlayProgram program = game::MakeGameProgram();
    program.frameDrawn = [this](int frames) { OnFrame(frames); };

    mFailure.clear();
    mScreens.clear();
    mShots.clear();
    mScreen.clear();
    mPending.clear();
    mStopped = false;
    mFrame = mWaitUntil = 0;
    mStarted = std::chrono::steady_clock::now();
    mMenuChoice = 0;
    mMenuClickFrame = 0;
    mMenuClickPending = false;
    mQuitAsked = mNameTyped = false;
    mSignalFrame = 0;
    mHinted.clear();
    mJournaled = false;
    mClicks.clear();
    mLevel.clear();

    TPlayDriver driver(program);
    mDriver = &driver;
    const int exitCode = driver.Run(options);
    mDriver = nullptr;
    mSolverRun.reset();
    if (!mStopped && mFailure.empty() && driver.GetFramesDrawn() >= mOptions.frameLimit)
        mFailure = "the run reached its frame limit on \"" + mScreen + "\"";

    if (previous != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    return exitCode;
}

// ---- input ----------------------------------------------------------------------------------

int TestPlayer::NextInputFrame() const {
    return (mPending.empty() ? std::max(mFrame, mWaitUntil - kSettleFrames) : mPending.back().frame) + 1;
}

void TestPlayer::Send(TPlayAction action) {
    action.frame = NextInputFrame();
    mPending.push_back(action);
    Wait(action.frame - mFrame + kSettleFrames);
}

void TestPlayer::Click(int x, int y) {
    TPlayAction action;
    action.x = x;
    action.y = y;
    action.frame = NextInputFrame();
    for (TPlayActionKind kind : {TPlayActionKind::Move, TPlayActionKind::Down, TPlayActionKind::Up}) {
        action.kind = kind;
        mPending.push_back(action);
        ++action.frame;
    }
    Wait(action.frame - mFrame + kSettleFrames);
}

void TestPlayer::MoveTo(int x, int y) {
    TPlayAction action;
    action.kind = TPlayActionKind::Move;
    action.x = x;
    action.y = y;
    Send(action);
}

void TestPlayer::Drag(int fromX, int fromY, int toX, int toY) {
    TPlayAction action;
    int frame = NextInputFrame() - 1;
    auto add = [&](TPlayActionKind kind, int x, int y) {
        action.kind = kind;
        action.x = x;
        action.y = y;
        action.frame = ++frame;
        mPending.push_back(action);
    };
    add(TPlayActionKind::Move, fromX, fromY);
    add(TPlayActionKind::Down, fromX, fromY);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i)
        add(TPlayActionKind::Move, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    add(TPlayActionKind::Up, toX, toY);
    Wait(frame - mFrame + kSettleFrames);
}

void TestPlayer::Type(const std::string& text) {
    TPlayAction action;
    action.kind = TPlayActionKind::Text;
    action.text = text;
    Send(action);
}

void TestPlayer::Key(const std::string& name) {
    TPlayAction action;
    action.kind = TPlayActionKind::Key;
    action.virtualKey = VirtualKeyByName(name);
    action.press = true;
    Send(action);
}

void TestPlayer::CloseWindow() {
    std::vector<TPlayAction> actions;
    std::string error;
    if (!ParsePlayScript("0 close", actions, error) || actions.size() != 1) {
        Fail("no close event: " + error);
        return;
    }
    Send(actions.front());
}

double TestPlayer::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStarted).count();
}

void TestPlayer::Wait(int frames) {
    mWaitUntil = std::max(mWaitUntil, mFrame + frames);
}

void TestPlayer::Tried(const std::string& what) {
    mTried.push_back(what);
}

void TestPlayer::Fail(const std::string& why) {
    if (!mFailure.empty()) return;
    mFailure = "on \"" + mScreen + "\" (frame " + std::to_string(mFrame) + "): " + why;
    if (!mTried.empty()) {
        mFailure += "; tried:";
        // The last few attempts say what went round in circles.
        const size_t first = mTried.size() > 12 ? mTried.size() - 12 : 0;
        for (size_t i = first; i < mTried.size(); ++i) mFailure += "\n  " + mTried[i];
    }
    if (TWindowManager* windows = TWindowManager::GetInstance(); windows && windows->GetRootWindow()) {
        mFailure += "\nwindows:";
        DescribeWindows(windows->GetRootWindow(), 0, mFailure);
    }
    if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(1);
}

bool TestPlayer::CentreOf(const TWindow* window, int& x, int& y) {
    if (window == nullptr) return false;
    const TRect r = window->GetScreenRect();
    x = (r.left + r.right) / 2;
    y = (r.top + r.bottom) / 2;
    return r.right > r.left && r.bottom > r.top;
}

TWindow* TestPlayer::Shown(TWindow* under, const char* name) {
    if (under == nullptr) return nullptr;
    TWindow* window = under->FindChild(name, kAnyDepth);
    return window != nullptr && window->IsShown() ? window : nullptr;
}

// ---- the frame loop ---------------------------------------------------------------------------

void TestPlayer::OnFrame(int frames) {
    mFrame = frames;
    if (!mFailure.empty() || mStopped) return;
    if (mSignalFrame > 0) {
        // The game was to end at its loop's next pass.
        if (mFrame > mSignalFrame + kSignalGraceFrames) Fail("the game went on after the termination signal");
        return;
    }
    if (eachFrame) eachFrame(*this);
    // A long screen says now and then that it still runs.
    if (mFrame % kProgressFrames == 0) {
        std::printf("player: frame %d (%.1f s): still on %s\n", mFrame, Seconds(), mScreen.c_str());
        std::fflush(stdout);
    }
    // Events go into the queue one frame ahead of their own.
    while (!mPending.empty() && mPending.front().frame <= mFrame + 1) {
        mDriver->Inject(mPending.front());
        mPending.erase(mPending.begin());
    }
    if (!mPending.empty() || mFrame < mWaitUntil) return;

    const Screen screen = Look();
    if (screen.Name() != mScreen) Enter(screen);
    if (stopWhen && stopWhen(*this, screen)) {
        mStopped = true;
        if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(0);
        return;
    }
    if (mFrame - mEntered > mOptions.stepLimit) {
        std::string left;
        if (auto* scene = KindCast<CHiddenObjectGame>(screen.window); scene && scene->objects)
            for (hxCPickableObject* object : scene->objects->objects)
                if (scene->objects->inPlayGet(object) && !object->found)
                    left += " " + ObjectName(object) + (object->attached ? "" : "(not attached)");
        Fail("no way on after " + std::to_string(mOptions.stepLimit) + " frames" +
             (left.empty() ? std::string() : "; objects still in play:" + left));
        return;
    }
    if (actFirst && actFirst(*this, screen)) return;
    Act(screen);
}

Screen TestPlayer::Look() const {
    Screen s;
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr || windows->GetTopModal() == nullptr) {
        s.kind = "none";
        return s;
    }
    TModalWindow* modal = windows->GetTopModal();
    TWindow* root = windows->GetRootWindow();
    s.modal = modal;
    auto is = [&](const char* kind, TWindow* window) {
        if (window == nullptr) return false;
        s.kind = kind;
        s.window = window;
        return true;
    };
    if (is("fade", FindKind<CFade>(modal))) return s;
    if (is("dialogue", FindShownKind<CConversationWindow>(root))) return s;
    if (is("reward", FindShownKind<hxCRewardWindow>(root))) return s;
    if (is("movie", FindKind<hxCTheoraMovieWindowQF>(modal))) return s;
    if (TWindow* edit = Shown(modal, "playername"); KindCast<TTextEdit>(edit) != nullptr) {
        is("newplayer", edit);
        return s;
    }
    if (is("journal", FindShownKind<hxCJournal>(modal))) return s;
    // The scene built behind continued closing lines is a picture, not a level.
    if (FindKind<CClosingLines>(modal) != nullptr) {
        s.kind = "screen";
        s.level = modal->GetName().c_str();
        return s;
    }
    if (CHiddenObjectGame* scene = FindKind<CHiddenObjectGame>(modal)) {
        is("scene", scene);
        s.level = scene->levelName.c_str();
        return s;
    }
    // Every other game window is a mini-game (match-three is not a scene).
    if (CGameWindow* game = FindKind<CGameWindow>(modal)) {
        is("minigame", game);
        s.level = game->levelName.c_str();
        return s;
    }
    if (is("menu", FindKind<TMainMenu>(modal))) return s;
    if (is("credits", FindKind<TCredits>(modal))) return s;
    if (is("highscores", FindKind<hxCHiScoreWindow>(modal))) return s;
    s.kind = "screen";
    s.level = modal->GetName().c_str();
    return s;
}

void TestPlayer::Enter(const Screen& screen) {
    mScreen = screen.Name();
    mEntered = mFrame;
    mTried.clear();
    mScreens.push_back(mScreen);
    mMenuClickPending = false;
    // The click counts hold the level's objects, which go with the level.
    if (!screen.level.empty() && screen.level != mLevel) {
        mClicks.clear();
        mLevel = screen.level;
    }
    std::printf("player: frame %d (%.1f s): %s\n", mFrame, Seconds(), mScreen.c_str());
    std::fflush(stdout);
    if (mSolverRun && mSolverRun->Done()) mSolverRun.reset();
    if (screen.kind != "fade") SaveShot(screen);
}

void TestPlayer::SaveShot(const Screen& screen) {
    if (mOptions.shots.empty() || mDriver == nullptr) return;
    TScreenImage image;
    std::string error;
    if (!mDriver->ReadScreen(image, error)) return;
    std::string name = screen.Name();
    for (char& c : name)
        if (c == ':' || c == '/') c = '-';
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03zu-", mShots.size());
    const fs::path path = mOptions.shots / (prefix + name + ".png");
    std::error_code ec;
    fs::create_directories(mOptions.shots, ec);
    Shot shot;
    shot.screen = screen.Name();
    shot.path = path.string();
    shot.blank = std::all_of(image.pixels.begin(), image.pixels.end(),
                             [&](uint32_t p) { return p == image.pixels.front(); });
    port::gfx::Image png;
    png.width = image.width;
    png.height = image.height;
    png.pixels = std::move(image.pixels);
    if (!port::gfx::WritePng(path.string(), png, error)) shot.path.clear();
    mShots.push_back(shot);
}

void TestPlayer::Act(const Screen& screen) {
    int x = 0, y = 0;
    if (screen.kind == "fade" || screen.kind == "reward" || screen.kind == "none") {
        Wait(kWaitFrames);
    } else if (screen.kind == "dialogue") {
        TWindow* next = Shown(screen.window, "dialogueNext");
        if (CentreOf(next != nullptr ? next : screen.window, x, y)) {
            Tried("dialogue line clicked on");
            Click(x, y);
        }
    } else if (screen.kind == "movie") {
        TWindow* skip = Shown(screen.modal, "skip");
        if (CentreOf(skip != nullptr ? skip : screen.window, x, y)) {
            Tried("movie skipped by a click");
            Click(x, y);
        }
    } else if (screen.kind == "newplayer") {
        OnNewPlayer(screen);
    } else if (screen.kind == "menu") {
        OnMenu(screen);
    } else if (screen.kind == "journal") {
        OnJournal(screen);
    } else if (screen.kind == "scene") {
        OnScene(screen, *KindCast<CHiddenObjectGame>(screen.window));
    } else if (screen.kind == "minigame") {
        OnMiniGame(screen, *KindCast<CGameWindow>(screen.window));
    } else {
        OnPlainScreen(screen);
    }
}

void TestPlayer::OnNewPlayer(const Screen& screen) {
    int x = 0, y = 0;
    if (!mNameTyped) {
        CentreOf(screen.window, x, y);
        Click(x, y);
        Type(mOptions.playerName);
        Tried("typed the name " + mOptions.playerName);
        mNameTyped = true;
        return;
    }
    if (CentreOf(Shown(screen.modal, "ok"), x, y)) {
        Tried("clicked ok");
        Click(x, y);
    } else {
        Fail("the name screen has no \"ok\" button");
    }
}

void TestPlayer::OnMenu(const Screen& screen) {
    // The menu's first frames may still open a dialog over it (the name of a
    // first player): it is answered once it has stood a while, and a choice
    // counts once the screen changed after its click (else it is clicked
    // again).
    if (mFrame - std::max(mEntered, mMenuClickFrame) < kMenuSettleFrames) {
        Wait(kWaitFrames);
        return;
    }
    if (mMenuClickPending) {
        mMenuClickPending = false;
        --mMenuChoice;
    }
    if (mMenuChoice >= menuChoices.size()) {
        // Nothing more to do: the run ends where it stands.
        mStopped = true;
        if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(0);
        return;
    }
    std::string choice = menuChoices[mMenuChoice];
    // "play": on with the player's level when the menu offers it, else anew.
    if (choice == "play") choice = Shown(screen.modal, "continue") != nullptr ? "continue" : "newGame";
    int x = 0, y = 0;
    if (!CentreOf(Shown(screen.modal, choice.c_str()), x, y)) {
        Fail("the menu shows no \"" + choice + "\" button");
        return;
    }
    ++mMenuChoice;
    // Each game has its look at the journal.
    if (choice == "newGame") mJournaled = false;
    mMenuClickPending = true;
    mMenuClickFrame = mFrame;
    mQuitAsked = false;
    Tried("menu: " + choice);
    std::printf("player: frame %d: menu: %s\n", mFrame, choice.c_str());
    std::fflush(stdout);
    Click(x, y);
}

bool TestPlayer::ClickObject(CHiddenObjectGame& scene, hxCPickableObject* object, const char* why) {
    if (!object->sprite) return false;
    if (mClicks[object] >= kClicksPerObject) return false;
    auto pick = &PickAccess::FindObjectAt;
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    hxPoint at;
    const bool seen = NearestHit(object->sprite->rectGet(), [&](const hxPoint& p) {
        // The panel's own art takes the click first. (Its bar test follows
        // the pointer, which only moves with the click.)
        if (gui != nullptr && gui->background &&
            gui->background->hitTest(p, CHiddenObjectGameGUI::kHitAlphaThreshold))
            return false;
        return (scene.*pick)(p) == object;
    }, at);
    if (!seen) return false;
    const TPoint screen = scene.ClientToScreen(TPoint(at.x, at.y));
    ++mClicks[object];
    Tried(std::string(why) + " " + ObjectName(object) + " clicked at " + std::to_string(screen.x) + "," +
          std::to_string(screen.y));
    Click(screen.x, screen.y);
    return true;
}

bool TestPlayer::UseCarriedItem(CHiddenObjectGame& scene) {
    CHiddenObjectGameGUI* gui = FindHiddenGui();
    if (gui == nullptr || !gui->inventory) return false;
    hxCSceneObjectManager& objects = *scene.objects;
    for (hxCPickableObject* object : objects.objects) {
        auto* mask = dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object);
        if (mask == nullptr || !objects.inPlayGet(mask) || mask->found || !mask->attached) continue;
        if (mClicks[mask] >= kClicksPerObject) continue;
        const hxStr need = RequiredItemGet(*mask);
        for (const auto& slot : gui->inventory->slots) {
            if (slot->object == nullptr || !slot->iconSprite || !ItemKeysMatch(SlotKeyGet(*slot->object), need))
                continue;
            // The bar rests lowered, its icons below the screen's edge, and
            // rises while the pointer is on it: the player points at it first.
            if (hxCGUIInventoryBar* bar = gui->inventoryBar.get();
                bar != nullptr && bar->invPanel && bar->layer && (!bar->open || bar->sliding)) {
                hxPoint on;
                if (!bar->open && NearestHit(hxRect(0, kScreenHeight - kBarReach, kScreenWidth, kScreenHeight),
                                             [&](const hxPoint& p) {
                                                 return bar->invPanel->hitTestWithSpec(p, bar->layer->drawSpecGet(),
                                                                                       kPickAlphaThreshold);
                                             },
                                             on)) {
                    Tried("pointed at the inventory bar at " + std::to_string(on.x) + "," + std::to_string(on.y));
                    MoveTo(on.x, on.y);
                }
                Wait(kWaitFrames);
                return true;
            }
            // The item is taken up by its own paint in the slot, then put on the mask.
            hxPoint icon;
            if (!NearestHit(slot->iconSprite->rectGet(),
                            [&](const hxPoint& p) { return slot->iconSprite->hitTest(p, kPickAlphaThreshold); },
                            icon))
                continue;
            Tried(std::string("took up ") + slot->object->name.c_str() + " at " + std::to_string(icon.x) + "," +
                  std::to_string(icon.y));
            Click(icon.x, icon.y);
            if (ClickObject(scene, mask, "used it on")) return true;
        }
    }
    return false;
}

bool TestPlayer::QuitThroughMenu(const Screen& screen) {
    int x = 0, y = 0;
    for (const char* name : kMenuButtonNames)
        if (CentreOf(Shown(screen.modal, name), x, y)) {
            Tried(std::string("left the level by its \"") + name + "\" button");
            mQuitAsked = true;
            Click(x, y);
            return true;
        }
    Fail("the level shows no menu button to leave by");
    return false;
}

void TestPlayer::OnScene(const Screen& screen, CHiddenObjectGame& scene) {
    if (scene.beginPending || scene.levelCompleting || !scene.objects ||
        (waitForNewItemPanel &&
         TWindowManager::GetInstance()->GetRootWindow()->FindChild(kNewItemPanel, kAnyDepth) != nullptr)) {
        Wait(kWaitFrames);
        return;
    }
    // What the player's clicks found. Only the scene's own objects are
    // looked at: a rebuild replaces them, and the counts may name old ones.
    std::vector<std::string>& found = mFound[screen.level];
    for (hxCPickableObject* object : scene.objects->objects) {
        auto clicked = mClicks.find(object);
        if (clicked == mClicks.end() || clicked->second == 0 || !object->found || !IsListed(object)) continue;
        const std::string name = ObjectName(object);
        if (std::find(found.begin(), found.end(), name) == found.end()) {
            found.push_back(name);
            mEntered = mFrame; // progress: the screen's step limit starts again
        }
    }
    if (quitWhen && quitWhen(*this, screen, scene)) {
        if (quitBySignal != 0) {
            Tried("sent the termination signal");
            mSignalFrame = mFrame;
            std::raise(quitBySignal);
            return;
        }
        if (!mQuitAsked && quitByCloseBox) {
            Tried("closed the window");
            mQuitAsked = true;
            CloseWindow();
        } else if (!mQuitAsked) {
            QuitThroughMenu(screen);
        }
        Wait(kWaitFrames);
        return;
    }

    // A hint once per scene, and then what it shows.
    int x = 0, y = 0;
    if (mHinted.insert(screen.level).second) {
        TWindow* button = Shown(screen.modal, hxCHints::kHintButtonName);
        if (button != nullptr && (button->GetFlags() & kWindowEnabled) != 0 && CentreOf(button, x, y)) {
            Tried("asked for a hint");
            Click(x, y);
            return;
        }
    }
    if (!mJournaled) {
        TWindow* button = Shown(screen.modal, kJournalButton);
        if (button != nullptr && CentreOf(button, x, y)) {
            mJournaled = true;
            Tried("opened the journal");
            Click(x, y);
            return;
        }
    }
    hxCSceneObjectManager& objects = *scene.objects;
    if (scene.hintFinder && !scene.hintFinder->history.empty()) {
        hxCPickableObject* shown = scene.hintFinder->history.back();
        for (hxCPickableObject* object : objects.objects)
            if (object == shown && objects.inPlayGet(object) && mClicks[object] == 0 &&
                ClickObject(scene, object, "hinted"))
                return;
    }

    // The listed items and pick-ups first, then the entrances with work
    // behind them, the way back from a finished close-up, and the ways on.
    for (hxCPickableObject* object : objects.objects)
        if (objects.inPlayGet(object) && IsListed(object) && !object->found && ClickObject(scene, object, "item"))
            return;
    if (UseCarriedItem(scene)) return;
    for (hxCPickableObject* object : objects.objects) {
        auto* entrance = dynamic_cast<hxCActionObject*>(object);
        if (entrance == nullptr || !objects.inPlayGet(object)) continue;
        const int32_t n = EntranceNumberGet(object->name);
        const bool work = n > 0 ? objects.subSceneAnyMatch(&ObjectPendingTest, n, scene.act) : true;
        if (work && ClickObject(scene, object, "entrance")) return;
    }
    for (hxCPickableObject* object : objects.objects)
        if (dynamic_cast<hxCNavigationObject*>(object) != nullptr && objects.inPlayGet(object) &&
            ClickObject(scene, object, "way on"))
            return;
    Wait(kWaitFrames);
}

void TestPlayer::OnMiniGame(const Screen& screen, CGameWindow& game) {
    if (mSolverRun && mSolverRun->Game() != &game) mSolverRun.reset();
    // The game takes no moves before its opening has ended.
    if (game.beginPending || game.introRunning || game.levelCompleting) {
        Wait(kWaitFrames);
        return;
    }
    if (!mSolverRun) {
        // The board is let settle (pieces dealt, the opening faded in) before the first move.
        if (mFrame - mEntered < kMiniGameSettleFrames) {
            Wait(kWaitFrames);
            return;
        }
        const std::string cls = game.GetClassName();
        auto solver = solvers.find(cls);
        if (solver == solvers.end()) {
            Fail("no solver for the mini-game class " + cls + " (level " + screen.level + ")");
            return;
        }
        Tried("solver for " + cls + " started");
        mSolverRun = std::make_unique<SolverRun>(solver->second, &game, mOptions.framesPerSecond);
    }
    if (mSolverRun->Done()) {
        if (!mSolverRun->Result().empty()) Fail("the solver gave up: " + mSolverRun->Result());
        // Solved: the game ends itself and the reward comes.
        Wait(kWaitFrames);
        return;
    }
    std::vector<TPlayAction> actions;
    int waitFrames = 0;
    mSolverRun->Resume(actions, waitFrames);
    // Each event on a frame of its own, then the time the solver asked for.
    int frame = NextInputFrame();
    for (TPlayAction& action : actions) {
        action.frame = frame++;
        mPending.push_back(action);
    }
    // A solver that still moves or waits makes progress: it bounds its own
    // waits (match-three's way on opens only after a while of play).
    mEntered = mFrame;
    Wait(frame - mFrame + waitFrames);
}

void TestPlayer::OnJournal(const Screen& screen) {
    // A look at the page, then the book is closed by its cancel button.
    if (mFrame - mEntered < kJournalLookFrames) {
        Wait(kWaitFrames);
        return;
    }
    std::vector<TButton*> buttons;
    CollectButtons(screen.modal, buttons);
    int x = 0, y = 0;
    for (TButton* button : buttons)
        if ((button->GetFlags() & kWindowCancelButton) != 0 && CentreOf(button, x, y)) {
            Tried(std::string("closed the journal by ") + button->GetName().c_str());
            Click(x, y);
            return;
        }
    Fail("the journal has no cancel button to close it by");
}

void TestPlayer::OnPlainScreen(const Screen& screen) {
    int x = 0, y = 0;
    // On the way out of a level: the menu's way back to the main menu.
    if (mQuitAsked) {
        for (const char* name : kToMenuButtonNames)
            if (CentreOf(Shown(screen.modal, name), x, y)) {
                Tried(std::string("clicked ") + name + " to leave the level");
                Click(x, y);
                return;
            }
        if (quitByCloseBox && CentreOf(Shown(screen.modal, "yes"), x, y)) {
            Tried("answered yes to leave the game");
            Click(x, y);
            return;
        }
    }
    std::vector<TButton*> buttons;
    CollectButtons(screen.modal, buttons);
    TButton* chosen = nullptr;
    for (TButton* button : buttons)
        if ((button->GetFlags() & kWindowDefaultButton) != 0) chosen = button;
    if (chosen == nullptr && buttons.size() == 1) chosen = buttons.front();
    if (chosen == nullptr || !CentreOf(chosen, x, y)) {
        std::string names;
        for (TButton* button : buttons) names += std::string(" ") + button->GetName().c_str();
        Fail("no single way on among the buttons:" + (names.empty() ? std::string(" none") : names));
        return;
    }
    Tried(std::string("clicked the button ") + chosen->GetName().c_str());
    Click(x, y);
}

void CopyText(char* to, size_t size, const std::string& text) {
    std::snprintf(to, size, "%s", text.c_str());
}

void AppendText(char* to, size_t size, const std::string& text) {
    const size_t used = std::strlen(to);
    if (used + 1 < size) std::snprintf(to + used, size - used, "%s", text.c_str());
}

} // namespace e2e
