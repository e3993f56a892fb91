#pragma once

// Engine functions bound as Lua globals. Each binding is a C closure whose
// one upvalue is a full userdata holding the target: an object pointer with
// a member-function pointer, or a plain function pointer. The closure's C
// function is a thunk chosen by the signature: it reads the target from the
// upvalue, converts the Lua arguments (argument 1 first), calls the target
// and pushes its result. One thunk exists per signature and target class.
//
// Conversions: text arguments through Lua's string conversion (nil and
// other kinds give empty text); integers truncated to 32 bits; floats
// narrowed to single precision; booleans by Lua truth; TLuaTable* arguments
// as auto-released tables (LuaToTable). Results: texts as strings, 32-bit
// integers signed or unsigned as declared, floats and booleans, messages as
// message userdata. A raw binding is a member or function taking the
// lua_State and answering how many results it pushed.
//
// No thunk raises a Lua error: bad arguments convert to empty or zero values.

#include "engine/platform/tstring.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/luaobjectwrapper.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ZB50 {

// A Lua number truncated toward zero and then to 32 bits (modulo 2^32);
// NaN and numbers beyond 64 bits give 0.
inline int32_t LuaNumberToInt32(double number) {
    if (!(std::fabs(number) < 9.2e18)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
}

namespace luabind {

template <class T> struct Arg;
template <> struct Arg<TString> {
    static TString Get(lua_State* L, int i) { return LuaToString(L, i); }
};
template <> struct Arg<int32_t> {
    static int32_t Get(lua_State* L, int i) { return LuaNumberToInt32(lua_tonumber(L, i)); }
};
template <> struct Arg<float> {
    static float Get(lua_State* L, int i) { return static_cast<float>(lua_tonumber(L, i)); }
};
template <> struct Arg<bool> {
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};
template <> struct Arg<TLuaTable*> {
    static TLuaTable* Get(lua_State* L, int i) { return LuaToTable(L, i); }
};

template <class T> struct Result;
template <> struct Result<TString> {
    static void Push(lua_State* L, const TString& v) { lua_pushstring(L, v.c_str()); }
};
template <> struct Result<int32_t> {
    static void Push(lua_State* L, int32_t v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <> struct Result<uint32_t> {
    static void Push(lua_State* L, uint32_t v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <> struct Result<float> {
    static void Push(lua_State* L, float v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <> struct Result<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};
template <> struct Result<TMessage*> {
    static void Push(lua_State* L, TMessage* v) { PushMessageUserdata(L, v); }
};

template <class T> using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

// Converts the arguments in order (a braced list evaluates left to right),
// calls, pushes the result.
template <class R, class... A, class Call, std::size_t... I>
int Invoke(lua_State* L, Call&& call, std::index_sequence<I...>) {
    std::tuple<Plain<A>...> args{Arg<Plain<A>>::Get(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
        std::apply(call, args);
        return 0;
    } else {
        Result<Plain<R>>::Push(L, std::apply(call, args));
        return 1;
    }
}

template <class T> T* Record(lua_State* L) {
    return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <class Obj, class R, class... A> struct MemberRecord {
    Obj* object;
    R (Obj::*member)(A...);
};

template <class R, class... A> struct FunctionRecord { R (*function)(A...); };

template <class Obj, class R, class... A> int MemberThunk(lua_State* L) {
    auto* record = Record<MemberRecord<Obj, R, A...>>(L);
    if (record == nullptr || record->object == nullptr) return 0;
    Obj* object = record->object;
    auto member = record->member;
    return Invoke<R, A...>(
        L, [object, member](auto&&... args) { return (object->*member)(args...); },
        std::index_sequence_for<A...>{});
}

template <class Obj> int RawMemberThunk(lua_State* L) {
    auto* record = Record<MemberRecord<Obj, int, lua_State*>>(L);
    if (record == nullptr || record->object == nullptr) return 0;
    return (record->object->*(record->member))(L);
}

template <class R, class... A> int FunctionThunk(lua_State* L) {
    auto* record = Record<FunctionRecord<R, A...>>(L);
    if (record == nullptr || record->function == nullptr) return 0;
    auto function = record->function;
    return Invoke<R, A...>(
        L, [function](auto&&... args) { return function(args...); }, std::index_sequence_for<A...>{});
}

template <class T> void PushRecordClosure(lua_State* L, const T& value, lua_CFunction thunk) {
    static_assert(std::is_trivially_copyable_v<T>);
    void* block = lua_newuserdata(L, sizeof(T));
    std::memcpy(block, &value, sizeof(T));
    lua_pushcclosure(L, thunk, 1);
}

inline void SetGlobal(lua_State* L, const char* name) {
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

} // namespace luabind

// Binds a member of an object as the global `name`.
template <class Obj, class R, class... A>
void BindMember(lua_State* L, const char* name, Obj* object, R (Obj::*member)(A...)) {
    luabind::MemberRecord<Obj, R, A...> record{object, member};
    if constexpr (std::is_same_v<R, int> && sizeof...(A) == 1 &&
                  std::is_same_v<std::tuple<A...>, std::tuple<lua_State*>>) {
        luabind::PushRecordClosure(L, record, &luabind::RawMemberThunk<Obj>);
    } else {
        luabind::PushRecordClosure(L, record, &luabind::MemberThunk<Obj, R, A...>);
    }
    luabind::SetGlobal(L, name);
}

// Binds a free function as the global `name`; a raw one (lua_CFunction
// shape) is called with the state.
template <class R, class... A> void BindFunction(lua_State* L, const char* name, R (*function)(A...)) {
    luabind::FunctionRecord<R, A...> record{function};
    if constexpr (std::is_same_v<R, int> && sizeof...(A) == 1 &&
                  std::is_same_v<std::tuple<A...>, std::tuple<lua_State*>>) {
        luabind::PushRecordClosure(L, record, [](lua_State* state) -> int {
            auto* r = luabind::Record<luabind::FunctionRecord<int, lua_State*>>(state);
            return r != nullptr && r->function != nullptr ? r->function(state) : 0;
        });
    } else {
        luabind::PushRecordClosure(L, record, &luabind::FunctionThunk<R, A...>);
    }
    luabind::SetGlobal(L, name);
}

} // namespace ZB50
