/*
 * Holds the Lua library that effect scripts build on and runs it in a given Lua state. Arithmetic
 * on expression values and member handles yields nested cmd/params tables instead of numbers; a
 * member's Init or Anim wraps such a table in an assignment, compiles it and passes it to the init
 * or anim stream. The state must already have the table ParticleMemberMT, because the library
 * fills it while it runs; the remaining host functions are looked up only when a script's call
 * reaches them. Bytecode from the first successful compile serves later states.
 */
#include "engine/graphics/particles/particleslibrary.h"

#include <lua.hpp>
#include <string>

namespace ZB50 {

namespace {

constexpr const char kChunkName[] = "particles.lua";

// The generator carries unused milliseconds from call to call. At 30 per second and steps of 50
// ms, the first call makes floor(1.5) = 1 and keeps 50 - 33 = 17; the second has 67, makes 2 and
// keeps 1. A time-out reports true only on a call that finds its remainder already below zero: one
// of 1 second stepped by 0.5 returns false three times, then true.
const char kLibrarySource[] = R"LUA(
kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}

function CreateValue(name, args)
    return setmetatable({cmd = name, params = args}, ValueMT)
end

local function Binary(name)
    return function(a, b) return CreateValue(name, {a, b}) end
end

local function AddOperators(mt)
    mt.__lt = Binary("lt")
    mt.__le = Binary("le")
    mt.__add = Binary("add")
    mt.__sub = Binary("sub")
    mt.__div = Binary("div")
    mt.__mul = Binary("mul")
    mt.__unm = function(a) return CreateValue("unm", {a}) end
end

AddOperators(ValueMT)
ValueMT.__index = function(value, key)
    if type(key) == "number" then return CreateValue("vindex", {value, key}) end
    return ValueMT[key]
end

AddOperators(ParticleMemberMT)
ParticleMemberMT.__index = function(handle, key)
    if type(key) == "number" then
        local low = GetParticleMemberParts(handle)
        return CreateValue("index", {low, key})
    end
    return ParticleMemberMT[key]
end
ParticleMemberMT.Init = function(handle, p)
    local low, width = GetParticleMemberParts(handle)
    CompileParameters({CreateValue("assign", {p, low, width})})
    AccumulateInitStream()
end
ParticleMemberMT.Anim = function(handle, p)
    local low, width = GetParticleMemberParts(handle)
    CompileParameters({CreateValue("assign", {p, low, width})})
    AccumulateAnimStream()
end

function fGreater(a, b) return fLess(b, a) end
function fGreaterEqual(a, b) return fLessEqual(b, a) end

function CompileParameters(t)
    local widths = {}
    for i = 1, #t do
        widths[i] = CompileParam(t[i])
    end
    return widths
end

function Init(statement)
    CompileParameters({statement})
    AccumulateInitStream()
end

function Anim(statement)
    CompileParameters({statement})
    AccumulateAnimStream()
end

function Spawn(n)
    CreateParticles(n)
    if type(Create) == "function" then Create() end
end

function Value(x) return setmetatable({x}, ValueMT) end
function Vec2(x, y) return setmetatable({x, y}, ValueMT) end
function Vec3(x, y, z) return setmetatable({x, y, z}, ValueMT) end
function Color(r, g, b, a) return setmetatable({r, g, b, a}, ValueMT) end

function SetBlendMode(mode) SetRendererOption1(kBlendMode, mode) end

function NewParticleGenerator()
    local a = 0
    local function Generator(pps, ms)
        -- No rate makes no particles; dividing by it would leave the accumulator NaN for good.
        if not (pps > 0) then
            a = 0
            return 0
        end
        a = a + ms
        local n = math.floor(a / 1000 * pps)
        a = a - math.floor(n * 1000 / pps)
        return n
    end
    ParticlesPerSecond = Generator
    return Generator
end

function NewTimeout(seconds)
    local d = seconds
    return function(elapsed)
        if d < 0 then return true end
        d = d - elapsed
        return false
    end
end

function SetTexture(name) _SetTexture(name) end

function RequireVelocity()
    if not pVelocity then pVelocity = Allocate(2) end
end

function SetUpGravity(accel)
    RequireVelocity()
    pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update() end

function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
function GUI_Graph(t) return t end
)LUA";

// lua_dump hands over the bytecode in pieces, so each call appends to the string behind target.
// The explicit size matters, since bytecode may contain zero bytes.
int CollectBytes(lua_State*, const void* bytes, size_t size, void* target) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), size);
    // Zero tells lua_dump to go on; another value would stop it with an error.
    return 0;
}

// One string for the process, shared by all Lua states; empty means that no dump has succeeded
// yet.
std::string& CompiledLibrary() {
    static std::string bytecode;
    return bytecode;
}

} // namespace

const char* GetParticleLibrarySource() {
    return kLibrarySource;
}

bool RunParticleLibrary(lua_State* L) {
    if (L == nullptr) return false;
    const int top = lua_gettop(L);
    std::string& bytecode = CompiledLibrary();
    int status = 0;
    if (bytecode.empty()) {
        // The size leaves out the literal's closing null, which is not part of the Lua text.
        status = luaL_loadbuffer(L, kLibrarySource, sizeof kLibrarySource - 1, kChunkName);
        if (status == 0) {
            std::string dumped;
            // Dumping into a local first keeps a partial dump out of the cache; after a failure
            // the next call compiles the source again. lua_dump leaves the function on the stack,
            // so the call below can still run it.
            if (lua_dump(L, CollectBytes, &dumped) == 0) bytecode = std::move(dumped);
        }
    } else {
        // Mode "b" accepts only precompiled chunks, which is all the cache ever holds.
        status = luaL_loadbufferx(L, bytecode.data(), bytecode.size(), kChunkName, "b");
    }
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    // Drops the error message that a failed load or run leaves behind.
    lua_settop(L, top);
    return status == 0;
}

} // namespace ZB50
