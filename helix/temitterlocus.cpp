#include "helix/temitterlocus.h"

using namespace ZB50;

namespace {

constexpr std::uint8_t kVec2Width = 2;

// A full stack stops the stream rather than run it on a missing value.
bool PushVec2(ParamStack& stack, const TVec2& value) {
    const float floats[kVec2Width] = {value.x, value.y};
    return stack.Push(floats, kVec2Width);
}

} // namespace

std::uint8_t TEmitterLocus::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return kVec2Width;
}

bool TEmitterLocus::Execute(ParticleContext&, ParamStack& stack) {
    return PushVec2(stack, value);
}

std::uint8_t TEmitterUp::ResultWidth(std::uint8_t, const std::uint8_t*) const {
    return kVec2Width;
}

bool TEmitterUp::Execute(ParticleContext&, ParamStack& stack) {
    return PushVec2(stack, value);
}
