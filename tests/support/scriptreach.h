#pragma once

// What a script can reach in its state, against what the sandbox gives
// (ScriptLibraries()). A walk run inside the state as a script follows every
// table's keys and values, every metatable a script can ask for (those of
// strings, numbers, booleans and functions among them) and every function's
// environment; it names each library function it meets by where the same
// function lies in a state with every library and every preloaded module
// opened, and lists the keys of each library table.

#include <string>
#include <vector>

namespace ZB50::test {

// A chunk that walks the state it runs in and returns the walk as one line
// of text.
std::string ScriptReachWalk();

// What the walk's text shows that the sandbox does not give: a library
// function no list names (string.buffer's, jit.util's, newproxy, ...) by
// its full name and where it was found, and a library table's key the list
// does not hold. Empty for a state that gives only what it may.
std::vector<std::string> UnlistedReach(const std::string& walk);

// The full names of the library functions the walk met.
std::vector<std::string> ReachedLibraryFunctions(const std::string& walk);

} // namespace ZB50::test
