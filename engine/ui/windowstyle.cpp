/*
 * Reads typed values out of a style and resolves encoded positions and sizes to plain coordinates.
 * The getters all start with FindKey and differ in how they convert what it returns, so a missing
 * key gives the caller's default or null, while a value of the wrong type is handled by each
 * getter in its own way. ResolvePlacement uses no style object: it takes one axis at a time,
 * applies alignment first, then the parent's extent, and narrows to 32 bits only at the end.
 */
#include "engine/ui/windowstyle.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/luastyletable.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ZB50 {

namespace {

// The number a value converts to, as the script language converts: numbers
// as they are, numeric texts (decimal or hexadecimal, spaces around), else 0.
double ToNumber(const TStyleValue& v) {
    if (v.type == kStyleNumber) return v.number;
    if (v.type != kStyleString) return 0.0;
    const char* s = v.text.c_str();
    char* end = nullptr;
    double d = std::strtod(s, &end);
    if (end == s) return 0.0;
    // An strtod without hexadecimal support stops at the x having read just the 0, so the text is
    // read again from its start in base 16.
    if (*end == 'x' || *end == 'X') d = static_cast<double>(std::strtoul(s, &end, 16));
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        ++end;
    // Anything left over makes the whole text 0: "12 " gives 12, "12px" gives 0.
    return *end == '\0' ? d : 0.0;
}

int32_t ClampToInt(double d) {
    // Casting NaN or an out-of-range double to an integer is undefined, so these cases return
    // before the cast.
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d); // truncates toward zero
}

int32_t ClampToInt(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool IsCentred(int64_t v) {
    return v >= kCentredFrom && v < kFarFrom;
}
bool IsFar(int64_t v) {
    return v >= kFarFrom;
}

int64_t ResolvePosition(int64_t v, int64_t size, int64_t parent) {
    if (IsFar(v)) return parent + (v - kMax);
    if (IsCentred(v)) return (parent - size) / 2 + (v - kCenter);
    return v;
}

// A size measured to the far edge (kFarFrom or more) with the position it
// goes with.
void ResolveFarSize(int64_t& p, int64_t& s, int64_t parent) {
    if (IsCentred(p)) {
        int64_t d = p - kCenter;
        int64_t c = s - kMax; // minus the margin
        int64_t h = c / 2;
        if (d >= 0) {
            // With parent 800, s = 159980 (c = -20, h = -10) and d = 30 this gives p = 70 and s =
            // 720: the span ends at 790 and its middle is 430, 30 past the centre. With d = -30
            // the other branch gives 10 and 720, middle 370.
            p = 2 * d - h;
            s = parent + c - 2 * d;
        } else {
            p = -h;
            s = parent + c + 2 * d;
        }
        return;
    }
    if (IsFar(p)) p = parent + (p - kMax);
    // p must be resolved by now, as the size is what remains after it: p = 100, s = 159990 and
    // parent 800 give 690.
    s = parent - p - (kMax - s);
}

} // namespace

TWindowStyle::TWindowStyle(TStyleValue style, std::shared_ptr<const TStyleTable> globals)
    : mStyle(std::move(style)), mGlobals(std::move(globals)) {}

TWindowStyle::TWindowStyle(std::shared_ptr<const TStyleTable> table,
                           std::shared_ptr<const TStyleTable> globals)
    : mStyle(TStyleValue::Table(std::move(table))), mGlobals(std::move(globals)) {}

TStyleValue TWindowStyle::FindKey(const TString& key) const {
    TStyleValue t = mStyle;
    for (int depth = 0;; ++depth) {
        TStyleValue found;
        if (t.IsTable())
            found = t.table->Get(key);
        else if (mGlobals != nullptr)
            found = mGlobals->Get(key); // a style that is no table names globals
        if (!found.IsNil()) return found;
        // The style's own "parent" entry is not followed: the first step goes to the default
        // style, and just the later ones go along "parent".
        if (depth == 0)
            t = mGlobals != nullptr ? mGlobals->Get(kDefaultStyleGlobal) : TStyleValue();
        else
            t = t.table->Get(kStyleParentKey);
        if (!t.IsTable()) return TStyleValue();
        // Reached once the style and 32 further tables have been searched; a circular chain would
        // otherwise loop forever on a missing key.
        if (depth >= kMaxStyleDepth) {
            LogLine(FormatTyped("Style lookup of '%s' gave up: the \"parent\" chain is longer than %d", key,
                                kMaxStyleDepth));
            return TStyleValue();
        }
    }
}

double TWindowStyle::GetNumber(const TString& key, double defaultValue) const {
    TStyleValue v = FindKey(key);
    // A value that is present but not numeric gives 0, not the default.
    return v.IsNil() ? defaultValue : ToNumber(v);
}

int TWindowStyle::GetInt(const TString& key, int defaultValue) const {
    return ClampToInt(GetNumber(key, static_cast<double>(defaultValue)));
}

TString TWindowStyle::GetString(const TString& key, const TString& defaultValue) const {
    TStyleValue v = FindKey(key);
    if (v.IsNil()) return defaultValue;
    if (v.type == kStyleString) return v.text;
    if (v.type == kStyleNumber) return TString::Format("%.14g", v.number);
    return TString();
}

bool TWindowStyle::GetBool(const TString& key, bool defaultValue) const {
    TStyleValue v = FindKey(key);
    switch (v.type) {
    case kStyleNil:
        return defaultValue;
    case kStyleBoolean:
        return v.boolean;
    case kStyleNumber:
        return v.number != 0.0;
    case kStyleString:
        LogLine(FormatTyped("PopBool used on lua string %s", v.text));
        return false;
    default:
        LogLine(
            FormatTyped("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", v.type));
        return false;
    }
}

TColor TWindowStyle::GetColor(const TString& key, const TColor& defaultValue) const {
    TStyleValue v = FindKey(key);
    if (v.IsNil()) return defaultValue;
    if (!v.IsTable()) {
        LogLine(FormatTyped("Style colour '%s' is not a table of four numbers", key));
        return defaultValue;
    }
    // A nil or non-numeric channel becomes 0, alpha included.
    auto channel = [&](int i) { return static_cast<float>(ToNumber(v.table->GetAt(i))); };
    return TColor(channel(1), channel(2), channel(3), channel(4));
}

TLuaTable* TWindowStyle::GetTable(const TString& key) const {
    TStyleValue v = FindKey(key);
    auto* lua = v.IsTable() ? dynamic_cast<const TLuaStyleTable*>(v.table.get()) : nullptr;
    return lua != nullptr ? new TLuaTable(lua->GetLuaTable()) : nullptr;
}

TLuaFunction* TWindowStyle::GetFunction(const TString& key) const {
    TStyleValue v = FindKey(key);
    if (v.type != kStyleFunction || v.handle == nullptr) return nullptr;
    return new TLuaFunction(*v.handle);
}

void ResolvePlacement(int32_t& pos, int32_t& size, bool centre, bool far, bool hasParent,
                      int32_t parentSize) {
    int64_t p = pos;
    int64_t s = size;
    int64_t parent = parentSize;
    // Wide arithmetic: encoded values near the 32-bit limits must not overflow.
    auto finish = [&] {
        pos = ClampToInt(p);
        size = ClampToInt(s);
    };
    // Alignment moves the anchor by the size as written.
    if (!IsCentred(p) && centre) {
        // A zero size ends the work here, leaving even an encoded position unresolved.
        if (s == 0) return finish();
        p -= s / 2;
    } else if (far) {
        if (s == 0) return finish();
        p -= s;
    }
    if (!hasParent) return finish();
    if (s >= kFarFrom) {
        ResolveFarSize(p, s, parent);
    } else if (s < 0) {
        // Extends backwards: the window ends at the resolved position.
        s = -s;
        if (s >= kFarFrom) {
            ResolveFarSize(p, s, parent);
        } else {
            // Position 300 with size -100 gives 200 and 100, so the window spans 200 to 300.
            p = ResolvePosition(p, s, parent) - s;
        }
    } else {
        p = ResolvePosition(p, s, parent);
    }
    finish();
}

} // namespace ZB50
