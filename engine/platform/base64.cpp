/*
 * Converts both ways through a 24-bit word that holds three bytes on one side and four six-bit
 * values on the other. The caller allocates the output from the matching size function first, then
 * uses the returned count as the real length.
 */
#include "engine/platform/base64.h"

namespace ZB50 {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

uint8_t SixBits(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    // "=" ends up here too, so padding adds zero bits and needs no case of its own.
    return 0;
}

} // namespace

int32_t Base64EncodedSize(int32_t byteCount) {
    return byteCount <= 0 ? 0 : (byteCount + 2) / 3 * 4;
}

int32_t Base64Encode(char* out, const uint8_t* bytes, int32_t byteCount) {
    int32_t n = 0;
    for (int32_t i = 0; i < byteCount; i += 3) {
        int32_t left = byteCount - i;
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (left > 1) v |= uint32_t{bytes[i + 1]} << 8;
        if (left > 2) v |= bytes[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        // One byte left fills only two characters: "M" (77) gives the values 19 and 16, hence
        // "TQ==".
        out[n++] = left > 1 ? kAlphabet[(v >> 6) & 63] : kPad;
        out[n++] = left > 2 ? kAlphabet[v & 63] : kPad;
    }
    return n;
}

int32_t Base64DecodedSize(int32_t charCount) {
    return charCount <= 0 ? 0 : (charCount + 3) / 4 * 3;
}

int32_t Base64Decode(uint8_t* out, const char* text, int32_t charCount) {
    int32_t n = 0;
    for (int32_t i = 0; i < charCount; i += 4) {
        char group[4];
        for (int k = 0; k < 4; ++k)
            group[k] = i + k < charCount ? text[i + k] : kPad;
        uint32_t v = uint32_t{SixBits(group[0])} << 18 | uint32_t{SixBits(group[1])} << 12 |
                     uint32_t{SixBits(group[2])} << 6 | SixBits(group[3]);
        // Three bytes are written even for a padded group, which is why out needs the rounded-up
        // size.
        uint8_t* o = out + i / 4 * 3;
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
        n += 3;
        // For "TQ==" both lines apply and 3 becomes 1.
        if (group[3] == kPad) --n;
        if (group[3] == kPad && group[2] == kPad) --n;
    }
    return n;
}

} // namespace ZB50
