/*
 * Both functions ignore the particle context and push their current value as x, then y, so a
 * script sees whatever was last written to the value.
 */
#include "helix/temitterlocus.h"

using namespace ZB50;

namespace {

// Serves as both the reported width and the pushed count, which must agree.
constexpr std::uint8_t kVec2Width = 2;

void PushVec2(ParamStack& stack, const TVec2& value) {
    const float floats[kVec2Width] = {value.x, value.y};
    stack.Push(floats, kVec2Width);
}

} // namespace

std::uint8_t TEmitterLocus::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return kVec2Width;
}

bool TEmitterLocus::Execute(ParticleContext&, ParamStack& stack) {
    PushVec2(stack, value);
    return true;
}

std::uint8_t TEmitterUp::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return kVec2Width;
}

bool TEmitterUp::Execute(ParticleContext&, ParamStack& stack) {
    PushVec2(stack, value);
    return true;
}
