#include "engine/ui/luasandbox.h"

#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/luaobjectwrapper.h"

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

namespace ZB50 {

namespace {

// Installed in every script state with the native loader as its argument.
// The library tables are captured, so a script that replaces string or
// table does not change how modules are found.
constexpr const char kLoadersSource[] = R"lua(
local loadchunk = ...
local error, type, tostring, rawload = error, type, tostring, load
local gsub, gmatch, concat = string.gsub, string.gmatch, table.concat

-- Text only: LuaJIT runs a binary chunk unchecked, and patched bytecode
-- reads and writes any memory.
function load(chunk, chunkname, mode, env)
  return rawload(chunk, chunkname, "t", env)
end

function loadstring(chunk, chunkname)
  return rawload(chunk, chunkname, "t")
end

function loadfile(name)
  if type(name) ~= "string" then
    return nil, "loadfile needs a file name"
  end
  return loadchunk(name)
end

function dofile(name)
  if type(name) ~= "string" then
    error("dofile needs a file name", 2)
  end
  local f, message = loadchunk(name)
  if not f then
    error(message, 2)
  end
  return f()
end

-- Searcher over package.path; a template's "?" becomes the module name with
-- its dots turned into slashes (a function replacement: the name is a value,
-- never a pattern).
local function searchfiles(name)
  local path = package.path
  if type(path) ~= "string" then
    return "\n\tpackage.path is not a text"
  end
  local modpath = gsub(name, "%.", "/")
  local tried = {}
  for template in gmatch(path, "[^;]+") do
    template = gsub(template, "^%s+", "")
    template = gsub(template, "%s+$", "")
    if template ~= "" then
      local file = gsub(template, "%?", function() return modpath end)
      local f, message, kind = loadchunk(file)
      if f then
        return f
      end
      if kind == "syntax" then
        error("error loading module '" .. name .. "' from file '" .. file .. "':\n\t" .. message, 3)
      end
      tried[#tried + 1] = "\n\tno file '" .. file .. "'"
    end
  end
  return concat(tried)
end

package.loaders = { package.loaders[1], searchfiles }

local sentinel = {}

function require(name)
  if type(name) == "number" then
    name = tostring(name)
  elseif type(name) ~= "string" then
    error("bad argument #1 to 'require' (string expected, got " .. type(name) .. ")", 2)
  end
  local loaded = package.loaded
  local value = loaded[name]
  if value ~= nil then
    if value == sentinel then
      error("loop or previous error loading module '" .. name .. "'", 2)
    end
    return value
  end
  local messages = {}
  local loader
  for _, searcher in ipairs(package.loaders) do
    local found = searcher(name)
    if type(found) == "function" then
      loader = found
      break
    elseif type(found) == "string" then
      messages[#messages + 1] = found
    end
  end
  if not loader then
    error("module '" .. name .. "' not found:" .. concat(messages), 2)
  end
  loaded[name] = sentinel
  local result = loader(name)
  if result ~= nil then
    loaded[name] = result
  end
  if loaded[name] == sentinel then
    loaded[name] = true
  end
  return loaded[name]
end
)lua";

// LuaJIT nests the C stack for each coroutine resumed inside another and for
// each gsub whose replacement runs Lua, and checks neither: a script
// recursing through them ends the program on a stack overflow. Both are
// bounded well below what the stack holds; the count is the state's, as the
// stack is.
constexpr const char kNestingSource[] = R"lua(
local pcall, error = pcall, error
local create, resume, gsub = coroutine.create, coroutine.resume, string.gsub
local depth, limit = 0, 160

local function leave(ok, ...)
  depth = depth - 1
  if not ok then
    error((...), 0)
  end
  return ...
end

local function nested(f, ...)
  if depth >= limit then
    error("coroutines or gsub calls nested too deep", 3)
  end
  depth = depth + 1
  return leave(pcall(f, ...))
end

function coroutine.resume(co, ...)
  return nested(resume, co, ...)
end

-- As the library's wrap: the coroutine's error goes on as it was raised.
local function unwrap(ok, ...)
  if not ok then
    error((...), 0)
  end
  return ...
end

function coroutine.wrap(f)
  local co = create(f)
  return function(...)
    return unwrap(nested(resume, co, ...))
  end
end

function string.gsub(...)
  return nested(gsub, ...)
end
)lua";

// loadchunk(name): the compiled function, or nil, a message and the kind of
// failure ("open" or "syntax").
int LoadChunk(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushnil(L);
        lua_pushstring(L, "a script name must be a text");
        lua_pushstring(L, "open");
        return 3;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    TString name(text, static_cast<int32_t>(length));
    lua_settop(L, 1);
    int status = LoadScriptFile(L, name);
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushstring(L, status == LUA_ERRSYNTAX ? "syntax" : "open");
    return 3;
}

void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name) {
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// What scripts are given, library by library. The openers register more
// than this (newproxy; jit.attach and jit.opt; in package.preload the
// loaders of string.buffer, jit.util, jit.profile, table.new and
// table.clear): a buffer's reserve and ref hand out pointers that index any
// memory, jit.util hands out native addresses, and jit.attach hands trace
// exits' registers to a callback. Whatever is not listed is taken out.
constexpr const char* kBaseFields[] = {
    "_G",      "_VERSION", "assert",     "collectgarbage", "coroutine",    "dofile",
    "error",   "gcinfo",   "getfenv",    "getmetatable",   "ipairs",       "jit",
    "load",    "loadfile", "loadstring", "math",           "module",       "next",
    "package", "pairs",    "pcall",      "print",          "rawequal",     "rawget",
    "rawset",  "require",  "select",     "setfenv",        "setmetatable", "string",
    "table",   "tonumber", "tostring",   "type",           "unpack",       "xpcall"};
constexpr const char* kCoroutineFields[] = {"create", "isyieldable", "resume", "running",
                                            "status", "wrap",        "yield"};
constexpr const char* kPackageFields[] = {"config", "loaded", "loaders", "path", "preload", "seeall"};
constexpr const char* kTableFields[] = {"concat", "foreach", "foreachi", "getn",
                                        "insert", "maxn",    "remove",   "sort"};
constexpr const char* kStringFields[] = {"byte",  "char",  "find", "format",  "gmatch", "gsub", "len",
                                         "lower", "match", "rep",  "reverse", "sub",    "upper"};
constexpr const char* kJitFields[] = {"arch", "flush", "off", "on", "os", "status", "version", "version_num"};
constexpr const char* kMathFields[] = {
    "abs",   "acos", "asin",  "atan",   "atan2",      "ceil", "cos",   "cosh", "deg", "exp",
    "floor", "fmod", "frexp", "huge",   "ldexp",      "log",  "log10", "max",  "min", "modf",
    "pi",    "pow",  "rad",   "random", "randomseed", "sin",  "sinh",  "sqrt", "tan", "tanh"};
// The modules package.loaded may hold: the libraries themselves.
constexpr const char* kLoadedFields[] = {"_G", "coroutine", "jit", "math", "package", "string", "table"};

constexpr TScriptLibrary kLibraries[] = {
    {"_G", kBaseFields},     {"coroutine", kCoroutineFields},   {"package", kPackageFields},
    {"table", kTableFields}, {"string", kStringFields},         {"jit", kJitFields},
    {"math", kMathFields},   {"package.loaded", kLoadedFields}, {"package.preload", {}},
};

bool Listed(std::span<const char* const> names, const char* name) {
    for (const char* listed : names)
        if (std::strcmp(listed, name) == 0) return true;
    return false;
}

// True for a key (at the index) that is a listed or kept name.
bool Keeps(lua_State* L, int index, std::span<const char* const> names,
           const std::vector<std::string>& kept) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* key = lua_tolstring(L, index, &length);
    const std::string text(key, length);
    return (text.size() == std::strlen(key) && Listed(names, key)) ||
           std::find(kept.begin(), kept.end(), text) != kept.end();
}

// Takes out of the table at the top of the stack every key that is neither
// a listed name nor one of the kept ones.
void KeepOnly(lua_State* L, std::span<const char* const> names, const std::vector<std::string>& kept) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        if (Keeps(L, -1, names, kept)) continue;
        // A traversal may clear the field it stands on.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
}

// Pushes the table a library's dotted name leads to from the globals, or
// nil.
void PushLibrary(lua_State* L, const char* name) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (std::strcmp(name, "_G") == 0) return;
    std::string path = name;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        const std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_istable(L, -1) || dot == std::string::npos) return;
        start = dot + 1;
    }
}

// Trims every library that exists in the state to its list; the globals
// keep what was there before the libraries were opened.
void TrimLibraries(lua_State* L, const std::vector<std::string>& globalsBefore) {
    for (const TScriptLibrary& library : kLibraries) {
        PushLibrary(L, library.name);
        if (lua_istable(L, -1))
            KeepOnly(L, library.fields,
                     std::strcmp(library.name, "_G") == 0 ? globalsBefore : std::vector<std::string>{});
        lua_pop(L, 1);
    }
}

std::vector<std::string> GlobalNames(lua_State* L) {
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* key = lua_tolstring(L, -1, &length);
            names.emplace_back(key, length);
        }
    }
    return names;
}

} // namespace

std::span<const TScriptLibrary> ScriptLibraries() {
    return kLibraries;
}

void OpenScriptMathLibrary(lua_State* L) {
    if (L == nullptr) return;
    const std::vector<std::string> before = GlobalNames(L);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    TrimLibraries(L, before);
}

void OpenScriptLibraries(lua_State* L, bool withJit) {
    if (L == nullptr) return;
    const std::vector<std::string> before = GlobalNames(L);
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_package, LUA_LOADLIBNAME);
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    if (withJit) OpenLibrary(L, luaopen_jit, LUA_JITLIBNAME);

    // package.loadlib, package.cpath and the C searchers are not listed, nor
    // string.dump: scripts load text only, so bytecode serves them nothing.
    TrimLibraries(L, before);

    if (luaL_loadbuffer(L, kNestingSource, sizeof(kNestingSource) - 1, "ScriptNesting") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        LogLine(FormatTyped("ERROR: script nesting bound not installed: %s", LuaToString(L, -1)));
        lua_pop(L, 1);
    }
    if (luaL_loadbuffer(L, kLoadersSource, sizeof(kLoadersSource) - 1, "ScriptLoaders") == 0) {
        lua_pushcfunction(L, LoadChunk);
        if (lua_pcall(L, 1, 0, 0) == 0) return;
    }
    LogLine(FormatTyped("ERROR: script loaders not installed: %s", LuaToString(L, -1)));
    lua_pop(L, 1);
}

bool IsScriptName(const TString& name) {
    const char* text = name.c_str();
    if (text[0] == 0 || text[0] == '@' || text[0] == '&') return false;
    if (std::strchr(text, ':') != nullptr) return false;
    return IsPathInside(text);
}

int LoadScriptFile(lua_State* L, const TString& name) {
    if (!IsScriptName(name)) {
        lua_pushstring(L, FormatTyped("cannot open %s: not a script of the asset tree", name).c_str());
        return LUA_ERRFILE;
    }
    TFile file;
    if (!FileExists(name) || !file.Open(name, kFileRead)) {
        lua_pushstring(L, FormatTyped("cannot open %s", name).c_str());
        return LUA_ERRFILE;
    }
    int32_t size = file.GetSize();
    // Refused before a byte is read: the size is the open file's own.
    if (size > kMostScriptFileBytes) {
        lua_pushstring(L, FormatTyped("cannot read %s: it holds %d bytes, over the %d a script may hold",
                                      name, size, kMostScriptFileBytes)
                              .c_str());
        return LUA_ERRFILE;
    }
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0 && file.Read(bytes.data(), size) != size) {
        lua_pushstring(L, FormatTyped("cannot read %s", name).c_str());
        return LUA_ERRFILE;
    }
    std::string chunkName = std::string("@") + name.c_str();
    const int status = luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkName.c_str(), "t");
    if (status != 0 && !bytes.empty() && bytes[0] == LUA_SIGNATURE[0])
        LogLine(FormatTyped("ERROR: script %s refused: a compiled chunk, not text", name));
    return status;
}

void SetLuaPackagePath(lua_State* L, const TString& path) {
    if (L == nullptr) return;
    lua_getglobal(L, LUA_LOADLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "path");
        lua_pushlstring(L, path.c_str(), std::strlen(path.c_str()));
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace ZB50
