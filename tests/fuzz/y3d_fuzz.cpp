// Model files: the bytes as a ".y3d" container's file, read through its load
// step; every model, skin, animation and camera it builds is then used. The
// load may hold no more than its wire walk and item costs priced.

#include "engine/core/y3dfile.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/modelfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::LoadAndUse<ZB50::TY3dFile>("models/fuzz.y3d", data, size, [](const ZB50::TY3dFile& file) {
        if (file.GetPricedBytes() != 0) zbfuzz::CheckPrice("Y3D load", file.GetPricedBytes());
    });
    return 0;
}
