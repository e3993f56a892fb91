#include "engine/platform/guid.h"

#include "engine/platform/log.h"
#include "port/os/systemrandom.h"

namespace ZB50 {

TGuid CreateGuid() {
    TGuid g{};
    if (!port::FillRandomBytes(g.bytes, sizeof g.bytes)) {
        g = TGuid{};
        LogLine("ERROR: CreateGuid: the system random source failed");
        return g;
    }
    // Version 4 (random) in the GUID's field order: the version nibble sits
    // in the high half of the little-endian third field's second byte.
    g.bytes[7] = static_cast<uint8_t>((g.bytes[7] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

} // namespace ZB50
