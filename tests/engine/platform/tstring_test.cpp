#include "engine/platform/tstring.h"

#include "engine/platform/format.h"
#include "engine/platform/threadnumber.h"
#include "tests/support/allocationpeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <vector>
#include <string>

using namespace ZB50;

namespace {
const char* kHello = "h\xC3\xA9llo"; // 'héllo'

int CharCountField(const TString& s) { return s.Body()->charCount.load(); }
} // namespace

TEST(TString, NullAndEmptyBehaveAlike) {
    TString null;
    TString empty("");
    EXPECT_EQ(null.Body(), nullptr);
    EXPECT_STREQ(null.c_str(), "");
    EXPECT_EQ(null.Length(), 0);
    EXPECT_TRUE(null == empty);
    EXPECT_FALSE(null != empty);
    EXPECT_TRUE(null.IsEmpty() && empty.IsEmpty() && null.IsAscii());

    TString fromNullPointer(static_cast<const char*>(nullptr));
    ASSERT_NE(fromNullPointer.Body(), nullptr);
    EXPECT_EQ(fromNullPointer.Body()->capacity, 16u);
    EXPECT_EQ(fromNullPointer.Length(), 0);
}

TEST(TString, BodyFromCString) {
    struct Case {
        const char* text;
        uint32_t capacity;
        int charCount;
    } cases[] = {{"", 1, 0}, {"a", 2, 1}, {"abc", 4, -1}};
    for (const Case& c : cases) {
        TString s(c.text);
        EXPECT_EQ(s.Body()->capacity, c.capacity) << c.text;
        EXPECT_EQ(CharCountField(s), c.charCount) << c.text;
        EXPECT_EQ(s.Body()->byteLength.load(), static_cast<int>(strlen(c.text)));
        EXPECT_EQ(s.Body()->refCount.load(), 1);
    }
}

TEST(TString, CodePointConstructor) {
    TString euro(0x20AC);
    EXPECT_STREQ(euro.c_str(), "\xE2\x82\xAC");
    EXPECT_EQ(euro.Length(), 1);
    EXPECT_EQ(euro.ByteLength(), 3);
    for (int refused : {0, 0xFEFF, 0xFFFE, 0xFFFF, 0x110000, -5}) EXPECT_EQ(TString(refused).Body(), nullptr) << refused;
    EXPECT_STREQ(TString(0x1F600).c_str(), "\xF0\x9F\x98\x80");
}

TEST(TString, CopiesShareUntilWritten) {
    TString a("shared");
    TString b(a);
    EXPECT_EQ(a.Body(), b.Body());
    EXPECT_EQ(a.Body()->refCount.load(), 2);
    b += "!";
    EXPECT_NE(a.Body(), b.Body());
    EXPECT_STREQ(a.c_str(), "shared");
    EXPECT_STREQ(b.c_str(), "shared!");
    // Self-assignment keeps the body (through a reference, as it comes).
    const TString& same = a;
    a = same;
    EXPECT_STREQ(a.c_str(), "shared");
    a = a.c_str(); // assigning a string its own text
    EXPECT_STREQ(a.c_str(), "shared");
}

// Where each character starts and what it decodes to, for valid text and for
// malformed bytes: each longest well-formed start of a sequence that fails
// (at least one byte) is one U+FFFD, so no malformed byte reads as ASCII.
constexpr int R = kUtf8Replacement;

struct Utf8Case {
    const char* text;
    std::vector<int> codes;
    std::vector<int32_t> starts; // byte offset of each character
};

const Utf8Case kUtf8Cases[] = {
    // Valid text: one character per sequence, as encoded.
    {"", {}, {}},
    {"abc", {'a', 'b', 'c'}, {0, 1, 2}},
    {"a\xC3\xA9\xF0\x9F\x98\x80", {'a', 0xE9, 0x1F600}, {0, 1, 3}},
    {"\xE2\x82\xAC\xE2\x82\xAC", {0x20AC, 0x20AC}, {0, 3}},
    {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", {R, 0x10FFFF}, {0, 3}},
    // Overlong forms, surrogates and values past U+10FFFF: a byte each.
    {"\xC0\xBC\xC0\xBE", {R, R, R, R}, {0, 1, 2, 3}},             // overlong '<' '>'
    {"\xC1\xA6\xE0\x80\xBC", {R, R, R, R, R}, {0, 1, 2, 3, 4}}, // overlong '&', '<'
    {"\xF0\x80\x80\xBE", {R, R, R, R}, {0, 1, 2, 3}},             // overlong '>'
    {"\xC0\x81\xED\xA0\x80", {R, R, R, R, R}, {0, 1, 2, 3, 4}},   // overlong, surrogate
    {"\xED\xBF\xBFz", {R, R, R, 'z'}, {0, 1, 2, 3}},
    {"\xF4\x90\x80\x80", {R, R, R, R}, {0, 1, 2, 3}},
    {"\xFF\xFE\xF9\x80\xF5\x80", {R, R, R, R, R, R}, {0, 1, 2, 3, 4, 5}},
    // Stray continuation bytes.
    {"\x80\x80x", {R, R, 'x'}, {0, 1, 2}},
    {"\xE2\x82\xAC\xBF\xBF\xBF\xBFq", {0x20AC, R, R, R, R, 'q'}, {0, 3, 4, 5, 6, 7}},
    {"\xF0\x80\x80\x80\x80", {R, R, R, R, R}, {0, 1, 2, 3, 4}},
    // Sequences cut short by the terminator or by a byte that continues
    // nothing: the start they have is one character.
    {"a\xE2\x82", {'a', R}, {0, 1}},
    {"\xF0\x9F\x98!", {R, '!'}, {0, 3}},
    {"\xE0" "ab", {R, 'a', 'b'}, {0, 1, 2}},
    {"\xC3(", {R, '('}, {0, 1}},
    {"\xE0\x41\xC3\xA9", {R, 'A', 0xE9}, {0, 1, 2}},
    {"\xC3\xE2\x82\xACz", {R, 0x20AC, 'z'}, {0, 1, 4}},
    // Overlapping lead bytes.
    {"\xF0\xF0" "abPCK", {R, R, 'a', 'b', 'P', 'C', 'K'}, {0, 1, 2, 3, 4, 5, 6}},
    {"\xF0\xE0\x41\x42\x43", {R, R, 'A', 'B', 'C'}, {0, 1, 2, 3, 4}},
    {"\xF0\xF0\x9F\x98\x80", {R, 0x1F600}, {0, 1}},
    {"\xE2\xE2\x82\xAC\x82", {R, 0x20AC, R}, {0, 1, 4}},
};

TEST(TString, Utf8Rules) {
    // The one step every reader of UTF-8 text takes: the decoded value and
    // the counting walk's length.
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        std::vector<int> codes;
        std::vector<int32_t> starts;
        for (const char* p = c.text; *p;) {
            starts.push_back(static_cast<int32_t>(p - c.text));
            codes.push_back(NextUtf8Char(p));
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(static_cast<int32_t>(codes.size()), CountUtf8Chars(c.text));
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(Utf8BytesOfChars(c.text, static_cast<int32_t>(i)), starts[i]) << i;
            EXPECT_EQ(DecodeUtf8(c.text + starts[i]), codes[i]) << i;
        }
        // Stepping back lands where stepping forward started, from the end
        // and from every start (Mid reads the cursor both ways).
        TString text(c.text);
        for (size_t i = starts.size(); i-- > 0;) EXPECT_EQ(text.CharAt(static_cast<int32_t>(i)), codes[i]) << i;
    }
    // Valid text reads back as it was written.
    for (const char* text : {"abc", "a\xC3\xA9\xF0\x9F\x98\x80", "\xE2\x82\xAC\xE2\x82\xAC", "\xEF\xBF\xBD"}) {
        TString rebuilt;
        for (const char* p = text; *p;) rebuilt += NextUtf8Char(p);
        EXPECT_STREQ(rebuilt.c_str(), text);
    }

    EXPECT_EQ(CountUtf8Chars("a\xE2\x82"), 2); // cut short by the terminator
    EXPECT_EQ(CountUtf8Chars("\x80\x80x"), 3); // stray continuation bytes count alone
    EXPECT_EQ(Utf8BytesOfChars(kHello, 2), 3);
    EXPECT_EQ(Utf8BytesOfChars("ab", 10), 2);
    EXPECT_EQ(DecodeUtf8(""), 0);
    char buf[4];
    EXPECT_EQ(EncodeUtf8(0xD800, buf), 0); // surrogates would read back as three characters
    EXPECT_EQ(EncodeUtf8(0xDFFF, buf), 0);
    EXPECT_EQ(EncodeUtf8(0x7F, buf), 1);
    EXPECT_EQ(EncodeUtf8(0x7FF, buf), 2);
    EXPECT_EQ(EncodeUtf8(0x10FFFF, buf), 4);
    EXPECT_EQ(AsciiToLower('Q'), 'q');
    EXPECT_EQ(AsciiToLower('!'), '!');
    EXPECT_EQ(AsciiToLower(0xE9), 0);
    EXPECT_TRUE(AsciiIsDigit('7'));
    EXPECT_FALSE(AsciiIsDigit(0x663)); // Arabic-Indic digit
}

TEST(TString, CharAtAndMid) {
    TString s(kHello);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.CharAt(-1), 'o');
    EXPECT_EQ(s.CharAt(-10), 'h');
    EXPECT_EQ(s.CharAt(1), 0xE9);
    EXPECT_EQ(s.CharAt(5), 0);
    EXPECT_STREQ(s.Mid(1, 2).c_str(), "\xC3\xA9l");
    EXPECT_EQ(s.Mid(1, 2).Length(), 2);
    EXPECT_STREQ(s.Mid(3, -1).c_str(), "lo");
    EXPECT_STREQ(s.Mid(3, 99).c_str(), "lo");
    for (auto [start, count] : {std::pair{5, 1}, {1, 0}, {1, -2}}) EXPECT_EQ(s.Mid(start, count).Body(), nullptr);

    TString cut("a\xE2\x82");
    EXPECT_EQ(cut.Length(), 2);
    EXPECT_EQ(cut.CharAt(1), kUtf8Replacement);
}

TEST(TString, CursorWalksBothWays) {
    TString s("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x");
    for (int i = 8; i >= 0; --i) EXPECT_EQ(s.CharAt(i), i == 8 ? 'x' : 0xE9) << i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.CharAt(i), i == 8 ? 'x' : 0xE9) << i;
    EXPECT_EQ(s.CharAt(6), 0xE9);
    EXPECT_EQ(s.Body()->cursorChar, 6u);
    EXPECT_EQ(s.Body()->cursorByte, 12u);
    EXPECT_EQ(s.CharAt(2), 0xE9); // first half before the cursor: walked from the start
    EXPECT_EQ(s.Body()->cursorByte, 4u);
}

// Walking back lands where walking forward does, on any bytes, and decides
// each step from the few bytes before it: every byte that continues nothing
// starts a character, whatever came before it.
TEST(TString, BackwardWalkAgreesWithTheForwardWalkOnAnyBytes) {
    auto check = [](const std::string& bytes) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        TString s(bytes.c_str());
        const int32_t length = s.Length();
        std::vector<int> forward;
        std::vector<uint32_t> starts;
        for (const char* p = bytes.c_str(); *p;) {
            starts.push_back(static_cast<uint32_t>(p - bytes.c_str()));
            forward.push_back(NextUtf8Char(p));
        }
        ASSERT_EQ(static_cast<size_t>(length), forward.size());
        for (size_t at = 0; at < bytes.size(); ++at) {
            if ((static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80) {
                EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), at)) << "byte " << at;
            }
        }
        if (length == 0) return;
        EXPECT_EQ(s.CharAt(length - 1), forward.back()); // the cursor to the end
        for (int32_t i = length - 1; i >= 1; --i) {      // then one step back at a time
            ASSERT_EQ(s.CharAt(i), forward[static_cast<size_t>(i)]) << i;
            ASSERT_EQ(s.Body()->cursorByte, starts[static_cast<size_t>(i)]) << i;
        }
        // One step forward and one back from every character, through the cursor.
        for (int32_t i = 1; i + 1 < length; ++i) {
            s.CharAt(i);
            s.CharAt(i + 1);
            ASSERT_EQ(s.CharAt(i), forward[static_cast<size_t>(i)]) << i;
            ASSERT_EQ(s.Body()->cursorByte, starts[static_cast<size_t>(i)]) << i;
        }
        // Searching backwards finds each character where it is.
        for (int32_t i = length - 1; i >= 0; --i) {
            const int code = forward[static_cast<size_t>(i)];
            if (code != 0) {
                EXPECT_EQ(s.FindChar(code, kFindReverse | kFindAnchored, i), i) << i;
            }
            const TString one = s.Mid(i, 1);
            EXPECT_EQ(one.Length(), 1) << i;
            EXPECT_EQ(s.Find(one, kFindReverse | kFindAnchored, i), i) << i;
        }
        TString tail = s;
        tail.CharAt(length - 1);
        EXPECT_EQ(tail.Mid(1, -1).ByteLength(),
                  static_cast<int32_t>(bytes.size()) - Utf8BytesOfChars(bytes.c_str(), 1));
    };
    for (const Utf8Case& c : kUtf8Cases)
        check(c.text);
    // And on any mix of such bytes.
    const unsigned char pool[] = {'a', 0x80, 0xBF, 0xC3, 0xE2, 0xF0, 0xA9, 0xFF};
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int n = static_cast<int>(seed % 12) + 1; n > 0; --n) {
            seed = seed * 1103515245u + 12345u;
            bytes += static_cast<char>(pool[(seed >> 16) % sizeof pool]);
        }
        check(bytes);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The reverse searches of names that begin with stray bytes.
    TString name("\x80\x80x.png");
    EXPECT_EQ(name.FindChar('.', kFindReverse), 3);
    EXPECT_EQ(name.Find("\x80", kFindReverse), 1);
    EXPECT_STREQ(name.Mid(1, 2).c_str(), "\x80x");
}

TEST(TString, AppendAndConcatenate) {
    TString ab("ab");
    ab += 0xFEFF;
    EXPECT_STREQ(ab.c_str(), "ab");
    EXPECT_EQ(ab.Length(), 2);
    ab += 0x20AC;
    EXPECT_EQ(ab.Length(), 3);
    TString sixteen("abcdefghijklmnop");
    sixteen += 'q';
    EXPECT_GE(sixteen.Body()->capacity, 21u);

    TString self("xyz");
    EXPECT_EQ(self.Length(), 3);
    self += self;
    EXPECT_STREQ(self.c_str(), "xyzxyz");
    EXPECT_EQ(self.Length(), 6);

    TString null;
    null += TString("q");
    EXPECT_STREQ(null.c_str(), "q");
    TString plus = TString("a") + TString(kHello);
    EXPECT_STREQ(plus.c_str(), "ah\xC3\xA9llo");
    EXPECT_EQ(plus.Length(), 6);
    EXPECT_STREQ((TString() + 'z').c_str(), "z");

    TString bytes("x");
    bytes.Append("abcdef", 3);
    EXPECT_STREQ(bytes.c_str(), "xabc");
}

TEST(TString, AppendsGrowGeometrically) {
    // Each append of a line would copy the whole text if the body grew to
    // exactly what it needs; growing geometrically it moves a few dozen times.
    TString text;
    TString line("a line of credits\n");
    std::vector<const char*> bodies;
    for (int i = 0; i < 20000; ++i) {
        text += i % 2 ? line : TString("x");
        if (bodies.empty() || bodies.back() != text.c_str()) bodies.push_back(text.c_str());
    }
    EXPECT_LT(bodies.size(), 40u);
    EXPECT_EQ(text.Length(), 10000 * (line.Length() + 1));
    for (int i = 0; i < 20000; ++i) text += 'y';
    EXPECT_EQ(text.Length(), 10000 * (line.Length() + 3));
    TString inserted("ab");
    const char* first = nullptr;
    int moves = 0;
    for (int i = 0; i < 20000; ++i) {
        inserted.Insert(1, "xyz");
        if (inserted.c_str() != first) ++moves, first = inserted.c_str();
    }
    EXPECT_LT(moves, 40);
    EXPECT_EQ(inserted.Length(), 60002);
}

TEST(TString, CountsRightAcrossJoins) {
    // A lead byte ending one piece and continuation bytes starting the next
    // make one character, whichever way the pieces are put together.
    const char* const pieces[] = {"",         "a",           "\xC3",         "\xA9x",     "\xE2",         "\x82\xAC",
                                  "\x82",     "\xAC\xAC\xAC", "\xF0\x9F",     "\x98\x80y", "\xC3\xA9",     "\xE0",
                                  "\xA0\x80", "\xED",        "\x80\x80\x80", "\xF4\x8F",  "\xBF\xBF\x80z"};
    for (const char* a : pieces) {
        for (const char* b : pieces) {
            const std::string joined = std::string(a) + b;
            SCOPED_TRACE(::testing::PrintToString(joined));
            const int32_t want = CountUtf8Chars(joined.c_str());
            TString ta(a), tb(b);
            ta.Length();
            tb.Length(); // counts known, so the join must work its count out
            EXPECT_EQ((ta + tb).Length(), want);
            TString appended(ta);
            appended += tb;
            EXPECT_EQ(appended.Length(), want);
            EXPECT_STREQ(appended.c_str(), joined.c_str());
            for (int32_t at = 0; at <= ta.Length(); ++at) {
                TString into(ta);
                into.Insert(at, tb);
                const std::string bytes = into.c_str();
                into.CharAt(into.Length() - 1);
                EXPECT_EQ(into.Length(), CountUtf8Chars(bytes.c_str())) << "insert at " << at;
            }
            TString joinedText(joined.c_str());
            const int32_t n = joinedText.Length();
            for (int32_t start = 0; start < n; ++start) {
                for (int32_t count = 1; start + count <= n; ++count) {
                    TString cut(joinedText);
                    cut.Erase(start, count);
                    EXPECT_EQ(cut.Length(), CountUtf8Chars(std::string(cut.c_str()).c_str()))
                        << "erase " << start << "+" << count;
                }
            }
        }
    }
    TString c3("\xC3");
    c3.Length();
    c3 += TString("\xA9x");
    EXPECT_EQ(c3.Length(), 2);
    EXPECT_EQ(c3.CharAt(0), 0xE9);
}

TEST(TString, InsertEraseTable) {
    struct Case {
        const char* text;
        bool insert;
        int index, count;
        const char* arg;
        const char* expect;
    } cases[] = {
        {"abcd", true, 2, 0, "XY", "abXYcd"},   {"abcd", true, -1, 0, "X", "abcXd"},
        {"abcd", true, 9, 0, "X", "abcdX"},     {"abcd", true, 0, 0, "X", "Xabcd"},
        {"abcd", true, 2, 0, "", "abcd"},       {"abcde", false, -2, -1, "", "abc"},
        {"abcde", false, 1, 2, "", "ade"},      {"abcde", false, -10, 1, "", "bcde"},
        {"abcde", false, 5, 1, "", "abcde"},    {kHello, false, 1, 1, "", "hllo"},
        {kHello, true, 2, 0, "\xE2\x82\xAC", "h\xC3\xA9\xE2\x82\xACllo"},
    };
    for (const Case& c : cases) {
        TString s(c.text);
        TString other(s); // must not see the change
        if (c.insert)
            s.Insert(c.index, c.arg);
        else
            s.Erase(c.index, c.count);
        EXPECT_STREQ(s.c_str(), c.expect) << c.text << " " << c.index;
        EXPECT_EQ(s.Length(), CountUtf8Chars(c.expect)) << c.text << " " << c.index;
        EXPECT_STREQ(other.c_str(), c.text);
    }
}

TEST(TString, InsertAfterCursorKeepsCursorValid) {
    TString s(kHello);
    EXPECT_EQ(s.CharAt(4), 'o');
    s.Insert(1, "\xC3\xA9");
    EXPECT_EQ(s.CharAt(5), 'o');
    EXPECT_EQ(s.CharAt(2), 0xE9);
}

TEST(TString, ReplaceTable) {
    struct Case {
        const char* text;
        const char* find;
        const char* repl;
        TFindOptions options;
        const char* expect;
    } cases[] = {
        {"a%%%%", "%%", "%", kFindAll, "a%%"},
        {"aba", "a", "aa", kFindAll, "aabaa"},
        {"aba", "a", "aa", 0, "aaba"},
        {"aba", "a", "aa", kFindAll | kFindReverse, "aabaa"}, // stops after index 0
        {"abab", "ab", "abab", kFindAll | kFindReverse, "abababab"},
        {"xAx", "a", "bb", kFindAll | kFindIgnoreCase, "xbbx"},
        {"h\xC3\xA9llo", "\xC3\xA9", "e", kFindAll, "hello"},
        {"abc", "", "x", kFindAll, "abc"},
        // Case-blind or not, malformed bytes match only themselves and a hit
        // holds whole characters of the text.
        {"a\x80\x80", "\xE0\x80\xE0\x80", "x", kFindAll | kFindIgnoreCase, "a\x80\x80"},
        {"a\x80\xBF\x80", "\x80", "", kFindAll | kFindIgnoreCase, "a\xBF"},
        {"\xE2\x82\xAC", "\xE2\x82", "x", kFindAll | kFindIgnoreCase, "\xE2\x82\xAC"},
        {"\xE2\x82\xAC", "\xE2\x82", "x", kFindAll, "\xE2\x82\xAC"},
        {"\xE2\x82!\xE2\x82\xAC", "\xE2\x82", "x", kFindAll | kFindIgnoreCase, "x!\xE2\x82\xAC"},
        {"Q\xC0\xBC", "q\xC0", "", kFindAll | kFindIgnoreCase, "\xBC"},
        // Pieces that become one character once the text between goes.
        {"\xC3" "b" "\xA9", "b", "", kFindAll, "\xC3\xA9"},
        {"\xC3" "b" "\xA9", "b", "", 0, "\xC3\xA9"},
        {"\xE2" "bb" "\x82\xAC", "b", "", kFindAll | kFindReverse, "\xE2\x82\xAC"},
        {"", "a", "b", kFindAll, ""},
    };
    for (const Case& c : cases) {
        TString s(c.text);
        s.Replace(c.find, c.repl, c.options);
        EXPECT_STREQ(s.c_str(), c.expect) << c.text << " / " << c.find;
        EXPECT_EQ(s.Length(), CountUtf8Chars(c.expect)) << c.text;
        EXPECT_EQ(s.ByteLength(), static_cast<int>(strlen(c.expect))) << c.text;
    }
}

// A format's every literal goes through Replace("%%", "%"): one without a
// hit must cost no new text.
TEST(TString, ReplaceWithoutHitAllocatesNothing) {
    if (!test::AllocationPeak::Available()) GTEST_SKIP() << "counts allocations in the sanitized build only";
    const TString find("%%"), repl("%");
    for (const TFindOptions options : {kFindAll, TFindOptions{0}, kFindAll | kFindIgnoreCase}) {
        TString s("a literal of a format, no percent in it");
        s.Length();
        const TStringBody* before = s.Body();
        test::AllocationPeak peak;
        s.Replace(find, repl, options);
        EXPECT_EQ(peak.Peak(), 0u) << options;
        EXPECT_EQ(s.Body(), before);
    }
}

TEST(TString, ToLowerFoldsAsciiOnly) {
    TString s("AbC\xC3\x89");
    s.ToLower();
    EXPECT_STREQ(s.c_str(), "abc\xC3\x89");
}

TEST(TString, ReserveNeverBelowText) {
    TString s("a longer text than sixteen bytes");
    s.Reserve(4);
    EXPECT_STREQ(s.c_str(), "a longer text than sixteen bytes");
    EXPECT_GE(s.Body()->capacity, static_cast<uint32_t>(s.ByteLength() + 1));
    TString t("ab");
    t.Reserve(100);
    EXPECT_EQ(t.Body()->capacity, 100u);
    EXPECT_EQ(t.Body()->cursorChar, 0u);
}

TEST(TString, Numbers) {
    EXPECT_EQ(TString("  -12ab").ToInt(0), -12);
    EXPECT_EQ(TString("ab").ToInt(3), 0);
    EXPECT_EQ(TString("x42").ToInt(1), 42);
    EXPECT_EQ(TString("x42").ToInt(-2), 42);
    EXPECT_EQ(TString().ToInt(0), 0);
    EXPECT_EQ(TString("99999999999").ToInt(0), INT32_MAX);
    EXPECT_EQ(TString("ff").ToUInt(0, 16), 255u);
    EXPECT_EQ(TString("0x10").ToUInt(0, 0), 16u);
    EXPECT_EQ(TString("010").ToUInt(0, 0), 8u);
    EXPECT_EQ(TString("-2").ToUInt(0, 10), 0xFFFFFFFEu);
    EXPECT_EQ(TString("99999999999").ToUInt(0, 10), 0xFFFFFFFFu);
    EXPECT_EQ(TString("0.1").ToFloat(0), 0.1f);
    EXPECT_EQ(TString("z").ToFloat(0), 0.0f);
}

TEST(TString, FindCharAndFind) {
    TString s("hello");
    EXPECT_EQ(s.FindChar('L', kFindIgnoreCase), 2);
    EXPECT_EQ(s.FindChar('L', kFindIgnoreCase | kFindReverse), 3);
    EXPECT_EQ(s.FindChar('L', kFindIgnoreCase | kFindIndexAfter), 3);
    EXPECT_EQ(s.FindChar('L'), -1);
    EXPECT_EQ(s.FindChar('h', kFindAnchored, 1), -1);
    EXPECT_EQ(s.FindChar('o', 0, 99), -1);
    EXPECT_EQ(s.FindChar('o', kFindReverse, 99), 4);
    EXPECT_EQ(s.Find("lo"), 3);
    EXPECT_EQ(s.Find("lo", kFindIndexAfter), 5);
    EXPECT_EQ(s.Find("he", kFindAnchored, 1), -1);
    EXPECT_EQ(s.Find("LL", kFindIgnoreCase), 2);
    EXPECT_EQ(s.Find("l", kFindReverse), 3);
    EXPECT_EQ(s.Find("", 0, 2), 2);
    EXPECT_EQ(s.Find("hello!"), -1);
    EXPECT_EQ(TString().Find("a"), -1);
    TString accented("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(accented.Find("\xC3\x89", kFindIgnoreCase), -1); // only A to Z fold
    EXPECT_EQ(accented.Find("t\xC3\xA9"), 1);
    EXPECT_EQ(accented.FindChar(0xE9, kFindReverse), 2);
}

TEST(TString, FindFirstOf) {
    EXPECT_EQ(TString("a\\b/c").FindFirstOf("/\\"), 1);
    EXPECT_EQ(TString("a\\b/c").FindFirstOf("/\\", 2), 3);
    EXPECT_EQ(TString("abc").FindFirstOf(""), -1);
    EXPECT_EQ(TString("abc").FindFirstOf("xyz"), -1);
    EXPECT_EQ(TString("ab\xE2\x82\xAC").FindFirstOf("\xE2\x82\xAC"), 2);
}

TEST(TString, CompareWithoutLibrary) {
    EXPECT_EQ(TString("B").Compare("a"), -1);
    EXPECT_EQ(TString("B").Compare("a", kFindIgnoreCase), 1);
    EXPECT_EQ(TString("abc").Compare(TString("abc")), 0);
    EXPECT_EQ(TString().Compare("x"), -1);
    EXPECT_EQ(TString("x").Compare(TString()), 1);
    EXPECT_EQ(TString("ab").Compare("abc"), -1);
    EXPECT_EQ(TString("\xC3\xA9").Compare("z"), 1); // unsigned bytes
    EXPECT_TRUE(TString("a") < TString("b"));
    EXPECT_TRUE(TString("a") != TString("b"));
}

TEST(TString, OtherThreadReadsPrivateCopy) {
    if (GetCurrentThreadNumber() == 0) RegisterCurrentThread();
    TString s(kHello);
    EXPECT_EQ(s.Body()->ownerThread, GetCurrentThreadNumber());
    TString copy(s);
    std::thread([&copy] {
        RegisterCurrentThread();
        TString mid = copy.Mid(3, 2);
        EXPECT_STREQ(mid.c_str(), "lo");
    }).join();
    EXPECT_NE(copy.Body(), s.Body()); // the reader took a private copy
    EXPECT_EQ(s.Body()->cursorChar, 0u);
    TString again(s);
    EXPECT_STREQ(again.Mid(3, 2).c_str(), "lo");
    EXPECT_EQ(again.Body(), s.Body());
    EXPECT_NE(s.Body()->cursorChar, 0u); // the owner moves the shared cursor
}

TEST(TString, FormatShortAndLong) {
    EXPECT_STREQ(TString::Format("%d-%s", 7, "x").c_str(), "7-x");
    for (int size : {4095, 4096, 10000}) {
        std::string expect(size, 'q');
        TString s = TString::Format("%s", expect.c_str());
        EXPECT_EQ(s.ByteLength(), size);
        EXPECT_EQ(s.Length(), size);
        EXPECT_EQ(expect, s.c_str());
    }
}

TEST(TString, OrdersMapKeys) {
    std::map<TString, int> m;
    m["b"] = 2;
    m["a"] = 1;
    m[TString("a")] = 3;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->second, 3);
}

// ---- an independent reader, to check the engine's against ------------------

namespace {
// UTF-8 decided by what the bytes could still encode: a sequence of k bytes
// is a start of a well-formed one when some code point of its length lies
// between the values it takes with its missing bytes all 0x80 and all 0xBF.
struct RefChar {
    int code;
    int length;
    bool wellFormed;
};

bool RefPrefixFits(const unsigned char* p, int have, int full) {
    static const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    static const uint32_t highest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    const uint32_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t lo = p[0] & leadBits[full], hi = lo;
    for (int k = 1; k < full; ++k) {
        lo = (lo << 6) | (k < have ? (p[k] & 0x3Fu) : 0u);
        hi = (hi << 6) | (k < have ? (p[k] & 0x3Fu) : 0x3Fu);
    }
    lo = std::max(lo, lowest[full]);
    hi = std::min(hi, highest[full]);
    if (lo > hi) return false;
    // Some value left outside the surrogates.
    return !(lo >= 0xD800 && hi <= 0xDFFF);
}

RefChar RefRead(const unsigned char* p, const unsigned char* end) {
    const unsigned lead = p[0];
    int full = 0;
    if (lead < 0x80) return {static_cast<int>(lead), 1, true};
    if ((lead & 0xE0) == 0xC0) full = 2;
    else if ((lead & 0xF0) == 0xE0) full = 3;
    else if ((lead & 0xF8) == 0xF0) full = 4;
    else return {0xFFFD, 1, false};
    if (!RefPrefixFits(p, 1, full)) return {0xFFFD, 1, false};
    int have = 1;
    while (have < full && p + have < end && (p[have] & 0xC0) == 0x80 && RefPrefixFits(p, have + 1, full)) ++have;
    if (have < full) return {0xFFFD, have, false};
    uint32_t v = lead & (0xFFu >> (full + 1));
    for (int k = 1; k < full; ++k) v = (v << 6) | (p[k] & 0x3Fu);
    return {static_cast<int>(v), full, true};
}

// The characters of bytes up to their first 0: code points and starts.
struct RefText {
    std::vector<int> codes;
    std::vector<uint32_t> starts;
};

RefText RefDecode(const std::string& bytes) {
    RefText t;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + strlen(bytes.c_str());
    for (const unsigned char* at = p; at < end;) {
        const RefChar c = RefRead(at, end);
        t.starts.push_back(static_cast<uint32_t>(at - p));
        t.codes.push_back(c.code);
        at += c.length;
    }
    return t;
}

char RefLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Hits of needle in text, forward, not overlapping: whole characters of the
// text whose bytes are the needle's, ASCII case folded when asked.
std::vector<int32_t> RefFindAll(const std::string& text, const std::string& needle, bool fold) {
    const RefText t = RefDecode(text), n = RefDecode(needle);
    std::vector<int32_t> hits;
    const size_t chars = n.codes.size();
    for (size_t pos = 0; chars > 0 && pos + chars <= t.codes.size();) {
        const uint32_t from = t.starts[pos];
        const uint32_t to = pos + chars < t.starts.size() ? t.starts[pos + chars] : static_cast<uint32_t>(text.size());
        bool same = to - from == needle.size();
        for (size_t i = 0; same && i < needle.size(); ++i)
            same = fold ? RefLower(text[from + i]) == RefLower(needle[i]) : text[from + i] == needle[i];
        if (same) {
            hits.push_back(static_cast<int32_t>(pos));
            pos += chars;
        } else {
            ++pos;
        }
    }
    return hits;
}

// Bytes every class of the table is made of, and its boundaries.
const unsigned char kEdgeBytes[] = {'a',  'Z',  '%',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};

struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

std::string RandomBytes(Lcg& rng, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = rng.Next();
        if (r % 5 == 0) {
            // A whole character now and then, so that valid runs occur.
            char buf[4];
            uint32_t cp = rng.Next() % 0x110000;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE9;
            s.append(buf, static_cast<size_t>(EncodeUtf8(cp == 0 ? 1 : cp, buf)));
        } else {
            s += static_cast<char>(kEdgeBytes[(r >> 4) % sizeof kEdgeBytes]);
        }
    }
    return s;
}

// Every check of one text against the reference: the free functions on an
// allocation of exactly its bytes and terminator, the text's counts, a
// backward walk and reads at random places.
void CheckAgainstReference(const std::string& bytes, Lcg& rng) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const RefText ref = RefDecode(bytes);
    const auto exact = std::make_unique<char[]>(bytes.size() + 1);
    memcpy(exact.get(), bytes.c_str(), bytes.size() + 1);
    std::vector<int> codes;
    std::vector<uint32_t> starts;
    for (const char* p = exact.get(); *p;) {
        starts.push_back(static_cast<uint32_t>(p - exact.get()));
        const RefChar want = RefRead(reinterpret_cast<const unsigned char*>(p),
                                     reinterpret_cast<const unsigned char*>(exact.get() + bytes.size()));
        bool malformed = true;
        codes.push_back(NextUtf8Char(p, &malformed));
        ASSERT_EQ(malformed, !want.wellFormed) << starts.back();
    }
    ASSERT_EQ(codes, ref.codes);
    ASSERT_EQ(starts, ref.starts);
    ASSERT_EQ(CountUtf8Chars(exact.get()), static_cast<int32_t>(ref.codes.size()));
    const auto n = static_cast<int32_t>(ref.codes.size());
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(DecodeUtf8(exact.get() + ref.starts[size_t(i)]), ref.codes[size_t(i)]);

    TString s(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(s.Length(), n);
    for (int32_t i = n; i-- > 0;) ASSERT_EQ(s.CharAt(i), ref.codes[size_t(i)]) << "back " << i;
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(s.CharAt(i), ref.codes[size_t(i)]) << "forward " << i;
    for (int k = 0; k < 3 * n; ++k) {
        const auto i = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(n + 1));
        ASSERT_EQ(s.CharAt(i), i < n ? ref.codes[size_t(i)] : 0) << "at " << i;
        if (i > 0 && i < n) { // index 0 is read without the cursor
            ASSERT_EQ(s.Body()->cursorByte, ref.starts[size_t(i)]) << "at " << i;
        }
        if (k % 7 == 0 && i < n) {
            const auto count = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(n - i + 1));
            const uint32_t from = ref.starts[size_t(i)];
            const uint32_t to =
                i + count < n ? ref.starts[size_t(i + count)] : static_cast<uint32_t>(bytes.size());
            const TString mid = s.Mid(i, count);
            ASSERT_EQ(std::string(mid.c_str()), bytes.substr(from, to - from)) << i << "+" << count;
        }
    }
}
} // namespace

// Every lead byte with every kind of byte after it, cut short at every length,
// at the end of the text and before more text; then random texts of such
// bytes: the engine's reader agrees with one written another way.
TEST(TString, Utf8AgreesWithAReferenceReader) {
    Lcg rng{20261218};
    const unsigned char follow[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xF0};
    std::set<std::string> pieces;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char b1 : follow) {
            const std::string two{static_cast<char>(lead), static_cast<char>(b1)};
            pieces.insert(two.substr(0, 1));
            pieces.insert(two);
            for (const unsigned char b2 : {0x41, 0x80, 0xBF}) {
                pieces.insert(two + static_cast<char>(b2));
                for (const unsigned char b3 : {0x41, 0xBF})
                    pieces.insert(two + static_cast<char>(b2) + static_cast<char>(b3));
            }
        }
    }
    for (const std::string& piece : pieces) {
        CheckAgainstReference(piece, rng); // the buffer ends right after it
        CheckAgainstReference("x" + piece + "y\xC3\xA9", rng);
        if (HasFatalFailure()) return;
    }
    for (int round = 0; round < 3000; ++round) {
        // Long enough that a text's body is sized to its bytes exactly.
        CheckAgainstReference(RandomBytes(rng, 1 + rng.Next() % 40), rng);
        if (HasFatalFailure()) return;
    }
}

// Texts joined and cut at any byte (+=, Insert, Erase, Replace) count and read
// as the reference reads their bytes, malformed pieces at the seams
// included; case-blind search and replacing every hit find what it finds.
TEST(TString, EditsAndSearchesAgreeWithAReferenceReader) {
    Lcg rng{4242};
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        const std::string a = RandomBytes(rng, rng.Next() % 12), b = RandomBytes(rng, rng.Next() % 6);
        TString s(a.c_str());
        const int32_t aChars = s.Length();
        // Appending: the count is kept across the seam, not walked again.
        s += TString(b.c_str());
        std::string want = a + b;
        ASSERT_EQ(std::string(s.c_str()), want);
        ASSERT_EQ(s.Length(), static_cast<int32_t>(RefDecode(want).codes.size()));
        // Inserting at a character, with the cursor left anywhere before.
        const auto at = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(aChars + 1));
        s.CharAt(static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(s.Length() + 1)));
        const std::string c = RandomBytes(rng, 1 + rng.Next() % 4);
        const RefText before = RefDecode(want);
        const uint32_t atByte = static_cast<size_t>(at) < before.starts.size() ? before.starts[size_t(at)]
                                                                               : static_cast<uint32_t>(want.size());
        s.Insert(at, TString(c.c_str()));
        want.insert(atByte, c);
        ASSERT_EQ(std::string(s.c_str()), want);
        ASSERT_EQ(s.Length(), static_cast<int32_t>(RefDecode(want).codes.size()));
        CheckAgainstReference(want, rng);
        for (int32_t i = 0; i < s.Length(); ++i) ASSERT_EQ(s.CharAt(i), RefDecode(want).codes[size_t(i)]) << i;
        // Erasing a run of characters.
        const RefText mid = RefDecode(want);
        const auto n = static_cast<int32_t>(mid.codes.size());
        if (n > 0) {
            const auto from = static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(n));
            const auto count = static_cast<int32_t>(1 + rng.Next() % static_cast<uint32_t>(n - from));
            s.CharAt(n - 1);
            s.Erase(from, count);
            const uint32_t fromByte = mid.starts[size_t(from)];
            const uint32_t toByte =
                from + count < n ? mid.starts[size_t(from + count)] : static_cast<uint32_t>(want.size());
            want.erase(fromByte, toByte - fromByte);
            ASSERT_EQ(std::string(s.c_str()), want);
            ASSERT_EQ(s.Length(), static_cast<int32_t>(RefDecode(want).codes.size()));
        }
        // Case-blind search and every hit replaced, against the reference.
        const std::string needle = RandomBytes(rng, 1 + rng.Next() % 2);
        for (const bool fold : {false, true}) {
            const std::vector<int32_t> hits = RefFindAll(want, needle, fold);
            const TFindOptions options = fold ? kFindIgnoreCase : TFindOptions{0};
            ASSERT_EQ(s.Find(TString(needle.c_str()), options), hits.empty() ? -1 : hits.front()) << fold;
            std::string replaced = want;
            const RefText ref = RefDecode(want);
            for (size_t k = hits.size(); k-- > 0;)
                replaced.replace(ref.starts[size_t(hits[k])], needle.size(), "<%>");
            TString r = s;
            r.Replace(TString(needle.c_str()), TString("<%>"), options | kFindAll);
            ASSERT_EQ(std::string(r.c_str()), replaced) << fold;
            ASSERT_EQ(r.Length(), static_cast<int32_t>(RefDecode(replaced).codes.size())) << fold;
        }
        // A format's literal and its text arguments pass malformed bytes on as they are.
        const TString formatted = FormatTyped("%s%%%s|100%%", s, TString(needle.c_str()));
        ASSERT_EQ(std::string(formatted.c_str()), want + "%" + needle + "|100%");
        if (HasFatalFailure()) return;
    }
}
