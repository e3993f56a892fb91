// The adventure played and killed, again and again: each session forks a
// child that runs the game headless (the end-to-end player drives it
// through injected input), is killed with SIGKILL at a random moment, and
// the next session Continues from what the store kept. As each continued
// game reaches its first level it checks the store:
//   - the game started and the store was read (no damaged-store line);
//   - no find made two seconds or more before the kill was lost, and no
//     puzzle solved that long before comes back;
//   - the journal's struck tasks, the level's finds and carried items, and
//     the score and the player's high-score row agree.
//   killrun [--kills N] [--seed S] [--min-frames F] [--max-frames F]
//           [--kinds scene,minigame,dialogue,reward,fade,any]
// Prints a line per kill and the totals; exit code 0 when every check held.

#include "engine/ui/screen.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/daysofnimbrelui.h"
#include "game/gamesettings.h"
#include "game/hiscorewindow.h"
#include "game/minigames/minigame.h"
#include "game/scene/gamewindow.h"
#include "game/scene/guiinventory.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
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
constexpr int kMaxFinds = 2048;
// Frames after the check before a kill comes wherever play is.
constexpr int kCapFrames = 90 * kFps;
constexpr size_t kText = 96;

struct Find {
    char level[32];
    char name[kText];
    int frame;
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
    char screen[kText];
    char resumed[kText];
    char problems[4096];
    char failure[1024];
};

void Copy(char* to, size_t size, const std::string& text) {
    std::snprintf(to, size, "%s", text.c_str());
}

// The ending (epilogue, credits, scores) comes after every level.
constexpr char kEnding[] = "the ending";

int OrderOf(const std::string& level) {
    if (level == kEnding) return int(kOrder.size());
    const auto at = std::find(kOrder.begin(), kOrder.end(), level);
    return at == kOrder.end() ? -1 : int(at - kOrder.begin());
}

bool Struck(const std::string& tasks, const std::string& key) {
    for (size_t at = tasks.find(key); at != std::string::npos; at = tasks.find(key, at + 1))
        if (at == 0 || tasks[at - 1] == '-') return true;
    return false;
}

// The store as the continued game shows it at its first level: what
// disagrees, one line each.
std::string CheckStore(const Screen& screen, const std::vector<Find>& kept, const std::string& logText) {
    std::string problems;
    auto problem = [&](const std::string& line) { problems += line + "\n"; };
    if (logText.find("is not a preferences store") != std::string::npos) problem("the store was damaged");
    const std::string level = screen.level.empty() ? kEnding : screen.level;
    const int here = OrderOf(level);
    auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
    for (const Find& find : kept) {
        const int there = OrderOf(find.level);
        if (here > there) continue;
        if (here < there) {
            problem(std::string("lost: ") + find.level + " " + find.name + " (continued in " + screen.level +
                    ")");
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
    if (scene != nullptr && settings != nullptr) {
        // Journal: a task is struck exactly when its object is found.
        const std::string tasks = settings->GetJournalTasks().c_str();
        std::shared_ptr<hxIStringTable> table = hxPlatformGet()->stringTableGet();
        for (hxCPickableObject* object : scene->objects->objects) {
            const hxStr key = NameTailGet(object->name) + "Task";
            if (!table || table->stringGet(key) == table->missingTextGet()) continue;
            if (Struck(tasks, std::string(key.c_str()) + "-") != object->found)
                problem(std::string("journal: ") + key.c_str() + (object->found ? " not struck" : " struck") +
                        " for " + object->name.c_str());
        }
        // Items: a carried item of this level is found, and a found one not
        // yet used is carried.
        std::vector<std::string> carried;
        if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
            for (const auto& slot : bar->slots)
                if (slot->object != nullptr) carried.push_back(slot->object->name.c_str());
        for (hxCPickableObject* object : scene->objects->objects) {
            auto* item = dynamic_cast<hxCInventoryObject*>(object);
            if (item == nullptr || dynamic_cast<hxCRestoredInventoryObject*>(item) != nullptr) continue;
            const bool inBar = std::find(carried.begin(), carried.end(), item->name.c_str()) != carried.end();
            if (inBar && !item->found)
                problem(std::string("item carried but not found: ") + item->name.c_str());
        }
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

// One session: a new game or a continued one, played until killed (or the
// game's end). In the child process.
[[noreturn]] void Session(Shared* shared, const fs::path& assets, const fs::path& dataHome, bool resume,
                          uint32_t seed, const std::vector<Find>& kept) {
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
    auto note = [&](const std::string& level, const std::string& name, int frame) {
        const int n = shared->findCount.load();
        if (n >= kMaxFinds) return;
        Copy(shared->finds[n].level, sizeof shared->finds[n].level, level);
        Copy(shared->finds[n].name, sizeof shared->finds[n].name, name);
        shared->finds[n].frame = frame;
        shared->findCount.store(n + 1);
    };
    player.eachFrame = [&](TestPlayer& p) {
        for (const auto& [level, names] : p.Found())
            for (size_t& n = counted[level]; n < names.size(); ++n)
                note(level, names[n], p.Frame());
        shared->frame.store(p.Frame());
        sem_post(&shared->tick);
    };
    player.stopWhen = [&](TestPlayer& p, const Screen& screen) {
        Copy(shared->screen, sizeof shared->screen, screen.Name());
        if (screen.kind == "minigame" && !solved[screen.level])
            if (auto* game = dynamic_cast<hxCMiniGame*>(screen.window);
                game != nullptr && game->SolvedGet()) {
                solved[screen.level] = true;
                note(screen.level, "solved", p.Frame());
            }
        if (!checked && !screen.level.empty()) {
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            const bool ready = screen.kind == "minigame" || (screen.kind == "scene" && scene != nullptr &&
                                                             !scene->beginPending && scene->objects);
            if (ready) {
                checked = true;
                Copy(shared->resumed, sizeof shared->resumed, screen.level);
                Copy(shared->problems, sizeof shared->problems, CheckStore(screen, kept, log.Text()));
                shared->phase.store(1);
            }
        }
        if (screen.kind == "highscores") {
            // A game continued after its last puzzle goes on to the ending.
            if (!checked) {
                checked = true;
                Copy(shared->resumed, sizeof shared->resumed, kEnding);
                Copy(shared->problems, sizeof shared->problems, CheckStore(screen, kept, log.Text()));
            }
            shared->phase.store(2);
            return true;
        }
        return false;
    };
    player.Run();
    Copy(shared->failure, sizeof shared->failure, player.Failure());
    if (shared->phase.load() == 0) shared->phase.store(2);
    sem_post(&shared->tick);
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    int kills = 30;
    uint32_t seed = 1;
    int minFrames = 15;
    int maxFrames = 900;
    std::vector<std::string> kinds = {"scene", "minigame", "dialogue", "reward", "fade", "any"};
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
    AssetOverlay overlay;
    std::string error;
    if (!overlay.Make(ZB_BUILT_ASSETS, error)) {
        std::fprintf(stderr, "killrun: %s\n", error.c_str());
        return 2;
    }
    AddMissingStandIns(overlay);
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) return 2;
    std::mt19937 random(seed);
    std::vector<Find> kept;
    bool resume = false;
    int done = 0, failed = 0, games = 1, stuck = 0;
    std::map<std::string, int> killedOn;
    for (int session = 0; done <= kills; ++session) {
        std::memset(static_cast<void*>(shared), 0, sizeof(Shared));
        sem_init(&shared->tick, 1, 0);
        const bool last = done == kills;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) return 2;
        // The game's own seed stays the end-to-end player's: its puzzle
        // solvers are known to finish those boards.
        if (child == 0) Session(shared, overlay.Assets(), overlay.DataHome(), resume, 7, kept);
        // Play goes on from the check until a screen of a kind drawn at
        // random comes up, and a random number of frames more; past a cap
        // the kill comes wherever play is.
        const std::string wanted = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(random)];
        const int extra = std::uniform_int_distribution<int>(minFrames, maxFrames)(random);
        // The player reads a line in a few frames: a dialogue's kill comes
        // within them.
        const int delay = wanted == "any" || wanted == "scene" || wanted == "minigame" ? extra
                          : wanted == "dialogue" ? std::uniform_int_distribution<int>(0, 6)(random)
                                                 : std::uniform_int_distribution<int>(0, 2 * kFps)(random);
        int checkedAt = -1;
        int target = -1;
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
            }
            if (checkedAt >= 0 && target < 0) {
                const std::string screen = shared->screen;
                const bool arrived = wanted == "any" || screen.rfind(wanted, 0) == 0;
                if (arrived && shared->frame.load() > checkedAt) target = shared->frame.load() + delay;
                if (shared->frame.load() - checkedAt > kCapFrames) target = shared->frame.load();
            }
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
        if (!exited) waitpid(child, &status, 0);
        const int killFrame = shared->frame.load();
        const std::string problems = shared->problems;
        const bool started = shared->phase.load() >= 1 && std::strlen(shared->resumed) > 0;
        if (resume) {
            // The check of this session judged the previous kill.
            const bool ok = started && problems.empty();
            if (!ok) ++failed;
            std::printf("  continued in %s: %s%s%s\n", started ? shared->resumed : "(no level)",
                        ok ? "store agrees" : "FAILED", problems.empty() ? "" : "\n", problems.c_str());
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
            fs::remove_all(overlay.DataHome());
            resume = false;
            kept.clear();
            ++games;
            continue;
        }
        ++done;
        ++killedOn[std::string(shared->screen).substr(0, std::string(shared->screen).find(':'))];
        // Finds of earlier sessions the store kept must stay kept too.
        const int findCount = shared->findCount.load();
        int younger = 0;
        for (int n = 0; n < findCount; ++n) {
            if (killFrame - shared->finds[n].frame >= kKeptAfterFrames)
                kept.push_back(shared->finds[n]);
            else
                ++younger;
        }
        std::printf("kill %d: on %s at frame %d, %d finds this session (%d under two seconds old)\n", done,
                    shared->screen, killFrame, findCount, younger);
        std::fflush(stdout);
        resume = true;
    }
    std::printf("killrun: %d kills in %d game(s); killed on:", done, games);
    for (const auto& [kind, count] : killedOn)
        std::printf(" %s %d", kind.c_str(), count);
    std::printf("; %d failed checks; the player stuck %d times\n", failed, stuck);
    return failed == 0 ? 0 : 1;
}
