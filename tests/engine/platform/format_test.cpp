/*
 * Checks the text FormatTyped builds from a format and typed arguments, where a conversion adapts
 * to the argument it meets. Most tests compare whole results, so padding, precision and dropped
 * tokens all count. The last one drives FormatParseToken directly: each call finds the next token
 * from a given index and describes it in a TFormatState, and the caller resumes behind that token.
 */
#include "engine/platform/format.h"

#include <gtest/gtest.h>

using namespace ZB50;

TEST(FormatTyped, LiteralsAndPercents) {
    EXPECT_STREQ(FormatTyped("%d%%", 5).c_str(), "5%");
    EXPECT_STREQ(FormatTyped("100%%", 5).c_str(), "100%");
    // A single % that ends the text still prints as a percent sign.
    EXPECT_STREQ(FormatTyped("%d%", 5).c_str(), "5%");
    EXPECT_STREQ(FormatTyped("a%%b%dc", 1).c_str(), "a%b1c");
    EXPECT_STREQ(FormatTyped("no tokens").c_str(), "no tokens");
    EXPECT_STREQ(FormatTyped("[%d]").c_str(), "[]"); // no argument: nothing
}

TEST(FormatTyped, PositionalAndRepeated) {
    EXPECT_STREQ(FormatTyped("%2% and %1%", TString("a"), TString("b")).c_str(), "b and a");
    // Positions count from 1. With two arguments, 0 and 9 are both out of range and fall back to
    // the first.
    EXPECT_STREQ(FormatTyped("%0%", TString("first"), 2).c_str(), "first");
    EXPECT_STREQ(FormatTyped("%9%", TString("first"), 2).c_str(), "first");
    // Once the arguments run out, the last one serves the remaining tokens.
    EXPECT_STREQ(FormatTyped("%s %s", TString("x")).c_str(), "x x");
    EXPECT_STREQ(FormatTyped("%s %2% %s", 1, 2).c_str(), "1 2 2");
}

TEST(FormatTyped, EveryTypeMeetsEveryConversion) {
    // An integer under %c is a code point written as UTF-8: 0x20AC gives the three bytes E2 82 AC,
    // and a width of 5 adds no blanks.
    struct Case {
        TString result;
        const char* expect;
    } cases[] = {
        {FormatTyped("%5.1f", TString("3.14159")), "  3.1"},
        {FormatTyped("%d", TString("42abc")), "42"},
        {FormatTyped("%c", TString("\xC3\xA9x")), "\xC3\xA9"},
        {FormatTyped("%s", -7), "-7"},
        {FormatTyped("%4s", 7u), "   7"},
        {FormatTyped("%x", true), "1"},
        {FormatTyped("%s", false), "[false]"},
        {FormatTyped("%c", true), "T"},
        {FormatTyped("%.1f", true), "1.0"},
        {FormatTyped("%c", 0x20AC), "\xE2\x82\xAC"},
        {FormatTyped("%5c", 0x20AC), "\xE2\x82\xAC"},
        {FormatTyped("%x", -1), "ffffffff"},
        {FormatTyped("%lx", -1L), "ffffffffffffffff"},
        {FormatTyped("%u", static_cast<unsigned short>(65535)), "65535"},
        {FormatTyped("%s", static_cast<unsigned char>(200)), "200"},
        {FormatTyped("%d", 2.9f), "2"},
        {FormatTyped("%d", -2.9), "-2"},
        {FormatTyped("%c", 65.7), "A"},
        {FormatTyped("%s", 1.5f), "1.500000"},
        {FormatTyped("%s", 0.25), "0.250000"},
        {FormatTyped("%.2f", 3), "3.00"},
        {FormatTyped("%s", "text"), "text"},
        {FormatTyped("%c", "\xE2\x82\xAC!"), "\xE2\x82\xAC"},
        {FormatTyped("%.1f", "2.5"), "2.5"},
        {FormatTyped("%ws", TString("wide")), "wide"},
        {FormatTyped("%-4s|", TString("ab")), "ab  |"},
        {FormatTyped("%Lf", 1.5), "1.500000"},
        {FormatTyped("%s", static_cast<const void*>(nullptr)), "[null]"},
        {FormatTyped("%s", reinterpret_cast<const void*>(0x1234)), "[1234]"},
        {FormatTyped("%s", reinterpret_cast<int*>(0x12345678abcdULL)), "[12345678abcd]"},
        {FormatTyped("%c", reinterpret_cast<const void*>(0x1234)), "#"},
        {FormatTyped("%lx", reinterpret_cast<const void*>(0x12345678abcdULL)), "12345678abcd"},
        {FormatTyped("%s|%s", 9UL, 10L), "9|10"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result.c_str(), c.expect);
}

TEST(FormatTyped, TokensFromDataCannotMisreadArguments) {
    // A format text from a string table must never make the C formatter read
    // an argument that was not passed, or write through one.
    EXPECT_STREQ(FormatTyped("%n|", 5).c_str(), "|");
    // The star consumes no argument: 5 is the value printed, not a width.
    EXPECT_STREQ(FormatTyped("%*d", 5).c_str(), "5");
    EXPECT_STREQ(FormatTyped("%1$s", TString("x")).c_str(), "x");
    EXPECT_STREQ(FormatTyped("%lld", 5).c_str(), "5");
    EXPECT_STREQ(FormatTyped("%hhs", TString("abc")).c_str(), "abc");
    EXPECT_STREQ(FormatTyped("%q%d", 5).c_str(), "5");
    // The width is capped, so one digit is padded to 9999 bytes rather than to the size the text
    // asks for.
    EXPECT_EQ(FormatTyped("%99999999d", 1).ByteLength(), 9999);
}

TEST(FormatTyped, ParseTokenState) {
    TFormatState st;
    TString format("ab%-3.2Lfcd%1%");
    ASSERT_TRUE(FormatParseToken(st, format, 0));
    EXPECT_EQ(st.pos, 2);
    // Index of the token's last character in the format: seven characters from index 2 end at 8.
    EXPECT_EQ(st.letterIndex, 8);
    EXPECT_STREQ(st.token.c_str(), "%-3.2Lf");
    EXPECT_EQ(st.kind, kTokenLongDouble);
    // -1 means the token names no position.
    EXPECT_EQ(st.argNumber, -1);
    // Resumes at letterIndex + 1; "cd" is skipped and %1% spans 11 to 13.
    ASSERT_TRUE(FormatParseToken(st, format, 9));
    EXPECT_EQ(st.argNumber, 1);
    EXPECT_EQ(st.kind, kTokenText);
    EXPECT_EQ(st.letterIndex, 13);
    // 14 is the length of the format, so no token is left.
    EXPECT_FALSE(FormatParseToken(st, format, 14));
}
