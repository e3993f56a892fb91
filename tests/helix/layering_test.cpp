// The framework reaches the platform only through the engine: no header or
// source of it includes the platform stand-ins, SDL or OpenGL, nor the game.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(HelixLayeringTest, IncludesOnlyEngineHeaders) {
    const std::filesystem::path helix =
        std::filesystem::path(ZB_TEST_DATA).parent_path().parent_path() / "helix";
    ASSERT_TRUE(std::filesystem::is_directory(helix)) << helix;
    const std::vector<std::string> forbidden = {"\"port/", "<SDL",    "\"SDL", "<GL/",
                                                "<GLES",   "\"game/", "<curl/"};
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(helix)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include", 0) != 0) continue;
            for (const std::string& bad : forbidden)
                EXPECT_EQ(line.find(bad), std::string::npos) << entry.path() << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
