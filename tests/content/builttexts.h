#pragma once

// The game's own texts and script helpers on a test's window script, as the
// game sets them up: the built string table, labels translated ("#text"),
// the script services, and "scripts/ui.lua" read; and the built files a
// test's asset folder takes over.

#include "engine/platform/stringtable.h"
#include "engine/ui/scriptservices.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace contenttest {

struct BuiltTexts {
    ZB50::TStringTable labels;
    ZB50::TScriptServices services;

    // False when the built string table or the helpers do not load.
    bool Use(ZB50::TWindowManager& manager, ZB50::TWindowScript& script, ZB50::TWindow* root) {
        std::ifstream in(std::filesystem::path(ZB_BUILT_ASSETS) / "strings.xml", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!labels.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "strings.xml"))
            return false;
        script.SetStringTable(&labels);
        manager.SetScriptFlag(true);
        script.SetServices(&services);
        return manager.DoLuaString(root, "ReadFile('scripts/ui.lua')");
    }
};

// Copies the built files and folders (paths below "assets") into the test's
// asset folder, over the fixture's stand-ins.
inline void CopyBuilt(const std::filesystem::path& assets, std::initializer_list<const char*> parts) {
    const std::filesystem::path built(ZB_BUILT_ASSETS);
    for (const char* part : parts) {
        std::filesystem::create_directories((assets / part).parent_path());
        std::filesystem::copy(built / part, assets / part,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace contenttest
