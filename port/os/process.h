#pragma once
// Starting helper programs (the link opener) without a shell.

#include <string>
#include <vector>

namespace port::os {

// Starts the program, looked up in PATH, with the arguments (argv[0] is the
// program), and does not wait for it; it is reaped in the background. False
// when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

} // namespace port::os
