/*
 * Checks UrlEncode for a TString, which escapes the space and a fixed set of ASCII punctuation,
 * including the percent sign.
 */
#include "engine/telemetry/urlencode.h"

#include <gtest/gtest.h>

namespace {

using ZB50::TString;
using ZB50::UrlEncode;

// Line breaks, tabs, UTF-8 bytes and !*'() pass through, unlike in the const char* cases of
// simplehttp_test.cpp.
TEST(UrlEncodeTest, EscapesExactlyTheReservedCharacters) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"Plain-text_1.2~!*'()", "Plain-text_1.2~!*'()"},
        {" \"#$%&+,", "%20%22%23%24%25%26%2B%2C"},
        {"/:;<=>?@", "%2F%3A%3B%3C%3D%3E%3F%40"},
        {"[\\]^`{|}", "%5B%5C%5D%5E%60%7B%7C%7D"},
        {"a=b&c", "a%3Db%26c"},
        {"line\r\nbreak\t", "line\r\nbreak\t"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9%20\xe2\x82\xac"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(UrlEncode(TString(c.text)).c_str(), c.encoded) << c.text;
}

} // namespace
