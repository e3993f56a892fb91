#pragma once

// Effect chains from model-file messages.

#include "engine/graphics/effect.h"
#include "engine/platform/tstring.h"

namespace ZbProtoBuf {
class Effect;
} // namespace ZbProtoBuf

namespace ZB50 {

// The effect (with its chain of next passes) an Effect message holds; its most
// derived part names the class: inking, toon shading, 3D, 2D, then the plain
// effect. Empty for a message with none of these parts, and for a bare basic
// part (with a log line: basic effects are never made on their own). baseName
// is the model file's base name, beside which texture names are looked up.
TEffectRef CreateEffectFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message);

} // namespace ZB50
