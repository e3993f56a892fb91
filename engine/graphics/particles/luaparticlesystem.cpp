/*
 * Runs particle effects described by Lua scripts. Load runs a script whose calls to CompileParam
 * queue nodes in mPending, and the two accumulate functions move that queue into the init or the
 * animation stream. Update calls the script's Update function, which may ask for particles, then
 * runs the animation stream over the live ones; Draw hands the records to the renderer. Each
 * system has its own Lua state unless "lpsonescript" is set; then all share one, and two global
 * cells name the system that a call from Lua reaches.
 */
#include "engine/graphics/particles/luaparticlesystem.h"

#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/particlenodes.h"
#include "engine/graphics/particles/particleslibrary.h"
#include "engine/graphics/particles/particletexture.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/guid.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/luasandbox.h"
#include "engine/ui/script.h"
#include "engine/ui/scriptcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lua.hpp>

namespace ZB50 {

namespace {

constexpr const char kInitStringChunk[] = "TLuaParticleSystem ParticleRenderer init string";
constexpr const char kMemberMetatable[] = "ParticleMemberMT";
// Appended to the script's folder to form the search path: "fx/fire/" gives "fx/fire/?;fx/?".
constexpr const char kScriptSearchSuffix[] = "?;fx/?";
constexpr int kGuidWords = 4;
// A node's argument count is stored in one byte, so this cannot grow past 255.
constexpr int kMaxNodeArguments = 255;
// Bounds the recursion for a table that contains itself.
constexpr int kMaxCompileDepth = 64;

// Process-wide state.
std::unique_ptr<TRandom> gRandom;
int gLiveSystems = 0;
// Owned jointly by the systems that gSharedUsers counts; the last one deletes it.
TScript* gSharedScript = nullptr;
int gSharedUsers = 0;
// Numbers the systems in the shared state, so that each has its own "Update<id>" global.
std::int32_t gNextId = 0;
// In the shared state every function follows the system that initialised last, except
// "CreateParticles" and "Done", which follow the system that updates.
TLuaParticleSystem* gSharedInitCell = nullptr;
TLuaParticleSystem* gSharedUpdateCell = nullptr;

// Seeds from the bytes of a fresh GUID, taken as four 32-bit words, so each generator starts from
// a different sequence.
std::unique_ptr<TRandom> MakeGenerator() {
    auto random = std::make_unique<TRandom>();
    const TGuid guid = CreateGuid();
    std::uint32_t words[kGuidWords];
    std::memcpy(words, guid.bytes, sizeof words);
    random->SeedByArray(words, kGuidWords);
    return random;
}

// The upvalue holds the address of a cell, not of a system, so changing the cell redirects
// functions already registered. With an empty cell the call does nothing and returns no values.
template <int (TLuaParticleSystem::*Member)(lua_State*)> int SystemThunk(lua_State* L) {
    auto* cell = static_cast<TLuaParticleSystem* const*>(lua_touserdata(L, lua_upvalueindex(1)));
    TLuaParticleSystem* system = cell != nullptr ? *cell : nullptr;
    return system != nullptr ? (system->*Member)(L) : 0;
}

template <int (TLuaParticleSystem::*Member)(lua_State*)>
void Register(lua_State* L, const char* name, TLuaParticleSystem** cell) {
    lua_pushlightuserdata(L, cell);
    lua_pushcclosure(L, &SystemThunk<Member>, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

int LuaRandomRange(lua_State* L) {
    const int low = LuaNumberToInt32(lua_tonumber(L, 1));
    const int high = LuaNumberToInt32(lua_tonumber(L, 2));
    lua_pushnumber(L, RandRangeInt(TLuaParticleSystem::GetRandom(), low, high));
    return 1;
}

int LuaRandomFloat(lua_State* L) {
    lua_pushnumber(L, RandomFloat(TLuaParticleSystem::GetRandom()));
    return 1;
}

// A member handle: a 4-byte userdata.
bool ToHandle(lua_State* L, int index, std::uint32_t& handle) {
    // Light userdata has another Lua type and is refused here, so the copy below reads four bytes
    // that Lua owns.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(std::uint32_t)) return false;
    std::memcpy(&handle, lua_touserdata(L, index), sizeof handle);
    return true;
}

// The metatable is found by its global name. If that global is no longer a table, the handle is
// left without one.
void PushHandle(lua_State* L, std::uint32_t handle) {
    void* block = lua_newuserdata(L, sizeof handle);
    std::memcpy(block, &handle, sizeof handle);
    lua_getfield(L, LUA_GLOBALSINDEX, kMemberMetatable);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

// The low half holds a float offset or a negative function number, the high half the width. Offset
// 5 with width 4 is 0x00040005; number -1 with width 1 is 0x0001FFFF.
std::uint32_t MakeHandle(std::int32_t low, std::uint32_t width) {
    return (static_cast<std::uint32_t>(low) & 0xFFFFu) | (width << 16);
}

// Restoring the stack top also discards an error message, so a failing chunk is not reported and
// leaves the stack as it was.
void RunChunk(lua_State* L, const char* text, const char* chunkName) {
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, text, std::strlen(text), chunkName) == 0) lua_pcall(L, 0, 0, 0);
    lua_settop(L, top);
}

} // namespace

// A renderer passed in stays the caller's; null makes a 2D renderer that the system owns.
// mSelfCell's address is given to Lua, so the object must stay where it was built.
TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mOwnsRenderer(renderer == nullptr),
      mRenderer(renderer != nullptr ? renderer : new T2dParticleRenderer()),
      mCollection(std::make_unique<TParticleCollection>()), mSelfCell(this) {
    if (gLiveSystems++ == 0 && gRandom == nullptr) gRandom = MakeGenerator();
    mShared = GetSettingBool("lpsonescript");
    if (mShared) mId = gNextId++;
    // Comes last because it needs the collection, the renderer's init string and, in shared mode,
    // the id.
    InitLua();
}

TLuaParticleSystem::~TLuaParticleSystem() {
    if (--gLiveSystems == 0) gRandom.reset();
    // Emptied before any Lua code runs below, so functions that still follow these cells do
    // nothing instead of reaching a dying system.
    if (gSharedInitCell == this) gSharedInitCell = nullptr;
    if (gSharedUpdateCell == this) gSharedUpdateCell = nullptr;
    if (mShared) {
        if (mScript != nullptr && mScript == gSharedScript) {
            if (--gSharedUsers == 0) {
                delete gSharedScript;
                gSharedScript = nullptr;
                // A new shared state numbers its systems from 0 again.
                gNextId = 0;
            } else {
                // Other systems still use the state, so only this one's Update function is
                // removed; the full collection then frees what nothing else refers to.
                mScript->DoLuaString(FormatTyped("Update%d=nil", mId));
                lua_gc(mScript->GetOwnState(), LUA_GCCOLLECT, 0);
            }
        }
    } else {
        delete mScript;
    }
    mScript = nullptr;
    // The records lie in the buffer, so the collection lets go of them before the buffer is freed.
    mCollection->Clear();
    FreeBuffer();
    if (mOwnsRenderer) delete mRenderer;
    mRenderer = nullptr;
}

// Makes a generator on demand, so random numbers are also available while no system is alive.
TRandom& TLuaParticleSystem::GetRandom() {
    if (gRandom == nullptr) gRandom = MakeGenerator();
    return *gRandom;
}

lua_State* TLuaParticleSystem::GetLuaState() const {
    return mScript != nullptr ? mScript->GetOwnState() : nullptr;
}

// AddFunction returns -1 for the entry at index 0, -2 for index 1 and so on.
TParticleFunction* TLuaParticleSystem::GetRegisteredFunction(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= mRegisteredFunctions.size()) return nullptr;
    return mRegisteredFunctions[static_cast<std::size_t>(index)];
}

// The record size falls to 0 with the buffer, which is what the size check in Draw relies on.
void TLuaParticleSystem::FreeBuffer() {
    mBuffer.reset();
    mRecordFloats = 0;
}

// Brings the system back to an empty state and connects it to Lua. The order matters: the state
// comes first, then the registered functions, then the library and the init string that call them.
void TLuaParticleSystem::InitLua() {
    mPending.clear();
    mAnimStream.clear();
    mInitStream.clear();
    mRegisteredFunctions.clear();
    mMemberWidths.clear();
    mCollection->Clear();
    FreeBuffer();

    bool created = false;
    if (!mShared || gSharedScript == nullptr) {
        // A private state is replaced whole, so globals from an earlier script do not survive.
        if (!mShared) delete mScript;
        mScript = new TScript();
        lua_State* L = mScript->GetOwnState();
        OpenScriptMathLibrary(L);
        lua_newtable(L);
        lua_setfield(L, LUA_GLOBALSINDEX, kMemberMetatable);
        lua_pushcfunction(L, &LuaRandomRange);
        lua_setfield(L, LUA_GLOBALSINDEX, "RandomRange");
        lua_pushcfunction(L, &LuaRandomFloat);
        lua_setfield(L, LUA_GLOBALSINDEX, "RandomFloat");
        if (mShared) {
            gSharedScript = mScript;
            ++gSharedUsers;
        }
        created = true;
    } else if (mScript != gSharedScript) {
        // The test above makes a system count as a user once, even if it is initialised again.
        mScript = gSharedScript;
        ++gSharedUsers;
    }
    lua_State* L = mScript->GetOwnState();

    mFactories.clear();
    const TParticleNodeName* names = ParticleNodeFactories();
    for (int i = 0; i < kParticleNodeNameCount; ++i) {
        mFactories[names[i].name] = names[i].factory;
        if (names[i].constructor) {
            // Defines a Lua function for each constructor name that packs its arguments into a
            // table for CreateValue. That global is looked up at the time of the call, so it need
            // not exist yet.
            const TString text = FormatTyped("function %s(...) return CreateValue('%s',{...}); end",
                                             names[i].name, names[i].name);
            RunChunk(L, text.c_str(), names[i].name);
        }
    }

    RegisterFunctions(L);
    // A shared state gets the library once, from the system that created it.
    if (created) RunParticleLibrary(L);

    // Starting from 0 right before the init string gives the renderer's members the first offsets,
    // where it expects them.
    mFloatsPerParticle = 0;
    RunChunk(L, mRenderer->GetInitString().c_str(), kInitStringChunk);
}

// A private state is tied to this system's own cell. In a shared state the same names are
// registered again over the global cells, which now point here.
void TLuaParticleSystem::RegisterFunctions(lua_State* L) {
    TLuaParticleSystem** cell = &mSelfCell;
    TLuaParticleSystem** updateCell = &mSelfCell;
    if (mShared) {
        gSharedInitCell = this;
        gSharedUpdateCell = this;
        cell = &gSharedInitCell;
        updateCell = &gSharedUpdateCell;
    }
    Register<&TLuaParticleSystem::LuaSetRendererOption1>(L, "SetRendererOption1", cell);
    Register<&TLuaParticleSystem::LuaSetRendererOption2>(L, "SetRendererOption2", cell);
    Register<&TLuaParticleSystem::LuaSetRendererOption3>(L, "SetRendererOption3", cell);
    Register<&TLuaParticleSystem::LuaSetRendererOption4>(L, "SetRendererOption4", cell);
    Register<&TLuaParticleSystem::LuaSetNumParticles>(L, "SetNumParticles", cell);
    Register<&TLuaParticleSystem::LuaSetTexture>(L, "_SetTexture", cell);
    Register<&TLuaParticleSystem::LuaCreateParticles>(L, "CreateParticles", updateCell);
    Register<&TLuaParticleSystem::LuaAllocate>(L, "Allocate", cell);
    Register<&TLuaParticleSystem::LuaCompileParam>(L, "CompileParam", cell);
    Register<&TLuaParticleSystem::LuaGetParticleMemberParts>(L, "GetParticleMemberParts", cell);
    Register<&TLuaParticleSystem::LuaGetParticleCount>(L, "GetParticleCount", cell);
    Register<&TLuaParticleSystem::LuaAccumulateInitStream>(L, "AccumulateInitStream", cell);
    Register<&TLuaParticleSystem::LuaAccumulateAnimStream>(L, "AccumulateAnimStream", cell);
    Register<&TLuaParticleSystem::LuaDone>(L, "Done", updateCell);
}

bool TLuaParticleSystem::Load(const TString& name) {
    // Credit or debt left by an earlier script must not affect the new one.
    mCreationCredit = 0.0f;
    if (mScript == nullptr) return false;
    // A name without ".lua" in it is taken as Lua source text and run directly.
    if (name.Find(".lua") < 0) {
        mScript->DoLuaString(name);
    } else {
        if (!FileExists(name)) return false;
        const std::int32_t slash = name.FindChar('/', kFindReverse);
        // Keeps the trailing slash: "fx/fire/a.lua" gives "fx/fire/", and a name without a slash
        // gives an empty folder. SetTexture searches with it as well.
        mFolder = slash >= 0 ? name.Mid(0, slash + 1) : TString();
        TString error;
        std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, mFolder + kScriptSearchSuffix, &error);
        if (code == nullptr) {
            LogLine(FormatTyped("ERROR: particle script %s: %s", name, error));
            return false;
        }
        mCode = code;
        lua_State* L = mScript->GetOwnState();
        TScriptCallScope scope(L);
        const int top = lua_gettop(L);
        // Compiled here from the script's text (TScriptCode), never read in.
        if (luaL_loadbufferx(L, code->GetBytecode(), static_cast<std::size_t>(code->GetSize()),
                             name.c_str(), "b") != 0) {
            LogLine(FormatTyped("ERROR: particle script %s: %s", name, LuaToString(L, -1)));
            lua_settop(L, top);
            return false;
        }
        mScript->RunFunction(0, 0);
        lua_settop(L, top);
    }
    // Scripts in the shared state all define the same global Update. It is copied under this
    // system's number now, before the next script to load overwrites it.
    if (mShared) mScript->DoLuaString(FormatTyped("Update%d=Update", mId));
    mDone = false;
    return true;
}

// Lua gets seconds and the animation stream milliseconds: 16 becomes "Update(0.016000);". The
// script runs first, so particles it creates are animated in the same step.
void TLuaParticleSystem::Update(std::int32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    if (mScript != nullptr) {
        if (mShared) {
            // Directs CreateParticles and Done, when called from the script below, to this system.
            gSharedUpdateCell = this;
            mScript->DoLuaString(TString::Format("Update%d(%f);", mId, seconds));
        } else {
            mScript->DoLuaString(TString::Format("Update(%f);", seconds));
        }
    }
    Animate(milliseconds);
}

void TLuaParticleSystem::Draw(const TVec3& origin) {
    if (mCollection->GetCount() == 0 || mRenderer == nullptr) return;
    // The renderer reads its own members from every record.
    if (mRecordFloats < mRenderer->GetDefaultCount()) return;
    mRenderer->Render(origin, mAlphaFactor, *mCollection, mCollection->GetCapacity());
}

// Describes a record to the nodes through the member widths. The float capacity is the smaller of
// the declared and the allocated size, so with 12 floats declared and 10 allocated the nodes are
// told 10.
void TLuaParticleSystem::SetupContext(std::uint32_t time) {
    mScratch.Setup(this);
    ParamTable& table = mContext.table;
    table.data = nullptr;
    table.widths = mMemberWidths.data();
    table.offsets[0] = 0;
    table.count = 0;
    ParamTable::SetCounts(table, 0, mMemberWidths.data(), static_cast<std::int32_t>(mMemberWidths.size()));
    table.entryCapacity = table.count;
    table.floatCapacity = std::min(table.offsets[table.count], mRecordFloats);
    mContext.floatCount = table.floatCapacity;
    mContext.time = time;
    mContext.alive = true;
}

// Runs the animation stream once per live particle. A node ends a particle by clearing alive;
// Remove then supplies the index to go on with, since the removed one can no longer lead to the
// next.
void TLuaParticleSystem::Animate(std::int32_t milliseconds) {
    if (mCollection->GetCount() == 0) return;
    SetupContext(static_cast<std::uint32_t>(milliseconds));
    std::int32_t index = mCollection->FirstLive();
    while (index != TParticleCollection::kNone) {
        mContext.table.data = mCollection->GetRecord(index);
        // Set again for each particle, because the one before may have cleared it.
        mContext.alive = true;
        mScratch.StartParticle();
        RunStream(mAnimStream, mContext, mScratch.stack);
        index = mContext.alive ? mCollection->NextLive(index) : mCollection->Remove(index);
    }
}

void TLuaParticleSystem::CreateParticles(float count) {
    // Returns before the credit grows, so requests made without a store do not pile up.
    if (mCollection->GetCapacity() == 0) return;
    // A request that is no number would leave the credit NaN, and no particle would ever come.
    if (!std::isfinite(count)) return;
    mCreationCredit += count;
    SetupContext(0);
    mScratch.ClearFloats();
    // Limited to the record size, so copying the defaults cannot run past a record shorter than
    // the renderer's members.
    const std::int32_t defaults = std::min(mRenderer->GetDefaultCount(), mRecordFloats);
    bool exhausted = false;
    while (mCreationCredit > 0.0f) {
        mCreationCredit -= 1.0f;
        const std::int32_t index = mCollection->FrontFree();
        if (index == TParticleCollection::kNone) {
            exhausted = true;
            break;
        }
        float* record = mCollection->GetRecord(index);
        // Slots are reused, so the record is zeroed and given the renderer's defaults before the
        // init stream runs; nothing of the former particle remains.
        if (mRecordFloats > 0) {
            std::memset(record, 0, sizeof(float) * static_cast<std::size_t>(mRecordFloats));
            if (defaults > 0)
                std::memcpy(record, mRenderer->GetDefaults(),
                            sizeof(float) * static_cast<std::size_t>(defaults));
        }
        mContext.table.data = record;
        mContext.alive = true;
        mScratch.StartParticle();
        RunStream(mInitStream, mContext, mScratch.stack);
        // Comes after the init stream, so a particle joins the live ones with its record filled
        // in.
        mCollection->MakeLive(index);
    }
    // When the store is full the unmet rest is forgotten; otherwise it would burst out as soon as
    // slots came free.
    if (exhausted) mCreationCredit = 0.0f;
}

// Replaces the store and drops the particles in it. A count out of range is refused before
// anything changes, but a failure after that point leaves the system without a store.
bool TLuaParticleSystem::SetNumParticles(std::int32_t count) {
    if (count < 0 || count > kMaxParticlesPerSystem) {
        LogLine(FormatTyped("ERROR: SetNumParticles(%d) refused: a system holds 0 to %d particles", count,
                            kMaxParticlesPerSystem));
        return false;
    }
    mCollection->Clear();
    FreeBuffer();
    // With 100 particles of 10 floats this is 1000. Zero is allowed and leaves the buffer null.
    const std::size_t floats = static_cast<std::size_t>(count) * mFloatsPerParticle;
    if (floats > 0) {
        mBuffer.reset(new (std::nothrow) float[floats]());
        if (mBuffer == nullptr) {
            LogLine(FormatTyped("ERROR: SetNumParticles(%d): out of memory", count));
            return false;
        }
    }
    // Records keep the size they are allocated with, while mFloatsPerParticle may grow later;
    // LuaAllocate compares the two.
    mRecordFloats = mFloatsPerParticle;
    if (!mCollection->SetCapacity(count, mFloatsPerParticle, mBuffer.get())) {
        FreeBuffer();
        return false;
    }
    return true;
}

void TLuaParticleSystem::SetTexture(const TString& name) {
    std::shared_ptr<TTexture> texture = FindParticleTexture(name, mFolder);
    // A texture that is not found leaves the renderer's current one in place.
    if (texture != nullptr) mRenderer->SetTexture(texture);
}

// An unknown name is reported through Lua and gives an empty pointer, which CompileValue answers
// with a constant 0.
std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateFunction(const TString& name) {
    auto it = mFactories.find(name);
    if (it != mFactories.end()) {
        TParticleFunction* node = it->second();
        return std::shared_ptr<TParticleFunction>(node);
    }
    // Through "_ALERT" with the name as a value: a name is never made into Lua code.
    if (lua_State* L = GetLuaState()) {
        const int top = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, "_ALERT");
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, FormatTyped("Type not found: %s", name).c_str());
            lua_pcall(L, 1, 0, 0);
        }
        lua_settop(L, top);
    }
    return {};
}

// Makes a node available to scripts as a global member handle with a negative number. Valid
// results start at -1, so 0 means refused. The node is kept as a bare pointer and not deleted
// here, so its owner must keep it alive while the system may use it.
std::int32_t TLuaParticleSystem::AddFunction(const TString& name, TParticleFunction* node) {
    lua_State* L = GetLuaState();
    if (node == nullptr || L == nullptr) return 0;
    if (mRegisteredFunctions.size() >= static_cast<std::size_t>(kMaxRegisteredFunctions)) {
        LogLine(FormatTyped("ERROR: AddFunction(%s): too many registered particle functions", name));
        return 0;
    }
    mRegisteredFunctions.push_back(node);
    const auto low = -static_cast<std::int32_t>(mRegisteredFunctions.size());
    // The width is asked for with no arguments and a null width list, which a registered node must
    // accept.
    PushHandle(L, MakeHandle(low, node->ResultWidth(0, nullptr)));
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
    node->SetName(name);
    return low;
}

// --- Lua functions

int TLuaParticleSystem::SetRendererOption(lua_State* L, int count) {
    // The renderer is handed four floats whatever the count, with zeros for those not given. The
    // option name is Lua argument 1, so values start at 2; count must not exceed 4.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<float>(lua_tonumber(L, i + 2));
    mRenderer->SetOption(LuaToString(L, 1), values);
    return 0;
}

int TLuaParticleSystem::LuaSetNumParticles(lua_State* L) {
    // NaN fails the comparison below as well and becomes -1, which SetNumParticles refuses.
    const double n = lua_tonumber(L, 1);
    // Beyond 32 bits is refused as huge, not wrapped into range.
    SetNumParticles(std::fabs(n) < 2147483648.0 ? static_cast<std::int32_t>(n) : -1);
    return 0;
}

int TLuaParticleSystem::LuaSetTexture(lua_State* L) {
    SetTexture(LuaToString(L, 1));
    return 0;
}

int TLuaParticleSystem::LuaCreateParticles(lua_State* L) {
    CreateParticles(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

// Reserves the next floats of a record and returns their handle. From an empty record, Allocate(2)
// twice gives offsets 0 and 2. A refused call returns nothing, which an assignment in Lua sees as
// nil.
int TLuaParticleSystem::LuaAllocate(lua_State* L) {
    const double n = lua_tonumber(L, 1);
    // Fractions are cut, so 2.7 asks for 2. NaN and sizes from 1024 up become -1 and are refused
    // below.
    const int width = std::fabs(n) < 1024.0 ? static_cast<int>(n) : -1;
    if (width < 1 || mFloatsPerParticle + width > kMaxParticleFloats) {
        LogLine(FormatTyped("ERROR: Allocate(%d) refused: %d of %d particle floats are in use", width,
                            int{mFloatsPerParticle}, kMaxParticleFloats));
        return 0;
    }
    // Made before the count moves on, because the old count is the new member's offset.
    PushHandle(L, MakeHandle(mFloatsPerParticle, static_cast<std::uint32_t>(width)));
    mFloatsPerParticle = static_cast<std::uint8_t>(mFloatsPerParticle + width);
    mMemberWidths.push_back(static_cast<std::uint8_t>(width));
    // A member allocated after "SetNumParticles" would not fit the records: the store is made again
    // at the new size (particles made so far are dropped, as with any "SetNumParticles").
    const std::int32_t capacity = mCollection->GetCapacity();
    if (capacity > 0 && mRecordFloats < mFloatsPerParticle) {
        LogLine(FormatTyped(
            "Warning: Allocate after SetNumParticles: the store of %d particles is made again", capacity));
        SetNumParticles(capacity);
    }
    return 1;
}

// Takes back the nodes queued since the mark and leaves a single constant 0 of width 1. The failed
// expression thus still yields one value, and what surrounds it in the stream keeps its place.
int TLuaParticleSystem::CompileFallback(lua_State* L, std::size_t pendingMark) {
    if (mPending.size() > pendingMark) mPending.resize(pendingMark);
    mPending.push_back({std::make_shared<FPush<float>>(0.0f), 0});
    lua_pushnumber(L, 1);
    return 1;
}

int TLuaParticleSystem::LuaCompileParam(lua_State* L) {
    // One failure inside an expression ends the compiling of the whole expression: every value
    // still to come compiles as a stand-in at once, so a self-containing table costs no more than
    // its nesting limit.
    if (mCompileDepth == 0) mCompileFailed = false;
    if (mCompileFailed) return CompileFallback(L, mPending.size());
    if (mCompileDepth >= kMaxCompileDepth) {
        LogLine(FormatTyped("ERROR: CompileParam: expression nested deeper than %d", kMaxCompileDepth));
        mCompileFailed = true;
        return CompileFallback(L, mPending.size());
    }
    // Lowers the depth whichever way CompileValue returns; a missed decrement would bring later
    // expressions to the limit too early.
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    } depth(mCompileDepth);
    return CompileValue(L);
}

// Compiles the value at stack index 1 into postfix order and returns its width in floats to Lua.
// Constants and member handles become one node. For a table with "cmd", CompileParameters is run
// first to queue the arguments, and the node that consumes them follows.
int TLuaParticleSystem::CompileValue(lua_State* L) {
    const std::size_t pendingMark = mPending.size();
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
        mPending.push_back({std::make_shared<FPush<float>>(static_cast<float>(lua_tonumber(L, 1))), 0});
        lua_pushnumber(L, 1);
        return 1;
    case LUA_TUSERDATA: {
        std::uint32_t handle = 0;
        if (!ToHandle(L, 1, handle)) break;
        mPending.push_back({std::make_shared<FGetParticleParam>(handle), 0});
        lua_pushnumber(L, handle >> 16);
        return 1;
    }
    case LUA_TTABLE: {
        // Drops extra arguments so that the "cmd" value lands at index 2, where the code below
        // reads it.
        lua_settop(L, 1);
        lua_pushliteral(L, "cmd");
        lua_rawget(L, 1);
        const bool hasCmd = !lua_isnil(L, 2);
        if (!hasCmd) {
            const int n = static_cast<int>(lua_objlen(L, 1));
            bool numbers = true;
            float values[4] = {};
            // Stops at the first entry that is not a number. A table of two to four plain numbers
            // becomes one vector constant: {1, 2, 3} queues a TVec3 and returns 3.
            for (int i = 1; i <= n && numbers; ++i) {
                lua_rawgeti(L, 1, i);
                numbers = lua_type(L, -1) == LUA_TNUMBER;
                if (numbers && i <= 4) values[i - 1] = static_cast<float>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
            if (numbers) {
                switch (n) {
                case 2:
                    mPending.push_back({std::make_shared<FPush<TVec2>>(TVec2(values[0], values[1])), 0});
                    break;
                case 3:
                    mPending.push_back(
                        {std::make_shared<FPush<TVec3>>(TVec3(values[0], values[1], values[2])), 0});
                    break;
                case 4:
                    mPending.push_back(
                        {std::make_shared<FPush<TVec4>>(TVec4(values[0], values[1], values[2], values[3])),
                         0});
                    break;
                default:
                    return 0;
                }
                lua_pushnumber(L, n);
                return 1;
            }
        }
        // A node: t.cmd with t.params, or "fVec" over a table mixing numbers and expressions.
        const char* cmd = hasCmd ? lua_tostring(L, 2) : nullptr;
        TString name = cmd != nullptr && cmd[0] != '\0' ? TString(cmd) : TString("fVec");
        if (cmd != nullptr && cmd[0] != '\0') {
            lua_pushliteral(L, "params");
            lua_rawget(L, 1);
        } else {
            lua_pushvalue(L, 1);
        }
        const int args = lua_gettop(L);
        // A node without a params table is compiled with no arguments; the new table takes the
        // same stack index.
        if (!lua_istable(L, args)) {
            lua_pop(L, 1);
            lua_newtable(L);
        }
        const std::size_t argumentCount = lua_objlen(L, args);
        // Checked before the loop below fills widths, which has exactly this many entries.
        if (argumentCount > static_cast<std::size_t>(kMaxNodeArguments)) {
            LogLine(
                FormatTyped("ERROR: CompileParam: %s has more than %d arguments", name, kMaxNodeArguments));
            return CompileFallback(L, pendingMark);
        }
        std::uint8_t widths[kMaxNodeArguments] = {};
        lua_getfield(L, LUA_GLOBALSINDEX, "CompileParameters");
        lua_pushvalue(L, args);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            LogLine(FormatTyped("ERROR: CompileParam: %s", LuaToString(L, -1)));
            // Makes the enclosing levels fall back too, instead of building on a partly compiled
            // argument list.
            mCompileFailed = true;
        }
        // The flag may also have been set by a nested CompileParam although the call itself
        // succeeded.
        if (mCompileFailed) return CompileFallback(L, pendingMark);
        if (lua_istable(L, -1)) {
            for (std::size_t i = 0; i < argumentCount; ++i) {
                lua_rawgeti(L, -1, static_cast<int>(i + 1));
                const double w = lua_tonumber(L, -1);
                // Entries that are not numbers read as 0, and a width that does not fit one byte
                // is stored as 0.
                widths[i] = w >= 0.0 && w < 256.0 ? static_cast<std::uint8_t>(w) : 0;
                lua_pop(L, 1);
            }
        }
        std::shared_ptr<TParticleFunction> node = CreateFunction(name);
        if (node == nullptr) return CompileFallback(L, pendingMark);
        const auto count = static_cast<std::uint8_t>(argumentCount);
        // Asked for before the node is moved into the queue, after which the local pointer is
        // empty.
        const std::uint8_t width = node->ResultWidth(count, widths);
        mPending.push_back({std::move(node), count});
        lua_pushnumber(L, width);
        return 1;
    }
    default:
        break;
    }
    // Strings, booleans, nil and userdata that is not a member handle end here. The flag stays
    // clear, so the rest of the expression compiles normally.
    LogLine(FormatTyped("Warning: CompileParam: a %s value compiles as 0", lua_typename(L, lua_type(L, 1))));
    return CompileFallback(L, pendingMark);
}

int TLuaParticleSystem::LuaGetParticleMemberParts(lua_State* L) {
    std::uint32_t handle = 0;
    if (!ToHandle(L, 1, handle)) return 0;
    // Read as signed 16 bits so that a registered function's number comes back negative: 0xFFFF
    // gives -1.
    lua_pushnumber(L, static_cast<std::int16_t>(handle & 0xFFFFu));
    lua_pushnumber(L, handle >> 16);
    return 2;
}

int TLuaParticleSystem::LuaGetParticleCount(lua_State* L) {
    lua_pushnumber(L, mCollection->GetCount());
    return 1;
}

// Appends the queue in order to the nodes run once per new particle. It is cleared afterwards, or
// the same nodes would also enter the next stream to be accumulated.
int TLuaParticleSystem::LuaAccumulateInitStream(lua_State*) {
    mInitStream.insert(mInitStream.end(), mPending.begin(), mPending.end());
    mPending.clear();
    return 0;
}

// The counterpart for the nodes that Animate runs over live particles at each update.
int TLuaParticleSystem::LuaAccumulateAnimStream(lua_State*) {
    mAnimStream.insert(mAnimStream.end(), mPending.begin(), mPending.end());
    mPending.clear();
    return 0;
}

// Sets a mark and no more: live particles stay, and the next successful Load clears it.
int TLuaParticleSystem::LuaDone(lua_State*) {
    mDone = true;
    return 0;
}

} // namespace ZB50
