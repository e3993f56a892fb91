// An act's closing lines after a kill in the gap between the act's end and
// those lines: the first session plays the first level to its last find and
// kills itself (SIGKILL) half a second later, with the reward not yet over;
// the next, Continued, shows the level's closing conversation before the
// next level and leaves it read; the one after Continues without it. Each
// session is a child process; the game's clock runs by frames, so the kill's
// moment is exact.

#include "engine/graphics/image.h"
#include "engine/platform/playdriver.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/closinglines.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// Named apart: the test files are compiled together in batches.
namespace closinglines {
namespace {

using namespace e2e;

constexpr int kFps = 30;
// Half a second: the reward shows for several more before its lines.
constexpr int kKillDelayFrames = kFps / 2;

// The screen above the dialogue's panel and portrait, which a kill must not
// change.
constexpr int kAbovePanelRows = kAboveLinesPanelRows;
constexpr int kScreenWidth = 1024;
// The first level's music.
constexpr char kFirstLevelMusic[] = "audio/music/chapter1.ogg";

struct Shared {
    int killDelay;    // frames from the act's end to the kill (0: half a second)
    char level[32];   // the level whose act's end is killed (empty: the first)
    int ended;        // the first level's act ended and the kill was due
    char stored[64];  // the closing lines stored as still to be read then
    char heard[1024]; // " name" of each conversation shown, session by session
    char reached[64]; // the first level played after the continue
    char storedAfter[64];
    char failure[2048];
    // A place stored in the store before Continue (a damaged one), and what
    // stood behind the lines half a second in: the picture, a scene built.
    char place[128];
    int placeSet;
    int linesShown;
    int pictureShown;
    int sceneBuilt;
    // The screen half a second into the closing lines, above their panel.
    int shotTaken;
    int musicPlays; // the level's music plays then
    int replacePlace; // the place is replaced by "place" before Continue
    // A hint sheet asked for as the lines begin, and whether it stands over
    // their dialogue half a second in.
    int askHint;
    int sheetOverLines;
    // The words of the panel's list then, and how many of them are struck.
    int words;
    int struckWords;
    uint32_t shot[kAbovePanelRows * kScreenWidth];
};

std::string StoredLines() {
    CSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetClosingLines().c_str() : "";
}

// Notes each conversation as it comes up.
void NoteConversations(TestPlayer& player, Shared* shared, std::string& last) {
    player.eachFrame = [shared, &last](TestPlayer&) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        auto* dialogue =
            root != nullptr
                ? ZB50::KindCast<CConversationWindow>(root->FindChild("Dialogue", ZB50::kAnyDepth))
                : nullptr;
        const std::string name =
            dialogue != nullptr && dialogue->IsShown() ? dialogue->conversationName.c_str() : "";
        if (!name.empty() && name != last) AppendText(shared->heard, sizeof shared->heard, " " + name);
        last = name;
    };
}

[[noreturn]] void FirstSession(Shared* shared, const PlayerOptions& options) {
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    std::string last;
    NoteConversations(player, shared, last);
    auto note = player.eachFrame;
    int killAt = -1;
    player.eachFrame = [&](TestPlayer& p) {
        note(p);
        if (killAt >= 0) {
            if (p.Frame() >= killAt) {
                AppendText(shared->stored, sizeof shared->stored, StoredLines());
                kill(getpid(), SIGKILL);
            }
            return;
        }
        // The act's end (a scene's last find, a puzzle's solve or Go on)
        // stores its closing lines as still to be read.
        const std::string level = shared->level[0] != '\0' ? shared->level : kFirstLevel;
        if (StoredLines() != level) return;
        shared->ended = 1;
        AppendText(shared->heard, sizeof shared->heard, " |");
        killAt = p.Frame() + (shared->killDelay > 0 ? shared->killDelay : kKillDelayFrames);
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, "first session: " + player.Failure());
    std::fflush(stdout);
    _exit(0);
}

// Continues and plays until the next level is ready.
[[noreturn]] void ContinuedSession(Shared* shared, const PlayerOptions& options) {
    TestPlayer player(options);
    player.menuChoices = {"continue"};
    std::string last;
    AppendText(shared->heard, sizeof shared->heard, " |");
    NoteConversations(player, shared, last);
    player.stopWhen = [&](TestPlayer&, const Screen& screen) {
        if (screen.kind != "scene" && screen.kind != "minigame") return false;
        shared->reached[0] = '\0';
        AppendText(shared->reached, sizeof shared->reached, screen.level);
        shared->storedAfter[0] = '\0';
        AppendText(shared->storedAfter, sizeof shared->storedAfter, StoredLines());
        return true;
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, player.Failure());
    std::fflush(stdout);
    _exit(0);
}

// Whether the window is drawn over the other: a later child of their
// common ancestor's (the first in the list) holds it.
bool DrawnOver(ZB50::TWindow* window, ZB50::TWindow* other) {
    for (ZB50::TWindow* a = window; a != nullptr; a = a->GetParent())
        for (ZB50::TWindow* b = other; b != nullptr; b = b->GetParent()) {
            ZB50::TWindow* parent = a->GetParent();
            if (parent == nullptr || parent != b->GetParent() || a == b) continue;
            for (ZB50::TWindow* child : parent->GetChildren()) {
                if (child == a) return true;
                if (child == b) return false;
            }
        }
    return false;
}

// Plays (a new game, or Continued) until the first level's closing lines
// have shown half a second, and keeps the screen above their panel then.
[[noreturn]] void LinesShotSession(Shared* shared, const PlayerOptions& options, bool resume) {
    TestPlayer player(options);
    player.menuChoices = {resume ? "continue" : "newGame"};
    int linesAt = -1;
    player.actFirst = [&](TestPlayer&, const Screen&) { return linesAt >= 0; };
    player.eachFrame = [&](TestPlayer& p) {
        if (CSettings* settings = game::GetGameSettings();
            shared->replacePlace && !shared->placeSet && settings != nullptr && !settings->GetClosingLines().IsEmpty()) {
            settings->SetClosingScene(settings->GetClosingScene(), shared->place, settings->GetClosingPopUps());
            shared->placeSet = 1;
        }
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        auto* dialogue =
            root != nullptr ? ZB50::KindCast<CConversationWindow>(root->FindChild("Dialogue", ZB50::kAnyDepth))
                            : nullptr;
        if (linesAt < 0 && dialogue != nullptr && dialogue->IsShown() &&
            std::string(dialogue->conversationName.c_str()) == (shared->level[0] != '\0' ? shared->level : kFirstLevel))
            linesAt = p.Frame();
        if (shared->askHint && linesAt >= 0 && p.Frame() == linesAt + kFps / 4)
            if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet()) bar->hintTextShow("?");
        if (linesAt < 0 || p.Frame() < linesAt + kFps / 2) return;
        shared->sheetOverLines = DrawnOver(TestPlayer::Shown(root, "hintDialogue"), dialogue) ? 1 : 0;
        if (auto* gui = FindKind<CHiddenObjectGameGUI>(root); gui != nullptr && gui->wordList) {
            shared->words = int(gui->wordList->entries.size());
            const auto entries = gui->ItemEntriesGet();
            const auto struck = [](const CHiddenObjectGameGUI::SItemEntry& e) { return e.count == 0; };
            shared->struckWords = int(std::count_if(entries.begin(), entries.end(), struck));
        }
        hxCAudioManagerQF* audio = hxAudioManagerGet();
        shared->musicPlays = audio != nullptr && audio->soundPlayingGet(kFirstLevelMusic) ? 1 : 0;
        ZB50::TWindow* built = root->FindChild(CClosingLines::kScenePlaceName, ZB50::kAnyDepth);
        shared->sceneBuilt = built != nullptr && built->IsShown() && FindKind<CGameWindow>(built) != nullptr ? 1 : 0;
        ZB50::TScreenImage image;
        std::string error;
        if (p.Driver() != nullptr && p.Driver()->ReadScreen(image, error) && image.width == kScreenWidth &&
            image.height >= kAbovePanelRows) {
            std::copy(image.pixels.begin(), image.pixels.begin() + kAbovePanelRows * kScreenWidth, shared->shot);
            shared->shotTaken = 1;
        }
        std::fflush(stdout);
        _exit(0);
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, "lines: " + player.Failure());
    std::fflush(stdout);
    _exit(0);
}

double Rmse(const uint32_t* a, const uint32_t* b, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        for (int shift : {0, 8, 16}) {
            const double d = (double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF)) / 255.0;
            sum += d * d;
        }
    return std::sqrt(sum / double(count * 3));
}

// The player's options on the overlay's assets and data folder.
PlayerOptions OptionsFor(const AssetOverlay& overlay) {
    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    options.framesPerSecond = kFps;
    return options;
}

// The prologue's button leads straight to the level.
bool StartWith(AssetOverlay& overlay, const std::string& level) {
    std::string intro = ZB50::test::ReadWholeFile(overlay.Assets() / "scripts/intro.lua");
    const std::string call = "StartGame(kFirstLevel)";
    const size_t at = intro.find(call);
    if (at == std::string::npos) return false;
    intro.replace(at, call.size(), "StartGame(\"scripts/levels/" + level + ".lua\")");
    overlay.Write("scripts/intro.lua", intro);
    return true;
}

// Runs a session in a child process of its own; answers how it ended.
template <typename Run> int InChild(Run run) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) run();
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Killed a second after its act's last find, the first level Continues into
// its closing lines over the scene as the player left it: the room, its
// layers, the found objects gone, the panel and the HUD, as dim as the
// reward screen leaves them; above the lines' panel the screen is the one
// the lines have without the kill.
TEST(ClosingLinesTest, ContinuedLinesStandOverTheSceneAsItWasLeft) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    // Without a kill. A hint sheet asked for as the lines begin stands over
    // their panel, both ways.
    shared->askHint = 1;
    InChild([&] { LinesShotSession(shared, options, false); });
    ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
    EXPECT_EQ(shared->musicPlays, 1) << "the level's music behind the lines";
    EXPECT_EQ(shared->sheetOverLines, 1) << "the hint sheet over the lines";
    std::vector<uint32_t> live(shared->shot, shared->shot + kAbovePanelRows * kScreenWidth);

    std::filesystem::remove_all(overlay.DataHome());
    shared->shotTaken = 0;
    shared->killDelay = kFps;
    const int first = InChild([&] { FirstSession(shared, options); });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    InChild([&] { LinesShotSession(shared, options, true); });
    ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
    EXPECT_EQ(shared->musicPlays, 1) << "the level's music behind the lines continued";
    EXPECT_EQ(shared->sheetOverLines, 1) << "the hint sheet over the lines continued";
    const double rmse = Rmse(live.data(), shared->shot, live.size());
    std::printf("closing lines continued after a kill: RMSE %.4f above their panel\n", rmse);
    EXPECT_LT(rmse, 0.02);
    munmap(shared, sizeof(Shared));
}

// Continues with the place stored for the closing lines replaced (when one
// is given), notes what stands behind them half a second in, and plays on
// until the next level is ready.
[[noreturn]] void DamagedPlaceSession(Shared* shared, const PlayerOptions& options, const std::string& place) {
    TestPlayer player(options);
    player.menuChoices = {"continue"};
    int linesAt = -1;
    player.eachFrame = [&](TestPlayer& p) {
        CSettings* settings = game::GetGameSettings();
        if (!shared->placeSet && settings != nullptr && !settings->GetClosingLines().IsEmpty()) {
            settings->SetClosingScene(settings->GetClosingScene(), place.c_str(), settings->GetClosingPopUps());
            shared->placeSet = 1;
        }
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        auto* dialogue =
            root != nullptr ? ZB50::KindCast<CConversationWindow>(root->FindChild("Dialogue", ZB50::kAnyDepth))
                            : nullptr;
        if (linesAt < 0 && dialogue != nullptr && dialogue->IsShown() &&
            std::string(dialogue->conversationName.c_str()) == kFirstLevel)
            linesAt = p.Frame();
        if (linesAt < 0 || p.Frame() != linesAt + kFps / 2) return;
        shared->linesShown = 1;
        auto* picture = ZB50::KindCast<ZB50::TImage>(root->FindChild(CClosingLines::kScenePictureName, ZB50::kAnyDepth));
        shared->pictureShown = picture != nullptr && picture->IsShown() && picture->GetTexture() ? 1 : 0;
        ZB50::TWindow* built = root->FindChild(CClosingLines::kScenePlaceName, ZB50::kAnyDepth);
        if (built != nullptr && built->IsShown())
            for (ZB50::TWindow* child : built->GetChildren())
                if (!windows->IsPendingDestroy(child)) shared->sceneBuilt = 1;
    };
    player.stopWhen = [&](TestPlayer&, const Screen& screen) {
        if (screen.kind != "scene" && screen.kind != "minigame") return false;
        shared->reached[0] = '\0';
        AppendText(shared->reached, sizeof shared->reached, screen.level);
        return true;
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, player.Failure());
    std::fflush(stdout);
    _exit(0);
}

// A damaged or foreign place stored for the closing lines (no level script,
// a missing one, another level's, a close-up the level lacks, garbage, none
// as an older version left): the lines play over the dimmed picture, no
// scene is built, and the game goes on to the next level.
TEST(ClosingLinesTest, ADamagedStoredPlaceFallsBackToThePicture) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    const int first = InChild([&] { FirstSession(shared, options); });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    const std::filesystem::path kept = overlay.DataHome().string() + ".kept";
    std::filesystem::copy(overlay.DataHome(), kept, std::filesystem::copy_options::recursive);
    const std::string level = kFirstLevel;
    std::string garbage(300000, 'x');
    for (size_t i = 0; i < garbage.size(); i += 7)
        garbage[i] = char(i % 251 + 1);
    const std::string cases[] = {
        "",
        "scripts/mainloop.lua\n" + level + "\nACT1\n0",
        "scripts/levels/nosuch.lua\nnosuch\nACT1\n0",
        "scripts/levels/parlour.lua\n" + level + "\nACT1\n0",
        "scripts/levels/parlour.lua\nparlour\nACT1\n1",
        "scripts/levels/" + level + ".lua\n" + level + "\nACT1\n99",
        "scripts/levels/" + level + ".lua\n" + level + "\nACT1\n99999999999",
        garbage,
    };
    for (const std::string& place : cases) {
        SCOPED_TRACE(place.substr(0, 80));
        std::filesystem::remove_all(overlay.DataHome());
        std::filesystem::copy(kept, overlay.DataHome(), std::filesystem::copy_options::recursive);
        shared->failure[0] = shared->reached[0] = '\0';
        shared->placeSet = shared->linesShown = shared->pictureShown = shared->sceneBuilt = 0;
        const int status = InChild([&] { DamagedPlaceSession(shared, options, place); });
        EXPECT_TRUE(WIFEXITED(status)) << shared->failure;
        EXPECT_EQ(shared->placeSet, 1);
        EXPECT_EQ(shared->linesShown, 1) << shared->failure;
        EXPECT_EQ(shared->pictureShown, 1);
        EXPECT_EQ(shared->sceneBuilt, 0);
        EXPECT_STREQ(shared->failure, "");
        EXPECT_STRNE(shared->reached, "");
        EXPECT_NE(std::string(shared->reached), level);
    }
    std::filesystem::remove_all(kept);
    munmap(shared, sizeof(Shared));
}

// New game: once the first level's opening lines have been read to their
// end and play begins, the game is killed a tenth of a second later.
[[noreturn]] void OpeningReadSession(Shared* shared, const PlayerOptions& options) {
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    std::string last;
    NoteConversations(player, shared, last);
    auto note = player.eachFrame;
    int killAt = -1;
    player.eachFrame = [&](TestPlayer& p) {
        note(p);
        if (killAt >= 0 && p.Frame() >= killAt) kill(getpid(), SIGKILL);
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        auto* scene = root != nullptr ? ZB50::KindCast<CHiddenObjectGame>(root->FindChild("hiddenObjectGame", ZB50::kAnyDepth))
                                      : nullptr;
        const bool talking = root != nullptr && root->FindChild("Dialogue", ZB50::kAnyDepth) != nullptr;
        if (killAt < 0 && scene != nullptr && !scene->beginPending && scene->objects && !talking &&
            std::string(shared->heard).find(std::string(kFirstLevel) + "-pre") != std::string::npos)
            killAt = p.Frame() + kFps / 10;
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, "opening: " + player.Failure());
    std::fflush(stdout);
    _exit(0);
}

// Opening lines read to their end are stored as read at once: a kill a
// moment later does not play them again on Continue.
TEST(ClosingLinesTest, OpeningLinesReadAreNotPlayedAgainAfterAKill) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    const int first = InChild([&] { OpeningReadSession(shared, options); });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    const std::string opening = " " + std::string(kFirstLevel) + "-pre";
    ASSERT_NE(std::string(shared->heard).find(opening), std::string::npos) << shared->heard;
    shared->heard[0] = '\0';
    InChild([&] { ContinuedSession(shared, options); });
    EXPECT_STREQ(shared->reached, kFirstLevel) << shared->failure;
    EXPECT_EQ((std::string(shared->heard) + " ").find(opening + " "), std::string::npos) << shared->heard;
    munmap(shared, sizeof(Shared));
}

// Continues, and half a second into the closing lines leaves for the main
// menu as the pause menu's Main Menu does; notes what is on top two seconds
// later.
[[noreturn]] void LeaveForMenuSession(Shared* shared, const PlayerOptions& options) {
    TestPlayer player(options);
    player.menuChoices = {"continue"};
    int linesAt = -1, leftAt = -1;
    auto judged = [&](TestPlayer& p) { return leftAt >= 0 && p.Frame() >= leftAt + 2 * kFps; };
    player.actFirst = [&](TestPlayer& p, const Screen&) { return linesAt >= 0 && !judged(p); };
    player.eachFrame = [&](TestPlayer& p) {
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        if (linesAt < 0 && root != nullptr && FindKind<CClosingLines>(root) != nullptr &&
            root->FindChild("Dialogue", ZB50::kAnyDepth) != nullptr)
            linesAt = p.Frame();
        if (leftAt >= 0 || linesAt < 0 || p.Frame() < linesAt + kFps / 2) return;
        leftAt = p.Frame();
        if (CSettings* settings = game::GetGameSettings()) settings->QuitToMainMenu();
    };
    player.stopWhen = [&](TestPlayer& p, const Screen& screen) {
        if (!judged(p)) return false;
        CopyText(shared->reached, sizeof shared->reached, screen.Name());
        CopyText(shared->storedAfter, sizeof shared->storedAfter, StoredLines());
        return true;
    };
    player.Run();
    AppendText(shared->failure, sizeof shared->failure, "leave: " + player.Failure());
    std::fflush(stdout);
    _exit(0);
}

TEST(ClosingLinesTest, AKillBeforeAnActsClosingLinesPlaysThemOnContinueOnce) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);

    auto session = [&](void (*run)(Shared*, const PlayerOptions&)) { return InChild([&] { run(shared, options); }); };
    const int first = session(FirstSession);
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    ASSERT_EQ(shared->ended, 1);
    const std::string level = kFirstLevel;
    EXPECT_STREQ(shared->stored, level.c_str()) << "stored with the act's end";

    // Left for the main menu during them, the lines stay to be read and
    // the player stays in the menu, as without the kill.
    session(LeaveForMenuSession);
    EXPECT_STREQ(shared->reached, "menu") << shared->failure;
    EXPECT_STREQ(shared->storedAfter, level.c_str());
    shared->failure[0] = shared->reached[0] = shared->storedAfter[0] = '\0';

    session(ContinuedSession);
    EXPECT_STREQ(shared->failure, "");
    const std::string continued = shared->reached;
    EXPECT_NE(continued, "");
    EXPECT_NE(continued, level) << "the act's end was kept";
    EXPECT_STREQ(shared->storedAfter, "") << "read once shown";

    session(ContinuedSession);
    EXPECT_STREQ(shared->failure, "");
    EXPECT_EQ(std::string(shared->reached), continued);
    // Each session's conversations, "|" before each: none of the level's
    // closing lines before the kill, then once, on the first continue.
    const std::string heard = shared->heard;
    const std::string expected = " " + level;
    const size_t firstBar = heard.find('|');
    const size_t secondBar = heard.find('|', firstBar + 1);
    const size_t thirdBar = heard.find('|', secondBar + 1);
    ASSERT_NE(thirdBar, std::string::npos) << heard;
    const std::string before = heard.substr(firstBar, secondBar - firstBar);
    const std::string once = heard.substr(secondBar, thirdBar - secondBar);
    const std::string again = heard.substr(thirdBar);
    EXPECT_EQ((before + " ").find(expected + " "), std::string::npos) << heard;
    EXPECT_EQ(once.rfind("| " + level, 0), 0u) << "the lines come first on Continue: " << heard;
    EXPECT_EQ((again + " ").find(expected + " "), std::string::npos) << "shown again: " << heard;
    munmap(shared, sizeof(Shared));
}

// The parlour's first act ends in the chest's close-up; a kill four seconds
// later (the key's pop-up gone, the act stored as done) Continues into the
// lines over the chest with its list as the act's end left it: every word
// there, struck, as without the kill.
TEST(ClosingLinesTest, ContinuedLinesOverACloseUpKeepItsStruckWords) {
    const std::string level = "parlour";
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    ASSERT_TRUE(StartWith(overlay, level));
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    CopyText(shared->level, sizeof shared->level, level);
    shared->killDelay = 4 * kFps;
    const int first = InChild([&] { FirstSession(shared, options); });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    InChild([&] { LinesShotSession(shared, options, true); });
    ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
    EXPECT_EQ(shared->sceneBuilt, 1);
    EXPECT_GT(shared->words, 0) << "the close-up's list is blank";
    EXPECT_EQ(shared->struckWords, shared->words);
    munmap(shared, sizeof(Shared));
}

// How far the screen above the lines' panel may stand from the one without
// the kill: a puzzle's effects and falling pieces settle a little apart.
constexpr double kPuzzleRmse = 0.05;

class PuzzleLinesTest : public ::testing::TestWithParam<const char*> {};

// Killed a second after a puzzle's act ends (its solve, or the
// match-three's Go on), the game Continues into the puzzle's closing lines
// over the puzzle as the player left it: its board, instructions, Menu
// plaque and room, dimmed as the reward leaves them. So does a store an
// earlier version wrote, which kept no place: the puzzle's level shows as
// it builds, solved where the solve fixes its picture.
TEST_P(PuzzleLinesTest, ContinuedLinesStandOverThePuzzleAsItWasLeft) {
    const std::string level = GetParam();
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    ASSERT_TRUE(StartWith(overlay, level)) << "the prologue starts no first level";
    const PlayerOptions options = OptionsFor(overlay);
    auto* shared = SharedWithSessions<Shared>();
    ASSERT_NE(shared, nullptr);
    CopyText(shared->level, sizeof shared->level, level);
    const size_t count = size_t(kAbovePanelRows) * kScreenWidth;

    InChild([&] { LinesShotSession(shared, options, false); });
    ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
    const std::vector<uint32_t> live(shared->shot, shared->shot + count);
    ASSERT_GT(MeanBrightness(live.data(), count), kCurtainBrightness);

    std::filesystem::remove_all(overlay.DataHome());
    shared->killDelay = kFps;
    const int first = InChild([&] { FirstSession(shared, options); });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << shared->failure;
    const std::filesystem::path kept = overlay.DataHome().string() + ".kept";
    std::filesystem::copy(overlay.DataHome(), kept, std::filesystem::copy_options::recursive);

    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a store without the puzzle's place" : "the store as written");
        std::filesystem::remove_all(overlay.DataHome());
        std::filesystem::copy(kept, overlay.DataHome(), std::filesystem::copy_options::recursive);
        shared->shotTaken = shared->sceneBuilt = shared->placeSet = 0;
        shared->replacePlace = earlier ? 1 : 0;
        shared->place[0] = '\0';
        InChild([&] { LinesShotSession(shared, options, true); });
        ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
        EXPECT_EQ(shared->placeSet, shared->replacePlace);
        EXPECT_EQ(shared->sceneBuilt, 1) << "no puzzle built behind the lines";
        EXPECT_GT(MeanBrightness(shared->shot, count), kCurtainBrightness) << "the black curtain behind the lines";
        const double rmse = Rmse(live.data(), shared->shot, count);
        std::printf("%s's closing lines continued after a kill%s: RMSE %.4f above their panel\n", level.c_str(),
                    earlier ? " (no place kept)" : "", rmse);
        // The match-three's board is random where nothing kept it.
        if (!earlier || level != "matchthree") EXPECT_LT(rmse, kPuzzleRmse);
    }
    // A damaged place is no earlier version's: nothing is built for it.
    std::filesystem::remove_all(overlay.DataHome());
    std::filesystem::copy(kept, overlay.DataHome(), std::filesystem::copy_options::recursive);
    shared->shotTaken = shared->sceneBuilt = shared->placeSet = 0;
    shared->replacePlace = 1;
    CopyText(shared->place, sizeof shared->place, "scripts/levels/" + level + ".lua\n" + level);
    InChild([&] { LinesShotSession(shared, options, true); });
    ASSERT_EQ(shared->shotTaken, 1) << shared->failure;
    EXPECT_EQ(shared->sceneBuilt, 0) << "a damaged place built";
    std::filesystem::remove_all(kept);
    munmap(shared, sizeof(Shared));
}

INSTANTIATE_TEST_SUITE_P(Puzzles, PuzzleLinesTest,
                         ::testing::Values("slider", "matchthree", "pairs", "jigsaw", "spotdiff", "memory", "tiles"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace closinglines
