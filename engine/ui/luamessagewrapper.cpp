/*
 * Anchors a posted message value in the Lua registry and moves TMessage pointers in and out of
 * userdata. The registry entry is keyed by the wrapper's address: the constructor stores it, the
 * reads look it up again, and the destructor clears it.
 */
#include "engine/ui/luamessagewrapper.h"

#include <lua.hpp>

namespace ZB50 {

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* state) : mState(state) {
    if (mState == nullptr) return;
    // registry[this] = value; the wrapper's own address is a key no one else uses.
    lua_pushlightuserdata(mState, this);
    // Turns value, key into key, value, the order in which lua_settable expects them.
    lua_insert(mState, -2);
    lua_settable(mState, LUA_REGISTRYINDEX);
    if (TMessage* held = GetLuaMessage()) {
        SetType(held->GetType());
        SetName(held->GetName());
        SetWindow(held->GetWindow());
    }
}

TLuaMessageWrapper::~TLuaMessageWrapper() {
    if (mState == nullptr) return;
    lua_pushlightuserdata(mState, this);
    // Storing nil removes the entry, so Lua may collect the userdata once nothing else refers to
    // it.
    lua_pushnil(mState);
    lua_settable(mState, LUA_REGISTRYINDEX);
}

TMessage* TLuaMessageWrapper::GetLuaMessage() const {
    if (mState == nullptr) return nullptr;
    lua_pushlightuserdata(mState, const_cast<TLuaMessageWrapper*>(this));
    lua_gettable(mState, LUA_REGISTRYINDEX);
    TMessage* message = ToMessage(mState, -1);
    lua_pop(mState, 1);
    return message;
}

void TLuaMessageWrapper::PushValue(lua_State* target) const {
    if (target == nullptr) return;
    if (mState == nullptr) {
        lua_pushnil(target);
        return;
    }
    lua_pushlightuserdata(target, const_cast<TLuaMessageWrapper*>(this));
    lua_gettable(target, LUA_REGISTRYINDEX);
}

void PushMessageUserdata(lua_State* state, TMessage* message) {
    auto** slot = static_cast<TMessage**>(lua_newuserdata(state, sizeof(TMessage*)));
    *slot = message;
    luaL_getmetatable(state, kMessageMetatable);
    lua_setmetatable(state, -2);
}

TMessage* ToMessage(lua_State* state, int index) {
    void* data = lua_touserdata(state, index);
    if (data == nullptr || lua_type(state, index) != LUA_TUSERDATA) return nullptr;
    if (lua_objlen(state, index) != sizeof(TMessage*)) return nullptr;
    // Without a metatable nothing was pushed, so this return needs no pop.
    if (!lua_getmetatable(state, index)) return nullptr;
    luaL_getmetatable(state, kMessageMetatable);
    // While the metatable is not registered this compares with nil, so no userdata passes as a
    // message.
    bool isMessage = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return isMessage ? *static_cast<TMessage**>(data) : nullptr;
}

} // namespace ZB50
