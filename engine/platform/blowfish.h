#pragma once

// The Blowfish block cipher (16 rounds), and ECB over byte buffers with a
// padding of n bytes of value n (1 to 8). Block halves are big-endian.

#include <cstdint>
#include <vector>

namespace ZB50 {

class TBlowfish {
public:
    static constexpr int kRounds = 16;
    static constexpr int kBlockSize = 8;

    TBlowfish();

    // Keys the cipher from its initial tables; the key bytes repeat over the
    // P-array. Nothing beyond the key is read; a key of no bytes leaves the
    // P-array unmixed (callers never pass one).
    void SetKey(const uint8_t* key, int32_t length);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // Pads, then enciphers each block.
    std::vector<uint8_t> Encrypt(const uint8_t* data, int32_t length) const;
    // Deciphers (a length short of whole blocks is completed with zeros) and
    // drops the padding its last byte counts; a count out of range gives an
    // empty result.
    std::vector<uint8_t> Decrypt(const uint8_t* data, int32_t length) const;

private:
    uint32_t Round(uint32_t x) const;

    uint32_t mP[kRounds + 2];
    uint32_t mS[4][256];
};

} // namespace ZB50
