#pragma once

// A window style read from a map of keys, as a level's style file gives them.

#include "helix/hxiwindowstyle.h"

#include <cstdlib>
#include <map>
#include <string>

namespace scenetest {

struct MapStyle : hxIWindowStyle {
    std::map<std::string, std::string> values;
    hxStr stringGet(const hxStr& key) override {
        const auto it = values.find(key.c_str());
        return it != values.end() ? hxStr(it->second.c_str()) : hxStr();
    }
    int32_t intGet(const hxStr& key) override { return std::atoi(stringGet(key).c_str()); }
};

} // namespace scenetest
