/*
 * Copies the text byte by byte and adds a second "%" after each one found, so "50%" becomes "50%%"
 * and "%%" becomes "%%%%".
 */
#include "engine/platform/escapepercent.h"

#include <string>

namespace ZB50 {

TString EscapePercent(const TString& text) {
    const char* bytes = text.c_str();
    const int32_t length = text.ByteLength();
    std::string out;
    out.reserve(static_cast<std::size_t>(length) + 8);
    for (int32_t i = 0; i < length; ++i) {
        out += bytes[i];
        if (bytes[i] == '%') out += '%';
    }
    return TString(out.data(), static_cast<int32_t>(out.size()));
}

} // namespace ZB50
