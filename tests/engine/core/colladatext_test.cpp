/*
 * Checks the parsers that turn COLLADA text into floats, integers, names, matrices and ids, and
 * the helpers that step through child elements and fetch their text. The tests feed in literal
 * strings and check the returned flag and, in many cases, the output argument. Outputs are reused
 * from call to call, so a value left over from an earlier success can show up in a later check.
 * Keep the order of calls in mind when adding one.
 */
#include "engine/core/colladatext.h"

#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

TEST(ColladaTextTest, FloatLists) {
    struct Case {
        const char* text;
        int count;
        bool ok;
        std::vector<float> values;
    } cases[] = {
        {"1 2.5 -3", 3, true, {1.0f, 2.5f, -3.0f}},
        {"1\t2\n3\r\n4", 4, true, {1, 2, 3, 4}},
        {"  1e2 +4 ", 2, true, {100, 4}},
        // Extra values are not read; a trailing space adds no value.
        {"1 2 3 4 ", 3, true, {1, 2, 3}},
        {"", 0, true, {}},
        // Two spaces are one separator, so the third value is missing.
        {"1  2", 3, false, {}},
        {"1 two 3", 3, false, {}},
        {"1 2x 3", 3, false, {}},
        {"1 2", -1, false, {}},
    };
    for (const Case& c : cases) {
        // The 9 stands for old contents. Rows that expect an empty vector, failures included, thus
        // prove that the parser clears its output.
        std::vector<float> out = {9.0f};
        EXPECT_EQ(ParseFloatList(c.text, c.count, out), c.ok) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
    }
}

TEST(ColladaTextTest, IntAndNameLists) {
    std::vector<std::int32_t> ints;
    EXPECT_TRUE(ParseIntList("4 5 ", ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{4, 5}));
    EXPECT_TRUE(ParseIntList("", ints));
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(ParseIntList("\n -7\t+3\n", ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{-7, 3}));
    EXPECT_FALSE(ParseIntList("1 2.5", ints));
    // 99999999999 is above 2147483647, the largest 32-bit value, so overflow is refused rather
    // than wrapped.
    EXPECT_FALSE(ParseIntList("1 99999999999", ints));

    EXPECT_TRUE(ParseIntListCounted("1 2 3 4", 3, ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{1, 2, 3}));
    // Too short: refused, or padded with zeros when asked to.
    EXPECT_FALSE(ParseIntListCounted("1 2", 3, ints));
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(ParseIntListPadded("1 2", 4, ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{1, 2, 0, 0}));
    // Reading ends at the count, so the bad fourth word is not reached. With a count of 4, as in
    // the next call, it is reached and refused: zeros replace missing values, not malformed ones.
    EXPECT_TRUE(ParseIntListPadded("1 2 3 x", 3, ints));
    EXPECT_EQ(ints, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(ParseIntListPadded("1 x", 4, ints));
    EXPECT_TRUE(ints.empty());

    const std::string longName(40, 'n');
    TColladaNameList names;
    EXPECT_TRUE(ParseNameList(("a\t" + longName + "\nc ").c_str(), 3, names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], TString(longName.c_str()));
    EXPECT_EQ(names[2], TString("c"));
    EXPECT_FALSE(ParseNameList("a b", 3, names));
    EXPECT_TRUE(names.empty());

    // Short names cost their bytes and an end each, not a string apiece.
    const int count = 10000;
    std::string shortNames;
    for (int i = 0; i < count; ++i)
        shortNames += "ab ";
    ASSERT_TRUE(ParseNameList(shortNames, count, names));
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(names[count - 1], TString("ab"));
    // The limit is 10000 * 2 * (2 + 4) = 120000 bytes: two characters and a 4-byte end per name,
    // doubled to leave slack.
    EXPECT_LE(names.GetBytes(), static_cast<std::size_t>(count) * 2 * (2 + sizeof(std::uint32_t)));
}

TEST(ColladaTextTest, MatrixScalesOnlyTheTranslationColumn) {
    TMat4 m;
    ASSERT_TRUE(ParseColladaMatrix("1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16", 0.01f, m));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Row 1, column 3 holds 8 and must come back as 0.08, while the corner value 16 stays
            // as written.
            const float written = static_cast<float>(r * 4 + c + 1);
            EXPECT_FLOAT_EQ(m.m[r][c], (c == 3 && r < 3) ? written * 0.01f : written) << r << "," << c;
        }
    EXPECT_FALSE(ParseColladaMatrix("1 2 3", 1.0f, m));
}

TEST(ColladaTextTest, ReferencesAndChildren) {
    TString id;
    EXPECT_TRUE(ColladaReferenceId("#mesh-pos", id));
    EXPECT_EQ(id, TString("mesh-pos"));
    EXPECT_FALSE(ColladaReferenceId("mesh-pos", id));
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_FALSE(ColladaReferenceId(nullptr, id));

    TiXmlDocument document;
    // The b element between the two a elements shows that iteration skips other names.
    document.Parse("<r><a n='1'/><b/><a n='2'>text</a></r>");
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* first = IterateChildElements(root, "a", nullptr);
    ASSERT_NE(first, nullptr);
    const TiXmlElement* second = IterateChildElements(root, "a", first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->Attribute("n"), "2");
    EXPECT_EQ(IterateChildElements(root, "a", second), nullptr);
    EXPECT_EQ(ColladaElementText(second), "text");
    // An element without text and a null element both give an empty string.
    EXPECT_EQ(ColladaElementText(first), "");
    EXPECT_EQ(ColladaElementText(nullptr), "");

    std::int32_t value = 0;
    EXPECT_TRUE(ParseColladaInt(" 12 ", value));
    EXPECT_EQ(value, 12);
    // Blanks around the number are accepted, but a second value is not.
    EXPECT_FALSE(ParseColladaInt("1 2", value));
    EXPECT_FALSE(ParseColladaInt("", value));
    EXPECT_FALSE(ParseColladaInt("x", value));
}

} // namespace
} // namespace ZB50
