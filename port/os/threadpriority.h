#pragma once

namespace port {

// Engine thread priorities: 1 above normal, -1 below normal, -2 idle; any
// other value is normal.
constexpr int kThreadPriorityAboveNormal = 1;
constexpr int kThreadPriorityBelowNormal = -1;
constexpr int kThreadPriorityIdle = -2;

// Applies a priority to the calling thread as a nice value relative to the
// one it inherited. Best effort: raising needs privileges and may be refused
// (false), which leaves the thread as it was.
bool SetCurrentThreadPriority(int priority);

// The calling thread's nice value (for tests and diagnostics).
int CurrentThreadNice();

} // namespace port
