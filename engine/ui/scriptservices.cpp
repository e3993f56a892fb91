/*
 * Default widget and sound services for scripts, built on the engine's own images, texts, buttons
 * and sounds. Each window method casts the window to the widget kind it needs; when the cast gives
 * null, setters do nothing and queries answer false.
 */
#include "engine/ui/scriptservices.h"

#include "engine/graphics/image.h"
#include "engine/sound/sound.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace ZB50 {

bool TScriptServices::IsImage(TWindow* window) {
    return KindCast<TImage>(window) != nullptr;
}

void TScriptServices::SetImage(TWindow* window, const TString& image, float scale) {
    // The texture is looked up only once the window is known to be an image.
    if (TImage* target = KindCast<TImage>(window)) target->SetTexture(TTexture::Get(image), scale);
}

bool TScriptServices::HasTexture(TWindow* window) {
    TImage* image = KindCast<TImage>(window);
    return image != nullptr && image->GetTexture() != nullptr;
}

void TScriptServices::PlaySound(const TString& name) {
    if (std::shared_ptr<TSound> sound = TSound::Get(name, false)) sound->Play(false, 0.0f);
}

// A button's label is its label text window's.
bool TScriptServices::GetLabel(TWindow* window, TString* label) {
    // *label is written only on success, and a null label merely asks whether the window has one.
    TString text;
    if (KindCast<TButton>(window) != nullptr)
        text = TButton::GetLabel(window);
    else if (TText* textWindow = KindCast<TText>(window))
        text = textWindow->GetLabel();
    else
        return false;
    if (label != nullptr) *label = text;
    return true;
}

void TScriptServices::SetLabel(TWindow* window, const TString& label) {
    if (KindCast<TButton>(window) != nullptr)
        TButton::SetLabel(window, label);
    else if (TText* text = KindCast<TText>(window))
        text->SetLabel(label);
}

bool TScriptServices::IsButton(TWindow* window) {
    return KindCast<TButton>(window) != nullptr;
}

bool TScriptServices::SetCommand(TWindow* window, TLuaFunction* command) {
    auto* button = KindCast<TButton>(window);
    // Leaves before an action is created, so nothing else holds the command and the caller can
    // still free it.
    if (button == nullptr) return false;
    button->SetAction(new TButton::LuaAction(command));
    return true;
}

bool TScriptServices::GetToggleState(TWindow* window) {
    auto* button = KindCast<TButton>(window);
    // False means either switched off or no button; IsButton tells the two apart.
    return button != nullptr && button->IsOn();
}

void TScriptServices::SetToggleState(TWindow* window, bool on) {
    if (auto* button = KindCast<TButton>(window)) button->SetToggleState(on);
}

} // namespace ZB50
