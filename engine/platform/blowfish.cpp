/*
 * Runs a 16-round Feistel network over two 32-bit halves, driven by the P-array and four S-boxes
 * held in the object. SetKey rebuilds both tables, using EncryptBlock itself to fill them, so it
 * has to come before the buffer methods. Those only read the tables, so one keyed object serves
 * many buffers. Blocks are handled independently, with no chaining between them.
 */
#include "engine/platform/blowfish.h"

#include "engine/platform/blowfishtables.h"

#include <cstring>
#include <utility>

namespace ZB50 {

namespace {

uint32_t ReadBig(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void WriteBig(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

TBlowfish::TBlowfish() {
    std::memcpy(mP, kBlowfishInitP, sizeof mP);
    std::memcpy(mS, kBlowfishInitS, sizeof mS);
}

uint32_t TBlowfish::Round(uint32_t x) const {
    // The sums rely on unsigned wrap modulo 2^32, and the order add, xor, add is part of the
    // cipher.
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
}

void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < kRounds; ++i) {
        l ^= mP[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    // The loop swaps after its last round as well; this takes that swap back before the two
    // remaining P entries are mixed in.
    std::swap(l, r);
    r ^= mP[kRounds];
    l ^= mP[kRounds + 1];
    left = l;
    right = r;
}

void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left;
    uint32_t r = right;
    // The same network with the P entries in reverse, 17 down to 2 here and then 1 and 0, undoes
    // EncryptBlock.
    for (int i = kRounds + 1; i > 1; --i) {
        l ^= mP[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= mP[1];
    l ^= mP[0];
    left = l;
    right = r;
}

void TBlowfish::SetKey(const uint8_t* key, int32_t length) {
    // Starting again from the initial tables keeps an earlier key from leaking into the new
    // schedule.
    std::memcpy(mP, kBlowfishInitP, sizeof mP);
    std::memcpy(mS, kBlowfishInitS, sizeof mS);
    if (key && length > 0) {
        int32_t j = 0;
        for (uint32_t& p : mP) {
            uint32_t word = 0;
            for (int k = 0; k < 4; ++k) {
                word = word << 8 | key[j];
                // Wraps to the key's start: the three bytes A B C give the words ABCA, BCAB, CABC
                // and so on.
                j = j + 1 < length ? j + 1 : 0;
            }
            p ^= word;
        }
    }
    uint32_t l = 0;
    uint32_t r = 0;
    for (int i = 0; i < kRounds + 2; i += 2) {
        // l and r carry over from call to call, and each call sees the entries already replaced.
        // The P-array must therefore be finished before the boxes, and the boxes filled in order.
        EncryptBlock(l, r);
        mP[i] = l;
        mP[i + 1] = r;
    }
    for (auto& box : mS) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

std::vector<uint8_t> TBlowfish::Encrypt(const uint8_t* data, int32_t length) const {
    if (length < 0) length = 0;
    // Length 5 gets 3 bytes of padding. Length 8 gets a whole extra block of 8, so that Decrypt
    // finds a count even after full blocks.
    auto pad = static_cast<uint8_t>(kBlockSize - length % kBlockSize);
    std::vector<uint8_t> out(static_cast<size_t>(length) + pad, pad);
    if (length > 0) std::memcpy(out.data(), data, static_cast<size_t>(length));
    for (size_t i = 0; i < out.size(); i += kBlockSize) {
        uint32_t l = ReadBig(&out[i]);
        uint32_t r = ReadBig(&out[i + 4]);
        EncryptBlock(l, r);
        WriteBig(&out[i], l);
        WriteBig(&out[i + 4], r);
    }
    return out;
}

std::vector<uint8_t> TBlowfish::Decrypt(const uint8_t* data, int32_t length) const {
    if (!data || length <= 0) return {};
    size_t rounded = (static_cast<size_t>(length) + kBlockSize - 1) / kBlockSize * kBlockSize;
    std::vector<uint8_t> out(rounded, 0);
    std::memcpy(out.data(), data, static_cast<size_t>(length));
    for (size_t i = 0; i < out.size(); i += kBlockSize) {
        uint32_t l = ReadBig(&out[i]);
        uint32_t r = ReadBig(&out[i + 4]);
        DecryptBlock(l, r);
        WriteBig(&out[i], l);
        WriteBig(&out[i + 4], r);
    }
    // The count is read as signed, at the end of the given length rather than the rounded one.
    // With 16 bytes ending in 3, 13 are kept; a last byte of 200 reads as -56, makes kept exceed
    // length and gives an empty result.
    int32_t count = static_cast<int8_t>(out[static_cast<size_t>(length) - 1]);
    int32_t kept = length - count;
    if (kept < 0 || kept > length) return {};
    out.resize(static_cast<size_t>(kept));
    return out;
}

} // namespace ZB50
