#include "engine/platform/escapepercent.h"
#include "engine/platform/format.h"

#include <gtest/gtest.h>
#include <string>

using namespace ZB50;

TEST(EscapePercent, DoublesEveryPercentAndSurvivesFormatting) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},       {"plain", "plain"},
        {"%", "%%"},    {"100% sure %d %s", "100%% sure %%d %%s"},
        {"%%", "%%%%"}, {"caf\xc3\xa9 %", "caf\xc3\xa9 %%"},
    };
    for (const Case& c : cases) {
        const TString escaped = EscapePercent(c.text);
        EXPECT_STREQ(escaped.c_str(), c.escaped) << c.text;
        // Formatting the escaped text gives the original back, with no argument consumed.
        EXPECT_STREQ(FormatTyped(escaped, 7).c_str(), c.text) << c.text;
    }
    // Embedded NUL bytes are kept.
    const TString withNul("a\0%", 3);
    EXPECT_EQ(EscapePercent(withNul).ByteLength(), 4);
}
