// The text edit: typing, editing keys, limits, password, ignore list, paste,
// Tab order, the blinking cursor and escaping of player input.

#include "engine/platform/clock.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/platformevent.h"
#include "engine/ui/styletable.h"
#include "engine/ui/textedit.h"
#include "engine/ui/windowstyle.h"
#include "port/os/keymap.h"
#include "port/os/windowevent.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/showntext.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

class ClipboardPlatform : public uitest::FakePlatform {
public:
    std::string clipboard;
    TString ClipboardToString() override { return TString(clipboard.c_str()); }
};

// Records the edit commands it is asked about.
class RecordingEdit : public TTextEdit {
public:
    std::vector<int> kinds;
    // Notes the command before the base class handles it, so kinds keeps the order of asking: a
    // refused insert shows as kEditInsert followed by kEditRefused.
    bool OnCommand(int kind, int character) override {
        kinds.push_back(kind);
        return TTextEdit::OnCommand(kind, character);
    }
    bool Asked(int kind) const {
        for (int k : kinds)
            if (k == kind) return true;
        return false;
    }
};

class TextEditTest : public uitest::UiFixture {
protected:
    TextEditTest() {
        manager.SetPlatform(&clip);
        // Time stands still unless a test advances now, which makes the blinking repeatable.
        SetEngineTimerSource([this] { return now; });
    }
    // The timer source captures this fixture, so it has to be taken out before the fixture is
    // gone.
    ~TextEditTest() override { SetEngineTimerSource(nullptr); }

    // Sets name and size even if the map already has them. No field gets a position of its own
    // here, so the tests reach them by direct calls or through the focus, not by clicks.
    RecordingEdit* AddEdit(const char* name, std::shared_ptr<TStyleMap> map = nullptr) {
        if (!map) map = std::make_shared<TStyleMap>();
        map->Set("name", TStyleValue::String(name));
        map->Set("w", TStyleValue::Number(300));
        map->Set("h", TStyleValue::Number(30));
        auto* edit = new RecordingEdit();
        root->AddChild(edit, true);
        TWindowStyle style(map);
        edit->Init(&style);
        return edit;
    }

    static std::shared_ptr<TStyleMap> With(const char* key, TStyleValue value) {
        auto map = std::make_shared<TStyleMap>();
        map->Set(key, value);
        return map;
    }

    // Sends one byte per call, so it suits ASCII only; a character of several bytes must go to
    // OnChar whole. The results are dropped, so a refusal goes unnoticed here.
    static void Type(TTextEdit* edit, const std::string& text) {
        for (char c : text)
            edit->OnChar(TString(std::string(1, c).c_str()));
    }

    // The markup handed to the layout, with its escapes, stars or cursor tag, as against the plain
    // text from GetLabel.
    static std::string Shown(TTextEdit* edit) { return edit->GetGraphic()->GetText().c_str(); }

    std::size_t Queued() const { return manager.GetQueuedMessageCount(); }

    // Cuts a key code down to its low eight bits, the form passed to OnKeyDown; a code of -1 would
    // become 255.
    static uint8_t Key(int code) { return static_cast<uint8_t>(static_cast<int8_t>(code)); }

    uint32_t now = 1000;
    ClipboardPlatform clip;
};

TEST_F(TextEditTest, TheLengthLimitRefusesTheEleventhCharacter) {
    RecordingEdit* edit = AddEdit("name");
    // No length is set, so the default of ten applies, and each accepted character posts one
    // message.
    Type(edit, "abcdefghij");
    EXPECT_STREQ(edit->GetLabel().c_str(), "abcdefghij");
    EXPECT_EQ(Queued(), 10u);
    edit->kinds.clear();
    EXPECT_FALSE(edit->OnChar("k"));
    EXPECT_STREQ(edit->GetLabel().c_str(), "abcdefghij");
    EXPECT_EQ(edit->kinds, (std::vector<int>{kEditInsert, kEditRefused}));
    EXPECT_EQ(Queued(), 10u);
    manager.DispatchQueuedMessages();
    ASSERT_FALSE(script.messages.empty());
    EXPECT_EQ(script.messages.back(), "name");
    EXPECT_EQ(script.types.back(), kTextEditChanged);
}

TEST_F(TextEditTest, IgnoredCharactersChangeNothingButStillPost) {
    // The string is a set of single characters, not a word: each one is ignored on its own.
    RecordingEdit* edit = AddEdit("e", With("ignore", TStyleValue::String("<x")));
    EXPECT_TRUE(edit->OnChar("<"));
    EXPECT_TRUE(edit->OnChar("x"));
    EXPECT_STREQ(edit->GetLabel().c_str(), "");
    EXPECT_EQ(Queued(), 2u);
}

TEST_F(TextEditTest, PasswordShowsStarsAndKeepsTheText) {
    RecordingEdit* edit = AddEdit("pw", With("password", TStyleValue::Bool(true)));
    Type(edit, "abc");
    EXPECT_EQ(Shown(edit), "***");
    EXPECT_STREQ(edit->GetLabel().c_str(), "abc");
    // Password fields take characters beyond ASCII even without utf8.
    edit->SetUtf8(false);
    EXPECT_TRUE(edit->OnChar("\xC3\xA9"));
    // One star per character, not per byte: three letters and one two-byte character give four.
    EXPECT_EQ(Shown(edit), "****");
}

TEST_F(TextEditTest, CharactersBeyondAsciiNeedUtf8) {
    RecordingEdit* edit = AddEdit("e", With("utf8", TStyleValue::Bool(false)));
    EXPECT_FALSE(edit->OnChar("\xC3\xA9"));
    edit->SetUtf8(true);
    EXPECT_TRUE(edit->OnChar("\xC3\xA9"));
    EXPECT_STREQ(edit->GetLabel().c_str(), "\xC3\xA9");
}

TEST_F(TextEditTest, EditingKeysMoveTheCursorAndDelete) {
    RecordingEdit* edit = AddEdit("e");
    edit->SetLabel("abcd");
    EXPECT_EQ(edit->GetCursor(), 4);
    // From the end at 4, two steps left reach 2. Backspace takes the b before the cursor and
    // leaves it at 1; Delete takes the c after it without moving; the X goes in at 1 and moves the
    // cursor to 2.
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyLeft), 0));
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyLeft), 0));
    EXPECT_TRUE(edit->OnChar("\b"));
    EXPECT_STREQ(edit->GetLabel().c_str(), "acd");
    EXPECT_EQ(edit->GetCursor(), 1);
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyDelete), 0));
    EXPECT_STREQ(edit->GetLabel().c_str(), "ad");
    Type(edit, "X");
    EXPECT_STREQ(edit->GetLabel().c_str(), "aXd");

    // At the ends the keys change nothing and raise the refusal notice.
    edit->kinds.clear();
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyRight), 0));
    // The press before went from 2 to 3, the end. This one and the Delete find nothing to act on,
    // yet both keys count as handled.
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyRight), 0));
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyDelete), 0));
    EXPECT_STREQ(edit->GetLabel().c_str(), "aXd");
    EXPECT_TRUE(edit->Asked(kEditRefused));
    // Five presses from 3: the last two find the cursor at 0 already and must not take it below.
    for (int i = 0; i < 5; ++i)
        edit->OnKeyDown(Key(kKeyLeft), 0);
    EXPECT_EQ(edit->GetCursor(), 0);
    edit->kinds.clear();
    // Unlike the arrow keys at an end, Backspace at the start returns false.
    EXPECT_FALSE(edit->OnChar("\b"));
    EXPECT_STREQ(edit->GetLabel().c_str(), "aXd");
    EXPECT_EQ(edit->kinds, (std::vector<int>{kEditRefused}));

    // Enter and Escape are refused by default; letter keys stop here unless a modifier is held.
    EXPECT_FALSE(edit->OnChar("\r"));
    EXPECT_FALSE(edit->OnChar("\x1b"));
    EXPECT_TRUE(edit->OnKeyDown('A', 0));
    EXPECT_FALSE(edit->OnKeyDown('A', kModAlt));
    EXPECT_FALSE(edit->OnKeyDown('a', 0)); // above 'Z'
}

TEST_F(TextEditTest, TabCyclesThroughShownFields) {
    RecordingEdit* first = AddEdit("first");
    RecordingEdit* second = AddEdit("second");
    RecordingEdit* third = AddEdit("third");
    ASSERT_EQ(first->GetGroup(), second->GetGroup());
    ASSERT_EQ(first->GetGroup(), third->GetGroup());
    manager.SetFocus(first);
    // False doesn't mean that nothing happened: the focus has moved on.
    EXPECT_FALSE(first->OnChar("\t"));
    EXPECT_EQ(manager.GetFocus(), second);
    second->SetFlags(second->GetFlags() & ~kWindowVisible);
    // Sent to first again although second has the focus: the search starts at the field that gets
    // the Tab. It passes over the hidden second and takes third; from third it wraps round to
    // first.
    first->OnChar("\t");
    EXPECT_EQ(manager.GetFocus(), third);
    third->OnChar("\t");
    EXPECT_EQ(manager.GetFocus(), first);
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(TextEditTest, PasteReplacesTheTextCutToTheLimit) {
    RecordingEdit* edit = AddEdit("e", With("ignore", TStyleValue::String("#")));
    Type(edit, "old");
    // The first ten characters are 0, 1, #, 2, the tab and 3 to 7; without the # and the tab eight
    // remain. Filtering before the cut would have kept 8 and 9 as well.
    clip.clipboard = "01#2\t3456789ABCDEF";
    EXPECT_TRUE(edit->OnKeyDown('V', kModCtrl));
    // Cut to ten first, then the ignored and control characters go.
    EXPECT_STREQ(edit->GetLabel().c_str(), "01234567");
    EXPECT_EQ(edit->GetCursor(), 8);

    clip.clipboard = "new";
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyPaste), 0));
    EXPECT_STREQ(edit->GetLabel().c_str(), "new");

    // Nothing to paste: nothing changes.
    clip.clipboard = "";
    EXPECT_FALSE(edit->OnKeyDown('V', kModCtrl));
    edit->SetUtf8(false);
    clip.clipboard = "caf\xC3\xA9";
    // Without utf8 one character beyond ASCII refuses the whole paste; not even its first three
    // letters get in.
    edit->OnKeyDown(Key(kKeyPaste), 0);
    EXPECT_STREQ(edit->GetLabel().c_str(), "new");
}

// Each key that types a control character, delivered as the platform sends
// it (the key, then its character), puts none into the text: Ctrl+Backspace
// types 127 and Ctrl with a letter 1 to 26, which no one sees in a saved name.
// Ctrl+H types Backspace's own character and erases, as Backspace does.
TEST_F(TextEditTest, ControlKeysTypeNothingIntoTheText) {
    struct Case {
        std::string name;
        int virtualKey;
        unsigned modifiers;
    };
    std::vector<Case> cases = {
        {"Ctrl+Backspace", port::os::kVkBack, port::os::kModCtrl},
        {"Escape", port::os::kVkEscape, 0},
        {"Tab", port::os::kVkTab, 0},
        {"Ctrl+Enter", port::os::kVkReturn, port::os::kModCtrl},
        {"Ctrl+Shift+Backspace", port::os::kVkBack, port::os::kModCtrl | port::os::kModShift},
    };
    // Ctrl+V is among these. The clipboard is still empty at this point, so a paste has nothing to
    // put into the text.
    for (int letter = 0; letter < 26; ++letter)
        cases.push_back(
            {std::string("Ctrl+") + char('A' + letter), port::os::kVkA + letter, port::os::kModCtrl});
    RecordingEdit* edit = AddEdit("name");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int character = port::os::ControlCharacter(c.virtualKey, c.modifiers);
        ASSERT_NE(character, 0);
        // Starts each case with the same text and the cursor at its end, so an erasing Backspace
        // takes the b.
        edit->SetLabel("ab");
        edit->kinds.clear();
        const int modifiers = static_cast<int>(c.modifiers); // the engine's bits are the platform's
        manager.SetFocus(edit);                              // Tab moves it on
        manager.HandleEvent(uitest::Event(kEventKeyDown, 0, 0, TranslateKeyCode(c.virtualKey), modifiers));
        manager.HandleEvent(uitest::Event(kEventChar, 0, 0, character, modifiers));
        EXPECT_STREQ(edit->GetLabel().c_str(), character == kKeyBackspace ? "a" : "ab");
        // Kept out before the insert is asked for, not by a font without its glyph.
        EXPECT_FALSE(edit->Asked(kEditInsert));
    }
    // Nor does a pasted one.
    clip.clipboard = {'a', '\x7f', 'b', '\x01'};
    // The clipboard is spelled out character by character because in a string literal the b after
    // \x7f would be read as part of the escape.
    EXPECT_TRUE(edit->OnKeyDown(Key(kKeyPaste), 0));
    EXPECT_STREQ(edit->GetLabel().c_str(), "ab");
}

TEST_F(TextEditTest, PlayerInputNeverBecomesMarkup) {
    // Raised from the default of ten, because the text pasted below has 17 characters.
    RecordingEdit* edit = AddEdit("e", With("length", TStyleValue::Number(40)));
    Type(edit, "<b>a\\%1%");
    EXPECT_STREQ(edit->GetLabel().c_str(), "<b>a\\%1%");
    // The two angle brackets, the backslash and both percent signs each get a backslash in front,
    // so the eight typed characters become 13.
    EXPECT_EQ(Shown(edit), "\\<b\\>a\\\\\\%1\\%");
    EXPECT_EQ(test::ShownText(*edit), "<b>a\\%1%");
    // Used again after the paste and after SetLabel, so the edit has to keep the same graphic when
    // its text changes.
    const TTextGraphic* g = edit->GetGraphic();
    ASSERT_EQ(g->GetLineCount(), 1);
    for (const TTextRun& run : g->GetLine(0).runs)
        EXPECT_FALSE(run.bold);

    clip.clipboard = "<font size=\"90\">x";
    edit->OnKeyDown(Key(kKeyPaste), 0);
    EXPECT_STREQ(edit->GetLabel().c_str(), "<font size=\"90\">x");
    ASSERT_EQ(g->GetLineCount(), 1);
    // A tag taken as markup would have asked for a size of 90 instead.
    EXPECT_EQ(g->GetLine(0).height, kTextDefaultSize);

    // A label set by a script is player-facing text too.
    edit->SetLabel("</center><br>");
    EXPECT_EQ(g->GetLineCount(), 1);
}

TEST_F(TextEditTest, TheCursorBlinksOnlyInTheFocusField) {
    RecordingEdit* edit = AddEdit("e");
    RecordingEdit* other = AddEdit("other");
    edit->SetLabel("ab");
    // The cursor goes from 2 to 1, between the two letters, which is where its tag must appear
    // later.
    edit->OnKeyDown(Key(kKeyLeft), 0);
    now += 500; // shown half of the period
    edit->RefreshDisplay();
    EXPECT_EQ(Shown(edit), "ab");
    manager.SetFocus(edit);
    edit->RefreshDisplay();
    EXPECT_EQ(Shown(edit), "a<cursor>b");
    ASSERT_FALSE(edit->GetGraphic()->GetLine(0).runs.empty());
    // The edit's own cursor tag is laid out as a cursor; the same letters typed by a player would
    // be escaped and shown.
    EXPECT_TRUE(edit->GetGraphic()->GetLine(0).runs.front().cursor);
    now += 400; // hidden half
    // The clock is now at 1000 + 500 + 400 = 1900, and OnTimer brings the shown text up to date
    // without a RefreshDisplay call.
    EXPECT_TRUE(edit->OnTimer());
    EXPECT_EQ(Shown(edit), "ab");
    other->RefreshDisplay();
    EXPECT_EQ(Shown(other), "");
}

// ---- a layout script with injected input ----------------------------------------------------

using TextEditScriptTest = scripttest::WindowScriptTest;

TEST_F(TextEditScriptTest, ClicksAndKeysTypeIntoALayoutField) {
    script->SetServices(nullptr);
    AddScript("scripts/layout.lua", R"(MakeDialog {
        Text { name = "title", x = 0, y = 0, w = 400, h = 40,
               label = "<font face='fonts/default.mvec' size='30'>Big</font> and small" },
        TextEdit { name = "entry", x = 0, y = 50, w = 300, h = 30, length = 5 },
    })");
    Run("PushModal('dialog')");
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(manager->RunScriptFile(top, "scripts/layout.lua"));
    auto* title = KindCast<TText>(top->FindChild("title", kAnyDepth));
    auto* entry = KindCast<TTextEdit>(top->FindChild("entry", kAnyDepth));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(entry, nullptr);
    // Two sizes share the line, and the larger one, 30, sets its height.
    EXPECT_EQ(title->GetGraphic()->GetLine(0).height, 30);

    TRect box = entry->GetScreenRect();
    const int x = (box.left + box.right) / 2;
    const int y = (box.top + box.bottom) / 2;
    manager->HandleEvent(uitest::Event(kEventLeftDown, x, y));
    manager->HandleEvent(uitest::Event(kEventLeftUp, x, y));
    ASSERT_EQ(manager->GetFocus(), entry);
    // The click gave the field the focus, and the characters go there whatever their coordinates.
    // Eight are sent, and the limit of 5 keeps the first five.
    for (char c : std::string("a<b>\\xyz"))
        manager->HandleEvent(uitest::Event(kEventChar, 0, 0, static_cast<unsigned char>(c)));
    EXPECT_EQ(Run("return GetLabel('entry')"), "a<b>\\");
    // From the end at 5 the cursor goes to 4, so Backspace takes the closing bracket before it and
    // spares the backslash.
    manager->HandleEvent(uitest::Event(kEventKeyDown, 0, 0, kKeyLeft));
    manager->HandleEvent(uitest::Event(kEventChar, 0, 0, kKeyBackspace));
    EXPECT_EQ(Run("return GetLabel('entry')"), "a<b\\");
    manager->DispatchQueuedMessages();
    Frame(16);
    // The shown label escapes what the player typed.
    std::string shown = entry->GetGraphic()->GetText().c_str();
    // The cursor tag is 8 characters long. Typed text can't be mistaken for it, since its brackets
    // would be escaped.
    if (size_t at = shown.find("<cursor>"); at != std::string::npos) shown.erase(at, 8); // blink phase
    EXPECT_EQ(shown, "a\\<b\\\\");
    EXPECT_EQ(entry->GetGraphic()->GetLineCount(), 1);
    EXPECT_TRUE(manager->Draw());
}

} // namespace
} // namespace ZB50
