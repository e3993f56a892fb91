/*
 * Fills a temporary copy of the built assets with Make, which must run first, then lets Write and
 * WriteScene replace parts of that copy.
 */
#include "tests/e2e/assetoverlay.h"

namespace e2e {

namespace fs = std::filesystem;

bool AssetOverlay::Make(const fs::path& built, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(built / "settings.xml", ec)) {
        error = built.string() + " holds no built asset folder";
        return false;
    }
    // No overwrite option is given, so files already in the target make this fail: call Make once,
    // before any Write.
    fs::copy(built, Assets(), fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy " + built.string() + ": " + ec.message();
        return false;
    }
    fs::create_directories(DataHome(), ec);
    return true;
}

void AssetOverlay::Write(const std::string& name, const std::string& text) {
    const fs::path path = Assets() / name;
    // A name may hold folders, as "scripts/intro.lua" does.
    fs::create_directories(path.parent_path());
    ZB50::test::WriteWholeFile(path, text);
}

bool AssetOverlay::WriteScene(const std::string& level, const mkscene::Scene& scene, std::string& error) {
    const fs::path folder = Assets() / "find" / level / "split";
    std::error_code ec;
    // Clears the copied layers so none mix with the new scene's; a missing folder is no error.
    fs::remove_all(folder, ec);
    return mkscene::WriteSplit(scene, folder.string(), error);
}

} // namespace e2e
