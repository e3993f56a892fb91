#pragma once

// Every stored value of one player, key to value, as the store holds it now
// (its pending changes included): what a test compares entry by entry.

#include "engine/platform/prefsdb.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZB50::test {

inline std::map<std::string, std::string> StoredEntries(TPrefsDB& db, int32_t user) {
    std::map<std::string, std::string> entries;
    std::vector<TString> keys;
    if (db.GetStore() == nullptr || !db.GetStore()->UserKeys(user, keys)) return entries;
    for (const TString& key : keys)
        entries[key.c_str()] = db.GetString(user, key, "").c_str();
    return entries;
}

// The entries one side has and the other lacks or holds otherwise, one a line.
inline std::string EntriesDiffer(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::string lines;
    auto text = [](const std::map<std::string, std::string>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? std::string("(none)") : "\"" + it->second + "\"";
    };
    std::map<std::string, int> keys;
    for (const auto& entry : a)
        keys[entry.first] = 1;
    for (const auto& entry : b)
        keys[entry.first] = 1;
    for (const auto& [key, unused] : keys)
        if (text(a, key) != text(b, key)) lines += key + ": " + text(a, key) + " / " + text(b, key) + "\n";
    return lines;
}

} // namespace ZB50::test
