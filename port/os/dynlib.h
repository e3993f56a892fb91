#pragma once

// Optional shared libraries beside the program (collation library, hook
// library, plug-in modules). Only absolute paths are ever opened.

#include <string>

namespace port {

// The running program's absolute path ("/proc/self/exe"), or "" when unknown.
std::string ProgramPath();

// Opens a library by absolute path; null when the path is relative or the
// library cannot be loaded, with the loader's reason in why when one is given.
void* OpenLibrary(const std::string& absolutePath, std::string* why = nullptr);
// The library's symbol; null when it has none, with the reason in why when given.
void* LibrarySymbol(void* library, const char* name, std::string* why = nullptr);
void CloseLibrary(void* library);
// The dynamic loader's message about its last failure on this thread, or
// fallback when it has none.
std::string LoaderError(const char* fallback);

} // namespace port
