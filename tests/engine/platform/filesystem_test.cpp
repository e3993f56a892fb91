#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/filesystem.h"
#include "tests/support/vfstestutil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace ZB50;
using vfstest::FileLayerTest;

namespace {

std::string Where(const TString& name, bool forReading) {
    TFileLocation l = ResolveLocation(name, forReading);
    return l.kind == TFileLocation::kDisk ? l.path.c_str() : l.IsEmpty() ? "" : l.Describe().c_str();
}

std::vector<std::string> List(const TString& folder, bool withSubfolders) {
    std::vector<std::string> names;
    TString name;
    while (ListFolderFiles(folder, name, withSubfolders))
        names.push_back(name.c_str());
    return names;
}

class FileSystemTest : public FileLayerTest {};

} // namespace

TEST_F(FileSystemTest, ResolveCases) {
    UseDataFolders();
    Write("assets/Images/Menu/Back.PNG", "png");
    Write("assets/top.txt", "top");
    InitFileSystem();
    const std::string back = "assets/Images/Menu/Back.PNG";
    const std::string userSave = user.string() + "/Saves/Slot.dat";

    struct Case {
        const char* name;
        bool forReading;
        std::string expected;
    } cases[] = {
        {"Images/Menu/Back.PNG", true, back},
        {"images/menu/back.png", true, back},
        {"assets/Images/Menu/Back.PNG", true, back},
        {"ASSETS\\images/menu/back.png", true, back},
        {"assets\\images\\menu\\back.png", true, ""}, // '\' between its own folders
        {"images\\menu\\back.png", true, ""},
        {"top.txt", false, "assets/top.txt"},
        {"::assets/Images/Menu/Back.PNG", true, back}, // a real path keeps its case
        {"::assets/images/menu/back.png", true, ""},
        {"::missing.txt", false, ""}, // "::" names must exist, even for writing
        {"buffer:", true, ""},
        {"nothing.png", false, ""},
        {"user:Saves/Slot.dat", true, ""}, // reading a missing file
        {"user:Saves/Slot.dat", false, userSave},
        {"USER:saves\\slot2.dat", false, user.string() + "/saves/slot2.dat"},
        {"common:a.txt", false, common.string() + "/a.txt"},
        {"desktop:shot.png", false, desktop.string() + "/shot.png"},
        // Nothing outside a data folder is reached.
        {"user:../escape.txt", false, ""},
        {"user:a/../../escape.txt", false, ""},
        {"user:a\\..\\..\\escape.txt", false, ""},
        {"common:/etc/passwd", false, ""},
        {"desktop:\\x", false, ""},
        {"user:..", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Where(c.name, c.forReading), c.expected) << c.name;
}

// Without data folders a prefixed name must not land at the root of the disk.
TEST_F(FileSystemTest, PrefixedNamesNeedTheirFolder) {
    for (const char* name : {"user:x.txt", "common:x.txt", "desktop:x.txt"}) {
        EXPECT_EQ(Where(name, false), "") << name;
        TFile file;
        EXPECT_FALSE(file.Open(name, kFileWrite)) << name;
    }
}

TEST_F(FileSystemTest, WorkingFolderNamesAreNeverCached) {
    Write("x.txt", "x");
    EXPECT_EQ(Where("::x.txt", true), "x.txt");
    EXPECT_TRUE(List("::", true).empty());
    vfstest::fs::remove(root / "x.txt");
    EXPECT_EQ(Where("::x.txt", true), "");
    // Even a registered name cannot stand for a "::" name.
    static const char bytes[] = "mem";
    RegisterMemoryFile("::y.txt", bytes, 3);
    EXPECT_EQ(Where("::y.txt", true), "");
}

TEST_F(FileSystemTest, MissingUserReadCachesNothingAndWriteCreatesFolders) {
    UseDataFolders();
    EXPECT_FALSE(FileExists("user:Saves/Deep/Slot.dat"));
    EXPECT_TRUE(List("user:", true).empty());

    TFile file;
    ASSERT_TRUE(file.Open("user:Saves/Deep/Slot.dat", kFileWrite));
    EXPECT_EQ(file.Write("data", 4), 4);
    file.Close();
    // The user folder and the name keep their case on disk; the key is lower-case.
    EXPECT_EQ(vfstest::ReadBytes(user / "Saves" / "Deep" / "Slot.dat"), "data");
    EXPECT_EQ(List("user:", true), std::vector<std::string>{"user:saves/deep/slot.dat"});
    EXPECT_TRUE(FileExists("user:saves/deep/slot.dat"));

    // Common folder likewise; the desktop gets no folders made.
    ASSERT_TRUE(file.Open("common:A/B.txt", kFileAppend));
    file.Close();
    EXPECT_TRUE(vfstest::fs::exists(common / "A" / "B.txt"));
    EXPECT_FALSE(file.Open("desktop:Sub/x.txt", kFileWrite));
    EXPECT_FALSE(vfstest::fs::exists(desktop / "Sub"));
}

TEST_F(FileSystemTest, ScanSkipsVersionControlFoldersAndManifestNames) {
    UseDataFolders();
    Write("assets/a.png", "a");
    Write("assets/.svn/entries", "x");
    Write("assets/deep/.CVS/root", "x");
    Write("assets/deep/er/.svn/x.png", "x");
    Write("assets/deep/er/kept.png", "k");
    Write("assets/hidden/inside/x.png", "x");
    Write("assets/Secret.png", "s");
    vfstest::WriteBytes(user / "Profile" / "Save.DAT", "save");
    vfstest::WriteBytes(user / "Saves" / ".svn" / "x", "x");
    vfstest::WriteBytes(common / "shared.txt", "c");
    Write("final.txt", "dropped.png -* HIDDEN\tsecret.png\r\nuser:profile/save.dat");
    InitFileSystem();

    EXPECT_EQ(List("", true), (std::vector<std::string>{"a.png", "common:shared.txt", "deep/er/kept.png"}));
    EXPECT_FALSE(FileExists("secret.png"));
    EXPECT_FALSE(FileExists("hidden/inside/x.png"));
    // Hidden from reading, but a prefixed name still opens for writing.
    EXPECT_FALSE(FileExists("user:profile/save.dat"));
    TFile file;
    EXPECT_TRUE(file.Open("user:Profile/Save.DAT", kFileReadWrite));
    // A token before "-*" was dropped.
    Write("assets/dropped.png", "d");
    ScanFolder("assets", "");
    EXPECT_TRUE(FileExists("dropped.png"));
}

TEST_F(FileSystemTest, ManifestSizeLimitAndGlimmerName) {
    Write("assets/a.png", "a");
    Write("assets/b.png", "b");
    std::string text = "a.png ";
    Write("final.txt", text + std::string(kManifestMaxBytes - text.size(), ' '));
    InitFileSystem();
    EXPECT_TRUE(FileExists("a.png")) << "a manifest of 100000 bytes is ignored";

    ResetFileLayer();
    Write("final.txt", text + std::string(kManifestMaxBytes - 1 - text.size(), ' '));
    InitFileSystem();
    EXPECT_FALSE(FileExists("a.png"));

    ResetFileLayer();
    Write("glimmer.txt", "b.png");
    SetGlimmerManifest(true);
    InitFileSystem();
    EXPECT_TRUE(FileExists("a.png"));
    EXPECT_FALSE(FileExists("b.png"));
}

TEST_F(FileSystemTest, EmbeddedRunScansNoDataFolders) {
    UseDataFolders();
    vfstest::WriteBytes(user / "u.txt", "u");
    settings["activex"] = "1";
    InitFileSystem();
    EXPECT_TRUE(List("user:", true).empty());
    EXPECT_EQ(Where("user:u.txt", true), user.string() + "/u.txt");
}

TEST_F(FileSystemTest, MemoryFilesAndTheSystemCursor) {
    static const char image[] = "builtin";
    RegisterMemoryFile("__systemcursor__.png", image, 7);
    RegisterMemoryFile("Builtin.PNG", image, 7);
    Write("assets/__SystemCursor__.png", "from disk");
    InitFileSystem();
    EXPECT_EQ(Where("__systemcursor__.png", true), "assets/__SystemCursor__.png");

    TFile file;
    ASSERT_TRUE(file.Open("builtin.png", kFileRead));
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, 16), 7);
    EXPECT_STREQ(buf, "builtin");
    EXPECT_FALSE(file.Open("builtin.png", kFileWrite)) << "memory files are read-only";

    RegisterMemoryFile("builtin.png", nullptr, 0);
    EXPECT_FALSE(FileExists("builtin.png"));
}

TEST_F(FileSystemTest, ListFolderFilesWalksInKeyOrder) {
    static const char bytes[] = "m";
    for (const char* key :
         {"images", "images/b.png", "images/a.png", "images/sub/c.png", "other.png", "imag.png"})
        RegisterMemoryFile(key, bytes, 1);

    // The folder text that is itself a key comes first; given back, it is passed.
    EXPECT_EQ(List("Images", false), (std::vector<std::string>{"images", "images/a.png", "images/b.png"}));
    EXPECT_EQ(List("images", true),
              (std::vector<std::string>{"images", "images/a.png", "images/b.png", "images/sub/c.png"}));
    EXPECT_EQ(List("", false), (std::vector<std::string>{"imag.png", "images", "other.png"}));
    EXPECT_TRUE(List("nothing", true).empty());
}

TEST_F(FileSystemTest, LooseFileBeatsPackEntry) {
    Write("assets/a.qfp", vfstest::MakePack({{"images/x.png", "packed"}, {"images/y.png", "packed y"}}));
    Write("assets/images/x.png", "loose");
    InitFileSystem();

    EXPECT_EQ(Where("images/x.png", true), "assets/images/x.png");
    TFile file;
    ASSERT_TRUE(file.Open("images/y.png", kFileRead));
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, 16), 8);
    EXPECT_STREQ(buf, "packed y");
}

TEST_F(FileSystemTest, ResolvingFromManyThreads) {
    UseDataFolders();
    for (int i = 0; i < 20; ++i)
        Write("assets/f" + std::to_string(i) + ".txt", "x");
    InitFileSystem();
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (FileExists(TString::Format("F%d.txt", i % 20))) ++found;
                TFile file;
                file.Open(TString::Format("user:t%d/n%d.txt", t, i % 5), kFileWrite);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(found.load(), 800);
}

// Links in a data folder: loops and links to places outside end the walk
// there, and no name reaches outside through one.
TEST_F(FileSystemTest, ScanFollowsLinksOnlyInwardAndOnce) {
    namespace fs = vfstest::fs;
    UseDataFolders();
    Write("outside/secret.txt", "s");
    vfstest::WriteBytes(user / "Saves" / "slot.dat", "save");
    vfstest::WriteBytes(user / "top.txt", "t");
    fs::create_directory_symlink(".", user / "a");
    fs::create_directory_symlink(".", user / "b");
    fs::create_directory_symlink("/", user / "r");
    fs::create_directory_symlink("..", user / "up");
    fs::create_directory_symlink(root / "outside", user / "out");
    fs::create_symlink(root / "outside" / "secret.txt", user / "secret.txt");
    fs::create_symlink(root / "outside" / "new.txt", user / "dangling.txt");
    // A link to a folder inside: that folder is walked once, under its own name.
    fs::create_directory_symlink("Saves", user / "Alias");
    fs::create_directory_symlink(user / "Saves" / "Deeper", user / "Alias2");
    vfstest::WriteBytes(user / "Saves" / "Deeper" / "d.dat", "d");
    fs::create_directory_symlink(user / "Linked Only", user / "Saves" / "Shortcut");
    vfstest::WriteBytes(user / "Linked Only" / "l.dat", "l");
    fs::create_symlink("top.txt", user / "toplink.txt");
    InitFileSystem();

    EXPECT_EQ(List("user:", true),
              (std::vector<std::string>{"user:linked only/l.dat", "user:saves/deeper/d.dat",
                                        "user:saves/slot.dat", "user:top.txt", "user:toplink.txt"}));
    EXPECT_NE(LogText().find("Scan of " + user.string() + ": 5 links to places outside it not followed"),
              std::string::npos)
        << LogText();

    // Nor does resolving a name go where the scan did not.
    struct Case {
        const char* name;
        std::string expected; // the same for reading and writing
    } const cases[] = {
        {"user:r/etc/passwd", ""},
        {"user:up/outside/secret.txt", ""},
        {"user:out/secret.txt", ""},
        {"user:out/new.txt", ""},
        {"user:secret.txt", ""},
        {"user:dangling.txt", ""},
        {"user:a/a/b/top.txt", user.string() + "/a/a/b/top.txt"},
        {"user:Alias/slot.dat", user.string() + "/Alias/slot.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Where(c.name, true), c.expected) << c.name;
        EXPECT_EQ(Where(c.name, false), c.expected) << c.name;
    }
    TFile file;
    EXPECT_FALSE(file.Open("user:dangling.txt", kFileWrite));
    EXPECT_FALSE(fs::exists(root / "outside" / "new.txt"));
    // The place itself, for an owner that opens it without following the link.
    EXPECT_EQ(std::string(ResolvePlace("user:secret.txt").c_str()), user.string() + "/secret.txt");
    EXPECT_EQ(std::string(ResolvePlace("user:r/etc/passwd").c_str()), "");
    EXPECT_EQ(std::string(ResolvePlace("user:../x").c_str()), "");
    EXPECT_EQ(std::string(ResolvePlace("top.txt").c_str()), "");
}

// The asset tree is the installation's: its files may be links to shared
// ones anywhere, its folders are walked only inside it.
TEST_F(FileSystemTest, AssetScanFollowsFileLinksAnywhereAndFolderLinksInward) {
    namespace fs = vfstest::fs;
    Write("assets/a.png", "a");
    Write("shared/fonts/title.mvec", "font");
    fs::create_directories(root / "assets" / "fonts");
    fs::create_symlink(root / "shared" / "fonts" / "title.mvec", root / "assets" / "fonts" / "title.mvec");
    fs::create_directory_symlink(root / "shared", root / "assets" / "shared");
    fs::create_directory_symlink("/", root / "assets" / "r");
    fs::create_directory_symlink("..", root / "assets" / "up");
    fs::create_directory_symlink(".", root / "assets" / "self");
    InitFileSystem();
    EXPECT_EQ(List("", true), (std::vector<std::string>{"a.png", "fonts/title.mvec"}));
    EXPECT_NE(LogText().find("Scan of assets: 3 links to places outside it not followed"), std::string::npos)
        << LogText();
}

// A walk stops at its depth and count, each with one line.
TEST_F(FileSystemTest, ScanStopsAtItsDepthAndCount) {
    UseDataFolders();
    std::string deep, shallow;
    for (int level = 0; level <= kMostScanDepth; ++level) {
        deep += "d/";
        if (level == 10) shallow = deep + "x.txt";
    }
    vfstest::WriteBytes(user / shallow, "x");
    vfstest::WriteBytes(user / (deep + "x.txt"), "x");
    ScanFolder(user.c_str(), "user:");
    EXPECT_EQ(List("user:", true), std::vector<std::string>{"user:" + shallow});
    EXPECT_NE(LogText().find(": 1 folders more than 64 deep left out"), std::string::npos) << LogText();

    ClearPathMap();
    for (int i = 0; i < 10; ++i)
        vfstest::WriteBytes(common / ("f" + std::to_string(i)), "f");
    ScanFolder(common.c_str(), "common:", 5);
    EXPECT_EQ(List("common:", true).size(), 5u);
    EXPECT_NE(LogText().find("Scan of " + common.string() + ": stopped after 5 entries"), std::string::npos)
        << LogText();
}
