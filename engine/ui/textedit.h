#pragma once

// The one-line text entry field: a text window whose shown label is built
// from the typed text with a blinking "<cursor>" mark, a length limit, a
// password mode, refused characters, clipboard paste, and Tab cycling among
// the text edits of one modal window. Every accepted character posts a
// kTextEditChanged message named after the field. Typed text never becomes
// markup: '<', '>' and '\' are shown escaped.

#include "engine/platform/clock.h"
#include "engine/ui/text.h"

#include <memory>
#include <string>
#include <vector>

namespace ZB50 {

class TTextEdit;

// OnCommand kinds.
constexpr int kEditInsert = 0;
constexpr int kEditMove = 1;
constexpr int kEditEnter = 2;
constexpr int kEditTab = 3;
constexpr int kEditPaste = 4;
constexpr int kEditRefused = 5;

constexpr int kTextEditDefaultLength = 10;
constexpr int32_t kTextEditTimerMs = 200;
// The cursor is hidden for the first half of each blink period.
constexpr int32_t kCursorBlinkPeriodMs = 800;
constexpr int32_t kCursorHiddenUpToMs = 400;

using TTextEditGroup = std::vector<TTextEdit*>;

class TTextEdit : public TText {
public:
    TTextEdit();
    ~TTextEdit() override;

    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TTextEdit, TText)

    bool Activate() override;
    void Init(TWindowStyle* style) override;
    void Draw() override;
    bool OnTimer() override;
    bool OnChar(const TString& character) override;
    bool OnKeyDown(uint8_t key, int modifiers) override;
    void OnGainFocus(TWindow* previous) override;
    void OnLoseFocus(TWindow* window) override;
    // The typed text (not the shown label); the cursor goes to its end.
    void SetLabel(const TString& text) override;
    TString GetLabel() const override;
    // Allows (true) or refuses an edit; subclasses react to keys here.
    virtual bool OnCommand(int kind, int character);

    void SetPassword(bool on);
    void SetUtf8(bool on) { mUtf8 = on; }
    void SetIgnore(const TString& characters) { mIgnore = characters; }
    void SetLengthLimit(int limit) { mLimit = limit; }
    int GetLengthLimit() const { return mLimit; }
    int GetCursor() const { return mCursor; }
    bool IsPassword() const { return mPassword; }
    const std::shared_ptr<TTextEditGroup>& GetGroup() const { return mGroup; }
    // Rebuilds the shown label.
    void RefreshDisplay();

private:
    void JoinGroup();
    void FocusNext();
    void PostChanged();
    bool IsIgnored(int character) const;

    // Code points, so the cursor counts characters.
    std::u32string mText;
    int mCursor = 0;
    int mLimit = kTextEditDefaultLength;
    bool mPassword = false;
    bool mUtf8 = false;
    TString mIgnore;
    std::shared_ptr<TTextEditGroup> mGroup;
    std::shared_ptr<TClock> mBlink;
    bool mCursorShown = false;
};

} // namespace ZB50
