// The player list as the built game lays it out, on the game's settings and
// a store in memory: New Player makes players up to ten and answers an
// eleventh with its line, every listed player can be chosen, and a store an
// older build filled past ten loses nobody: each deletion brings the next
// stored player into the list.

#include "engine/graphics/image.h"
#include "engine/ui/button.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/text.h"
#include "game/mainmenu.h"
#include "tests/content/builttexts.h"
#include "tests/game/screenfixture.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

constexpr int kRows = 10;

class PlayerListTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        RegisterWindowClass<TChoosePlayer>(*manager, "ChoosePlayerWindow");
        // Buttons take their size from their pictures.
        InstallImageWindows();
        contenttest::CopyBuilt(vfstest::FileLayerTest::root / "assets",
                               {"images/ui", "fonts", "scripts/ui.lua", "scripts/chooseplayer.lua",
                                "scripts/newplayer.lua", "scripts/deleteplayer.lua",
                                "scripts/playerlimit.lua"});
        InitFileSystem();
        ASSERT_TRUE(texts.Use(*manager, *script, root));
    }
    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        ScreenTest::TearDown();
    }

    // A fresh store of that many players, "Player 1" and on, the given one
    // current.
    void UsePlayers(int count, int current) {
        game::DeleteGameSettings();
        prefs = std::make_shared<gametest::MemoryPrefs>();
        for (int n = 1; n <= count; ++n)
            prefs->AddPlayer(("Player " + std::to_string(n)).c_str());
        prefs->currentUserSet(current);
        game::AdoptGameSettings(new CSettings(prefs));
    }

    // The list as the menu's Change Player opens it; it opens again each
    // time it closes, and gClosed counts the closings.
    void Open() {
        StartMain("gClosed = 0 return function() while true do"
                  " DoModal('scripts/chooseplayer.lua') gClosed = gClosed + 1 end end");
        Frame(16);
    }

    TWindow* OnTop(const char* name) {
        TWindow* top = manager->GetTopModal();
        return top != nullptr ? top->FindChild(name, kAnyDepth) : nullptr;
    }
    bool Shown(const char* name) {
        TWindow* w = OnTop(name);
        return w != nullptr && (w->GetFlags() & kWindowVisible) != 0;
    }
    std::string Label(const char* name) {
        auto* text = KindCast<TText>(OnTop(name));
        return text != nullptr ? text->GetLabel().c_str() : "<none>";
    }

    // A click on a window of the top screen, as the player's pointer makes
    // it, then the scripts answer.
    void Click(const std::string& name) {
        TWindow* w = OnTop(name.c_str());
        ASSERT_NE(w, nullptr) << name;
        ASSERT_TRUE(Shown(name.c_str())) << name;
        const TRect r = w->GetScreenRect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        manager->HandleEvent(uitest::Event(kEventMove, x, y));
        manager->HandleEvent(uitest::Event(kEventLeftDown, x, y));
        manager->HandleEvent(uitest::Event(kEventLeftUp, x, y));
        Frame(16);
        Frame(16);
        Frame(16);
    }

    // The names in the list's shown rows, top to bottom.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < kRows; ++i)
            if (Shown(("button" + std::to_string(i)).c_str()))
                rows.push_back(Label(("name" + std::to_string(i)).c_str()));
        return rows;
    }
    // The lit row, -1 when none is.
    int LitRow() {
        for (int i = 0; i < kRows; ++i)
            if (auto* b = KindCast<TButton>(OnTop(("button" + std::to_string(i)).c_str())))
                if (b->IsOn()) return i;
        return -1;
    }

    std::string CurrentName() { return game::GetGameSettings()->GetCurrentUserName().c_str(); }
    std::string Built(const char* key) {
        TString text;
        return texts.labels.GetRaw(key, &text) ? text.c_str() : "<missing " + std::string(key) + ">";
    }
    int Closed() { return std::stoi(G("gClosed")); }

    contenttest::BuiltTexts texts;
};

TEST_F(PlayerListTest, NewPlayerStopsAtTenWithItsLineAndEveryPlayerCanBeChosen) {
    UsePlayers(8, 0);
    Open();
    ASSERT_TRUE(Shown("choosePlayer"));
    EXPECT_FALSE(Shown("playerMore"));
    for (const char* name : {"Nine", "Ten"}) {
        Click("new");
        ASSERT_TRUE(Shown("playername")) << name;
        Run(std::string("SetLabel('playername', '") + name + "')");
        Click("ok");
        EXPECT_EQ(CurrentName(), name);
    }
    ASSERT_EQ(prefs->userCountGet(), 10u);
    EXPECT_EQ(Rows().size(), 10u);
    EXPECT_EQ(LitRow(), 9);

    // The eleventh: its line, and no name asked for.
    Click("new");
    EXPECT_FALSE(Shown("playername"));
    ASSERT_TRUE(Shown("playerLimit"));
    EXPECT_EQ(Label("playerLimit"), Built("playerLimit"));
    EXPECT_NE(Label("playerLimit").find("Ten"), std::string::npos);
    Click("ok");
    EXPECT_TRUE(Shown("choosePlayer"));
    EXPECT_EQ(prefs->userCountGet(), 10u);
    EXPECT_EQ(Rows().size(), 10u);

    // Each row makes its player the current one.
    const std::vector<std::string> rows = Rows();
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        const int closed = Closed();
        Click("button" + std::to_string(i));
        EXPECT_EQ(LitRow(), i);
        Click("select");
        EXPECT_EQ(Closed(), closed + 1);
        EXPECT_EQ(prefs->currentUserGet(), i);
        EXPECT_EQ(CurrentName(), rows[size_t(i)]);
        EXPECT_EQ(LitRow(), i) << "the list opened again";
    }
}

// Twelve players from an older build, the last one current: the list shows
// ten and says more are kept, Play keeps the current player until a row is
// chosen, and deleting from the list brings each further player in, so every
// one of them is chosen before it goes.
TEST_F(PlayerListTest, AStoreFilledPastTenLosesNobody) {
    UsePlayers(12, 11);
    Open();
    ASSERT_EQ(Rows().size(), 10u);
    EXPECT_EQ(LitRow(), -1);
    ASSERT_TRUE(Shown("playerMore"));
    EXPECT_EQ(Label("playerMore"), Built("playerMore"));
    Click("select");
    EXPECT_EQ(prefs->currentUserGet(), 11);
    EXPECT_EQ(CurrentName(), "Player 12");

    Click("new");
    ASSERT_TRUE(Shown("playerLimit"));
    Click("ok");
    EXPECT_EQ(prefs->userCountGet(), 12u);

    std::set<std::string> chosen;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::vector<std::string> rows = Rows();
        EXPECT_EQ(rows.size(), std::min<size_t>(prefs->userCountGet(), kRows));
        EXPECT_EQ(Shown("playerMore"), prefs->userCountGet() > unsigned(kRows));
        for (size_t i = 0; i < rows.size(); ++i) {
            Click("button" + std::to_string(i));
            Click("select");
            EXPECT_EQ(CurrentName(), rows[i]);
            chosen.insert(CurrentName());
        }
        // The first row goes, after its question.
        Click("button0");
        Click("delete");
        ASSERT_TRUE(Shown("deleteTitle"));
        Click("yes");
        EXPECT_EQ(prefs->userCountGet(), 11u - unsigned(round));
        EXPECT_EQ(Rows().front(), "Player " + std::to_string(round + 2));
    }
    std::set<std::string> all;
    for (int n = 1; n <= 12; ++n)
        all.insert("Player " + std::to_string(n));
    EXPECT_EQ(chosen, all);
}

} // namespace
