#pragma once

// Handles through which engine code keeps Lua values: each wrapper anchors
// one value in the Lua registry under a key made from the wrapper's own
// address, for exactly the wrapper's lifetime. A wrapper must be destroyed
// before its Lua state is closed (scripts release the handles they own
// before closing).
//
// Wrappers read their values on a private anchor thread of the Lua state,
// never on the stack of a running or suspended coroutine, so a handle made
// inside a coroutine stays usable after that coroutine is gone.

#include "engine/platform/color.h"
#include "engine/platform/tstring.h"

struct lua_State;

namespace ZB50 {

class TScript;

class TLuaObjectWrapper {
public:
    // Pops the value on top of the state's stack and anchors it.
    explicit TLuaObjectWrapper(lua_State* state);
    // Anchors the value another wrapper holds (the stack is unchanged).
    explicit TLuaObjectWrapper(const TLuaObjectWrapper& other);
    TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;
    virtual ~TLuaObjectWrapper();

    // The anchor thread of the value's Lua state; safe to push on at any time.
    lua_State* GetLuaState() const { return luaState; }
    // Pushes the value onto a thread of the same Lua state.
    void Push(lua_State* target) const;
    // The Lua type of the value (LUA_TNIL and so on).
    int GetType() const;

protected:
    lua_State* luaState;
};

class TLuaTable : public TLuaObjectWrapper {
public:
    explicit TLuaTable(lua_State* state) : TLuaObjectWrapper(state) {}
    explicit TLuaTable(const TLuaObjectWrapper& other) : TLuaObjectWrapper(other) {}

    bool IsTable() const;

    // Push the element onto `target` (the anchor thread when null) and
    // answer true; push nothing and answer false when it is nil. Elements
    // are read raw: no metamethod runs from engine code.
    bool PushField(const TString& key, lua_State* target = nullptr) const;
    bool PushIndex(int index, lua_State* target = nullptr) const;

    // The element as text or number, or the default when it is nil. Numbers
    // read as text are formatted by Lua; other kinds read as empty text or 0.
    TString GetString(const TString& key, const TString& defaultValue) const;
    TString GetStringAt(int index, const TString& defaultValue) const;
    double GetNumber(const TString& key, double defaultValue) const;
    double GetNumberAt(int index, double defaultValue) const;
    // Lua truth of the element, or the default when it is nil.
    bool GetBool(const TString& key, bool defaultValue) const;

    // New handles owned by the caller; null when the element is not a
    // function or a table.
    class TLuaFunction* GetFunction(const TString& key) const;
    TLuaTable* GetTableAt(int index) const;

    // Elements 1 to 4 of the sub-table at the index as red, green, blue and
    // alpha, each defaulting to the default colour's channel.
    TColor GetColorAt(int index, const TColor& defaultValue) const;

    // The length operator's border of the array part; 0 for a non-table.
    int GetLength() const;
};

class TLuaFunction : public TLuaObjectWrapper {
public:
    explicit TLuaFunction(lua_State* state) : TLuaObjectWrapper(state) {}
    explicit TLuaFunction(const TLuaObjectWrapper& other) : TLuaObjectWrapper(other) {}

    // Calls the function without arguments. In a state that a script made,
    // through that script (TScript::RunFunction), so a call made while the
    // user-interface coroutine waits is handed to the coroutine; otherwise
    // in protected mode with "_ALERT" as the error handler. Answers the Lua
    // status (0 success; LUA_ERRRUN when the value is no function). Results
    // that were asked for are left on the stack of *resultState when that
    // is given, else dropped.
    int Call(int resultCount = 0, lua_State** resultState = nullptr);
};

// The private thread of a Lua state on which handles read their values.
lua_State* GetAnchorThread(lua_State* state);

// Reads the value at the index as text the way bindings do: strings and
// numbers through Lua's conversion (the stack slot is left unchanged),
// everything else empty.
TString LuaToString(lua_State* state, int index);
// LuaToString for a log line: a longer text than a line keeps (an error
// message can be any length) is cut with CutForLog, leaving room for the
// line's own words, and never copied whole.
TString LuaToLogText(lua_State* state, int index);

// Gives the table to the owned objects of the state's script, which frees it
// when the next outermost run or resume of a script starts. False (the
// caller keeps it) when no script made the state.
bool AutoReleaseTable(TLuaTable* table);
// A copy of the value at the stack index, wrapped and auto-released (owned
// by the caller when no script made the state).
TLuaTable* LuaToTable(lua_State* state, int index);

} // namespace ZB50
