/*
 * Tests buttons at three levels: mouse and key events sent straight to a window manager, layouts
 * and commands written in Lua, and pixels read back from an OpenGL device. A press runs the
 * button's action and then queues a message, which reaches a modal window or the scripts once the
 * queue is dispatched. The first group tells the state layers apart by named probe children, one
 * to a layer. The Lua tests count presses in a main script, and the pixel tests recognise images
 * by their solid colours.
 */
#include "engine/platform/platformevent.h"
#include "engine/ui/button.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowstyle.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/uitestkit.h"
// After the window kits: it brings ZB50::testing, which would shadow gtest's
// namespace inside them.
#include "engine/graphics/uirendereradapter.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/slider.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"
#include "tests/support/texturefixture.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace ZB50;
using namespace ZB50::uitest;

// A button that counts the sounds it would play.
class CountingButton : public TButton {
public:
    int clicks = 0;
    int rollOvers = 0;

protected:
    // Does not call the base, so nothing is played; slots other than these two are ignored.
    void PlaySound(int slot) override {
        if (slot == kButtonClickSound) ++clicks;
        if (slot == kButtonRollOverSound) ++rollOvers;
    }
};

class CountingAction : public TButton::Action {
public:
    // The count lives outside the action, so a test can still read it after the button and its
    // action are gone. The integer must outlive the action.
    explicit CountingAction(int* runs, std::function<void(TButton*)> also = nullptr)
        : mRuns(runs), mAlso(std::move(also)) {}
    void Run(TButton* button) override {
        // Counted before mAlso runs, because mAlso may remove the button or close its dialog.
        ++*mRuns;
        if (mAlso) mAlso(button);
    }

private:
    int* mRuns;
    std::function<void(TButton*)> mAlso;
};

class ButtonTest : public UiFixture {
protected:
    ButtonTest() { manager.SetButtons(TButton::GetUiButtons()); }

    // A button of the type under the parent at the rectangle, initialised
    // with the extra style keys and with one probe window per state layer.
    CountingButton* AddButton(TWindow* parent, const char* name, int type, TRect rect,
                              std::shared_ptr<TStyleMap> keys = nullptr) {
        auto* b = new CountingButton();
        parent->AddChild(b, true);
        // The caller's map is written to: name, type and rectangle replace what it held under
        // those keys. Each button therefore needs a map of its own, which is why begin in the
        // radio test makes a new one per call.
        if (keys == nullptr) keys = std::make_shared<TStyleMap>();
        keys->Set("name", TStyleValue::String(name));
        keys->Set("type", TStyleValue::Number(type));
        keys->Set("x", TStyleValue::Number(rect.left));
        keys->Set("y", TStyleValue::Number(rect.top));
        keys->Set("w", TStyleValue::Number(rect.right - rect.left));
        keys->Set("h", TStyleValue::Number(rect.bottom - rect.top));
        TWindowStyle style(keys);
        b->Init(&style);
        // A child belongs to the layer selected when it is added, so the probe named layer2 is
        // visible while layer 2 shows and hidden otherwise. Selecting all layers afterwards ends
        // this before PostChildrenInit.
        for (int layer = 0; layer < static_cast<int>(kButtonLayerCount); ++layer) {
            b->SelectLayer(layer);
            b->AddChild(new Probe(nullptr, ("layer" + std::to_string(layer)).c_str(), TRect(0, 0, 1, 1)),
                        true);
        }
        b->SelectLayer(kAllLayers);
        b->PostChildrenInit(&style);
        return b;
    }

    // The one visible state layer of the button, -1 when none or several.
    static int ShownLayer(TButton* b) {
        // Exactly one probe must be visible: a second one returns -1 at once, and none leaves
        // shown at its starting -1.
        int shown = -1;
        for (int layer = 0; layer < static_cast<int>(kButtonLayerCount); ++layer) {
            TWindow* probe = b->FindChild(("layer" + std::to_string(layer)).c_str(), 1);
            if (probe != nullptr && (probe->GetFlags() & kWindowVisible)) {
                if (shown != -1) return -1;
                shown = layer;
            }
        }
        return shown;
    }

    // The coordinates are the screen's, not the button's. No move is sent first, so the press
    // itself has to find the button.
    void Click(int x, int y) {
        manager.HandleEvent(Event(kEventLeftDown, x, y));
        manager.HandleEvent(Event(kEventLeftUp, x, y));
    }

    // Dispatches first because presses are queued, and one just made would otherwise be missed.
    // The result is the total since the test began, as nothing here clears the messages, and it
    // covers presses that reached the scripts, not those a window received.
    int Presses(const char* name) {
        manager.DispatchQueuedMessages();
        int n = 0;
        for (std::size_t i = 0; i < script.messages.size(); ++i)
            if (script.messages[i] == name && script.types[i] == kButtonPress) ++n;
        return n;
    }
};

TEST_F(ButtonTest, APushButtonFiresOnceForAClickInsideAndNotForARelease) {
    int runs = 0;
    CountingButton* b = AddButton(root, "ok", kButtonPush, TRect(100, 100, 180, 130));
    b->SetAction(new CountingAction(&runs));
    // Layer 0 is normal, 1 pressed and 2 rolled over. The release below happens with the mouse
    // still inside, so the button goes to rolled over and not to normal.
    EXPECT_EQ(ShownLayer(b), 0);

    manager.HandleEvent(Event(kEventLeftDown, 110, 110));
    EXPECT_EQ(b->GetState(), kButtonPressed);
    EXPECT_EQ(ShownLayer(b), 1);
    manager.HandleEvent(Event(kEventLeftUp, 110, 110));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(b->clicks, 1);
    EXPECT_EQ(Presses("ok"), 1);
    EXPECT_EQ(b->GetState(), kButtonRollOver);
    EXPECT_EQ(ShownLayer(b), 2);

    // Pressed inside, released outside: no press, back to normal.
    manager.HandleEvent(Event(kEventMove, 500, 500));
    EXPECT_EQ(b->GetState(), kButtonNormal);
    manager.HandleEvent(Event(kEventLeftDown, 110, 110));
    manager.HandleEvent(Event(kEventMove, 400, 400));
    manager.HandleEvent(Event(kEventLeftUp, 400, 400));
    // Both totals are still those of the first click, since the release at 400, 400 lies outside
    // the button.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Presses("ok"), 1);
    EXPECT_EQ(b->GetState(), kButtonNormal);
    EXPECT_EQ(ShownLayer(b), 0);
}

TEST_F(ButtonTest, RollOverPlaysItsSoundOnceOnEntryAndLeavingRestoresNormal) {
    CountingButton* b = AddButton(root, "r", kButtonPush, TRect(0, 0, 50, 50));
    manager.HandleEvent(Event(kEventMove, 10, 10));
    // A second move inside the button is not a new entry, so it must not play the sound again.
    manager.HandleEvent(Event(kEventMove, 20, 20));
    EXPECT_EQ(b->GetState(), kButtonRollOver);
    EXPECT_EQ(b->rollOvers, 1);
    EXPECT_EQ(ShownLayer(b), 2);
    manager.HandleEvent(Event(kEventMove, 300, 300));
    EXPECT_EQ(b->GetState(), kButtonNormal);
    EXPECT_EQ(ShownLayer(b), 0);
    manager.HandleEvent(Event(kEventMove, 10, 10));
    EXPECT_EQ(b->rollOvers, 2);

    // A hidden button neither fires its sound nor stays rolled over.
    b->OnMouseLeave();
    b->SetFlags(b->GetFlags() & ~kWindowVisible);
    b->SetState(kButtonRollOver);
    EXPECT_EQ(b->rollOvers, 2);
}

// Layers 0 and 1 are the off and on sides, and 3 is rolled over while on. A press shows the side
// that the release would give, 1 from off and 0 from on, but IsOn changes on the release itself.
TEST_F(ButtonTest, AToggleShowsItsSidesAndTheOppositeWhilePressed) {
    CountingButton* b = AddButton(root, "t", kButtonToggle, TRect(0, 0, 40, 40));
    EXPECT_FALSE(b->IsOn());
    EXPECT_EQ(ShownLayer(b), 0);
    manager.HandleEvent(Event(kEventLeftDown, 5, 5));
    EXPECT_EQ(ShownLayer(b), 1); // about to be on
    manager.HandleEvent(Event(kEventLeftUp, 5, 5));
    EXPECT_TRUE(b->IsOn());
    EXPECT_EQ(ShownLayer(b), 3); // rolled over while on
    b->OnMouseLeave();
    EXPECT_EQ(ShownLayer(b), 1);
    manager.HandleEvent(Event(kEventLeftDown, 5, 5));
    EXPECT_EQ(ShownLayer(b), 0); // about to be off
    manager.HandleEvent(Event(kEventLeftUp, 5, 5));
    EXPECT_FALSE(b->IsOn());
    b->OnMouseLeave();
    EXPECT_EQ(ShownLayer(b), 0);
    // Two clicks give two presses, whichever way the toggle went.
    EXPECT_EQ(Presses("t"), 2);
}

// A group runs from a radio button with beginGroup up to the next such button. The panel thus
// holds three groups: before alone, then a, b and c, then d. The plain window between b and c must
// not end the second one.
TEST_F(ButtonTest, RadioGroupsSwitchOffTheirOwnMembersOnly) {
    TWindow* panel = AddProbe(root, "panel", TRect(0, 0, 400, 100));
    auto begin = [] {
        auto keys = std::make_shared<TStyleMap>();
        keys->Set("beginGroup", TStyleValue::Bool(true));
        return keys;
    };
    // An unrelated window with the group flag before the group must not matter.
    auto* before = AddButton(panel, "before", kButtonRadio, TRect(300, 0, 310, 10), begin());
    auto* a = AddButton(panel, "a", kButtonRadio, TRect(0, 0, 50, 50), begin());
    auto* b = AddButton(panel, "b", kButtonRadio, TRect(60, 0, 110, 50));
    AddProbe(panel, "plain", TRect(0, 60, 10, 70));
    auto* c = AddButton(panel, "c", kButtonRadio, TRect(120, 0, 170, 50));
    auto* d = AddButton(panel, "d", kButtonRadio, TRect(180, 0, 230, 50), begin());
    // Puts one button on in each group, so that the clicks below can show the neighbouring groups
    // untouched. Turning d on leaves a on, because d starts a new group.
    before->SetToggleState(true);
    a->SetToggleState(true);
    b->SetFlags(b->GetFlags()); // no change
    d->SetToggleState(true);
    EXPECT_TRUE(before->IsOn());
    EXPECT_TRUE(a->IsOn());

    Click(130, 10); // c
    EXPECT_TRUE(c->IsOn());
    EXPECT_FALSE(a->IsOn());
    EXPECT_FALSE(b->IsOn());
    EXPECT_TRUE(d->IsOn()) << "the next group is untouched";
    EXPECT_TRUE(before->IsOn()) << "the previous group is untouched";
    Click(70, 10); // b
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(c->IsOn());
    Click(70, 10); // a radio button stays on when clicked again
    EXPECT_TRUE(b->IsOn());

    // Without a group start up to the button, nothing is switched off.
    TWindow* loose = AddProbe(root, "loose", TRect(0, 200, 200, 300));
    auto* x = AddButton(loose, "x", kButtonRadio, TRect(0, 0, 10, 10));
    auto* y = AddButton(loose, "y", kButtonRadio, TRect(20, 0, 30, 10));
    x->SetToggleState(true);
    y->SetToggleState(true);
    EXPECT_TRUE(x->IsOn());
}

TEST_F(ButtonTest, MaskHitTest) {
    // A 4x2 mask: the left half bright in one channel each, the right half dark.
    const uint32_t dark = 0xff131313; // every channel at 19
    // A pixel is bright when at least one colour channel reaches 20; 19 is still dark. In the
    // second row, the second pixel has alpha 0 and yet counts as inside, while the last has full
    // alpha and yet is dark.
    std::vector<uint32_t> mask = {0xff140000, 0xff001400, dark, dark,
                                  0xff000014, 0x00ffffff, dark, 0xff000000};
    // A point is scaled to the mask and rounded down: 15, 5 in a 40 by 20 button gives column 15 *
    // 4 / 40 = 1 and row 5 * 2 / 20 = 0. In a button 2 wide, x = 1 gives column 4 / 2 = 2, which
    // is dark; in one 3 wide, x = 2 gives 8 / 3, also column 2.
    struct Case {
        TRect rect;
        TPoint point;
        bool inside;
    } cases[] = {
        {TRect(0, 0, 40, 20), TPoint(5, 5), true},   // red 20
        {TRect(0, 0, 40, 20), TPoint(15, 5), true},  // green 20
        {TRect(0, 0, 40, 20), TPoint(25, 5), false}, // dark
        {TRect(0, 0, 40, 20), TPoint(5, 15), true},  // blue 20
        {TRect(0, 0, 40, 20), TPoint(15, 15), true}, // alpha plays no part
        {TRect(0, 0, 40, 20), TPoint(35, 15), false},
        {TRect(0, 0, 40, 20), TPoint(40, 5), false}, // outside the rectangle
        {TRect(0, 0, 40, 20), TPoint(-1, 5), false},
        // Narrower and lower than the mask: mapped without dividing by zero.
        {TRect(0, 0, 2, 1), TPoint(0, 0), true},
        {TRect(0, 0, 2, 1), TPoint(1, 0), false},
        {TRect(0, 0, 3, 1), TPoint(2, 0), false},
    };
    for (const Case& c : cases) {
        TButton b;
        // The rectangles start at 0, 0, so right and bottom serve as width and height.
        b.SetSize(c.rect.right, c.rect.bottom);
        b.SetMask(mask, 4, 2);
        EXPECT_EQ(b.HitTest(c.point), c.inside)
            << c.rect.right << "x" << c.rect.bottom << " at " << c.point.x << "," << c.point.y;
    }
    TButton noMask;
    noMask.SetSize(10, 10);
    EXPECT_TRUE(noMask.HitTest(TPoint(9, 9)));
    noMask.SetMask({1, 2}, 4, 2); // too few pixels: no mask
    EXPECT_FALSE(noMask.HasMask());

    // A press over a dark pixel is dropped at once and does not fire.
    int runs = 0;
    CountingButton* masked = AddButton(root, "masked", kButtonPush, TRect(0, 0, 40, 20));
    masked->SetMask(mask, 4, 2);
    masked->SetAction(new CountingAction(&runs));
    // x = 25 falls in mask column 2, which is dark. The click at x = 5 falls in column 0, so the
    // same button fires there.
    Click(25, 5);
    EXPECT_EQ(masked->GetState(), kButtonNormal);
    EXPECT_EQ(runs, 0);
    Click(5, 5);
    EXPECT_EQ(runs, 1);
}

TEST_F(ButtonTest, ACloseButtonClosesItsDialogAndStillPostsItsPress) {
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(100, 100, 400, 300));
    root->AddChild(dialog, true);
    manager.PushModal(dialog);
    auto keys = std::make_shared<TStyleMap>();
    // Initialisation in AddButton turns this key into the kWindowCloseModal flag checked below.
    keys->Set("close", TStyleValue::Bool(true));
    CountingButton* b = AddButton(dialog, "done", kButtonPush, TRect(10, 10, 60, 40), keys);
    EXPECT_TRUE(b->GetFlags() & kWindowCloseModal);
    // The dialog starts at 100, 100, so this is 15, 15 inside it, within the button's 10 to 60 by
    // 10 to 40.
    Click(115, 115);
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(Saw("dialog:message " + std::string(dialog->GetDebugId().c_str())));
    // The dialog is gone before the press arrives, so the press reaches the scripts.
    EXPECT_EQ(Presses("done"), 1);
}

TEST_F(ButtonTest, SendToParentAddressesThePressToTheTopModalWindowsParent) {
    // A pushed level becomes a child of the level below it.
    auto* lower = new ProbeModal(&journal, "lower", TRect(0, 0, 500, 400));
    root->AddChild(lower, true);
    manager.PushModal(lower);
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 400, 300));
    manager.PushModal(dialog);
    ASSERT_EQ(dialog->GetParent(), lower);
    auto keys = std::make_shared<TStyleMap>();
    keys->Set("sendToParent", TStyleValue::Bool(true));
    // Both buttons sit in the top dialog and differ in the sendToParent key: the press of "up"
    // must go to lower, that of "here" to dialog itself.
    AddButton(dialog, "up", kButtonPush, TRect(10, 10, 60, 40), keys);
    AddButton(dialog, "here", kButtonPush, TRect(100, 10, 160, 40));
    Click(20, 20);
    Click(110, 20);
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(Saw("lower:message up"));
    EXPECT_FALSE(Saw("dialog:message up"));
    EXPECT_TRUE(Saw("dialog:message here"));
}

TEST_F(ButtonTest, ACommandThatRemovesTheButtonDropsThePress) {
    int runs = 0;
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 400, 300));
    root->AddChild(dialog, true);
    manager.PushModal(dialog);
    CountingButton* b = AddButton(dialog, "gone", kButtonPush, TRect(10, 10, 60, 40));
    // The command takes the button out of its dialog and hands it to the manager for destruction
    // while SendPress is still running. After that the test looks at the counter, the scripts and
    // the journal, but no longer at b.
    b->SetAction(new CountingAction(&runs, [this](TButton* button) {
        button->GetParent()->RemoveChild(button);
        manager.SafeDestroyWindow(button);
    }));
    manager.HandleEvent(Event(kEventLeftDown, 20, 20));
    // Called directly so that its result can be checked: it is true even though the press message
    // is dropped.
    EXPECT_TRUE(b->SendPress());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Presses("gone"), 0);
    EXPECT_FALSE(Saw("dialog:message gone"));
}

TEST_F(ButtonTest, ACommandThatClosesTheDialogLeavesTheButtonNormal) {
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 400, 300));
    root->AddChild(dialog, true);
    manager.PushModal(dialog);
    int runs = 0;
    CountingButton* b = AddButton(dialog, "quit", kButtonPush, TRect(10, 10, 60, 40));
    // An ordinary release inside leaves a button rolled over. Here the command pops the dialog in
    // the middle of the release, and the button must end up normal instead.
    b->SetAction(new CountingAction(&runs, [this](TButton*) { manager.DoPopModal("dialog"); }));
    manager.HandleEvent(Event(kEventLeftDown, 20, 20));
    manager.HandleEvent(Event(kEventLeftUp, 20, 20));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(b->GetState(), kButtonNormal);
}

TEST_F(ButtonTest, EnterPressesTheDefaultButtonThroughTheModalWindow) {
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 400, 300));
    root->AddChild(dialog, true);
    manager.PushModal(dialog);
    auto keys = std::make_shared<TStyleMap>();
    // Marks the button that the modal window presses on Enter. No mouse event is sent in this
    // test.
    keys->Set("default", TStyleValue::Bool(true));
    int runs = 0;
    CountingButton* b = AddButton(dialog, "yes", kButtonPush, TRect(10, 10, 60, 40), keys);
    b->SetAction(new CountingAction(&runs));
    manager.HandleEvent(Event(kEventChar, 0, 0, kKeyEnter));
    // The key runs the action and posts the message as a click does, but it does not go through
    // the click sound.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(b->clicks, 0) << "a press plays no sound";
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(Saw("dialog:message yes"));
}

} // namespace

// ---- the window class "Button" in layouts ---------------------------------------------

namespace {

using scripttest::WindowScriptTest;

class ButtonScriptTest : public WindowScriptTest {
protected:
    // The base comes first, since the lines after it use the script and the manager that it
    // provides.
    void SetUp() override {
        WindowScriptTest::SetUp();
        // The engine's own buttons, as the default services know them.
        script->SetServices(nullptr);
        manager->SetButtons(TButton::GetUiButtons());
        // The main script waits in an endless loop and counts button presses in a global. That
        // global is nil until the first press, hence the "or 0".
        StartMain(R"(return function()
            while true do
              local message = WaitForMessage()
              if message.type == kButtonPress then presses = (presses or 0) + 1 end
            end
          end)");
    }
    void TearDown() override {
        // The kit's own services go back in before the base is torn down, undoing the change made
        // in SetUp.
        script->SetServices(&services);
        WindowScriptTest::TearDown();
    }

    void Click(int x, int y) {
        manager->HandleEvent(ZB50::uitest::Event(kEventLeftDown, x, y));
        manager->HandleEvent(ZB50::uitest::Event(kEventLeftUp, x, y));
        // The release only queues the press. Frame lets the main script take it, so a test can
        // read the presses count straight after a click.
        Frame();
    }
};

TEST_F(ButtonScriptTest, AClickRunsTheCommandOnceAndTheNameReachesItAsAValue) {
    // A name that would close a long string and run code if it were pasted
    // into Lua source.
    const std::string name = "go]]; hacked = true; --";
    AddScript("scripts/layout.lua", R"(
        MakeDialog {
          Button { name = buttonName, x = 10, y = 10, w = 80, h = 30,
                   command = function() runs = (runs or 0) + 1; who = GetButtonName() end },
          Button { name = "plain", x = 100, y = 10, w = 80, h = 30 },
        })");
    // Must come before RunScriptFile, as the layout reads buttonName while it builds the button.
    script->SetGlobalString("buttonName", name.c_str());
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    auto* button = KindCast<TButton>(root->FindChild(name.c_str(), kAnyDepth));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->GetAction(), nullptr);

    Click(20, 20);
    // The command asks for the name while it runs and must get it back unchanged. An empty
    // "hacked" shows that no part of the name was run as Lua source.
    EXPECT_EQ(G("runs"), "1");
    EXPECT_EQ(G("who"), name);
    EXPECT_EQ(G("hacked"), "");
    EXPECT_EQ(G("presses"), "1");
    // This button has no command, so its click raises presses to 2 while runs stays at 1.
    Click(110, 20);
    EXPECT_EQ(G("runs"), "1");
    EXPECT_EQ(G("presses"), "2");
}

TEST_F(ButtonScriptTest, TogglesAndCommandsThroughTheWindowApi) {
    // Type 1 is a toggle and type 2 a radio button. BeginGroup starts the group that r1 and r2
    // share; without a group start, clicking one would not switch the other off.
    AddScript("scripts/layout.lua", R"(
        MakeDialog {
          Button { name = "sound", type = 1, on = true, x = 10, y = 10, w = 40, h = 40 },
          BeginGroup(),
          Button { name = "r1", type = 2, x = 60, y = 10, w = 40, h = 40 },
          Button { name = "r2", type = 2, x = 110, y = 10, w = 40, h = 40 },
        })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    EXPECT_EQ(Run("return GetButtonToggleState('sound')"), "true");
    Click(20, 20);
    EXPECT_EQ(Run("return GetButtonToggleState('sound')"), "false");
    Run("SetButtonToggleState('r1', true)");
    // x = 120 lies in r2, which covers 110 to 150, so r2 goes on and r1 goes off. The two answers
    // are joined into one string, hence "falsetrue".
    Click(120, 20);
    EXPECT_EQ(Run("return tostring(GetButtonToggleState('r1')) .. tostring(GetButtonToggleState('r2'))"),
              "falsetrue");
    // Gives r1 a command after it was built without one; the click at x = 70 then has to run it.
    Run("SetCommand('r1', function() viaSetCommand = true end)");
    Click(70, 20);
    EXPECT_EQ(G("viaSetCommand"), "true");
}

// A button's label is the text window named "label" anywhere below it.
TEST_F(ButtonScriptTest, TheLabelIsTheTextWindowNamedLabelBelowTheButton) {
    // The text sits in a plain window inside the button, so a search of the button's direct
    // children alone would miss it. The button "bare" has no text window at all.
    AddScript("scripts/layout.lua", R"(
        MakeDialog {
          Button { name = "ok", x = 10, y = 10, w = 80, h = 30,
                   Window { name = "frame", x = 0, y = 0, w = 80, h = 30,
                            Text { name = "label", x = 0, y = 0, w = 80, h = 30, label = "OK" } } },
          Button { name = "bare", x = 100, y = 10, w = 80, h = 30 },
        })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    TWindow* ok = root->FindChild("ok", kAnyDepth);
    TWindow* bare = root->FindChild("bare", kAnyDepth);
    ASSERT_NE(KindCast<TButton>(ok), nullptr);
    ASSERT_NE(KindCast<TButton>(bare), nullptr);
    EXPECT_STREQ(TButton::GetLabel(ok).c_str(), "OK");
    TButton::SetLabel(ok, "Fine");
    // C++ and Lua work on the same text window, so a label set by one side is read back by the
    // other.
    EXPECT_EQ(Run("return GetLabel('ok')"), "Fine");
    Run("SetLabel('ok', 'Again')");
    EXPECT_STREQ(TButton::GetLabel(ok).c_str(), "Again");
    // Without a label: empty, and setting changes nothing.
    TButton::SetLabel(bare, "ignored");
    EXPECT_TRUE(TButton::GetLabel(bare).IsEmpty());
    EXPECT_EQ(Run("return GetLabel('bare')"), "");
}

TEST_F(ButtonScriptTest, ACloseButtonLeavesItsNameInTheReturnValue) {
    // The name holds a quote and a closing ]], either of which would end a Lua string early if the
    // name were pasted into source. It must arrive in gReturnValue unchanged.
    AddScript("scripts/layout.lua", R"(
        MakeDialog { Button { name = "it's ]] done", close = true, x = 10, y = 10, w = 40, h = 40 } })");
    auto* dialog = new TModalWindow();
    dialog->SetName("dialog");
    dialog->SetSize(300, 200);
    root->AddChild(dialog, true);
    manager->PushModal(dialog);
    ASSERT_TRUE(manager->RunScriptFile(dialog, "scripts/layout.lua"));
    Click(20, 20);
    EXPECT_EQ(G("gReturnValue"), "it's ]] done");
    EXPECT_EQ(manager->GetTopModal(), root) << "the dialog closed";
    // The main script still receives the press although the dialog that held the button has
    // closed.
    EXPECT_EQ(G("presses"), "1");
}

} // namespace

// ---- on the OpenGL device -------------------------------------------------------------

namespace {

// Image windows for the test: draw their texture at their top left.
class ShotImage : public TWindow {
public:
    std::shared_ptr<TTexture> texture;
    float scale = 1.0f;
    // Each window draws in a 2D block of its own, set up for its viewport.
    void Draw() override {
        TRenderer* renderer = TRenderer::GetInstance();
        // A null texture returns before Begin2d is called, and a failed Begin2d returns without
        // End2d, so the two calls stay paired.
        if (texture == nullptr || !renderer->Begin2d()) return;
        // The position is the middle of the window. As SetTexture sizes the window to the scaled
        // texture, the sprite fills it.
        texture->DrawSprite(static_cast<float>(GetWidth()) / 2.0f, static_cast<float>(GetHeight()) / 2.0f,
                            1.0f, scale, 0.0f, 0);
        renderer->End2d();
    }
};

class ShotImages : public TImageWindows {
public:
    TWindow* CreateImage() override { return new ShotImage(); }
    // The window must come from CreateImage, since the cast is unchecked. Sizes are rounded to the
    // nearest pixel: a width of 15 at scale 0.5 is 7.5, and adding 0.5 gives 8. A null texture
    // empties the image but keeps its old size.
    void SetTexture(TWindow* image, const std::shared_ptr<TTexture>& texture, float scale) override {
        auto* shot = static_cast<ShotImage*>(image);
        shot->texture = texture;
        shot->scale = scale;
        if (texture != nullptr)
            image->SetSize(static_cast<int32_t>(static_cast<float>(texture->GetWidth()) * scale + 0.5f),
                           static_cast<int32_t>(static_cast<float>(texture->GetHeight()) * scale + 0.5f));
    }
    // Draw uses neither flags nor rotation, so both requests are dropped.
    void SetDrawFlags(TWindow*, uint32_t) override {}
    void SetRotate(TWindow*, bool) override {}
};

constexpr int kShotW = 320;
constexpr int kShotH = 120;
// The colours all differ, so one pixel tells which image was drawn there. Their alpha is FF
// because Pixel forces that value on what it reads.
constexpr uint32_t kOff = 0xFF203080;
constexpr uint32_t kOn = 0xFF20C040;
constexpr uint32_t kRoll = 0xFFE0E060;
constexpr uint32_t kRailEnd = 0xFFC02020;
constexpr uint32_t kRailMid = 0xFF808080;
constexpr uint32_t kThumb = 0xFFF0F0F0;
constexpr uint32_t kBackground = 0xFF000000;

class WidgetPixelTest : public ZB50::testing::TextureFiles<ZB50::testing::RendererTestBase> {
protected:
    // Builds from the bottom up: the context, the device made on it, the renderer on the device,
    // then textures and windows. Without a context the device stays null, and the test is skipped
    // before anything that needs it is set up.
    void SetUp() override {
        std::string error;
        context = port::gfx::gl::OffscreenContext::Create(kShotW, kShotH, error);
        if (context != nullptr) device = port::gfx::gl::CreateDevice(error);
        if (device == nullptr) GTEST_SKIP() << "no OpenGL context: " << error;
        ASSERT_EQ(device->Reset({kShotW, kShotH}), port::gfx::result::kOk);
        StartRenderer(device, kShotW, kShotH);
        TextureFiles::SetUp();
        TImageWindows::Install(&images);
        manager = std::make_unique<TWindowManager>();
        manager->SetPlatform(&platform);
        manager->SetRenderer(&uiRenderer);
        manager->SetButtons(TButton::GetUiButtons());
        root = new TScreen();
        manager->SetRootWindow(root);
    }
    void TearDown() override {
        // Windows hold textures: they go before the asset manager and the device.
        manager.reset();
        TImageWindows::Install(nullptr);
        // A null device means that SetUp skipped the test before TextureFiles::SetUp ran, so the
        // matching TearDown must not run either.
        if (device != nullptr) TextureFiles::TearDown();
        // The device is released before the context it was created on.
        device.reset();
        context.reset();
    }

    static std::shared_ptr<TStyleMap> Style(const char* name, int x, int y) {
        auto keys = std::make_shared<TStyleMap>();
        keys->Set("name", TStyleValue::String(name));
        keys->Set("x", TStyleValue::Number(x));
        keys->Set("y", TStyleValue::Number(y));
        return keys;
    }
    static std::shared_ptr<TStyleMap> Images(std::initializer_list<const char*> names) {
        auto table = std::make_shared<TStyleMap>();
        // Indexes start at 1, as in a Lua table, so entry i holds the image for state layer i - 1.
        int i = 1;
        for (const char* n : names)
            table->SetAt(i++, TStyleValue::String(n));
        return table;
    }
    // Keeps the same order as AddButton: into the tree, then Init, then PostChildrenInit. The
    // window belongs to the tree under root, so the caller must not delete the result.
    template <class T> T* Add(const std::shared_ptr<TStyleMap>& keys) {
        auto* w = new T();
        root->AddChild(w, true);
        TWindowStyle style(keys);
        w->Init(&style);
        w->PostChildrenInit(&style);
        return w;
    }

    // Clearing to kBackground first gives a known colour wherever no widget draws. The back buffer
    // is read after EndDraw, when the frame is complete.
    port::gfx::Image Shoot() {
        EXPECT_TRUE(renderer->BeginDraw());
        device->Clear(port::gfx::clear::kTarget, kBackground, 1, 0);
        manager->DrawModalStack();
        renderer->EndDraw();
        std::shared_ptr<port::gfx::Surface> back;
        device->GetBackBuffer(back);
        port::gfx::Image image;
        device->ReadRenderTarget(back, image);
        return image;
    }
    // Pixels lie row by row: 40, 25 in an image 320 wide is index 25 * 320 + 40 = 8040. Alpha is
    // forced to FF, so whatever the device left there plays no part. There is no range check, so x
    // and y must lie inside the image.
    static uint32_t Pixel(const port::gfx::Image& image, int x, int y) {
        return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                            static_cast<std::size_t>(x)] |
               0xFF000000u;
    }

    std::unique_ptr<port::gfx::gl::OffscreenContext> context;
    std::shared_ptr<port::gfx::Device> device;
    ShotImages images;
    ZB50::uitest::FakePlatform platform;
    TUiRendererAdapter uiRenderer;
    std::unique_ptr<TWindowManager> manager;
    TScreen* root = nullptr;
};

TEST_F(WidgetPixelTest, ButtonsAndASliderOnScreen) {
    // The inner function copies c, because the parameter is gone once solid has returned.
    auto solid = [](uint32_t c) { return [c](int, int) { return c; }; };
    // "" names are files in the working folder.
    WritePng("off.png", 64, 32, false, solid(kOff));
    WritePng("on.png", 64, 32, false, solid(kOn));
    WritePng("roll.png", 64, 32, false, solid(kRoll));
    WritePng("railend.png", 12, 8, false, solid(kRailEnd));
    WritePng("railmid.png", 12, 8, false, solid(kRailMid));
    WritePng("thumb.png", 16, 20, false, solid(kThumb));

    auto pushKeys = Style("push", 10, 10);
    pushKeys->Set("graphics", TStyleValue::Table(Images({"off.png", "on.png", "roll.png"})));
    auto* push = Add<TButton>(pushKeys);
    auto toggleKeys = Style("toggle", 90, 10);
    toggleKeys->Set("type", TStyleValue::Number(kButtonToggle));
    // A toggle takes a fourth image, for rolled over while on, where the push button above has
    // three.
    toggleKeys->Set("graphics", TStyleValue::Table(Images({"off.png", "on.png", "roll.png", "roll.png"})));
    auto* toggle = Add<TButton>(toggleKeys);
    auto sliderKeys = Style("slider", 10, 70);
    sliderKeys->Set("w", TStyleValue::Number(200));
    sliderKeys->Set("h", TStyleValue::Number(20));
    sliderKeys->Set("railtop", TStyleValue::String("railend.png"));
    sliderKeys->Set("railmid", TStyleValue::String("railmid.png"));
    sliderKeys->Set("railbot", TStyleValue::String("railend.png"));
    sliderKeys->Set("sliderimage", TStyleValue::String("thumb.png"));
    sliderKeys->Set("value", TStyleValue::Number(0.5));
    auto* slider = Add<TSlider>(sliderKeys);

    EXPECT_EQ(push->GetWidth(), 64) << "sized to its state images";
    EXPECT_EQ(push->GetHeight(), 32);
    EXPECT_EQ(slider->GetHeight(), 20) << "as thick as the thumb";
    // The slider is 200 wide and the thumb 16, which leaves 184 to travel. Half of that is 92,
    // measured from the slider's left edge.
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 92);

    // Switch the toggle on, then drag the thumb to the end.
    manager->HandleEvent(ZB50::uitest::Event(kEventLeftDown, 100, 20));
    manager->HandleEvent(ZB50::uitest::Event(kEventLeftUp, 100, 20));
    // Moves the mouse off the toggle. While rolled over it would show its fourth image, in kRoll,
    // and the check for kOn below would fail.
    manager->HandleEvent(ZB50::uitest::Event(kEventMove, 300, 300));
    EXPECT_TRUE(toggle->IsOn());
    // On screen the thumb covers 10 + 92 = 102 to 118, so x = 110 grabs its middle. The drag then
    // goes far past the slider's end, and the value must stop at 1.
    manager->HandleEvent(ZB50::uitest::Event(kEventLeftDown, 110, 80));
    manager->HandleEvent(ZB50::uitest::Event(kEventMove, 400, 80));
    manager->HandleEvent(ZB50::uitest::Event(kEventLeftUp, 400, 80));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);

    port::gfx::Image shot = Shoot();
    ASSERT_EQ(shot.width, kShotW);
    // The file is left in the temporary folder for a person to look at; the colour checks below
    // read shot itself.
    const std::string path = (std::filesystem::temp_directory_path() / "zb_buttons_and_slider.png").string();
    std::string error;
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());

    EXPECT_EQ(Pixel(shot, 40, 25), kOff) << "the push button at rest";
    EXPECT_EQ(Pixel(shot, 120, 25), kOn) << "the toggle switched on";
    // The cap is 12 wide and covers x from 10 to 22, so x = 60 is past it. The rail is 8 thick in
    // a slider 20 high, which puts it 6 below the top, from y = 76 to 84: y = 80 hits it and y =
    // 73 does not.
    EXPECT_EQ(Pixel(shot, 14, 80), kRailEnd) << "the rail's start cap";
    EXPECT_EQ(Pixel(shot, 60, 80), kRailMid) << "the rail's middle";
    EXPECT_EQ(Pixel(shot, 60, 73), kBackground) << "the rail is centred across";
    // At value 1 the thumb starts at 10 + 184 = 194 and ends at 210, so x = 200 lies on it.
    EXPECT_EQ(Pixel(shot, 200, 80), kThumb) << "the thumb at the far end";
    EXPECT_EQ(Pixel(shot, 100, 80), kRailMid) << "no thumb left in the middle";
}

TEST_F(WidgetPixelTest, AMaskTextureLimitsWhereAButtonIsHit) {
    // The left half bright, the right half at the darkness limit.
    WritePng("mask.png", 8, 4, false, [](int x, int) { return x < 4 ? 0xFFFFFFFFu : 0xFF131313u; });
    auto keys = Style("masked", 0, 0);
    keys->Set("w", TStyleValue::Number(4)); // narrower than its mask
    keys->Set("h", TStyleValue::Number(4));
    keys->Set("mask", TStyleValue::String("mask.png"));
    auto* b = Add<TButton>(keys);
    ASSERT_TRUE(b->HasMask());
    // The mask is 8 wide and the button 4, so x = 1 maps to column 2, which is bright, and x = 3
    // to column 6, which is dark.
    EXPECT_TRUE(b->HitTest(TPoint(1, 1)));
    EXPECT_FALSE(b->HitTest(TPoint(3, 1)));

    auto missing = Style("nomask", 10, 0);
    missing->Set("mask", TStyleValue::String("absent.png"));
    auto* plain = Add<TButton>(missing);
    // A mask that cannot be loaded leaves the button without one, and such a button is hit over
    // its whole rectangle, as noMask shows in MaskHitTest. The failure is reported in the log.
    EXPECT_FALSE(plain->HasMask());
    EXPECT_NE(LogText().find("mask absent.png not loaded"), std::string::npos);
}

} // namespace
