// Ogg Vorbis sound files through the Ogg source's builder, each input as it
// is and with its pages' checksums made right. The setup scan's price of a
// file it accepts is checked against what each read really holds, the
// library's allocations included, within the meter's stated margin.

#include "engine/sound/oggdatasource.h"
#include "engine/sound/vorbissetup.h"
#include "tests/fuzz/soundfuzz.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (ZB50::RegisterOggDataSource(), true);
    (void)registered;
    for (const std::vector<uint8_t>& bytes : zbfuzz::OggFuzzInputs(data, size)) {
        size_t at = 0;
        const ZB50::TVorbisSetupScan scan = ZB50::ScanVorbisSetup([&](char* buffer, int32_t wanted) {
            const size_t n = std::min(bytes.size() - at, static_cast<size_t>(wanted));
            if (n) std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return static_cast<int32_t>(n);
        });
        zbfuzz::FuzzSoundBytes("sound.ogg", bytes,
                               {"the Vorbis setup scan", scan.refusal.empty(), scan.priceBytes});
    }
    return 0;
}
