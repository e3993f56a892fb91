#pragma once

// An asset folder of the test's own: a copy of the folder the build made,
// with the test's files laid over it (stand-in levels and scripts while the
// adventure's own are not there, a scene written by the scene tool). It sits
// in a temporary folder with the game's data folder beside it, and goes
// with the test.

#include "tests/support/platformtestutil.h"
#include "tools/mkscene/scenewriter.h"

#include <filesystem>
#include <string>

namespace e2e {

class AssetOverlay {
public:
    // Copies the built folder; false (with the reason) when it is missing.
    bool Make(const std::filesystem::path& built, std::string& error);

    std::filesystem::path Assets() const { return mDir.Path() / "assets"; }
    std::filesystem::path DataHome() const { return mDir.Path() / "data"; }
    std::filesystem::path Folder() const { return mDir.Path(); }

    bool Has(const std::string& name) const { return std::filesystem::is_regular_file(Assets() / name); }
    void Write(const std::string& name, const std::string& text);
    // The layers of a hidden-object scene under "find/<level>/split/".
    bool WriteScene(const std::string& level, const mkscene::Scene& scene, std::string& error);

private:
    ZB50::test::TempDir mDir;
};

} // namespace e2e
