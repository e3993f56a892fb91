/*
 * Reads the tags inside a text and keeps the formatting they switch on. DecodeText turns the
 * string into an array of characters, ReadTag tries to read one tag at a position in it, and
 * ApplyTag carries that tag out: lasting changes go into the TMarkupState, while what concerns the
 * current line comes back as a TTagEffect. The state needs Reset before its first tag, since fonts
 * and alignments are stacks that grow from a base entry. EscapeMarkup works the other way and
 * makes a text show its markup characters.
 */
#include "engine/ui/markup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ZB50 {

namespace {

struct TTagName {
    const char* name;
    TTagKind kind;
};

// Tried in this order; the first name the tag text starts with wins.
const TTagName kTagNames[] = {
    {"br", TTagKind::kBreak},          {"/p", TTagKind::kParagraphEnd}, {"a", TTagKind::kLinkStart},
    {"/a", TTagKind::kLinkEnd},        {"b", TTagKind::kBoldOn},        {"/b", TTagKind::kBoldOff},
    {"i", TTagKind::kItalicOn},        {"/i", TTagKind::kItalicOff},    {"u", TTagKind::kUnderlineOn},
    {"/u", TTagKind::kUnderlineOff},   {"cursor", TTagKind::kCursor},   {"center", TTagKind::kCenter},
    {"/center", TTagKind::kCenterEnd}, {"left", TTagKind::kLeft},       {"/left", TTagKind::kLeftEnd},
    {"right", TTagKind::kRight},       {"/right", TTagKind::kRightEnd}, {"font", TTagKind::kFont},
    {"/font", TTagKind::kFontEnd},     {"outline", TTagKind::kOutline}, {"/outline", TTagKind::kOutlineEnd},
    {"tab", TTagKind::kTab},
};

constexpr uint32_t kReplacement = kUtf8Replacement;

void AppendUtf8(std::string& out, uint32_t code) {
    char bytes[8] = {};
    int n = EncodeUtf8(code, bytes);
    out.append(bytes, static_cast<size_t>(n));
}

// Reads leading decimal digits and ignores what follows, so "12px" gives 12. Text without a number
// gives 0, which is then clamped like the rest; a huge number saturates in strtol and ends at the
// limit.
int ToInt(const std::string& value, int low, int high) {
    long v = std::strtol(value.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, low, high));
}

// Text that is no number gives 0, and an infinite size is cut to kMaxTagOutlineSize.
float ToOutlineSize(const std::string& value) {
    double v = std::strtod(value.c_str(), nullptr);
    if (!(v > 0.0)) return 0.0f; // NaN and negatives too
    return static_cast<float>(std::min<double>(v, kMaxTagOutlineSize));
}

} // namespace

void TMarkupState::Reset(const TString& face, int size, const TColor& colour) {
    *this = TMarkupState();
    // Entry 0 is the base that the pop methods never remove, so Font() has a valid entry however
    // many closing tags a text holds.
    fonts[0] = TFontEntry{face, size, colour};
    aligns[0] = kAlignFromFlags;
    linkColour = colour;
}

// The new entry starts as a copy of the current one, so a font tag that sets only a size keeps
// face and colour. On a full stack nothing changes and the answer is false.
bool TMarkupState::PushFont() {
    if (fontTop + 1 >= kMarkupStackSize) return false;
    fonts[static_cast<size_t>(fontTop + 1)] = fonts[static_cast<size_t>(fontTop)];
    ++fontTop;
    return true;
}

void TMarkupState::PopFont() {
    if (fontTop > 0) --fontTop;
}

bool TMarkupState::PushAlign(int alignment) {
    // A deeper push is dropped rather than written past the stack.
    if (alignTop + 1 >= kMarkupStackSize) return false;
    aligns[static_cast<size_t>(++alignTop)] = alignment;
    return true;
}

void TMarkupState::PopAlign() {
    if (alignTop > 0) --alignTop;
}

// NextUtf8Char moves p past the character it reads, which is why the loop has no step of its own.
std::vector<uint32_t> DecodeText(const TString& text) {
    std::vector<uint32_t> out;
    // One entry per character of the string, so markup positions are the
    // string's character positions.
    for (const char* p = text.c_str(); *p != 0;) {
        out.push_back(static_cast<uint32_t>(NextUtf8Char(p)));
    }
    return out;
}

TString EscapeMarkup(const TString& text) {
    std::string out;
    // Character by character, as the layout reads it: a malformed piece is
    // written as U+FFFD, so no byte of it can stand for a markup character
    // to any reader, and the escaped text is well-formed.
    for (const char* p = text.c_str(); *p != 0;) {
        const char* const from = p;
        bool malformed = false;
        const int code = NextUtf8Char(p, &malformed);
        if (malformed) {
            AppendUtf8(out, kReplacement);
            continue;
        }
        // The backslash goes before the character, so "5%" becomes "5\%". Backslashes are escaped
        // too, or one already in the text would act on the character after it.
        if (code == '<' || code == '>' || code == '\\' || code == '%') out.push_back('\\');
        out.append(from, static_cast<size_t>(p - from));
    }
    return TString(out.c_str());
}

// Reads the tag whose '<' stands at the given position. Spaces outside quotes are dropped and
// names lowered, so FONT Size="20" is kept as fontsize="20". On success tag.end is the position
// just after the '>'; on failure the tag is left blank.
bool ReadTag(const std::vector<uint32_t>& chars, size_t at, TTag& tag) {
    tag = TTag();
    // The '>' is found first and the text kept after, so a '<' that starts
    // no tag (one of a run of them, or of tags never closed) costs a count,
    // not a copy. A tag longer than its limit is no tag: looking on for its
    // '>' from every '<' would cost the square of the text.
    bool quoted = false;
    int kept = 0;
    size_t end = at + 1;
    for (;; ++end) {
        if (end >= chars.size()) return false;
        const uint32_t c = chars[end];
        // This test comes before the quotes are looked at, so a '>' inside a quoted value ends the
        // tag as well.
        if (c == '>') break;
        if (c == ' ' && !quoted) continue;
        // Checked before counting: a tag of exactly kMaxTagChars kept characters still passes.
        // Quote marks count, unquoted spaces do not.
        if (kept == kMaxTagChars) return false;
        ++kept;
        if (c == '"' || c == '\'') quoted = !quoted;
    }
    quoted = false;
    bool keepCase = false;
    for (size_t i = at + 1; i < end; ++i) {
        uint32_t c = chars[i];
        if (c == '"' || c == '\'') quoted = !quoted;
        // Case is kept from the '=' up to the next space, since values such as font faces and link
        // ids may depend on it.
        if (c == '=') keepCase = true;
        if (c == ' ') {
            keepCase = false;
            if (!quoted) continue;
        }
        if (!keepCase && c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        AppendUtf8(tag.text, c);
    }
    tag.end = end + 1;
    // Only the start is compared, because the attributes follow the name without a space. The
    // order of the table therefore matters: "br" has to stand before "b", or a line break would
    // read as bold. A new name that begins with a listed one must go above it.
    for (const TTagName& name : kTagNames) {
        if (tag.text.compare(0, std::strlen(name.name), name.name) == 0) {
            tag.kind = name.kind;
            break;
        }
    }
    return true;
}

// Finds the name, then takes what lies between the next two quotes. For "size" in fontsize="20"
// the name is at 4, the search goes on from 8, the quotes are at 9 and 12, and the value is "20".
// Names must be asked for in lower case, as ReadTag stores them. On false the value is untouched
// and may still hold an earlier attribute's text.
bool TagAttribute(const std::string& text, const char* name, std::string& value) {
    size_t at = text.find(name);
    if (at == std::string::npos) return false;
    at += std::strlen(name);
    size_t open = text.find('"', at);
    if (open == std::string::npos) open = text.find('\'', at);
    if (open == std::string::npos) return false;
    size_t close = text.find('"', open + 1);
    if (close == std::string::npos) close = text.find('\'', open + 1);
    if (close == std::string::npos) return false;
    value = text.substr(open + 1, close - open - 1);
    return true;
}

// Alpha is read only from a value of exactly eight characters, as the last two digits: "FF000080"
// is red with alpha 128/255. "#FF8000" gives 1, 128/255, 0 and full alpha. Text without hex digits
// gives black.
TColor ParseTagColour(const std::string& value, bool allowAlpha) {
    bool withAlpha = allowAlpha && value.size() == 8;
    const char* digits = value.c_str();
    if (*digits == '#') ++digits;
    auto v = static_cast<uint32_t>(std::strtoul(digits, nullptr, 16));
    auto channel = [](uint32_t byte) { return static_cast<float>(byte & 0xFF) / 255.0f; };
    if (withAlpha) return TColor(channel(v >> 24), channel(v >> 16), channel(v >> 8), channel(v));
    return TColor(channel(v >> 16), channel(v >> 8), channel(v), 1.0f);
}

TTagEffect ApplyTag(const TTag& tag, TMarkupState& state) {
    TTagEffect effect;
    std::string value;
    switch (tag.kind) {
    case TTagKind::kBreak:
        effect.endsLine = effect.lineBreak = true;
        if (TagAttribute(tag.text, "pad", value)) effect.pad = ToInt(value, -kMaxTagPixels, kMaxTagPixels);
        break;
    case TTagKind::kParagraphEnd:
        effect.endsLine = effect.lineBreak = true;
        break;
    case TTagKind::kLinkStart:
        state.linkId = TagAttribute(tag.text, "id", value) ? TString(value.c_str()) : TString();
        // The colour is taken when the link opens, so a font tag inside the link does not change
        // it.
        state.linkColour =
            TagAttribute(tag.text, "color", value) ? ParseTagColour(value, false) : state.Font().colour;
        break;
    case TTagKind::kLinkEnd:
        state.linkId = TString();
        state.linkColour = state.Font().colour;
        break;
    case TTagKind::kBoldOn:
        state.bold = true;
        break;
    case TTagKind::kBoldOff:
        state.bold = false;
        break;
    case TTagKind::kItalicOn:
        state.italic = true;
        break;
    case TTagKind::kItalicOff:
        state.italic = false;
        break;
    case TTagKind::kUnderlineOn:
        state.underline = true;
        break;
    case TTagKind::kUnderlineOff:
        state.underline = false;
        break;
    case TTagKind::kCursor:
        effect.cursor = true;
        break;
    case TTagKind::kCenter:
    case TTagKind::kLeft:
    case TTagKind::kRight:
        state.PushAlign(tag.kind == TTagKind::kCenter ? kAlignCenter
                        : tag.kind == TTagKind::kLeft ? kAlignLeft
                                                      : kAlignRight);
        effect.endsLine = true;
        break;
    case TTagKind::kCenterEnd:
    case TTagKind::kLeftEnd:
    case TTagKind::kRightEnd:
        // The kinds are not matched: each of these closing tags removes the latest alignment,
        // whichever tag set it.
        state.PopAlign();
        effect.endsLine = true;
        break;
    case TTagKind::kFont:
        // Without a new entry the attributes must be skipped, or they would overwrite the
        // enclosing font.
        if (!state.PushFont()) break;
        {
            TFontEntry& top = state.fonts[static_cast<size_t>(state.fontTop)];
            if (TagAttribute(tag.text, "size", value)) top.size = ToInt(value, 0, kMaxTagFontSize);
            if (TagAttribute(tag.text, "color", value)) top.colour = ParseTagColour(value, true);
            if (TagAttribute(tag.text, "face", value)) top.face = TString(value.c_str());
        }
        break;
    case TTagKind::kFontEnd:
        state.PopFont();
        break;
    case TTagKind::kOutline:
        if (TagAttribute(tag.text, "color", value)) state.outlineColour = ParseTagColour(value, false);
        // A missing track means narrow, while an unknown word leaves the track as it was. A
        // missing colour likewise keeps the previous one.
        if (TagAttribute(tag.text, "track", value)) {
            if (value == "wide")
                state.track = kTrackWide;
            else if (value == "narrow")
                state.track = kTrackNarrow;
        } else {
            state.track = kTrackNarrow;
        }
        state.outlineSize =
            TagAttribute(tag.text, "size", value) ? ToOutlineSize(value) : kDefaultOutlineSize;
        break;
    case TTagKind::kOutlineEnd:
        // Outlines have no stack, so closing an inner one switches the outline off altogether
        // instead of going back to the outer one.
        state.outlineSize = 0.0f;
        state.outlineColour = TColor(0, 0, 0, 0);
        state.track = kTrackNarrow;
        break;
    case TTagKind::kTab:
        // A tab without a position has no effect.
        if (TagAttribute(tag.text, "pos", value)) {
            effect.tab = true;
            effect.tabPos = ToInt(value, -kMaxTagPixels, kMaxTagPixels);
        }
        break;
    case TTagKind::kUnknown:
        break;
    }
    return effect;
}

} // namespace ZB50
