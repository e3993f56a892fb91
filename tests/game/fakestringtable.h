#pragma once

// A string table of a few texts for the game's windows; every other label
// gives the missing text.

#include "helix/hxistringtable.h"

#include <map>
#include <string>

namespace gametest {

class FakeStringTable : public hxIStringTable {
public:
    static constexpr const char* kMissing = "#####";

    hxStr missingTextGet() override { return hxStr(kMissing); }
    hxStr stringGet(const hxStr& label) override {
        if (everyLabel) return label;
        auto it = texts.find(label.c_str());
        return hxStr(it != texts.end() ? it->second.c_str() : kMissing);
    }

    std::map<std::string, std::string> texts;
    // Every label is present, as its own text: conversations never end by
    // themselves.
    bool everyLabel = false;
};

} // namespace gametest
