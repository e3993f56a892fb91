#pragma once

#include <cstdint>

namespace ZB50 {

// Engine thread numbers: the main thread registers first and is 0; every
// engine thread takes the next number when it starts. Registering again keeps
// the number. A thread that never registered reads 0, like the main thread.
int32_t RegisterCurrentThread();
int32_t GetCurrentThreadNumber();

} // namespace ZB50
