#pragma once

// The particle expression nodes. Each class's id is the address of its factory
// (Create); the Lua names under which the particle system registers the
// factories are listed in ParticleNodeFactories.

#include "engine/graphics/particles/particlefunction.h"
#include "engine/platform/vector.h"

#include <cstdint>
#include <new>

namespace ZB50 {

template <class T> class TParticleNode : public TParticleFunction {
public:
    static TParticleFunction* Create() { return new (std::nothrow) T(); }
    static TClassId GetClassId() { return MakeClassId(&T::Create); }
    const char* GetClassName() const override { return T::kClassName; }
    bool IsKindOf(TClassId id) const override {
        return id == GetClassId() || TParticleFunction::IsKindOf(id);
    }
};

// Pushes a constant of 1 to 4 floats.
template <class T> class FPush : public TParticleFunction {
public:
    explicit FPush(const T& value) : mValue(value) {}
    std::uint8_t ResultWidth(std::uint8_t, const std::uint8_t*) const override { return kWidth; }
    bool Execute(ParticleContext&, ParamStack& stack) override {
        return stack.Push(reinterpret_cast<const float*>(&mValue), kWidth);
    }
    const T& GetValue() const { return mValue; }

private:
    static constexpr std::uint8_t kWidth = sizeof(T) / sizeof(float);
    T mValue;
};

// Reads a member of the particle, or runs a registered function (a negative handle).
class FGetParticleParam : public TParticleFunction {
public:
    explicit FGetParticleParam(std::uint32_t handle) : mHandle(handle) {}
    std::uint8_t ResultWidth(std::uint8_t, const std::uint8_t*) const override;
    bool Execute(ParticleContext& context, ParamStack& stack) override;
    std::uint32_t GetHandle() const { return mHandle; }

private:
    std::uint32_t mHandle;
};

#define ZB_PARTICLE_NODE(Name)                                                                               \
    class Name : public TParticleNode<Name> {                                                                \
    public:                                                                                                  \
        static constexpr const char* kClassName = #Name;                                                     \
        std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* widths) const override;     \
        bool Execute(ParticleContext& context, ParamStack& stack) override;                                  \
    }

ZB_PARTICLE_NODE(FAdd);
ZB_PARTICLE_NODE(FSub);
ZB_PARTICLE_NODE(FMul);
ZB_PARTICLE_NODE(FDiv);
ZB_PARTICLE_NODE(FUnm);
ZB_PARTICLE_NODE(FLt);
ZB_PARTICLE_NODE(FLe);
ZB_PARTICLE_NODE(FIndex);
ZB_PARTICLE_NODE(FVIndex);
ZB_PARTICLE_NODE(FTimeScale);
ZB_PARTICLE_NODE(FAge);
ZB_PARTICLE_NODE(FExpire);
ZB_PARTICLE_NODE(FVec);
ZB_PARTICLE_NODE(FHSL);
ZB_PARTICLE_NODE(FDistance);
ZB_PARTICLE_NODE(FDebug);
ZB_PARTICLE_NODE(FAlpha);
ZB_PARTICLE_NODE(FRange);
ZB_PARTICLE_NODE(FPick);
ZB_PARTICLE_NODE(FSelect);
ZB_PARTICLE_NODE(FFade);
ZB_PARTICLE_NODE(F2dRadius);
ZB_PARTICLE_NODE(F2dRotation);

#undef ZB_PARTICLE_NODE

// The writes report their first refused write (outside the record or the member), once per node,
// so a faulty script is seen without flooding the log from every particle.
class FAssign : public TParticleNode<FAssign> {
public:
    static constexpr const char* kClassName = "FAssign";
    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* widths) const override;
    bool Execute(ParticleContext& context, ParamStack& stack) override;

private:
    bool mReported = false;
};

class FNewIndex : public TParticleNode<FNewIndex> {
public:
    static constexpr const char* kClassName = "FNewIndex";
    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* widths) const override;
    bool Execute(ParticleContext& context, ParamStack& stack) override;

private:
    bool mReported = false;
};

// The two cycles keep a counter across executions, shared by every particle that runs the node.
class FOpenCycle : public TParticleNode<FOpenCycle> {
public:
    static constexpr const char* kClassName = "FOpenCycle";
    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* widths) const override;
    bool Execute(ParticleContext& context, ParamStack& stack) override;

private:
    std::uint32_t mCounter = 0;
};

class FClosedCycle : public TParticleNode<FClosedCycle> {
public:
    static constexpr const char* kClassName = "FClosedCycle";
    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* widths) const override;
    bool Execute(ParticleContext& context, ParamStack& stack) override;

private:
    std::uint32_t mCounter = 0;
};

struct TParticleNodeName {
    const char* name;
    TParticleFunctionFactory factory;
    // Constructor names are also Lua functions that build expression values.
    bool constructor;
};

// The 11 operator names and the 18 constructor names, in registration order.
inline constexpr int kParticleOperatorCount = 11;
inline constexpr int kParticleConstructorCount = 18;
const TParticleNodeName* ParticleNodeFactories();
inline constexpr int kParticleNodeNameCount = kParticleOperatorCount + kParticleConstructorCount;

} // namespace ZB50
