// The adventure's hidden-object levels as the build made them: each level
// script lays its scene out headless on OpenGL from the built asset folder,
// its first frame shows the painting with every listed object visible, and
// the level can be played to its end by clicks on the objects' own pixels.
// Played with the game's own panel, the three charms of each scene fill the
// collection HUD and raise the score, which carries over to the next scene.

#include "engine/graphics/image.h"
#include "engine/graphics/texturetracker.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/scriptservices.h"
#include "game/daysofnimbrelui.h"
#include "game/hiscorewindow.h"
#include "game/scene/actionobject.h"
#include "game/scene/hints.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "game/scene/sceneobject.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxitexture.h"
#include "tests/content/builttexts.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tools/mkcontent/adventurescenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
namespace fs = std::filesystem;

struct LevelCase {
    const char* name;
    const char* next; // the level its last act leads to
    int listed;       // words on the first list the player meets
    bool tutorial;    // its tutorial shows its first picture as play begins
    const char* task; // the object of its journal task: always on the list
};

// An alpha that counts as the object's own paint rather than its shadow.
constexpr int32_t kOpaque = 200;

const LevelCase kLevels[] = {
    {"street", "scripts/levels/slider.lua", 16, true, "PCK-hammer"},
    {"parlour", "scripts/levels/garden.lua", 16, false, "INV-key"},
    {"garden", "scripts/levels/pairs.lua", 16, false, "PCK-clover_locket"},
    {"attic", "scripts/levels/spotdiff.lua", 16, false, "INV-lantern"},
};

// The three charms of a scene: 50 + 50 + 100.
constexpr int32_t kScenePoints = 200;
// The HUD's slide, started by a pick-up, is over after this long.
constexpr int32_t kHudSlideMs = 5000;

class SceneLevelTest : public HiddenSceneFrameTestOn<CNimbrelHiddenObjectGame> {
protected:
    void SetUp() override {
        sceneClass = "COrvellaHOG";
        HiddenSceneFrameTestOn::SetUp();
        if (IsSkipped()) return;
        // The built scenes, level scripts and title font; the panel, timer
        // and dialogues stay the fixture's own small stand-ins.
        const fs::path built(ZB_BUILT_ASSETS);
        const fs::path assets = vfstest::FileLayerTest::root / "assets";
        vfstest::MirrorFiles(built / "find", assets / "find");
        vfstest::MirrorFiles(built / "scripts" / "levels", assets / "scripts" / "levels");
        fs::create_directories(assets / "fonts");
        fs::create_symlink(built / "fonts" / "title.mvec", assets / "fonts" / "title.mvec");
        InitFileSystem();
    }

    // The window classes the built panels make.
    void InstallPanelWindows() {
        RegisterWindowClass<CHints>(*manager, "Hints");
        RegisterWindowClass<CDaysOfNimbrelUI>(*manager, "daysOfNimbrelUI");
        InstallImageWindows();
    }

    // Lays the level out as the fade does and begins play.
    CNimbrelHiddenObjectGame* OpenLevel(const std::string& name, bool begin = true) {
        level = new TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        EXPECT_TRUE(manager->RunScriptFile(level, ("scripts/levels/" + name + ".lua").c_str()));
        scene = KindCast<CNimbrelHiddenObjectGame>(level->FindChild("hiddenObjectGame", kAnyDepth));
        gui = KindCast<CHiddenObjectGameGUI>(root->FindChild("HiddenGUI", kAnyDepth));
        if (scene != nullptr && begin) Begin();
        return scene;
    }

    // The way into a close-up with a list of its own: the entrance a click
    // reaches.
    bool IsWayIn(hxCPickableObject* o) {
        auto* entrance = dynamic_cast<hxCActionObject*>(o);
        hxPoint at;
        return entrance != nullptr && !entrance->leadsBackGet() && o->name != "SUBH0" && OwnPixel(o, at);
    }

    // Objects the player is asked to find now: the listed words and, in the
    // main scene, the way into a close-up with a list of its own.
    std::vector<hxCPickableObject*> Wanted() {
        std::vector<hxCPickableObject*> wanted;
        for (hxCPickableObject* o : scene->objects->objects) {
            if (!o->sprite || !o->attached || !o->active || o->found || !o->inCurrentSubSceneGet()) continue;
            if (o->inListGet() || (scene->objects->currentSubScene == 0 && IsWayIn(o))) wanted.push_back(o);
        }
        return wanted;
    }

    // In a room with a close-up, the player goes in.
    void EnterCloseUp() {
        if (scene->objects->currentSubScene != 0) return;
        for (hxCPickableObject* o : Wanted()) {
            hxPoint at;
            if (dynamic_cast<hxCActionObject*>(o) == nullptr || !OwnPixel(o, at)) continue;
            Click(at);
            Step();
            CloseDialogue();
            Settle();
            return;
        }
    }

    // A point of the object's own opaque pixels that a click there picks.
    bool OwnPixel(hxCPickableObject* o, hxPoint& at) {
        const hxV3d c = o->posGet();
        const int w = o->textureGet()->widthGet(), h = o->textureGet()->heightGet();
        for (int r = 0; r <= std::max(w, h) / 2; r += 2)
            for (int dy = -r; dy <= r; dy += 2)
                for (int dx = -r; dx <= r; dx += 2) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                    const hxPoint p(int32_t(c.x) + dx, int32_t(c.y) + dy);
                    if (scene->FindObjectAt(p) == o) {
                        at = p;
                        return true;
                    }
                }
        return false;
    }

    // The screen points of the object's own opaque paint.
    std::vector<hxPoint> OpaquePoints(hxCPickableObject* o) {
        std::vector<hxPoint> points;
        const hxV3d centre = o->posGet();
        std::shared_ptr<TTexture> texture = o->textureGet()->engineTextureGet();
        if (!texture) return points;
        const int w = o->textureGet()->widthGet(), h = o->textureGet()->heightGet();
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!texture->Lock(pixels, pitch, kLockRead)) return points;
        for (int ty = 0; ty < h; ++ty)
            for (int tx = 0; tx < w; ++tx) {
                const int x = int(centre.x) - w / 2 + tx, y = int(centre.y) - h / 2 + ty;
                if (x >= 0 && y >= 0 && x < kScreenW && y < kScreenH &&
                    int(pixels[size_t(ty) * size_t(pitch) + size_t(tx)] >> 24) >= kOpaque)
                    points.push_back(hxPoint(x, y));
            }
        texture->Unlock();
        return points;
    }

    // Time runs on until the found fades and the item pop-up are over.
    void Settle() {
        for (int i = 0; i < 200 && (scene->IsBusy() || scene->IsDialogueOpen()); ++i) {
            CloseDialogue();
            Play(50);
        }
        Step();
    }

    // Clicks every wanted object in turn, entering and leaving close-ups, until
    // the act completes; the names clicked, in order.
    std::vector<std::string> PlayAct() {
        std::vector<std::string> clicked;
        for (int round = 0; round < 400 && !scene->levelCompleting; ++round) {
            Settle();
            const std::vector<hxCPickableObject*> wanted = Wanted();
            if (wanted.empty()) {
                Play(100);
                continue;
            }
            hxCPickableObject* o = wanted.front();
            hxPoint at;
            if (!OwnPixel(o, at)) {
                ADD_FAILURE() << o->name.c_str() << " has no pixel of its own to click";
                return clicked;
            }
            Click(at);
            Step();
            CloseDialogue();
            // A shown tutorial step holds other clicks back a moment.
            if (!o->found && dynamic_cast<hxCActionObject*>(o) == nullptr)
                Play(1000);
            else
                clicked.push_back(o->name.c_str());
        }
        Settle();
        return clicked;
    }

    // A frame read back; the texture tracker counts it as a frame of its own
    // (drawing into a target opens none).
    std::vector<uint32_t> Drawn() {
        TTextureTracker::GetInstance().BeginFrame();
        return DrawFrame();
    }

    std::string BuiltStrings() {
        std::ifstream in(fs::path(ZB_BUILT_ASSETS) / "strings.xml");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Reward screen's continuation: the level closes towards its next level,
    // or the next act begins in the same window.
    void FinishReward() {
        auto* reward = Find<hxCRewardWindow>("rewardScreen");
        ASSERT_NE(reward, nullptr);
        ASSERT_NE(reward->continuation, nullptr);
        (*reward->continuation)();
    }
};

// The level with the collection HUD as the build made it (its layout, art and
// the panel's three one-charm slots) beside the fixture's small panel, for a
// player with a name.
class HudLevelTest : public SceneLevelTest {
protected:
    void SetUp() override {
        SceneLevelTest::SetUp();
        if (IsSkipped()) return;
        InstallPanelWindows();
        const fs::path built(ZB_BUILT_ASSETS);
        const fs::path assets = vfstest::FileLayerTest::root / "assets";
        AddScript("scripts/hiddenGUI.lua",
                  "MakeDialog { HiddenGUI { name = 'HiddenGUI', w = 1024, h = 768 }, "
                  "daysOfNimbrelUI { name = 'daysOfNimbrelUI', w = 1024, h = 768, "
                  "item1 = 1, item2 = 1, item3 = 1 } }");
        contenttest::CopyBuilt(assets, {"gui2", "images/ui", "scripts/ui.lua"});
        // The title font is already linked in from the build.
        for (const fs::directory_entry& font : fs::directory_iterator(built / "fonts"))
            if (!fs::exists(assets / "fonts" / font.path().filename()))
                fs::copy(font.path(), assets / "fonts" / font.path().filename());
        InitFileSystem();
        ASSERT_TRUE(texts.Use(*manager, *script, root));
        hxIPrefsDB& prefs = Prefs();
        prefs.stringSet("name", kPlayer, prefs.currentUserGet(), true);
    }
    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        SceneLevelTest::TearDown();
    }

    static hxIPrefsDB& Prefs() { return *game::GetGameSettings()->GetPrefsDB(); }
    CDaysOfNimbrelUI* Hud() {
        return KindCast<CDaysOfNimbrelUI>(root->FindChild("daysOfNimbrelUI", kAnyDepth));
    }
    std::vector<int32_t> Counts() {
        std::vector<int32_t> counts;
        if (CDaysOfNimbrelUI* hud = Hud())
            for (const CDaysOfNimbrelUI::SItemSlot& slot : hud->slots)
                counts.push_back(slot.count);
        return counts;
    }
    std::string ScoreText() {
        auto* text = KindCast<TText>(root->FindChild("score", kAnyDepth));
        return text != nullptr ? text->GetLabel().c_str() : "<none>";
    }

    // Clicks the HUD's three charms where they lie, each on a pixel of its
    // own; the names picked. Words found on the way are added to words. The
    // HUD's panel slides away before play goes on.
    std::vector<std::string> PickCharms(std::vector<std::string>* words = nullptr) {
        std::vector<std::string> picked;
        for (const mkcontent::Charm& charm : mkcontent::kCharms) {
            hxCPickableObject* o = Object(charm.layer);
            hxPoint at;
            if (o == nullptr || !OwnPixel(o, at)) {
                ADD_FAILURE() << charm.layer << " is not there to click";
                continue;
            }
            EXPECT_FALSE(o->inListGet()) << charm.layer;
            for (int tries = 0; tries < 3 && !o->found; ++tries) {
                Click(at);
                Step();
                // A shown tutorial step takes only what it points at: the
                // player first finds a word of the list.
                if (!o->found && scene->tutorial && scene->tutorial->isStepShowing()) FindAWord(words);
                Play(1000);
            }
            Settle();
            if (o->found) picked.push_back(o->name.c_str());
        }
        Play(kHudSlideMs);
        Step();
        return picked;
    }

    void FindAWord(std::vector<std::string>* words) {
        for (hxCPickableObject* word : Wanted()) {
            hxPoint at;
            if (!word->inListGet() || !OwnPixel(word, at)) continue;
            Click(at);
            Step();
            Settle();
            if (word->found && words != nullptr) words->push_back(word->name.c_str());
            return;
        }
    }

    // The level's windows go, as the fade takes them down; the HUD stores
    // the counts and score as it goes.
    void CloseLevel() {
        manager->DoPopModal("level");
        Step();
        scene = nullptr;
        gui = nullptr;
    }

    // Rows of the high-score table that name the player, and the first one's score.
    int Rows(int32_t& score) {
        int rows = 0;
        score = -1;
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            if (std::string(Prefs().stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str()) ==
                kPlayer) {
                if (rows++ == 0) score = Prefs().intGet(hxStr::Format("hiScore%d", row), 0, -1);
            }
        return rows;
    }

    static constexpr const char* kPlayer = "Quillon";
    contenttest::BuiltTexts texts;
};

// The level with the game's own panel as the build made it.
class PanelLevelTest : public SceneLevelTest {
protected:
    void SetUp() override {
        SceneLevelTest::SetUp();
        if (IsSkipped()) return;
        InstallPanelWindows();
        const fs::path built(ZB_BUILT_ASSETS);
        const fs::path assets = vfstest::FileLayerTest::root / "assets";
        contenttest::CopyBuilt(assets, {"gui", "gui2", "rollOver", "fx", "cursor", "images/ui",
                                        "scripts/hintDialogue", "scripts/hiddenGUI.lua", "scripts/ui.lua"});
        for (const fs::directory_entry& font : fs::directory_iterator(built / "fonts"))
            if (!fs::exists(assets / "fonts" / font.path().filename()))
                fs::copy(font.path(), assets / "fonts" / font.path().filename());
        InitFileSystem();
        ASSERT_TRUE(texts.Use(*manager, *script, root));
    }
    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        SceneLevelTest::TearDown();
    }

    contenttest::BuiltTexts texts;
};

// The tutorial's arrow to the hint button, the street's second step, is
// drawn whole: over the plant's leaves and above the panel, pointing down
// towards the button.
TEST_F(PanelLevelTest, TheTutorialArrowToTheHintButtonShowsWhole) {
    hxIPrefsDB& prefs = *game::GetGameSettings()->GetPrefsDB();
    prefs.intSet("tutorialMode", 1, prefs.currentUserGet(), true);
    ASSERT_NE(OpenLevel("street"), nullptr);
    ASSERT_NE(scene->tutorial, nullptr);
    hxCPickableObject* arrow = Object("TUTE-hint-button");
    ASSERT_NE(arrow, nullptr);
    // The first step points at the list; finding a word passes it, and the
    // next step comes up a few seconds later.
    for (hxCPickableObject* o : Wanted()) {
        hxPoint at;
        if (!o->inListGet() || !OwnPixel(o, at)) continue;
        Click(at);
        Step();
        Settle();
        break;
    }
    Play(3500);
    Step();
    ASSERT_TRUE(arrow->attached);
    ASSERT_TRUE(scene->tutorial->isStepShowing());

    // Drawn at the top of its pulse.
    const std::vector<hxPoint> paint = OpaquePoints(arrow);
    ASSERT_GT(paint.size(), 1000u);
    Play(1600 - int32_t(platform.now % 1600));
    const std::vector<uint32_t> shown = Drawn();
    arrow->sprite->visibleSet(false);
    const std::vector<uint32_t> hidden = Drawn();
    arrow->sprite->visibleSet(true);
    ASSERT_EQ(shown.size(), hidden.size());
    ASSERT_FALSE(shown.empty());
    int seen = 0, low = 0;
    for (const hxPoint& p : paint) {
        if (p.y >= mkcontent::kPanelTop) ++low;
        int d = 0;
        for (int shift : {16, 8, 0})
            d = std::max(d, std::abs(Channel(At(shown, p.x, p.y), shift) - Channel(At(hidden, p.x, p.y), shift)));
        seen += d > 12 ? 1 : 0;
    }
    EXPECT_EQ(low, 0) << "arrow paint below the panel's top";
    EXPECT_GE(seen * 100, int(paint.size()) * 90) << seen << " of " << paint.size() << " arrow pixels show";
    // The arrow pulses: where it fades, nothing of the plant shows through.
    hxCPickableObject* plant = Object("Foreground_plant");
    ASSERT_NE(plant, nullptr);
    std::set<std::pair<int32_t, int32_t>> leaves;
    for (const hxPoint& p : OpaquePoints(plant))
        leaves.insert({p.x, p.y});
    ASSERT_FALSE(leaves.empty());
    int overLeaves = 0;
    for (const hxPoint& p : paint)
        overLeaves += leaves.count({p.x, p.y}) != 0 ? 1 : 0;
    EXPECT_EQ(overLeaves, 0) << "arrow paint over the plant's leaves";
    // It points at the button: its tip, the paint nearest the button, lies
    // well ahead of its middle.
    const hxPoint button(948, 712);
    const auto distance = [&](double x, double y) { return std::hypot(x - button.x, y - button.y); };
    double tip = 1e9;
    for (const hxPoint& p : paint)
        tip = std::min(tip, distance(p.x, p.y));
    EXPECT_LT(tip, distance(arrow->posGet().x, arrow->posGet().y) - 40);
}

class SceneLevelsTest : public SceneLevelTest, public ::testing::WithParamInterface<LevelCase> {};
class PlayedLevelsTest : public HudLevelTest, public ::testing::WithParamInterface<LevelCase> {};

// The level's title is drawn over the scene from its start until play
// begins, when it goes.
TEST_P(SceneLevelsTest, TheTitleShowsOverTheSceneUntilPlayBegins) {
    const LevelCase& c = GetParam();
    ASSERT_NE(OpenLevel(c.name, false), nullptr);
    manager->DoPopModal("fadeDialog");
    TWindow* title = level->FindChild("title", kAnyDepth);
    ASSERT_NE(title, nullptr) << c.name;
    const TRect r = title->GetScreenRect();
    const auto cream = [&] {
        return Count(DrawFrame(), r, [](uint32_t p) {
            return Channel(p, 16) > 235 && Channel(p, 8) > 220 && Channel(p, 0) > 180;
        });
    };
    const int shown = cream();
    title->SetFlags(title->GetFlags() & ~kWindowVisible);
    const int hidden = cream();
    title->SetFlags(title->GetFlags() | kWindowVisible);
    EXPECT_GT(shown - hidden, 300) << c.name << ": shown " << shown << ", hidden " << hidden;
    Begin();
    EXPECT_EQ(title->GetFlags() & kWindowVisible, 0u) << c.name;
}

TEST_P(SceneLevelsTest, FirstFrameShowsThePaintingWithEveryListedObjectAndItsWord) {
    const LevelCase& c = GetParam();
    ASSERT_NE(OpenLevel(c.name), nullptr);
    EXPECT_STREQ(scene->levelName.c_str(), c.name);
    const std::string strings = BuiltStrings();
    // Every word the list shows has its readable text in the string table.
    for (hxCPickableObject* o : scene->objects->objects) {
        if (!o->inListGet() || dynamic_cast<hxCTutorialObject*>(o) != nullptr) continue;
        EXPECT_NE(strings.find(">" + std::string(o->name.c_str()) + "<"), std::string::npos)
            << o->name.c_str();
    }
    EnterCloseUp();
    EXPECT_EQ(Words().size(), size_t(c.listed));
    hxCPickableObject* task = Object(c.task);
    ASSERT_NE(task, nullptr) << c.task;
    EXPECT_TRUE(task->active && task->inListGet() && task->inCurrentSubSceneGet()) << c.task;
    const std::vector<uint32_t> frame = Drawn();
    ASSERT_FALSE(frame.empty());
    // Painted: hardly a pixel of the scene area is left black, and it has
    // many colours.
    int dark = 0;
    std::vector<bool> seen(1 << 15);
    int colours = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const uint32_t p = At(frame, x, y);
            if (Channel(p, 16) + Channel(p, 8) + Channel(p, 0) < 24) ++dark;
            const int key = (Channel(p, 16) >> 3) << 10 | (Channel(p, 8) >> 3) << 5 | Channel(p, 0) >> 3;
            if (!seen[key]) seen[key] = true, ++colours;
        }
    EXPECT_LT(dark, kScreenW * 600 / 100);
    EXPECT_GT(colours, 500);

    // Every listed object shows: hidden, the frame changes over at least a third
    // of its own opaque pixels, so nothing covers it much.
    struct Shown {
        hxCPickableObject* object;
        std::vector<hxPoint> opaque;
    };
    std::vector<Shown> listed;
    for (hxCPickableObject* o : Wanted())
        if (o->inListGet()) listed.push_back({o, OpaquePoints(o)});
    ASSERT_EQ(listed.size(), size_t(c.listed));
    for (const Shown& s : listed)
        s.object->sprite->visibleSet(false);
    const std::vector<uint32_t> without = Drawn();
    ASSERT_EQ(without.size(), frame.size());
    for (const Shown& s : listed) {
        int changed = 0;
        for (const hxPoint& p : s.opaque)
            if (At(frame, p.x, p.y) != At(without, p.x, p.y)) ++changed;
        EXPECT_GT(s.opaque.size(), 100u) << s.object->name.c_str();
        EXPECT_GE(changed * 3, int(s.opaque.size())) << s.object->name.c_str();
    }
}

TEST_P(PlayedLevelsTest, EveryListedObjectIsFoundAndTheLevelLeadsOn) {
    const LevelCase& c = GetParam();
    ASSERT_NE(OpenLevel(c.name), nullptr);

    // The tutorial's first picture, pointing at the list, is up at once; the
    // clicks on listed objects are let through while it shows.
    bool tutorialShown = false;
    for (hxCPickableObject* o : scene->objects->objects)
        if (dynamic_cast<hxCTutorialObject*>(o) != nullptr && o->attached) tutorialShown = true;
    EXPECT_EQ(tutorialShown, c.tutorial);

    // A new player's HUD starts empty; the three charms, no words of the
    // list, fill its slots and score.
    CDaysOfNimbrelUI* hud = Hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->score, 0);
    EXPECT_EQ(Counts(), std::vector<int32_t>({0, 0, 0}));
    std::vector<std::string> clicked;
    EXPECT_EQ(PickCharms(&clicked).size(), 3u);
    EXPECT_EQ(Counts(), std::vector<int32_t>({1, 1, 1}));
    EXPECT_EQ(hud->score, kScenePoints);
    EXPECT_EQ(ScoreText(), std::to_string(kScenePoints));
    EXPECT_FALSE(scene->levelCompleting);

    const std::vector<std::string> rest = PlayAct();
    clicked.insert(clicked.end(), rest.begin(), rest.end());
    EXPECT_GE(clicked.size(), size_t(c.listed));
    EXPECT_NE(std::find(clicked.begin(), clicked.end(), c.task), clicked.end()) << c.task;
    EXPECT_TRUE(scene->levelCompleting);
    EXPECT_STREQ(scene->nextLevelName.c_str(), c.next);
    FinishReward();
    ASSERT_NE(Fade(), nullptr);
    EXPECT_STREQ(Fade()->target.c_str(), c.next);
}

// The listed objects and the charms lie where such things can be: on what
// the painting shows under them (never the sky, the hills or a painted
// view), at a size that fits the kind, wholly clear of the collection HUD
// slid down and of the bottom panel's console.
TEST_P(PlayedLevelsTest, ObjectsRestOnTheSceneAtAFittingSizeClearOfThePanels) {
    const LevelCase& c = GetParam();
    ASSERT_NE(OpenLevel(c.name), nullptr);
    TWindow* hudPanel = root->FindChild("gui2Bg", kAnyDepth);
    ASSERT_NE(hudPanel, nullptr);
    const TRect rest = hudPanel->GetScreenRect();
    const TRect hud(rest.left, 0, rest.right, rest.bottom - rest.top);
    ASSERT_GE(hud.bottom, 90);
    // The console's top edge as the built panel layout places it.
    std::ifstream in(fs::path(ZB_BUILT_ASSETS) / "scripts" / "hiddenGUI.lua");
    const std::string gui((std::istreambuf_iterator<char>(in)), {});
    const size_t at = gui.find("kConsoleTop = ");
    ASSERT_NE(at, std::string::npos);
    const int consoleTop = std::atoi(gui.c_str() + at + 14);
    ASSERT_GT(consoleTop, 500);

    hxCPickableObject* background = nullptr;
    for (hxCPickableObject* o : scene->objects->objects)
        if (o->name == "Background" && background == nullptr) background = o;
    ASSERT_NE(background, nullptr);
    std::shared_ptr<TTexture> painting = background->textureGet()->engineTextureGet();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(painting && painting->Lock(pixels, pitch, kLockRead));
    const auto ground = [&](int x, int y) { return pixels[size_t(y) * size_t(pitch) + size_t(x)]; };
    // Sky, hills and a painted view are blue above all.
    const auto skyLike = [](uint32_t p) {
        return Channel(p, 0) > Channel(p, 16) + 20 && Channel(p, 0) > Channel(p, 8) + 8;
    };
    // Kinds small in life: never as big as a book.
    const std::set<std::string> small = {"ring", "coin", "key", "apple", "shell", "mushroom", "leaf",
                                         "horseshoe", "spoon", "clover_locket", "feather"};

    std::vector<hxCPickableObject*> objects;
    for (hxCPickableObject* o : Wanted())
        if (o->inListGet()) objects.push_back(o);
    for (const mkcontent::Charm& charm : mkcontent::kCharms)
        objects.push_back(Object(charm.layer));
    for (hxCPickableObject* o : objects) {
        ASSERT_NE(o, nullptr);
        const std::string name = o->name.c_str();
        const std::vector<hxPoint> opaque = OpaquePoints(o);
        ASSERT_FALSE(opaque.empty()) << name;
        int left = kScreenW, top = kScreenH, right = 0, bottom = 0;
        for (const hxPoint& p : opaque)
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
            bottom = std::max(bottom, p.y);
        EXPECT_TRUE(right < hud.left || left >= hud.right || top >= hud.bottom)
            << name << " under the HUD at " << left << "," << top;
        EXPECT_LT(bottom, consoleTop) << name;
        const int size = std::max(right - left, bottom - top) + 1;
        const std::string kind = name.substr(name.find('-') + 1);
        EXPECT_GE(size, 24) << name;
        EXPECT_LE(size, small.count(kind) != 0 ? 60 : 100) << name;
        // What lies just under its foot in the painting.
        int sky = 0, all = 0;
        const int mid = (left + right) / 2, quarter = std::max(2, (right - left) / 4);
        for (int y = bottom + 1; y <= std::min(kScreenH - 1, bottom + 6); ++y)
            for (int x = std::max(0, mid - quarter); x <= std::min(kScreenW - 1, mid + quarter); ++x, ++all)
                if (skyLike(ground(x, y))) ++sky;
        EXPECT_LT(sky * 2, all) << name << " floats at " << mid << "," << bottom;
    }
    painting->Unlock();
}

std::string LevelNameOf(const ::testing::TestParamInfo<LevelCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Adventure, SceneLevelsTest, ::testing::ValuesIn(kLevels), LevelNameOf);
// The one-act levels, played through.
INSTANTIATE_TEST_SUITE_P(Adventure, PlayedLevelsTest, ::testing::Values(kLevels[0], kLevels[2], kLevels[3]),
                         LevelNameOf);

TEST_F(SceneLevelTest, TheKeyFromTheParlourChestOpensTheGateToTheGardenInTheSecondAct) {
    ASSERT_NE(OpenLevel("parlour"), nullptr);
    // The room opens with a list of its own, every word an object of the
    // room there to click; the chest opens from it, and its list, the key
    // among its words; the two lists done end the first act.
    ASSERT_TRUE(gui->listMode);
    const std::vector<std::string> words = Words();
    EXPECT_GE(words.size(), 6u);
    size_t roomObjects = 0;
    for (hxCPickableObject* o : Wanted()) {
        if (!o->inListGet()) continue;
        ++roomObjects;
        hxPoint at;
        EXPECT_TRUE(o->subScene == 0 && OwnPixel(o, at)) << o->name.c_str();
    }
    EXPECT_EQ(roomObjects, words.size());
    const std::vector<std::string> first = PlayAct();
    EXPECT_NE(std::find(first.begin(), first.end(), "SUB1-chest"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "INV-key"), first.end());
    // The room's words, the way into the chest and the chest's sixteen.
    EXPECT_EQ(first.size(), words.size() + 1 + 16);
    ASSERT_TRUE(scene->levelCompleting);
    EXPECT_TRUE(scene->nextLevelName.IsEmpty());
    auto* reward = Find<hxCRewardWindow>("rewardScreen");
    ASSERT_NE(reward, nullptr);
    EXPECT_STREQ(reward->levelText.c_str(), "parlour");
    FinishReward();
    Begin();
    ASSERT_STREQ(scene->act.c_str(), "ACT2");
    EXPECT_STREQ(scene->nextLevelName.c_str(), "scripts/levels/garden.lua");

    // The gate stands behind the padlocked board: a click there meets the lock.
    hxCPickableObject* gate = Object("NAVE-garden_gate");
    hxCPickableObject* lock = Object("PRE-key-padlock");
    hxCPickableObject* ivy = Object(mkcontent::kIvyLayer);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(ivy, nullptr);
    EXPECT_TRUE(gate->attached);
    EXPECT_TRUE(lock->attached);
    EXPECT_TRUE(ivy->attached && ivy->sprite && ivy->sprite->visibleGet());
    const hxPoint middle(int32_t(gate->posGet().x), int32_t(gate->posGet().y));
    EXPECT_EQ(scene->FindObjectAt(middle), lock);
    Click(middle);
    Step();
    EXPECT_FALSE(lock->found);

    // The key carried over from the first act opens it; the ivy stays.
    ASSERT_EQ(gui->inventory->slots.size(), 1u);
    EXPECT_STREQ(gui->inventory->slots.front()->object->name.c_str(), "INV-key");
    gui->inventory->itemSelect("INV-key");
    Click(middle);
    Step();
    EXPECT_TRUE(lock->found);
    EXPECT_TRUE(ivy->attached && ivy->sprite->visibleGet());
    EXPECT_TRUE(gui->inventory->slots.empty());
    // The act does not end by itself: the way on is the gate.
    Play(2000);
    Step();
    EXPECT_FALSE(scene->levelCompleting);

    EXPECT_EQ(scene->FindObjectAt(middle), gate);
    // The open gate invites the way on: the navigation cursor over it.
    ASSERT_TRUE(gui->cursorManager);
    scene->ChooseCursor(middle);
    EXPECT_EQ(gui->cursorManager->kind, hxCCursorManager::kKindNavigation);
    Click(middle);
    EXPECT_TRUE(scene->levelCompleting);
    EXPECT_STREQ(scene->nextLevelName.c_str(), "scripts/levels/garden.lua");
    ASSERT_NE(Fade(), nullptr);
    EXPECT_STREQ(Fade()->target.c_str(), "scripts/levels/garden.lua");
}

// The chest first: its list done, the player is back in the room, whose own
// list still waits, and the act ends only with it.
TEST_F(SceneLevelTest, TheParlourActWaitsForTheRoomsListWhenTheChestIsDoneFirst) {
    ASSERT_NE(OpenLevel("parlour"), nullptr);
    const std::vector<std::string> roomList = Words();
    ASSERT_GE(roomList.size(), 6u);
    EnterCloseUp();
    ASSERT_NE(scene->objects->currentSubScene, 0);
    // The found fades and the key's pop-up run their course, as for a player.
    for (int round = 0; round < 200 && scene->objects->currentSubScene != 0 && !scene->levelCompleting;
         ++round) {
        const std::vector<hxCPickableObject*> wanted = Wanted();
        hxPoint at;
        if (!wanted.empty() && !scene->IsBusy() && OwnPixel(wanted.front(), at)) {
            Click(at);
            Step();
        }
        Play(200);
    }
    EXPECT_FALSE(scene->levelCompleting);
    ASSERT_EQ(scene->objects->currentSubScene, 0);
    // The room's words alone: none of the chest's stays under them.
    EXPECT_EQ(Words(), roomList);
    EXPECT_FALSE(Wanted().empty());
    PlayAct();
    EXPECT_TRUE(scene->levelCompleting);
}

// The chest's close-up closes for good once its list is done, so the
// parlour's charms lie in the room: taken there before the chest or left for
// later, all three reach the HUD once, and none waits in the close-up.
TEST_F(HudLevelTest, TheParlourCharmsCanBeTakenBeforeOrAfterTheChest) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "taken before the chest" : "left for the second act");
        // Each case a new game: the first's second act, its opening lines
        // read, is stored.
        game::GetGameSettings()->BeginNewGame();
        game::GetGameSettings()->ReloadUserProgress();
        ASSERT_NE(OpenLevel("parlour"), nullptr);
        if (first) {
            EXPECT_EQ(PickCharms().size(), 3u);
        }
        EnterCloseUp();
        ASSERT_NE(scene->objects->currentSubScene, 0);
        for (hxCPickableObject* o : scene->objects->objects)
            EXPECT_FALSE(dynamic_cast<hxCBonusNonListObject*>(o) != nullptr && o->attached &&
                         o->inCurrentSubSceneGet())
                << o->name.c_str() << " lies in the close-up";
        PlayAct();
        ASSERT_TRUE(scene->levelCompleting);
        FinishReward();
        Begin();
        ASSERT_STREQ(scene->act.c_str(), "ACT2");
        if (first) {
            // Taken once: they do not come back with the second act.
            for (const mkcontent::Charm& charm : mkcontent::kCharms) {
                hxCPickableObject* o = Object(charm.layer);
                ASSERT_NE(o, nullptr) << charm.layer;
                EXPECT_TRUE(o->found && !o->attached) << charm.layer;
            }
        } else {
            EXPECT_EQ(PickCharms().size(), 3u);
        }
        EXPECT_EQ(Counts(), std::vector<int32_t>({1, 1, 1}));
        CloseLevel();
    }
}

TEST_F(HudLevelTest, TheScoreCarriesOverToTheNextSceneAndEntersTheHighScoreTableOnce) {
    struct Scene {
        const char* name;
        std::vector<int32_t> counts; // the HUD's slots once its charms are picked
        int32_t score;
    };
    const Scene played[] = {{"street", {1, 1, 1}, kScenePoints}, {"garden", {2, 2, 2}, 2 * kScenePoints}};
    int32_t carried = 0;
    std::vector<int32_t> counts = {0, 0, 0};
    for (const Scene& s : played) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(OpenLevel(s.name), nullptr);
        ASSERT_NE(Hud(), nullptr);
        EXPECT_EQ(Hud()->score, carried);
        EXPECT_EQ(ScoreText(), std::to_string(carried));
        EXPECT_EQ(Counts(), counts);
        EXPECT_EQ(PickCharms().size(), 3u);
        EXPECT_EQ(Counts(), s.counts);
        EXPECT_EQ(Hud()->score, s.score);
        PlayAct();
        ASSERT_TRUE(scene->levelCompleting);
        FinishReward();
        CloseLevel();
        EXPECT_EQ(Hud(), nullptr);
        carried = s.score;
        counts = s.counts;
    }
    // One row for the player, with the total of both scenes.
    int32_t score = 0;
    EXPECT_EQ(Rows(score), 1);
    EXPECT_EQ(score, 2 * kScenePoints);
}

// A new game begins at the first scene with no progress stored: what an
// earlier game left in the player's HUD (charms and score) starts again from
// nothing, so the new game's total is its own.
TEST_F(HudLevelTest, ANewGameStartsTheHudFromNothing) {
    hxIPrefsDB& prefs = Prefs();
    const int32_t user = prefs.currentUserGet();
    for (const char* key : {"item1", "item2", "item3"})
        prefs.intSet(key, 4, user);
    prefs.intSet("score", 4 * kScenePoints, user, true);
    ASSERT_NE(OpenLevel("street"), nullptr);
    ASSERT_NE(Hud(), nullptr);
    EXPECT_EQ(Counts(), std::vector<int32_t>({0, 0, 0}));
    EXPECT_EQ(Hud()->score, 0);
    EXPECT_EQ(ScoreText(), "0");
}

} // namespace
