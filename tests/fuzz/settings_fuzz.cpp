// Settings documents from arbitrary bytes.

#include "engine/platform/settings.h"
#include "tests/fuzz/xmlprice.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Loads the input as one settings text, then clears the settings before the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::WatchXmlParses();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // No length is passed, so text ends at the input's first zero byte.
    ZB50::LoadSettingsText(text.c_str(), "fuzz settings");
    ZB50::ClearSettings();
    return 0;
}
