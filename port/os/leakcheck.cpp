#include "port/os/leakcheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZB_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_LEAK_CHECK 1
#endif
#endif

#ifdef ZB_LEAK_CHECK
#include <dlfcn.h>
#include <link.h>

// The Mesa drivers and the D-Bus client library (which SDL opens on X11)
// never free some of their per-process state; SDL and the engine are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\n"
           "leak:libgallium\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libLLVM\n"
           "leak:libdbus-1.so\n";
}
#endif

namespace port::os {

void KeepGraphicsDriverLoaded() {
#ifdef ZB_LEAK_CHECK
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

} // namespace port::os
