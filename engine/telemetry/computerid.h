#pragma once

// The computer id: 16 printable characters derived from the first network
// adapter's hardware address, stored as the setting "computerid" and sent
// with the exit statistics. Without an adapter it comes from a fresh GUID and
// so differs from run to run.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <functional>

namespace ZB50 {

constexpr int kComputerIdSourceBytes = 8;
// Each byte pair gives one character from 32 codes and one from 8 codes
// that moves up by one from pair to pair; both stay printable.
constexpr char kComputerIdLowBase = 'A';
constexpr char kComputerIdHighBase = 'a';

// Fills the first bytes of the adapter's address field; false when there is
// no adapter. Tests install their own; an empty source restores the system's.
using TAdapterAddressSource = std::function<bool(uint8_t (&address)[kComputerIdSourceBytes])>;
void SetAdapterAddressSource(TAdapterAddressSource source);

TString MakeComputerId();
// The id of eight source bytes (the last two are replaced by the fourth and
// fifth, so only six count).
TString ComputerIdFromBytes(const uint8_t (&bytes)[kComputerIdSourceBytes]);

} // namespace ZB50
