/*
 * Checks the Blowfish cipher at two levels: single blocks held as two 32-bit halves, and byte
 * buffers with padding. Known key, plain and cipher triples fix the block results, and the later
 * tests then use the block calls to look inside what the buffer calls produce or accept. A key has
 * to be set before any block or buffer is processed. Halves are read from bytes with the most
 * significant byte first.
 */
#include "engine/platform/blowfish.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// Writing the bound as i + 1 < size keeps an empty string from wrapping around and ignores an odd
// last digit. Text that is not hexadecimal makes stoul throw.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Big-endian: the bytes 4E F9 97 45 become 0x4EF99745. The caller must leave four bytes from at
// onwards.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

} // namespace

TEST(Blowfish, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        // Keys of one, two and three bytes.
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
        {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint8_t> key = Hex(c.key);
        std::vector<uint8_t> plain = Hex(c.plain);
        std::vector<uint8_t> cipher = Hex(c.cipher);
        TBlowfish bf;
        bf.SetKey(key.data(), static_cast<int32_t>(key.size()));
        uint32_t l = Word(plain, 0), r = Word(plain, 4);
        bf.EncryptBlock(l, r);
        EXPECT_EQ(l, Word(cipher, 0));
        EXPECT_EQ(r, Word(cipher, 4));
        // The block calls work in place, so l and r hold the ciphertext here and must turn back
        // into the plain halves.
        bf.DecryptBlock(l, r);
        EXPECT_EQ(l, Word(plain, 0));
        EXPECT_EQ(r, Word(plain, 4));
    }
}

// Lengths 0 to 17 pass two block boundaries. A full block still gets padding, since the last byte
// must always be a count: n = 5 adds 3 bytes, n = 8 adds 8 and gives 16.
TEST(Blowfish, PaddingAddsOneToEightBytesOfItsCount) {
    const uint8_t key[] = {1, 2, 3};
    TBlowfish bf;
    bf.SetKey(key, 3);
    for (int n = 0; n <= 17; ++n) {
        std::vector<uint8_t> data(static_cast<size_t>(n), 0x41);
        std::vector<uint8_t> cipher = bf.Encrypt(data.data(), n);
        int pad = 8 - n % 8;
        ASSERT_EQ(cipher.size(), static_cast<size_t>(n + pad)) << n;
        // Deciphered block by block, the tail is pad bytes of value pad.
        uint32_t l = Word(cipher, cipher.size() - 8), r = Word(cipher, cipher.size() - 4);
        bf.DecryptBlock(l, r);
        // Only the final byte is looked at here; the full round trip below covers the rest.
        EXPECT_EQ(r & 0xFF, static_cast<uint32_t>(pad));
        EXPECT_EQ(bf.Decrypt(cipher.data(), static_cast<int32_t>(cipher.size())), data) << n;
    }
}

// The last deciphered byte says how many bytes to drop. 0 drops none, 1 to 8 drop that many, and a
// larger value leaves nothing instead of a negative size. 0x80 and 0xFF are included because they
// would be negative as signed bytes.
TEST(Blowfish, DecryptKeepsWhatTheLastByteAllows) {
    const uint8_t key[] = {9};
    TBlowfish bf;
    bf.SetKey(key, 1);
    struct Case {
        uint8_t last;
        size_t kept;
    } cases[] = {{0x00, 8}, {0x01, 7}, {0x08, 0}, {0x09, 0}, {0x7F, 0}, {0x80, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        // Enciphering the block directly allows last bytes that Encrypt itself would not write,
        // such as 0x00 or 0x7F.
        uint32_t l = 0x41424344, r = 0x45464700u | c.last;
        bf.EncryptBlock(l, r);
        // Stores the halves most significant byte first, the reverse of Word.
        std::vector<uint8_t> block = {uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l),
                                      uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), uint8_t(r)};
        EXPECT_EQ(bf.Decrypt(block.data(), 8).size(), c.kept) << int(c.last);
    }
    EXPECT_TRUE(bf.Decrypt(nullptr, 0).empty());
    // A length short of a block is completed with zeros; nothing past it is read.
    std::vector<uint8_t> three = {1, 2, 3};
    bf.Decrypt(three.data(), 3);
}
