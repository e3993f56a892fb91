#include "port/os/mappedfile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(MappedFile, MapsWholeFilesOnly) {
    std::random_device random;
    fs::path root = fs::temp_directory_path() / ("zb-map-" + std::to_string(random()));
    fs::create_directories(root);
    std::ofstream(root / "f.bin", std::ios::binary) << "mapped bytes";
    std::ofstream(root / "empty.bin", std::ios::binary);

    port::MappedFile file;
    ASSERT_TRUE(file.Open((root / "f.bin").string()));
    ASSERT_EQ(file.Size(), 12u);
    EXPECT_EQ(std::memcmp(file.Data(), "mapped bytes", 12), 0);
    // The mapping outlives the file's name.
    fs::remove(root / "f.bin");
    EXPECT_EQ(std::memcmp(file.Data(), "mapped bytes", 12), 0);

    EXPECT_FALSE(file.Open((root / "empty.bin").string()));
    EXPECT_EQ(file.Data(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.Open((root / "missing").string()));
    EXPECT_FALSE(file.Open(root.string())) << "a folder";
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(file.Open((root / "pipe").string())) << "a pipe is refused, not waited on";
    EXPECT_FALSE(file.Open(""));
    fs::remove_all(root);
}
