// JPEG 2000 images (JP2 boxes or bare codestreams) through the engine's
// loader, read as a virtual file. A file the header walk accepted must
// decode within what the walk priced it at.

#include "engine/graphics/jpeg2000codec.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("image.jp2", data, size);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    bool hasAlpha = false;
    uint64_t price = 0;
    zbfuzz::BeginMeasure();
    if (ZB50::LoadJpeg2000Image(file.GetName(), pixels, width, height, hasAlpha, ZB50::kMaxImageMemory,
                                &price))
        ZB50::ReleaseJpeg2000Pixels(pixels);
    if (price) zbfuzz::CheckPrice("the JPEG 2000 header walk", price);
    return 0;
}
