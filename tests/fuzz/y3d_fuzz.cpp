// Model files: the bytes as a ".y3d" container's file, read through its load
// step; every model, skin, animation and camera it builds is then used.

#include "engine/core/y3dfile.h"
#include "tests/fuzz/modelfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::LoadAndUse<ZB50::TY3dFile>("models/fuzz.y3d", data, size);
    return 0;
}
