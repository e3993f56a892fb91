/*
 * Keeps the typed text as code points beside a cursor index and rebuilds the base class's label
 * from them, so that label is output and is not read back. Character and key events mostly ask
 * OnCommand for leave first, then alter text and cursor, then call RefreshDisplay, which escapes
 * the text and puts in the cursor tag while the field has focus. The timer calls the same function
 * to make the cursor blink. Fields under one modal window share a vector of raw pointers: they
 * join it lazily, leave it in the destructor, and Tab walks it.
 */
#include "engine/ui/textedit.h"

#include "engine/platform/platformevent.h"
#include "engine/ui/animtask.h"
#include "engine/ui/markup.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowspider.h"
#include "engine/ui/windowstyle.h"

#include <algorithm>

namespace ZB50 {

namespace {

TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

TString Encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char bytes[8] = {};
        int n = EncodeUtf8(static_cast<uint32_t>(c), bytes);
        out.append(bytes, static_cast<size_t>(n));
    }
    return TString(out.c_str());
}

constexpr int kFirstPrintable = 32;
constexpr int kDeleteCharacter = 127; // what Ctrl+Backspace types

// Typed or pasted, these change nothing: a name must not hold what no one sees.
bool IsControlCharacter(int c) {
    return c < kFirstPrintable || c == kDeleteCharacter;
}

std::u32string Decode(const TString& text) {
    std::vector<uint32_t> chars = DecodeText(text);
    return std::u32string(chars.begin(), chars.end());
}

// Player text is shown, never read as markup.
void AppendEscaped(std::string& out, const std::u32string& text, size_t from, size_t to) {
    out += EscapeMarkup(Encode(text.substr(from, to - from))).c_str();
}

// Finds the first other text edit of a modal window's tree, depth first,
// whose group this field can join.
class TextSpider : public TWindowSpider {
public:
    explicit TextSpider(TTextEdit* self) : mSelf(self) {}
    bool Visit(TWindow* window) override {
        if (auto* edit = KindCast<TTextEdit>(window); edit != nullptr && edit != mSelf) {
            const auto& group = edit->GetGroup();
            // A field that has not joined yet has a null group and is passed over; a group that
            // already lists this field is skipped too.
            if (group && std::find(group->begin(), group->end(), mSelf) == group->end()) {
                found = group;
                return false;
            }
        }
        // The result is tested after the nested walk, so a group found deeper down also makes this
        // level return false.
        window->Walk(this, false);
        return !found;
    }
    std::shared_ptr<TTextEditGroup> found;

private:
    TTextEdit* mSelf;
};

} // namespace

TTextEdit::TTextEdit() : mBlink(CreateClock()) {
    SetFlagsDirect(GetFlags() | kWindowFocusable);
    if (mBlink) mBlink->Resume();
}

TTextEdit::~TTextEdit() {
    // The group holds raw pointers and outlives this field while others share it, so the entry
    // must go before the object does.
    if (mGroup) mGroup->erase(std::remove(mGroup->begin(), mGroup->end(), this), mGroup->end());
    KillTimer();
}

TWindow* TTextEdit::Create() {
    return new TTextEdit();
}

void TTextEdit::JoinGroup() {
    // Several entry points call this, and it does its work once. Without a modal parent the group
    // stays null and no timer starts, so a later call tries again.
    if (mGroup) return;
    TModalWindow* modal = GetModalParent();
    if (modal == nullptr) return;
    SetTimer(kTextEditTimerMs, kTimerFromNow);
    TextSpider spider(this);
    modal->Walk(&spider, false);
    // The first field finds nothing and makes the vector, and later ones share it. The order of
    // joining becomes the Tab order.
    mGroup = spider.found ? spider.found : std::make_shared<TTextEditGroup>();
    mGroup->push_back(this);
}

bool TTextEdit::Activate() {
    JoinGroup();
    return TText::Activate();
}

// Settings are read into locals first, and the limit and ignore list are stored after the base
// Init has returned. A null style is replaced by an empty one for these reads, giving no password,
// ten characters and UTF-8 on. The script flag is false during the base Init, then gets back the
// value SetScriptFlag returned.
void TTextEdit::Init(TWindowStyle* style) {
    JoinGroup();
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    const bool password = s.GetBool("password", false);
    const int limit = s.GetInt("length", kTextEditDefaultLength);
    const TString ignore = s.GetString("ignore", TString());
    mUtf8 = s.GetBool("utf8", true);
    TWindowManager* manager = Manager();
    const bool translate = manager != nullptr && manager->SetScriptFlag(false);
    if (password) SetPassword(true);
    TText::Init(style);
    if (manager != nullptr) manager->SetScriptFlag(translate);
    mLimit = limit;
    mIgnore = ignore;
}

void TTextEdit::Draw() {
    JoinGroup();
    TText::Draw();
}

bool TTextEdit::OnTimer() {
    // The timer just samples the blink clock: at 200 ms a tick, an 800 ms period is seen about
    // four times.
    RefreshDisplay();
    return true;
}

void TTextEdit::OnGainFocus(TWindow* previous) {
    TText::OnGainFocus(previous);
    RefreshDisplay();
}

void TTextEdit::OnLoseFocus(TWindow* window) {
    TText::OnLoseFocus(window);
    RefreshDisplay();
}

void TTextEdit::SetLabel(const TString& text) {
    // Text set here bypasses the length limit and the ignore list, and posts no change message.
    mText = Decode(text);
    mCursor = static_cast<int>(mText.size());
    RefreshDisplay();
}

TString TTextEdit::GetLabel() const {
    return Encode(mText);
}

void TTextEdit::SetPassword(bool on) {
    mPassword = on;
    RefreshDisplay();
}

void TTextEdit::RefreshDisplay() {
    // One star per code point keeps mCursor valid as an index into the shown string.
    const std::u32string shown = mPassword ? std::u32string(mText.size(), U'*') : mText;
    TWindowManager* manager = Manager();
    std::string label;
    if (manager != nullptr && manager->GetFocus() == this) {
        const int32_t t = mBlink ? mBlink->GetTime() % kCursorBlinkPeriodMs : 0;
        // At clock time 1300 the remainder is 500, so the cursor shows; at 900 it is 100, so it is
        // hidden.
        const bool showCursor = t > kCursorHiddenUpToMs;
        if (showCursor != mCursorShown) manager->Invalidate();
        mCursorShown = showCursor;
        const size_t cursor = std::min(static_cast<size_t>(std::max(mCursor, 0)), shown.size());
        if (showCursor) {
            AppendEscaped(label, shown, 0, cursor);
            // The tag goes in between two halves escaped separately, so it stays markup: "ab" with
            // the cursor at 1 gives a<cursor>b.
            label += "<cursor>";
            AppendEscaped(label, shown, cursor, shown.size());
        } else {
            AppendEscaped(label, shown, 0, shown.size());
        }
    } else {
        AppendEscaped(label, shown, 0, shown.size());
    }
    // The call must name TText: this class's own SetLabel would overwrite mText with the label and
    // call back here without end.
    TText::SetLabel(TString(label.c_str()));
}

bool TTextEdit::OnCommand(int kind, int character) {
    switch (kind) {
    case kEditInsert: {
        TTextGraphic* graphic = GetGraphic();
        const bool shows = graphic == nullptr || graphic->HasGlyph(static_cast<uint32_t>(character), true);
        if (static_cast<int>(mText.size()) < mLimit && shows) return true;
        // The refusal goes through the virtual call again, so a subclass hears of it. Here it
        // lands in the default case and changes nothing.
        OnCommand(kEditRefused, character);
        return false;
    }
    case kEditMove:
    case kEditPaste:
        return true;
    default:
        return false;
    }
}

bool TTextEdit::IsIgnored(int character) const {
    for (uint32_t c : DecodeText(mIgnore))
        if (static_cast<int>(c) == character) return true;
    return false;
}

void TTextEdit::PostChanged() {
    if (TWindowManager* manager = Manager()) manager->PostMessage(new TMessage(kTextEditChanged, GetName()));
}

void TTextEdit::FocusNext() {
    TWindowManager* manager = Manager();
    if (!mGroup || manager == nullptr) return;
    auto self = std::find(mGroup->begin(), mGroup->end(), this);
    if (self == mGroup->end()) return;
    const size_t count = mGroup->size();
    size_t at = static_cast<size_t>(self - mGroup->begin());
    // With three fields and this one at index 2, the steps try 0, 1 and then 2, which is this
    // field and is skipped. If no other field is shown, focus stays put.
    for (size_t step = 1; step <= count; ++step) {
        TTextEdit* next = (*mGroup)[(at + step) % count];
        if (next == this || !next->IsShown()) continue;
        manager->SetFocus(next);
        RefreshDisplay();
        next->RefreshDisplay();
        return;
    }
}

bool TTextEdit::OnChar(const TString& character) {
    std::vector<uint32_t> chars = DecodeText(character);
    if (chars.empty()) return false;
    const int c = static_cast<int>(chars[0]);
    bool result = false;
    if (c == kKeyEscape) {
        return false;
    } else if (c == kKeyEnter) {
        result = OnCommand(kEditEnter, c);
    } else if (c == kKeyTab) {
        // A subclass that returns true for kEditTab keeps the focus here; the base answer is
        // false, so focus moves on.
        if (!OnCommand(kEditTab, c)) {
            FocusNext();
            return false;
        }
        result = true;
    } else if (c == kKeyBackspace) {
        if (mCursor > 0) {
            if (OnCommand(kEditMove, c)) {
                // With the cursor at 3 in "abcd", index 2 goes and the cursor becomes 2.
                mText.erase(static_cast<size_t>(mCursor - 1), 1);
                --mCursor;
                result = true;
            }
        } else {
            OnCommand(kEditRefused, c);
        }
    } else if (IsControlCharacter(c)) {
        result = true;
    } else if (c > 127 && !mUtf8 && !mPassword) {
        return false;
    } else if (IsIgnored(c)) {
        result = true;
    } else if (OnCommand(kEditInsert, c)) {
        mText.insert(static_cast<size_t>(mCursor), 1, static_cast<char32_t>(c));
        ++mCursor;
        result = true;
    }
    RefreshDisplay();
    if (result) PostChanged();
    return result;
}

bool TTextEdit::OnKeyDown(uint8_t key, int modifiers) {
    JoinGroup();
    // Codes from 128 up turn negative, so the test against 'Z' below does not catch them.
    const int code = static_cast<int8_t>(key);
    const int length = static_cast<int>(mText.size());
    if (code == kKeyLeft || code == kKeyRight) {
        const bool left = code == kKeyLeft;
        if (left ? mCursor <= 0 : mCursor >= length) {
            OnCommand(kEditRefused, code);
            return true;
        }
        if (OnCommand(kEditMove, code)) {
            mCursor += left ? -1 : 1;
            RefreshDisplay();
            return true;
        }
    } else if (code == kKeyDelete) {
        if (mCursor < length) {
            // The cursor stays where it is, as the characters after it move down by one.
            mText.erase(static_cast<size_t>(mCursor), 1);
            RefreshDisplay();
        } else {
            OnCommand(kEditRefused, code);
        }
        return true;
    } else if (code > 'Z') {
        return false;
    } else if ((code == 'V' && (modifiers & kModCtrl) != 0) || code == kKeyPaste) {
        TWindowManager* manager = Manager();
        TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
        if (OnCommand(kEditPaste, code) && platform != nullptr) {
            const TString clip = platform->ClipboardToString();
            if (!clip.IsEmpty() && (mUtf8 || clip.IsAscii())) {
                std::u32string pasted = Decode(clip);
                if (static_cast<int>(pasted.size()) > mLimit)
                    pasted.resize(static_cast<size_t>(std::max(mLimit, 0)));
                std::u32string kept;
                for (char32_t c : pasted)
                    if (!IsControlCharacter(static_cast<int>(c)) && !IsIgnored(static_cast<int>(c)))
                        kept.push_back(c);
                // A paste replaces the whole text. It was cut to the limit before filtering, so
                // dropped characters can leave it shorter than the limit.
                mText.clear();
                mCursor = 0;
                if (!kept.empty()) {
                    // Subclasses hear of the paste as one inserted space. The text is already
                    // empty, so the length test counts zero, and the answer is not used.
                    OnCommand(kEditInsert, ' ');
                    mText = kept;
                    mCursor = static_cast<int>(mText.size());
                }
                RefreshDisplay();
                return true;
            }
        }
    }
    return (modifiers & (kModCtrl | kModAlt | kModExtended)) == 0;
}

} // namespace ZB50
