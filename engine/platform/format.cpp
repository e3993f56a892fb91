/*
 * Splits a format text into literal pieces and tokens, and turns one typed argument per token into
 * text. FormatNextToken copies the literal before a token to the output and leaves the token, its
 * kind and its argument number in the shared TFormatState; the caller then picks a FormatToken
 * overload by the argument's type. That overload converts the value to the kind the token asks
 * for, and the Apply helpers rebuild a C format whose length modifier fits the value really
 * passed. FormatNextToken must run before each FormatToken, since applying a text token may alter
 * it.
 */
#include "engine/platform/format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZB50 {

namespace {

const char kConversionLetters[] = "cdieEfgGosuxXpn";

// Largest width or precision a token may ask for; format texts can come from
// data and a huge width would only allocate.
constexpr int kMaxFieldSize = 9999;

// Rebuilds a token for the C formatter from its flags, width and precision,
// with the length modifier that matches the type actually passed. Anything
// else in the token (a '*', a '$', stray text) is dropped.
TString CFormatOf(const TString& token, const char* lengthModifier, char letter) {
    // For "%05ld" with modifier "ll" the flag loop takes the "0", the width is 5, the "l" is
    // skipped and the result is "%05lld".
    const char* p = token.c_str();
    if (*p == '%') ++p;
    TString out("%");
    while (*p && strchr("-+ #0", *p)) out += *p++;
    auto number = [&](const char* q, const char** end) {
        long v = 0;
        while (*q >= '0' && *q <= '9') {
            // Capped at every digit, so v stays at most 9999 and a long run of digits cannot
            // overflow; the digits are still all consumed.
            v = std::min<long>(v * 10 + (*q - '0'), kMaxFieldSize);
            ++q;
        }
        *end = q;
        return v;
    };
    const char* end;
    if (*p >= '1' && *p <= '9') {
        out += TString::Format("%ld", number(p, &end));
        p = end;
    }
    while (*p && !strchr(kConversionLetters, *p) && *p != '.') ++p;
    if (*p == '.') {
        out += '.';
        out += TString::Format("%ld", number(p + 1, &end));
    }
    out += TString(lengthModifier);
    out += letter;
    return out;
}

// The token ends with its conversion letter: FormatParseToken cuts it there, or sets "%s" for a
// numbered one.
char Letter(const TFormatState& state) { return static_cast<char>(state.token.CharAt(-1)); }

TString ApplyInt(const TFormatState& state, long long value, bool wide) {
    char letter = Letter(state);
    if (letter == 'n') return TString(); // never writes through an argument
    if (letter == 'p') {
        TString f = CFormatOf(state.token, "", 'p');
        return TString::Format(f.c_str(), reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
    }
    if (wide) return TString::Format(CFormatOf(state.token, "ll", letter).c_str(), value);
    // The int cast keeps the low 32 bits: unsigned 4294967295 becomes -1 here, which "%u" prints
    // as 4294967295 and "%d" as -1.
    return TString::Format(CFormatOf(state.token, "", letter).c_str(), static_cast<int>(value));
}

TString ApplyDouble(const TFormatState& state, long double value) {
    char letter = Letter(state);
    if (state.kind == kTokenLongDouble) return TString::Format(CFormatOf(state.token, "L", letter).c_str(), value);
    return TString::Format(CFormatOf(state.token, "", letter).c_str(), static_cast<double>(value));
}

TString ApplyText(TFormatState& state, const TString& text) {
    // "%ws" means "%s": all text is UTF-8.
    int32_t w = state.token.FindChar('w');
    if (w >= 0) state.token.Erase(w, 1);
    // A plain "%s" is the text up to its first zero byte, as printf gives it,
    // without printf's passes over it (a script's message may be any length).
    if (state.token == "%s") {
        const size_t bytes = strnlen(text.c_str(), static_cast<size_t>(std::max(text.ByteLength(), 0)));
        return bytes == static_cast<size_t>(text.ByteLength())
                   ? text
                   : TString(text.c_str(), static_cast<int32_t>(bytes));
    }
    // Width, flags and precision still work on text: "%5s" with "42" gives three spaces and then
    // 42.
    return TString::Format(CFormatOf(state.token, "", 's').c_str(), text.c_str());
}

// Width and flags of a "%c" are not applied. Zero, negative and too large code points give empty
// text; 65 gives "A".
TString CharOf(long long codePoint) {
    if (codePoint <= 0 || codePoint > INT_MAX) return TString();
    return TString(static_cast<int>(codePoint));
}

// The clamp comes before the cast, since casting an out-of-range double is undefined: 3.9 gives 3,
// -3.9 gives -3, 1e12 gives 2147483647 and NaN gives 0.
long long Truncate(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

TString FormatSigned(TFormatState& state, long long value, bool wide) {
    switch (state.kind) {
    case kTokenChar:
        return CharOf(value);
    case kTokenInt:
        return ApplyInt(state, value, wide);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, static_cast<long double>(value));
    default:
        // A number under "%s" is first written as plain decimal, then padded or cut as text.
        return ApplyText(state, TString::Format("%lld", value));
    }
}

TString FormatUnsigned(TFormatState& state, unsigned long long value, bool wide) {
    switch (state.kind) {
    case kTokenChar:
        return CharOf(value > INT_MAX ? -1 : static_cast<long long>(value));
    case kTokenInt:
        return ApplyInt(state, static_cast<long long>(value), wide);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, static_cast<long double>(value));
    default:
        return ApplyText(state, TString::Format("%llu", value));
    }
}

TString FormatFloating(TFormatState& state, double value, const char* textFormat) {
    switch (state.kind) {
    case kTokenChar:
        return CharOf(Truncate(value));
    case kTokenInt:
        return ApplyInt(state, Truncate(value), false);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, value);
    default:
        // Six decimals, as printf gives by default: 1.5 under "%s" prints 1.500000.
        return ApplyText(state, TString::Format(textFormat, value));
    }
}

} // namespace

// Finds the next token at or after start and fills pos, letterIndex, argNumber, token and kind.
// "%%" pairs are stepped over two characters at a time, so in "%%%d" the token starts at index 2.
// On false, letterIndex keeps the previous token's value, which FormatNextToken needs for the
// tail.
bool FormatParseToken(TFormatState& state, const TString& format, int32_t start) {
    int32_t percent = format.FindChar('%', 0, start);
    while (percent >= 0 && format.CharAt(percent + 1) == '%') percent = format.FindChar('%', 0, percent + 2);
    if (percent < 0) return false;
    state.pos = percent;
    int digit = format.CharAt(percent + 1);
    // Just one digit counts: "%2%" names argument 2 and is formatted as "%s"; "%12%" is not taken
    // as a number.
    if (AsciiIsDigit(digit) && format.CharAt(percent + 2) == '%') {
        state.letterIndex = percent + 2;
        state.argNumber = digit - '0';
        state.token = "%s";
        state.kind = kTokenText;
        return true;
    }
    state.argNumber = -1;
    // The search runs past any other characters, so "50% done" yields the token "% d"; a literal
    // percent sign must be written "%%".
    int32_t letter = format.FindFirstOf(kConversionLetters, percent);
    if (letter < 0) return false;
    state.letterIndex = letter;
    state.token = format.Mid(percent, letter - percent + 1);
    switch (format.CharAt(letter)) {
    case 's':
        state.kind = kTokenText;
        break;
    case 'c':
        state.kind = kTokenChar;
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        state.kind = format.CharAt(letter - 1) == 'L' ? kTokenLongDouble : kTokenDouble;
        break;
    default:
        state.kind = kTokenInt;
        break;
    }
    return true;
}

bool FormatNextToken(TFormatState& state, const TString& format) {
    int32_t start = state.pos;
    if (FormatParseToken(state, format, start)) {
        if (state.pos > start) {
            TString literal = format.Mid(start, state.pos - start);
            literal.Replace("%%", "%", kFindAll);
            state.output += literal;
        }
        // Numbered tokens do not advance nextArg: in "%2% %d" the "%d" takes argument 1.
        if (state.argNumber == -1) state.argNumber = state.nextArg++;
        state.pos = state.letterIndex + 1;
        return true;
    }
    // The tail begins after the last token's letter, not at pos: in "5%" pos has moved to the '%',
    // but letterIndex is still -1, so the whole text is copied.
    if (state.letterIndex + 1 < format.Length()) {
        TString rest = format.Mid(state.letterIndex + 1, -1);
        rest.Replace("%%", "%", kFindAll);
        state.output += rest;
    }
    return false;
}

TString FormatToken(TFormatState& state, const TString& value) {
    switch (state.kind) {
    case kTokenChar:
        return CharOf(value.CharAt(0));
    case kTokenInt:
        return ApplyInt(state, value.ToInt(0), false);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, value.ToFloat(0));
    default:
        return ApplyText(state, value);
    }
}

TString FormatToken(TFormatState& state, const char* value) {
    const char* text = value ? value : "";
    switch (state.kind) {
    case kTokenChar:
        return CharOf(DecodeUtf8(text));
    case kTokenInt:
        // A C string under an integer conversion prints its address, where a TString is read as a
        // number; null under "%d" prints 0.
        return ApplyInt(state, static_cast<long long>(reinterpret_cast<uintptr_t>(value)), true);
    case kTokenDouble:
    case kTokenLongDouble:
        // Read as a number, as a TString argument is.
        return ApplyDouble(state, TString(text).ToFloat(0));
    default:
        return ApplyText(state, TString(text));
    }
}

// The last argument is true for long and long long, so they get the "ll" modifier; shorter types
// pass as int.
TString FormatToken(TFormatState& state, int value) { return FormatSigned(state, value, false); }
TString FormatToken(TFormatState& state, long value) { return FormatSigned(state, value, true); }
TString FormatToken(TFormatState& state, long long value) { return FormatSigned(state, value, true); }
TString FormatToken(TFormatState& state, unsigned value) { return FormatUnsigned(state, value, false); }
TString FormatToken(TFormatState& state, unsigned long value) { return FormatUnsigned(state, value, true); }
TString FormatToken(TFormatState& state, unsigned long long value) { return FormatUnsigned(state, value, true); }
TString FormatToken(TFormatState& state, unsigned short value) { return FormatUnsigned(state, value, false); }
TString FormatToken(TFormatState& state, unsigned char value) { return FormatUnsigned(state, value, false); }

// True gives T for "%c", 1 for "%d" and [true] for "%s".
TString FormatToken(TFormatState& state, bool value) {
    switch (state.kind) {
    case kTokenChar:
        return TString(value ? "T" : "F");
    case kTokenInt:
        return ApplyInt(state, value ? 1 : 0, false);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, value ? 1.0 : 0.0);
    default:
        return ApplyText(state, TString(value ? "[true]" : "[false]"));
    }
}

TString FormatToken(TFormatState& state, float value) { return FormatFloating(state, value, "%f"); }
TString FormatToken(TFormatState& state, double value) { return FormatFloating(state, value, "%lf"); }

// Pointers other than char ones arrive here through the header's template; "%s" gives the hex
// address in brackets, such as [1f40], or [null], and "%c" gives #.
TString FormatToken(TFormatState& state, const void* value) {
    auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value));
    switch (state.kind) {
    case kTokenChar:
        return TString("#");
    case kTokenInt:
        return ApplyInt(state, static_cast<long long>(address), true);
    case kTokenDouble:
    case kTokenLongDouble:
        return ApplyDouble(state, static_cast<long double>(address));
    default:
        return ApplyText(state, value ? TString::Format("[%llx]", address) : TString("[null]"));
    }
}

} // namespace ZB50
