// JPEG images through the engine's loader, read as a virtual file.

#include "engine/graphics/jpegcodec.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::TFuzzFile file("image.jpg", data, size);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    if (ZB50::LoadJpegImage(file.GetName(), pixels, width, height)) ZB50::ReleaseJpegPixels(pixels);
    return 0;
}
