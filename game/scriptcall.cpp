/*
 * Looks up a global function of the window script, pushes its arguments and has the script runner
 * call it, expecting no results. Both public functions share one helper and differ in whether a
 * list of texts follows the leading arguments. Success comes back as a bool.
 */
#include "game/scriptcall.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/script.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"

#include <lua.hpp>

using namespace ZB50;

namespace game {

namespace {

bool CallScript(const char* function, std::initializer_list<TScriptArg> args,
                const std::vector<TString>* list) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TUiScript* side = windows != nullptr ? windows->GetScript() : nullptr;
    TScript* script = side != nullptr ? side->GetLuaScript() : nullptr;
    lua_State* L = script != nullptr ? script->GetLuaState() : nullptr;
    if (L == nullptr) {
        LogLine(FormatTyped("ERROR: no script to call %s", TString(function)));
        return false;
    }
    TScriptCallScope scope(L);
    lua_getglobal(L, function);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        LogLine(FormatTyped("ERROR: the script has no function %s", TString(function)));
        return false;
    }
    for (const TScriptArg& arg : args) {
        if (arg.isNumber) {
            lua_pushnumber(L, arg.number);
        } else {
            // The length is passed along, so Lua takes the whole text even if it holds a zero
            // byte.
            lua_pushlstring(L, arg.text.c_str(), static_cast<size_t>(arg.text.ByteLength()));
        }
    }
    // An empty list still goes in as an empty table; a null one adds no argument.
    if (list != nullptr) {
        lua_createtable(L, static_cast<int>(list->size()), 0);
        for (size_t i = 0; i < list->size(); ++i) {
            lua_pushlstring(L, (*list)[i].c_str(), static_cast<size_t>((*list)[i].ByteLength()));
            // Lua lists count from 1, so element 0 goes to index 1; the call also pops the text,
            // leaving the table on top for the next round.
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    // The list counts as one argument whatever its length: two leading arguments and a list make
    // 3.
    const int count = static_cast<int>(args.size()) + (list != nullptr ? 1 : 0);
    return script->RunFunction(count, 0) == 0;
}

} // namespace

bool CallScriptWithList(const char* function, std::initializer_list<TScriptArg> args,
                        const std::vector<TString>& list) {
    return CallScript(function, args, &list);
}

bool CallScriptFunction(const char* function, std::initializer_list<TScriptArg> args) {
    return CallScript(function, args, nullptr);
}

} // namespace game
