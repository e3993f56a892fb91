// The keys a player presses, from the first start through the intro movie
// and the prologue to the first scene's story: they go in as the window
// system's key and text events and reach the game through the same
// translation a real window's keys take.

#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "game/conversationwindow.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"
#include "tests/support/platformtestutil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using ZB50::TWindow;

// Frames the player lets a screen stand before the next key, as a person
// would look at it first.
constexpr int kLookFrames = 15;
// Frames after the Escape within which the six-second intro movie is gone.
constexpr int kSkipFrames = 60;

std::string Greeting() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    auto* text = root != nullptr ? ZB50::KindCast<ZB50::TText>(root->FindChild("welcome", ZB50::kAnyDepth))
                                 : nullptr;
    return text != nullptr ? text->GetLabel().c_str() : "";
}

// A first start in a data folder of its own, with a short patience a screen.
PlayerOptions KeysPlayer(const ZB50::test::TempDir& data) {
    PlayerOptions options;
    options.assets = ZB_BUILT_ASSETS;
    options.dataHome = data.Path();
    options.stepLimit = 300;
    return options;
}

TEST(KeysTest, ANameTypedWithItsCorrectionsAndTheDialogKeys) {
    ZB50::test::TempDir data;
    TestPlayer player(KeysPlayer(data));

    // What the player did so far; each screen is answered once.
    enum class Step {
        Name, Menu, Quit, MenuAgain, Players, Delete, PlayersAgain, MenuLast, Movie, Prologue, Story, NextLine, Done
    };
    Step step = Step::Name;
    std::string player1, greeting;
    bool quitAsked = false, deleteAsked = false;
    int playersKept = 0, escapeFrame = 0, movieGoneFrame = 0, firstLine = 0, lineAfterEnter = 0;
    bool prologueLeft = false;
    int x = 0, y = 0;
    auto next = [&](TestPlayer& p, Step to) {
        step = to;
        p.Wait(kLookFrames);
        return true;
    };
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        TWindow* modal = screen.modal;
        switch (step) {
        case Step::Name:
            if (screen.kind != "newplayer") return false;
            // The field has the focus: typing needs no click. Blanks
            // around the name are not part of it.
            p.Type("  Adx");
            p.Key("backspace");
            p.Type("a ");
            p.Key("enter");
            return next(p, Step::Menu);
        case Step::Menu:
            if (screen.kind != "menu") return true; // the name dialog must close by Enter
            player1 = game::GetGameSettings()->GetCurrentUserName().c_str();
            greeting = Greeting();
            p.Key("escape");
            return next(p, Step::Quit);
        case Step::Quit:
            if (TestPlayer::Shown(modal, "quitTitle") == nullptr) return true;
            quitAsked = true;
            p.Key("escape"); // answers No
            return next(p, Step::MenuAgain);
        case Step::MenuAgain:
            if (screen.kind != "menu") return true;
            if (!TestPlayer::CentreOf(TestPlayer::Shown(modal, "changeplayer"), x, y)) return false;
            p.Click(x, y);
            return next(p, Step::Players);
        case Step::Players:
            if (!TestPlayer::CentreOf(TestPlayer::Shown(modal, "delete"), x, y)) return true;
            p.Click(x, y);
            return next(p, Step::Delete);
        case Step::Delete:
            if (TestPlayer::Shown(modal, "deleteTitle") == nullptr) return true;
            deleteAsked = true;
            p.Key("escape"); // keeps the player
            return next(p, Step::PlayersAgain);
        case Step::PlayersAgain:
            if (TestPlayer::Shown(modal, "choosePlayer") == nullptr) return true;
            playersKept = game::GetGameSettings()->GetNumUsers();
            p.Key("escape"); // the list's Cancel
            return next(p, Step::MenuLast);
        case Step::MenuLast:
            if (screen.kind != "menu") return true;
            if (!TestPlayer::CentreOf(TestPlayer::Shown(modal, "newGame"), x, y)) return false;
            p.Click(x, y);
            return next(p, Step::Movie);
        case Step::Movie:
            if (screen.kind != "movie") return true;
            escapeFrame = p.Frame();
            p.Key("escape"); // skips it
            return next(p, Step::Prologue);
        case Step::Prologue:
            if (screen.kind == "movie") return true;
            if (movieGoneFrame == 0) movieGoneFrame = p.Frame();
            if (screen.kind != "screen" || screen.level != "scripts/intro.lua") return true;
            p.Key("enter"); // its one button, Begin
            return next(p, Step::Story);
        case Step::Story: {
            auto* story = ZB50::KindCast<CConversationWindow>(screen.window);
            if (screen.kind != "dialogue" || story == nullptr) return true;
            prologueLeft = true;
            firstLine = story->lineNumber;
            p.Key("enter"); // Next
            return next(p, Step::NextLine);
        }
        case Step::NextLine:
            if (auto* story = ZB50::KindCast<CConversationWindow>(screen.window); screen.kind == "dialogue" && story)
                lineAfterEnter = story->lineNumber;
            step = Step::Done;
            return true;
        case Step::Done:
            return true;
        }
        return false;
    };
    player.stopWhen = [&](TestPlayer&, const Screen&) { return step == Step::Done; };
    ZB50::test::LogCapture log;
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Failure(), "");
    EXPECT_EQ(player1, "Ada");
    EXPECT_EQ(greeting, "Welcome, Ada!") << "a new player is not welcomed back";
    EXPECT_TRUE(quitAsked) << "Escape on the main menu asks whether to quit";
    EXPECT_TRUE(deleteAsked);
    EXPECT_EQ(playersKept, 1) << "Escape answers the deletion's question with No";
    ASSERT_EQ(step, Step::Done);
    EXPECT_LT(movieGoneFrame - escapeFrame, kSkipFrames) << "Escape skips the intro movie";
    EXPECT_TRUE(prologueLeft) << "Enter begins the story from the prologue";
    EXPECT_EQ(lineAfterEnter, firstLine + 1) << "Enter moves the story on by one line";
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
}

// The line under the name field speaks of the name it was said about: a
// taken name's message goes once the name changes, and Enter on an emptied
// field says what is wrong with it.
TEST(KeysTest, TheNameDialogsMessageFollowsTheName) {
    constexpr const char* kHint = "Type a name of up to 20 letters and press OK.";
    constexpr const char* kTaken = "That name is already taken.";
    constexpr const char* kEmpty = "Please type a name first.";
    // Over a player named Ada: what the player types, the keys after it,
    // and the line under the field then.
    const struct {
        const char* typed;
        std::vector<std::string> keys;
        const char* line;
    } steps[] = {
        {"", {}, kHint},
        {"Ada", {"enter"}, kTaken},
        {"", {"backspace"}, kHint},
        {"a", {"enter"}, kTaken},
        {"", {"backspace", "backspace", "backspace", "enter"}, kEmpty},
        {"", {"enter"}, kEmpty},
        {"B", {}, kHint},
        {"", {"backspace", "enter"}, kEmpty},
        {" ", {"enter"}, kEmpty},
        {"Bea", {}, kHint},
    };
    ZB50::test::TempDir data;
    TestPlayer player(KeysPlayer(data));
    enum class Step { FirstName, Menu, Players, Name, Done };
    Step step = Step::FirstName;
    size_t at = 0;
    std::vector<std::string> seen;
    int x = 0, y = 0;
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        switch (step) {
        case Step::FirstName:
            if (screen.kind != "newplayer") return false;
            p.Type("Ada");
            p.Key("enter");
            step = Step::Menu;
            break;
        case Step::Menu:
            if (screen.kind != "menu") return true;
            if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "changeplayer"), x, y)) return false;
            p.Click(x, y);
            step = Step::Players;
            break;
        case Step::Players:
            if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "new"), x, y)) return true;
            p.Click(x, y);
            step = Step::Name;
            break;
        case Step::Name: {
            if (screen.kind != "newplayer") return true;
            // What the last step left under the field, then the next step.
            if (at > 0) {
                auto* line = ZB50::KindCast<ZB50::TText>(TestPlayer::Shown(screen.modal, "hint"));
                seen.push_back(line != nullptr ? line->GetLabel().c_str() : "(no line shown)");
            }
            if (at == std::size(steps)) {
                p.Key("enter"); // keeps Bea
                step = Step::Done;
                break;
            }
            if (*steps[at].typed != '\0') p.Type(steps[at].typed);
            for (const std::string& key : steps[at].keys)
                p.Key(key);
            ++at;
            break;
        }
        case Step::Done:
            return true;
        }
        p.Wait(kLookFrames);
        return true;
    };
    int players = 0;
    player.stopWhen = [&](TestPlayer&, const Screen& screen) {
        if (step != Step::Done || screen.kind == "newplayer") return false;
        players = game::GetGameSettings()->GetNumUsers();
        return true;
    };
    ZB50::test::LogCapture log;
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Failure(), "");
    ASSERT_EQ(seen.size(), std::size(steps)) << "the name dialog did not stay for every step";
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(seen[i], steps[i].line) << "after step " << i;
    EXPECT_EQ(players, 2) << "the dialog did not take the free name";
    EXPECT_FALSE(log.Contains("ERROR:")) << log.Text();
}

// Escape on the menu, then Enter: the question's default answer, Yes, ends
// the game.
TEST(KeysTest, EnterOnTheQuitQuestionEndsTheGame) {
    ZB50::test::TempDir data;
    TestPlayer player(KeysPlayer(data));
    enum class Step { Name, Menu, Quit, Answered };
    Step step = Step::Name;
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        switch (step) {
        case Step::Name:
            if (screen.kind != "newplayer") return false;
            p.Type("Ada");
            p.Key("enter");
            step = Step::Menu;
            break;
        case Step::Menu:
            if (screen.kind != "menu") return true;
            p.Key("escape");
            step = Step::Quit;
            break;
        case Step::Quit:
            if (TestPlayer::Shown(screen.modal, "quitTitle") == nullptr) return true;
            p.Key("enter");
            step = Step::Answered;
            break;
        case Step::Answered:
            return true; // the game must end by itself
        }
        p.Wait(kLookFrames);
        return true;
    };
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Failure(), "") << "Enter left the quit question open";
    EXPECT_EQ(step, Step::Answered);
}

// Without its pictures the intro movie's dialog stands, its track playing,
// well past the movie's six seconds, until the player's Escape skips it.
TEST(KeysTest, AnIntroMovieThatCannotOpenIsHeardAndLeftByEscape) {
    constexpr int kStandFrames = 210;
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    ASSERT_TRUE(std::filesystem::remove(overlay.Assets() / "movies/intro.ogv"));
    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    int movieFrame = 0, escapeFrame = 0;
    bool heard = false, stood = false;
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        if (screen.kind != "movie") return false;
        if (movieFrame == 0) {
            movieFrame = p.Frame();
            heard = hxAudioManagerGet()->soundPlayingGet("movies/introAudio");
        }
        if (p.Frame() - movieFrame < kStandFrames) {
            p.Wait(kLookFrames);
        } else if (escapeFrame == 0) {
            stood = true;
            escapeFrame = p.Frame();
            p.Key("escape");
        }
        return true;
    };
    player.stopWhen = [](TestPlayer&, const Screen& screen) {
        return screen.kind == "screen" && screen.level == "scripts/intro.lua";
    };
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Failure(), "");
    EXPECT_TRUE(heard) << "the track plays without the pictures";
    EXPECT_TRUE(stood) << "the dialog closed by itself";
    EXPECT_GT(escapeFrame, 0);
}

} // namespace
