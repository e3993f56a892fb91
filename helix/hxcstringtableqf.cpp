/*
 * Looks texts up by label in the wrapped engine table, and gives the missing-label text when no
 * table is wrapped.
 */
#include "helix/hxcstringtableqf.h"

using namespace ZB50;

hxCStringTableQF::hxCStringTableQF(TStringTable* table) {
    viewSet(table);
    if (table != nullptr) table->SetQuiet(true);
}

hxStr hxCStringTableQF::missingTextGet() {
    return hxStr(kMissingString);
}

hxStr hxCStringTableQF::stringGet(const hxStr& label) {
    TStringTable* table = wrappedGet();
    return table != nullptr ? hxStr(table->GetString(label)) : missingTextGet();
}
