#pragma once

// The built-in Lua library of particle scripts ("particles.lua"): blend-mode
// names, the metatables that turn Lua operators on expression values and
// member handles into expression tables, Init/Anim, Spawn, the particle
// generator and time-out helpers, and the editor stand-ins (GUI_*).

struct lua_State;

namespace ZB50 {

// The library's Lua source.
const char* GetParticleLibrarySource();

// Loads the library (compiled once per process, then loaded from its bytecode) as the chunk
// "particles.lua" and runs it in the state. False on a load or run error; the stack is left as
// it was.
bool RunParticleLibrary(lua_State* state);

} // namespace ZB50
