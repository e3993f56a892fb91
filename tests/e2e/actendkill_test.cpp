// The adventure played from New Game to its end, killed outright (SIGKILL)
// a set time after every act's end: the last find of a scene or of a
// close-up, a puzzle's last move, the match-three's Go on, the parlour's
// gate; and 0.1 or 0.5 s after the steps within a scene's act: its first
// find, its first find of an item for the drawer, an item used on its
// target (the parlour's key on the padlock).
// Each session is a child process; the next one Continues from what the
// store kept and, on its first level, checks the store against what the
// player left at the act's end: where play goes on (never the solved
// puzzle or the finished act again), the level's finds and its word list
// (every found word struck, none missing), the drawer (an item still flying
// to it included, a used one gone), the journal's tasks and pages, the
// charms, the score and its high-score row; and the closing lines it plays
// first, with the scene's picture behind them and, when an item's pop-up
// was still due at the kill, that pop-up before them (only then). Then it
// plays on to the next
// act's end. The kill comes from the child itself on the frame the delay
// ends: the game's clock runs by frames, so the moment is exact and no
// test waits on the wall clock.

#include "engine/graphics/image.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/closinglines.h"
#include "game/daysofnimbrelui.h"
#include "game/gamesettings.h"
#include "game/hiscorewindow.h"
#include "game/scene/gamewindow.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxitext.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Named apart: the test files are compiled together in batches.
namespace actendkill {
namespace {

using namespace e2e;

constexpr int kFps = 30;
// Where play goes on after the last level: the epilogue, credits and scores.
constexpr char kEnding[] = "the ending";
// Every act's end of the adventure and a few more: a repeated level (a
// store that sent play back) is played and killed again.
constexpr int kMaxSessions = 44;
// The struck words' colour in the scene's word list (red, green and blue).
constexpr float kStruckGrey = 0.5f;

// What the player left at an act's end, as the live game showed it.
struct ActEnd {
    int known;
    char level[32];
    char act[16];
    // The level play goes on in (kEnding after the last), and in the same
    // level the act it goes on with.
    char next[32];
    char nextAct[16];
    // A hidden-object scene's end: its finds, the drawer and the HUD.
    int scene;
    char finds[4096];
    char carried[1024];
    char used[1024];
    // The word list of the sub-scene on screen: " word=1" struck, " word=0"
    // not, separated by "|".
    int subScene;
    char words[2048];
    char counts[256];
    int score;
    char tasks[4096];
    int page;
    // At the kill: closing lines still to be read, and an item's pop-up
    // still due (up, or to come as a done close-up is left).
    int linesDue;
    int sceneStored;
    int popUpDue;
};

struct Shared {
    ActEnd last;
    int ends;       // act ends killed at
    int steps;      // steps within an act killed at
    // " level:act:kind " of each step killed at, so each comes once.
    char stepsKilled[2048];
    int finished;   // a session reached the ending and checked it
    int checkedAt;  // sessions whose continue was checked
    char problems[16384];
    char failure[4096];
    char ended[2048]; // one line per act's end
    // " level:act " of each act's end whose check failed: played through
    // next time, so one failure does not hide the later ones.
    char failedEnds[1024];
};

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "scripts/levels/garden.lua" is the garden; anything else (the outro) the ending.
std::string LevelOfPath(const std::string& path) {
    const size_t at = path.find("levels/");
    if (at == std::string::npos) return kEnding;
    std::string name = path.substr(at + 7);
    return name.substr(0, name.find('.'));
}

// The level window of the top-most modal window that has one.
CGameWindow* LevelWindow() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    return windows != nullptr ? FindKind<CGameWindow>(windows->GetRootWindow()) : nullptr;
}

CDaysOfNimbrelUI* Hud() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    auto* hud = root != nullptr ? ZB50::KindCast<CDaysOfNimbrelUI>(
                                      root->FindChild(CDaysOfNimbrelUI::kWindowName, ZB50::kAnyDepth))
                                : nullptr;
    return hud != nullptr && !hud->setupPending ? hud : nullptr;
}

std::vector<std::string> Carried() {
    std::vector<std::string> names;
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
        for (const auto& slot : bar->slots)
            if (slot->object != nullptr) names.push_back(slot->object->name.c_str());
    return names;
}

// Notes the act's end the live game shows now.
void Record(ActEnd& end, CGameWindow& game) {
    end = ActEnd{};
    end.known = 1;
    CopyText(end.level, sizeof end.level, game.levelName.c_str());
    auto* scene = ZB50::KindCast<CHiddenObjectGame>(&game);
    std::string next = game.nextLevelName.c_str();
    if (scene != nullptr) {
        CopyText(end.act, sizeof end.act, scene->act.c_str());
        hxCSceneObjectManager& objects = *scene->objects;
        const bool actDone = scene->levelCompleting ||
                             (!objects.actEmpty && objects.firstRemainingFind(scene, true) == nullptr &&
                              !objects.mainListRemains(scene->act));
        if (!actDone) {
            // A close-up done, the room's list not: the act goes on.
            CopyText(end.next, sizeof end.next, end.level);
            CopyText(end.nextAct, sizeof end.nextAct, end.act);
        } else if (next.empty()) {
            // An act that leads to the level's next act.
            CopyText(end.next, sizeof end.next, end.level);
            const std::string act = end.act;
            CopyText(end.nextAct, sizeof end.nextAct, "ACT" + std::to_string(std::atoi(act.c_str() + 3) + 1));
        } else {
            CopyText(end.next, sizeof end.next, LevelOfPath(next));
        }
        end.scene = 1;
        std::string finds;
        for (hxCPickableObject* object : objects.objects)
            if (object->found && dynamic_cast<hxCRestoredInventoryObject*>(object) == nullptr)
                finds += std::string(" ") + object->name.c_str();
        CopyText(end.finds, sizeof end.finds, finds);
        // The drawer, with the items found and still on their way to it.
        std::vector<std::string> carried = Carried();
        for (hxCPickableObject* object : objects.objects) {
            auto* item = dynamic_cast<hxCInventoryObject*>(object);
            if (item == nullptr || dynamic_cast<hxCRestoredInventoryObject*>(item) != nullptr) continue;
            if (item->found && !item->used && !Has(carried, item->name.c_str()))
                carried.push_back(item->name.c_str());
        }
        std::string text;
        for (const std::string& name : carried) text += " " + name;
        CopyText(end.carried, sizeof end.carried, text);
        std::string used;
        for (hxCPickableObject* object : objects.objects)
            if (auto* item = dynamic_cast<hxCInventoryObject*>(object);
                item != nullptr && item->used && dynamic_cast<hxCRestoredInventoryObject*>(item) == nullptr)
                used += " " + std::string(item->name.c_str());
        CopyText(end.used, sizeof end.used, used);
        // The words the list stands for now: the one just found struck,
        // though its box may still be fading.
        end.subScene = objects.currentSubScene;
        std::string words;
        if (CHiddenObjectGameGUI* gui = scene->GuiGet(); gui != nullptr && gui->listMode)
            for (const CHiddenObjectGameGUI::SItemEntry& entry : gui->ItemEntriesGet())
                words += std::string("|") + CHiddenObjectGameGUI::EntryText(entry).c_str() +
                         (entry.count == 0 ? "=1" : "=0");
        CopyText(end.words, sizeof end.words, words);
        if (CDaysOfNimbrelUI* hud = Hud()) {
            std::string counts;
            for (const CDaysOfNimbrelUI::SItemSlot& slot : hud->slots)
                counts += std::string(" ") + slot.name.c_str() + "=" + std::to_string(slot.count);
            CopyText(end.counts, sizeof end.counts, counts);
            end.score = hud->score;
        } else {
            end.score = -1;
        }
    } else {
        CopyText(end.act, sizeof end.act, "ACT1");
        CopyText(end.next, sizeof end.next, next.empty() ? std::string(end.level) : LevelOfPath(next));
    }
    CSettings* settings = game::GetGameSettings();
    hxIPrefsDB& db = *settings->GetPrefsDB();
    CopyText(end.tasks, sizeof end.tasks, settings->GetJournalTasks().c_str());
    end.page = db.intGet("journalPage", 0, db.currentUserGet());
    // Leaving the level opens the journal's page it unlocks.
    if (auto* played = dynamic_cast<CPickableObjectGame*>(&game);
        played != nullptr && std::string(end.next) != end.level)
        end.page = std::max(end.page, played->journalPage);
}

// The continued game on its first screen of play against the act's end:
// what disagrees, one line each.
// What the continued game showed of the closing lines before its check.
struct LinesSeen {
    bool lines = false;
    bool scene = false;
    bool popUp = false;
};

std::string Check(const ActEnd& end, const Screen& screen, const std::string& where,
                  const std::string& playerName, const LinesSeen& seen) {
    std::string problems;
    const std::string at = std::string("after ") + end.level + " " + end.act + ": ";
    auto problem = [&](const std::string& line) { problems += at + line + "\n"; };
    if (end.linesDue && !seen.lines) problem("closing lines not played");
    if (end.sceneStored && seen.lines && !seen.scene) problem("closing lines without their scene behind them");
    if (end.linesDue && end.popUpDue && !seen.popUp) problem("the pop-up due at the kill not shown");
    if (!end.popUpDue && seen.popUp) problem("a pop-up shown again");
    if (where != end.next) problem("continued in " + where + ", not " + end.next);
    auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
    if (scene != nullptr && where == end.level && where == end.next) {
        if (std::string(scene->act.c_str()) != end.nextAct)
            problem(std::string("continued in act ") + scene->act.c_str() + ", not " + end.nextAct);
        for (const std::string& name : Words(end.finds)) {
            hxCPickableObject* object = scene->objects->objectFindByName(name.c_str());
            // A tutorial note is closed by the tutorial, not found by a
            // click: its shown mark keeps it from showing again, and nothing
            // of it is drawn until then.
            if (auto* note = dynamic_cast<hxCTutorialObject*>(object); note != nullptr && note->shownBeforeGet())
                continue;
            if (object == nullptr || !object->found) problem("find lost: " + name);
        }
    }
    if (scene != nullptr && end.scene) {
        const std::vector<std::string> carried = Carried();
        for (const std::string& name : Words(end.carried))
            if (!Has(carried, name)) problem("not in the drawer: " + name);
        for (const std::string& name : Words(end.used))
            if (Has(carried, name)) problem("used, and back in the drawer: " + name);
    }
    // The word list as the player left it: each word shown, a found one
    // struck, never a gap where it was.
    if (scene != nullptr && where == end.level && where == end.next && std::string(scene->act.c_str()) == end.act &&
        scene->objects->currentSubScene == end.subScene && end.words[0] != '\0') {
        CHiddenObjectGameGUI* gui = scene->GuiGet();
        std::map<std::string, float> shown;
        if (gui != nullptr && gui->wordList)
            for (const auto& box : gui->wordList->entries) {
                auto* text = static_cast<ZB50::TText*>(box->text->engineWindowGet());
                shown[box->text->textGet().c_str()] =
                    text != nullptr && text->GetGraphic() != nullptr ? text->GetGraphic()->GetColor().r : -1.0f;
            }
        std::string list = end.words;
        for (size_t at = 0; at < list.size();) {
            const size_t next = std::min(list.find('|', at + 1), list.size());
            const std::string item = list.substr(at + 1, next - at - 1);
            at = next;
            const std::string word = item.substr(0, item.size() - 2);
            const bool struck = item.back() == '1';
            auto it = shown.find(word);
            if (it == shown.end())
                problem("word missing from the list: " + word);
            else if (struck && it->second != kStruckGrey)
                problem("found word not struck: " + word);
        }
    }
    CSettings* settings = game::GetGameSettings();
    hxIPrefsDB& db = *settings->GetPrefsDB();
    const int32_t user = db.currentUserGet();
    const std::string tasks = settings->GetJournalTasks().c_str();
    if (tasks != end.tasks) problem("journal tasks \"" + tasks + "\", left \"" + end.tasks + "\"");
    const int page = db.intGet("journalPage", 0, user);
    if (page != end.page)
        problem("journal page " + std::to_string(page) + ", left " + std::to_string(end.page));
    // Read as the HUD reads them: a count or score a new game left never
    // written (its HUD not yet set up at the first store) shows as 0.
    auto storedCount = [&](const std::string& key) {
        const int32_t value = db.intGet(key.c_str(), CDaysOfNimbrelUI::kNeverWritten, user);
        return value == CDaysOfNimbrelUI::kNeverWritten ? 0 : value;
    };
    const int32_t score = storedCount("score");
    if (end.scene && end.score >= 0) {
        for (const std::string& count : Words(end.counts)) {
            const size_t eq = count.find('=');
            const int32_t value = storedCount(count.substr(0, eq));
            if (std::to_string(value) != count.substr(eq + 1))
                problem("charm " + count + " stored as " + std::to_string(value));
        }
        if (score != end.score)
            problem("score " + std::to_string(score) + ", left " + std::to_string(end.score));
    }
    // The high-score table: one row for the game at most, holding its
    // score, and a row wherever the score earns one.
    int rows = 0;
    int32_t lowest = INT32_MAX;
    for (int32_t row = 1; row <= hxCHiScoreWindow::kRows; ++row) {
        const std::string name =
            db.stringGet(hxStr::Format("%s%d", hxCHiScoreWindow::kNameStem, row), "", -1).c_str();
        const int32_t rowScore = db.intGet(hxStr::Format("%s%d", hxCHiScoreWindow::kScoreStem, row), 0, -1);
        if (name != playerName) {
            lowest = std::min(lowest, rowScore);
            continue;
        }
        ++rows;
        if (rowScore != score)
            problem("high-score row " + std::to_string(rowScore) + " for a stored score of " +
                    std::to_string(score));
    }
    if (rows > 1) problem(std::to_string(rows) + " high-score rows for one game");
    if (rows == 0 && score > 0 && lowest != INT32_MAX && score > lowest)
        problem("no high-score row for a score of " + std::to_string(score));
    return problems;
}

// Frames from an act's end to the kill: 0.1 s, 0.5 s, 1.5 s and 3 s of the
// game's clock. Each of the two runs gives every act's end one delay under
// a second and one over, the other run the other two, by turns.
constexpr int kDelays[2][4] = {{3, 45, 15, 90}, {90, 15, 45, 3}};
// The pairs, the keys and locks and the tiles find their solve once their
// animation has played: a second or more after the last move, the tiles'
// turn 0.45 s after it. They are killed 0.1 s after that move in one run
// and 0.3 s after it in the other, both within that animation.
constexpr int kLastMoveDelays[2] = {3, 9};
// A step within an act (a find, an item used) is stored with its click:
// killed 0.1 s and 0.5 s after it, by turns, each run the other way round.
constexpr int kStepDelays[2][2] = {{3, 15}, {15, 3}};

// One session in the child: a new game or a continued one, checked on its
// first screen of play and played to the next act's end, where it kills
// itself the run's delay for that end later; or to the ending.
[[noreturn]] void Session(Shared* shared, const PlayerOptions& options, bool resume, int run) {
    TestPlayer player(options);
    player.menuChoices = {resume ? "continue" : "newGame"};
    bool checked = !resume;
    int endFrame = -1;
    int delay = 0;
    std::string level;
    size_t foundSeen = 0, usedSeen = 0;
    bool foundSince = false, wasCompleting = false, wasSolved = false;
    std::set<std::string> itemsSeen;
    player.actFirst = [&](TestPlayer&, const Screen&) { return endFrame >= 0; };
    LinesSeen seen;
    player.eachFrame = [&](TestPlayer& p) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        if (endFrame >= 0) {
            if (p.Frame() >= endFrame + delay) {
                CSettings* settings = game::GetGameSettings();
                shared->last.linesDue = settings != nullptr && !settings->GetClosingLines().IsEmpty();
                shared->last.sceneStored = settings != nullptr && !settings->GetClosingScene().IsEmpty();
                auto* scene = ZB50::KindCast<CHiddenObjectGame>(LevelWindow());
                shared->last.popUpDue = scene != nullptr && scene->objects && !scene->DuePopUpsGet().IsEmpty();
                kill(getpid(), SIGKILL);
            }
            return;
        }
        if (auto* lines = root != nullptr ? FindKind<CClosingLines>(root) : nullptr; lines != nullptr && !checked) {
            seen.lines = true;
            seen.popUp = seen.popUp || lines->popUp != nullptr;
            seen.scene = seen.scene || ClosingLinesSceneShown(root);
        }
        if (!checked) return;
        CGameWindow* game = LevelWindow();
        if (game == nullptr) return;
        auto* scene = ZB50::KindCast<CHiddenObjectGame>(game);
        const std::string name = game->levelName.c_str();
        const std::string act = scene != nullptr ? scene->act.c_str() : "";
        // Finds are counted on the frame they are made: the player notes
        // its own only when it next looks.
        size_t found = 0, used = 0;
        std::set<std::string> items; // found items for the drawer
        if (scene != nullptr && scene->objects)
            for (hxCPickableObject* object : scene->objects->objects) {
                if (dynamic_cast<hxCRestoredInventoryObject*>(object) != nullptr) continue;
                found += object->found ? 1 : 0;
                if (auto* item = dynamic_cast<hxCInventoryObject*>(object); item != nullptr && item->found) {
                    items.insert(item->name.c_str());
                    used += item->used ? 1 : 0;
                }
            }
        const bool newFind = found > foundSeen;
        const bool newItem = std::any_of(items.begin(), items.end(),
                                         [&](const std::string& item) { return !itemsSeen.count(item); });
        const bool newUse = used > usedSeen;
        itemsSeen = items;
        if (name + act != level) {
            level = name + act;
            foundSeen = found;
            usedSeen = used;
            foundSince = false;
            wasCompleting = game->levelCompleting;
            wasSolved = PuzzleLastMoveMade(*game);
            return;
        }
        bool ends = false;
        if (found > foundSeen) foundSince = true;
        foundSeen = found;
        if (scene != nullptr && !scene->beginPending && scene->objects && foundSince &&
            (scene->ActDone() || scene->PartDone() || scene->levelCompleting))
            ends = true;
        if (game->levelCompleting && !wasCompleting) ends = true;
        // A puzzle's act ends with its last move.
        const bool solved = PuzzleLastMoveMade(*game);
        if (solved && !wasSolved) ends = true;
        wasCompleting = game->levelCompleting;
        wasSolved = solved;
        usedSeen = used;
        if (!ends && scene != nullptr && !scene->beginPending && scene->objects) {
            // A step within the act, each kind once per act: an item used,
            // the first find of an item for the drawer, the first find.
            const char* kind = newUse ? "use" : newItem ? "item find" : newFind ? "find" : nullptr;
            const std::string id = " " + name + ":" + act + ":" + (kind != nullptr ? kind : "") + " ";
            if (kind == nullptr || std::strstr(shared->stepsKilled, id.c_str()) != nullptr) return;
            AppendText(shared->stepsKilled, sizeof shared->stepsKilled, id);
            endFrame = p.Frame();
            delay = kStepDelays[run][shared->steps % 2];
            foundSince = false;
            Record(shared->last, *game);
            ++shared->steps;
            AppendText(shared->ended, sizeof shared->ended,
                       name + " " + act + ": a " + kind + " at frame " + std::to_string(endFrame) + ", killed " +
                           std::to_string(delay * 1000 / kFps) + " ms later\n");
            return;
        }
        if (!ends) return;
        if (std::strstr(shared->failedEnds, (" " + name + ":" + act + " ").c_str()) != nullptr) {
            foundSince = false;
            return;
        }
        endFrame = p.Frame();
        delay = SolveWaitsForItsAnimation(*game) ? kLastMoveDelays[run] : kDelays[run][shared->ends % 4];
        foundSince = false;
        Record(shared->last, *game);
        ++shared->ends;
        AppendText(shared->ended, sizeof shared->ended,
               std::string(shared->last.level) + " " + shared->last.act + " at frame " +
                   std::to_string(endFrame) + ", on to " + shared->last.next + " " + shared->last.nextAct +
                   ", killed " + std::to_string(delay * 1000 / kFps) + " ms later\n");
    };
    player.stopWhen = [&](TestPlayer&, const Screen& screen) {
        const bool ending = screen.kind == "credits" || screen.kind == "highscores";
        if (!checked) {
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            const bool ready = screen.kind == "minigame" ||
                               (screen.kind == "scene" && scene != nullptr && !scene->beginPending && scene->objects);
            if (ready || ending) {
                checked = true;
                ++shared->checkedAt;
                const std::string problems =
                    Check(shared->last, screen, ending ? kEnding : screen.level, options.playerName, seen);
                AppendText(shared->problems, sizeof shared->problems, problems);
                if (!problems.empty())
                    AppendText(shared->failedEnds, sizeof shared->failedEnds,
                           std::string(" ") + shared->last.level + ":" +
                               (shared->last.scene ? shared->last.act : "") + " ");
            }
        }
        if (ending) shared->finished = 1;
        return ending;
    };
    player.Run();
    CopyText(shared->failure, sizeof shared->failure, player.Failure());
    std::fflush(stdout);
    _exit(0);
}

class ActEndKillTest : public ::testing::TestWithParam<int> {};

TEST_P(ActEndKillTest, ContinueFindsTheActAsThePlayerLeftIt) {
    const int run = GetParam();
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    options.framesPerSecond = kFps;
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    std::string sessions;
    for (int session = 0; session < kMaxSessions && !shared->finished; ++session) {
        shared->failure[0] = '\0';
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) Session(shared, options, session > 0, run);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) continue;
        if (!shared->finished) {
            ADD_FAILURE() << "session " << session << " ended "
                          << (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                                  : "by itself (" + std::to_string(WEXITSTATUS(status)) + ")")
                          << " before an act's end: " << shared->failure << "\nact ends:\n"
                          << shared->ended;
            break;
        }
    }
    EXPECT_TRUE(shared->finished) << "the ending never came; act ends:\n" << shared->ended;
    EXPECT_STREQ(shared->failure, "");
    // Street, slider, match-three, the parlour's two acts, garden, pairs,
    // jigsaw, attic, spot the difference, memory, tiles.
    EXPECT_GE(shared->ends, 12) << shared->ended;
    // A find in each of the four scenes and the key on the padlock. The
    // player takes objects in layer order, and the drawer's items (the
    // parlour's key, the attic's lantern) are the last layers of their
    // close-up or scene: their finds end it and are killed as act ends.
    EXPECT_GE(shared->steps, 5) << shared->ended;
    EXPECT_STREQ(shared->problems, "") << "act ends:\n" << shared->ended;
    std::printf("act ends:\n%s", shared->ended);
    munmap(shared, sizeof(Shared));
}

// Two runs, each a ctest entry of its own: a whole adventure under the
// sanitizers with a dozen starts is long.
INSTANTIATE_TEST_SUITE_P(Delays, ActEndKillTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("ShortFirst") : std::string("LongFirst");
                         });

} // namespace
} // namespace actendkill
