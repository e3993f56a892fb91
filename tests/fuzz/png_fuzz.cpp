// PNG images through the engine's loader, read as a virtual file. A file
// whose header was accepted must decode within what it was priced at.

#include "engine/graphics/pngcodec.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("image.png", data, size);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, channels = 0;
    bool hasAlpha = false;
    uint64_t price = 0;
    zbfuzz::BeginMeasure();
    if (ZB50::LoadPngImage(file.GetName(), pixels, width, height, channels, &hasAlpha, ZB50::kMaxImageMemory,
                           &price))
        ZB50::ReleasePngPixels(pixels);
    if (price) zbfuzz::CheckPrice("the PNG header check", price);
    return 0;
}
