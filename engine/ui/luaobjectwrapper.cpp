/*
 * Stores Lua values in the registry under the address of their wrapper and reads them back through
 * one anchor thread per Lua state. The readers of TLuaTable push the table, replace it with the
 * wanted element, convert that and let a stack guard restore the height. TLuaFunction runs its
 * value through the script that made the state, or directly on the anchor thread when there is
 * none. Tables made for bindings are handed to that script, which frees them later.
 */
#include "engine/ui/luaobjectwrapper.h"

#include "engine/platform/log.h"
#include "engine/ui/script.h"

#include <lua.hpp>

namespace ZB50 {

namespace {

// Registry key of each state's anchor thread: the address of this byte.
const char kAnchorThreadKey = 0;

// Keeps a stack's height across a read that pushes.
class TStackGuard {
public:
    explicit TStackGuard(lua_State* state) : mState(state), mTop(lua_gettop(state)) {}
    ~TStackGuard() { lua_settop(mState, mTop); }
    TStackGuard(const TStackGuard&) = delete;
    TStackGuard& operator=(const TStackGuard&) = delete;

private:
    lua_State* mState;
    int mTop;
};

} // namespace

// Returns the state's anchor thread and makes it on the first call. The stack of the state passed
// in ends at the height it had.
lua_State* GetAnchorThread(lua_State* state) {
    if (state == nullptr) return nullptr;
    lua_pushlightuserdata(state, const_cast<char*>(&kAnchorThreadKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_State* anchor = lua_tothread(state, -1);
    lua_pop(state, 1);
    if (anchor != nullptr) return anchor;
    // A thread that never runs: its stack is always free for the engine's
    // balanced pushes, whichever coroutine runs at the moment.
    lua_pushlightuserdata(state, const_cast<char*>(&kAnchorThreadKey));
    anchor = lua_newthread(state);
    // The registry entry is what keeps the thread from being collected, as nothing else in Lua
    // refers to it.
    lua_rawset(state, LUA_REGISTRYINDEX);
    return anchor;
}

TString LuaToString(lua_State* state, int index) {
    int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return TString();
    // A copy, so converting a number never changes the caller's slot.
    lua_pushvalue(state, index);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // The explicit length keeps text with zero bytes whole; the TString is built before the pop
    // because Lua owns the buffer.
    TString result(text, static_cast<int32_t>(length));
    lua_pop(state, 1);
    return result;
}

TString LuaToLogText(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TSTRING) return LuaToString(state, index);
    size_t length = 0;
    // Only real strings get here, and lua_tolstring leaves those as they are, so no protective
    // copy is pushed.
    const char* text = lua_tolstring(state, index, &length);
    return CutForLog(text, length, kMostLogMessageBytes / 2);
}

// ---- TLuaObjectWrapper --------------------------------------------------------

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* state) : luaState(GetAnchorThread(state)) {
    if (state == nullptr) return;
    // Works on the caller's stack, because the value to anchor lies there; the registry is shared
    // by all threads of the state. GetAnchorThread has already run by now and left the value on
    // top.
    lua_pushlightuserdata(state, this);
    lua_insert(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

// The copy gets a registry entry under its own address, so either wrapper can be destroyed first.
TLuaObjectWrapper::TLuaObjectWrapper(const TLuaObjectWrapper& other) : luaState(other.luaState) {
    if (luaState == nullptr) return;
    lua_pushlightuserdata(luaState, this);
    other.Push(luaState);
    lua_rawset(luaState, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
    if (luaState == nullptr) return;
    lua_pushlightuserdata(luaState, this);
    lua_pushnil(luaState);
    lua_rawset(luaState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push(lua_State* target) const {
    if (target == nullptr) return;
    if (luaState == nullptr) {
        lua_pushnil(target);
        return;
    }
    lua_pushlightuserdata(target, const_cast<TLuaObjectWrapper*>(this));
    lua_rawget(target, LUA_REGISTRYINDEX);
}

int TLuaObjectWrapper::GetType() const {
    if (luaState == nullptr) return LUA_TNIL;
    TStackGuard guard(luaState);
    Push(luaState);
    return lua_type(luaState, -1);
}

// ---- TLuaTable ------------------------------------------------------------------

bool TLuaTable::IsTable() const {
    return GetType() == LUA_TTABLE;
}

// The stack goes from table to table, key, then table, element, and lua_remove takes out the table
// beneath. On success exactly one value is added, on failure none.
bool TLuaTable::PushField(const TString& key, lua_State* target) const {
    if (luaState == nullptr) return false;
    lua_State* L = target != nullptr ? target : luaState;
    Push(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlstring(L, key.c_str(), static_cast<size_t>(key.ByteLength()));
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool TLuaTable::PushIndex(int index, lua_State* target) const {
    if (luaState == nullptr) return false;
    lua_State* L = target != nullptr ? target : luaState;
    Push(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_rawgeti(L, -1, index);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

TString TLuaTable::GetString(const TString& key, const TString& defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    // The result is converted and copied before the guard's destructor drops the element from the
    // stack.
    return PushField(key) ? LuaToString(luaState, -1) : defaultValue;
}

TString TLuaTable::GetStringAt(int index, const TString& defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    return PushIndex(index) ? LuaToString(luaState, -1) : defaultValue;
}

double TLuaTable::GetNumber(const TString& key, double defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    return PushField(key) ? lua_tonumber(luaState, -1) : defaultValue;
}

double TLuaTable::GetNumberAt(int index, double defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    return PushIndex(index) ? lua_tonumber(luaState, -1) : defaultValue;
}

bool TLuaTable::GetBool(const TString& key, bool defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    return PushField(key) ? lua_toboolean(luaState, -1) != 0 : defaultValue;
}

TLuaFunction* TLuaTable::GetFunction(const TString& key) const {
    if (luaState == nullptr) return nullptr;
    TStackGuard guard(luaState);
    // The type test must come second: when PushField fails it has pushed nothing, and index -1
    // would be some other value.
    if (!PushField(key) || !lua_isfunction(luaState, -1)) return nullptr;
    return new TLuaFunction(luaState);
}

TLuaTable* TLuaTable::GetTableAt(int index) const {
    if (luaState == nullptr) return nullptr;
    TStackGuard guard(luaState);
    if (!PushIndex(index) || !lua_istable(luaState, -1)) return nullptr;
    return new TLuaTable(luaState);
}

TColor TLuaTable::GetColorAt(int index, const TColor& defaultValue) const {
    if (luaState == nullptr) return defaultValue;
    TStackGuard guard(luaState);
    if (!PushIndex(index) || !lua_istable(luaState, -1)) return defaultValue;
    // Starts from the default, so a short table changes only what it holds: {1, 0.5} sets red and
    // green and keeps the default blue and alpha.
    float channels[4] = {defaultValue.r, defaultValue.g, defaultValue.b, defaultValue.a};
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(luaState, -1, i + 1);
        if (!lua_isnil(luaState, -1)) channels[i] = static_cast<float>(lua_tonumber(luaState, -1));
        lua_pop(luaState, 1);
    }
    return TColor(channels[0], channels[1], channels[2], channels[3]);
}

int TLuaTable::GetLength() const {
    if (luaState == nullptr) return 0;
    TStackGuard guard(luaState);
    Push(luaState);
    return lua_istable(luaState, -1) ? static_cast<int>(lua_objlen(luaState, -1)) : 0;
}

// ---- TLuaFunction ---------------------------------------------------------------

int TLuaFunction::Call(int resultCount, lua_State** resultState) {
    // Cleared first, so on every failure the caller finds null here and has no results to pop.
    if (resultState != nullptr) *resultState = nullptr;
    if (luaState == nullptr) return LUA_ERRRUN;
    if (resultCount < 0) resultCount = 0;
    if (GetType() != LUA_TFUNCTION) return LUA_ERRRUN;

    if (TScript* script = TScript::FromState(luaState)) {
        lua_State* L = script->GetLuaState();
        // The height is taken before the function is pushed, so going back to it drops whatever
        // the run left behind.
        int top = lua_gettop(L);
        Push(L);
        int status = script->RunFunction(0, resultCount);
        if (status != 0 || resultState == nullptr) {
            lua_settop(L, top);
        } else {
            *resultState = L;
        }
        return status;
    }

    // A state without a script: the anchor thread never runs, so the call
    // can be made on it directly.
    lua_State* L = luaState;
    // With top 0 the handler sits at 1 and the function at 2. After the call the results or the
    // error start at 2, and removing the handler moves them down to 1.
    int top = lua_gettop(L);
    lua_getglobal(L, "_ALERT");
    Push(L);
    int status = lua_pcall(L, 0, resultCount, top + 1);
    lua_remove(L, top + 1);
    if (status != 0 || resultState == nullptr) {
        lua_settop(L, top);
    } else {
        *resultState = L;
    }
    return status;
}

// ---- auto-released tables ---------------------------------------------------------

bool AutoReleaseTable(TLuaTable* table) {
    if (table == nullptr) return false;
    TScript* script = TScript::FromState(table->GetLuaState());
    if (script == nullptr) return false;
    script->AddOwnedObject(table);
    return true;
}

TLuaTable* LuaToTable(lua_State* state, int index) {
    // The constructor pops what it anchors, so it is given a copy and the caller's argument stays
    // in place. A value that is no table is wrapped too; its element reads then give their
    // defaults.
    lua_pushvalue(state, index);
    auto* table = new TLuaTable(state);
    AutoReleaseTable(table);
    return table;
}

} // namespace ZB50
