// The content tests read the asset folder the build made; a build that left
// it incomplete should fail here, once, rather than in every level test.

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(BuiltAssetsTest, TheFolderHoldsTheGamesStartFiles) {
    const fs::path root(ZB_BUILT_ASSETS);
    for (const char* file : {"settings.xml", "strings.xml", "scripts/mainloop.lua", "fonts/arial.mvec"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
}

} // namespace
