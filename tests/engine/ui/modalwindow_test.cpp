/*
 * Feeds keys, characters, clicks and messages to a modal dialog holding a field, an ok button and
 * a cancel button, and checks which window answers and in what order. The dialog, the field and
 * the buttons append to one shared journal, so an expected list is also an order of calls. Hot
 * keys come in through OnKeyDown, Enter and Escape through OnChar, and a message that no window
 * takes ends up at the script. The journal is cleared once the set-up is done.
 */
#include "engine/ui/modalwindow.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

// Modifiers are put in the order shift, ctrl, alt, and control becomes ctrl. A single letter ends
// up in upper case and a named key in lower case: shift-control-s turns into shift-ctrl-S, alt-F4
// into alt-f4. Two spellings of one key therefore compare equal.
TEST(HotKeyText, NormalizesToOneCanonicalForm) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        {"Shift-Ctrl-s", "shift-ctrl-S"},
        {"ctrl-shift-S", "shift-ctrl-S"},
        {"shift-control-s", "shift-ctrl-S"},
        {"alt-F4", "alt-f4"},
        {"@x", "@X"},
        {"@F4", "@f4"},
        {"control-S", "ctrl-S"},
        {"a", "A"},
        {"Escape", "escape"},
        {"@", "@"},
        {"ctrl-alt-Delete", "ctrl-alt-delete"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(NormalizeHotKey(c.text).c_str(), c.canonical) << c.text;
}

// A dialog with an ok (default) and a cancel button and a field.
class ModalTest : public UiFixture {
protected:
    ModalTest() {
        dialog = new ProbeModal(&journal, "dialog", TRect(100, 100, 500, 400));
        manager.PushModal(dialog);
        field = AddProbe(dialog, "field", TRect(10, 10, 200, 40), kWindowFocusable);
        okButton = new FakeButton(&journal, "ok", TRect(10, 300, 90, 330));
        dialog->AddChild(okButton, true);
        okButton->SetFlags(okButton->GetFlags() | kWindowDefaultButton);
        cancel = new FakeButton(&journal, "cancel", TRect(100, 300, 190, 330));
        dialog->AddChild(cancel, true);
        cancel->SetFlags(cancel->GetFlags() | kWindowCancelButton);
        journal.clear();
    }
    // Goes straight to the dialog, past the manager. The code is a key code, not a typed
    // character, so letters are given in upper case.
    bool Key(int code, int modifiers = 0) { return dialog->OnKeyDown(static_cast<uint8_t>(code), modifiers); }

    ProbeModal* dialog = nullptr;
    Probe* field = nullptr;
    FakeButton* okButton = nullptr;
    FakeButton* cancel = nullptr;
};

TEST_F(ModalTest, HotKeysMatchModifiersFirstThenAnyModifier) {
    // S with Ctrl presses ok. X with Ctrl finds ctrl-x before @x and presses ok too, while X with
    // Shift and Alt matches only @x and presses cancel, as does Alt+F4 through @F4.
    dialog->SetHotKey("control-S", "ok");
    dialog->SetHotKey("@x", "cancel");
    dialog->SetHotKey("ctrl-x", "ok");
    dialog->SetHotKey("@F4", "cancel");

    EXPECT_TRUE(Key('S', kModCtrl));
    EXPECT_FALSE(Key('S'));
    EXPECT_TRUE(Key('X', kModCtrl)); // the modifier-specific key wins
    EXPECT_TRUE(Key('X', kModShift | kModAlt));
    EXPECT_TRUE(Key(kKeyF1 + 3, kModAlt));
    EXPECT_EQ(journal, (Journal{"ok:action", "ok:action", "cancel:action", "cancel:action"}));
    EXPECT_TRUE(manager.GetSwallowNextChar());

    // An empty button name removes the hot key; ctrl-s finds the entry made as control-S because
    // both normalize to ctrl-S.
    dialog->SetHotKey("ctrl-s", "");
    EXPECT_FALSE(Key('S', kModCtrl));
}

TEST_F(ModalTest, HotKeyForAMissingButtonLogsAndStillSwallows) {
    LogCapture log;
    dialog->SetHotKey("F2", "nowhere");
    dialog->SetHotKey("F3", "field"); // not a button
    EXPECT_TRUE(Key(kKeyF1 + 1));
    EXPECT_TRUE(log.Contains("ERROR: Hot key button not found. Button:'nowhere'"));
    EXPECT_TRUE(manager.GetSwallowNextChar());
    EXPECT_TRUE(Key(kKeyF1 + 2));
    EXPECT_TRUE(log.Contains("Button:'field'"));
}

TEST_F(ModalTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
    EXPECT_TRUE(dialog->OnChar(TString(kKeyEnter)));
    EXPECT_TRUE(dialog->OnChar(TString(kKeyEscape)));
    EXPECT_FALSE(dialog->OnChar(TString('q')));
    EXPECT_EQ(journal, (Journal{"ok:press", "cancel:press"}));
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(ModalTest, EnterWithoutDefaultButtonSendsDefaultActionFromTheFocusWindow) {
    okButton->SetFlags(okButton->GetFlags() & ~kWindowVisible); // hidden buttons don't count
    manager.SetFocus(field);
    journal.clear();
    EXPECT_TRUE(dialog->OnChar(TString(kKeyEnter)));
    // The field, having the focus, hears the message first and then its parent; neither takes it,
    // so it reaches the script, all without dispatching the queue.
    EXPECT_EQ(journal, (Journal{"field:message ", "dialog:message "}));
    EXPECT_EQ(script.types, (std::vector<int32_t>{kDefaultAction}));

    // A press the button refuses also falls back to the message.
    buttons.pressAnswer = false;
    journal.clear();
    EXPECT_TRUE(dialog->OnChar(TString(kKeyEscape)));
    EXPECT_EQ(journal, (Journal{"cancel:press", "field:message ", "dialog:message "}));
}

TEST_F(ModalTest, OnlyWebLinksAreOpened) {
    struct Case {
        const char* name;
        const char* opened;
    };
    // A name starting with http= is handled even if its link is empty or refused, so OnMessage
    // returns true in each case. Only the http and https links reach the platform, the one in
    // capitals included.
    const Case cases[] = {
        {"http=http://example.org/a", "http://example.org/a"},
        {"http=HTTPS://example.org", "HTTPS://example.org"},
        {"http=", nullptr},
        {"http=file:///etc/passwd", nullptr},
        {"http=javascript:alert(1)", nullptr},
        {"http=mailto:someone@example.org", nullptr},
    };
    LogCapture log;
    for (const Case& c : cases) {
        platform.urls.clear();
        TMessage m(kButtonPress, c.name);
        EXPECT_TRUE(dialog->OnMessage(&m)) << c.name;
        EXPECT_EQ(platform.urls, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.name;
    }
    EXPECT_TRUE(log.Contains("Refusing to open 'file:///etc/passwd'"));
    TMessage other(kButtonPress, "xhttp=http://example.org");
    EXPECT_FALSE(dialog->OnMessage(&other));
}

TEST_F(ModalTest, DefaultFocusTakesTheFocusGivenToTheModalWindow) {
    dialog->SetDefaultFocus(field); // the dialog has the focus: it passes on
    EXPECT_EQ(manager.GetFocus(), field);
    manager.SetFocus(cancel);
    // The first click moves the focus from cancel to the field and is handled; at the second the
    // field already has it, so the click returns false.
    EXPECT_TRUE(dialog->OnMouseDown(TPoint(1, 1)));
    EXPECT_EQ(manager.GetFocus(), field);
    EXPECT_FALSE(dialog->OnMouseDown(TPoint(1, 1)));

    // Popping a level gives the focus back through the default focus.
    manager.PushModal(new ProbeModal(&journal, "over", TRect(0, 0, 10, 10)));
    manager.PopTopModal();
    EXPECT_EQ(manager.GetFocus(), field);
}

TEST_F(ModalTest, DefaultFocusWindowHearsMessagesTheChainLeftUntaken) {
    dialog->SetDefaultFocus(field);
    // The chain runs from the ok button to the dialog and does not pass the field, its sibling.
    // The field is asked afterwards: it takes mine, and theirs goes on to the script.
    field->onMessage = [](TMessage* m) { return m->GetName() == "mine"; };
    manager.SetFocus(okButton);
    manager.PostMessage(new TMessage(kGeneric, "mine"));
    manager.PostMessage(new TMessage(kGeneric, "theirs"));
    manager.DispatchQueuedMessages();
    EXPECT_EQ(script.messages, (std::vector<std::string>{"theirs"}));
}

TEST_F(ModalTest, ClockIsPausedUntilActivatedAndUnderAnotherLevel) {
    auto* clock = dynamic_cast<FakeClock*>(dialog->GetClock().get());
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->IsPaused());
    manager.PushModal(new ProbeModal(&journal, "over", TRect(0, 0, 10, 10)));
    EXPECT_TRUE(clock->IsPaused());
    // Never pushed, so its clock has not been started; the dialog's runs because the fixture
    // pushed it.
    TModalWindow fresh;
    EXPECT_TRUE(dynamic_cast<FakeClock*>(fresh.GetClock().get())->IsPaused());
}

} // namespace
} // namespace ZB50::uitest
