// A level left halfway through the menu and taken up again by the same
// player; and the same with the player's stored state damaged in between.

#include "engine/ui/screen.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/daysofnimbrelui.h"
#include "game/gamesettings.h"
#include "game/journal.h"
#include "game/scene/guiinventory.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxitext.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"
#include "tests/support/platformtestutil.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Items the player finds before it leaves: the carried item and two more.
constexpr int kFindsBeforeQuit = 3;
constexpr char kCarried[] = "INV-rope";

// The first start's input for the game program at 60 frames a second (see
// AGameKilledMidSceneKeepsItsFindsFromTheirClick).
constexpr char kKillEvents[] = R"(# The new player's name.
50 click 500 364
52 text Kim
58 move 407 453
60 click 407 453
# New Game; the intro movie's Skip; the prologue's Begin.
120 move 512 346
122 click 512 346
230 move 919 723
232 click 919 723
330 move 512 530
332 click 512 530
# The first level's opening dialogue, Next by Next.
398 move 805 714
400 click 805 714
430 click 805 714
460 click 805 714
490 click 805 714
520 click 805 714
# The first level's cup and dish.
600 move 250 240
602 click 250 240
630 move 370 240
632 click 370 240
)";
// Two seconds of the game's clock after the last find.
constexpr int kKillFrame = 632 + 120;

// A small first level of the test's own: a carried item listed first, so it
// is among the first finds, and plain items spread over the upper screen.
mkscene::Scene ResumeScene() {
    mkscene::Scene s;
    s.layers.push_back(mkscene::ShapeLayer("Background", 0, 0, 1024, 768, {50, 60, 70, 255}, mkscene::Shape::Rectangle));
    s.layers.push_back(mkscene::ShapeLayer(kCarried, 80, 80, 60, 60, {20, 40, 220, 255}, mkscene::Shape::Ellipse));
    const char* items[] = {"PCK-cup", "PCK-dish", "PCK-bell", "PCK-comb", "PCK-lamp", "PCK-vase"};
    int x = 220;
    for (const char* item : items) {
        s.layers.push_back(mkscene::ShapeLayer(item, x, 120 + (x % 3) * 90, 60, 60, {220, 60, 40, 255},
                                               mkscene::Shape::Rectangle));
        x += 120;
    }
    return s;
}

// What the resumed level shows once it has begun.
struct Resumed {
    bool reached = false;
    std::string act;
    std::vector<std::string> found;
    std::vector<std::string> carried;
    // Each carried item's name with its icon, "INV-rope=find/street/rope".
    std::vector<std::string> icons;
    // The collection HUD's counts as its counters show them, "item1=1", and its score.
    std::vector<std::string> counters;
    int32_t score = -1;
};

// Notes what a hidden-object scene shows once it has begun; false before.
bool Look(const Screen& screen, Resumed& seen) {
    auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
    if (screen.kind != "scene" || scene == nullptr || scene->beginPending || !scene->objects) return false;
    seen.reached = true;
    seen.act = scene->act.c_str();
    for (hxCPickableObject* object : scene->objects->objects)
        if (object->found) seen.found.push_back(object->name.c_str());
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
        for (const auto& slot : bar->slots)
            if (slot->object != nullptr) {
                seen.carried.push_back(slot->object->name.c_str());
                hxStr icon;
                slot->object->iconPathGet(icon);
                seen.icons.push_back(seen.carried.back() + "=" + icon.c_str());
            }
    ZB50::TWindow* root = ZB50::TWindowManager::GetInstance()->GetRootWindow();
    if (auto* hud = ZB50::KindCast<CDaysOfNimbrelUI>(root->FindChild(CDaysOfNimbrelUI::kWindowName, ZB50::kAnyDepth));
        hud != nullptr && !hud->setupPending) {
        for (const CDaysOfNimbrelUI::SItemSlot& slot : hud->slots)
            seen.counters.push_back(std::string(slot.name.c_str()) + "=" +
                                    (slot.text ? slot.text->textGet().c_str() : "no counter"));
        seen.score = hud->score;
    }
    return true;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
        overlay.Write("scripts/hiddenGUI.lua", kHiddenGuiStandIn);
        overlay.Write("scripts/intro.lua", IntroStandIn());
        overlay.Write(std::string("scripts/levels/") + kFirstLevel + ".lua",
                      HiddenLevelScript(kFirstLevel, "slider"));
        ASSERT_TRUE(overlay.WriteScene(kFirstLevel, ResumeScene(), error)) << error;
        options.assets = overlay.Assets();
        options.dataHome = overlay.DataHome();
    }

    // How the player leaves: by the scene's menu and the main menu, by the
    // window's close box and the question's Yes, which ends the game, or not
    // at all: a termination signal (logout, shutdown) ends the game at once.
    enum class Leave { ByMenu, ByCloseBox, BySignal };

    // A new player plays the first level halfway and leaves it.
    void PlayHalfway(Leave leave = Leave::ByMenu) {
        TestPlayer player(options);
        player.menuChoices = {"newGame"};
        player.quitByCloseBox = leave == Leave::ByCloseBox;
        player.quitBySignal = leave == Leave::BySignal ? SIGTERM : 0;
        player.quitWhen = [](TestPlayer& p, const Screen& screen, CHiddenObjectGame&) {
            return screen.level == kFirstLevel && p.FoundIn(kFirstLevel).size() >= size_t(kFindsBeforeQuit);
        };
        EXPECT_EQ(player.Run(), 0);
        ASSERT_EQ(player.Failure(), "");
        if (leave == Leave::BySignal) {
            // Ended by itself at the loop's next pass: no frame more, no question.
            ASSERT_GT(player.SignalFrame(), 0);
            EXPECT_EQ(player.Frame(), player.SignalFrame());
            EXPECT_TRUE(
                log.Contains("Termination signal 15: the game ends as its Quit does, without asking."))
                << log.Text();
        }
        ASSERT_TRUE(player.Found().count(kFirstLevel));
        firstFinds = player.Found().at(kFirstLevel);
        ASSERT_GE(firstFinds.size(), size_t(kFindsBeforeQuit));
        ASSERT_TRUE(Has(firstFinds, kCarried));
    }

    // The same player starts the game again and goes on from the menu by
    // the choice ("play": as the menu offers).
    Resumed PlayOn(const char* choice, const std::string& level = kFirstLevel) {
        Resumed seen;
        TestPlayer player(options);
        player.menuChoices = {choice};
        player.stopWhen = [&](TestPlayer&, const Screen& screen) { return screen.level == level && Look(screen, seen); };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        return seen;
    }

    fs::path Store() const { return overlay.DataHome() / "brassKite" / "Orvella Jubiloom" / "prefsdb.dat"; }

    // Starts the program with the arguments and the test's data folder,
    // waits until it has written the screenshot file, and kills it there with
    // SIGKILL. Answers the signal that ended it (0 when it exited by itself).
    int KillAtScreenshot(const std::vector<std::string>& args, const fs::path& shot) {
        const int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        if (watch < 0) return 0;
        inotify_add_watch(watch, shot.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        std::vector<std::string> env = {"XDG_DATA_HOME=" + overlay.DataHome().string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0) << argv[0];
        // Waits on the file and on the program's end at once: a program that
        // ends first is not waited for.
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        bool written = false;
        while (!written && exited >= 0) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) break;
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && shot.filename() == event->name) written = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (written) kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (exited >= 0) close(exited);
        close(watch);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    // A first start on an empty data folder, playing the kill events (then
    // more), killed at the frame whose screenshot it writes.
    int KillFreshGameAt(int frame, const std::string& more = "") {
        fs::remove_all(overlay.DataHome());
        log.Clear();
        const fs::path events = overlay.Folder() / "kill_events.txt";
        const fs::path shot = overlay.Folder() / "killed_here.png";
        fs::remove(shot);
        std::ofstream(events) << kKillEvents << more;
        return KillAtScreenshot({ZB_HOGAME, overlay.Assets().string(), "--headless", "--multiple", "--seed", "7",
                                 "--events", events.string(), "--screenshot",
                                 std::to_string(frame) + ":" + shot.string()},
                                shot);
    }

    AssetOverlay overlay;
    PlayerOptions options;
    std::vector<std::string> firstFinds;
    ZB50::test::LogCapture log;
};

TEST_F(ResumeTest, FoundItemsStayFoundAndTheCarriedItemStaysCarried) {
    for (const Leave leave : {Leave::ByMenu, Leave::ByCloseBox, Leave::BySignal}) {
        SCOPED_TRACE(leave == Leave::ByMenu       ? "left by the menu"
                     : leave == Leave::ByCloseBox ? "left by the close box"
                                                  : "ended by a termination signal");
        fs::remove_all(overlay.DataHome());
        log.Clear();
        PlayHalfway(leave);
        if (HasFatalFailure()) return;
        // The menu offers the level left halfway.
        const Resumed seen = PlayOn("continue");
        ASSERT_TRUE(seen.reached);
        for (const std::string& name : firstFinds)
            EXPECT_TRUE(Has(seen.found, name)) << name;
        EXPECT_EQ(seen.found.size(), firstFinds.size());
        EXPECT_TRUE(Has(seen.carried, kCarried));
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// The game program killed as a power cut kills it, 0.1 s, 0.5 s and 2 s
// after two finds in the first level and with nothing said to it: the next
// start continues the level with both, from a store it reads. Each find is
// stored with its click.
TEST_F(ResumeTest, AGameKilledMidSceneKeepsItsFindsFromTheirClick) {
    // A first start headless at 60 frames a second: the new player's name,
    // New Game, the prologue's Begin, two listed items of the first level;
    // then the game plays on untouched until its screenshot frame, where it
    // is killed.
    for (const int afterFind : {6, 30, kKillFrame - 632}) {
        SCOPED_TRACE("killed " + std::to_string(afterFind) + " frames after the last find");
        ASSERT_EQ(KillFreshGameAt(632 + afterFind), SIGKILL) << "the game ended before its screenshot frame";

        const Resumed seen = PlayOn("continue");
        ASSERT_TRUE(seen.reached);
        for (const char* name : {"PCK-cup", "PCK-dish"})
            EXPECT_TRUE(Has(seen.found, name)) << name;
        EXPECT_FALSE(log.Contains("is not a preferences store")) << log.Text();
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// The first level's last find ends it; the game is killed while what
// follows the find plays (its fade, reward screen or closing lines), or with
// the scene's menu opened over the level at once. Continue goes on in the
// next level: the finds are never asked for again.
TEST_F(ResumeTest, AKillAfterTheLastFindOfALevelContinuesInTheNextLevel) {
    constexpr char kNextLevel[] = "yard";
    // The first level as the other tests have it, with only the cup and the
    // dish left to find: the rest are drawn, not hidden.
    mkscene::Scene two = ResumeScene();
    for (mkscene::Layer& layer : two.layers)
        if (layer.name != "PCK-cup" && layer.name != "PCK-dish" && layer.name != "Background")
            layer.name = layer.name.substr(layer.name.find('-') + 1);
    // The mark the game's scenes show their main list by.
    two.layers.push_back(
        mkscene::ShapeLayer("SUBH0", 960, 40, 2, 2, {50, 60, 70, 255}, mkscene::Shape::Rectangle));
    std::string error;
    ASSERT_TRUE(overlay.WriteScene(kFirstLevel, two, error)) << error;
    ASSERT_TRUE(overlay.WriteScene(kNextLevel, ResumeScene(), error)) << error;
    overlay.Write(std::string("scripts/levels/") + kFirstLevel + ".lua",
                  HiddenLevelScript(kFirstLevel, std::string("scripts/levels/") + kNextLevel + ".lua"));
    overlay.Write(std::string("scripts/levels/") + kNextLevel + ".lua",
                  HiddenLevelScript(kNextLevel, "slider"));
    // The stand-in panel's menu button opens the scene's menu, as the game's own does.
    std::string gui = kHiddenGuiStandIn;
    const std::string quit = "QuitToMainMenu()";
    gui.replace(gui.find(quit), quit.size(), "DoModal('scripts/gamemenu.lua')");
    overlay.Write("scripts/hiddenGUI.lua", gui);

    struct Case {
        const char* what;
        const char* after; // events after the last find
        int killFrame;
    };
    const Case cases[] = {
        {"killed as the find fades", "", 632 + 30},
        {"killed during the reward screen or closing lines", "", 632 + 300},
        {"the scene's menu opened at once", "640 move 80 700\n642 click 80 700\n", 632 + 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(KillFreshGameAt(c.killFrame, c.after), SIGKILL) << "the game ended before its screenshot frame";

        // The first level the continued game opens.
        std::string level;
        TestPlayer player(options);
        player.menuChoices = {"continue"};
        player.stopWhen = [&](TestPlayer&, const Screen& screen) {
            if (screen.level.empty() || (screen.kind != "scene" && screen.kind != "minigame")) return false;
            level = screen.level;
            return true;
        };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        EXPECT_EQ(level, kNextLevel);
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// The hammer strikes its task in the player's journal, in its find's own
// store. Killed 0.1 s after its find or two seconds later, the continued
// game has the hammer found and the task struck.
TEST_F(ResumeTest, AJournalTaskIsStoredWithItsFind) {
    mkscene::Scene scene = ResumeScene();
    for (mkscene::Layer& layer : scene.layers)
        if (layer.name == "PCK-dish") layer.name = "PCK-hammer";
    std::string error;
    ASSERT_TRUE(overlay.WriteScene(kFirstLevel, scene, error)) << error;
    for (const int afterFind : {6, 120}) {
        SCOPED_TRACE("killed " + std::to_string(afterFind) + " frames after the find");
        ASSERT_EQ(KillFreshGameAt(632 + afterFind), SIGKILL) << "the game ended before its screenshot frame";

        Resumed seen;
        std::string tasks;
        TestPlayer player(options);
        player.menuChoices = {"continue"};
        player.stopWhen = [&](TestPlayer&, const Screen& screen) {
            if (screen.level != kFirstLevel || !Look(screen, seen)) return false;
            tasks = game::GetGameSettings()->GetJournalTasks().c_str();
            return true;
        };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        ASSERT_TRUE(seen.reached);
        const bool struck = tasks.find("hammerTask-") != std::string::npos;
        EXPECT_TRUE(Has(seen.found, "PCK-hammer"));
        EXPECT_TRUE(struck) << tasks;
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

TEST_F(ResumeTest, ADamagedStoreLetsThePlayerStartAfresh) {
    struct Case {
        const char* name;
        // Damages the stored file in place.
        void (*damage)(const fs::path& store);
        // An empty file holds nothing to lose, so nothing is said of it.
        bool logged;
    };
    const Case cases[] = {
        {"cut to half", [](const fs::path& store) { fs::resize_file(store, fs::file_size(store) / 2); }, true},
        {"emptied", [](const fs::path& store) { fs::resize_file(store, 0); }, false},
        {"garbage in the middle",
         [](const fs::path& store) {
             std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(std::streamoff(fs::file_size(store) / 3));
             const std::string junk(64, '\x5a');
             file.write(junk.data(), std::streamsize(junk.size()));
         },
         true},
    };
    // One game left halfway; each case damages a copy of what it stored.
    PlayHalfway();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(Store()));
    const fs::path played = overlay.Folder() / "played";
    fs::copy(overlay.DataHome(), played, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(overlay.DataHome());
        fs::copy(played, overlay.DataHome(), fs::copy_options::recursive);
        c.damage(Store());
        log.Clear();

        // The player is asked for again and begins anew.
        const Resumed seen = PlayOn("play");
        EXPECT_TRUE(seen.reached);
        EXPECT_TRUE(seen.found.empty()) << seen.found.size() << " items found after the damage";
        // The damaged file is kept beside the new store for a look later.
        EXPECT_EQ(log.Contains("is not a preferences store"), c.logged) << log.Text();
        EXPECT_EQ(fs::exists(Store().string() + ".bad"), c.logged);
        EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    }
}

// Two items are carried out of the first level and two of the HUD's charms
// collected there; the player leaves the second level through the menu and
// starts the game again.
TEST_F(ResumeTest, CarriedItemsAndTheHudsCountsOutlastASceneChangeAndARestart) {
    constexpr char kNextLevel[] = "yard";
    const std::string gui = std::string(kHiddenGuiStandIn).insert(
        std::string(kHiddenGuiStandIn).rfind('}'),
        "  daysOfNimbrelUI { name = \"daysOfNimbrelUI\", x = 0, y = 0, w = 1024, h = 768, item1 = 1, item2 = 1, "
        "item3 = 1 },\n");
    overlay.Write("scripts/hiddenGUI.lua", gui);
    overlay.Write(std::string("scripts/levels/") + kFirstLevel + ".lua",
                  HiddenLevelScript(kFirstLevel, std::string("scripts/levels/") + kNextLevel + ".lua"));
    overlay.Write(std::string("scripts/levels/") + kNextLevel + ".lua", HiddenLevelScript(kNextLevel, "slider"));
    // The charms come first in the layers, so they are picked before the
    // last listed item ends the level.
    const auto scene = [](std::vector<const char*> names) {
        mkscene::Scene s;
        s.layers.push_back(
            mkscene::ShapeLayer("Background", 0, 0, 1024, 768, {50, 60, 70, 255}, mkscene::Shape::Rectangle));
        int x = 80;
        for (const char* name : names) {
            s.layers.push_back(mkscene::ShapeLayer(name, x, 120 + (x % 3) * 90, 60, 60, {220, 60, 40, 255},
                                                   mkscene::Shape::Ellipse));
            x += 140;
        }
        return s;
    };
    std::string error;
    ASSERT_TRUE(overlay.WriteScene(
        kFirstLevel, scene({"BNS-item1-1", "BNS-item2-1", kCarried, "INV-tools-hook", "PCK-cup", "PCK-dish"}),
        error))
        << error;
    ASSERT_TRUE(overlay.WriteScene(kNextLevel, scene({"PCK-bell", "PCK-comb", "PCK-vase"}), error)) << error;

    TestPlayer first(options);
    first.menuChoices = {"newGame"};
    first.waitForNewItemPanel = true;
    first.quitWhen = [&](TestPlayer&, const Screen& screen, CHiddenObjectGame&) { return screen.level == kNextLevel; };
    EXPECT_EQ(first.Run(), 0);
    ASSERT_EQ(first.Failure(), "");
    const std::vector<std::string> finds = first.FoundIn(kFirstLevel);
    for (const char* name : {"BNS-item1-1", "BNS-item2-1", kCarried, "INV-tools-hook"})
        ASSERT_TRUE(Has(finds, name)) << name;

    const Resumed seen = PlayOn("continue", kNextLevel);
    ASSERT_TRUE(seen.reached);
    EXPECT_EQ(seen.icons, (std::vector<std::string>{"INV-tools-hook=find/street/hook", "INV-rope=find/street/rope"}));
    EXPECT_EQ(seen.counters, (std::vector<std::string>{"item1=1", "item2=1", "item3=0"}));
    EXPECT_EQ(seen.score, 100);
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
}

// The adventure's own two-act scene: after the first scene (the test goes
// from it straight to the parlour, past the puzzles between), the chest's
// close-up of the first act is played, and the player leaves as the second
// act begins, the chest's key carried for the padlock on the garden gate.
class SecondActResumeTest : public ::testing::Test {
protected:
    static constexpr char kLevel[] = "parlour";
    static constexpr char kKey[] = "INV-key";

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
        const std::string file = std::string("scripts/levels/") + kFirstLevel + ".lua";
        std::string first = ZB50::test::ReadWholeFile(overlay.Assets() / file);
        const std::string next = "ACT1NextLev = \"scripts/levels/slider.lua\"";
        const size_t at = first.find(next);
        ASSERT_NE(at, std::string::npos) << first;
        first.replace(at, next.size(), std::string("ACT1NextLev = \"scripts/levels/") + kLevel + ".lua\"");
        overlay.Write(file, first);
        options.assets = overlay.Assets();
        options.dataHome = overlay.DataHome();
    }

    AssetOverlay overlay;
    PlayerOptions options;
    ZB50::test::LogCapture log;
};

TEST_F(SecondActResumeTest, TheLevelResumesInItsActWithItsItemsAndTheJournalsPages) {
    TestPlayer first(options);
    first.menuChoices = {"newGame"};
    first.quitWhen = [](TestPlayer&, const Screen& screen, CHiddenObjectGame& scene) {
        return screen.level == kLevel && scene.act == hxStr("ACT2");
    };
    EXPECT_EQ(first.Run(), 0);
    ASSERT_EQ(first.Failure(), "");
    const std::vector<std::string> finds = first.FoundIn(kLevel);
    std::string named;
    for (const std::string& name : finds) named += " " + name;
    ASSERT_TRUE(Has(finds, kKey)) << "found:" << named;

    // Continue: the level comes back in its second act; the journal, opened
    // once, shows the newest page it had: a scene opens its page whenever it
    // closes, so leaving the parlour opened the parlour's.
    TestPlayer second(options);
    second.menuChoices = {"continue"};
    Resumed seen;
    int32_t journalPage = -1;
    second.stopWhen = [&](TestPlayer&, const Screen& screen) {
        if (auto* journal = ZB50::KindCast<hxCJournal>(screen.window); journal && screen.kind == "journal")
            journalPage = journal->PageNumber();
        if (screen.level == kLevel && !seen.reached) Look(screen, seen);
        return seen.reached && journalPage >= 0 && screen.kind == "scene";
    };
    EXPECT_EQ(second.Run(), 0);
    ASSERT_EQ(second.Failure(), "");
    EXPECT_EQ(seen.act, "ACT2");
    for (const std::string& name : finds)
        EXPECT_TRUE(Has(seen.found, name)) << name;
    EXPECT_TRUE(Has(seen.carried, kKey));
    EXPECT_EQ(journalPage, 2);
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
}

} // namespace
