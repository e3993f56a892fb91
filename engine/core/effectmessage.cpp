/*
 * Turns an effect message into an effect object: the parts present choose the class, and the new
 * object then fills itself from the same message.
 */
#include "engine/core/effectmessage.h"

#include "engine/core/3deffect.h"
#include "engine/core/effect.pb.h"
#include "engine/core/inkingeffect.h"
#include "engine/core/toonshadingeffect.h"
#include "engine/graphics/basiceffect.h"
#include "engine/platform/log.h"

namespace ZB50 {

TEffectRef CreateEffectFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    TEffectRef effect;
    // Derived parts are tested before base ones because a saved inking effect also carries what
    // its 3D base writes; testing effect3d first could make a plain T3dEffect and lose the ink
    // colour and line width.
    if (message.has_inking_effect()) {
        effect = std::make_shared<TInkingEffect>();
    } else if (message.has_toon_shading_effect()) {
        effect = std::make_shared<TToonShadingEffect>();
    } else if (message.has_effect3d()) {
        effect = std::make_shared<T3dEffect>();
    } else if (message.has_effect2d()) {
        effect = T2dEffect::Create();
    } else if (message.has_basic_effect()) {
        LogLine("An un-subclassed TBasicEffect was found in the y3d file.  TBasicEffects cannot be "
                "instantiated.");
        return {};
    } else if (message.has_abstract_effect()) {
        effect = std::make_shared<TEffect>();
    } else {
        return {};
    }
    effect->LoadFromMessage(baseName, message);
    return effect;
}

} // namespace ZB50
