#pragma once

// A throw-away working folder for file-system tests: the test runs inside it
// with the file layer reset, the log written into it and settings given by
// the test. Nothing outside the folder is touched.

#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "tools/qfpack/packwriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vfstest {

namespace fs = std::filesystem;

inline fs::path MakeTempFolder(const char* tag) {
    std::random_device random;
    fs::path p = fs::temp_directory_path() /
                 (std::string("zb-") + tag + "-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(p);
    return p;
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of a built tree not yet in a test's folder, linked into it, its
// folders made as real ones: the start-up scan follows links to folders only
// inside the asset tree, links to its files wherever they lead.
inline void MirrorFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_directory())
            MirrorFiles(entry.path(), target);
        else if (!fs::exists(fs::symlink_status(target)))
            fs::create_symlink(entry.path(), target);
    }
}

// A 32-bit value as the four little-endian bytes the file formats store.
inline std::string LE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// A pack made by the pack tool's writer.
inline std::string MakePack(const std::vector<qfpack::PackEntry>& entries) {
    std::string pack, error;
    EXPECT_TRUE(qfpack::BuildPack(entries, pack, error)) << error;
    return pack;
}

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        root = MakeTempFolder("vfs");
        fs::current_path(root);
        ZB50::ResetFileLayer();
        ZB50::SetFileLayerSettingReader([this](const ZB50::TString& key, ZB50::TString* value) {
            auto it = settings.find(key.c_str());
            if (it == settings.end()) return false;
            *value = it->second.c_str();
            return true;
        });
        ZB50::SetLogDirectory((root / "log").c_str());
    }

    void TearDown() override {
        ZB50::SetLogDirectory(nullptr);
        ZB50::SetFileLayerSettingReader({});
        ZB50::ResetFileLayer();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Data folders below the working folder, handed to the file layer.
    void UseDataFolders() {
        user = root / "home" / "User Data";
        common = root / "home" / "Common Data";
        desktop = root / "home" / "Desktop";
        for (const fs::path& p : {user, common, desktop})
            fs::create_directories(p);
        ZB50::SetPlatformPaths(user.c_str(), common.c_str(), desktop.c_str());
    }

    void Write(const std::string& relative, const std::string& bytes) { WriteBytes(root / relative, bytes); }
    std::string LogText() const { return ReadBytes(root / "log" / "logfile.txt"); }

    fs::path previous;
    fs::path root;
    fs::path user, common, desktop;
    std::map<std::string, std::string> settings;
};

} // namespace vfstest
