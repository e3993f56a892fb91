#pragma once

// The Lua prelude of the user-interface script, run once under the chunk
// name "gScreenInit" when the window script is made: the window-building
// language (class closures, groups, styles), modal dialogs, waiting for
// messages and commands, movies and splash screens, asset lists, the jumps
// of 2D animations, the message and key constants, and stubs for services
// this build does not have.

#include <cstddef>

namespace ZB50 {

constexpr const char* kScreenInitChunkName = "gScreenInit";

const char* GetScreenInitSource();
std::size_t GetScreenInitSize();

} // namespace ZB50
