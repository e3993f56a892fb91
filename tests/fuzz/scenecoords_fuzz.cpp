// The prepared-layer list "coords.txt" from arbitrary bytes.

#include "game/scene/sceneloader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const SplitLayerRecord& record : ParseCoordsText(reinterpret_cast<const char*>(data), size))
        SplitObjectNameGet(record.name);
    return 0;
}
