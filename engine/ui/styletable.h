#pragma once

// The data behind window styles: a table of values keyed by text (the
// style's fields) and by position (its array part, as in a colour's four
// numbers). The script bindings fill TStyleMap from a script's style table
// (or implement TStyleTable over it); code and tests may build one directly.

#include "engine/platform/tstring.h"

#include <cstring>
#include <map>
#include <memory>

namespace ZB50 {

class TStyleTable;
class TLuaObjectWrapper;

// Value types, numbered as the script language numbers them (log lines
// report these numbers).
constexpr int kStyleNil = 0;
constexpr int kStyleBoolean = 1;
constexpr int kStyleLightUserdata = 2;
constexpr int kStyleNumber = 3;
constexpr int kStyleString = 4;
constexpr int kStyleTableType = 5;
constexpr int kStyleFunction = 6;
constexpr int kStyleUserdata = 7;
constexpr int kStyleThread = 8;

struct TStyleValue {
    int type = kStyleNil;
    bool boolean = false;
    double number = 0.0;
    TString text;
    std::shared_ptr<const TStyleTable> table;
    // The script's own value behind a function, so it can still be called.
    std::shared_ptr<const TLuaObjectWrapper> handle;

    static TStyleValue Nil() { return {}; }
    static TStyleValue Bool(bool b);
    static TStyleValue Number(double n);
    static TStyleValue String(const TString& s);
    static TStyleValue Table(std::shared_ptr<const TStyleTable> t);
    // A value of another kind (function, userdata, ...) that styles only name.
    static TStyleValue Other(int type);

    bool IsNil() const { return type == kStyleNil; }
    bool IsTable() const { return type == kStyleTableType && table != nullptr; }
};

class TStyleTable {
public:
    virtual ~TStyleTable() = default;
    // Nil when absent.
    virtual TStyleValue Get(const TString& key) const = 0;
    virtual TStyleValue GetAt(int index) const = 0;
};

class TStyleMap final : public TStyleTable {
public:
    TStyleValue Get(const TString& key) const override;
    TStyleValue GetAt(int index) const override;
    // A nil value removes the entry.
    TStyleMap& Set(const TString& key, const TStyleValue& value);
    TStyleMap& SetAt(int index, const TStyleValue& value);

private:
    // Keys compare by bytes: the collating string order has no place here.
    struct TByteLess {
        bool operator()(const TString& a, const TString& b) const {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<TString, TStyleValue, TByteLess> mFields;
    std::map<int, TStyleValue> mItems;
};

} // namespace ZB50
