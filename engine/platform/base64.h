#pragma once

// Base64 with the standard alphabet and "=" padding, no line breaks.

#include <cstdint>

namespace ZB50 {

// Characters for n bytes: (n + 2) / 3 * 4.
int32_t Base64EncodedSize(int32_t byteCount);
// Writes the groups of four characters (no terminator) into out, which holds
// Base64EncodedSize(byteCount); returns the characters written.
int32_t Base64Encode(char* out, const uint8_t* bytes, int32_t byteCount);

// Bytes for n characters: n rounded up to a multiple of 4, / 4 * 3.
int32_t Base64DecodedSize(int32_t charCount);
// Decodes into out, which holds Base64DecodedSize(charCount). A text whose
// length is not a multiple of 4 counts as padded with "="; a character
// outside the alphabet decodes as 0. Returns the bytes decoded: 3 per group,
// less one for a group ending in "=" and one more for "==".
int32_t Base64Decode(uint8_t* out, const char* text, int32_t charCount);

} // namespace ZB50
