/*
 * Builds typed style values and keeps them in maps keyed by text or by position. Nil stands for
 * absence throughout: a lookup that finds nothing returns it, and storing it erases the entry.
 */
#include "engine/ui/styletable.h"

namespace ZB50 {

TStyleValue TStyleValue::Bool(bool b) {
    TStyleValue v;
    v.type = kStyleBoolean;
    v.boolean = b;
    return v;
}

TStyleValue TStyleValue::Number(double n) {
    TStyleValue v;
    v.type = kStyleNumber;
    v.number = n;
    return v;
}

TStyleValue TStyleValue::String(const TString& s) {
    TStyleValue v;
    v.type = kStyleString;
    v.text = s;
    return v;
}

TStyleValue TStyleValue::Table(std::shared_ptr<const TStyleTable> t) {
    TStyleValue v;
    // A null table becomes nil, so a value made here with the table type has a table behind it.
    if (t == nullptr) return v;
    v.type = kStyleTableType;
    v.table = std::move(t);
    return v;
}

TStyleValue TStyleValue::Other(int type) {
    TStyleValue v;
    v.type = type;
    return v;
}

TStyleValue TStyleMap::Get(const TString& key) const {
    auto it = mFields.find(key);
    return it != mFields.end() ? it->second : TStyleValue();
}

TStyleValue TStyleMap::GetAt(int index) const {
    auto it = mItems.find(index);
    return it != mItems.end() ? it->second : TStyleValue();
}

TStyleMap& TStyleMap::Set(const TString& key, const TStyleValue& value) {
    if (value.IsNil())
        mFields.erase(key);
    else
        mFields[key] = value;
    // Returning the map lets calls chain, as in Set(a, x).Set(b, y).
    return *this;
}

TStyleMap& TStyleMap::SetAt(int index, const TStyleValue& value) {
    if (value.IsNil())
        mItems.erase(index);
    else
        mItems[index] = value;
    return *this;
}

} // namespace ZB50
