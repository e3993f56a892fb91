/*
 * Leafs through journal pages that are modal windows whose names carry the page number. A test
 * journal takes its unlocked page and finished tasks from static values, so each test sets them
 * before a script builds the window. Lua's nextPage and previousPage then drive the journal, and
 * the name of the top modal tells which page is open. Replaced or destroyed journals are counted
 * after a frame has run.
 */
#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "game/journal.h"
#include "tests/game/scene/levelfixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// A journal on the test's own page and task settings.
class TestJournal : public hxCJournal {
    ZB_WINDOW_CLASS(TestJournal, hxCJournal)

public:
    // Static because the journal is built by a script: a test can set the value before any
    // instance exists.
    static int32_t& Unlocked() {
        static int32_t page = 0;
        return page;
    }
    static std::string& Tasks() {
        static std::string tasks;
        return tasks;
    }

protected:
    int32_t UnlockedPageGet() override { return Unlocked(); }
    TString DoneTasksGet() override { return Tasks().c_str(); }
};

class JournalTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Both statics outlive a test, so they are reset here. Page 3 gets a script below although
        // only pages up to 2 are unlocked; leafing that stops at 2 is therefore stopped by the
        // limit and not by a missing file.
        TestJournal::Unlocked() = 2;
        TestJournal::Tasks().clear();
        RegisterWindowClass<TestJournal>(*manager, "Journal");
        for (int page = 0; page <= 3; ++page)
            AddScript("journal/journal" + std::to_string(page) + ".lua",
                      "MakeDialog { Journal { name = 'book' } }");
    }

    // The modal is named before the script runs, and the journal takes its page number from that
    // name. The result is null if the layout has no journal called "book".
    TestJournal* OpenPage(const char* modalName, const std::string& layout) {
        auto* modal = new TModalWindow();
        modal->SetName(modalName);
        manager->PushModal(modal);
        AddScript("journal/test.lua", layout);
        EXPECT_TRUE(manager->RunScriptFile(modal, "journal/test.lua"));
        return KindCast<TestJournal>(modal->FindChild("book", kAnyDepth));
    }
    std::string TopName() { return manager->GetTopModal()->GetName().c_str(); }
    bool Lua(const char* text) { return manager->DoLuaString(root, text); }
};

TEST_F(JournalTest, LeafingStopsAtBothEnds) {
    ASSERT_NE(OpenPage("journal0", "MakeDialog { Journal { name = 'book' } }"), nullptr);
    // Page 0 has no page before it: the call succeeds but leaves the same modal on top.
    EXPECT_TRUE(Lua("previousPage()"));
    EXPECT_EQ(TopName(), "journal0");
    EXPECT_TRUE(Lua("nextPage()"));
    EXPECT_EQ(TopName(), "journal1");
    // The page left behind is looked for only after a frame, when it has gone from the tree and
    // one journal remains.
    Frame();
    EXPECT_EQ(root->FindChild("journal0", kAnyDepth), nullptr);
    EXPECT_EQ(hxCJournal::LiveCount(), 1u);
    EXPECT_TRUE(Lua("nextPage()"));
    EXPECT_EQ(TopName(), "journal2");
    Frame();
    EXPECT_TRUE(Lua("nextPage()")); // the last unlocked page
    EXPECT_EQ(TopName(), "journal2");
    EXPECT_TRUE(Lua("previousPage()"));
    EXPECT_EQ(TopName(), "journal1");
    Frame();
}

TEST_F(JournalTest, APageNameWithoutDigitsIsPageZero) {
    TestJournal* journal = OpenPage("notes", "MakeDialog { Journal { name = 'book' } }");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->PageNumber(), 0);
    TestJournal* other = OpenPage("page12b3", "MakeDialog { Journal { name = 'book' } }");
    ASSERT_NE(other, nullptr);
    // The first run of digits counts and the rest is ignored: "page12b3" gives 12, neither 3 nor
    // 123.
    EXPECT_EQ(other->PageNumber(), 12);
}

TEST_F(JournalTest, DoneTasksAreStruckThroughSixPixelsUp) {
    TestJournal::Tasks() = "bigmap-rope-";
    TestJournal* journal = OpenPage(
        "journal0", "MakeDialog { Journal { name = 'book', w = 1024, h = 768, "
                    "Window { name = 'backgroundimage', w = 1024, h = 768, "
                    "Text { name = 'map', label = 'Find the map', x = 40, y = 100, w = 300, h = 20 }, "
                    "Text { name = 'lamp', label = 'Lamp', x = 40, y = 140, w = 300, h = 20 }, "
                    "Window { name = 'rope', x = 40, y = 180, w = 300, h = 20 } } } }");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetWidth(), 1024);
    EXPECT_EQ(journal->lastPage, 2);
    TWindow* page = journal->FindChild("backgroundimage", kAnyDepth);
    ASSERT_NE(page, nullptr);
    std::vector<TText*> strikes;
    // A strike is an unnamed text added beside the named ones from the layout, so the empty name
    // tells them apart.
    for (TWindow* child : page->GetChildren())
        if (child->GetName().IsEmpty())
            if (TText* text = KindCast<TText>(child)) strikes.push_back(text);
    // "map-" inside "bigmap-" counts; the lamp is not done; the rope is no text.
    ASSERT_EQ(strikes.size(), 1u);
    // Twelve underscores for the twelve characters of "Find the map", spaces included.
    EXPECT_STREQ(strikes[0]->GetLabel().c_str(), "____________");
    EXPECT_EQ(strikes[0]->GetRect().left, 40);
    // The task's text starts at y = 100, and 100 - 6 = 94.
    EXPECT_EQ(strikes[0]->GetRect().top, 94);
}

TEST_F(JournalTest, TheNewerJournalKeepsTheGlobalsWhenTheOlderGoes) {
    TestJournal* older = OpenPage("journal0", "MakeDialog { Journal { name = 'book' } }");
    TestJournal* newer = OpenPage("journal1", "MakeDialog { Journal { name = 'book' } }");
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(hxCJournal::LiveCount(), 2u);
    // The older journal is taken down while the newer one lives; it must not take the Lua
    // functions with it.
    older->GetParent()->RemoveChild(older);
    manager->SafeDestroyWindow(older);
    Frame();
    EXPECT_EQ(hxCJournal::LiveCount(), 1u);
    EXPECT_TRUE(Lua("nextPage()")); // reaches the newer one: page 1 to 2
    EXPECT_EQ(TopName(), "journal2");
    manager->DestroyAllWindows();
    manager->Update(0.0f);
    EXPECT_EQ(hxCJournal::LiveCount(), 0u);
    // With the last journal gone, its functions are gone from Lua too. A failed assert would make
    // the call return false.
    EXPECT_TRUE(Lua("assert(nextPage == nil and previousPage == nil)"));
}

} // namespace
