// The adventure played from the main menu, as far as its levels are in the
// built asset folder: a new player, the intro movie skipped by a click, then
// each level in the adventure's order, each ended by its reward screen; once
// every level is there, on to the outro, the credits and the score table,
// and into a new game, which starts from what the first one started from.

#include "engine/ui/text.h"
#include "engine/ui/windowclass.h"
#include "game/gamesettings.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxcprefsdbqf.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"
#include "tests/support/prefsentries.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace e2e;

struct Stage {
    const char* level;
    const char* kind; // the player's name for the screen: "scene" or "minigame"
};

// The adventure's levels in the order they are played.
constexpr Stage kAdventure[] = {
    {"street", "scene"},    {"slider", "minigame"}, {"matchthree", "minigame"}, {"parlour", "scene"},
    {"garden", "scene"},      {"pairs", "minigame"},  {"jigsaw", "minigame"},     {"attic", "scene"},
    {"spotdiff", "minigame"}, {"memory", "minigame"}, {"tiles", "minigame"},
};

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

// Warnings a whole play-through may write, each with the reason it is not
// a fault of the game or its content. None: every warning the shipped
// content caused has been mended.
const std::vector<std::string> kAllowedWarnings = {};

// How a game starts: the player's stored entries once the first level is
// ready, and the journal's first look (its page, and its tasks struck).
struct GameStart {
    std::map<std::string, std::string> entries;
    std::string page;
    int struck = -1;
};

// The current player's entries, from the store under the game's settings.
std::map<std::string, std::string> PlayerEntries() {
    CSettings* settings = game::GetGameSettings();
    auto* prefs = settings != nullptr ? dynamic_cast<hxCPrefsDBQF*>(settings->GetPrefsDB().get()) : nullptr;
    if (prefs == nullptr || prefs->wrappedGet() == nullptr) return {};
    return ZB50::test::StoredEntries(*prefs->wrappedGet(), prefs->currentUserGet());
}

// The journal's strike lines: texts of underscores alone.
int StruckTasks(ZB50::TWindow* under) {
    int struck = 0;
    for (ZB50::TWindow* child : under->GetChildren()) {
        if (auto* text = ZB50::KindCast<ZB50::TText>(child)) {
            const std::string label = text->GetLabel().c_str();
            if (!label.empty() && label.find_first_not_of('_') == std::string::npos) ++struck;
        }
        struck += StruckTasks(child);
    }
    return struck;
}

// The log's "Warning:" lines that no allowed text explains.
std::vector<std::string> UnexpectedWarnings(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("Warning:") == std::string::npos) continue;
        const bool allowed = std::any_of(kAllowedWarnings.begin(), kAllowedWarnings.end(),
                                         [&](const std::string& a) { return line.find(a) != std::string::npos; });
        if (!allowed) lines.push_back("\n" + line);
    }
    return lines;
}

TEST(PlayThroughTest, TheAdventureFromTheMenuAsFarAsItsLevelsReach) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    ZB50::test::LogCapture log;

    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    options.shots = overlay.Folder() / "shots";
    TestPlayer player(options);

    // The stages the content reaches: each needs its own level script in the
    // built folder, and the player has to get through it.
    size_t reach = 0;
    while (reach < std::size(kAdventure) &&
           std::filesystem::is_regular_file(std::filesystem::path(ZB_BUILT_ASSETS) / "scripts/levels" /
                                            (std::string(kAdventure[reach].level) + ".lua"))) {
        ++reach;
    }
    const bool whole = reach == std::size(kAdventure);
    const std::string first = std::string("scene:") + kFirstLevel;
    const std::string last =
        reach > 0 ? std::string(kAdventure[reach - 1].kind) + ":" + kAdventure[reach - 1].level : first;

    // The first game and, after the ending, a new one.
    GameStart starts[2];
    auto game = [&](const TestPlayer& p) {
        const auto& seen = p.Screens();
        return std::find(seen.begin(), seen.end(), "highscores") != seen.end() ? 1 : 0;
    };
    player.menuChoices = {"newGame", "newGame"};
    player.stopWhen = [&](TestPlayer& p, const Screen& screen) {
        if (whole) {
            GameStart& start = starts[game(p)];
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            if (screen.Name() == first && scene != nullptr && !scene->beginPending && scene->objects &&
                start.entries.empty())
                start.entries = PlayerEntries();
            if (screen.kind == "journal" && start.page.empty()) {
                start.page = screen.modal->GetName().c_str();
                start.struck = StruckTasks(screen.modal);
            }
            return game(p) == 1 && !start.page.empty();
        }
        // Without the first level's own script the stand-in is played
        // until every item in it is found.
        if (reach == 0) {
            auto* scene = ZB50::KindCast<CHiddenObjectGame>(screen.window);
            if (screen.Name() != first || scene == nullptr || scene->beginPending || !scene->objects) return false;
            return !p.FoundIn(kFirstLevel).empty() &&
                   std::none_of(scene->objects->objects.begin(), scene->objects->objects.end(),
                                [&](hxCPickableObject* o) {
                                    return scene->objects->inPlayGet(o) && o->isPlainGet() && !o->found;
                                });
        }
        // Beyond the reach: the last level's reward has shown and the fade
        // towards the next level has begun.
        const auto& seen = p.Screens();
        const auto at = std::find(seen.begin(), seen.end(), last);
        return screen.kind == "fade" && at != seen.end() && std::find(at, seen.end(), "reward") != seen.end();
    };
    const int exitCode = player.Run();
    const std::string screens = Joined(player.Screens());
    ASSERT_EQ(player.Failure(), "") << "screens:" << screens;
    EXPECT_EQ(exitCode, 0);

    // The way in, then every level reached in order, each with its reward.
    const auto& seen = player.Screens();
    auto at = std::find(seen.begin(), seen.end(), "newplayer");
    for (const char* screen : {"menu", "movie"}) {
        at = std::find(at, seen.end(), screen);
        EXPECT_NE(at, seen.end()) << screen << " not seen in" << screens;
    }
    if (reach == 0) {
        EXPECT_NE(std::find(at, seen.end(), first), seen.end()) << first << " not reached:" << screens;
        EXPECT_FALSE(player.FoundIn(kFirstLevel).empty());
    }
    for (size_t i = 0; i < reach; ++i) {
        const std::string screen = std::string(kAdventure[i].kind) + ":" + kAdventure[i].level;
        at = std::find(at, seen.end(), screen);
        ASSERT_NE(at, seen.end()) << screen << " not reached in order:" << screens;
        EXPECT_NE(std::find(at, seen.end(), "reward"), seen.end()) << screen << " ended without its reward";
        if (std::string(kAdventure[i].kind) == "scene") {
            const auto found = player.Found().find(kAdventure[i].level);
            EXPECT_TRUE(found != player.Found().end() && !found->second.empty()) << screen << ": nothing found";
        }
    }
    if (whole) {
        for (const char* screen : {"credits", "highscores"})
            EXPECT_NE(std::find(at, seen.end(), screen), seen.end()) << screen << " not seen in" << screens;
        // The new game after the ending opens as the first did: the journal
        // on its first page with nothing struck, and every entry of the
        // player's store as it was then (nothing of the game played left).
        at = std::find(at, seen.end(), "highscores");
        EXPECT_NE(std::find(at, seen.end(), first), seen.end()) << "no new game after the ending:" << screens;
        EXPECT_EQ(starts[0].page, "journal0");
        EXPECT_EQ(starts[0].struck, 0);
        EXPECT_EQ(starts[1].page, starts[0].page);
        EXPECT_EQ(starts[1].struck, 0);
        EXPECT_FALSE(starts[0].entries.empty());
        EXPECT_EQ(ZB50::test::EntriesDiffer(starts[1].entries, starts[0].entries), "")
            << "entries of the new game / of the first game";
    }
    if (reach > 0) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), "journal"), seen.end()) << "no journal in" << screens;
        EXPECT_NE(std::find(seen.begin(), seen.end(), "dialogue"), seen.end()) << "no dialogue in" << screens;
    }

    // A screenshot of every screen as it came up, none of them blank.
    ASSERT_FALSE(player.Shots().empty());
    for (const Shot& shot : player.Shots()) {
        EXPECT_FALSE(shot.path.empty()) << shot.screen << ": not saved";
        EXPECT_FALSE(shot.blank) << shot.screen << ": blank (" << shot.path << ")";
    }
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
    const std::vector<std::string> warnings = UnexpectedWarnings(log.Text());
    EXPECT_TRUE(warnings.empty()) << "unexpected warnings:" << Joined(warnings);
}

} // namespace
