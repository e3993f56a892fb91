/*
 * Tests the cross-sell window, which fills a scripted layout from an XML file and opens the links
 * found there. Each test registers the XML and a Lua layout as in-memory files, builds the window
 * below the root screen and runs SetupXSell, directly or through its Lua global. Setup fills and
 * shows one slot per gameinfo entry, hides the other slots and centres the buttons and logos once.
 * LaunchGameLink then works on the links that setup stored, and the URLs it opens are collected in
 * platform.urls.
 */
#include "engine/telemetry/xsellwindow.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <string>
#include <vector>

namespace {

using namespace ZB50;
using scripttest::WindowScriptTest;

// A cross-sell layout: eight description texts and buttons, the site button,
// the logos and the centre texts. Buttons sit at x = 100 * n, y = 400, 60x40.
std::string Layout(const std::string& xsellStyle) {
    // xsellStyle is pasted into the Lua table ahead of the child windows, so it must end with a
    // comma.
    std::string layout = "MakeDialog { XSellWindow { name = 'xsell', " + xsellStyle + "\n";
    // Every text starts with the label '#old', which lets a test tell a slot that was never filled
    // from one that was.
    for (int n = 1; n <= kXSellSlots; ++n) {
        const std::string i = std::to_string(n);
        layout += "  Text { name = 'descrip" + i + "', x = 10, y = " + std::to_string(40 * n) +
                  ", w = 400, h = 30, label = '#old' },\n";
        layout += "  Window { name = 'xsellbutton" + i + "', x = " + std::to_string(100 * n) +
                  ", y = 400, w = 60, h = 40 },\n";
    }
    layout += "  Window { name = 'gamesite', x = 500, y = 600, w = 100, h = 50 },\n"
              "  Window { name = 'sitelogo', x = 20, y = 600, w = 31, h = 21 },\n"
              "  Text { name = 'centertext1', x = 300, y = 500, w = 300, h = 30 },\n"
              "  Text { name = 'centertext2', x = 300, y = 540, w = 300, h = 30 },\n"
              "} }\n";
    return layout;
}

// The entries differ on purpose: a valid colour, a colour that is not six digits, and one with
// neither link text nor colour whose link is no web address. There is no sitelink, so the site
// button has to disappear.
const char kThreeGames[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsell>
  <gameinfo description="First game." linktext="Play it" color="ff0000" link="http://example.com/one"/>
  <gameinfo description="Second game." linktext="Try it" color="red" link="https://example.com/two"/>
  <gameinfo description="Third game." link="file:///etc/passwd"/>
  <centertext text1="More games" text2="from us"/>
</xsell>
)";

class XSellWindowTest : public WindowScriptTest {
protected:
    // Builds the layout below the root screen and answers the window.
    TXSellWindow* Build(const std::string& xsellStyle = "x = 0, y = 0, w = 1024, h = 768,") {
        // The files a test needs are added before SetupXSell, not necessarily before Build. A
        // failed lookup or cast is left for the caller to check against null.
        AddScript("scripts/xsell_layout.lua", Layout(xsellStyle));
        EXPECT_TRUE(manager->RunScriptFile(root, "scripts/xsell_layout.lua"));
        return KindCast<TXSellWindow>(root->FindChild("xsell", kAnyDepth));
    }

    TWindow* Child(const char* name) { return root->FindChild(name, kAnyDepth); }
    // Gives left, top, right and bottom, so the last two are the position plus the size.
    static std::string Corners(const TRect& r) {
        return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
               std::to_string(r.bottom);
    }
    // The cast result is used unchecked, so the name must belong to an existing TText.
    std::string Label(const char* name) { return KindCast<TText>(Child(name))->GetLabel().c_str(); }
    bool Visible(const char* name) { return (Child(name)->GetFlags() & kWindowVisible) != 0; }
};

TEST_F(XSellWindowTest, TheClassIsRegisteredAndReadsItsStyle) {
    TXSellWindow* xsell = Build("config = 'other/games.xml', autoexpand = true,");
    ASSERT_NE(xsell, nullptr);
    EXPECT_STREQ(xsell->GetClassName(), "TXSellWindow");
    EXPECT_TRUE(xsell->IsKindOf(TWindow::GetClassId()));
    EXPECT_FALSE(xsell->IsKindOf(TText::GetClassId()));
    EXPECT_STREQ(xsell->GetConfigName().c_str(), "other/games.xml");
    EXPECT_TRUE(xsell->IsAutoExpand());

    // A window that never saw a style shows the defaults: the standard file name and no
    // auto-expand.
    TXSellWindow plain;
    plain.Init(nullptr);
    EXPECT_STREQ(plain.GetConfigName().c_str(), "xsell/xsell.xml");
    EXPECT_FALSE(plain.IsAutoExpand());
}

TEST_F(XSellWindowTest, ThreeEntriesFillThreeSlotsAndHideTheRest) {
    AddScript("xsell/xsell.xml", kThreeGames);
    TXSellWindow* xsell = Build();
    ASSERT_NE(xsell, nullptr);
    EXPECT_EQ(Run("SetupXSell() return 'ok'"), "ok");

    // The anchor's id is the name of the button in the same slot, so text and button have to keep
    // the same number.
    EXPECT_EQ(Label("descrip1"),
              "First game. <u><font color=\"ff0000\"><a id='xsellbutton1'>Play it</a></font></u>");
    // "red" is no colour of six digits.
    EXPECT_EQ(Label("descrip2"),
              "Second game. <u><font color=\"003cff\"><a id='xsellbutton2'>Try it</a></font></u>");
    // Without a linktext the label ends after the description, yet the link itself is stored
    // below.
    EXPECT_EQ(Label("descrip3"), "Third game.");
    for (int n = 1; n <= kXSellSlots; ++n) {
        const std::string descrip = "descrip" + std::to_string(n);
        const std::string button = "xsellbutton" + std::to_string(n);
        EXPECT_EQ(Visible(descrip.c_str()), n <= 3) << descrip;
        EXPECT_EQ(Visible(button.c_str()), n <= 3) << button;
    }
    // Hiding a slot leaves its old text in place.
    EXPECT_EQ(Label("descrip4"), "#old");
    EXPECT_STREQ(xsell->GetGameLink(1).c_str(), "http://example.com/one");
    // Setup stores links of every kind as they are; the check for web links comes when one is
    // launched.
    EXPECT_STREQ(xsell->GetGameLink(3).c_str(), "file:///etc/passwd");
    EXPECT_TRUE(xsell->GetGameLink(4).IsEmpty());
    // No "sitelink": the site button is hidden and there is no site link.
    EXPECT_FALSE(Visible("gamesite"));
    EXPECT_TRUE(xsell->GetSiteLink().IsEmpty());
    EXPECT_EQ(Label("centertext1"), "More games");
    EXPECT_EQ(Label("centertext2"), "from us");
}

TEST_F(XSellWindowTest, OnlySixHexadecimalDigitsMakeALinkColour) {
    // Length alone is not enough: "#ff000" and 12345 followed by a quote both have six characters.
    // Such a quote would also end the color attribute in the label. Upper and lower case digits
    // are kept as given.
    const struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"ff0000", "ff0000"}, {"00FF7f", "00FF7f"}, {"red", "003cff"},     {"#ff0000", "003cff"},
        {"#ff000", "003cff"}, {"ggg000", "003cff"}, {"12345\"", "003cff"}, {"", "003cff"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(XSellLinkColor(c.given).c_str(), c.used) << c.given;
}

TEST_F(XSellWindowTest, ASiteLinkKeepsTheSiteButtonAndNonTextSlotsStillGetLinks) {
    AddScript("xsell/xsell.xml", R"(<xsell>
        <gameinfo description="One" link="http://example.com/one"/>
        <sitelink link="https://example.com/"/>
        </xsell>)");
    // descrip1 is a plain Window that cannot hold a label, and the layout has no buttons, logos or
    // centre texts. Setup must pass over what is missing and still keep the link and show the
    // slot.
    AddScript("scripts/layout.lua", R"(MakeDialog { XSellWindow { name = 'xsell', w = 800, h = 600,
        Window { name = 'descrip1', w = 10, h = 10 }, Window { name = 'gamesite', x = 40, y = 40, w = 20, h = 10 } } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    auto* xsell = KindCast<TXSellWindow>(Child("xsell"));
    ASSERT_NE(xsell, nullptr);
    xsell->SetupXSell();
    EXPECT_STREQ(xsell->GetGameLink(1).c_str(), "http://example.com/one");
    EXPECT_STREQ(xsell->GetSiteLink().c_str(), "https://example.com/");
    EXPECT_TRUE(Visible("gamesite"));
    EXPECT_TRUE(Visible("descrip1"));
}

TEST_F(XSellWindowTest, AMissingOrForeignFileHidesEverySlot) {
    std::string deep = "<xsell>";
    // 300 unclosed elements inside xsell go past the limit of 256 levels.
    for (int i = 0; i < 300; ++i)
        deep += "<gameinfo>";
    // The empty string stands for no file at all and has to come first, because a file added in a
    // later round stays registered.
    for (const std::string& file : {std::string(), std::string("<games><gameinfo description='x'/></games>"),
                                    std::string("<xsell><gameinfo"), deep}) {
        SCOPED_TRACE(file);
        if (!file.empty()) AddScript("xsell/xsell.xml", file);
        TXSellWindow* xsell = Build();
        ASSERT_NE(xsell, nullptr);
        xsell->SetupXSell();
        for (int n = 1; n <= kXSellSlots; ++n) {
            EXPECT_FALSE(Visible(("descrip" + std::to_string(n)).c_str())) << n;
            EXPECT_FALSE(Visible(("xsellbutton" + std::to_string(n)).c_str())) << n;
        }
        EXPECT_EQ(Label("descrip1"), "#old");
        // Build looks its window up by name below root, so each round needs a fresh screen without
        // the previous layout.
        manager->DestroyAllWindows();
        root = new TScreen();
        manager->SetRootWindow(root);
    }
    // All four rounds look the same on screen, so the log lines are what tell the causes apart.
    EXPECT_FALSE(LogLinesStarting("TXSellWindow: cannot read xsell/xsell.xml").empty());
    EXPECT_FALSE(LogLinesStarting("TXSellWindow: xsell/xsell.xml has no xsell element").empty());
    EXPECT_FALSE(
        LogLinesStarting("ERROR: XML file xsell/xsell.xml refused: elements nested deeper than 256 levels")
            .empty());
}

TEST_F(XSellWindowTest, ButtonsAndLogosAreCentredOnTheirPlaceOnce) {
    AddScript("xsell/xsell.xml", kThreeGames);
    TXSellWindow* xsell = Build();
    ASSERT_NE(xsell, nullptr);
    xsell->SetupXSell();
    // Each moves up and left by half its size.
    EXPECT_EQ(Corners(Child("xsellbutton1")->GetRect()), "70, 380, 130, 420");
    EXPECT_EQ(Corners(Child("xsellbutton7")->GetRect()), "670, 380, 730, 420");
    // Button 8 is expected exactly where the layout put it, without the move that button 7 makes
    // from 700 to 670.
    EXPECT_EQ(Corners(Child("xsellbutton8")->GetRect()), "800, 400, 860, 440");
    // Integer halves truncate: 31x21 moves by 15 and 10.
    EXPECT_EQ(Corners(Child("sitelogo")->GetRect()), "5, 590, 36, 611");
    // The site button is hidden, as this file has no sitelink, but it is moved all the same: 500 -
    // 50 = 450 and 600 - 25 = 575.
    EXPECT_EQ(Corners(Child("gamesite")->GetRect()), "450, 575, 550, 625");
    EXPECT_EQ(Corners(Child("descrip1")->GetRect()), "10, 40, 410, 70");

    // A second run refills but does not move them again.
    xsell->SetupXSell();
    // Moving again would put the button at 40, 360, so the window has to remember that it has
    // already placed its children.
    EXPECT_EQ(Corners(Child("xsellbutton1")->GetRect()), "70, 380, 130, 420");
    EXPECT_EQ(Corners(Child("sitelogo")->GetRect()), "5, 590, 36, 611");
}

TEST_F(XSellWindowTest, AutoExpandPlacesInTheParentsCoordinates) {
    AddScript("xsell/xsell.xml", kThreeGames);
    TXSellWindow* xsell = Build("x = 50, y = 30, w = 900, h = 700, autoexpand = true,");
    ASSERT_NE(xsell, nullptr);
    xsell->SetupXSell();
    // Relative to the window the button goes from 200 to 170, just as without auto-expand. On the
    // screen the window's own 50, 30 is added, which gives 220, 410.
    EXPECT_EQ(Corners(Child("xsellbutton2")->GetRect()), "170, 380, 230, 420");
    EXPECT_EQ(Corners(Child("xsellbutton2")->GetScreenRect()), "220, 410, 280, 450");
}

TEST_F(XSellWindowTest, LaunchGameLinkOpensTheSiteOrAnEntrysWebLink) {
    AddScript("xsell/xsell.xml", R"x(<xsell>
        <gameinfo link="http://example.com/one"/>
        <gameinfo link="https://example.com/two"/>
        <gameinfo link="javascript:alert(1)"/>
        <gameinfo link="file:///etc/passwd"/>
        <gameinfo/>
        <sitelink link="https://example.com/site"/>
        </xsell>)x");
    ASSERT_NE(Build(), nullptr);
    EXPECT_EQ(Run("SetupXSell() return 'ok'"), "ok");
    // Number 0 means the site link and 1 upwards the entries, with fractions cut off, so 2.9 opens
    // entry 2. Entry 5 has no link, slot 8 has no entry and -1 is out of range, and none of them
    // may raise a Lua error.
    const struct {
        const char* call;
        std::vector<std::string> opened;
    } cases[] = {
        {"LaunchGameLink(0)", {"https://example.com/site"}},
        {"LaunchGameLink(2.9)", {"https://example.com/two"}},
        {"LaunchGameLink(1)", {"http://example.com/one"}},
        {"LaunchGameLink(8)", {}},
        {"LaunchGameLink(-1)", {}},
        {"LaunchGameLink(5)", {}},
        {"LaunchGameLink(3)", {}},
        {"LaunchGameLink(4)", {}},
    };
    for (const auto& c : cases) {
        // Cleared for each call, so that the comparison covers only what this call opened.
        platform.urls.clear();
        EXPECT_EQ(Run(std::string(c.call) + " return 'ok'"), "ok") << c.call;
        EXPECT_EQ(platform.urls, c.opened) << c.call;
    }
    // Only the javascript and file links are logged as refused. Calls that find no link stay
    // silent.
    EXPECT_EQ(LogLinesStarting("TXSellWindow: not opening").size(), 2u);
}

TEST_F(XSellWindowTest, TheGlobalsDieWithTheWindowThatHoldsThem) {
    AddScript("xsell/xsell.xml", R"(<xsell><sitelink link="https://example.com/site"/></xsell>)");
    TXSellWindow* first = Build();
    ASSERT_NE(first, nullptr);
    // The script keeps its own references to the first window's functions, which outlive both the
    // globals and the window.
    Run("keptSetup, keptLaunch = SetupXSell, LaunchGameLink");
    first->SetupXSell();

    // A newer window takes the globals; the older one's death leaves them.
    auto* second = new TXSellWindow();
    root->AddChild(second, true);
    second->Init(nullptr);
    // The window is taken from its parent before it is handed over for destruction, and it is
    // really gone only after DestroyPendingWindows. The checks below depend on that call.
    first->GetParent()->RemoveChild(first);
    manager->SafeDestroyWindow(first);
    manager->DestroyPendingWindows();
    EXPECT_EQ(Run("return type(SetupXSell) .. type(LaunchGameLink)"), "functionfunction");
    // The second window has read no file yet, so without its own setup it would have no site link
    // to open.
    second->SetupXSell();
    platform.urls.clear();
    EXPECT_EQ(Run("LaunchGameLink(0) return 'ok'"), "ok");
    EXPECT_EQ(platform.urls, std::vector<std::string>{"https://example.com/site"});

    // The kept references of the dead window do nothing.
    platform.urls.clear();
    // The functions must notice that their window is gone and return quietly, without reaching
    // into it and without passing the call on to the second window.
    EXPECT_EQ(Run("keptLaunch(0) keptSetup() return 'ok'"), "ok");
    EXPECT_TRUE(platform.urls.empty());

    // The newest window's death removes the globals.
    root->RemoveChild(second);
    manager->SafeDestroyWindow(second);
    manager->DestroyPendingWindows();
    // Both names must be nil again, so that a script can test whether a cross-sell window exists.
    EXPECT_EQ(Run("return type(SetupXSell) .. type(LaunchGameLink)"), "nilnil");
}

} // namespace
