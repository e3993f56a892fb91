#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/filesystem.h"
#include "tests/support/vfstestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace ZB50;
using vfstest::FileLayerTest;
using vfstest::LE32;
using vfstest::MakePack;

namespace {

std::string ReadAll(const TString& name) {
    TFile file;
    if (!file.Open(name, kFileRead)) return "<closed>";
    std::string out(static_cast<size_t>(file.GetSize()), '\0');
    out.resize(static_cast<size_t>(file.Read(out.data(), static_cast<int32_t>(out.size()))));
    return out;
}

// One directory entry written by hand, for packs the writer refuses to make.
std::string RawEntry(const std::string& name, uint32_t offset, uint32_t size) {
    return std::string(1, static_cast<char>(name.size())) + name + LE32(offset) + LE32(size);
}

class PackTest : public FileLayerTest {};

} // namespace

TEST_F(PackTest, MountOrderAndNames) {
    Write("assets/b.qfp", MakePack({{"same.txt", "from b"}}));
    Write("assets/a.qfp", MakePack({{"same.txt", "from a"}, {"Images/Menu.PNG", "menu"}}));
    Write("assets/x.QFP", MakePack({{"upper.txt", "u"}}));
    Write("assets/y.qfp.old", MakePack({{"old.txt", "o"}}));
    Write("assets/empty.qfp", MakePack({}));
    MountPackFilesInFolder("assets");

    ASSERT_EQ(GetMountedPackCount(), 4);
    EXPECT_STREQ(GetMountedPack(0).GetName().c_str(), "::assets/a.qfp");
    EXPECT_STREQ(GetMountedPack(1).GetName().c_str(), "::assets/b.qfp");
    EXPECT_STREQ(GetMountedPack(2).GetName().c_str(), "::assets/empty.qfp");
    EXPECT_NE(GetMountedPack(2).GetView(), nullptr) << "a pack without entries is still mapped";
    EXPECT_EQ(ReadAll("same.txt"), "from b");
    EXPECT_EQ(ReadAll("images/menu.png"), "menu");
    EXPECT_EQ(ReadAll("old.txt"), "o");
    EXPECT_FALSE(FileExists("upper.txt"));
}

TEST_F(PackTest, EntryReadsSeeksAndEnd) {
    Write("assets/p.qfp", MakePack({{"before", "xx"}, {"e.bin", "0123456789abcdef"}, {"after", "yy"}}));
    MountPackFilesInFolder("assets");
    TFile file;
    ASSERT_TRUE(file.Open("e.bin", kFileRead));
    EXPECT_EQ(file.GetSize(), 16);
    EXPECT_EQ(file.Write("zz", 2), 0);

    char buf[16] = {};
    file.Seek(-4, kSeekEnd);
    EXPECT_EQ(file.Read(buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_TRUE(file.Eof());
    file.Seek(-2, kSeekCurrent);
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.Tell(), 14);

    // Seeks stay within the entry.
    file.Seek(-100, kSeekCurrent);
    EXPECT_EQ(file.Tell(), 0);
    file.Seek(100, kSeekStart);
    EXPECT_EQ(file.Tell(), 16);
    file.Seek(0, kSeekStart);
    EXPECT_EQ(file.Read(buf, 1), 1);
    file.Unget();
    EXPECT_EQ(file.Tell(), 0);
    // Reading exactly to the end leaves end-of-file clear.
    EXPECT_EQ(file.Read(buf, 16), 16);
    EXPECT_FALSE(file.Eof());
}

TEST_F(PackTest, LocationsOutsideThePackList) {
    TFlatFileMap entry;
    EXPECT_FALSE(entry.Open(TFileLocation::PackEntry(3, 0, 1), kFileRead));
    EXPECT_EQ(LogText(), "") << "an index beyond the list fails quietly";
    EXPECT_TRUE(entry.Eof());
}

TEST_F(PackTest, MalformedPacksAreRefused) {
    std::string good = MakePack({{"ok.txt", "fine"}});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"header cut short", std::string("QFPK\x01\x00", 6)},
        {"count larger than the file", "QFPK" + LE32(1000000)},
        {"count lying by one", "QFPK" + LE32(2) + RawEntry("ok.txt", 0, 4)},
        {"directory ending where the next entry should start",
         "QFPK" + LE32(2) + RawEntry("123456789", 0, 4)},
        {"directory cut in a name", "QFPK" + LE32(1) + std::string(1, '\x40') + "short"},
        {"directory cut in the sizes",
         "QFPK" + LE32(1) + std::string(1, '\x02') + "ok" + std::string("\x01\x00", 2)},
        {"entry past the end", "QFPK" + LE32(1) + RawEntry("big.txt", 0, 1000)},
        {"offset and size wrapping", "QFPK" + LE32(1) + RawEntry("wrap.txt", 0xFFFFFFF0u, 0x20)},
        {"dot-dot name", "QFPK" + LE32(1) + RawEntry("../user.txt", 0, 4)},
        {"dot-dot inside", "QFPK" + LE32(1) + RawEntry("a/../../b", 0, 4)},
        {"colon name", "QFPK" + LE32(1) + RawEntry("user:profile.dat", 0, 4)},
        {"working-folder name", "QFPK" + LE32(1) + RawEntry("::x", 0, 4)},
        {"absolute name", "QFPK" + LE32(1) + RawEntry("/etc/passwd", 0, 4)},
        {"empty name", "QFPK" + LE32(1) + RawEntry("", 0, 4)},
        {"zero byte in name", "QFPK" + LE32(1) + RawEntry(std::string("a\0b", 3), 0, 4)},
        {"entries sharing the file's bytes",
         "QFPK" + LE32(3) + RawEntry("a.txt", 0, 50) + RawEntry("b.txt", 0, 50) + RawEntry("c.txt", 0, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed from an exactly sized buffer, where a read past the end is caught.
        std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
        std::vector<TPackEntry> entries;
        TString error;
        EXPECT_FALSE(ParsePackDirectory(exact.data(), exact.size(), entries, error));
        ResetFileLayer();
        vfstest::fs::remove(root / "log" / "logfile.txt");
        Write("assets/ok.qfp", good);
        Write("assets/bad.qfp", c.bytes);
        MountPackFilesInFolder("assets");
        EXPECT_NE(LogText().find("Refused pack ::assets/bad.qfp"), std::string::npos) << LogText();
        EXPECT_EQ(GetMountedPackCount(), 1) << "only the good pack is listed";
        EXPECT_EQ(ReadAll("ok.txt"), "fine");
        for (const char* name : {"big.txt", "wrap.txt", "../user.txt", "user:profile.dat", "/etc/passwd"})
            EXPECT_FALSE(FileExists(name)) << name;
    }
}

// The bytes may lie anywhere and in any order, as long as no two entries share them.
TEST_F(PackTest, EntriesInAnyOrderWithoutSharedBytesMount) {
    const std::string directory =
        RawEntry("late.txt", 64, 3) + RawEntry("empty.txt", 67, 0) + RawEntry("early.txt", 61, 3);
    const std::string pack = "QFPK" + LE32(3) + directory + "abcxyz";
    ASSERT_EQ(pack.size(), 67u);
    Write("assets/any.qfp", pack);
    MountPackFilesInFolder("assets");
    EXPECT_EQ(ReadAll("late.txt"), "xyz");
    EXPECT_EQ(ReadAll("early.txt"), "abc");
    EXPECT_EQ(ReadAll("empty.txt"), "");
}

TEST_F(PackTest, WrongMagicMountsNothingQuietly) {
    Write("assets/x.qfp", "PKZIP and more bytes");
    Write("assets/empty.qfp", "");
    MountPackFilesInFolder("assets");
    EXPECT_EQ(GetMountedPackCount(), 0);
    EXPECT_EQ(LogText(), "");
}

TEST_F(PackTest, RandomlyDamagedPacksNeverReadOutside) {
    std::string good = MakePack({{"a.txt", "alpha"}, {"dir/b.txt", std::string(300, 'b')}, {"c", "c"}});
    std::mt19937 random(1234);
    std::vector<TPackEntry> entries;
    TString error;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes.resize(at);
                break;
            default:
                bytes.insert(at, 1, static_cast<char>(random()));
                break;
            }
            if (bytes.empty()) break;
        }
        // An exactly sized copy, so that a read one byte past the end is caught.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        if (!ParsePackDirectory(exact.data(), exact.size(), entries, error)) continue;
        for (const TPackEntry& entry : entries) {
            ASSERT_LE(uint64_t{entry.offset} + entry.size, bytes.size());
            ASSERT_EQ(std::strchr(entry.name.c_str(), ':'), nullptr);
        }
    }
}

TEST_F(PackTest, OpenEntriesOutliveARemount) {
    Write("assets/p.qfp", MakePack({{"keep.txt", "first version"}, {"gone.txt", "will vanish"}}));
    MountPackFilesInFolder("assets");
    TFile file;
    ASSERT_TRUE(file.Open("keep.txt", kFileRead));

    // A new pack replaces the file (as an installer would) and is mounted again.
    vfstest::WriteBytes(root / "assets" / "p.new", MakePack({{"keep.txt", "second"}}));
    vfstest::fs::rename(root / "assets" / "p.new", root / "assets" / "p.qfp");
    ASSERT_TRUE(MountPackFile("::assets/p.qfp"));
    EXPECT_EQ(GetMountedPackCount(), 1) << "the slot is reused";

    char buf[32] = {};
    EXPECT_EQ(file.Read(buf, 32), 13);
    EXPECT_STREQ(buf, "first version");
    EXPECT_EQ(ReadAll("keep.txt"), "second");
    // An entry left from the first mount no longer fits the new pack.
    EXPECT_EQ(ReadAll("gone.txt"), "<closed>");
    EXPECT_NE(LogText().find("error reading @0:"), std::string::npos);
}

// A pack cut short while the game runs (a copy over it truncates first): the
// read that finds it fails with one line, the entry ends, and every entry of
// the pack opens after that as a missing file does, until it is mounted again.
TEST_F(PackTest, APackCutShortUnderOpenEntriesFailsTheirReads) {
    std::string script(256 << 10, '-');
    Write("assets/p.qfp", MakePack({{"scripts/loop.lua", script}, {"small.txt", "s"}}));
    MountPackFilesInFolder("assets");
    TFile file;
    ASSERT_TRUE(file.Open("scripts/loop.lua", kFileRead));
    TFile small;
    ASSERT_TRUE(small.Open("small.txt", kFileRead));

    ASSERT_EQ(truncate((root / "assets" / "p.qfp").c_str(), 8), 0);
    std::string got(script.size(), '\0');
    EXPECT_EQ(file.Read(got.data(), static_cast<int32_t>(got.size())), 0);
    EXPECT_TRUE(file.Eof());
    char byte = 0;
    EXPECT_EQ(small.Read(&byte, 1), 0) << "nothing of a cut pack is read, even what is still there";
    const std::string log = LogText();
    const std::string line = "ERROR: pack ::assets/p.qfp was cut short while the game ran";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line a pack";

    TFile again;
    EXPECT_FALSE(again.Open("scripts/loop.lua", kFileRead));
    EXPECT_EQ(again.GetOpenRefusal(), TOpenRefusal::kMissing);
    EXPECT_EQ(ReadAll("small.txt"), "<closed>");

    // The pack written anew and mounted again reads as it is now.
    Write("assets/p.qfp", MakePack({{"scripts/loop.lua", "new"}}));
    ASSERT_TRUE(MountPackFile("::assets/p.qfp"));
    EXPECT_EQ(ReadAll("scripts/loop.lua"), "new");
}

TEST_F(PackTest, LargeEntryIsReadFromTheMapping) {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    Write("assets/big.qfp", MakePack({{"small.txt", "s"}, {"big.bin", big}}));
    MountPackFilesInFolder("assets");

    TFile file;
    ASSERT_TRUE(file.Open("big.bin", kFileRead));
    auto* entry = dynamic_cast<TFlatFileMap*>(file.GetData());
    ASSERT_NE(entry, nullptr);
    TFileMapHandler pack = GetMountedPack(0);
    // The entry points into the pack's one mapping: nothing of the pack was copied.
    ASSERT_NE(pack.GetView(), nullptr);
    EXPECT_GE(entry->GetAddress(), pack.GetView());
    EXPECT_EQ(entry->GetAddress() + big.size(), pack.GetView() + pack.GetViewSize());
    std::string got(big.size(), '\0');
    EXPECT_EQ(file.Read(got.data(), static_cast<int32_t>(got.size())), static_cast<int32_t>(big.size()));
    EXPECT_EQ(got, big);
}

// A pipe named as a pack is refused, never waited on. A link to a pack is
// followed wherever it leads in an installation's folder (packagers link
// shared files), and in a data folder only inside it, else refused with a line.
TEST_F(PackTest, APackThatIsNoFileOrLeadsOutsideIsRefusedWithALine) {
    Write("assets/good.qfp", MakePack({{"good.txt", "fine"}}));
    Write("outside/far.qfp", MakePack({{"far.txt", "from outside"}}));
    ASSERT_EQ(mkfifo((root / "assets" / "pipe.qfp").c_str(), 0600), 0);
    vfstest::fs::create_symlink(root / "outside" / "far.qfp", root / "assets" / "far.qfp");
    vfstest::fs::create_symlink("good.qfp", root / "assets" / "near.qfp");
    for (const bool inwardOnly : {true, false}) {
        SCOPED_TRACE(inwardOnly ? "a data folder" : "the asset tree");
        ResetFileLayer();
        const size_t logged = LogText().size();
        MountPackFilesInFolder("assets", inwardOnly);
        const std::string log = LogText().substr(logged);
        EXPECT_NE(log.find("Refused pack ::assets/pipe.qfp: it is a folder, device or pipe, not a file"),
                  std::string::npos)
            << log;
        const bool refused =
            log.find("Refused pack far.qfp: it is a link to a file outside assets") != std::string::npos;
        EXPECT_EQ(refused, inwardOnly) << log;
        EXPECT_EQ(FileExists("far.txt"), !inwardOnly);
        if (!inwardOnly) EXPECT_EQ(ReadAll("far.txt"), "from outside");
        EXPECT_EQ(ReadAll("good.txt"), "fine");
        EXPECT_EQ(GetMountedPackCount(), inwardOnly ? 2 : 3) << "the pack and the links to it that are kept";
    }
}

// A scan's bound on entries holds for the packs it looks for in each folder
// too: a folder of millions of pack names is not listed to its end.
TEST_F(PackTest, AScanLooksAtNoMorePackNamesThanItsBound) {
    for (int i = 0; i < 20; ++i) {
        const std::string name = "t" + std::to_string(100 + i);
        Write("assets/" + name + ".qfp", MakePack({{name + ".txt", "x"}}));
    }
    ScanFolder("assets", "", 8);
    EXPECT_LE(GetMountedPackCount(), 8);
    EXPECT_NE(LogText().find("Packs in assets: stopped after 8 entries"), std::string::npos) << LogText();
}
