#pragma once

// The hardware address of the machine's first network adapter, in place of
// the system's adapter list: the first non-loopback interface that reports a
// link-layer (AF_PACKET) address.

#include <cstdint>

namespace port::os {

constexpr int kAdapterAddressBytes = 8;

// Fills the address (bytes past the interface's own length stay 0); false
// when no such interface exists or the list cannot be read.
bool FirstAdapterAddress(uint8_t (&address)[kAdapterAddressBytes]);

} // namespace port::os
