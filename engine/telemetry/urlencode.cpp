/*
 * Escapes the bytes listed in one table and copies the others unchanged, up to the first NUL.
 */
#include "engine/telemetry/urlencode.h"

#include <cstring>
#include <string>

namespace ZB50 {

namespace {

constexpr char kEscaped[] = " \"#$%&+,/:;<=>?@[\\]^`{|}";
constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

TString UrlEncode(const TString& text) {
    const char* in = text.c_str();
    std::string out;
    out.reserve(std::strlen(in));
    for (; *in != '\0'; ++in) {
        const auto c = static_cast<unsigned char>(*in);
        // The loop has already excluded NUL, which strchr would find as the table's terminator. An
        // ampersand, 0x26, becomes %26.
        if (std::strchr(kEscaped, c) != nullptr) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return TString(out.c_str(), static_cast<int32_t>(out.size()));
}

} // namespace ZB50
