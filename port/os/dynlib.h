#pragma once

// Optional shared libraries beside the program (collation library, hook
// library, plug-in modules). Only absolute paths are ever opened.

#include <string>

namespace port {

// The running program's absolute path ("/proc/self/exe"), or "" when unknown.
std::string ProgramPath();

// Opens a library by absolute path; null when the path is relative or the
// library cannot be loaded.
void* OpenLibrary(const std::string& absolutePath);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

} // namespace port
