/*
 * Wraps the engine text field's editing with sound, an enable window and a script callback. OnChar
 * and OnKeyDown copy the label, let the engine field act, then refresh the enable window from the
 * real length and compare texts for the callback. OnCommand judges a single edit before the label
 * shows it, so it passes the coming change in length, +1 or -1, instead. Until the initial label
 * is cleared, the first click or command clears it.
 */
#include "helix/tcustomtextedit.h"

#include "engine/platform/platformevent.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundinstance.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

using namespace ZB50;

namespace {

constexpr const char* kTypingSounds[] = {
    "audio/sfx/sfx_typing_01.ogg?group=0", "audio/sfx/sfx_typing_02.ogg?group=0",
    "audio/sfx/sfx_typing_03.ogg?group=0", "audio/sfx/sfx_typing_04.ogg?group=0", nullptr};
// The result is the key for the asset map lookup, so numbers 1 to kTypingSoundCount must each give
// a name listed above.
constexpr const char* kTypingSoundFormat = "audio/sfx/sfx_typing_%02d.ogg?group=0";
constexpr int kTypingSoundCount = 4;

} // namespace

TCustomTextEdit::TCustomTextEdit() {
    sounds.AddAssets(kTypingSounds);
}

TCustomTextEdit::~TCustomTextEdit() = default;

TWindow* TCustomTextEdit::Create() {
    return new (std::nothrow) TCustomTextEdit();
}

TClassId TCustomTextEdit::GetClassId() {
    return MakeClassId(&TCustomTextEdit::Create);
}

const char* TCustomTextEdit::GetClassName() const {
    return "TCustomTextEdit";
}

bool TCustomTextEdit::IsKindOf(TClassId id) const {
    return id == GetClassId() || TTextEdit::IsKindOf(id);
}

bool TCustomTextEdit::InheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

void TCustomTextEdit::Init(TWindowStyle* style) {
    if (style != nullptr) {
        // Stored inverted: "clearinitial" true leaves the flag false, meaning the label still
        // waits to be cleared.
        initialCleared = !style->GetBool("clearinitial", false);
        enableWindowName = style->GetString("enablewindow", TString());
        onChange.reset(style->GetFunction("onchange"));
    }
    TTextEdit::Init(style);
}

bool TCustomTextEdit::OnMouseUp(const TPoint& point) {
    if (initialCleared) return TText::OnMouseUp(point);
    // The click that clears the label is consumed; the base handler doesn't get it.
    ClearInitial();
    return true;
}

bool TCustomTextEdit::OnCommand(int kind, int character) {
    if (!initialCleared) {
        ClearInitial();
        // A move or backward delete was meant for the label just cleared:
        // with no text left there is nothing to move over or delete.
        if (kind == kEditMove) return false;
    }
    if (kind == kEditInsert) {
        // The engine field decides first, so a refused character makes no sound and leaves the
        // enable window alone.
        if (!TTextEdit::OnCommand(kind, character)) return false;
        // For a draw in [0, 1) this gives 1 to 4: 0.6 * 4 = 2.4, truncated to 2, plus 1 is 3.
        const int n = static_cast<int>(RandomDouble(random) * kTypingSoundCount) + 1;
        PlayTypingSound(TString::Format(kTypingSoundFormat, n));
        UpdateEnableWindow(+1);
        return true;
    }
    if (!TTextEdit::OnCommand(kind, character)) return false;
    if (kind == kEditMove && character == kKeyBackspace) UpdateEnableWindow(-1);
    return true;
}

bool TCustomTextEdit::OnChar(const TString& character) {
    const TString before = GetLabel();
    const bool handled = TTextEdit::OnChar(character);
    UpdateEnableWindow(0);
    NoteChange(before);
    return handled;
}

bool TCustomTextEdit::OnKeyDown(uint8_t key, int modifiers) {
    const TString before = GetLabel();
    const bool handled = TTextEdit::OnKeyDown(key, modifiers);
    UpdateEnableWindow(0);
    NoteChange(before);
    return handled;
}

void TCustomTextEdit::NoteChange(const TString& before) {
    // Input that leaves the text equal, such as a refused character, queues nothing.
    if (onChange == nullptr || GetLabel() == before) return;
    // Run as a button's command is, in the script's own turn.
    if (TWindowManager* manager = TWindowManager::GetInstance())
        manager->OnScriptMessage(nullptr, new TLuaFunction(*onChange));
}

void TCustomTextEdit::PlayTypingSound(const TString& name) {
    // The cast also gives null for an asset that isn't a TSound, and then nothing plays.
    auto sound = std::dynamic_pointer_cast<TSound>(sounds.GetSound(name));
    // The instance plays to its end without us.
    if (sound) sound->Play(false, 0.0f);
}

void TCustomTextEdit::ClearInitial() {
    initialCleared = true;
    SetLabel(TString());
}

void TCustomTextEdit::UpdateEnableWindow(int delta) {
    if (enableWindowName.IsEmpty()) return;
    // A field outside any modal window has no dialogue to look in.
    TModalWindow* modal = GetModalParent();
    if (modal == nullptr) return;
    // Found by name on each call, so no pointer to the window is kept between edits.
    TWindow* window = modal->FindChild(enableWindowName, kAnyDepth);
    if (window == nullptr) return;
    const int length = GetLabel().Length();
    const uint32_t flags = window->GetFlags();
    // Length 1 with delta -1 gives 0 and clears the shown bits; length 0 with +1 gives 1 and sets
    // them. The other flags keep their values.
    window->SetFlags(length + delta < 1 ? flags & ~kWindowShownBits : flags | kWindowShownBits);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}
