/*
 * Runs EngineKeyName over a table of codes and compares the text it returns, for keys with a name
 * of their own and for codes that are plain characters.
 */
#include "engine/platform/platformevent.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

TEST(EngineKeyName, NamesTheTableAndOtherwiseTheCharacter) {
    struct Case {
        int code;
        const char* name;
    };
    // F keys count up from kKeyF1, so kKeyF1 + 4 is "F5". A code above the ASCII range comes back
    // as UTF-8, four bytes for 0x1F600, while 0 and negative codes give an empty string.
    const Case cases[] = {
        {kKeyEnter, "Enter"},
        {kKeyEscape, "Escape"},
        {kKeyTab, "Tab"},
        {kKeyBackspace, "Backspace"},
        {kKeyUp, "Up"},
        {kKeyRight, "Right"},
        {kKeyPaste, "Paste"},
        {kKeyPageDown, "PageDown"},
        {kKeyAlt, "AltKey"},
        {kKeyDelete, "Delete"},
        {kKeyF1, "F1"},
        {kKeyF1 + 4, "F5"},
        {kKeyF12, "F12"},
        {'5', "5"},
        {36, "$"},
        {'A', "A"},
        {0, ""},
        {-5, ""},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(EngineKeyName(c.code).c_str(), c.name) << c.code;
}

} // namespace
} // namespace ZB50
