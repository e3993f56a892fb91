#pragma once

// Type-safe formatting: printf-style tokens applied to typed arguments. Each
// token's argument is converted by a routine chosen by its type, so any
// argument can meet any conversion and a mismatch never reads the wrong kind
// of value. Format texts may come from data (string tables): only flags,
// width, precision and the conversion letter reach the C formatter.

#include "engine/platform/tstring.h"

#include <cstdint>

namespace ZB50 {

enum TTokenKind : int32_t {
    kTokenText = 0,
    kTokenChar = 1,
    kTokenInt = 2,
    kTokenDouble = 3,
    kTokenLongDouble = 4,
};

struct TFormatState {
    int32_t pos = 0;
    int32_t letterIndex = -1;
    int32_t argNumber = 0;
    int32_t nextArg = 1;
    TString token;
    TString output;
    int32_t kind = kTokenText;
};

bool FormatParseToken(TFormatState& state, const TString& format, int32_t start);
bool FormatNextToken(TFormatState& state, const TString& format);

TString FormatToken(TFormatState& state, const TString& value);
TString FormatToken(TFormatState& state, const char* value);
TString FormatToken(TFormatState& state, int value);
TString FormatToken(TFormatState& state, long value);
TString FormatToken(TFormatState& state, long long value);
TString FormatToken(TFormatState& state, unsigned value);
TString FormatToken(TFormatState& state, unsigned long value);
TString FormatToken(TFormatState& state, unsigned long long value);
TString FormatToken(TFormatState& state, unsigned short value);
TString FormatToken(TFormatState& state, unsigned char value);
TString FormatToken(TFormatState& state, bool value);
TString FormatToken(TFormatState& state, float value);
TString FormatToken(TFormatState& state, double value);
TString FormatToken(TFormatState& state, const void* value);
inline TString FormatToken(TFormatState& state, char* value) {
    return FormatToken(state, static_cast<const char*>(value));
}
template <typename T>
TString FormatToken(TFormatState& state, T* value) {
    return FormatToken(state, static_cast<const void*>(value));
}

// Tokens without a number take the arguments in turn; "%N%" names argument N.
// A number that names no argument formats the first one; with no arguments at
// all a token prints nothing.
template <typename... Args>
TString FormatTyped(const TString& format, const Args&... args) {
    TFormatState state;
    constexpr int32_t count = static_cast<int32_t>(sizeof...(Args));
    while (FormatNextToken(state, format)) {
        int32_t n = state.argNumber;
        if (n < 2 || n > count) n = 1;
        int32_t i = 0;
        ((++i == n ? (void)(state.output += FormatToken(state, args)) : (void)0), ...);
    }
    return state.output;
}

} // namespace ZB50
