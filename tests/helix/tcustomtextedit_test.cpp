/*
 * Drives a text field made from a window script through typing, deleting, pasting and clicking,
 * and checks its label, its typing sounds and the window it enables. The fixture registers a
 * recording subclass under the script's TextEdit name, so the form builds fields that note sound
 * names in the fixture's vector. One field clears its initial label and controls the ok window;
 * the other has neither setting and serves as the contrast.
 */
#include "engine/platform/platformevent.h"
#include "engine/ui/windowstyle.h"
#include "helix/tcustomtextedit.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// Notes the typing sounds it would play.
class CountingEdit : public TCustomTextEdit {
public:
    // Static because the script creates the edits through a plain function pointer, which leaves
    // no way to hand each one the test's vector.
    static std::vector<std::string>* played;
    static TWindow* Create() { return new CountingEdit(); }

protected:
    void PlayTypingSound(const TString& name) override {
        if (played != nullptr) played->push_back(name.c_str());
    }
};
std::vector<std::string>* CountingEdit::played = nullptr;

class ClipboardPlatform : public uitest::FakePlatform {
public:
    std::string clipboard;
    // Lets a test choose what a paste will insert.
    TString ClipboardToString() override { return TString(clipboard.c_str()); }
};

class CustomTextEditTest : public scripttest::WindowScriptTest {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        CountingEdit::played = &played;
        // The class must be registered before the script runs, or the form's TextEdit entries
        // would not become CountingEdit objects.
        script->RegisterWindowClass("TextEdit", &CountingEdit::Create);
        AddScript("scripts/form.lua", R"(
            MakeDialog {
              Window { name = "ok", x = 0, y = 100, w = 80, h = 20 },
              TextEdit { name = "field", x = 0, y = 0, w = 300, h = 30, length = 3,
                         label = "Your name", clearinitial = true, enablewindow = "ok" },
              TextEdit { name = "plain", x = 0, y = 40, w = 300, h = 30, label = "kept" },
            })");
        ASSERT_TRUE(manager->RunScriptFile(root, "scripts/form.lua"));
        field = KindCast<TCustomTextEdit>(root->FindChild("field", kAnyDepth));
        plain = KindCast<TCustomTextEdit>(root->FindChild("plain", kAnyDepth));
        ok = root->FindChild("ok", kAnyDepth);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(ok, nullptr);
    }
    void TearDown() override {
        // The vector belongs to the fixture and dies with it, so the static pointer is cleared
        // before that.
        CountingEdit::played = nullptr;
        WindowScriptTest::TearDown();
    }

    bool OkShown() const { return (ok->GetFlags() & kWindowShownBits) == kWindowShownBits; }
    // Not simply the negation of OkShown: if just some of the mask's bits were set, both would be
    // false. The tests check both to rule out such a half-shown state.
    bool OkHidden() const { return (ok->GetFlags() & kWindowShownBits) == 0; }
    static void Type(TTextEdit* edit, const std::string& text) {
        for (char c : text)
            edit->OnChar(TString(std::string(1, c).c_str()));
    }
    // Keeps the low byte of the key code, so a negative code also fits the unsigned parameter: -1
    // becomes 255.
    static uint8_t Key(int code) { return static_cast<uint8_t>(static_cast<int8_t>(code)); }
    static std::string Label(TTextEdit* edit) { return edit->GetLabel().c_str(); }

    std::vector<std::string> played;
    TCustomTextEdit* field = nullptr;
    TCustomTextEdit* plain = nullptr;
    TWindow* ok = nullptr;
};

TEST_F(CustomTextEditTest, TheStyleKeysAndTheFirstKeyClearTheInitialLabel) {
    EXPECT_STREQ(field->GetClassName(), "TCustomTextEdit");
    EXPECT_TRUE(field->IsKindOf(TTextEdit::GetClassId()));
    EXPECT_FALSE(field->IsInitialCleared());
    EXPECT_STREQ(field->GetEnableWindowName().c_str(), "ok");
    // Without clearinitial there is nothing to clear, so the field counts as cleared from the
    // start and typing appends to its label.
    EXPECT_TRUE(plain->IsInitialCleared());
    // The field leaves the enable window alone until the first key.
    EXPECT_TRUE(OkShown());

    Type(field, "a");
    EXPECT_EQ(Label(field), "a");
    EXPECT_TRUE(field->IsInitialCleared());
    Type(plain, "b");
    EXPECT_EQ(Label(plain), "keptb");
}

TEST_F(CustomTextEditTest, TheEnableWindowFollowsTheLengthTheFieldWillHave) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* label;
        bool shown;
    };
    ClipboardPlatform clip;
    clip.clipboard = "xy";
    // The steps share one field and run in order, each starting from the label the previous one
    // left.
    const Step steps[] = {
        {"backspace first: only the initial label goes", [&] { field->OnChar("\b"); }, "", false},
        {"typing shows it", [&] { Type(field, "a"); }, "a", true},
        {"backspace of the last character hides it", [&] { field->OnChar("\b"); }, "", false},
        {"typing again", [&] { Type(field, "b"); }, "b", true},
        {"Delete of the last character hides it",
         [&] {
             // The caret stands after the typed b. Moving it left puts the b in front of Delete,
             // which removes the character after the caret.
             field->OnKeyDown(Key(kKeyLeft), 0);
             field->OnKeyDown(Key(kKeyDelete), 0);
         },
         "", false},
        {"paste shows it",
         [&] {
             // The clipboard platform is in place just for the paste; the fixture's platform goes
             // back before clip leaves scope.
             manager->SetPlatform(&clip);
             field->OnKeyDown('V', kModCtrl);
             manager->SetPlatform(&platform);
         },
         "xy", true},
        {"a backspace that leaves a character keeps it", [&] { field->OnChar("\b"); }, "x", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Label(field), s.label);
        EXPECT_EQ(OkShown(), s.shown);
        EXPECT_EQ(OkHidden(), !s.shown);
    }
}

TEST_F(CustomTextEditTest, EveryAcceptedCharacterPlaysOneTypingSound) {
    // The field's length is 3, so the d is refused and must not add a fourth sound.
    Type(field, "abcd"); // room for three
    EXPECT_EQ(Label(field), "abc");
    ASSERT_EQ(played.size(), 3u);
    // The sound may be any of four variants, so the test accepts each of them and does not expect
    // a fixed sequence.
    for (const std::string& name : played)
        EXPECT_TRUE(
            name == "audio/sfx/sfx_typing_01.ogg?group=0" || name == "audio/sfx/sfx_typing_02.ogg?group=0" ||
            name == "audio/sfx/sfx_typing_03.ogg?group=0" || name == "audio/sfx/sfx_typing_04.ogg?group=0")
            << name;
    field->OnChar("\b");
    EXPECT_EQ(played.size(), 3u);
}

TEST_F(CustomTextEditTest, AClickClearsTheInitialLabelOnce) {
    EXPECT_TRUE(field->OnMouseUp(TPoint(5, 5)));
    EXPECT_EQ(Label(field), "");
    // Gives the second click some text that it would wipe if clearing were not limited to the
    // first.
    Type(field, "a");
    // The second click is the engine text's.
    EXPECT_EQ(field->OnMouseUp(TPoint(5, 5)), plain->TText::OnMouseUp(TPoint(5, 5)));
    EXPECT_EQ(Label(field), "a");
}

TEST_F(CustomTextEditTest, AFieldOutsideAnyModalWindowSkipsTheEnableWindow) {
    auto map = std::make_shared<TStyleMap>();
    map->Set("w", TStyleValue::Number(100));
    map->Set("h", TStyleValue::Number(20));
    map->Set("enablewindow", TStyleValue::String("ok"));
    // Made directly and not added to the form, so it has no modal window in which to look up the
    // name ok.
    CountingEdit loose;
    TWindowStyle style(map);
    loose.Init(&style);
    Type(&loose, "a");
    loose.OnChar("\b");
    EXPECT_EQ(Label(&loose), "");
    // The label went back to empty, which would have hidden ok had the field found it.
    EXPECT_TRUE(OkShown());
}

} // namespace
