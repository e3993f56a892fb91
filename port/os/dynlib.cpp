/*
 * Finds the program's own path and wraps the dynamic loader: OpenLibrary yields the handle that
 * LibrarySymbol and CloseLibrary take, and failures of the loader itself are explained through
 * LoaderError.
 */
#include "port/os/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace port {

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// dlerror clears its message when read, so a second call for the same failure gives the fallback.
std::string LoaderError(const char* fallback) {
    const char* message = dlerror();
    return message != nullptr ? message : fallback;
}

void* OpenLibrary(const std::string& absolutePath, std::string* why) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (why) *why = absolutePath + ": not an absolute path";
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    void* library = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && why) *why = LoaderError("cannot be loaded");
    return library;
}

void* LibrarySymbol(void* library, const char* name, std::string* why) {
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (symbol == nullptr && why) *why = library ? LoaderError("no such symbol") : "no library";
    return symbol;
}

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

} // namespace port
