/*
 * Takes eight bytes from the installed address source or, with none installed, from the first
 * network adapter, falls back to a fresh GUID when that finds nothing, and encodes them as a
 * 16-character id.
 */
#include "engine/telemetry/computerid.h"

#include "engine/platform/guid.h"
#include "port/os/networkadapter.h"

#include <cstring>
#include <utility>

namespace ZB50 {
namespace {

static_assert(kComputerIdSourceBytes == port::os::kAdapterAddressBytes);

TAdapterAddressSource& AddressSource() {
    static TAdapterAddressSource source;
    return source;
}

} // namespace

void SetAdapterAddressSource(TAdapterAddressSource source) {
    AddressSource() = std::move(source);
}

TString ComputerIdFromBytes(const uint8_t (&source)[kComputerIdSourceBytes]) {
    uint8_t b[kComputerIdSourceBytes];
    std::memcpy(b, source, sizeof b);
    b[6] = b[3];
    b[7] = b[4];
    char id[2 * kComputerIdSourceBytes + 1];
    for (int i = 0; i < kComputerIdSourceBytes; ++i) {
        // Each byte is mixed with the next, the last with the first. For i = 2 and x = 0xe5, the
        // low five bits give 'A' + 5 = 'F' and the top three 'a' + 7 + 2 = 'j'.
        const uint8_t x = uint8_t(b[i] ^ b[(i + 1) % kComputerIdSourceBytes]);
        id[2 * i] = char(kComputerIdLowBase + (x & 0x1f));
        id[2 * i + 1] = char(kComputerIdHighBase + (x >> 5) + i);
    }
    id[2 * kComputerIdSourceBytes] = '\0';
    return TString(id);
}

TString MakeComputerId() {
    uint8_t bytes[kComputerIdSourceBytes] = {};
    const TAdapterAddressSource& source = AddressSource();
    const bool found = source ? source(bytes) : port::os::FirstAdapterAddress(bytes);
    if (!found) {
        const TGuid guid = CreateGuid();
        std::memcpy(bytes, guid.bytes, sizeof bytes);
    }
    return ComputerIdFromBytes(bytes);
}

} // namespace ZB50
