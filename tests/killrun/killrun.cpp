// The adventure played and killed, again and again: each session forks a
// child that runs the game headless (the end-to-end player drives it
// through injected input), is killed with SIGKILL at a random moment, and
// the next session Continues from what the store kept. As each continued
// game reaches its first level it checks the store:
//   - the game started and the store was read (no damaged-store line); a
//     game that dies of a signal, or ends before its first level, fails;
//   - play goes on in the level it was killed in, or in the next one once
//     the act leading out of it has ended (an act's end is stored as it
//     happens: from 0.1 s after it, only the next one);
//   - no find made two seconds or more before the kill was lost, nor a
//     scene's find 0.1 s old (stored at its click), and no puzzle solved
//     two seconds before comes back;
//   - a kill aimed at a step (a find, an item used on its target, a hint)
//     finds it kept: the object found and its task struck, the item used
//     and gone from the drawer, the hint recharging;
//   - every found item not yet used is carried: the level's own, as its
//     stored state has them, and those of earlier levels found two seconds
//     or more before a kill;
//   - the journal's struck tasks agree with the finds, and its pages with
//     the levels left behind;
//   - the score is no lower than two seconds before the kill, and the
//     player's high-score row holds it.
// Kills come on a screen of a kind drawn from --kinds, a random number of
// frames after it comes up; the kind "actend" aims at the moments after an
// act's end (the last find of a scene or a close-up, a puzzle's last move,
// Go on): 0.1 to 3 s after one of the next three, nearer times as likely as
// farther ones; the kinds "find", "use" and "hint" at 0.1 or 0.5 s after a
// scene's find (one of the next three), an item used on its target or a
// hint asked for (the next one). Three more aim at what the game shows
// after a Continue: "delete" 0.1 or 0.5 s after the current player is
// deleted (the one left is current, no nameless player), "meter" with the
// hint meter half full or full (it comes back so, within a tenth), and
// "popup" 0.1 or 0.5 s after an act's last find brings an item's pop-up
// (shown before the closing lines, which have the scene's picture behind).
// "greet" restarts 0.1 to 0.5 s after a kill 0.1 s after a find or a hint,
// half the time while a game being taken down still holds the store's
// write lock with its journal hot (let go 0.1 to 0.5 s into the new start):
// the menu greets the player by name and never asks a store with players
// for a new one.
// With ZB_KILLRUN_SHOTS set to a folder, the root window is saved there
// ("import -window root") before each kill and as each continued game is
// checked: run it under an X server with SDL_VIDEODRIVER=x11.
//   killrun [--kills N] [--seed S] [--min-frames F] [--max-frames F]
//           [--kinds scene,minigame,dialogue,reward,fade,actend,find,use,hint,delete,meter,popup,greet,any]
// Prints a line per kill and the totals; exit code 0 when every check held.

#include "engine/graphics/image.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/closinglines.h"
#include "game/daysofnimbrelui.h"
#include "game/gamesettings.h"
#include "game/hiscorewindow.h"
#include "game/newinventoryshow.h"
#include "game/scene/gamewindow.h"
#include "game/scene/guiinventory.h"
#include "game/scene/hints.h"
#include "game/scene/hinttimer.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxistringtable.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sqlite3.h>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The adventure's levels in the order they are played.
const std::vector<std::string> kOrder = {"street", "slider", "matchthree", "parlour", "garden", "pairs",
                                         "jigsaw", "attic",  "spotdiff",   "memory",  "tiles"};
constexpr int kFps = 30;
// A find this many frames before the kill must have been stored: two
// seconds of the game's clock and a few frames for the kill's own delay.
constexpr int kKeptAfterFrames = 2 * kFps + 3;
// An act's end is stored as it happens: a kill this many frames after it
// (0.1 s) must find it stored. So is a scene's find, with its click.
constexpr int kActStoredFrames = 3;
constexpr int kStepStoredFrames = 3;
// Where a kill aimed at a step comes: 0.1 or 0.5 s after its click.
constexpr int kStepDelays[] = {3, 15};
constexpr int kMaxFinds = 2048;
constexpr int kMaxEvents = 512;
// Frames after the check before a kill comes wherever play is; a kill aimed
// after an act's end waits for a whole act.
constexpr int kCapFrames = 90 * kFps;
constexpr int kActEndCapFrames = 10 * 60 * kFps;
// Where a kill after an act's end comes: 0.1 to 3 s after it.
constexpr double kActEndFirstSeconds = 0.1;
constexpr double kActEndLastSeconds = 3.0;
// Act ends an aimed kill may let pass first.
constexpr int kActEndsSkipped = 2;
constexpr size_t kText = 96;
// New games in a row that end without a kill before the run gives up.
constexpr int kMaxGamesWithoutKill = 3;

struct Find {
    char level[32];
    char name[kText];
    int frame;
    bool item;  // an inventory item
    bool scene; // made in a hidden-object scene: stored with its click
};

// A step the player completed, as the child saw it happen: "find", "use"
// (an item used on its target), "hint", "delete" (the current player
// deleted: the name of the one left), "meter" (a hint: the wait in ms) or
// "popup" (an act's last find of an item).
struct Step {
    char level[32];
    char kind[8];
    char name[kText];
    int frame;
};

// An act's end as the child saw it.
struct ActEnd {
    char level[32];
    char what[32]; // "last find", "close-up", "solve", "go on", "way out"
    int frame;
    bool leaves; // the act leads out of the level
};

struct ScoreAt {
    int frame;
    int32_t score;
};

// What a child tells the parent, in memory both see.
struct Shared {
    std::atomic<int> frame;
    // Posted by the child after each frame and as it ends: the parent waits
    // on it rather than on the clock.
    sem_t tick;
    // 0 starting, 1 the resume checked (play goes on), 2 the game ended.
    std::atomic<int> phase;
    std::atomic<int> findCount;
    Find finds[kMaxFinds];
    std::atomic<int> actEndCount;
    ActEnd actEnds[kMaxEvents];
    // The score shown, each time it changed.
    std::atomic<int> scoreCount;
    ScoreAt scores[kMaxEvents];
    // Items seen used, by name.
    std::atomic<int> usedCount;
    char used[kMaxEvents][kText];
    // Finds, uses and hints, in order.
    std::atomic<int> stepCount;
    Step steps[kMaxFinds];
    // The level being played (the last one on top) and the frame its
    // leading-out act ended at, -1 before; strict when an act's end led out
    // (stored at once), not when a way out of a scene did.
    char level[32];
    std::atomic<int> levelLeftAt;
    std::atomic<bool> levelLeftStrict;
    // Each level's journal page unlock as its scene states it, by order.
    int journalUnlock[16];
    // The score the continued game read from the store.
    int32_t storedScore;
    // The kind of kill the parent aims at this session, and the number of
    // the kill this session's check judges (for screenshots).
    char wanted[16];
    int judging;
    // The frame the parent kills at once it is drawn, -1 before it is known.
    std::atomic<int> killAt;
    // The steps noted when the child checked the store: an aimed kill
    // looks at those after it (the parent may notice the check later).
    std::atomic<int> stepsAtCheck;
    // The hint meter as shown (its share of the wait run), -1 without one.
    float meterShown;
    // The closing lines after the Continue: with their scene's picture
    // behind them, after an item's pop-up.
    bool linesWithScene;
    bool linesAfterPopUp;
    bool linesSeen;
    // The screen above the lines' panel half a second into them, as dark
    // as the black curtain.
    bool linesOverCurtain;
    // The first frame the closing lines' conversation showed, -1 before.
    std::atomic<int> linesTalkAt;
    // An item's pop-up is up or waiting (queued) in a scene.
    bool popUpDue;
    // The name dialog came up, and the menu's greeting as last shown.
    bool nameAsked;
    char greeting[kText];
    char screen[kText];
    char resumed[kText];
    char problems[4096];
    char failure[1024];
};

void RootShot(int kill, const char* what);

// The ending (epilogue, credits, scores) comes after every level.
constexpr char kEnding[] = "the ending";

int OrderOf(const std::string& level) {
    if (level == kEnding) return int(kOrder.size());
    const auto at = std::find(kOrder.begin(), kOrder.end(), level);
    return at == kOrder.end() ? -1 : int(at - kOrder.begin());
}

std::string LevelAt(int order) {
    return order >= 0 && order < int(kOrder.size()) ? kOrder[size_t(order)] : kEnding;
}

bool Struck(const std::string& tasks, const std::string& key) {
    for (size_t at = tasks.find(key); at != std::string::npos; at = tasks.find(key, at + 1))
        if (at == 0 || tasks[at - 1] == '-') return true;
    return false;
}

bool IsItemName(const std::string& name) {
    return name.find("INV-") != std::string::npos || name.find("TLZ-") != std::string::npos;
}

// What the kill run knows of the game so far, across its sessions.
struct Known {
    // Finds made two seconds or more before a kill.
    std::vector<Find> kept;
    // Items seen used at any time: no longer carried, or carried again when
    // the use was lost with a kill.
    std::set<std::string> used;
    // Journal page unlocks of the levels seen, by level order.
    std::map<int, int> journalUnlock;
    // The step the last kill was aimed at, when it was (kind empty if not).
    Step aimed{};
    // The hint meter shown at the last kill, -1 without one.
    float meterAtKill = -1.0f;
    // An item's pop-up was up or waiting at the last kill.
    bool popUpDue = false;
    // The next start is judged by its greeting.
    bool greet = false;
};

// The game windows under the window (any depth), dying ones left out.
void GameWindows(ZB50::TWindow* under, std::vector<CGameWindow*>& out) {
    if (under == nullptr) return;
    for (ZB50::TWindow* child : under->GetChildren()) {
        if (ZB50::TWindowManager::GetInstance()->IsPendingDestroy(child)) continue;
        // A scene built behind continued closing lines is not played.
        if (auto* game = ZB50::KindCast<CGameWindow>(child); game != nullptr && !game->backdrop) out.push_back(game);
        GameWindows(child, out);
    }
}

// The item carried in the bar under the name (or the same item's slot key).
bool Carried(const std::vector<hxCInventoryObject*>& bar, const std::string& name) {
    const hxStr part = ItemPartGet(hxStr(name.c_str()));
    for (hxCInventoryObject* object : bar)
        if (name == object->name.c_str() || ItemKeysMatch(part, SlotKeyGet(*object))) return true;
    return false;
}

// The store as the continued game shows it at its first level: what
// disagrees, one line each.
std::string CheckStore(const Screen& screen, const Known& known, const std::string& logText,
                       const Shared& seen, float meterStored) {
    std::string problems;
    auto problem = [&](const std::string& line) { problems += line + "\n"; };
    if (logText.find("is not a preferences store") != std::string::npos) problem("the store was damaged");
    const std::string level = screen.level.empty() ? kEnding : screen.level;
    const int here = OrderOf(level);
    auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
    for (const Find& find : known.kept) {
        const int there = OrderOf(find.level);
        if (here > there) continue;
        if (here < there) {
            problem(std::string("lost: ") + find.level + " " + find.name + " (continued in " + level + ")");
            continue;
        }
        if (std::strcmp(find.name, "solved") == 0) {
            problem(std::string("solved puzzle back: ") + find.level);
            continue;
        }
        hxCPickableObject* object = scene != nullptr ? scene->objects->objectFindByName(find.name) : nullptr;
        if (object == nullptr || !object->found)
            problem(std::string("lost: ") + find.level + " " + find.name);
    }
    CSettings* settings = game::GetGameSettings();
    std::shared_ptr<hxIStringTable> table = hxPlatformGet()->stringTableGet();
    // The step the kill was aimed at, kept.
    const std::string aimedKind = known.aimed.kind;
    const std::string aimedAt = std::string(" (the kill came after it: ") + known.aimed.kind + " of " +
                                known.aimed.level + " " + known.aimed.name + ")";
    if (aimedKind == "find" || aimedKind == "use") {
        const int there = OrderOf(known.aimed.level);
        hxCPickableObject* object = scene != nullptr && here == there
                                        ? scene->objects->objectFindByName(known.aimed.name)
                                        : nullptr;
        if (here < there) problem("step lost, continued in " + level + aimedAt);
        if (here == there && aimedKind == "find" && (object == nullptr || !object->found))
            problem("find lost" + aimedAt);
        if (here == there && aimedKind == "use") {
            auto* item = dynamic_cast<hxCInventoryObject*>(object);
            bool carried = false;
            if (hxCGUIInventory* inventory = hxCGUIInventory::guiInventoryGet())
                for (const auto& slot : inventory->slots)
                    carried = carried || (slot->object != nullptr && slot->object->name == hxStr(known.aimed.name));
            if (item != nullptr && !item->used) problem("item's use lost" + aimedAt);
            if (carried) problem("used item back in the drawer" + aimedAt);
        }
    }
    if (aimedKind == "hint" && settings != nullptr) {
        hxIPrefsDB& db = *settings->GetPrefsDB();
        const int32_t user = db.currentUserGet();
        const int32_t wait = db.intGet(CHintTimer::kIntervalKey, 0, user);
        const int32_t waited = db.intGet(CHintTimer::kWaitedKey, CHintTimer::kNoneWaited, user);
        if (wait <= 0 || waited < 0 || waited >= wait)
            problem("hint not recharging: " + std::to_string(waited) + " ms of " + std::to_string(wait) +
                    " waited" + aimedAt);
    }
    if (aimedKind == "delete" && settings != nullptr) {
        hxIPrefsDB& db = *settings->GetPrefsDB();
        const int32_t count = int32_t(db.userCountGet()), current = db.currentUserGet();
        for (int32_t user = 0; user < count; ++user)
            if (settings->GetUserName(user).IsEmpty()) problem("a nameless player" + aimedAt);
        if (current < 0 || current >= count)
            problem("current player " + std::to_string(current) + " of " + std::to_string(count) + aimedAt);
        else if (std::string(settings->GetCurrentUserName().c_str()) != known.aimed.name)
            problem(std::string("playing as ") + settings->GetCurrentUserName().c_str() + aimedAt);
    }
    if (known.greet) {
        if (logText.find("kept in memory only") != std::string::npos)
            problem("the store was not read: " + logText.substr(logText.find("ERROR: TPrefsDB"), 200) + aimedAt);
        const std::string name = settings != nullptr ? settings->GetCurrentUserName().c_str() : "";
        const std::string greeting = seen.greeting;
        if (name != PlayerOptions().playerName || greeting.find(name) == std::string::npos)
            problem("greeted \"" + greeting + "\" as player \"" + name + "\"" + aimedAt);
    }
    if (aimedKind == "meter" && known.meterAtKill >= 0.0f &&
        (meterStored > known.meterAtKill + 0.01f || meterStored < known.meterAtKill - 0.11f))
        problem("hint meter back at " + std::to_string(meterStored) + ", " + std::to_string(known.meterAtKill) +
                " shown at the kill" + aimedAt);
    // The pop-up still due at the kill shows before the lines, once; one
    // the player had closed does not come again.
    if (aimedKind == "popup" && known.popUpDue && !seen.linesAfterPopUp)
        problem("no pop-up before the closing lines" + aimedAt);
    if (aimedKind == "popup" && !known.popUpDue && seen.linesAfterPopUp)
        problem("a pop-up closed before the kill shown again" + aimedAt);
    // The level the lines close stands behind them, as the player left it.
    if ((aimedKind == "popup" || aimedKind == "actend") && seen.linesSeen && !seen.linesWithScene)
        problem("closing lines without their scene" + aimedAt);
    if ((aimedKind == "popup" || aimedKind == "actend") && seen.linesOverCurtain)
        problem("closing lines over a black screen" + aimedAt);
    auto taskOf = [&](const std::string& name) {
        const hxStr key = NameTailGet(hxStr(name.c_str())) + "Task";
        return !table || table->stringGet(key) == table->missingTextGet() ? std::string() : key.c_str();
    };
    const std::string tasks = settings != nullptr ? settings->GetJournalTasks().c_str() : "";
    if (scene != nullptr && settings != nullptr) {
        // Journal: a task is struck exactly when its object is found.
        for (hxCPickableObject* object : scene->objects->objects) {
            const std::string key = taskOf(object->name.c_str());
            if (key.empty()) continue;
            if (Struck(tasks, key + "-") != object->found)
                problem("journal: " + key + (object->found ? " not struck" : " struck") + " for " +
                        object->name.c_str());
        }
        // Items: a carried item of this level is found, and a found one not
        // yet used is carried.
        std::vector<hxCInventoryObject*> bar;
        if (hxCGUIInventory* inventory = hxCGUIInventory::guiInventoryGet())
            for (const auto& slot : inventory->slots)
                if (slot->object != nullptr) bar.push_back(slot->object);
        for (hxCPickableObject* object : scene->objects->objects) {
            auto* item = dynamic_cast<hxCInventoryObject*>(object);
            if (item == nullptr || dynamic_cast<hxCRestoredInventoryObject*>(item) != nullptr) continue;
            const bool inBar = std::any_of(bar.begin(), bar.end(), [&](hxCInventoryObject* carried) {
                return carried->name == item->name;
            });
            if (inBar && !item->found) problem(std::string("item carried but not found: ") + item->name.c_str());
            if (!inBar && item->found && !item->used)
                problem(std::string("item found, not used and not carried: ") + item->name.c_str());
        }
        // Items of earlier levels found in good time and never seen used.
        for (const Find& find : known.kept)
            if (find.item && OrderOf(find.level) < here && !known.used.count(find.name) &&
                !Carried(bar, find.name))
                problem(std::string("item of ") + find.level + " not carried: " + find.name);
    }
    if (settings != nullptr) {
        // Journal tasks of earlier levels' finds stay struck.
        for (const Find& find : known.kept) {
            if (OrderOf(find.level) >= here) continue;
            const std::string key = taskOf(find.name);
            if (!key.empty() && !Struck(tasks, key + "-"))
                problem("journal: " + key + " not struck for " + find.level + " " + find.name);
        }
        // Journal pages: each level left behind opened its page, and no
        // level ahead did.
        hxIPrefsDB& db = *settings->GetPrefsDB();
        const int32_t user = db.currentUserGet();
        const int page = db.intGet("journalPage", 0, user);
        int before = 0, upToHere = 0;
        for (const auto& [order, unlock] : known.journalUnlock) {
            if (order < here) before = std::max(before, unlock);
            if (order <= here) upToHere = std::max(upToHere, unlock);
        }
        if (page < before || page > upToHere)
            problem("journal: page " + std::to_string(page) + " open in " + level + ", " +
                    std::to_string(before) + (before == upToHere ? "" : " or " + std::to_string(upToHere)) +
                    " expected");
    }
    if (settings != nullptr) {
        // Score: one row for the player at most, holding the stored score.
        hxIPrefsDB& db = *settings->GetPrefsDB();
        const int32_t user = db.currentUserGet();
        const std::string name = db.stringGet("name", "", user).c_str();
        const int32_t score = db.intGet("score", 0, user);
        int rows = 0;
        for (int32_t row = 1; row <= hxCHiScoreWindow::kRows; ++row) {
            const hxStr key = hxStr::Format("%s%d", hxCHiScoreWindow::kNameStem, row);
            if (std::string(db.stringGet(key, "", -1).c_str()) != name) continue;
            ++rows;
            const int32_t rowScore =
                db.intGet(hxStr::Format("%s%d", hxCHiScoreWindow::kScoreStem, row), 0, -1);
            if (rowScore != score)
                problem("high-score row " + std::to_string(rowScore) + " for a stored score of " +
                        std::to_string(score));
        }
        if (rows > 1) problem(std::to_string(rows) + " high-score rows for one game");
    }
    return problems;
}

// Watches every frame of a child for act ends, the level played, the score
// shown and items used, and tells the parent.
class Watcher {
public:
    explicit Watcher(Shared* shared) : mShared(shared) {}

    void OnFrame(int frame) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        if (windows == nullptr) return;
        std::vector<CGameWindow*> games;
        GameWindows(windows->GetRootWindow(), games);
        for (CGameWindow* game : games) Watch(*game, frame);
        // The level played is the one on top.
        std::vector<CGameWindow*> top;
        if (windows->GetTopModal() != nullptr) GameWindows(windows->GetTopModal(), top);
        if (!top.empty()) {
            const std::string level = top.front()->levelName.c_str();
            if (OrderOf(level) >= 0 && level != mShared->level) {
                CopyText(mShared->level, sizeof mShared->level, level);
                mShared->levelLeftAt.store(-1);
                mShared->levelLeftStrict.store(false);
            }
        }
        // The score as shown.
        ZB50::TWindow* root = windows->GetRootWindow();
        WatchHints(root, frame);
        if (auto* hud = ZB50::KindCast<CDaysOfNimbrelUI>(root->FindChild(CDaysOfNimbrelUI::kWindowName,
                                                                           ZB50::kAnyDepth));
            hud != nullptr && !hud->setupPending && hud->score != mScore) {
            mScore = hud->score;
            const int n = mShared->scoreCount.load();
            if (n < kMaxEvents) {
                mShared->scores[n] = {frame, mScore};
                mShared->scoreCount.store(n + 1);
            }
        }
    }

    // Whether the level is being played in a hidden-object scene.
    bool IsScene(const std::string& level) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        std::vector<CGameWindow*> games;
        if (windows != nullptr) GameWindows(windows->GetRootWindow(), games);
        for (CGameWindow* game : games)
            if (ZB50::KindCast<CHiddenObjectGame>(game) != nullptr && level == game->levelName.c_str()) return true;
        return false;
    }

    // The level of a find's name, and whether the object is an item.
    bool IsItem(const std::string& level, const std::string& name) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        std::vector<CGameWindow*> games;
        if (windows != nullptr) GameWindows(windows->GetRootWindow(), games);
        for (CGameWindow* game : games)
            if (auto* scene = ZB50::KindCast<CHiddenObjectGame>(game);
                scene != nullptr && scene->objects && level == scene->levelName.c_str())
                if (hxCPickableObject* object = scene->objects->objectFindByName(name.c_str()))
                    return dynamic_cast<hxCInventoryObject*>(object) != nullptr;
        return IsItemName(name);
    }

private:
    struct State {
        std::string level;
        std::string act;
        size_t found = 0;
        std::set<std::string> foundNames;
        bool done = false;
        bool completing = false;
    };

    void Watch(CGameWindow& game, int frame) {
        const std::string level = game.levelName.c_str();
        if (OrderOf(level) < 0) return;
        auto* scene = ZB50::KindCast<CHiddenObjectGame>(&game);
        State now;
        now.level = level;
        now.completing = game.levelCompleting;
        const char* what = nullptr;
        bool leaves = true;
        if (scene != nullptr) {
            if (!scene->objects || scene->beginPending) return;
            now.act = scene->act.c_str();
            for (hxCPickableObject* object : scene->objects->objects) {
                now.found += object->found ? 1 : 0;
                // A tutorial note is closed by the tutorial, not found by a
                // click, and is kept by its shown mark: no step of the player's.
                if (object->found && dynamic_cast<hxCTutorialObject*>(object) == nullptr)
                    now.foundNames.insert(object->name.c_str());
                if (auto* item = dynamic_cast<hxCInventoryObject*>(object); item != nullptr && item->used)
                    NoteUsed(level, item->name.c_str(), frame);
            }
            const bool actDone = scene->ActDone();
            now.done = actDone || scene->PartDone();
            what = actDone ? "last find" : "close-up";
            leaves = actDone && !scene->nextLevelName.IsEmpty();
            if (scene->journalPage != 0 && OrderOf(level) < 16)
                mShared->journalUnlock[OrderOf(level)] = scene->journalPage;
        } else {
            const bool solved = PuzzleLastMoveMade(game);
            now.done = solved || game.levelCompleting;
            what = solved ? "solve" : "go on";
        }
        auto known = mStates.find(&game);
        if (known == mStates.end() || known->second.level != level || known->second.act != now.act) {
            // First seen (or a new act): what is done already ended before.
            mStates[&game] = now;
            return;
        }
        State& before = known->second;
        for (const std::string& name : now.foundNames)
            if (!before.foundNames.count(name)) NoteStep(level, "find", name, frame);
        // A scene's act ends with a find; a puzzle's with its last move or Go on.
        if (now.done && !before.done && (scene == nullptr || now.found > before.found)) {
            Note(level, what, frame, leaves, true);
            for (const std::string& name : now.foundNames)
                if (!before.foundNames.count(name) && scene != nullptr)
                    if (dynamic_cast<hxCInventoryObject*>(scene->objects->objectFindByName(name.c_str())) != nullptr)
                        NoteStep(level, "popup", name, frame);
        }
        // A scene left by a way of its own (a gate), with no act's end.
        else if (scene != nullptr && now.completing && !before.completing && !now.done &&
                 !(level == mShared->level && mShared->levelLeftAt.load() >= 0))
            Note(level, "way out", frame, true, false);
        before = now;
    }

    void Note(const std::string& level, const char* what, int frame, bool leaves, bool strict) {
        const int n = mShared->actEndCount.load();
        if (n < kMaxEvents) {
            ActEnd& end = mShared->actEnds[n];
            CopyText(end.level, sizeof end.level, level);
            CopyText(end.what, sizeof end.what, what);
            end.frame = frame;
            end.leaves = leaves;
            mShared->actEndCount.store(n + 1);
        }
        if (leaves && level == mShared->level) {
            mShared->levelLeftAt.store(frame);
            mShared->levelLeftStrict.store(strict);
        }
    }

public:
    void NoteStep(const std::string& level, const char* kind, const std::string& name, int frame) {
        const int n = mShared->stepCount.load();
        if (n >= kMaxFinds) return;
        Step& step = mShared->steps[n];
        CopyText(step.level, sizeof step.level, level);
        CopyText(step.kind, sizeof step.kind, kind);
        CopyText(step.name, sizeof step.name, name);
        step.frame = frame;
        mShared->stepCount.store(n + 1);
    }

private:
    void NoteUsed(const std::string& level, const std::string& name, int frame) {
        if (!mUsed.insert(name).second) return;
        NoteStep(level, "use", name, frame);
        const int n = mShared->usedCount.load();
        if (n >= kMaxEvents) return;
        CopyText(mShared->used[n], kText, name);
        mShared->usedCount.store(n + 1);
    }

    // A hint asked for: the hint window's button goes from ready to
    // recharging.
    void WatchHints(ZB50::TWindow* root, int frame) {
        auto* hints = root != nullptr ? ZB50::KindCast<hxCHints>(root->FindChild("Hints", ZB50::kAnyDepth)) : nullptr;
        CTimer* timer = hints != nullptr ? FindTimerWindow() : nullptr;
        if (hints != nullptr && hints == mHints && mHintReady && !hints->ready) {
            NoteStep(mShared->level, "hint", "", frame);
            if (timer != nullptr) NoteStep(mShared->level, "meter", std::to_string(timer->hintTimer->interval), frame);
        }
        mShared->meterShown =
            timer != nullptr ? timer->hintTimer->ElapsedFraction(timer->pauseStart.IsSet() ? uint32_t(timer->pauseStart) : 0)
                             : -1.0f;
        mHints = hints;
        mHintReady = hints != nullptr && hints->ready;
    }

    Shared* mShared;
    std::map<const CGameWindow*, State> mStates;
    std::set<std::string> mUsed;
    int32_t mScore = -1;
    const hxCHints* mHints = nullptr;
    bool mHintReady = false;
};

// One session: a new game or a continued one, played until killed (or the
// game's end). In the child process.
[[noreturn]] void Session(Shared* shared, const fs::path& assets, const fs::path& dataHome, bool resume,
                          uint32_t seed, const Known& known) {
    ZB50::test::LogCapture log;
    PlayerOptions options;
    options.assets = assets;
    options.dataHome = dataHome;
    options.seed = seed;
    options.framesPerSecond = kFps;
    options.frameLimit = 30 * 60 * 60;
    TestPlayer player(options);
    player.menuChoices = {resume ? "continue" : "newGame"};
    std::map<std::string, size_t> counted;
    std::map<std::string, bool> solved;
    bool checked = false;
    bool deleted = false;
    int checkedFrame = 0;
    int popUpAt = -1;
    // The hint meter as the store gave it to this game, before play moved it.
    float meterStored = -1.0f;
    Watcher watcher(shared);
    auto note = [&](const std::string& level, const std::string& name, int frame) {
        const int n = shared->findCount.load();
        if (n >= kMaxFinds) return;
        CopyText(shared->finds[n].level, sizeof shared->finds[n].level, level);
        CopyText(shared->finds[n].name, sizeof shared->finds[n].name, name);
        shared->finds[n].frame = frame;
        shared->finds[n].item = name != "solved" && watcher.IsItem(level, name);
        shared->finds[n].scene = name != "solved" && watcher.IsScene(level);
        shared->findCount.store(n + 1);
    };
    auto check = [&](const Screen& screen, const std::string& level) {
        checked = true;
        CopyText(shared->resumed, sizeof shared->resumed, level);
        CopyText(shared->problems, sizeof shared->problems,
                 CheckStore(screen, known, log.Text(), *shared, meterStored));
        if (CSettings* settings = game::GetGameSettings()) {
            hxIPrefsDB& db = *settings->GetPrefsDB();
            shared->storedScore = std::max(0, db.intGet("score", 0, db.currentUserGet()));
        }
    };
    player.eachFrame = [&](TestPlayer& p) {
        if (CSettings* settings = game::GetGameSettings(); settings != nullptr && meterStored < 0.0f) {
            hxIPrefsDB& db = *settings->GetPrefsDB();
            const int32_t wait = db.intGet(CHintTimer::kIntervalKey, 0, -2);
            const int32_t waited = db.intGet(CHintTimer::kWaitedKey, CHintTimer::kNoneWaited, -2);
            meterStored = wait > 0 && waited >= 0 ? std::min(1.0f, float(waited) / float(wait)) : 1.0f;
        }
        if (ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance()) {
            ZB50::TWindow* root = windows->GetRootWindow();
            auto* lines =
                root != nullptr ? ZB50::KindCast<CClosingLines>(root->FindChild("closingLines", ZB50::kAnyDepth)) : nullptr;
            if (lines != nullptr) {
                shared->linesSeen = true;
                // Taken by the game itself, on the frame: the parent's
                // would come frames later.
                if (lines->popUp && !shared->linesAfterPopUp) popUpAt = p.Frame();
                if (lines->popUp && p.Frame() == popUpAt + 4) RootShot(shared->judging, "popup");
                if (lines->popUp) shared->linesAfterPopUp = true;
                if (!lines->popUp && root->FindChild("Dialogue", ZB50::kAnyDepth) != nullptr &&
                    shared->linesTalkAt.load() < 0)
                    shared->linesTalkAt.store(p.Frame());
                if (shared->linesTalkAt.load() >= 0 && p.Frame() == shared->linesTalkAt.load() + kFps / 2) {
                    RootShot(shared->judging, "lines");
                    ZB50::TScreenImage image;
                    std::string error;
                    if (p.Driver() != nullptr && p.Driver()->ReadScreen(image, error) &&
                        image.height >= kAboveLinesPanelRows)
                        shared->linesOverCurtain =
                            MeanBrightness(image.pixels.data(), size_t(kAboveLinesPanelRows) * size_t(image.width)) <
                            kCurtainBrightness;
                }
                if (ClosingLinesSceneShown(root)) shared->linesWithScene = true;
            }
            bool due = root != nullptr && root->FindChild("inventoryPopUp", ZB50::kAnyDepth) != nullptr;
            std::vector<CGameWindow*> games;
            GameWindows(root, games);
            for (CGameWindow* game : games)
                if (auto* scene = ZB50::KindCast<CHiddenObjectGame>(game); scene != nullptr && scene->objects)
                    // Up, queued, or still to come as a done close-up is left.
                    due = due || (scene->inventoryPopup && !scene->inventoryPopup->queue.empty()) ||
                          !scene->DuePopUpsGet().IsEmpty();
            shared->popUpDue = due;
        }
        if (resume)
            if (ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
                windows != nullptr && windows->GetTopModal() != nullptr)
                if (ZB50::TWindow* edit = windows->GetTopModal()->FindChild("playername", ZB50::kAnyDepth);
                    edit != nullptr && edit->IsShown())
                    shared->nameAsked = true;
        if (p.Frame() == shared->killAt.load()) RootShot(shared->judging + 1, "killed");
        for (const auto& [level, names] : p.Found())
            for (size_t& n = counted[level]; n < names.size(); ++n)
                note(level, names[n], p.Frame());
        watcher.OnFrame(p.Frame());
        shared->frame.store(p.Frame());
        sem_post(&shared->tick);
    };
    player.stopWhen = [&](TestPlayer& p, const Screen& screen) {
        CopyText(shared->screen, sizeof shared->screen, screen.Name());
        if (screen.kind == "menu" && screen.modal != nullptr)
            if (auto* welcome = ZB50::KindCast<ZB50::TText>(screen.modal->FindChild("welcome", ZB50::kAnyDepth)))
                CopyText(shared->greeting, sizeof shared->greeting,
                         welcome->IsShown() ? std::string(welcome->GetLabel().c_str()) : std::string());
        if (screen.kind == "minigame" && !solved[screen.level])
            if (auto* game = dynamic_cast<CGameWindow*>(screen.window);
                game != nullptr && PuzzleLastMoveMade(*game)) {
                solved[screen.level] = true;
                note(screen.level, "solved", p.Frame());
            }
        if (!checked && !screen.level.empty()) {
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            const bool ready = screen.kind == "minigame" || (screen.kind == "scene" && scene != nullptr &&
                                                             !scene->beginPending && scene->objects);
            if (ready) {
                check(screen, screen.level);
                checkedFrame = p.Frame();
                shared->stepsAtCheck.store(shared->stepCount.load());
                shared->phase.store(1);
            }
        }
        // The current player deleted, as Change Player's Delete does: a
        // spare one made (and current), then deleted; the one before is
        // current again.
        if (checked && !deleted && std::strcmp(shared->wanted, "delete") == 0 && screen.kind == "scene" &&
            p.Frame() >= checkedFrame + kFps) {
            deleted = true;
            if (CSettings* settings = game::GetGameSettings()) {
                settings->AddUser("Spare");
                settings->DeleteUser(settings->GetPrefsDB()->currentUserGet());
                watcher.NoteStep(shared->level, "delete", settings->GetCurrentUserName().c_str(), p.Frame());
            }
        }
        if (screen.kind == "highscores") {
            // A game continued after its last puzzle goes on to the ending.
            if (!checked) check(screen, kEnding);
            shared->phase.store(2);
            return true;
        }
        return false;
    };
    player.Run();
    CopyText(shared->failure, sizeof shared->failure, player.Failure());
    if (shared->phase.load() == 0) shared->phase.store(2);
    sem_post(&shared->tick);
    std::fflush(stdout);
    _exit(0);
}

// Frames from an act's end to its kill: 0.1 to 3 s, evenly on a log scale,
// so the first few frames (a commit's own moment) come up as often as the
// last second.
int ActEndDelay(std::mt19937& random) {
    const double seconds = std::exp(std::uniform_real_distribution<double>(
        std::log(kActEndFirstSeconds), std::log(kActEndLastSeconds))(random));
    return std::max(1, int(std::lround(seconds * kFps)));
}

// With ZB_KILLRUN_SHOTS set: the X root window saved as <folder>/kill<N>-<what>.png.
void RootShot(int kill, const char* what) {
    const char* folder = std::getenv("ZB_KILLRUN_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const std::string command = std::string("import -window root '") + folder + "/kill" + std::to_string(kill) + "-" +
                                what + ".png' 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::printf("killrun: no screenshot (%s)\n", command.c_str());
}

// A game being taken down in the middle of a commit: the store's write lock
// held and its journal written, until the process is killed. -1 when the
// lock could not be taken.
pid_t HoldStore(const fs::path& store) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t holder = fork();
    if (holder < 0) return -1;
    if (holder == 0) {
        close(fds[0]);
        sqlite3* db = nullptr;
        const char held = sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE users SET pos = pos + 0;", nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
        if (write(fds[1], &held, 1) == 1 && held)
            for (;;)
                pause();
        _exit(0);
    }
    close(fds[1]);
    char held = 0;
    const bool told = read(fds[0], &held, 1) == 1;
    close(fds[0]);
    if (told && held) return holder;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    return -1;
}

void Sleep(int milliseconds) {
    const timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string SignalName(int signal) {
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

} // namespace

int main(int argc, char** argv) {
    int kills = 30;
    uint32_t seed = 1;
    int minFrames = 15;
    int maxFrames = 900;
    std::vector<std::string> kinds = {"scene", "minigame", "dialogue", "reward", "fade",
                                      "actend", "find",     "use",      "hint",   "any"};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--kills") kills = std::atoi(argv[i + 1]);
        if (arg == "--seed") seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
        if (arg == "--min-frames") minFrames = std::atoi(argv[i + 1]);
        if (arg == "--max-frames") maxFrames = std::atoi(argv[i + 1]);
        if (arg == "--kinds") {
            // Comma-separated screen kinds to kill on.
            kinds.clear();
            std::string list = argv[i + 1];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) kinds.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        }
    }
    if (kinds.empty()) {
        std::fprintf(stderr, "killrun: no kinds to kill on\n");
        return 2;
    }
    AssetOverlay overlay;
    std::string error;
    if (!overlay.Make(ZB_BUILT_ASSETS, error)) {
        std::fprintf(stderr, "killrun: %s\n", error.c_str());
        return 2;
    }
    AddMissingStandIns(overlay);
    auto* shared = SharedWithSessions<Shared>();
    if (shared == nullptr) return 2;
    std::mt19937 random(seed);
    Known known;
    // What the last kill left: the level played, whether (and how many
    // frames before the kill) its leading-out act had ended, and the score
    // shown two seconds before it (or stored, whichever is higher).
    std::string killedLevel;
    int leftFramesBefore = -1;
    bool leftStrict = false;
    int32_t scoreFloor = 0;
    bool resume = false;
    int done = 0, failed = 0, games = 1, stuck = 0, gamesWithoutKill = 0;
    std::map<std::string, int> killedOn;
    std::map<std::string, int> aimedAt;
    // A game still being taken down as the next one starts ("greet"), and
    // how long after that start it goes.
    pid_t holder = -1;
    int holderMs = 0;
    int greetHot = 0;
    for (int session = 0; done <= kills; ++session) {
        std::memset(static_cast<void*>(shared), 0, sizeof(Shared));
        shared->levelLeftAt.store(-1);
        shared->meterShown = -1.0f;
        shared->linesTalkAt.store(-1);
        shared->killAt.store(-1);
        sem_init(&shared->tick, 1, 0);
        const bool last = done == kills;
        const std::string wanted = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(random)];
        CopyText(shared->wanted, sizeof shared->wanted, wanted);
        shared->judging = done;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) return 2;
        // The game's own seed stays the end-to-end player's: its puzzle
        // solvers are known to finish those boards.
        if (child == 0) Session(shared, overlay.Assets(), overlay.DataHome(), resume, 7, known);
        const long long startedAt = NowMs();
        // Play goes on from the check until a screen of a kind drawn at
        // random comes up (or an act ends), and a random number of frames
        // more; past a cap the kill comes wherever play is.
        const int extra = std::uniform_int_distribution<int>(minFrames, maxFrames)(random);
        // The player reads a line in a few frames: a dialogue's kill comes
        // within them.
        const bool atStep = wanted == "find" || wanted == "use" || wanted == "hint" || wanted == "delete" ||
                            wanted == "meter" || wanted == "popup" || wanted == "greet";
        // A kill aimed at the meter comes halfway through the hint's wait or
        // a second after it is over.
        const bool meterFull = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        const int delay = wanted == "any" || wanted == "scene" || wanted == "minigame" ? extra
                          : wanted == "dialogue" ? std::uniform_int_distribution<int>(0, 6)(random)
                          : wanted == "actend"   ? ActEndDelay(random)
                          : wanted == "greet"    ? kStepDelays[0]
                          : atStep ? kStepDelays[std::uniform_int_distribution<size_t>(0, std::size(kStepDelays) - 1)(random)]
                                   : std::uniform_int_distribution<int>(0, 2 * kFps)(random);
        // An aimed kill comes after one of the next few act ends (or finds),
        // so that a level whose end is lost each time does not hold every
        // kill. Uses and hints are few: the next one.
        const int skip = wanted == "actend" || wanted == "find"
                             ? std::uniform_int_distribution<int>(0, kActEndsSkipped)(random)
                             : 0;
        // A find or a hint comes within a scene's first minute; a puzzle has
        // neither, and a kill there judges the greeting all the same.
        const int cap =
            wanted == "actend" || (atStep && wanted != "greet") ? kActEndCapFrames * (skip + 1) : kCapFrames;
        bool resumedShot = false;
        int checkedAt = -1;
        int actEndsAtCheck = 0;
        int stepsAtCheck = 0;
        Step aimedStep{};
        int target = -1;
        std::string aim;
        int status = 0;
        bool exited = false;
        for (;;) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            const int phase = shared->phase.load();
            if (phase == 1 && checkedAt < 0) {
                if (last) {
                    kill(child, SIGKILL);
                    break;
                }
                checkedAt = shared->frame.load();
                actEndsAtCheck = shared->actEndCount.load();
                stepsAtCheck = shared->stepsAtCheck.load();
            }
            if (checkedAt >= 0 && target < 0) {
                if (wanted == "actend") {
                    if (shared->actEndCount.load() > actEndsAtCheck + skip) {
                        const ActEnd& end = shared->actEnds[actEndsAtCheck + skip];
                        target = end.frame + delay;
                        aim = std::string(", ") + std::to_string(delay * 1000 / kFps) + " ms after the " +
                              end.what + " of " + end.level;
                        ++aimedAt[std::string(end.what) + " of " + end.level];
                    }
                } else if (atStep) {
                    int seen = 0;
                    for (int n = stepsAtCheck; n < shared->stepCount.load() && target < 0; ++n) {
                        const Step& step = shared->steps[n];
                        const std::string kind = step.kind;
                        const bool match =
                            wanted == "greet" ? kind == "find" || kind == "hint" : wanted == kind;
                        if (!match || seen++ < skip) continue;
                        aimedStep = step;
                        const int wait = wanted == "meter" ? std::atoi(step.name) : 0;
                        target = step.frame + (wanted == "meter" ? (meterFull ? wait + 1000 : wait / 2) * kFps / 1000
                                                                 : delay);
                        aim = std::string(", ") + std::to_string((target - step.frame) * 1000 / kFps) +
                              " ms after the " + step.kind + " of " + step.level +
                              (step.name[0] != '\0' ? " " : "") + step.name;
                        ++aimedAt[std::string(step.kind) + " of " + step.level];
                    }
                } else {
                    const std::string screen = shared->screen;
                    const bool arrived = wanted == "any" || screen.rfind(wanted, 0) == 0;
                    if (arrived && shared->frame.load() > checkedAt) target = shared->frame.load() + delay;
                }
                if (target < 0 && shared->frame.load() - checkedAt > cap) target = shared->frame.load();
            }
            if (resume && phase >= 1 && !resumedShot) {
                resumedShot = true;
                RootShot(done, "continued");
            }
            if (holder > 0 && NowMs() - startedAt >= holderMs) {
                kill(holder, SIGKILL);
                waitpid(holder, nullptr, 0);
                holder = -1;
            }
            if (target >= 0) shared->killAt.store(target);
            if (target >= 0 && shared->frame.load() >= target) {
                kill(child, SIGKILL);
                break;
            }
            // The next frame; the deadline only notices a child that died
            // between two.
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            ++until.tv_sec;
            while (sem_timedwait(&shared->tick, &until) != 0 && errno == EINTR) {
            }
        }
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            holder = -1;
        }
        if (!exited && wanted == "greet") {
            // The next start comes 0.1 to 0.5 s after the kill, half the time
            // while a game being taken down still holds the store, hot.
            Sleep(std::uniform_int_distribution<int>(100, 500)(random));
            if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
                waitpid(child, &status, 0);
                holder = HoldStore(overlay.DataHome() / "brassKite" / "Orvella Jubiloom" / "prefsdb.dat");
                holderMs = std::uniform_int_distribution<int>(100, 500)(random);
                greetHot += holder > 0 ? 1 : 0;
            }
        }
        if (!exited) {
            waitpid(child, &status, 0);
            // It may have ended by itself just before the kill came.
            exited = !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        const int killFrame = shared->frame.load();
        std::string problems = shared->problems;
        const bool started = shared->phase.load() >= 1 && std::strlen(shared->resumed) > 0;
        // A game that died of a signal (a sanitizer's abort, a crash) or
        // exited with an error failed, whatever it was doing.
        std::string death;
        if (exited && WIFSIGNALED(status)) death = "died of " + SignalName(WTERMSIG(status));
        if (exited && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            death = "exited with status " + std::to_string(WEXITSTATUS(status));
        if (!death.empty()) {
            std::string failure = shared->failure;
            failure = failure.substr(0, failure.find('\n'));
            std::printf("session %d FAILED: the game %s on %s%s%s\n", session, death.c_str(), shared->screen,
                        failure.empty() ? "" : ", the player: ", failure.c_str());
            ++failed;
        }
        if (resume && started) {
            // Where play went on, after the kill in the killed level.
            const std::string level = shared->resumed;
            const int here = OrderOf(level), killedIn = OrderOf(killedLevel);
            const bool left = leftFramesBefore >= 0;
            const bool settled = left && leftStrict && leftFramesBefore >= kActStoredFrames;
            if (!(here == killedIn && !settled) && !(left && here == killedIn + 1)) {
                std::string when = !left ? "before its last act ended"
                                         : std::to_string(leftFramesBefore * 1000 / kFps) +
                                               " ms after its last act ended";
                problems += "continued in " + level + " after a kill in " + killedLevel + " " + when + "; " +
                            (left ? LevelAt(killedIn + 1) : killedLevel) + " expected\n";
            }
            if (shared->storedScore < scoreFloor)
                problems += "score went back: " + std::to_string(shared->storedScore) + " stored, " +
                            std::to_string(scoreFloor) + " shown two seconds before the kill\n";
        }
        // Asked, a player types the name again: seen whether or not the game
        // then reached a level.
        if (resume && known.greet && shared->nameAsked) problems += "the name dialog shown for a store with players\n";
        if (resume) {
            // The check of this session judged the previous kill.
            const bool ok = started && problems.empty();
            if (!ok) ++failed;
            std::string failure = started ? std::string() : std::string(shared->failure);
            failure = failure.substr(0, failure.find('\n'));
            std::printf("  continued in %s: %s%s%s%s%s\n", started ? shared->resumed : "(no level)",
                        ok ? "store agrees" : "FAILED", failure.empty() ? "" : ", the player: ", failure.c_str(),
                        problems.empty() ? "" : "\n", problems.c_str());
        } else if (!started && exited) {
            // A new game that never reached its first level: no kill run
            // can go on from here.
            std::string failure = shared->failure;
            failure = failure.substr(0, failure.find('\n'));
            std::printf("session %d FAILED: a new game ended before its first level on %s%s%s\n", session,
                        shared->screen, failure.empty() ? "" : ", the player: ", failure.c_str());
            ++failed;
            break;
        }
        if (last) break;
        if (exited || shared->phase.load() == 2) {
            // The game ended, or the player got stuck (a puzzle its solver
            // cannot finish): a new game from scratch.
            std::string failure = shared->failure;
            failure = failure.substr(0, failure.find('\n'));
            std::printf("session %d ended by itself on %s%s%s\n", session, shared->screen,
                        failure.empty() ? "" : ", the player stuck: ", failure.c_str());
            stuck += failure.empty() ? 0 : 1;
            if (!resume && ++gamesWithoutKill >= kMaxGamesWithoutKill) {
                std::printf("killrun: %d new games in a row ended without a kill\n", gamesWithoutKill);
                ++failed;
                break;
            }
            fs::remove_all(overlay.DataHome());
            resume = false;
            known = Known();
            scoreFloor = 0;
            ++games;
            continue;
        }
        ++done;
        gamesWithoutKill = 0;
        ++killedOn[std::string(shared->screen).substr(0, std::string(shared->screen).find(':'))];
        // Finds of earlier sessions the store kept must stay kept too. A
        // scene's find is stored with its click.
        const int findCount = shared->findCount.load();
        int younger = 0;
        for (int n = 0; n < findCount; ++n) {
            const Find& find = shared->finds[n];
            const int age = killFrame - find.frame;
            if (age >= kKeptAfterFrames || (find.scene && age >= kStepStoredFrames))
                known.kept.push_back(find);
            else
                ++younger;
        }
        known.aimed = aimedStep;
        known.greet = wanted == "greet";
        known.meterAtKill = wanted == "meter" ? shared->meterShown : -1.0f;
        known.popUpDue = shared->popUpDue;
        for (int n = 0; n < shared->usedCount.load(); ++n)
            known.used.insert(shared->used[n]);
        for (int order = 0; order < int(kOrder.size()); ++order)
            if (shared->journalUnlock[order] != 0) known.journalUnlock[order] = shared->journalUnlock[order];
        // The score: what the store gave this session, and what was shown
        // two seconds before the kill.
        scoreFloor = std::max(scoreFloor, started ? shared->storedScore : 0);
        for (int n = 0; n < shared->scoreCount.load(); ++n)
            if (killFrame - shared->scores[n].frame >= kKeptAfterFrames)
                scoreFloor = std::max(scoreFloor, shared->scores[n].score);
        killedLevel = shared->level;
        const int leftAt = shared->levelLeftAt.load();
        leftFramesBefore = leftAt >= 0 ? killFrame - leftAt : -1;
        leftStrict = shared->levelLeftStrict.load();
        std::printf("kill %d: on %s at frame %d%s, %d finds this session (%d not yet due)\n", done,
                    shared->screen, killFrame, aim.c_str(), findCount, younger);
        std::fflush(stdout);
        resume = true;
    }
    std::printf("killrun: %d kills in %d game(s); killed on:", done, games);
    for (const auto& [kind, count] : killedOn)
        std::printf(" %s %d", kind.c_str(), count);
    if (!aimedAt.empty()) {
        std::printf("; aimed after:");
        for (const auto& [end, count] : aimedAt)
            std::printf(" %s %d;", end.c_str(), count);
    } else {
        std::printf(";");
    }
    if (greetHot > 0) std::printf(" %d starts with the store held and hot;", greetHot);
    std::printf(" %d failed checks; the player stuck %d times\n", failed, stuck);
    return failed == 0 ? 0 : 1;
}
