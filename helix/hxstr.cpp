/*
 * Builds a repeated-byte text by way of a temporary std::string.
 */
#include "helix/hxstr.h"

#include <string>

hxStr StringOfChars(int32_t count, char character) {
    // A negative count would turn into a huge size_t in the cast below.
    if (count <= 0) return hxStr();
    const std::string text(static_cast<std::size_t>(count), character);
    return hxStr(text.data(), count);
}
