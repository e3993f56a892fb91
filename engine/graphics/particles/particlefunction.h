#pragma once

// Particle expressions: a particle script describes each per-particle
// computation once; it is compiled into a postfix stream of these nodes, which
// then runs natively over every particle, never Lua.

#include "engine/graphics/particles/paramtable.h"
#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

class TParticleFunction {
public:
    TParticleFunction() = default;
    TParticleFunction(const TParticleFunction&) = delete;
    TParticleFunction& operator=(const TParticleFunction&) = delete;
    virtual ~TParticleFunction() = default;

    static TClassId GetClassId();
    virtual const char* GetClassName() const { return "TParticleFunction"; }
    virtual bool IsKindOf(TClassId id) const { return id == GetClassId(); }
    virtual bool InheritsFrom(TClassId id) const { return IsKindOf(id); }
    virtual void NoOp() {}
    // Width of the result for arguments of these widths; compile time only.
    virtual std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* argumentWidths) const {
        (void)argumentCount, (void)argumentWidths;
        return 0;
    }
    // Consumes the node's arguments and pushes at most one result; false stops the stream for
    // this particle.
    virtual bool Execute(ParticleContext& context, ParamStack& stack) {
        (void)context, (void)stack;
        return false;
    }

    // Set when the node is registered under a Lua name.
    const TString& GetName() const { return mName; }
    void SetName(const TString& name) { mName = name; }

private:
    TString mName;
};

// Node factories: a new node, null when out of memory. A factory's address is its class's id.
using TParticleFunctionFactory = TParticleFunction* (*)();

struct StreamOp {
    std::shared_ptr<TParticleFunction> node;
    std::uint8_t argumentCount = 0;
};

using TParticleStream = std::vector<StreamOp>;

// Runs a stream over one particle on an empty stack. Each op takes its arguments off the stack
// and runs; the first op that cannot (too few entries, or its node answers false) ends the run.
// Answers whether every op ran.
bool RunStream(const TParticleStream& stream, ParticleContext& context, ParamStack& stack);

} // namespace ZB50
