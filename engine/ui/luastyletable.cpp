#include "engine/ui/luastyletable.h"

#include <lua.hpp>

namespace ZB50 {

TLuaStyleTable::TLuaStyleTable(std::unique_ptr<TLuaTable> table) : mTable(std::move(table)) {}

TStyleValue TLuaStyleTable::Get(const TString& key) const {
    return mTable->PushField(key) ? PopValue() : TStyleValue();
}

TStyleValue TLuaStyleTable::GetAt(int index) const {
    return mTable->PushIndex(index) ? PopValue() : TStyleValue();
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
        lua_pushvalue(L, index);
        auto table = std::make_unique<TLuaTable>(L);
        return TStyleValue::Table(std::make_shared<TLuaStyleTable>(std::move(table)));
    }
    default:
        return TStyleValue::Other(lua_type(L, index));
    }
}

TWindowStyle MakeWindowStyle(lua_State* L, int index) {
    TStyleValue style = LuaToStyleValue(L, index);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    auto globals = std::make_shared<TLuaStyleTable>(std::make_unique<TLuaTable>(L));
    return TWindowStyle(style, globals);
}

} // namespace ZB50
