#pragma once

#include <cstdint>

namespace ZB50 {

// A 16-byte GUID, as the system generator makes it (random, version 4).
struct TGuid {
    uint8_t bytes[16];
};

// A fresh GUID from the kernel's random source. Should the source fail, the
// failure is logged and the GUID is left all zero.
TGuid CreateGuid();

} // namespace ZB50
