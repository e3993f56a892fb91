#include "port/os/mappedfile.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A file cut short under its mapping (an updater rewriting it, a copy over
// it) faults on the pages past its new end: the copy out fails instead, and
// every copy after it, while ranges outside the mapping never copy at all.
TEST(MappedFile, CopiesFailOnceTheFileIsCutShort) {
    std::random_device random;
    fs::path root = fs::temp_directory_path() / ("zb-map-" + std::to_string(random()));
    fs::create_directories(root);
    const fs::path path = root / "big.bin";
    std::string bytes(256 << 10, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    std::ofstream(path, std::ios::binary) << bytes;

    port::MappedFile file;
    ASSERT_TRUE(file.Open(path.string()));
    std::string out(bytes.size(), '\0');
    ASSERT_TRUE(file.CopyOut(0, out.data(), out.size()));
    EXPECT_EQ(out, bytes);
    EXPECT_FALSE(file.CopyOut(1, out.data(), bytes.size())) << "past the end";
    EXPECT_FALSE(file.CopyOut(bytes.size() + 1, out.data(), 0)) << "an empty copy past the end";
    EXPECT_TRUE(file.CopyOut(bytes.size(), out.data(), 0));
    EXPECT_FALSE(file.IsCutShort());

    ASSERT_EQ(truncate(path.c_str(), 8), 0);
    EXPECT_FALSE(file.CopyOut(128 << 10, out.data(), 4096)) << "a page past the new end";
    EXPECT_TRUE(file.IsCutShort());
    EXPECT_FALSE(file.CopyOut(0, out.data(), 4)) << "nothing of a cut file is trusted";

    // Mapped again, the file is what it is now.
    ASSERT_TRUE(file.Open(path.string()));
    EXPECT_EQ(file.Size(), 8u);
    EXPECT_FALSE(file.IsCutShort());
    EXPECT_TRUE(file.CopyOut(0, out.data(), 8));
    fs::remove_all(root);
}

// A SIGBUS that is not a copy's fault (one sent by a process, say) ends the
// process as it did before any file was mapped; the guard only catches its
// own copies' faults, never swallows another's signal.
TEST(MappedFile, ASentBusErrorStillEndsTheProcess) {
    std::random_device random;
    const fs::path path = fs::temp_directory_path() / ("zb-map-" + std::to_string(random()));
    std::ofstream(path, std::ios::binary) << "mapped bytes";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        port::MappedFile file;
        char out[4];
        if (!file.Open(path.string()) || !file.CopyOut(0, out, 4)) _exit(2);
        kill(getpid(), SIGBUS);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::remove(path);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child lived on, exit " << WEXITSTATUS(status);
}
