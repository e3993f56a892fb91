#pragma once

// The read-only view of a window's style: typed getters with defaults. A key
// missing from the style is looked up in the default style (the global
// "gCurrentDefaultStyle") and then along that table's "parent" chain. Also
// the layout encoding of positions and sizes: absolute, centred and
// measured from the far edge in one integer.

#include "engine/platform/color.h"
#include "engine/ui/styletable.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TLuaFunction;
class TLuaTable;

constexpr const char* kDefaultStyleGlobal = "gCurrentDefaultStyle";
constexpr const char* kStyleParentKey = "parent";
// Tables followed past the style itself; a longer (or circular) "parent"
// chain ends the lookup with a log line.
constexpr int kMaxStyleDepth = 32;

// Layout encoding: below kCentredFrom absolute; up to kFarFrom - 1 an offset
// from the centre (kCenter); from kFarFrom on an offset from the far edge (kMax).
constexpr int32_t kCentredFrom = 40000;
constexpr int32_t kCenter = 80000;
constexpr int32_t kFarFrom = 120000;
constexpr int32_t kMax = 160000;

// Alignment bits of "align".
constexpr int32_t kHAlignLeft = 0;
constexpr int32_t kHAlignCenter = 1;
constexpr int32_t kHAlignRight = 2;
constexpr int32_t kVAlignTop = 0;
constexpr int32_t kVAlignCenter = 4;
constexpr int32_t kVAlignBottom = 8;

class TWindowStyle {
public:
    // The style value (normally a table) and the globals of the script that
    // made it; either may be missing.
    explicit TWindowStyle(TStyleValue style = TStyleValue(),
                          std::shared_ptr<const TStyleTable> globals = nullptr);
    explicit TWindowStyle(std::shared_ptr<const TStyleTable> table,
                          std::shared_ptr<const TStyleTable> globals = nullptr);
    virtual ~TWindowStyle() = default;

    // Nil when the key is found nowhere.
    TStyleValue FindKey(const TString& key) const;

    double GetNumber(const TString& key, double defaultValue) const;
    int GetInt(const TString& key, int defaultValue) const;
    TString GetString(const TString& key, const TString& defaultValue) const;
    bool GetBool(const TString& key, bool defaultValue) const;
    // Elements 1 to 4 of a table value as red, green, blue and alpha.
    TColor GetColor(const TString& key, const TColor& defaultValue) const;
    // New handles owned by the caller; null when the key is found nowhere or
    // its value is no script table (or function).
    TLuaTable* GetTable(const TString& key) const;
    TLuaFunction* GetFunction(const TString& key) const;
    // The style itself (a table view for scripts' styles), for values that
    // are not plain data, such as a button's command function.
    const TStyleValue& GetValue() const { return mStyle; }

private:
    TStyleValue mStyle;
    std::shared_ptr<const TStyleTable> mGlobals;
};

// Resolves one axis of a placement: pos and size as the style encodes them,
// the alignment flags of the axis, and the parent's extent on it (without a
// parent only the alignment applies).
void ResolvePlacement(int32_t& pos, int32_t& size, bool centre, bool far, bool hasParent, int32_t parentSize);

} // namespace ZB50
