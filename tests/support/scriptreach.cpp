/*
 * Finds which library functions and keys a script state exposes beyond the sandbox's lists. The
 * text from ScriptReachWalk is run as a chunk in the state under test, and the string it returns
 * goes to UnlistedReach or ReachedLibraryFunctions. Both split it with Entries and turn builtin
 * ids into full names through a table that FullNames builds by running the same walk in a fully
 * opened state. Ids are the link between the two states, since paths may differ.
 */
#include "tests/support/scriptreach.h"

#include "engine/ui/luasandbox.h"

#include <algorithm>
#include <lua.hpp>
#include <map>
#include <set>
#include <sstream>

namespace ZB50::test {

namespace {

// Entries separated by ";": "f <builtin id> <path>" for a library function
// (LuaJIT names each "builtin#<n>", the same in every state) and
// "k <library> <key>" for a key of a library table.
constexpr const char kWalk[] = R"lua(
local libraries = ...
local next, type, tostring, getmetatable, getfenv, pcall, concat, find, sub =
  next, type, tostring, getmetatable, getfenv, pcall, table.concat, string.find, string.sub
local out, seen, queue, head = {}, {}, {}, 1
local function add(value, path)
  local kind = type(value)
  if (kind == "table" or kind == "function" or kind == "userdata" or kind == "thread") and not seen[value] then
    seen[value] = true
    queue[#queue + 1] = { value, path }
  end
end
local function keyname(key)
  local kind = type(key)
  if kind == "string" or kind == "number" then return tostring(key) end
  return "[" .. kind .. "]"
end
add(getfenv(0), "_G")
add(getmetatable(""), "<string>")
add(getmetatable(0), "<number>")
add(getmetatable(true), "<boolean>")
add(getmetatable(print), "<function>")
add(getmetatable(nil), "<nil>")
while queue[head] do
  local value, path = queue[head][1], queue[head][2]
  head = head + 1
  local kind = type(value)
  if kind == "function" then
    local name = tostring(value)
    local at = find(name, "builtin#", 1, true)
    if at then out[#out + 1] = "f " .. sub(name, at) .. " " .. path end
    local ok, env = pcall(getfenv, value)
    if ok then add(env, path .. "<env>") end
  elseif kind == "table" then
    for key, field in next, value do
      add(key, path .. "<key>")
      add(field, path .. "." .. keyname(key))
    end
  end
  if kind == "table" or kind == "userdata" then add(getmetatable(value), path .. "<meta>") end
end
for _, library in next, libraries do
  local t = getfenv(0)
  for part in library:gmatch("[^.]+") do
    if type(t) ~= "table" then break end
    t = t[part]
  end
  if library ~= "_G" and type(t) == "table" then
    for key in next, t do out[#out + 1] = "k " .. library .. " " .. keyname(key) end
  end
end
return concat(out, ";")
)lua";

// Builds a Lua table constructor such as {'_G','string',}; Lua accepts the trailing comma. Names
// are put between the quotes as they are.
std::string LibraryList() {
    std::string list = "{";
    for (const TScriptLibrary& library : ScriptLibraries())
        list += std::string("'") + library.name + "',";
    return list + "}";
}

// For kind 'f', id is the builtin's id and path is where the walk met it; for kind 'k', id is the
// library and path is the key.
struct TEntry {
    char kind;
    std::string id;
    std::string path;
};

// Cuts each item at its first two spaces only, so the path may hold spaces itself. "f builtin#29
// _G.print" gives kind 'f', id "builtin#29" and path "_G.print".
std::vector<TEntry> Entries(const std::string& walk) {
    std::vector<TEntry> entries;
    std::istringstream in(walk);
    std::string item;
    while (std::getline(in, item, ';')) {
        const size_t first = item.find(' ');
        // A missing first space carries npos over to second, so the one test below drops items
        // lacking either space, the empty string included.
        const size_t second = first == std::string::npos ? first : item.find(' ', first + 1);
        if (item.size() < 2 || second == std::string::npos) continue;
        entries.push_back({item[0], item.substr(first + 1, second - first - 1), item.substr(second + 1)});
    }
    return entries;
}

// Each builtin's shortest path from the globals in a state that holds every
// library and every preloaded module (string.buffer's methods through a
// buffer's metatable, which scripts could not ask for).
const std::map<std::string, std::string>& FullNames() {
    // Built on the first call and kept for the rest of the program, so the full state is opened
    // and walked once.
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> found;
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        // Each require runs under pcall, so a module this Lua build lacks is passed over and the
        // others still load.
        const char* setup = "for _, name in ipairs{'string.buffer', 'jit.util', 'jit.profile', 'table.new',"
                            " 'table.clear', 'ffi'} do pcall(require, name) end "
                            "local ok, buffer = pcall(require, 'string.buffer') "
                            "if ok then _G['<buffer>'] = debug.getmetatable(buffer.new()) end";
        luaL_dostring(L, setup);
        if (luaL_loadstring(L, kWalk) == 0) {
            // The empty library list makes the walk write no 'k' entries; only the functions
            // matter here.
            lua_newtable(L);
            if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) {
                // The walk's queue goes breadth first and emplace keeps the first path stored for
                // an id, so the path with the fewest steps wins.
                for (const TEntry& entry : Entries(lua_tostring(L, -1)))
                    if (entry.kind == 'f') found.emplace(entry.id, entry.path);
            }
        }
        // The names were copied into the map, so nothing points into the Lua state once it closes.
        lua_close(L);
        return found;
    }();
    return names;
}

// An id the full state did not show is returned as it is, so such a function still appears in the
// results instead of vanishing.
std::string FullName(const TEntry& entry) {
    const auto& names = FullNames();
    const auto found = names.find(entry.id);
    return found != names.end() ? found->second : entry.id;
}

} // namespace

std::string ScriptReachWalk() {
    // The walk reads its libraries from "...", so it is wrapped in a function called with the
    // list; the whole stays one chunk that returns the walk's string.
    return std::string("return (function(...) ") + kWalk + " end)(" + LibraryList() + ")";
}

std::vector<std::string> ReachedLibraryFunctions(const std::string& walk) {
    std::set<std::string> names;
    for (const TEntry& entry : Entries(walk))
        if (entry.kind == 'f') names.insert(FullName(entry));
    return {names.begin(), names.end()};
}

std::vector<std::string> UnlistedReach(const std::string& walk) {
    std::set<std::string> given;
    for (const TScriptLibrary& library : ScriptLibraries()) {
        // Puts listed fields in the same form as the full names: "print" of "_G" becomes
        // "_G.print", "sub" of "string" becomes "_G.string.sub".
        const std::string prefix =
            std::string(library.name) == "_G" ? "_G." : std::string("_G.") + library.name + ".";
        for (const char* field : library.fields)
            given.insert(prefix + field);
    }
    std::vector<std::string> unlisted;
    for (const TEntry& entry : Entries(walk)) {
        if (entry.kind == 'f') {
            // The comparison uses the full name, not the route, so a listed function reached
            // through a metatable or environment is not reported.
            const std::string name = FullName(entry);
            if (given.count(name) != 0) continue;
            unlisted.push_back(name + " (reached as " + entry.path + ")");
        } else if (entry.kind == 'k') {
            const std::string name = "_G." + entry.id + "." + entry.path;
            if (given.count(name) == 0) unlisted.push_back(name);
        }
    }
    // Lua's next visits keys in no fixed order, so sorting keeps the result steady between runs.
    std::sort(unlisted.begin(), unlisted.end());
    return unlisted;
}

} // namespace ZB50::test
