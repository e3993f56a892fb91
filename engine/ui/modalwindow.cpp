/*
 * Turns the input of one modal level into button presses, focus changes and messages. Enter and
 * Escape look for a default or cancel button among the descendants, while key presses go through a
 * map from canonical key texts to button names; both routes end in the manager's button service.
 * The window also holds bare pointers to other windows, so ForgetWindow has to run before one of
 * those is destroyed. The manager can be null, and the methods test for that.
 */
#include "engine/ui/modalwindow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platformevent.h"
#include "engine/ui/listops.h"
#include "engine/ui/message.h"
#include "engine/ui/windowmanager.h"

namespace ZB50 {

namespace {

constexpr const char* kUrlPrefix = "http=";

TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

// The shown default and cancel buttons, depth first in child-list order.
class FindDefault : public TWindowSpider {
public:
    explicit FindDefault(TUiButtons* buttons) : mButtons(buttons) {}

    // A window that fails the test is still walked for its children. Until both buttons are known,
    // a later match replaces an earlier one; false reports that both are known.
    bool Visit(TWindow* window) override {
        if (window->IsShown() && mButtons->IsButton(window)) {
            if (window->GetFlags() & kWindowDefaultButton) mDefault = window;
            if (window->GetFlags() & kWindowCancelButton) mCancel = window;
            if (mDefault != nullptr && mCancel != nullptr) return false;
        }
        window->Walk(this, false);
        return mDefault == nullptr || mCancel == nullptr;
    }

    TWindow* GetDefault() const { return mDefault; }
    TWindow* GetCancel() const { return mCancel; }

private:
    TUiButtons* mButtons;
    TWindow* mDefault = nullptr;
    TWindow* mCancel = nullptr;
};

// Links from message names go to a browser; only web links may.
bool IsWebLink(const TString& url) {
    return url.Find("http://", kFindIgnoreCase | kFindAnchored, 0) == 0 ||
           url.Find("https://", kFindIgnoreCase | kFindAnchored, 0) == 0;
}

int AsciiUpper(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

} // namespace

// Without a manager or its platform the clock stays null, which Activate checks for.
TModalWindow::TModalWindow() {
    SetFlagsDirect(GetFlags() | kWindowModal);
    TWindowManager* m = Manager();
    if (m != nullptr && m->GetPlatform() != nullptr) mClock = m->GetPlatform()->CreateClock();
}

TModalWindow::~TModalWindow() {
    // Scripts wait for this to learn that a dialog closed.
    if (TWindowManager* m = Manager()) m->PostMessage(new TMessage(kModalClosed, GetDebugId(), nullptr));
    // Cleared in the body while the clock still exists: mClock is declared after mTasks, so member
    // destruction would drop it first.
    mTasks.Clear();
}

bool TModalWindow::Activate() {
    if (mClock) mClock->Resume();
    return true;
}

void TModalWindow::PostChildrenInit(TWindowStyle* style) {
    FitToChildren();
    TWindow::PostChildrenInit(style);
}

// A close message without a name is left unhandled, while a named one counts as handled even when
// there is no manager to pop it.
bool TModalWindow::OnMessage(TMessage* message) {
    if (message == nullptr) return false;
    const TString& name = message->GetName();
    if (message->GetType() == kCloseWindow) {
        if (name.IsEmpty()) return false;
        if (TWindowManager* m = Manager()) m->DoPopModal(name);
        return true;
    }
    if (name.Find(kUrlPrefix, kFindAnchored, 0) != 0) return false;
    TString url = name.Mid(static_cast<int32_t>(std::strlen(kUrlPrefix)), name.Length());
    // An empty link counts as handled, just as a refused one does below.
    if (url.IsEmpty()) return true;
    if (!IsWebLink(url)) {
        LogLine(FormatTyped("Refusing to open '%s': only http and https links are opened", url));
        return true;
    }
    TWindowManager* m = Manager();
    if (m != nullptr && m->GetPlatform() != nullptr) m->GetPlatform()->OpenUrl(url);
    return true;
}

// Reports the click as handled only when it moves the focus.
bool TModalWindow::OnMouseDown(const TPoint&) {
    TWindowManager* m = Manager();
    if (m == nullptr || mDefaultFocus == nullptr || m->GetFocus() == mDefaultFocus) return false;
    m->SetFocus(mDefaultFocus);
    return true;
}

bool TModalWindow::OnChar(const TString& character) {
    if (character.Length() != 1) return false;
    int c = character.CharAt(0);
    if (c != kKeyEnter && c != kKeyEscape) return false;
    TWindowManager* m = Manager();
    // Deleted below when a button takes the press, otherwise handed to SendMessageUp.
    auto* message = new TMessage(kDefaultAction, TString(), nullptr);
    TUiButtons* buttons = m != nullptr ? m->GetButtons() : nullptr;
    if (buttons != nullptr) {
        FindDefault spider(buttons);
        Walk(&spider, false);
        TWindow* button = c == kKeyEnter ? spider.GetDefault() : spider.GetCancel();
        if (button != nullptr && buttons->SendPress(button)) {
            delete message;
            return true;
        }
    }
    TWindow* from = m != nullptr && m->GetFocus() != nullptr ? m->GetFocus() : this;
    SendMessageUp(from, message);
    return true;
}

// Tries the exact combination first and the any-modifier form second, so the more specific binding
// wins. With Shift and Ctrl held and a key named q, the lookups are "shift-ctrl-Q" and then "@Q".
// A bound key counts as handled even if its button cannot be found.
bool TModalWindow::OnKeyDown(uint8_t key, int modifiers) {
    TString name = EngineKeyName(static_cast<int8_t>(key));
    TString text;
    if (modifiers & kModShift) text += TString("shift-");
    if (modifiers & kModCtrl) text += TString("ctrl-");
    if (modifiers & kModAlt) text += TString("alt-");
    text += name;
    TString button = GetHotKeyButton(NormalizeHotKey(text));
    if (button.IsEmpty()) button = GetHotKeyButton(NormalizeHotKey(TString("@") + name));
    if (button.IsEmpty()) return false;
    PressHotKeyButton(button);
    // The character event that follows this key press is not delivered.
    if (TWindowManager* m = Manager()) m->SetSwallowNextChar(true);
    return true;
}

// The comparison with this keeps a window that is its own default from asking for the focus again
// while gaining it.
void TModalWindow::OnGainFocus(TWindow*) {
    TWindowManager* m = Manager();
    if (m != nullptr && mDefaultFocus != nullptr && mDefaultFocus != this) m->SetFocus(mDefaultFocus);
}

// Stores the canonical form, so the order in which modifiers were written does not matter; binding
// the same key again replaces its button.
void TModalWindow::SetHotKey(const TString& keyText, const TString& buttonName) {
    TString key = NormalizeHotKey(keyText);
    if (buttonName.IsEmpty())
        mHotKeys.erase(key);
    else
        mHotKeys[key] = buttonName;
}

// The text must already be canonical because keys compare byte by byte: "ctrl-q" does not find
// "ctrl-Q".
TString TModalWindow::GetHotKeyButton(const TString& canonical) const {
    auto it = mHotKeys.find(canonical);
    return it != mHotKeys.end() ? it->second : TString();
}

void TModalWindow::PressHotKeyButton(const TString& buttonName) {
    TWindowManager* m = Manager();
    TUiButtons* buttons = m != nullptr ? m->GetButtons() : nullptr;
    TWindow* found = FindChild(buttonName, kAnyDepth);
    if (found != nullptr && buttons != nullptr && buttons->IsButton(found)) {
        buttons->DoAction(found);
        return;
    }
    LogLine(FormatTyped("ERROR: Hot key button not found. Button:'%s'", buttonName));
}

void TModalWindow::AddTracked(TWindow* window) {
    if (window != nullptr && !ListContains<TWindow*>(mTracking, window)) mTracking.PushBack(window);
}

void TModalWindow::RemoveTracked(TWindow* window) {
    if (ListErase<TWindow*>(mTracking, window)) mTrackingChanged = true;
}

bool TModalWindow::IsTracked(TWindow* window) const {
    return ListContains<TWindow*>(mTracking, window);
}

// A copy, so a caller can go through it while windows leave the list.
std::vector<TWindow*> TModalWindow::GetTrackedSnapshot() const {
    return ListToVector<TWindow*>(mTracking);
}

// If this window itself holds the focus, it is passed on at once.
void TModalWindow::SetDefaultFocus(TWindow* window) {
    mDefaultFocus = window;
    TWindowManager* m = Manager();
    if (m != nullptr && m->GetFocus() == this) m->SetFocus(window);
}

// With two covering windows, withdrawing one keeps the opaque flag; it goes when the set becomes
// empty.
void TModalWindow::SetCover(TWindow* window, bool covers) {
    if (covers)
        mCover.insert(window);
    else
        mCover.erase(window);
    SetFlags(mCover.empty() ? GetFlags() & ~kWindowOpaque : GetFlags() | kWindowOpaque);
}

void TModalWindow::ForgetWindow(TWindow* window) {
    RemoveTracked(window);
    if (IsCoveredBy(window)) SetCover(window, false);
    // Cleared directly, because SetDefaultFocus could also move the focus.
    if (mDefaultFocus == window) mDefaultFocus = nullptr;
}

// Modifiers are found anywhere but written in a fixed order, while taken adds up the characters
// they used in the input. "Control-Shift-a" uses 8 + 6 of its 15 characters; the one left is
// upper-cased, giving "shift-ctrl-A". "Alt-F4" leaves two and gives "alt-f4". The key must
// therefore stand last.
TString NormalizeHotKey(const TString& text) {
    TString lower = text;
    lower.ToLower();
    TString result;
    int32_t taken = 0;
    // A lone "@" fails the length test and is treated as an ordinary key.
    if (lower.Length() > 1 && lower.CharAt(0) == '@') {
        result = "@";
        taken = 1;
    } else {
        if (lower.Find("shift-") >= 0) {
            result += TString("shift-");
            taken += 6;
        }
        if (lower.Find("control-") >= 0) {
            result += TString("ctrl-");
            taken += 8;
        } else if (lower.Find("ctrl-") >= 0) {
            result += TString("ctrl-");
            taken += 5;
        }
        if (lower.Find("alt-") >= 0) {
            result += TString("alt-");
            taken += 4;
        }
    }
    // With nothing after the modifiers, the result is the modifiers alone.
    int32_t length = lower.Length();
    if (length == taken + 1)
        result += AsciiUpper(lower.CharAt(length - 1));
    else if (length > taken)
        result += lower.Mid(taken, length - taken);
    return result;
}

} // namespace ZB50
