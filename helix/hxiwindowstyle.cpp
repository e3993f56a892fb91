/*
 * Fallback lookups that ignore the key and answer zero or empty text.
 */
#include "helix/hxiwindowstyle.h"

double hxIWindowStyle::numberGet(const hxStr&) {
    return 0.0;
}

int32_t hxIWindowStyle::intGet(const hxStr&) {
    return 0;
}

hxStr hxIWindowStyle::stringGet(const hxStr&) {
    return hxStr();
}
