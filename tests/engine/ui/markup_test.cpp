// The tag reader, attributes, colours and the style state tags change.

#include "engine/ui/markup.h"

#include <gtest/gtest.h>
#include <string>

namespace ZB50 {
namespace {

// ReadTag works on decoded characters, not bytes, so a tag's start and end count characters. The
// text passes through c_str(), which ends it at the first NUL.
std::vector<uint32_t> Chars(const std::string& s) {
    return DecodeText(TString(s.c_str()));
}

TEST(MarkupTest, TagsAreCollectedAndNamedByPrefix) {
    struct Case {
        const char* text;
        TTagKind kind;
        const char* collected;
    };
    // The kind comes from how the collected text begins, so a longer name has to win over a
    // shorter one: "br" is a break although "b" would match it as well. Names come out in lower
    // case and spaces outside quotes vanish, which is why face follows font directly. An empty tag
    // still reads successfully, as kUnknown.
    const Case cases[] = {
        {"<BR>", TTagKind::kBreak, "br"},
        {"<bold>", TTagKind::kBoldOn, "bold"},
        {"</b>", TTagKind::kBoldOff, "/b"},
        {"<font Face='My Font.mvec' SIZE=\"30\">", TTagKind::kFont, "fontface='My font.mvec'size=\"30\""},
        {"<a id=\"Ok\">", TTagKind::kLinkStart, "aid=\"Ok\""},
        {"</center>", TTagKind::kCenterEnd, "/center"},
        {"<cursor>", TTagKind::kCursor, "cursor"},
        {"<tab pos=\"40\">", TTagKind::kTab, "tabpos=\"40\""},
        {"<blink>", TTagKind::kBoldOn, "blink"}, // "b" matches what starts with it
        {"<zz>", TTagKind::kUnknown, "zz"},
        {"<>", TTagKind::kUnknown, ""},
    };
    for (const Case& c : cases) {
        auto chars = Chars(c.text);
        TTag tag;
        ASSERT_TRUE(ReadTag(chars, 0, tag)) << c.text;
        EXPECT_EQ(tag.kind, c.kind) << c.text;
        EXPECT_EQ(tag.text, c.collected) << c.text;
        EXPECT_EQ(tag.end, chars.size()) << c.text;
    }
    TTag tag;
    EXPECT_FALSE(ReadTag(Chars("<b never closed"), 0, tag));
}

TEST(MarkupTest, ATagPastItsKeptCharactersIsNoTag) {
    // "font face='" keeps 10 characters, the closing quote one more; spaces
    // outside quotes are not kept.
    const std::string fits(static_cast<size_t>(kMaxTagChars) - 11, 'x');
    struct Case {
        std::string text;
        bool read;
    };
    // The limit counts what is kept, not what is written: 300 spaces before the attribute change
    // nothing, while one more x, or one more space inside the quotes, goes over. The double-quoted
    // case fails on its 300 characters although the tag is closed.
    const Case cases[] = {
        {"<font face='" + fits + "'>after", true},
        {"<font" + std::string(300, ' ') + "face='" + fits + "'   >after", true},
        {"<font face='" + fits + "x'>after", false},
        {"<font face='" + fits + " '>after", false}, // a quoted space is kept
        {"<font face=\"" + std::string(300, 'x') + "\" size=\"9\">after", false},
        {std::string(100000, '<'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto chars = Chars(c.text);
        TTag tag;
        ASSERT_EQ(ReadTag(chars, 0, tag), c.read);
        if (!c.read) continue;
        EXPECT_EQ(tag.kind, TTagKind::kFont);
        // The limit is inclusive: 10 characters, the kMaxTagChars - 11 of fits and the closing
        // quote add up to exactly kMaxTagChars.
        EXPECT_EQ(tag.text.size(), static_cast<size_t>(kMaxTagChars));
        // The 5 is the length of "after"; the text is plain ASCII, so its byte count equals its
        // character count.
        EXPECT_EQ(tag.end, c.text.size() - 5);
    }
}

TEST(MarkupTest, AttributesNeedQuotesAndColoursAreHex) {
    std::string value;
    // The input is collected tag text, so with the spaces gone an attribute name stands right
    // after the tag name or the previous value. Either kind of quote delimits a value.
    EXPECT_TRUE(TagAttribute("fontsize=\"30\"color='ff0000'", "color", value));
    EXPECT_EQ(value, "ff0000");
    EXPECT_TRUE(TagAttribute("fontsize=\"30\"", "size", value));
    EXPECT_EQ(value, "30");
    EXPECT_FALSE(TagAttribute("fontsize=30", "size", value));
    EXPECT_FALSE(TagAttribute("font", "size", value));

    // Six digits leave alpha at 1 even when alpha is allowed; the leading # is optional. 0x80 is
    // 128, hence 128/255.
    TColor c = ParseTagColour("#80ff00", true);
    EXPECT_NEAR(c.r, 128 / 255.0f, 1e-4);
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    c = ParseTagColour("00ff0080", true);
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-4);
    // With false the last two digits are ignored: the same text that gave alpha 128/255 now gives
    // 1.
    EXPECT_FLOAT_EQ(ParseTagColour("00ff0080", false).a, 1.0f);
}

TTagEffect Apply(const char* text, TMarkupState& state) {
    auto chars = Chars(text);
    TTag tag;
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(ReadTag(chars, 0, tag));
    return ApplyTag(tag, state);
}

TEST(MarkupTest, StylesAndStacksFollowTheTags) {
    TMarkupState s;
    s.Reset("face", 16, TColor(1, 1, 1, 1));
    Apply("<font size=\"30\" color=\"ff0000\" face=\"Big.mvec\">", s);
    EXPECT_EQ(s.fontTop, 1);
    EXPECT_EQ(s.Font().size, 30);
    EXPECT_STREQ(s.Font().face.c_str(), "Big.mvec");
    Apply("<a id=\"go\">", s);
    EXPECT_STREQ(s.linkId.c_str(), "go");
    EXPECT_FLOAT_EQ(s.linkColour.r, 1.0f); // the font's colour
    EXPECT_FLOAT_EQ(s.linkColour.g, 0.0f);
    Apply("</a>", s);
    EXPECT_TRUE(s.linkId.IsEmpty());
    Apply("</font>", s);
    Apply("</font>", s);
    EXPECT_EQ(s.fontTop, 0);
    EXPECT_EQ(s.Font().size, 16);

    Apply("<outline track=\"wide\">", s);
    EXPECT_FLOAT_EQ(s.outlineSize, kDefaultOutlineSize);
    EXPECT_EQ(s.track, kTrackWide);
    // An unknown track name keeps the track already set, here wide, while the size beside it still
    // takes effect. Without a track attribute the tag goes back to narrow.
    Apply("<outline track=\"other\" size=\"3\">", s);
    EXPECT_EQ(s.track, kTrackWide);
    EXPECT_FLOAT_EQ(s.outlineSize, 3.0f);
    Apply("<outline>", s);
    EXPECT_EQ(s.track, kTrackNarrow);
    Apply("</outline>", s);
    EXPECT_FLOAT_EQ(s.outlineSize, 0.0f);

    TTagEffect e = Apply("<br pad=\"7\">", s);
    EXPECT_TRUE(e.endsLine && e.lineBreak);
    EXPECT_EQ(e.pad, 7);
    // An alignment tag ends the line too, but lineBreak stays false, which tells it apart from
    // <br>.
    e = Apply("<right>", s);
    EXPECT_TRUE(e.endsLine);
    EXPECT_FALSE(e.lineBreak);
    EXPECT_EQ(s.Align(), kAlignRight);
    e = Apply("<tab pos=\"25\">", s);
    EXPECT_TRUE(e.tab);
    EXPECT_EQ(e.tabPos, 25);
}

TEST(MarkupTest, FullStacksRefusePushesAndNeverPopBelowTheBase) {
    TMarkupState s;
    s.Reset("face", 16, TColor());
    // Reset fills level 0, so the loop starts at 1 and makes kMarkupStackSize - 1 pushes, the most
    // that fit.
    for (int i = 1; i < kMarkupStackSize; ++i) {
        EXPECT_TRUE(s.PushFont());
        EXPECT_TRUE(s.PushAlign(kAlignCenter));
    }
    EXPECT_FALSE(s.PushFont());
    EXPECT_FALSE(s.PushAlign(kAlignRight));
    EXPECT_EQ(s.Align(), kAlignCenter);
    // A refused font push ignores its attributes too.
    Apply("<font size=\"99\">", s);
    EXPECT_EQ(s.Font().size, 16);
    for (int i = 0; i < kMarkupStackSize + 5; ++i) {
        s.PopFont();
        s.PopAlign();
    }
    EXPECT_EQ(s.fontTop, 0);
    EXPECT_EQ(s.Align(), kAlignFromFlags);
}

TEST(MarkupTest, DecodingKeepsCharactersAndReplacesBrokenBytes) {
    // The bytes split into a, C3 A9, E2 82 AC and a lone FF, four characters in all. C3 A9 carries
    // the bits 00011 and 101001, which make 0xE9; FF cannot start a character and becomes U+FFFD.
    auto chars = DecodeText(TString("a\xC3\xA9\xE2\x82\xAC\xFF"));
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[1], 0xE9u);
    EXPECT_EQ(chars[2], 0x20ACu);
    EXPECT_EQ(chars[3], 0xFFFDu);
    // One entry per character of the string, so positions agree with it.
    for (const char* text : {"\xE2\x82", "\xE0" "ab", "\x80\x80x", "x\xC3(y", "\xC0\xBC" "b\xC0\xBE", "\xED\xA0\x80"}) {
        const TString s(text);
        const auto decoded = DecodeText(s);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(s.Length())) << text;
        for (int32_t i = 0; i < s.Length(); ++i)
            EXPECT_EQ(decoded[static_cast<size_t>(i)], uint32_t(s.CharAt(i))) << text;
    }
}

TEST(MarkupTest, EscapingBackslashesWhatMarkupOrAStringArgumentWouldRead) {
    // Escaping puts a backslash before <, >, % and the backslash itself; & and quotes pass
    // unchanged. A sequence that starts well but is cut short gives a single U+FFFD, as with F0 9F
    // 98, while an overlong, surrogate or out-of-range form gives one for each byte: C0 BC gives
    // two, ED A0 80 three.
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"Ann", "Ann"},
        {"Zo\xC3\xAB <&>%s\"/\\", "Zo\xC3\xAB \\<&\\>\\%s\"/\\\\"},
        {"%other%", "\\%other\\%"},
        {"<b>x</b>", "\\<b\\>x\\</b\\>"},
        {"\\\\", "\\\\\\\\"},
        // Each malformed piece is written as U+FFFD, so no reader can take
        // an overlong form for the markup character it spells.
        {"\xFF<\xE2\x82", "\xEF\xBF\xBD\\<\xEF\xBF\xBD"},
        {"\xC0\xBC" "b" "\xC0\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD" "b" "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong < >
        {"\xC1\xA6\xC1\x9C", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong & and backslash
        {"\xE0\x80\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // three-byte overlong <
        {"\xED\xA0\x80!", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},                               // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},             // past U+10FFFF
        {"\xF0\x9F\x98<", "\xEF\xBF\xBD\\<"},                                                   // cut short
        {"\x80\xBF%", "\xEF\xBF\xBD\xEF\xBF\xBD\\%"},                                           // stray continuation bytes
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                                                       // a written U+FFFD stays
        {"it's \"\xE2\x82\xAC\" & 'co'\n", "it's \"\xE2\x82\xAC\" & 'co'\n"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EscapeMarkup(c.text).c_str(), c.escaped) << c.text;
}

} // namespace
} // namespace ZB50
