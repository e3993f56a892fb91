/*
 * Lets window style code read a Lua table's fields on demand. Get and GetAt push a key on the
 * handle's Lua state, and Index swaps that key for its value through a protected call, so a
 * failing "__index" function is logged and reads as an empty value. LuaToStyleValue converts the
 * result and wraps a nested table in a new view, so deeper levels are read only when asked for.
 */
#include "engine/ui/luastyletable.h"

#include "engine/platform/log.h"

#include <lua.hpp>

namespace ZB50 {

namespace {

// table[key] with the usual metatable rules; run protected, since an
// "__index" function may fail.
int IndexWithMetatables(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

} // namespace

TLuaStyleTable::TLuaStyleTable(std::unique_ptr<TLuaTable> table) : mTable(std::move(table)) {}

TStyleValue TLuaStyleTable::Get(const TString& key) const {
    lua_State* L = mTable->GetLuaState();
    if (L == nullptr) return TStyleValue();
    lua_pushlstring(L, key.c_str(), static_cast<size_t>(key.ByteLength()));
    return Index();
}

TStyleValue TLuaStyleTable::GetAt(int index) const {
    lua_State* L = mTable->GetLuaState();
    if (L == nullptr) return TStyleValue();
    lua_pushinteger(L, index);
    return Index();
}

TStyleValue TLuaStyleTable::Index() const {
    lua_State* L = mTable->GetLuaState();
    // The key is on top: call the indexer with the table and the key.
    lua_pushcfunction(L, &IndexWithMetatables);
    // The two inserts turn key, function into function, table, key, the order lua_pcall needs.
    lua_insert(L, -2);
    mTable->Push(L);
    lua_insert(L, -2);
    if (!lua_istable(L, -2)) {
        // Function, non-table and key all go, so the stack ends as it was before the key was
        // pushed.
        lua_pop(L, 3);
        return TStyleValue();
    }
    if (lua_pcall(L, 2, 1, 0) != 0) {
        LogLine(TString("Lua error: ") + LuaToLogText(L, -1));
        lua_pop(L, 1);
        return TStyleValue();
    }
    return PopValue();
}

TStyleValue TLuaStyleTable::PopValue() const {
    lua_State* L = mTable->GetLuaState();
    TStyleValue value = LuaToStyleValue(L, -1);
    lua_pop(L, 1);
    return value;
}

TStyleValue LuaToStyleValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return TStyleValue();
    case LUA_TBOOLEAN:
        return TStyleValue::Bool(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        return TStyleValue::Number(lua_tonumber(L, index));
    case LUA_TSTRING:
        return TStyleValue::String(LuaToString(L, index));
    case LUA_TTABLE: {
        // The handle's constructor takes no index, so it gets a copy at the top.
        lua_pushvalue(L, index);
        auto table = std::make_unique<TLuaTable>(L);
        return TStyleValue::Table(std::make_shared<TLuaStyleTable>(std::move(table)));
    }
    case LUA_TFUNCTION: {
        TStyleValue value = TStyleValue::Other(kStyleFunction);
        lua_pushvalue(L, index);
        value.handle = std::make_shared<TLuaFunction>(L);
        return value;
    }
    default:
        // Userdata and threads keep only their type code, without a handle.
        return TStyleValue::Other(lua_type(L, index));
    }
}

TWindowStyle MakeWindowStyle(lua_State* L, int index) {
    // Converted before the globals are pushed: afterwards an index of -1 would name the globals
    // table.
    TStyleValue style = LuaToStyleValue(L, index);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    auto globals = std::make_shared<TLuaStyleTable>(std::make_unique<TLuaTable>(L));
    return TWindowStyle(style, globals);
}

} // namespace ZB50
