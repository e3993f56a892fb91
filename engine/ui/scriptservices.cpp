#include "engine/ui/scriptservices.h"

#include "engine/sound/sound.h"

namespace ZB50 {

void TScriptServices::PlaySound(const TString& name) {
    if (std::shared_ptr<TSound> sound = TSound::Get(name, false)) sound->Play(false, 0.0f);
}

} // namespace ZB50
