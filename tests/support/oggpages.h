#pragma once

// Ogg pages carry a checksum that almost every change breaks, so the Ogg
// layer would drop nearly every mutated page before a decoder saw it. The
// Ogg-based fuzz targets (after the input as it is), and tests that damage
// pages on purpose, rewrite the checksum of each whole page; the bytes then
// take the engine's path like any file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zbfuzz {

constexpr size_t kOggHeaderBytes = 27;
constexpr size_t kOggSegmentCountAt = 26;
constexpr size_t kOggChecksumAt = 22;

inline uint32_t OggChecksum(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// The input with every whole page's checksum made right; bytes between pages
// and a cut-off last page stay as they are.
inline std::vector<uint8_t> WithOggChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 0;
    while (at + kOggHeaderBytes <= bytes.size()) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t segments = bytes[at + kOggSegmentCountAt];
        const size_t header = kOggHeaderBytes + segments;
        if (at + header > bytes.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + kOggHeaderBytes + i];
        if (at + header + body > bytes.size()) break;
        std::memset(bytes.data() + at + kOggChecksumAt, 0, 4);
        const uint32_t crc = OggChecksum(bytes.data() + at, header + body);
        for (int i = 0; i < 4; ++i)
            bytes[at + kOggChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += header + body;
    }
    return bytes;
}

// What an Ogg fuzz target reads: the input as it is, as the game would meet
// it, and then with its checksums made right when that changes it, so that
// the repair takes mutations deeper without hiding what the bytes as they
// are would do.
inline std::vector<std::vector<uint8_t>> OggFuzzInputs(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> inputs;
    inputs.emplace_back(data, data + size);
    std::vector<uint8_t> repaired = WithOggChecksums(data, size);
    if (repaired != inputs.front()) inputs.push_back(std::move(repaired));
    return inputs;
}

} // namespace zbfuzz
