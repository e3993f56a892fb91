#include "engine/ui/scriptservices.h"

#include "engine/graphics/image.h"
#include "engine/sound/sound.h"
#include "engine/ui/text.h"

namespace ZB50 {

bool TScriptServices::IsImage(TWindow* window) {
    return KindCast<TImage>(window) != nullptr;
}

void TScriptServices::SetImage(TWindow* window, const TString& image, float scale) {
    if (TImage* target = KindCast<TImage>(window)) target->SetTexture(TTexture::Get(image), scale);
}

bool TScriptServices::HasTexture(TWindow* window) {
    TImage* image = KindCast<TImage>(window);
    return image != nullptr && image->GetTexture() != nullptr;
}

void TScriptServices::PlaySound(const TString& name) {
    if (std::shared_ptr<TSound> sound = TSound::Get(name, false)) sound->Play(false, 0.0f);
}

bool TScriptServices::GetLabel(TWindow* window, TString* label) {
    TText* text = KindCast<TText>(window);
    if (text == nullptr) return false;
    if (label != nullptr) *label = text->GetLabel();
    return true;
}

void TScriptServices::SetLabel(TWindow* window, const TString& label) {
    if (TText* text = KindCast<TText>(window)) text->SetLabel(label);
}

} // namespace ZB50
