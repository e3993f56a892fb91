// Manifests ("final.txt"): name lists that hide assets from reading.

#include "engine/platform/filesystem.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= static_cast<size_t>(ZB50::kManifestMaxBytes)) return 0; // never read at that size
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZB50::ApplyManifest(text.c_str());
    for (const char* name : {"images/a.png", "strings.xml", "fonts/x.mvec", ""})
        ZB50::IsNotExcluded(name);
    ZB50::ResetFileLayer();
    return 0;
}
