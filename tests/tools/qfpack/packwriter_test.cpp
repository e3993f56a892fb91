/*
 * Checks the pack tools from names to disk: which entry names are accepted, the exact bytes a pack
 * is built into, and how a folder's files become entries that are then written out. The layout
 * test works purely in memory, while the folder test builds and removes its own temporary tree.
 */
#include "tools/qfpack/packwriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

TEST(PackWriter, EntryNames) {
    // The limit of 255 is the largest length the one-byte name length in the pack can hold. Dots
    // are refused only as a whole ".." component, so "..x/y.." passes.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"images/menu/back.png", true},
        {"a", true},
        {"..x/y..", true},
        {"", false},
        {"/abs", false},
        {"../up", false},
        {"a/../b", false},
        {"a/..", false},
        {"user:x", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qfpack::IsValidEntryName(c.name), c.valid) << c.name;
}

TEST(PackWriter, Layout) {
    std::string pack, error;
    ASSERT_TRUE(qfpack::BuildPack({{"ab", "xyz"}, {"c", ""}, {"d", "Q"}}, pack, error));
    // Offsets count from the start of the pack: 8 header bytes plus directory records of 11, 10
    // and 10 give 39 (0x27) for "xyz". The empty "c" takes no room, so it shares 42 (0x2a) with
    // "d". Explicit lengths keep the zero bytes.
    const std::string expected = std::string("QFPK\x03\x00\x00\x00", 8) +
                                 std::string("\x02"
                                             "ab"
                                             "\x27\x00\x00\x00"
                                             "\x03\x00\x00\x00",
                                             11) +
                                 std::string("\x01"
                                             "c"
                                             "\x2a\x00\x00\x00"
                                             "\x00\x00\x00\x00",
                                             10) +
                                 std::string("\x01"
                                             "d"
                                             "\x2a\x00\x00\x00"
                                             "\x01\x00\x00\x00",
                                             10) +
                                 "xyzQ";
    EXPECT_EQ(pack, expected);

    EXPECT_FALSE(qfpack::BuildPack({{"../x", "y"}}, pack, error));
    EXPECT_NE(error.find("../x"), std::string::npos);
}

TEST(PackWriter, CollectFolder) {
    std::random_device random;
    fs::path root = fs::temp_directory_path() / ("zb-qfpack-" + std::to_string(random()));
    for (const char* p : {"b.txt", "a/z.png", "a/.svn/entries", ".cvs/x", "a/b/c.lua"}) {
        fs::create_directories((root / p).parent_path());
        // Each file holds its own relative path, so the bytes can be matched to the name later.
        std::ofstream(root / p) << p;
    }
    std::vector<qfpack::PackEntry> entries;
    std::string error;
    ASSERT_TRUE(qfpack::CollectFolder(root.string(), entries, error)) << error;
    // Files under .svn and .cvs are left out; the rest come sorted by name.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a/b/c.lua");
    EXPECT_EQ(entries[1].name, "a/z.png");
    EXPECT_EQ(entries[2].name, "b.txt");
    EXPECT_EQ(entries[1].bytes, "a/z.png");

    ASSERT_TRUE(qfpack::WritePack((root / "out.qfp").string(), entries, error));
    EXPECT_TRUE(fs::file_size(root / "out.qfp") > 8);
    EXPECT_FALSE(qfpack::CollectFolder((root / "missing").string(), entries, error));
    fs::remove_all(root);
}
