/*
 * Runs a compiled expression for one particle, op by op over one shared stack, and supplies the
 * base class's id.
 */
#include "engine/graphics/particles/particlefunction.h"

namespace ZB50 {

namespace {
// Needed for its address alone, which becomes the id.
void ParticleFunctionClassMarker() {}
} // namespace

TClassId TParticleFunction::GetClassId() {
    return MakeClassId(&ParticleFunctionClassMarker);
}

bool RunStream(const TParticleStream& stream, ParticleContext& context, ParamStack& stack) {
    for (const StreamOp& op : stream) {
        if (!stack.Pop(op.argumentCount)) return false;
        if (op.node == nullptr || !op.node->Execute(context, stack)) return false;
        stack.mark = stack.top;
    }
    return true;
}

} // namespace ZB50
