// Speex sound files through the Speex source's builder.

#include "engine/sound/speexdatasource.h"
#include "tests/fuzz/soundfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (ZB50::RegisterSpeexDataSource(), true);
    (void)registered;
    zbfuzz::FuzzSoundFile("sound.spx", data, size);
    return 0;
}
