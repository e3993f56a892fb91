#include "engine/ui/scriptservices.h"

#include "engine/sound/sound.h"
#include "engine/ui/button.h"

namespace ZB50 {

void TScriptServices::PlaySound(const TString& name) {
    if (std::shared_ptr<TSound> sound = TSound::Get(name, false)) sound->Play(false, 0.0f);
}

bool TScriptServices::IsButton(TWindow* window) {
    return KindCast<TButton>(window) != nullptr;
}

bool TScriptServices::SetCommand(TWindow* window, TLuaFunction* command) {
    auto* button = KindCast<TButton>(window);
    if (button == nullptr) return false;
    button->SetAction(new TButton::LuaAction(command));
    return true;
}

bool TScriptServices::GetToggleState(TWindow* window) {
    auto* button = KindCast<TButton>(window);
    return button != nullptr && button->IsOn();
}

void TScriptServices::SetToggleState(TWindow* window, bool on) {
    if (auto* button = KindCast<TButton>(window)) button->SetToggleState(on);
}

} // namespace ZB50
