// Layered PSD scenes through the PSD reader module's code (ImageMagick under
// the reader's resource limits), every image's pixels fetched as the scene
// loader fetches them. A file the reader's walk accepted must be read within
// the price the walk gave it.

#include "game/scene/psdlayers.h"
#include "tests/fuzz/allocmeter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" size_t ZbPsdReadLayers(const std::string& bytes, const PsdReadCalls& calls);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    uint64_t price = 0;
    bool priced = false;
    PsdReadCalls calls;
    calls.layer = [](const PsdLayerInfo& layer, const PsdPixelFetch& pixels) {
        std::string rgba, error;
        // A fetched image holds its pixels, as many as its size says.
        if (pixels(rgba, error) && layer.columns > 0 && layer.rows > 0 &&
            rgba.size() < size_t(layer.columns) * size_t(layer.rows) * 4)
            std::abort();
    };
    calls.error = [](const char*) {};
    calls.priced = [&](uint64_t bytesPriced) {
        price = bytesPriced;
        priced = true;
    };
    zbfuzz::BeginMeasure();
    ZbPsdReadLayers(bytes, calls);
    if (priced) zbfuzz::CheckPrice("psd", price);
    return 0;
}
