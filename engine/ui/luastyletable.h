#pragma once

// A script's style table seen through the window style's table interface:
// fields and array elements are read from the Lua table when asked (with
// Lua's metatable rules, so styles may inherit through "__index"), nested
// tables come back as views of their own. The view
// holds its table through a handle, so it must not outlive the script state.

#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/styletable.h"
#include "engine/ui/windowstyle.h"

#include <memory>

struct lua_State;

namespace ZB50 {

class TLuaStyleTable final : public TStyleTable {
public:
    // Takes the handle.
    explicit TLuaStyleTable(std::unique_ptr<TLuaTable> table);

    TStyleValue Get(const TString& key) const override;
    TStyleValue GetAt(int index) const override;

    const TLuaTable& GetLuaTable() const { return *mTable; }

private:
    // Converts the value on top of the anchor thread's stack and pops it.
    TStyleValue PopValue() const;
    // Replaces the key on top of the stack by the table's value for it.
    TStyleValue Index() const;

    std::unique_ptr<TLuaTable> mTable;
};

// The Lua value at the stack index as a style value.
TStyleValue LuaToStyleValue(lua_State* state, int index);

// A window style over the value at the stack index, with the state's globals
// behind it (for the default style "gCurrentDefaultStyle").
TWindowStyle MakeWindowStyle(lua_State* state, int index);

} // namespace ZB50
