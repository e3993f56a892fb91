#pragma once

// The rich-text tag language: reading one tag out of the text, its
// attributes, and the style state the tags change while a text is laid out
// (font and alignment stacks, bold, italic, underline, link, outline).

#include "engine/platform/color.h"
#include "engine/platform/tstring.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZB50 {

// Depth of the font and the alignment stacks.
constexpr int kMarkupStackSize = 32;
// Characters of a tag kept between '<' and '>' (spaces outside quotes are
// dropped); a longer tag is no tag.
constexpr int kMaxTagChars = 128;
// "outline" without "size".
constexpr float kDefaultOutlineSize = 2.0f;
// Alignment entry meaning: the graphic's own flags.
constexpr int kAlignFromFlags = -1;
constexpr int kAlignLeft = 0;
constexpr int kAlignCenter = 1;
constexpr int kAlignRight = 2;
// Track of an outline: wide runs grow by the outline on both sides.
constexpr int kTrackNarrow = 0;
constexpr int kTrackWide = 1;

constexpr uint32_t kSoftHyphen = 173;

// Numbers in tags come from texts the game does not control; these bounds
// keep every size and position the layout computes within integer range.
constexpr int kMaxTagFontSize = 2048;
constexpr float kMaxTagOutlineSize = 64.0f;
constexpr int kMaxTagPixels = 100000; // "pad" and "pos"

struct TFontEntry {
    TString face;
    int size = 0;
    TColor colour;
};

struct TMarkupState {
    std::array<TFontEntry, kMarkupStackSize> fonts;
    int fontTop = 0;
    std::array<int, kMarkupStackSize> aligns{};
    int alignTop = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    TString linkId;
    TColor linkColour;
    float outlineSize = 0.0f;
    TColor outlineColour;
    int track = kTrackNarrow;

    // Entry 0 of the font stack becomes the given font; all else defaults.
    void Reset(const TString& face, int size, const TColor& colour);
    const TFontEntry& Font() const { return fonts[static_cast<size_t>(fontTop)]; }
    // False (nothing changes) when the stack is full.
    bool PushFont();
    void PopFont();
    bool PushAlign(int alignment);
    void PopAlign();
    int Align() const { return aligns[static_cast<size_t>(alignTop)]; }
};

enum class TTagKind {
    kUnknown,
    kBreak,
    kParagraphEnd,
    kLinkStart,
    kLinkEnd,
    kBoldOn,
    kBoldOff,
    kItalicOn,
    kItalicOff,
    kUnderlineOn,
    kUnderlineOff,
    kCursor,
    kCenter,
    kCenterEnd,
    kLeft,
    kLeftEnd,
    kRight,
    kRightEnd,
    kFont,
    kFontEnd,
    kOutline,
    kOutlineEnd,
    kTab,
};

struct TTag {
    TTagKind kind = TTagKind::kUnknown;
    // The collected text after '<': spaces outside quotes dropped, letters
    // lower-cased outside the stretches that follow '='.
    std::string text;
    // Index of the first character after '>'.
    size_t end = 0;
};

// What a tag asks of the layout once the state has taken it.
struct TTagEffect {
    bool endsLine = false;
    bool lineBreak = false; // "br" and "/p" (alignment tags end the line without being breaks)
    int pad = 0;            // "br" "pad"
    bool cursor = false;
    bool tab = false;
    int tabPos = 0; // pixels
};

// Reads the tag whose '<' is at chars[at]; false when the text ends before
// its '>' or it would keep more than kMaxTagChars characters (the '<' is
// then an ordinary character).
bool ReadTag(const std::vector<uint32_t>& chars, size_t at, TTag& tag);
// The quoted value of an attribute searched anywhere in the tag text.
bool TagAttribute(const std::string& text, const char* name, std::string& value);
// Hexadecimal RRGGBB (a leading '#' skipped) with alpha 1, or RRGGBBAA when
// allowAlpha and the value is exactly eight characters.
TColor ParseTagColour(const std::string& value, bool allowAlpha);
// Applies the tag to the state.
TTagEffect ApplyTag(const TTag& tag, TMarkupState& state);

// The text as code points, one a character as TString counts them; each
// malformed piece of UTF-8 is one U+FFFD.
std::vector<uint32_t> DecodeText(const TString& text);

// Text that must show as it reads (a player's name, what a player types),
// made ready to stand in markup: '<', '>' and the backslash each get a
// backslash before them, so no tag starts and no escape is taken from the
// text. So does '%': a string-table argument that begins with '%' is read as
// a label, while a backslashed '%' shows as itself. Every other character
// stays, and each malformed piece of UTF-8 becomes U+FFFD.
TString EscapeMarkup(const TString& text);

} // namespace ZB50
