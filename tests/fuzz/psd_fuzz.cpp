// Layered PSD scenes through the PSD reader module's code (ImageMagick under
// the reader's resource limits), every image's pixels fetched as the scene
// loader fetches them.

#include "game/scene/psdlayers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" size_t ZbPsdReadLayers(const std::string& bytes, const PsdReadCalls& calls);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsdReadCalls calls;
    calls.layer = [](const PsdLayerInfo& layer, const PsdPixelFetch& pixels) {
        std::string rgba, error;
        // A fetched image holds its pixels, as many as its size says.
        if (pixels(rgba, error) && layer.columns > 0 && layer.rows > 0 &&
            rgba.size() < size_t(layer.columns) * size_t(layer.rows) * 4)
            std::abort();
    };
    calls.error = [](const char*) {};
    ZbPsdReadLayers(std::string(reinterpret_cast<const char*>(data), size), calls);
    return 0;
}
