// Ogg Vorbis sound files through the Ogg source's builder.

#include "engine/sound/oggdatasource.h"
#include "tests/fuzz/soundfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (ZB50::RegisterOggDataSource(), true);
    (void)registered;
    zbfuzz::FuzzSoundFile("sound.ogg", data, size);
    return 0;
}
