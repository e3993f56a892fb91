/*
 * Runs the port's file helpers against a real POSIX file system: access checks, folder lookup from
 * the environment, folder listing, guarded opening and reading, and the checks on links and
 * permissions. Each test works in its own randomly named folder, made in SetUp and removed in
 * TearDown. The environment belongs to the whole process, so the fixture saves, clears and
 * restores the variables it touches, and these tests must not share a process with threads that
 * read them.
 */
#include "port/os/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A temporary folder standing in for the home folder, with the XDG
// variables cleared for the test and put back after.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        root = fs::temp_directory_path() / ("zb-files-" + std::to_string(random()));
        fs::create_directories(root / "home");
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset the first and restore the second.
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        setenv("HOME", (root / "home").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        // The overload with an error code does not throw, so leftovers that cannot be removed do
        // not fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Makes the parent folders and a file of exactly one byte, cutting any earlier content. The
    // size check in OpenRegularFileRefusals counts on that one byte.
    void Touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path root;
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace

TEST_F(FilesTest, AccessAndFolders) {
    Touch(root / "f.txt");
    EXPECT_TRUE(port::PathAccessible((root / "f.txt").string(), false));
    EXPECT_TRUE(port::PathAccessible((root / "f.txt").string(), true));
    EXPECT_FALSE(port::PathAccessible((root / "none").string(), false));
    EXPECT_FALSE(port::PathAccessible("", false));
    // Root may write whatever the mode bits say, so the read-only check would fail when the tests
    // run as root.
    if (geteuid() != 0) {
        chmod((root / "f.txt").c_str(), 0444);
        EXPECT_TRUE(port::PathAccessible((root / "f.txt").string(), false));
        EXPECT_FALSE(port::PathAccessible((root / "f.txt").string(), true));
    }

    EXPECT_TRUE(port::MakeFolder((root / "a").string()));
    EXPECT_TRUE(port::MakeFolder((root / "a").string())) << "already there";
    EXPECT_FALSE(port::MakeFolder((root / "f.txt").string())) << "a file of that name";
    // MakeFolder makes a single level and fails here because x is missing; MakeFolders makes x
    // first and then y.
    EXPECT_FALSE(port::MakeFolder((root / "x" / "y").string()));
    EXPECT_TRUE(port::MakeFolders((root / "x" / "y").string()));
    EXPECT_TRUE(fs::is_directory(root / "x" / "y"));

    // Existence of any kind, and folders alone; a missing or empty path is neither.
    EXPECT_TRUE(port::PathExists((root / "f.txt").string()));
    EXPECT_TRUE(port::PathExists((root / "a").string()));
    EXPECT_FALSE(port::IsFolder((root / "f.txt").string()));
    EXPECT_TRUE(port::IsFolder((root / "a").string()));
    EXPECT_FALSE(port::PathExists((root / "none").string()));
    EXPECT_FALSE(port::IsFolder((root / "none").string()));
    EXPECT_FALSE(port::PathExists(""));
    EXPECT_FALSE(port::IsFolder(""));
}

TEST_F(FilesTest, FullPath) {
    // The paths need not exist: the dot is dropped and the double dot takes b away, which leaves
    // /a/c. A relative path is put behind the current folder, while an empty one stays empty
    // instead of becoming that folder.
    EXPECT_EQ(port::FullPath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(port::FullPath("rel/x"), (fs::current_path() / "rel" / "x").string());
    EXPECT_EQ(port::FullPath(""), "");
}

TEST_F(FilesTest, DataHomeAndDesktop) {
    const std::string home = (root / "home").string();
    EXPECT_EQ(port::HomeFolder(), home);
    EXPECT_EQ(port::DataHomeFolder(), home + "/.local/share");
    // A relative value counts as not set, so the default under the home folder still applies.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(port::DataHomeFolder(), home + "/.local/share");
    // The value ends in a slash and the result must not, so that callers can append "/name"
    // without doubling it.
    setenv("XDG_DATA_HOME", (root / "data/").c_str(), 1);
    EXPECT_EQ(port::DataHomeFolder(), (root / "data").string());

    // With neither the variable nor a user-dirs.dirs file present, the answer falls back to
    // Desktop under the home folder.
    EXPECT_EQ(port::DesktopFolder(), home + "/Desktop");
    Touch(root / "home" / ".config" / "user-dirs.dirs");
    // The download entry comes first to show that the right key is looked up, and $HOME must be
    // expanded in the value. The temporary stream closes at the end of the statement, so the text
    // is on disk before DesktopFolder reads it.
    std::ofstream(root / "home" / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n"
                                                                   "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    EXPECT_EQ(port::DesktopFolder(), home + "/Bureau");
    // Moving the config folder must make the new file win over the one in .config, which still
    // exists. Its absolute value is taken as it stands.
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    Touch(root / "cfg" / "user-dirs.dirs");
    std::ofstream(root / "cfg" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
    EXPECT_EQ(port::DesktopFolder(), "/srv/desk");
    // The variable in the environment comes before both files.
    setenv("XDG_DESKTOP_DIR", (root / "env-desk").c_str(), 1);
    EXPECT_EQ(port::DesktopFolder(), (root / "env-desk").string());
}

TEST_F(FilesTest, FolderSearch) {
    Touch(root / "d" / "file.txt");
    fs::create_directories(root / "d" / "sub");
    fs::create_directory_symlink(root / "d" / "sub", root / "d" / "linked");
    fs::create_symlink(root / "d" / "file.txt", root / "d" / "filelink");

    port::FolderSearch search;
    ASSERT_TRUE(search.Open((root / "d").string()));
    // Folder order is not defined, so the names are gathered in maps and compared as a whole. That
    // also shows that the entries "." and ".." are not reported.
    std::map<std::string, bool> seen;
    std::string name;
    bool isFolder = false;
    std::map<std::string, bool> links;
    bool isLink = false;
    while (search.Next(name, isFolder, &isLink)) {
        seen[name] = isFolder;
        links[name] = isLink;
    }
    // The folder flag follows links: linked points at sub and counts as a folder, filelink points
    // at a file and does not.
    EXPECT_EQ(seen, (std::map<std::string, bool>{
                        {"file.txt", false}, {"sub", true}, {"linked", true}, {"filelink", false}}));
    // The link flag describes the entry itself, so linked is both a folder and a link. Code that
    // walks down a tree needs both flags to avoid going round in circles.
    EXPECT_EQ(links, (std::map<std::string, bool>{
                         {"file.txt", false}, {"sub", false}, {"linked", true}, {"filelink", true}}));
    // One folder under two names is known as one.
    port::FolderSearch direct, throughLink;
    ASSERT_TRUE(direct.Open((root / "d" / "sub").string()));
    ASSERT_TRUE(throughLink.Open((root / "d" / "linked").string()));
    EXPECT_EQ(direct.Identity(), throughLink.Identity());
    // Opening a search that is already open moves it to the new folder, and its identity changes
    // with it.
    ASSERT_TRUE(throughLink.Open((root / "d").string()));
    EXPECT_FALSE(direct.Identity() == throughLink.Identity());
    // Next closed the search when it ran out of entries, and asking again just returns false.
    EXPECT_FALSE(search.IsOpen());
    EXPECT_FALSE(search.Next(name, isFolder));
    EXPECT_FALSE(search.Open((root / "missing").string()));
    EXPECT_FALSE(search.Open(""));
    // A plain blocking open of a pipe waits for a writer. There is none here, so a mistake would
    // show as a hanging test, not as a failed check.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(search.Open((root / "pipe").string())) << "a pipe is no folder, and never waited on";
}

// Every file opened by name comes through here: a pipe, folder or device is
// never waited on, and without links neither a symbolic nor a hard link is
// written through.
TEST_F(FilesTest, OpenRegularFileRefusals) {
    Touch(root / "file.txt");
    Touch(root / "other.txt");
    fs::create_directories(root / "folder");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    // Three links with different dangers: symlink and hardlink lead to the one byte in other.txt,
    // and dangling to a name that a writing open would create.
    fs::create_symlink(root / "other.txt", root / "symlink");
    fs::create_symlink(root / "nowhere", root / "dangling");
    fs::create_hard_link(root / "other.txt", root / "hardlink");
    using port::OpenRefusal;
    // noLinks refuses both kinds of link, as the pairs of rows show: symlink opens with it off and
    // gives kLink with it on. A link is reported as kLink even when its target is missing or the
    // mode has x, while an ordinary file already there gives kFailed for "wbx".
    struct Case {
        const char* name;
        const char* mode;
        bool noLinks;
        OpenRefusal expected;
    } const cases[] = {
        {"file.txt", "rb", false, OpenRefusal::kNone},
        {"file.txt", "rb", true, OpenRefusal::kNone},
        {"pipe", "rb", false, OpenRefusal::kNotRegular},
        {"pipe", "wb", true, OpenRefusal::kNotRegular},
        {"folder", "rb+", false, OpenRefusal::kNotRegular},
        {"/dev/null", "wb", false, OpenRefusal::kNotRegular},
        {"missing", "rb", false, OpenRefusal::kMissing},
        {"symlink", "rb", false, OpenRefusal::kNone},
        {"symlink", "ab", true, OpenRefusal::kLink},
        {"dangling", "wb", true, OpenRefusal::kLink},
        {"dangling", "wbx", true, OpenRefusal::kLink},
        {"hardlink", "ab", true, OpenRefusal::kHardLinked},
        {"hardlink", "rb+", true, OpenRefusal::kHardLinked},
        {"file.txt", "wbx", true, OpenRefusal::kFailed}, // taken
        {"new.txt", "wbx", true, OpenRefusal::kNone},
    };
    for (const Case& c : cases) {
        // A name with a leading slash, such as /dev/null, is used as it is; the others are placed
        // in the test folder.
        const std::string path = c.name[0] == '/' ? std::string(c.name) : (root / c.name).string();
        SCOPED_TRACE(std::string(c.name) + " " + c.mode + (c.noLinks ? " without links" : ""));
        // Starts at kNone, so a refusal that does not report its reason fails the first check
        // below.
        OpenRefusal why = OpenRefusal::kNone;
        std::FILE* stream = port::OpenRegularStream(path, c.mode, c.noLinks, &why);
        EXPECT_EQ(why, c.expected);
        EXPECT_EQ(stream != nullptr, c.expected == OpenRefusal::kNone);
        if (stream) std::fclose(stream);
    }
    // Nothing refused was cut or written.
    EXPECT_EQ(fs::file_size(root / "other.txt"), 1u);
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_TRUE(fs::exists(root / "new.txt"));
}

TEST_F(FilesTest, ReadRegularFileKeepsToItsBound) {
    std::ofstream(root / "ten.txt", std::ios::binary) << "0123456789";
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    std::string bytes;
    // The bound is inclusive: ten bytes fit a limit of 10 and are refused at 9.
    EXPECT_TRUE(port::ReadRegularFile((root / "ten.txt").string(), bytes, 10));
    EXPECT_EQ(bytes, "0123456789");
    // Starts at a value that is not expected, so kNone below proves that the call wrote it.
    port::OpenRefusal why = port::OpenRefusal::kFailed;
    EXPECT_FALSE(port::ReadRegularFile((root / "ten.txt").string(), bytes, 9, false, &why));
    EXPECT_EQ(why, port::OpenRefusal::kNone) << "opened, but over the bound";
    // The digits from the first read must be gone, so a caller that ignores the result does not go
    // on with old or partial content.
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(port::ReadRegularFile((root / "pipe").string(), bytes, 100, false, &why));
    EXPECT_EQ(why, port::OpenRefusal::kNotRegular);
}

// A name in a data folder stays there, whatever links stand on its way.
TEST_F(FilesTest, StaysInsideFolder) {
    const fs::path data = root / "data";
    fs::create_directories(data / "sub" / "deeper");
    fs::create_directories(root / "outside");
    Touch(root / "outside" / "secret.txt");
    // Through r the path r/etc/passwd becomes /etc/passwd, and through up the path up/outside
    // leaves data for its parent. The links self and alias stay inside and have to be allowed.
    fs::create_directory_symlink("/", data / "r");
    fs::create_directory_symlink("..", data / "up");
    fs::create_directory_symlink(".", data / "self");
    fs::create_directory_symlink("sub", data / "alias");
    fs::create_symlink(root / "outside" / "secret.txt", data / "secret.txt");
    // The target does not exist yet, but a writing open would create it outside the folder. A
    // missing target must therefore be judged by where it would be, also when chain.txt reaches it
    // through a second link.
    fs::create_symlink(root / "outside" / "new.txt", data / "dangling.txt");
    fs::create_symlink("dangling.txt", data / "chain.txt");
    // Folders still to be made are fine, as in sub/deeper/new/folders/x. A double dot in the asked
    // name is refused even where it would end up inside: alias/../x leads back to data itself.
    struct Case {
        const char* relative;
        bool inside;
    } const cases[] = {
        {"file.txt", true},
        {"sub/deeper/new/folders/x", true},
        {"alias/deeper/x", true},
        {"self/self/sub/x", true},
        {"./sub/x", true},
        {"r/etc/passwd", false},
        {"up/outside/secret.txt", false},
        {"secret.txt", false},
        {"dangling.txt", false},
        {"chain.txt", false},
        {"sub/../../x", false},
        {"alias/../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port::StaysInsideFolder(data.string(), c.relative), c.inside) << c.relative;
    // A data folder reached through a link is as good as its real path.
    fs::create_directory_symlink(data, root / "datalink");
    EXPECT_TRUE(port::StaysInsideFolder((root / "datalink").string(), "alias/x"));
    EXPECT_FALSE(port::StaysInsideFolder((root / "datalink").string(), "r/etc/passwd"));
    EXPECT_TRUE(port::StaysInsideFolder((root / "missing").string(), "x")) << "all of it is still to be made";
    EXPECT_FALSE(port::StaysInsideFolder("", "x"));

    // The comparison goes by whole path components: /ab begins with the letters of /a but is a
    // different folder. A folder is within itself, and the root holds everything.
    EXPECT_TRUE(port::IsRealPathWithin("/a/b", "/a"));
    EXPECT_TRUE(port::IsRealPathWithin("/a", "/a"));
    EXPECT_FALSE(port::IsRealPathWithin("/ab", "/a"));
    EXPECT_FALSE(port::IsRealPathWithin("/", "/a"));
    EXPECT_TRUE(port::IsRealPathWithin("/anything", "/"));
}

// What the plug-in loader checks before it opens a library: the file behind
// every link, and who besides the owner may write it.
TEST_F(FilesTest, RealPathAndWhoMayWrite) {
    Touch(root / "dir" / "lib.so");
    fs::create_symlink(root / "dir", root / "linkdir");
    fs::create_symlink(root / "dir" / "lib.so", root / "link.so");
    // The temporary folder may itself lie behind a link, so the expected value is resolved too and
    // not just put together from root.
    const std::string real = fs::canonical(root / "dir" / "lib.so").string();
    // linkdir leads to dir, whose parent is root again, so the path arrives at link.so and from
    // there at the library.
    EXPECT_EQ(port::RealPath((root / "linkdir" / ".." / "link.so").string()), real);
    EXPECT_EQ(port::RealPath((root / "dir" / "lib.so").string()), real);
    // A path that cannot be resolved gives an empty string, so callers have to test for that
    // before they use the result.
    EXPECT_EQ(port::RealPath((root / "none").string()), "");
    EXPECT_EQ(port::RealPath(""), "");

    EXPECT_TRUE(port::IsRegularFile((root / "link.so").string()));
    EXPECT_FALSE(port::IsRegularFile((root / "dir").string()));
    EXPECT_FALSE(port::IsRegularFile((root / "none").string()));

    const std::string lib = (root / "dir" / "lib.so").string();
    // Only the write bits of group (020) and others (002) count: 0775 has the first, 0757 the
    // second and 0666 both, while 0755 lets them read and run but not write.
    struct Case {
        mode_t mode;
        bool others;
    } const cases[] = {{0755, false}, {0700, false}, {0644, false}, {0775, true}, {0757, true}, {0666, true}};
    for (const Case& c : cases) {
        // chmod sets the exact bits, whereas a mode given when a file is created is cut down by
        // the umask.
        ASSERT_EQ(chmod(lib.c_str(), c.mode), 0);
        EXPECT_EQ(port::IsWritableByGroupOrOthers(lib), c.others) << std::oct << c.mode;
        // Asked through a link, the answer must come from the library's mode, not from that of the
        // link, which on Linux is always 0777.
        EXPECT_EQ(port::IsWritableByGroupOrOthers((root / "link.so").string()), c.others)
            << std::oct << c.mode;
    }
    // A missing file also gives false, so this answer alone does not show that there is a file.
    EXPECT_FALSE(port::IsWritableByGroupOrOthers((root / "none").string()));
}
