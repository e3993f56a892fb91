#pragma once

// One particle effect described by a Lua script (normally "fx/<name>.lua").
// The script runs once when the effect loads: it allocates per-particle
// members, compiles per-particle expressions into the init and anim streams,
// picks texture, blend mode and particle count, and defines "Update", which
// the system calls every step with the elapsed seconds. Per-particle work
// never runs Lua: the streams run natively over the particle store.
//
// Each system has a Lua state of its own; with the setting "lpsonescript"
// all systems share one, and the script's "Update" is kept as "Update<id>".
// Main thread only.

#include "engine/graphics/particles/particlecollection.h"
#include "engine/graphics/particles/particlefunction.h"
#include "engine/graphics/particles/particlerenderer.h"
#include "engine/platform/random.h"
#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct lua_State;

namespace ZB50 {

class TScript;
class TScriptCode;

// A particle holds at most this many floats (member handles keep widths in a byte).
inline constexpr int kMaxParticleFloats = 255;
// "SetNumParticles" refuses more particles than this.
inline constexpr std::int32_t kMaxParticlesPerSystem = 65536;
// Registered functions are indexed by the 16-bit one's complement in their handles.
inline constexpr std::int32_t kMaxRegisteredFunctions = 32767;

class TLuaParticleSystem {
public:
    // Null: the system makes (and owns) a 2D particle renderer.
    explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
    TLuaParticleSystem(const TLuaParticleSystem&) = delete;
    TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;
    virtual ~TLuaParticleSystem();

    // A name containing ".lua" is a script file (false when missing or not compiling); any other
    // text is run as Lua source.
    virtual bool Load(const TString& name);
    // Runs the script's "Update" with the seconds, then animates.
    virtual void Update(std::int32_t milliseconds);
    // Draws the live particles, quads placed relative to the origin.
    void Draw(const TVec3& origin);
    bool IsDone() const { return mDone; }

    // (Re)builds the Lua environment and empties the system.
    void InitLua();
    // Registers a node under a Lua name, as a member handle that runs the node. The caller keeps
    // the node. Answers the handle's low part (-1 for the first), 0 when refused.
    std::int32_t AddFunction(const TString& name, TParticleFunction* node);
    // A new node of the class registered under the name; empty (after "Type not found") when none.
    std::shared_ptr<TParticleFunction> CreateFunction(const TString& name);

    // The engine side of the Lua functions.
    void Animate(std::int32_t milliseconds);
    void CreateParticles(float count);
    // Refuses negative counts and counts above kMaxParticlesPerSystem.
    bool SetNumParticles(std::int32_t count);
    void SetTexture(const TString& name);

    TParticleFunction* GetRegisteredFunction(std::int32_t index) const;
    // The particle generator, shared by every system (made when first needed).
    static TRandom& GetRandom();

    TScript* GetScript() const { return mScript; }
    lua_State* GetLuaState() const;
    TParticleRenderer* GetRenderer() const { return mRenderer; }
    TParticleCollection& GetCollection() { return *mCollection; }
    const TParticleCollection& GetCollection() const { return *mCollection; }
    std::int32_t GetId() const { return mId; }
    // True when the system runs in the one Lua state of "lpsonescript".
    bool IsShared() const { return mShared; }
    std::uint8_t GetFloatsPerParticle() const { return mFloatsPerParticle; }
    const std::vector<std::uint8_t>& GetMemberWidths() const { return mMemberWidths; }
    const TParticleStream& GetInitStream() const { return mInitStream; }
    const TParticleStream& GetAnimStream() const { return mAnimStream; }
    const TParticleStream& GetPending() const { return mPending; }
    float GetCreationCredit() const { return mCreationCredit; }
    const TString& GetFolder() const { return mFolder; }

    // Lua functions bound to a system.
    int LuaSetRendererOption1(lua_State* L) { return SetRendererOption(L, 1); }
    int LuaSetRendererOption2(lua_State* L) { return SetRendererOption(L, 2); }
    int LuaSetRendererOption3(lua_State* L) { return SetRendererOption(L, 3); }
    int LuaSetRendererOption4(lua_State* L) { return SetRendererOption(L, 4); }
    int LuaSetNumParticles(lua_State* L);
    int LuaSetTexture(lua_State* L);
    int LuaCreateParticles(lua_State* L);
    int LuaAllocate(lua_State* L);
    int LuaCompileParam(lua_State* L);
    int LuaGetParticleMemberParts(lua_State* L);
    int LuaGetParticleCount(lua_State* L);
    int LuaAccumulateInitStream(lua_State* L);
    int LuaAccumulateAnimStream(lua_State* L);
    int LuaDone(lua_State* L);

private:
    int SetRendererOption(lua_State* L, int count);
    void RegisterFunctions(lua_State* L);
    // Compiles a stand-in constant 0 for a value that could not be compiled, dropping what its
    // arguments added, so the stream's stack stays balanced.
    int CompileFallback(lua_State* L, std::size_t pendingMark);
    int CompileValue(lua_State* L);
    void SetupContext(std::uint32_t time);
    void FreeBuffer();

    bool mOwnsRenderer = false;
    TParticleRenderer* mRenderer = nullptr;
    std::unique_ptr<TParticleCollection> mCollection;
    TScript* mScript = nullptr;
    std::int32_t mId = 0;
    bool mShared = false;
    std::shared_ptr<TScriptCode> mCode;
    TString mFolder;
    std::unique_ptr<float[]> mBuffer;
    // Floats per record of the current block; member access stays below it even when members are
    // allocated after "SetNumParticles".
    std::int32_t mRecordFloats = 0;
    std::uint8_t mFloatsPerParticle = 0;
    std::vector<std::uint8_t> mMemberWidths;
    std::vector<TParticleFunction*> mRegisteredFunctions;
    std::map<TString, TParticleFunctionFactory> mFactories;
    TParticleStream mInitStream;
    TParticleStream mAnimStream;
    TParticleStream mPending;
    float mAlphaFactor = 1.0f;
    bool mDone = false;
    float mCreationCredit = 0.0f;
    int mCompileDepth = 0;
    bool mCompileFailed = false;
    // The cell the Lua functions of an own state read their system from.
    TLuaParticleSystem* mSelfCell = nullptr;
    ParticleContext mContext;
    ParamScratch mScratch;
};

} // namespace ZB50
