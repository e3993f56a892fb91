/*
 * Checks Base64 encoding and decoding together with the two functions that tell callers how large
 * a buffer to provide. The Encode and Decode helpers allocate just that size, run the conversion
 * and compare the returned count with it, so each test that uses them also tests the size
 * functions. Encoding must fill its buffer exactly, while decoding may use less.
 */
#include "engine/platform/base64.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// The '?' fill is not a Base64 character, so a position the encoder left unwritten would show up
// in the comparisons.
std::string Encode(const std::vector<uint8_t>& bytes) {
    std::string out(static_cast<size_t>(Base64EncodedSize(static_cast<int32_t>(bytes.size()))), '?');
    int32_t n = Base64Encode(out.data(), bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(static_cast<size_t>(n), out.size());
    return out;
}

std::vector<uint8_t> Decode(const std::string& text) {
    // Exactly the documented size, so the sanitizer sees any write past it.
    std::vector<uint8_t> out(static_cast<size_t>(Base64DecodedSize(static_cast<int32_t>(text.size()))));
    int32_t n = Base64Decode(out.data(), text.data(), static_cast<int32_t>(text.size()));
    EXPECT_LE(static_cast<size_t>(n), out.size());
    // The size is an upper bound that ignores padding: "Zg==" reserves three bytes but holds one.
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

// The last pair reaches the two symbols at the end of the alphabet: the bits of FB FF split into
// 62, 63 and 60, which are '+', '/' and '8'.
TEST(Base64, StandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xfb\xff", "+/8="}};
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(Bytes(c.plain)), c.encoded);
        EXPECT_EQ(Decode(c.encoded), Bytes(c.plain)) << c.encoded;
    }
}

TEST(Base64, RoundTripsEveryLengthUpToTwenty) {
    for (int n = 0; n <= 20; ++n) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i * 37);
        std::string text = Encode(bytes);
        // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8.
        EXPECT_EQ(text.size(), static_cast<size_t>((n + 2) / 3 * 4));
        EXPECT_EQ(Decode(text), bytes) << "length " << n;
    }
}

// The decoded size rounds a started group up, so 1 and 4 characters both reserve 3 bytes and 6
// reserve 6. A negative length counts as 0.
TEST(Base64, Sizes) {
    struct Case {
        int32_t n, encoded, decoded;
    } cases[] = {{0, 0, 0}, {1, 4, 3}, {3, 4, 3}, {4, 8, 3}, {6, 8, 6}, {8, 12, 6}, {12, 16, 9}, {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64EncodedSize(c.n), c.encoded) << c.n;
        EXPECT_EQ(Base64DecodedSize(c.n), c.decoded) << c.n;
    }
}

TEST(Base64, ShortTextIsPaddedAndCountsItsBytes) {
    // Six characters hold four bytes: padded to eight with "==", all four
    // come back (counting only whole groups would drop the last byte).
    EXPECT_EQ(Decode("Zm9vYg"), Bytes("foob"));
    EXPECT_EQ(Decode("Zm9vYmE"), Bytes("fooba"));
    EXPECT_EQ(Decode("Zg").size(), 1u);
    // A single character carries only six bits, yet it still produces one byte.
    EXPECT_EQ(Decode("Z").size(), 1u);
}

TEST(Base64, CharactersOutsideTheAlphabetDecodeAsZero) {
    EXPECT_EQ(Decode("!!!!"), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(Decode("\xff\x80\x01 "), std::vector<uint8_t>(3, 0));
    // The '-' of the URL-safe variant has no value here either, and the one '=' cuts the group to
    // two bytes.
    EXPECT_EQ(Decode("A-A="), std::vector<uint8_t>(2, 0));
}
