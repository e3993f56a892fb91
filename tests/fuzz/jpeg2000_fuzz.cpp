// JPEG 2000 images (JP2 boxes or bare codestreams) through the engine's
// loader, read as a virtual file.

#include "engine/graphics/jpeg2000codec.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("image.jp2", data, size);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    bool hasAlpha = false;
    if (ZB50::LoadJpeg2000Image(file.GetName(), pixels, width, height, hasAlpha))
        ZB50::ReleaseJpeg2000Pixels(pixels);
    return 0;
}
