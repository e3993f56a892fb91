/*
 * Each lookup reads the lent engine table, with zero or an empty string as the default, and goes
 * to the hxIWindowStyle version when the table is null.
 */
#include "helix/hxcwindowstyleqf.h"

#include "engine/ui/windowstyle.h"

double hxCWindowStyleQF::numberGet(const hxStr& key) {
    return mStyle != nullptr ? mStyle->GetNumber(key, 0.0) : hxIWindowStyle::numberGet(key);
}

int32_t hxCWindowStyleQF::intGet(const hxStr& key) {
    return mStyle != nullptr ? mStyle->GetInt(key, 0) : hxIWindowStyle::intGet(key);
}

hxStr hxCWindowStyleQF::stringGet(const hxStr& key) {
    return mStyle != nullptr ? hxStr(mStyle->GetString(key, ZB50::TString()))
                             : hxIWindowStyle::stringGet(key);
}
