#pragma once

// The framework's text: exactly the engine string, so a text crosses between
// game code and the engine by sharing its body, never by copying the bytes.

#include "engine/platform/tstring.h"

#include <cstdint>

class hxStr : public ZB50::TString {
public:
    hxStr() = default;
    hxStr(const char* text) : TString(text) {}
    hxStr(const char* bytes, int32_t byteCount) : TString(bytes, byteCount) {}
    hxStr(const ZB50::TString& other) : TString(other) {}
    hxStr(ZB50::TString&& other) noexcept : TString(std::move(other)) {}
    hxStr(const hxStr&) = default;
    hxStr(hxStr&&) noexcept = default;
    hxStr& operator=(const hxStr&) = default;
    hxStr& operator=(hxStr&&) noexcept = default;
    hxStr& operator=(const ZB50::TString& other) {
        TString::operator=(other);
        return *this;
    }
    hxStr& operator=(const char* text) {
        TString::operator=(text);
        return *this;
    }
};

// The representation must stay the engine string's own.
static_assert(sizeof(hxStr) == sizeof(ZB50::TString));

// A text of count copies of one byte; empty for a count of 0 or less.
hxStr StringOfChars(int32_t count, char character);
