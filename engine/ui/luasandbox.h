#pragma once

// The libraries a script state gets and how scripts load other scripts.
// States open only the base (with coroutines), package, table, string and,
// unless the JIT is off, jit libraries; io, os, debug and the C module
// loaders never exist. Script files are read through the virtual file system
// and only from the asset tree (loose files and pack entries): no prefixed
// name ("user:", "::", ...), no absolute path and no ".." component.
//
// dofile, loadfile and require are Lua functions over one native loader, so
// a coroutine can yield inside a script it runs (the library's own versions
// are C functions, which a yield cannot cross).

#include "engine/platform/tstring.h"

#include <span>

struct lua_State;

namespace ZB50 {

// A table of what scripts are given: its dotted name from the globals
// ("_G" for the globals themselves) and the only names it keeps.
struct TScriptLibrary {
    const char* name;
    std::span<const char* const> fields;
};

// Every such table; a script state holds nothing else from the libraries.
std::span<const TScriptLibrary> ScriptLibraries();

// Opens the libraries in order (base, "package", "table", "string", and
// "jit" when withJit), trims each to ScriptLibraries() (no package.loadlib,
// cpath or C searchers, no string.dump, nothing preloaded: no string.buffer,
// jit.util or jit.profile), and installs the file-system versions of dofile,
// loadfile and require. Globals set before stay.
void OpenScriptLibraries(lua_State* state, bool withJit);

// Opens "math" (the particle scripts') trimmed the same way.
void OpenScriptMathLibrary(lua_State* state);

// True for a name of the asset tree that a script may be read from.
bool IsScriptName(const TString& name);

// The most a script file may hold, as a play script: far more than any
// script the game has, far less than reading it whole could cost.
constexpr int32_t kMostScriptFileBytes = 64 << 20;

// Compiles a script file read through the file system (chunk name "@" and
// the name). Pushes the function and answers 0, or pushes an error message
// and answers the Lua error code (LUA_ERRFILE when the file is missing, not
// allowed or over kMostScriptFileBytes, LUA_ERRSYNTAX when it does not
// compile).
int LoadScriptFile(lua_State* state, const TString& name);

// Sets package.path through the API (the text is never made into code);
// nothing when the state has no package table.
void SetLuaPackagePath(lua_State* state, const TString& path);

} // namespace ZB50
