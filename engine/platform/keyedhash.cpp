/*
 * Hashes a byte string under a key that the first call to KeyedHash creates and later calls share.
 */
#include "engine/platform/keyedhash.h"

#include "engine/platform/log.h"
#include "port/os/systemrandom.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <sodium.h>

namespace ZB50 {

namespace {

struct TKey {
    unsigned char bytes[crypto_shorthash_KEYBYTES];

    TKey() {
        // sodium_init returns 1 when it has already run, so only a negative result is a failure.
        if (sodium_init() < 0) LogLine("ERROR: KeyedHash: the crypto library did not start");
        if (port::FillRandomBytes(bytes, sizeof bytes)) return;
        // Never seen on a working kernel; a key an attacker must still guess
        // beats none.
        LogLine("ERROR: KeyedHash: the system random source failed; keying from the clock");
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto here = reinterpret_cast<std::uintptr_t>(this);
        std::memcpy(bytes, &now, sizeof now);
        std::memcpy(bytes + sizeof now, &here, sizeof here);
    }
};

} // namespace

std::size_t KeyedHash(std::string_view bytes) {
    // Set up once, even when threads race to the first call. Hash values differ from run to run,
    // so they must not be saved.
    static const TKey key;
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key.bytes);
    std::size_t value;
    static_assert(sizeof value <= sizeof out);
    // A size_t smaller than the hash takes its first bytes.
    std::memcpy(&value, out, sizeof value);
    return value;
}

} // namespace ZB50
