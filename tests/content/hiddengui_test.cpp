// The hidden-object screen's panel as the built game lays it out: the
// scene's layout runs "scripts/hiddenGUI.lua" of the asset folder the build
// made over a fixture scene, headless on OpenGL, and the frame read back
// shows the words, the drawer, the hint button and the plaques; the help
// dialogues and the collection HUD come from their built scripts too.

#include "engine/graphics/image.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/button.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/scriptservices.h"
#include "game/daysofnimbrelui.h"
#include "game/journal.h"
#include "game/options.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guirollover.h"
#include "game/scene/hints.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "helix/hxiprefsdb.h"
#include "tests/content/builttexts.h"
#include "tests/game/hudlayout.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tools/mkcontent/guiart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace ZB50;
using mkscene::Shape;
using mkscene::ShapeLayer;

constexpr int kW = 1024;
constexpr int kH = 768;

struct ListedObject {
    const char* layer;
    const char* word;
};
// The close-up's listed objects; a word is its layer's name tail.
constexpr ListedObject kListed[] = {
    {"PCK-Key", "Key"},           {"PCK-Candle", "Candle"}, {"PCK-Teacup", "Teacup"},
    {"PCK-Old_Book", "Old Book"}, {"PCK-Clock", "Clock"},   {"PCK-Apple", "Apple"},
    {"PCK-Bottle", "Bottle"},     {"PCK-Hammer", "Hammer"}, {"PCK-Feather", "Feather"},
};

// The main scene holds the inventory item and the entrance of a close-up
// that lists its objects, as the adventure's scenes do.
mkscene::Scene PanelScene() {
    mkscene::Scene s;
    s.width = kW;
    s.height = kH;
    s.layers.push_back(ShapeLayer("Background", 0, 0, kW, kH, {70, 110, 90, 255}, Shape::Rectangle));
    s.layers.push_back(ShapeLayer("INV-rope", 500, 300, 50, 50, {140, 90, 40, 255}, Shape::Rectangle));
    s.layers.push_back(ShapeLayer("SUBH1-desk", 700, 300, 120, 90, {150, 120, 100, 255}, Shape::Rectangle));
    s.layers.push_back(ShapeLayer("Background", 0, 0, kW, kH, {60, 80, 110, 255}, Shape::Rectangle));
    int x = 40;
    for (const ListedObject& o : kListed) {
        s.layers.push_back(ShapeLayer(o.layer, x, 120, 60, 60, {220, 180, 60, 255}, Shape::Ellipse));
        x += 100;
    }
    return s;
}

class HiddenGuiContentTest : public scenetest::HiddenSceneFrameTestOn<CNimbrelHiddenObjectGame> {
protected:
    void SetUp() override {
        sceneClass = "COrvellaHOG";
        HiddenSceneFrameTestOn::SetUp();
        if (IsSkipped()) return;
        RegisterWindowClass<CHints>(*manager, "Hints");
        RegisterWindowClass<CDaysOfNimbrelUI>(*manager, "daysOfNimbrelUI");
        RegisterWindowClass<hxCJournal>(*manager, "Journal");
        RegisterWindowClass<TOptions>(*manager, "OptionsWindow");
        // Buttons show their pictures through image windows, as in the game.
        InstallImageWindows();
        // The built files replace the fixture's stand-ins.
        const fs::path assets = vfstest::FileLayerTest::root / "assets";
        contenttest::CopyBuilt(assets,
                               {"gui", "gui2", "rollOver", "fonts", "fx", "cursor", "images/ui", "journal",
                                "scripts/hintDialogue", "scripts/hiddenGUI.lua", "scripts/ui.lua",
                                "scripts/gamemenu.lua", "scripts/options.lua", "scripts/journal.lua"});
        InitFileSystem();
        // Labels and texts from the built string table, as the game shows them.
        ASSERT_TRUE(texts.Use(*manager, *script, root));
    }
    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        HiddenSceneFrameTestOn::TearDown();
    }

    // The close-up of the desk, where the list is shown.
    void EnterDesk() {
        Click("SUBH1-desk");
        Step();
        CloseDialogue();
        ASSERT_EQ(scene->objects->currentSubScene, 1);
        ASSERT_TRUE(gui->listMode);
    }
    TWindow* Named(const char* name) { return root->FindChild(name, kAnyDepth); }
    static bool Shown(TWindow* w) { return w != nullptr && (w->GetFlags() & kWindowVisible) != 0; }
    // Screen rectangle of a window.
    static TRect ScreenRect(TWindow* w) {
        const TPoint at = w->ClientToScreen(TPoint(0, 0));
        return TRect(at.x, at.y, at.x + w->GetWidth(), at.y + w->GetHeight());
    }
    // Pixels in the rectangle that pass the test.
    template <class Test> static int Count(const std::vector<uint32_t>& frame, const TRect& r, Test test) {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, kH); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, kW); ++x) {
                const uint32_t p = At(frame, x, y);
                n += test(Channel(p, 16), Channel(p, 8), Channel(p, 0)) ? 1 : 0;
            }
        return n;
    }
    static bool Light(int r, int g, int b) { return r > 200 && g > 200 && b > 170; }
    static bool Slate(int r, int g, int b) { return b > r && r < 60 && g < 70; }
    static bool Brass(int r, int g, int b) { return r > 100 && g > b + 35; }
    static hxIPrefsDB& Prefs() { return *game::GetGameSettings()->GetPrefsDB(); }
    // Pixels of the rectangle whose colour differs between the frames.
    static std::vector<TPoint> Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                       const TRect& r) {
        std::vector<TPoint> changed;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, kH); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, kW); ++x) {
                int d = 0;
                for (int shift : {16, 8, 0})
                    d = std::max(d, std::abs(Channel(At(a, x, y), shift) - Channel(At(b, x, y), shift)));
                if (d > 24) changed.emplace_back(x, y);
            }
        return changed;
    }

    contenttest::BuiltTexts texts;
};

TEST_F(HiddenGuiContentTest, ThePanelShowsTheDrawerThenTheListWithTheHintButtonAndThePlaques) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    ASSERT_NE(gui, nullptr);
    for (const char* name :
         {"guiBg", "hintButton", "Hints", "menuButton", "journalButton", "daysOfNimbrelUI"})
        EXPECT_NE(Named(name), nullptr) << name;
    // Labels come from the built string table.
    const std::pair<const char*, const char*> labelled[] = {{"menuButtonLabel", "Menu"},
                                                            {"journalButtonLabel", "Journal"},
                                                            {"hudTitle", "Lucky Charms"},
                                                            {"hudScoreLabel", "Score"}};
    for (const auto& [name, label] : labelled) {
        auto* text = KindCast<TText>(Named(name));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_STREQ(text->GetLabel().c_str(), label) << name;
    }
    // Escape presses the Menu plaque, as it does a puzzle's.
    EXPECT_TRUE(Named("menuButton")->GetFlags() & kWindowCancelButton);
    // The console is drawn by the panel itself, not as a window.
    EXPECT_FALSE(Shown(Named("guiBg")));
    EXPECT_NE(gui->background, nullptr);

    // Out of a close-up the panel shows the inventory drawer.
    const std::vector<uint32_t> drawer = DrawFrame();
    ASSERT_EQ(drawer.size(), size_t(kW) * kH);
    EnterDesk();
    std::set<std::string> expected, shown;
    for (const ListedObject& o : kListed)
        expected.insert(o.word);
    for (const std::string& word : Words())
        shown.insert(word);
    EXPECT_EQ(shown, expected);

    const std::vector<uint32_t> list = DrawFrame();
    ASSERT_EQ(list.size(), drawer.size());
    std::set<uint32_t> colours(list.begin(), list.end());
    EXPECT_GT(colours.size(), 1000u) << "the frame is blank or flat";

    // The drawer is wood where the list's slate is dark.
    const TRect below(300, 700, 800, 760);
    EXPECT_GT(Count(list, below, Slate), 5000);
    EXPECT_LT(Count(drawer, below, Slate), 500);
    EXPECT_GT(Count(drawer, below, [](int r, int, int b) { return r > b + 15; }), 5000);
    // The plaques' brass rims on the console's wing, and the hint button's
    // blue crystal in its seat, in both modes.
    for (const std::vector<uint32_t>* frame : {&drawer, &list}) {
        for (const char* name : {"menuButton", "journalButton"})
            EXPECT_GT(Count(*frame, ScreenRect(Named(name)), Brass), 150) << name;
        EXPECT_GT(
            Count(*frame, ScreenRect(Named("hintButton")), [](int r, int, int b) { return b > r + 20; }),
            2000);
    }
}

TEST_F(HiddenGuiContentTest, TheWordsAndLabelsAreWrittenInTheFrame) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    EnterDesk();
    // A text the game's own font writes in white over the close-up: when
    // the frame shows none of it, text does not reach read-back frames at all.
    ASSERT_TRUE(manager->DoLuaString(level,
                                     "MakeDialog { Text { name = 'probe', x = 20, y = 300, w = 300, h = 40, "
                                     "font = { kBodyFont, 30, { 1, 1, 1, 1 } }, label = '#WWWW' } }"));
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    if (Count(frame, ScreenRect(Named("probe")), Light) == 0)
        GTEST_SKIP() << "the engine draws no text into a read-back frame; words and labels unchecked";

    // Each word is written white on the dark slate in its cell.
    for (const auto& box : gui->wordList->entries) {
        TRect cell = ScreenRect(box->text->engineWindowGet());
        cell.bottom = cell.top + 20;
        EXPECT_GT(Count(frame, cell, Light), 20) << box->text->textGet().c_str();
    }
    // The plaques carry their labels in cream.
    for (const char* name : {"menuButton", "journalButton"})
        EXPECT_GT(Count(frame, ScreenRect(Named(name)), Light), 20) << name;
}

TEST_F(HiddenGuiContentTest, TheHelpDialoguesCloseWhole) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    ASSERT_NE(gui, nullptr);
    struct Case {
        const char* name;
        const char* title;
        const char* titleText;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"hintDialogue", "hintTitle", "A Hint",
         [this] { gui->inventory->hintTextShow("Look under the cup."); },
         [this] { EXPECT_TRUE(gui->CloseHintDialogue()); }},
        {"tutorialDialogue", "tutorialTitle", "How to Play",
         [this] { gui->TutorialTextShow("Look under the cup."); },
         [this] { EXPECT_TRUE(manager->DoLuaString(root, "hintDialogueclose()")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        Step();
        TWindow* dialogue = Named(c.name);
        ASSERT_NE(dialogue, nullptr);
        auto* description = KindCast<TText>(dialogue->FindChild("description", kAnyDepth));
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->GetLabel().c_str(), "Look under the cup.");
        auto* title = KindCast<TText>(dialogue->FindChild(c.title, kAnyDepth));
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title->GetLabel().c_str(), c.titleText);
        c.close();
        Step();
        // Nothing of the sheet stays behind over the scene.
        EXPECT_EQ(Named(c.name), nullptr);
        EXPECT_EQ(Named("description"), nullptr);
    }
}

// The warning against random clicks reuses the hint sheet under its own
// name, so a click in the scene does not take it for a hint and close it.
TEST_F(HiddenGuiContentTest, TheCrazyClickWarningKeepsItsOwnName) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    ASSERT_TRUE(gui->cursorManager);
    gui->cursorManager->crazyWarningShow();
    Step();
    TWindow* warning = Named("crazyWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(warning->FindChild("description", kAnyDepth), nullptr);
    EXPECT_EQ(Named("hintDialogue"), nullptr);
    EXPECT_FALSE(gui->CloseHintDialogue());
    EXPECT_NE(Named("crazyWarning"), nullptr);
}

TEST_F(HiddenGuiContentTest, TheSceneMenuPausesTheSceneAndOffersTheGameTheOptionsAndTheMainMenu) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    Play(1000);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    ASSERT_FALSE(timer->pauseStart.IsSet());
    auto* menu = new TModalWindow();
    menu->SetName("sceneMenu");
    manager->PushModal(menu);
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/gamemenu.lua"));
    // The scene's own pause: the play time stops and the overlay shows.
    EXPECT_TRUE(timer->pauseStart.IsSet());
    EXPECT_TRUE(timer->pauseOverlay);
    for (const char* name : {"resume", "menuOptions", "toMenu"}) {
        auto* button = KindCast<TButton>(menu->FindChild(name, kAnyDepth));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->GetWidth(), 0) << name;
    }
    // Enter and Escape both go back to the scene.
    const uint32_t resume = menu->FindChild("resume", kAnyDepth)->GetFlags();
    EXPECT_TRUE(resume & kWindowCloseModal);
    EXPECT_TRUE(resume & kWindowDefaultButton);
    EXPECT_TRUE(resume & kWindowCancelButton);
}

TEST_F(HiddenGuiContentTest, TheItemNameIsCentredOnItsIconAboveTheBar) {
    AddScript("find/icons/rope.png", gametest::OpaquePng(44, 44));
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    auto* rope = dynamic_cast<hxCInventoryObject*>(Object("INV-rope"));
    ASSERT_NE(rope, nullptr);
    gui->inventory->slotAdd(rope);
    // The pointer on the lowered drawer raises it.
    const hxPoint icon(212, 732);
    manager->HandleEvent(uitest::Event(kEventMove, 500, 740));
    Play(600);
    gui->inventory->rolloverUpdate(icon);
    hxCGUIRollover& rollover = *gui->inventory->rollover;
    ASSERT_TRUE(rollover.visibleGet());
    auto* text = KindCast<TText>(rollover.window->engineWindowGet()->FindChild("rolloverTxt", kAnyDepth));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetLabel().c_str(), "rope");
    // The written name, not its box, stands centred over the icon.
    const TRect box = ScreenRect(text);
    const TRect written = text->GetTextBounds();
    EXPECT_NEAR(box.left + (written.left + written.right) / 2, icon.x, 2);
    EXPECT_EQ(box.top, hxCGUIRollover::kTextY);
}

// How many of a charm ("item1") the adventure's scenes hold in all.
int CharmsInTheGame(const std::string& slot) {
    const std::string tag = "BNS-" + slot + "-";
    int n = 0;
    for (const fs::directory_entry& scene : fs::directory_iterator(fs::path(ZB_BUILT_ASSETS) / "find")) {
        std::ifstream in(scene.path() / "split" / "coords.txt");
        for (std::string line; std::getline(in, line);)
            if (const size_t at = line.find(tag); at != std::string::npos) n += std::atoi(line.c_str() + at + tag.size());
    }
    return n;
}

TEST_F(HiddenGuiContentTest, TheCollectionHudLaysOutAndSlidesDownUnderThePointer) {
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    auto* hud = KindCast<CDaysOfNimbrelUI>(Named("daysOfNimbrelUI"));
    ASSERT_NE(hud, nullptr);
    Step();
    ASSERT_EQ(hud->slots.size(), 3u);
    for (const CDaysOfNimbrelUI::SItemSlot& slot : hud->slots) {
        SCOPED_TRACE(slot.name.c_str());
        EXPECT_NE(slot.sprite, nullptr);
        ASSERT_NE(slot.text, nullptr);
        EXPECT_STREQ(slot.text->textGet().c_str(), "0");
        // The counts run on through the scenes: a target of one scene's
        // charms would be passed in the next, and the slot never shown again.
        EXPECT_EQ(slot.target, CharmsInTheGame(slot.name.c_str()));
        EXPECT_GT(slot.target, 1);
    }
    TWindow* panel = Named("gui2Bg");
    ASSERT_NE(panel, nullptr);
    const int restingY = panel->GetRect().top;
    EXPECT_LT(restingY, 0);
    EXPECT_GT(restingY + panel->GetHeight(), 10) << "the panel's label stays in view";

    ASSERT_TRUE(hud->active);
    manager->HandleEvent(uitest::Event(kEventMove, 512, restingY + panel->GetHeight() - 8));
    Play(600);
    EXPECT_EQ(panel->GetRect().top, 0);
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    // The lowered panel: its slate between the brass rims, the charm wells.
    EXPECT_GT(Count(frame, TRect(320, 10, 700, 80), Slate), 5000);
    EXPECT_GT(Count(frame, TRect(312, 80, 712, 96), Brass), 300);
    for (const char* name : {"score", "txt-item1"}) {
        auto* text = KindCast<TText>(Named(name));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_STREQ(text->GetLabel().c_str(), "0") << name;
        EXPECT_TRUE(Shown(text)) << name;
    }
}

// A full slot's charm, drawn by the HUD over the lowered panel, lies in its
// well and leaves the count beside it readable.
TEST_F(HiddenGuiContentTest, EachCharmLiesInItsWellClearOfItsCount) {
    using L = mkcontent::GuiLayout;
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    auto* hud = KindCast<CDaysOfNimbrelUI>(Named("daysOfNimbrelUI"));
    ASSERT_NE(hud, nullptr);
    Step();
    ASSERT_EQ(hud->slots.size(), size_t(L::kHudSlots));
    // Every slot holds one charm; while its target is out of reach it is
    // not drawn, so the two frames differ only by the charms.
    for (CDaysOfNimbrelUI::SItemSlot& slot : hud->slots) {
        ASSERT_NE(slot.text, nullptr);
        slot.count = 1;
        slot.target = 99;
        slot.text->textSet("1");
    }
    TWindow* panel = Named("gui2Bg");
    ASSERT_NE(panel, nullptr);
    manager->HandleEvent(uitest::Event(kEventMove, 512, panel->GetRect().top + panel->GetHeight() - 8));
    Play(600);
    ASSERT_EQ(panel->GetRect().top, 0);
    const std::vector<uint32_t> empty = DrawFrame();
    for (CDaysOfNimbrelUI::SItemSlot& slot : hud->slots)
        slot.target = 1;
    const std::vector<uint32_t> full = DrawFrame();
    ASSERT_EQ(empty.size(), size_t(kW) * kH);
    ASSERT_EQ(full.size(), empty.size());

    const TRect area = ScreenRect(panel);
    std::vector<TRect> wells, counts;
    for (int i = 0; i < L::kHudSlots; ++i) {
        const int cx = area.left + L::kHudSlotX + i * L::kHudSlotStep, cy = area.top + L::kHudSlotY;
        wells.emplace_back(cx - 27, cy - 27, cx + 27, cy + 27);
        counts.push_back(ScreenRect(Named(("txt-item" + std::to_string(i + 1)).c_str())));
    }
    const auto in = [](const TRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    std::vector<int> inWell(wells.size(), 0);
    int astray = 0, overCount = 0;
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, kH); ++y)
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, kW); ++x) {
            const uint32_t a = At(empty, x, y), b = At(full, x, y);
            int d = 0;
            for (int shift : {16, 8, 0})
                d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
            if (d < 24) continue;
            bool placed = false;
            for (size_t i = 0; i < wells.size(); ++i)
                if (in(wells[i], x, y)) ++inWell[i], placed = true;
            for (const TRect& count : counts)
                if (in(count, x, y)) ++overCount;
            astray += placed ? 0 : 1;
        }
    for (size_t i = 0; i < wells.size(); ++i)
        EXPECT_GT(inWell[i], 200) << "no charm drawn in well " << i;
    EXPECT_EQ(astray, 0) << "charm pixels outside their wells";
    EXPECT_EQ(overCount, 0) << "charm pixels over a count";
}

// The fairy lights strung along the console: a player who has them on sees
// them glow in turn along the rims; for one who has them off the scene takes
// them down before play begins.
TEST_F(HiddenGuiContentTest, TheFairyLightsShineAlongTheConsoleForAPlayerWhoHasThemOn) {
    using L = mkcontent::GuiLayout;
    const TRect band(0, L::kLightsTop, kW, L::kLightsTop + L::kLightsHeight);
    const TRect screen(0, 0, kW, kH);
    for (const int on : {1, 0}) {
        SCOPED_TRACE(on ? "on" : "off");
        Prefs().intSet("fairyLightsOn", on, Prefs().currentUserGet(), true);
        ASSERT_NE(OpenScene(PanelScene()), nullptr);
        ASSERT_EQ(gui->lights.size(), 1u);
        Play(500);
        const std::vector<uint32_t> opened = DrawFrame();
        // The same moment the other way round.
        on ? gui->LightsOff() : gui->LightsOn();
        const std::vector<uint32_t> other = DrawFrame();
        const std::vector<uint32_t>& lit = on ? opened : other;
        const std::vector<uint32_t>& dark = on ? other : opened;
        ASSERT_EQ(lit.size(), size_t(kW) * kH);
        ASSERT_EQ(dark.size(), lit.size());
        // Lit, the bulbs glow along the whole width of the console's rims,
        // and nowhere else (but for a few pixels of what moves on between
        // two frames).
        const std::vector<TPoint> glow = Changed(lit, dark, band);
        EXPECT_GT(glow.size(), 3000u);
        const TRect near(band.left, band.top - 2, band.right, band.bottom + 2);
        EXPECT_LT(Changed(lit, dark, screen).size() - Changed(lit, dark, near).size(), 50u);
        int left = kW, right = 0;
        for (const TPoint& p : glow)
            left = std::min(left, p.x), right = std::max(right, p.x);
        EXPECT_LT(left, 40);
        EXPECT_GT(right, kW - 40);
        if (on) {
            // They glow in turn.
            gui->LightsOn();
            Play(L::kLightsFrameMs * 3);
            EXPECT_GT(Changed(DrawFrame(), lit, band).size(), 300u) << "the lights stand still";
        }
        manager->DoPopModal("level");
        Step();
    }
    EXPECT_EQ(LogText().find("lights"), std::string::npos) << LogText();
}

// The journal the panel's plaque opens strikes each done task through from
// its first letter to its last, on the page the task is written on.
TEST_F(HiddenGuiContentTest, TheJournalStrikesADoneTaskThroughEndToEnd) {
    const struct {
        const char* task;
        int32_t page;
    } cases[] = {{"hammerTask", 0}, {"keyTask", 1}, {"clover_locketTask", 2}, {"lanternTask", 2}};
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        Prefs().stringSet("journalTasks", hxStr((std::string(c.task) + "-").c_str()), Prefs().currentUserGet(), true);
        Prefs().intSet("journalPage", c.page, Prefs().currentUserGet(), true);
        auto* holder = new TModalWindow();
        holder->SetName("journalHolder");
        manager->PushModal(holder);
        ASSERT_TRUE(manager->RunScriptFile(holder, "scripts/journal.lua"));
        Step();
        TWindow* page = Named("backgroundimage");
        TWindow* task = Named(c.task);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(task, nullptr);
        TWindow* strike = nullptr;
        for (TWindow* child : page->GetChildren())
            if (child->GetName().IsEmpty() && KindCast<TText>(child) != nullptr) strike = child;
        ASSERT_NE(strike, nullptr);

        const auto hide = [](TWindow* w) { w->SetFlags(w->GetFlags() & ~kWindowVisible); };
        const std::vector<uint32_t> both = DrawFrame();
        hide(strike);
        const std::vector<uint32_t> text = DrawFrame();
        hide(task);
        const std::vector<uint32_t> none = DrawFrame();
        ASSERT_EQ(both.size(), size_t(kW) * kH);
        const TRect row(0, ScreenRect(task).top - 20, kW, ScreenRect(task).bottom + 10);
        const std::vector<TPoint> letters = Changed(text, none, row), line = Changed(both, text, row);
        ASSERT_GT(letters.size(), 100u) << "the task is not written";
        ASSERT_GT(line.size(), 50u) << "no strike drawn";
        const auto span = [](const std::vector<TPoint>& points) {
            TRect r(kW, kH, 0, 0);
            for (const TPoint& p : points)
                r = TRect(std::min<int>(r.left, p.x), std::min<int>(r.top, p.y), std::max<int>(r.right, p.x + 1),
                          std::max<int>(r.bottom, p.y + 1));
            return r;
        };
        const TRect written = span(letters), struck = span(line);
        EXPECT_LE(struck.left, written.left + 2);
        // The line ends with the text's last character, its full stop, to
        // within a pixel of the ink.
        EXPECT_GE(struck.right, written.right - 1) << "the strike stops short of the task's end";
        EXPECT_LE(struck.right, written.right + 1) << "the strike runs on past the task's end";
        // Through the letters, not under or over them.
        EXPECT_GT(struck.top, written.top);
        EXPECT_LT(struck.bottom, written.bottom);
        manager->DoPopModal(holder->GetDebugId());
        Step();
    }
}

// Behind the scene's menu, and behind the options dialog it opens, the whole
// scene darkens: the names still to be found and the fairy lights with it.
TEST_F(HiddenGuiContentTest, BehindTheMenuAndItsOptionsTheWordsAndLightsDarkenWithTheScene) {
    using L = mkcontent::GuiLayout;
    Prefs().intSet("fairyLightsOn", 1, Prefs().currentUserGet(), true);
    ASSERT_NE(OpenScene(PanelScene()), nullptr);
    EnterDesk();
    Play(500);
    const auto lit = [&](const std::vector<uint32_t>& frame) {
        int words = 0;
        for (const auto& box : gui->wordList->entries) {
            TRect cell = ScreenRect(box->text->engineWindowGet());
            cell.bottom = cell.top + 20;
            words += Count(frame, cell, Light);
        }
        const TRect band(0, L::kLightsTop, kW, L::kLightsTop + L::kLightsHeight);
        return std::pair{words, Count(frame, band, [](int r, int g, int b) {
                             return std::max({r, g, b}) > 150;
                         })};
    };
    const auto [words, lights] = lit(DrawFrame());
    if (words == 0) GTEST_SKIP() << "the engine draws no text into a read-back frame";
    ASSERT_GT(lights, 100);

    auto* menu = new TModalWindow();
    menu->SetName("sceneMenu");
    manager->PushModal(menu);
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/gamemenu.lua"));
    EXPECT_EQ(lit(DrawFrame()), std::pair(0, 0)) << "behind the menu";
    auto* options = new TModalWindow();
    options->SetName("optionsDialog");
    manager->PushModal(options);
    ASSERT_TRUE(manager->RunScriptFile(options, "scripts/options.lua"));
    ASSERT_NE(options->FindChild("options", kAnyDepth), nullptr);
    EXPECT_EQ(lit(DrawFrame()), std::pair(0, 0)) << "behind the options";
}

} // namespace
