// COLLADA documents: the bytes as a ".dae" container's file, read through
// its load step; every model, skin and animation it builds is then used.

#include "engine/core/daefile.h"
#include "tests/fuzz/modelfuzz.h"
#include "tests/fuzz/xmlprice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::WatchXmlParses();
    zbfuzz::LoadAndUse<ZB50::TDaeFile>("models/fuzz.dae", data, size);
    return 0;
}
