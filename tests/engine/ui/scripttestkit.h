#pragma once

// A throw-away asset tree for script tests: scripts are written below
// "assets/" of a temporary working folder and scanned into the file system;
// the log goes into the folder; settings ("nojit") come from the test.

#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/ui/script.h"
#include "engine/ui/scriptcode.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace scripttest {

class ScriptTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        ZB50::ResetJitSwitch();
        assets = std::make_unique<ZB50::TAssetManager>();
    }

    void TearDown() override {
        assets.reset();
        ZB50::ResetJitSwitch();
        FileLayerTest::TearDown();
    }

    // Writes files below "assets/" and scans the tree again.
    void AddScript(const std::string& name, const std::string& text) {
        Write("assets/" + name, text);
        ZB50::InitFileSystem();
    }

    // The log's lines without their time stamps.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(LogText());
        std::string line;
        while (std::getline(in, line)) {
            // "<24-character ctime>: text"; continuation lines of a
            // multi-line entry stay whole.
            bool stamped = line.size() >= 26 && line.compare(24, 2, ": ") == 0;
            lines.push_back(stamped ? line.substr(26) : line);
        }
        return lines;
    }

    // Lines that start with the prefix.
    std::vector<std::string> LogLinesStarting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : LogLines())
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    // The cache of compiled chunks (and of what asset lists load).
    std::unique_ptr<ZB50::TAssetManager> assets;
};

// Reads a global of the script's own state as text ("" for nil).
inline std::string Global(ZB50::TScript& script, const char* name) {
    lua_State* L = script.GetOwnState();
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    std::string value =
        text != nullptr ? text : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "");
    lua_pop(L, 1);
    return value;
}

// Runs a chunk and answers its single result as text (or the error).
inline std::string Eval(ZB50::TScript& script, const std::string& source) {
    lua_State* L = script.GetOwnState();
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, source.data(), source.size(), "eval") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("error: ") + lua_tostring(L, -1);
        lua_settop(L, top);
        return error;
    }
    std::string value;
    if (lua_isboolean(L, -1)) {
        value = lua_toboolean(L, -1) ? "true" : "false";
    } else if (lua_isnil(L, -1)) {
        value = "nil";
    } else if (const char* text = lua_tostring(L, -1)) {
        value = text;
    } else {
        value = lua_typename(L, lua_type(L, -1));
    }
    lua_settop(L, top);
    return value;
}

} // namespace scripttest
