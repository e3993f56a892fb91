/*
 * Gives tests a scratch folder, whole-file reads and writes, and a way to put the working
 * directory back. Both classes act in the constructor and undo it in the destructor, so an early
 * return from a test still cleans up. Declare a CurrentDirGuard after the TempDir it enters: it is
 * then destroyed first and leaves the folder before that is removed.
 */
#pragma once

#include "engine/platform/log.h"
#include "tests/support/logcapture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZB50::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id separates programs running side by side, the counter separates folders
        // within one, as in "zbtest-4711-0-Name".
        std::string name = "zbtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                           (info ? info->name() : "x");
        // Parameterised tests have names such as "Reads/0", whose slash would otherwise make a
        // nested folder.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        mPath = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(mPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return mPath; }
    std::string Str() const { return mPath.string(); }

private:
    std::filesystem::path mPath;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Restores the current directory at the end of a test that changes it.
class CurrentDirGuard {
public:
    CurrentDirGuard() : mSaved(std::filesystem::current_path()) {}
    ~CurrentDirGuard() {
        std::error_code ec;
        std::filesystem::current_path(mSaved, ec);
    }

private:
    std::filesystem::path mSaved;
};

} // namespace ZB50::test
