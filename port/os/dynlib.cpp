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

void* OpenLibrary(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') return nullptr;
    return dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

} // namespace port
