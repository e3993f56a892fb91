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

struct lua_State;

namespace ZB50 {

// Opens the libraries in order (base, "package", "table", "string", and
// "jit" when withJit), takes out package.loadlib, package.cpath and the C
// searchers, and installs the file-system versions of dofile, loadfile and
// require.
void OpenScriptLibraries(lua_State* state, bool withJit);

// True for a name of the asset tree that a script may be read from.
bool IsScriptName(const TString& name);

// Compiles a script file read through the file system (chunk name "@" and
// the name). Pushes the function and answers 0, or pushes an error message
// and answers the Lua error code (LUA_ERRFILE when the file is missing or
// not allowed, LUA_ERRSYNTAX when it does not compile).
int LoadScriptFile(lua_State* state, const TString& name);

// Sets package.path through the API (the text is never made into code);
// nothing when the state has no package table.
void SetLuaPackagePath(lua_State* state, const TString& path);

} // namespace ZB50
