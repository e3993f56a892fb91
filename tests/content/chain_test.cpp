// The adventure's chain over the asset folder the build made: the prologue
// leads to the first level, every level names the next one up to the outro,
// the outro plays the ending over the menu, every conversation a level
// starts has its first line, and the journal's pages show their tasks.

#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/classregistry.h"
#include "game/journal.h"
#include "tests/game/screenfixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ZB50;

constexpr const char* kPrologue = "scripts/intro.lua";
constexpr const char* kOutro = "scripts/outro.lua";

struct ChainLevel {
    const char* name;
    bool hiddenObject; // else a mini-game
    const char* next;
};

// The adventure in playing order.
constexpr ChainLevel kChain[] = {
    {"street", true, "scripts/levels/slider.lua"},    {"slider", false, "scripts/levels/matchthree.lua"},
    {"matchthree", false, "scripts/levels/parlour.lua"}, {"parlour", true, "scripts/levels/garden.lua"},
    {"garden", true, "scripts/levels/pairs.lua"},        {"pairs", false, "scripts/levels/jigsaw.lua"},
    {"jigsaw", false, "scripts/levels/attic.lua"},       {"attic", true, "scripts/levels/spotdiff.lua"},
    {"spotdiff", false, "scripts/levels/memory.lua"},    {"memory", false, "scripts/levels/tiles.lua"},
    {"tiles", false, kOutro},
};

// The parlour's second act follows its first in the same window, and its
// gate leads on; every other level names its successor as its first act's.
constexpr const char* kTwoActLevel = "parlour";

std::string LevelScript(const std::string& name) {
    return "scripts/levels/" + name + ".lua";
}

// Stands in for every game window class: a layout is run for what it names,
// not for what the game's windows do when made.
class StandInWindow : public TWindow {
    ZB_WINDOW_CLASS(StandInWindow, TWindow)
};

// One window-class call of a layout: the class and the style's texts.
struct LaidOut {
    std::string windowClass;
    std::map<std::string, std::string> texts;
};

// The conversation lines of the built string table, by key.
std::map<std::string, std::string> BuiltStrings() {
    const std::string xml = vfstest::ReadBytes(fs::path(ZB_BUILT_ASSETS) / "strings.xml");
    static const std::regex row(
        R"(<Row><Cell><Data ss:Type="String">([^<]*)</Data></Cell><Cell><Data ss:Type="String">([^<]*)</Data>)");
    std::map<std::string, std::string> strings;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), row); it != std::sregex_iterator(); ++it)
        strings[(*it)[1].str()] = (*it)[2].str();
    return strings;
}

class ChainTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The built scripts replace the level fixture's small ones.
        const fs::path built(ZB_BUILT_ASSETS);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(built))
            if (entry.is_regular_file() && entry.path().extension() == ".lua")
                Write("assets/" + fs::relative(entry.path(), built).generic_string(),
                      vfstest::ReadBytes(entry.path()));
        InitFileSystem();
        for (const game::TGameWindowClass& windowClass : game::GameWindowClasses())
            RegisterWindowClass<StandInWindow>(*manager, windowClass.luaName);
        ASSERT_EQ(Run("gLaidOut = {} "
                      "function Creating(name, t) gLaidOut[#gLaidOut + 1] = { class = name, style = t } end "
                      "ReadFile('scripts/ui.lua') return 'ok'"),
                  "ok");
    }

    // Runs a layout into a new modal window over the menu, as the fade does,
    // and answers what it laid out.
    std::vector<LaidOut> LayOut(const std::string& script) {
        Run("gLaidOut = {}");
        auto* modal = new TModalWindow();
        modal->SetName(script.c_str());
        manager->PushModal(modal);
        EXPECT_TRUE(manager->RunScriptFile(modal, script.c_str())) << script;
        return Captured();
    }

    std::vector<LaidOut> Captured() {
        std::vector<LaidOut> out;
        lua_State* L = script->GetOwnState();
        lua_getglobal(L, "gLaidOut");
        const int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            LaidOut one;
            lua_getfield(L, -1, "class");
            one.windowClass = lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_getfield(L, -1, "style");
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING)
                    one.texts[lua_tostring(L, -2)] = lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            lua_pop(L, 2);
            out.push_back(std::move(one));
        }
        lua_pop(L, 1);
        return out;
    }

    TButton* Button(const char* name) { return KindCast<TButton>(root->FindChild(name, kAnyDepth)); }

    // Presses a button of the top screen, then lets the scripts answer.
    void Press(const char* name) {
        TButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        button->SendPress();
        Frame(16);
        Frame(16);
    }
};

TEST_F(ChainTest, EveryLevelLaysOutAndNamesTheNextLevel) {
    for (const ChainLevel& level : kChain) {
        SCOPED_TRACE(level.name);
        const std::string file = LevelScript(level.name);
        EXPECT_TRUE(fs::is_regular_file(fs::path(ZB_BUILT_ASSETS) / file));
        const std::vector<LaidOut> windows = LayOut(file);
        // The one game window of the level, named after it.
        const LaidOut* game = nullptr;
        for (const LaidOut& window : windows)
            if (window.texts.count("levelName") != 0) {
                EXPECT_EQ(game, nullptr) << "two level windows";
                game = &window;
            }
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->texts.at("levelName"), level.name);
        if (level.name != std::string(kTwoActLevel)) {
            ASSERT_EQ(game->texts.count("ACT1NextLev"), 1u);
            EXPECT_EQ(game->texts.at("ACT1NextLev"), level.next);
        } else {
            // The next level is named by the second act or by the gate.
            bool named = false;
            for (const auto& [key, value] : game->texts)
                named = named || value == level.next;
            EXPECT_TRUE(named);
        }
        // No level leads anywhere outside the chain.
        for (const auto& [key, value] : game->texts) {
            if (key.find("NextLev") != std::string::npos && !value.empty()) {
                EXPECT_EQ(value, level.next) << key;
            }
        }
        manager->DoPopModal(file.c_str());
        Frame();
    }
}

TEST_F(ChainTest, ThePrologueLeadsThroughTheChainToTheOutro) {
    Run("gStarted = nil function StartGame(target) gStarted = target end");
    // Button commands run in the waiting main loop.
    StartMain("return function() while true do WaitForMessage() end end");
    LayOut(kPrologue);
    Press("beginStory");
    std::string target = G("gStarted");
    EXPECT_EQ(target, LevelScript(kChain[0].name));

    // Each level's successor, as its layout names it.
    std::map<std::string, std::string> next;
    for (const ChainLevel& level : kChain)
        for (const LaidOut& window : LayOut(LevelScript(level.name)))
            if (window.texts.count("levelName") != 0)
                next[LevelScript(level.name)] =
                    level.name == std::string(kTwoActLevel) ? level.next : window.texts.at("ACT1NextLev");
    std::vector<std::string> walked;
    while (next.count(target) != 0 && walked.size() <= std::size(kChain)) {
        walked.push_back(target);
        target = next[target];
    }
    EXPECT_EQ(target, kOutro);
    EXPECT_EQ(walked.size(), std::size(kChain));
}

// The fade runs the outro into a window it never shows; the main loop then
// plays the epilogue, the credits and the high scores over the menu and
// refreshes the menu, which starts a new game afresh.
TEST_F(ChainTest, TheOutroPlaysTheEndingOverTheMenu) {
    Run("gRefreshed = 0 "
        "function GetNumUsers() return 1 end function HasCurrentUser() return true end "
        "function SetWelcomeName() gRefreshed = gRefreshed + 1 end "
        "function entryValueSet(stem) gFilled = (gFilled or '') .. stem .. ' ' end");
    StartMain(vfstest::ReadBytes(fs::path(ZB_BUILT_ASSETS) / "scripts/mainloop.lua"));
    Frame(16);
    ASSERT_EQ(TopName(), "mainMenuScreen");
    const std::string refreshedAtStart = G("gRefreshed");

    auto* unseen = new TModalWindow();
    EXPECT_TRUE(manager->RunScriptFile(unseen, kOutro));
    delete unseen;
    Frame(16);
    Frame(16);
    EXPECT_EQ(TopName(), "scripts/epilogue.lua");
    Press("theEnd");
    EXPECT_EQ(TopName(), "scripts/credits.lua");
    EXPECT_NE(root->FindChild("credits", kAnyDepth), nullptr);
    Press("back");
    EXPECT_EQ(TopName(), "scripts/highscores.lua");
    EXPECT_EQ(G("gFilled"), "hiScoreName hiScore ");
    Press("back");
    EXPECT_EQ(TopName(), "mainMenuScreen");
    EXPECT_NE(G("gRefreshed"), refreshedAtStart);
}

// Every button press also posts the button's name; only the menu's own
// commands may start a game: a level's "continue" button once restarted the
// level it was meant to leave, and the menu's Continue started it twice.
TEST_F(ChainTest, OnlyTheMenusCommandsStartAGame) {
    Run("gStarts = 0 "
        "function StartGame(target) gStarts = gStarts + 1 end "
        "function GetNumUsers() return 1 end function HasCurrentUser() return true end "
        "function SetWelcomeName() end "
        "function GetCompletedLevelName() return 'scripts/levels/matchthree.lua' end");
    StartMain(vfstest::ReadBytes(fs::path(ZB_BUILT_ASSETS) / "scripts/mainloop.lua"));
    Frame(16);
    ASSERT_EQ(TopName(), "mainMenuScreen");

    for (int32_t type : {kButtonPress, kPressAnyKey, kGeneric}) {
        Deliver(type, "continue");
        Deliver(type, "newgame");
        Frame(16);
    }
    EXPECT_EQ(G("gStarts"), "0");

    Press("continue");
    EXPECT_EQ(G("gStarts"), "1");
}

TEST_F(ChainTest, EveryConversationOfTheAdventureHasItsFirstLine) {
    std::vector<std::string> conversations;
    for (const ChainLevel& level : kChain) {
        conversations.push_back(level.name);
        if (level.hiddenObject) conversations.push_back(std::string(level.name) + "-pre");
    }
    // The parlour's second act is left by its gate, which ends no act: it
    // has an opening but no closing conversation.
    for (const char* more : {"parlour-ACT2-pre", "parlour-sub1"})
        conversations.push_back(more);
    const std::map<std::string, std::string> strings = BuiltStrings();
    const std::regex lineKey(R"((.*)c([0-9]+)m([0-9]+))");
    for (const std::string& name : conversations) {
        // Line m of a conversation is under one speaker's key; lines run
        // from 1 without gaps and speakers have portraits 1 to 4.
        std::map<int, int> speakers;
        for (const auto& [key, text] : strings) {
            std::smatch parts;
            if (!std::regex_match(key, parts, lineKey) || parts[1].str() != name) continue;
            const int speaker = std::stoi(parts[2].str());
            const int line = std::stoi(parts[3].str());
            EXPECT_EQ(speakers.count(line), 0u) << key << " has two speakers";
            speakers[line] = speaker;
            EXPECT_GE(speaker, 1) << key;
            EXPECT_LE(speaker, 4) << key;
            EXPECT_TRUE(fs::is_regular_file(fs::path(ZB_BUILT_ASSETS) /
                                            ("conversation/character" + std::to_string(speaker) + ".png")))
                << key;
            EXPECT_FALSE(text.empty()) << key;
        }
        ASSERT_FALSE(speakers.empty()) << name << " has no line 1";
        EXPECT_EQ(speakers.begin()->first, 1) << name;
        EXPECT_EQ(speakers.rbegin()->first, static_cast<int>(speakers.size())) << name << " has a gap";
    }
}

// A task string for every object the journal tracks, and a text window of
// that name on the page that lists it.
TEST_F(ChainTest, EveryJournalTaskHasItsStringAndItsPage) {
    const std::map<std::string, std::string> strings = BuiltStrings();
    const std::vector<std::vector<std::string>> pages = {{"hammerTask"}, {"keyTask"}, {"clover_locketTask", "lanternTask"}};
    for (size_t page = 0; page < pages.size(); ++page) {
        const std::vector<LaidOut> windows = LayOut("journal/journal" + std::to_string(page) + ".lua");
        std::set<std::string> names;
        for (const LaidOut& window : windows)
            if (window.texts.count("name") != 0) names.insert(window.texts.at("name"));
        for (const std::string& task : pages[page]) {
            EXPECT_NE(strings.count(task), 0u) << task;
            EXPECT_NE(names.count(task), 0u) << task << " on page " << page;
        }
    }
}

class JournalBookTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        RegisterWindowClass<hxCJournal>(*manager, "Journal");
    }
    // The journal as the scene's panel opens it.
    void Open() {
        Run("ReadFile('journal/page.lua')");
        StartMain("return function() DoModal('scripts/journal.lua') gClosed = true end");
        Frame(16);
    }
    int StrikeCount() {
        TWindow* page = root->FindChild("backgroundimage", kAnyDepth);
        if (page == nullptr) return -1;
        int strikes = 0;
        for (TWindow* child : page->GetChildren())
            if (child->GetName().IsEmpty() && KindCast<TText>(child) != nullptr) ++strikes;
        return strikes;
    }
};

TEST_F(JournalBookTest, OpensAtTheNewestPageStrikesThroughDoneTasksAndLeafs) {
    prefs->intSet("journalPage", 2, 0, true);
    prefs->stringSet("journalTasks", "lanternTask-hammerTask-", 0, true);
    Open();
    EXPECT_EQ(TopName(), "journal2");
    EXPECT_EQ(StrikeCount(), 1); // the lantern; the coin is still to find
    EXPECT_EQ(Button("journalNext"), nullptr);
    Press("journalPrevious");
    EXPECT_EQ(TopName(), "journal1");
    EXPECT_EQ(StrikeCount(), 0);
    Press("journalPrevious");
    EXPECT_EQ(TopName(), "journal0");
    EXPECT_EQ(StrikeCount(), 1);
    EXPECT_EQ(Button("journalPrevious"), nullptr);
    Press("journalNext");
    EXPECT_EQ(TopName(), "journal1");
    Press("journalClose");
    EXPECT_EQ(TopName(), "menu");
    EXPECT_EQ(G("gClosed"), "true");
}

// The buttons lie on the open book, not over the scene's word list below
// it, and Close keeps out of the task column on the right page.
TEST_F(JournalBookTest, TheButtonsLieOnTheBookClearOfTheTasks) {
    prefs->intSet("journalPage", 2, 0, true);
    Open();
    Press("journalPrevious");
    ASSERT_EQ(TopName(), "journal1");
    const auto screenRect = [](TWindow* w) {
        const TPoint at = w->ClientToScreen(TPoint(0, 0));
        return TRect(at.x, at.y, at.x + w->GetWidth(), at.y + w->GetHeight());
    };
    const auto overlap = [](const TRect& a, const TRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    TWindow* book = root->FindChild("book", kAnyDepth);
    TWindow* title = root->FindChild("journalTasksTitle", kAnyDepth);
    TWindow* task = root->FindChild("keyTask", kAnyDepth);
    ASSERT_NE(book, nullptr);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(task, nullptr);
    // The book's size from its built picture (the width and height of the
    // PNG header), as the layout may not load it here.
    const std::string png = vfstest::ReadBytes(fs::path(ZB_BUILT_ASSETS) / "journal" / "book.png");
    ASSERT_GE(png.size(), 24u);
    const auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    const TPoint corner = book->ClientToScreen(TPoint(0, 0));
    const TRect pages(corner.x, corner.y, corner.x + be32(16), corner.y + be32(20));
    const TRect titleRect = screenRect(title), taskRect = screenRect(task);
    // The column the tasks are written in, down to the book's foot.
    const TRect column(std::min(titleRect.left, taskRect.left), titleRect.top,
                       std::max(titleRect.right, taskRect.right), pages.bottom);
    std::vector<TRect> placed;
    for (const char* name : {"journalPrevious", "journalClose", "journalNext"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Button(name), nullptr);
        // The plaque's label spans the whole button.
        TWindow* label = root->FindChild((std::string(name) + "Label").c_str(), kAnyDepth);
        ASSERT_NE(label, nullptr);
        const TRect r = screenRect(label);
        EXPECT_GT(r.right, r.left);
        EXPECT_GE(r.left, pages.left);
        EXPECT_LE(r.right, pages.right);
        EXPECT_GE(r.top, pages.top);
        EXPECT_LE(r.bottom, pages.bottom);
        for (const TRect& other : placed)
            EXPECT_FALSE(overlap(r, other));
        placed.push_back(r);
    }
    EXPECT_FALSE(overlap(placed[1], column));
}

TEST_F(JournalBookTest, AFreshPlayerSeesOnlyTheFirstPage) {
    Open();
    EXPECT_EQ(TopName(), "journal0");
    EXPECT_EQ(StrikeCount(), 0);
    EXPECT_EQ(Button("journalNext"), nullptr);
    EXPECT_EQ(Button("journalPrevious"), nullptr);
    Press("journalClose");
    EXPECT_EQ(TopName(), "menu");
}

} // namespace
