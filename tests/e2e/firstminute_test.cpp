// A new player's first minutes, as the player meets them: from the intro
// movie to the prologue, the keys of the dialogs on the way, and the
// workshop's tutorial.

#include "engine/platform/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gamesettings.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hints.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxiimage.h"
#include "helix/hxitext.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/platformtestutil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace firstminute {
namespace {

using namespace e2e;
using ZB50::KindCast;
using ZB50::TWindow;

// The same string is matched against two things, the name of the top modal window in the first
// test and the level of the screen in the second, so it has to stay the exact script path.
constexpr char kPrologue[] = "scripts/intro.lua";
constexpr char kSheet[] = "tutorialDialogue";
// Frames the player lets a screen stand before the next key or click.
constexpr int kLookFrames = 15;
// More than the tutorial's three seconds between steps, at 30 frames a second.
constexpr int kPastStepGapFrames = 120;

// The options carry the path of the temporary directory, not the directory itself. The tests
// therefore declare the TempDir before the TestPlayer, so that it is destroyed after it, and a new
// one for each pass means that no player saved by an earlier pass is found.
PlayerOptions NewPlayer(const ZB50::test::TempDir& data) {
    PlayerOptions options;
    options.assets = ZB_BUILT_ASSETS;
    options.dataHome = data.Path();
    options.stepLimit = 400;
    return options;
}

// Null as long as there is no window manager. The hooks that run on each frame test for this
// before they walk the tree.
TWindow* Root() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    return windows != nullptr ? windows->GetRootWindow() : nullptr;
}

// A shown window of that name anywhere on the screen, not on its way out.
TWindow* ShownAnywhere(const char* name) {
    // A window already marked for destruction is still in the tree, yet counts as gone here; the
    // tutorial tests rely on this to tell when a sheet has left. The manager is used without a
    // null check only after a window was found, which needs a root and so a manager.
    TWindow* window = TestPlayer::Shown(Root(), name);
    return window != nullptr && !ZB50::TWindowManager::GetInstance()->IsPendingDestroy(window) ? window : nullptr;
}

// Searches the whole tree below the root by the window's kind, with a stack of its own in place of
// recursion. It does not ask whether the movie window is shown: the movie counts as playing for as
// long as its window is in the tree.
bool MoviePlaying() {
    TWindow* root = Root();
    if (root == nullptr) return false;
    std::vector<TWindow*> open{root};
    while (!open.empty()) {
        TWindow* window = open.back();
        open.pop_back();
        if (KindCast<hxCTheoraMovieWindowQF>(window) != nullptr) return true;
        for (TWindow* child : window->GetChildren()) open.push_back(child);
    }
    return false;
}

// The share of the picture's pixels that are not nearly black.
double LitShare(const ZB50::TScreenImage& image) {
    // One channel above 40 is enough to make a pixel lit: 0x00290000, with red at 41, counts,
    // while 0x00282828, with all three at 40, does not. The top byte is ignored.
    size_t lit = 0;
    for (uint32_t p : image.pixels)
        if (((p >> 16) & 0xFF) > 40 || ((p >> 8) & 0xFF) > 40 || (p & 0xFF) > 40) ++lit;
    // A picture without pixels gives 0.0 rather than a division by zero.
    return image.pixels.empty() ? 0.0 : double(lit) / double(image.pixels.size());
}

// The mean of the picture's channels, 0 to 255.
double Brightness(const ZB50::TScreenImage& image) {
    // Each pixel adds the plain average of its three channels, without weights for the eye: pure
    // red, 0xFF0000, adds 255 / 3 = 85 and white adds 255.
    double sum = 0.0;
    for (uint32_t p : image.pixels) sum += double(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
    return image.pixels.empty() ? 0.0 : sum / double(image.pixels.size());
}

// The movie's three ways to end, and not one frame of the main menu between
// it and the prologue: the fade to the prologue starts on black.
TEST(FirstMinuteTest, NoFrameOfTheMenuBetweenTheIntroMovieAndThePrologue) {
    // ItsOwnEnd has no branch in the input code below: for it no key or click is sent and the
    // movie runs out by itself.
    enum class End { SkipButton, Escape, ItsOwnEnd };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"Skip", End::SkipButton}, {"Escape", End::Escape}, {"the movie's end", End::ItsOwnEnd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZB50::test::TempDir data;
        TestPlayer player(NewPlayer(data));
        player.menuChoices = {"newGame"};
        // Three latches that only go from false to true. The first keeps the input to one per
        // movie; the other two mark the start and the end of the stretch in which frames are
        // judged.
        bool ended = false, movieSeen = false, prologue = false;
        int framesBetween = 0;
        std::vector<std::string> menuFrames;
        player.actFirst = [&](TestPlayer& p, const Screen& screen) {
            // Once the input is sent, the hook still answers true for the movie, so that the
            // player adds no input of its own; on other screens it answers false and the player
            // goes on by itself.
            if (screen.kind != "movie" || ended) return screen.kind == "movie";
            ended = true;
            int x = 0, y = 0;
            if (c.end == End::SkipButton && TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "skip"), x, y))
                p.Click(x, y);
            else if (c.end == End::Escape)
                p.Key("escape");
            return true;
        };
        // Judges each frame by the window tree and the picture, apart from the input above.
        // Nothing is counted before the movie has been seen, since the menu is rightly lit then,
        // and nothing after the prologue is on top.
        player.eachFrame = [&](TestPlayer& p) {
            if (prologue) return;
            if (MoviePlaying()) {
                movieSeen = true;
                return;
            }
            if (!movieSeen) return;
            ZB50::TModalWindow* top = ZB50::TWindowManager::GetInstance()->GetTopModal();
            if (top != nullptr && top->GetName() == kPrologue) {
                prologue = true;
                return;
            }
            // Counted before the picture is read, so that the test can later tell "all frames were
            // black" from "no frame was looked at".
            ++framesBetween;
            ZB50::TScreenImage image;
            std::string error;
            // A fatal assertion returns from the function it stands in, which here is the lambda
            // and not the test: the failure is recorded and the run goes on. The lambda has to
            // return void for this to compile.
            ASSERT_TRUE(p.Driver()->ReadScreen(image, error)) << error;
            // Up to one percent of lit pixels is allowed. In a picture of 10,000 pixels, 100 lit
            // ones pass and 101 are reported. The message cuts the percentage down to a whole
            // number, so a share of 0.027 reads "2% lit".
            if (const double lit = LitShare(image); lit > 0.01)
                menuFrames.push_back("frame " + std::to_string(p.Frame()) + ": " + std::to_string(int(lit * 100)) +
                                     "% lit");
        };
        player.stopWhen = [&](TestPlayer&, const Screen&) { return prologue; };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        EXPECT_TRUE(prologue) << "the prologue never came";
        // Without this the check for lit frames would also pass when the prologue followed the
        // movie directly and not one picture had been examined.
        EXPECT_GT(framesBetween, 0) << "the fade to the prologue was not seen";
        std::string shown;
        for (const std::string& f : menuFrames) shown += "\n  " + f;
        EXPECT_TRUE(menuFrames.empty()) << "frames that showed more than black between the movie and the prologue:"
                                        << shown;
    }
}

// Enter presses a dialog's default button and Escape its cancel button: in
// the delete question (both keep the player), the player list (Play,
// Cancel), the prologue (its one button begins the story) and the journal
// (Close).
TEST(FirstMinuteTest, EnterAndEscapeInEachDialog) {
    for (const char* key : {"enter", "escape"}) {
        SCOPED_TRACE(key);
        ZB50::test::TempDir data;
        TestPlayer player(NewPlayer(data));
        // Each value names the screen the test is waiting for. A case does nothing until its
        // screen is there, then sends one key or click and moves on, so a key cannot reach the
        // dialog before or after the one it is meant for.
        enum class Step { Menu, List, Question, Answered, ListLeft, Movie, Prologue, Story, Scene, Journal, Done };
        Step step = Step::Menu;
        // Starts at -1, a count that cannot be real, so that a run that never gets past the
        // question fails the comparison at the end.
        int usersAfterQuestion = -1;
        std::vector<std::string> passed;
        int x = 0, y = 0;
        // Ends a step: notes the dialog just passed, if one is named, sets the next step and lets
        // the screen stand for a while. It returns true so that a case can hand the result
        // straight back as its own. A dialog is named only by a later step, once the effect of its
        // key has been seen.
        auto to = [&](TestPlayer& p, Step next, const char* what = nullptr) {
            if (what != nullptr) passed.push_back(what);
            step = next;
            p.Wait(kLookFrames);
            return true;
        };
        player.actFirst = [&](TestPlayer& p, const Screen& screen) {
            switch (step) {
            case Step::Menu:
                if (screen.kind != "menu") return false;
                // Answers false while the button is not there and leaves the menu to the player;
                // from the list onwards the cases answer true while they wait, which keeps the
                // player from pressing anything in between.
                if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "changeplayer"), x, y)) return false;
                p.Click(x, y);
                return to(p, Step::List);
            case Step::List:
                if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "delete"), x, y)) return true;
                p.Click(x, y);
                return to(p, Step::Question);
            case Step::Question:
                if (TestPlayer::Shown(screen.modal, "deleteTitle") == nullptr) return true;
                p.Key(key);
                return to(p, Step::Answered);
            case Step::Answered:
                if (TestPlayer::Shown(screen.modal, "deleteTitle") != nullptr) return true;
                // Read as soon as the question is gone and before the list is known to be back, so
                // the count reaches the final check even if the list does not return.
                usersAfterQuestion = game::GetGameSettings()->GetNumUsers();
                if (TestPlayer::Shown(screen.modal, "choosePlayer") == nullptr) return true;
                p.Key(key);
                return to(p, Step::ListLeft, "delete question");
            // Play and Cancel both have to lead back to the menu. This test sets no menu choices,
            // so it clicks the new game button itself.
            case Step::ListLeft:
                if (screen.kind != "menu" || TestPlayer::Shown(screen.modal, "choosePlayer") != nullptr) return true;
                if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "newGame"), x, y)) return true;
                p.Click(x, y);
                return to(p, Step::Movie, "player list");
            case Step::Movie:
                if (screen.kind != "movie") return true;
                // Escape in both passes: the movie is only on the way here, and its own endings
                // are tested above.
                p.Key("escape");
                return to(p, Step::Prologue);
            case Step::Prologue:
                if (screen.kind != "screen" || screen.level != kPrologue) return true;
                p.Key(key);
                return to(p, Step::Story);
            case Step::Story:
                if (screen.kind == "screen" && screen.level == kPrologue) return true;
                // The prologue counts as passed only if a fade or a dialogue follows it. If the
                // key led anywhere else, the step still moves on, but "prologue" is absent from
                // the list and the comparison at the end fails.
                if (screen.kind == "fade" || screen.kind == "dialogue") passed.push_back("prologue");
                return to(p, Step::Scene);
            case Step::Scene: {
                auto* scene = KindCast<CHiddenObjectGame>(screen.window);
                // False until the scene has begun, so that the player itself gets through the
                // dialogues on the way to it.
                if (screen.kind != "scene" || scene == nullptr || scene->beginPending) return false;
                if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, "journalButton"), x, y)) return false;
                p.Click(x, y);
                return to(p, Step::Journal);
            }
            case Step::Journal:
                if (screen.kind != "journal") return true;
                p.Key(key);
                return to(p, Step::Done);
            case Step::Done:
                return true;
            }
            return false;
        };
        player.stopWhen = [&](TestPlayer&, const Screen& screen) {
            if (step != Step::Done || screen.kind != "scene") return false;
            // Noted here because only the return to the scene shows that the key closed the
            // journal. The hook returns true at once, so the entry is made a single time.
            passed.push_back("journal");
            return true;
        };
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(player.Failure(), "");
        EXPECT_EQ(usersAfterQuestion, 1) << "the delete question's keys keep the player";
        // Compares order as well as content, so a dialog that was skipped, or passed in the wrong
        // place, shows up in the printed list.
        EXPECT_EQ(passed, (std::vector<std::string>{"delete question", "player list", "prologue", "journal"}));
    }
}

// The workshop's tutorial as a new player meets it: each sheet says what to
// do and goes, with its step's picture, only when the player has done it
// (Enter and the sheet's own buttons do not send it away).
TEST(FirstMinuteTest, TheWorkshopsTutorialSheetsGoWithTheirSteps) {
    ZB50::test::TempDir data;
    TestPlayer player(NewPlayer(data));
    player.menuChoices = {"newGame"};
    enum class Step { ListSheet, Find, HintSheet, Hint, Done };
    Step step = Step::ListSheet;
    std::vector<std::string> sheetsLeftEarly, stepsSeen;
    std::string sheetStep;
    bool arrowGone = false, hintSheetGone = false;
    int x = 0, y = 0;
    // Tries the ways by which a sheet might be sent off too soon: Enter, then a click on each
    // shown button in its tree. If the sheet is not up, the stack starts with a null, which the
    // loop skips.
    auto pressEverythingOnTheSheet = [&](TestPlayer& p) {
        p.Key("enter");
        std::vector<TWindow*> open{ShownAnywhere(kSheet)};
        while (!open.empty()) {
            TWindow* window = open.back();
            open.pop_back();
            if (window == nullptr) continue;
            if (KindCast<ZB50::TButton>(window) != nullptr && window->IsShown() && TestPlayer::CentreOf(window, x, y))
                p.Click(x, y);
            for (TWindow* child : window->GetChildren()) open.push_back(child);
        }
        // 120 frames are four seconds at 30 frames a second, longer than the three between steps,
        // so a tutorial that had wrongly taken the input would have moved on by the end of the
        // wait.
        p.Wait(kPastStepGapFrames);
    };
    // Watches the sheet on each frame, whatever the input code is doing. While a sheet is up,
    // sheetStep holds the name of its step; on the first frame without one, that step is judged
    // and the name cleared, so each departure is judged once.
    player.eachFrame = [&](TestPlayer&) {
        TWindow* root = Root();
        auto* scene = root != nullptr ? KindCast<CHiddenObjectGame>(root->FindChild("hiddenObjectGame", ZB50::kAnyDepth))
                                      : nullptr;
        if (scene == nullptr || !scene->tutorial) return;
        hxCTutorialObject* current = scene->tutorial->currentGet();
        if (ShownAnywhere(kSheet) != nullptr) {
            // A step is added when its name differs from the remembered one, not on each frame its
            // sheet is up. Since the name is cleared when the sheet goes, a sheet that came back
            // would be listed a second time.
            if (current != nullptr && sheetStep != current->name.c_str()) {
                sheetStep = current->name.c_str();
                stepsSeen.push_back(sheetStep);
            }
            return;
        }
        if (sheetStep.empty()) return;
        // Both halves of a finished step are asked for: it must be found and its picture no longer
        // attached. If the sheet of "TUTS-PCK-list" went while found was still false, that name
        // would be reported.
        for (hxCTutorialObject* each : scene->tutorial->steps)
            if (sheetStep == each->name.c_str() && (!each->found || each->attached))
                sheetsLeftEarly.push_back(sheetStep);
        sheetStep.clear();
    };
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        auto* scene = KindCast<CHiddenObjectGame>(screen.window);
        const bool inScene = screen.kind == "scene" && scene != nullptr && !scene->beginPending && scene->tutorial;
        hxCTutorialObject* current = inScene ? scene->tutorial->currentGet() : nullptr;
        // Fields of a step's name are separated by dashes and counted from 0, so field 1 of
        // "TUTS-PCK-list" is "PCK" and that of "TUTE-hint-button" is "hint". It stays empty
        // outside a scene in play.
        const std::string kind = current != nullptr ? NameFieldGet(1, current->name).c_str() : "";
        switch (step) {
        case Step::ListSheet:
            // Only this first step answers false outside the scene, which lets the player find its
            // way there. Later steps answer true, so that the player does not make finds or use
            // hints of its own accord.
            if (!inScene) return false;
            if (ShownAnywhere(kSheet) == nullptr || kind != "PCK") return true;
            pressEverythingOnTheSheet(p);
            step = Step::Find;
            return true;
        case Step::Find:
            if (!inScene) return true;
            // Takes the first object that is in play, on the list and not yet found, and that
            // accepts the click. One that refuses it is passed over for the next; the run fails
            // only when none is left.
            for (hxCPickableObject* object : scene->objects->objects)
                if (scene->objects->inPlayGet(object) && object->inListGet() && !object->found &&
                    p.ClickObject(*scene, object, "a listed object")) {
                    step = Step::HintSheet;
                    return true;
                }
            p.Fail("no listed object took a click");
            return true;
        case Step::HintSheet:
            if (!inScene) return true;
            if (ShownAnywhere(kSheet) == nullptr || kind != "hint") return true;
            pressEverythingOnTheSheet(p);
            step = Step::Hint;
            return true;
        case Step::Hint:
            if (!inScene) return true;
            if (!TestPlayer::CentreOf(TestPlayer::Shown(screen.modal, hxCHints::kHintButtonName), x, y)) return true;
            p.Click(x, y);
            p.Wait(kPastStepGapFrames);
            step = Step::Done;
            return true;
        case Step::Done:
            if (!inScene) return true;
            hintSheetGone = ShownAnywhere(kSheet) == nullptr;
            // Assumed gone until a hint step that is still attached proves otherwise. Steps of
            // other kinds have no say in it.
            arrowGone = true;
            for (hxCTutorialObject* each : scene->tutorial->steps)
                if (NameFieldGet(1, each->name) == hxStr("hint") && each->attached) arrowGone = false;
            return true;
        }
        return true;
    };
    // Both flags start out false, so the run cannot stop before the last step has looked at the
    // scene. One of the two is enough to stop; the expectation at the end asks for both, and so
    // reports a sheet that went without its arrow.
    player.stopWhen = [&](TestPlayer&, const Screen&) { return step == Step::Done && (hintSheetGone || arrowGone); };
    const int exitCode = player.Run();
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(player.Failure(), "");
    ASSERT_EQ(step, Step::Done);

    EXPECT_EQ(stepsSeen, (std::vector<std::string>{"TUTS-PCK-list", "TUTE-hint-button"}));
    std::string early;
    for (const std::string& s : sheetsLeftEarly) early += " " + s;
    EXPECT_TRUE(sheetsLeftEarly.empty()) << "sheets that left while their step was not done:" << early;
    EXPECT_TRUE(hintSheetGone && arrowGone) << "the hint went, its sheet and arrow stayed";
}

// What the player sees of a scene while its menu is open.
struct SceneLook {
    std::vector<std::string> words; // each shown word, "-" before a struck one
    bool dimmed = false;
    std::string step;     // the tutorial's current step, "+" after it when on screen
    bool sparkle = false; // the hint step's sparkle on the hint button
    // The defaulted comparison takes in every field, so a field added here is compared without
    // further work, but it has to be filled in LookAt and printed below as well.
    bool operator==(const SceneLook&) const = default;
};

// Lets the test framework print a look in its failure messages; the flags come out as 0 or 1.
std::ostream& operator<<(std::ostream& out, const SceneLook& look) {
    out << "words:";
    for (const std::string& word : look.words)
        out << " [" << word << "]";
    return out << " dimmed: " << look.dimmed << " step: " << look.step << " sparkle: " << look.sparkle;
}

// Reads the look from the game's objects and not from pixels. Whatever is absent, be it the word
// list, the timer or the tutorial, leaves its field at the default.
SceneLook LookAt(CHiddenObjectGame& scene) {
    SceneLook look;
    if (CHiddenObjectGameGUI* gui = scene.GuiGet(); gui != nullptr && gui->wordList) {
        const std::vector<CHiddenObjectGameGUI::SItemEntry> entries = gui->ItemEntriesGet();
        for (const std::unique_ptr<hxCGUITextBox>& box : gui->wordList->entries) {
            const std::string text = box->text ? box->text->textGet().c_str() : "";
            // A word is struck when the entry it matches has a count of 0, and is then noted with
            // a dash in front. A word that matches no entry stays unstruck.
            bool struck = false;
            for (const CHiddenObjectGameGUI::SItemEntry& entry : entries)
                if (hxCGUITextBoxList::Matches(text.c_str(), entry.text)) struck = entry.count == 0;
            look.words.push_back((struck ? "-" : "") + text);
        }
    }
    // The overlay object alone is not enough: without an engine window behind it the scene counts
    // as not dimmed.
    CTimer* timer = FindTimerWindow();
    look.dimmed =
        timer != nullptr && timer->pauseOverlay && timer->pauseOverlay->engineWindowGet() != nullptr;
    if (hxCTutorialObject* step = scene.tutorial ? scene.tutorial->currentGet() : nullptr) {
        // With its picture attached the hint step reads "TUTE-hint-button+", so an arrow lost in
        // the switch makes two looks differ even though the step is the same.
        look.step = std::string(step->name.c_str()) + (step->attached ? "+" : "");
        look.sparkle = step->sparkle && step->sparkle->IsRunning();
    }
    return look;
}

// Full screen switched from the scene's menu re-creates the graphics device,
// and the scene rebuilds its objects: the player sees the scene as before,
// its found words struck, the menu's dimming and the tutorial's arrow and sparkle kept.
TEST(FirstMinuteTest, AFullScreenSwitchInTheSceneKeepsWhatItShows) {
    ZB50::test::TempDir data;
    TestPlayer player(NewPlayer(data));
    player.menuChoices = {"newGame"};
    // The tutorial takes one find before its hint step.
    constexpr int kFinds = 1;
    enum class Step { ListSheet, Find, Menu, Switch, Look, Done };
    Step step = Step::ListSheet;
    int found = 0;
    SceneLook before, after;
    double brightnessBefore = 0.0, brightnessAfter = 0.0;
    // Takes the objects' state and the picture in one go, so that both describe the same moment.
    const auto lookNow = [](TestPlayer& p, CHiddenObjectGame& scene, SceneLook& look, double& brightness) {
        look = LookAt(scene);
        ZB50::TScreenImage image;
        std::string error;
        if (!p.Driver()->ReadScreen(image, error)) p.Fail("no picture: " + error);
        brightness = Brightness(image);
    };
    player.actFirst = [&](TestPlayer& p, const Screen& screen) {
        auto* scene = KindCast<CHiddenObjectGame>(screen.window);
        // The scene is looked up anew on each call, and no pointer to it is kept from one step to
        // the next. In the first two steps it must be the current window; later the menu may lie
        // over it and it is searched for in the tree.
        if (step == Step::ListSheet || step == Step::Find) {
            if (screen.kind != "scene" || scene == nullptr || scene->beginPending || !scene->tutorial) return false;
        } else if (scene == nullptr) {
            // The menu is on top: the scene is below it.
            scene = KindCast<CHiddenObjectGame>(Root()->FindChild("hiddenObjectGame", ZB50::kAnyDepth));
            if (scene == nullptr) return true;
        }
        switch (step) {
        case Step::ListSheet:
            // The tutorial has begun: its first sheet is up.
            if (ShownAnywhere(kSheet) == nullptr) return true;
            step = Step::Find;
            return true;
        case Step::Find:
            for (hxCPickableObject* object : scene->objects->objects)
                if (scene->objects->inPlayGet(object) && object->inListGet() && !object->found &&
                    p.ClickObject(*scene, object, "a listed object")) {
                    // Long enough for the tutorial to pass from the find to its hint step, whose
                    // arrow and sparkle the looks are to contain.
                    p.Wait(kPastStepGapFrames);
                    if (++found == kFinds) step = Step::Menu;
                    return true;
                }
            p.Fail("no listed object took a click");
            return true;
        case Step::Menu:
            p.Key("escape");
            p.Wait(kLookFrames);
            step = Step::Switch;
            return true;
        case Step::Switch: {
            lookNow(p, *scene, before, brightnessBefore);
            // What the options' switch does: the display made again, its
            // device lost and reset.
            ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance();
            int width = 0, height = 0;
            bool fullScreen = false, letterbox = false;
            // The present size and flags are read and handed straight back, so the display is made
            // again without a change of size or mode and the two pictures can be compared.
            platform->GetDisplayInfo(&width, &height, &fullScreen, &letterbox, nullptr);
            platform->InitDisplay(width, height, fullScreen, letterbox, 0);
            p.Wait(kLookFrames);
            step = Step::Look;
            return true;
        }
        case Step::Look: {
            // What the next frames draw, not what the old back buffer still holds.
            lookNow(p, *scene, after, brightnessAfter);
            step = Step::Done;
            return true;
        }
        case Step::Done:
            return true;
        }
        return true;
    };
    player.stopWhen = [&](TestPlayer&, const Screen&) { return step == Step::Done; };
    const int exitCode = player.Run();
    EXPECT_EQ(exitCode, 0);
    // Stops here if the run failed, since the looks below would then be empty or half filled.
    ASSERT_EQ(player.Failure(), "");
    ASSERT_EQ(step, Step::Done);

    // The first look is checked on its own before the two are compared: two empty looks are equal
    // as well, and the comparison would then prove nothing.
    EXPECT_TRUE(before.dimmed) << before;
    EXPECT_TRUE(before.sparkle) << before;
    EXPECT_EQ(std::count_if(before.words.begin(), before.words.end(),
                            [](const std::string& w) { return w[0] == '-'; }),
              kFinds)
        << before;
    EXPECT_EQ(after, before) << "before: " << before << "\nafter:  " << after;
    // The same picture but for the tutorial arrow's pulse: a lost dimming
    // lights the whole scene up.
    EXPECT_NEAR(brightnessAfter, brightnessBefore, 2.0);
}

} // namespace
} // namespace firstminute
