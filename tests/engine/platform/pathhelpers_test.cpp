/*
 * Tests the file access, path and user folder helpers against real files in a temporary test
 * folder. The fixture redirects the environment variables that choose the data home and the
 * desktop, so nothing lands in the real home of whoever runs the tests. Settings such as the
 * publisher come from the base fixture and shape the folder names. The folder functions return 0
 * on success and create the folder they name.
 */
#include "engine/platform/pathhelpers.h"
#include "tests/support/vfstestutil.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

using namespace ZB50;

namespace {

// Points the data home and the home folder into the test's folder.
class PathHelpersTest : public vfstest::FileLayerTest {
protected:
    // The base runs first because it supplies root. Clearing the variables makes the helpers fall
    // back to their defaults under HOME.
    void SetUp() override {
        FileLayerTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"}) {
            const char* value = std::getenv(name);
            // An unset variable is stored as nullopt, apart from one set to an empty text, so
            // TearDown can restore either state exactly.
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        // Must follow the loop, which saves the real HOME and then removes it.
        setenv("HOME", (root / "home").c_str(), 1);
    }
    // The environment belongs to the whole process, so it is put back here for the tests that
    // follow.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        FileLayerTest::TearDown();
    }
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace

TEST_F(PathHelpersTest, AccessChecks) {
    Write("f.txt", "x");
    EXPECT_TRUE(FileAccessible("f.txt", kAccessRead));
    EXPECT_TRUE(FileAccessibleByName("f.txt", kAccessReadWrite));
    EXPECT_FALSE(FileAccessible("missing.txt", kAccessRead));
    EXPECT_FALSE(FileAccessibleByName(nullptr, kAccessRead));
    // The path is cleaned up as text and none of its parts need exist: "a/./b/../c.txt" becomes
    // a/c.txt under root.
    EXPECT_EQ(FullPathOf("a/./b/../c.txt"), TString((root / "a" / "c.txt").c_str()));
    // An empty name stays empty and does not turn into the current folder.
    EXPECT_EQ(FullPathOfString(""), TString());
}

TEST_F(PathHelpersTest, ExistenceAndFolderTests) {
    // The folder name holds two accented letters as UTF-8 bytes, so the helpers must pass
    // non-ASCII names through unchanged.
    Write("d\xc3\xa9j\xc3\xa0/f.txt", "x");
    EXPECT_TRUE(PathExists("d\xc3\xa9j\xc3\xa0/f.txt"));
    EXPECT_TRUE(PathExists("d\xc3\xa9j\xc3\xa0"));
    EXPECT_FALSE(PathIsFolder("d\xc3\xa9j\xc3\xa0/f.txt"));
    EXPECT_TRUE(PathIsFolder("d\xc3\xa9j\xc3\xa0"));
    EXPECT_TRUE(PathIsFolder("d\xc3\xa9j\xc3\xa0/"));
    EXPECT_FALSE(PathExists("missing"));
    EXPECT_FALSE(PathIsFolder("missing"));
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(CreateFolder("new"));
    EXPECT_TRUE(PathIsFolder("new"));
    // Only the last level is created; a missing parent makes the call fail.
    EXPECT_FALSE(CreateFolder("missing/new"));
}

TEST_F(PathHelpersTest, UserDataFolderShapes) {
    char buf[4096];
    const std::string dataHome = (root / "home" / ".local" / "share").string();
    struct Case {
        // Three separate cases: without the setting a default publisher folder is used, a name is
        // used as given, and an empty text leaves that level out.
        const char* publisher; // null: absent
        std::string expected;
    } cases[] = {
        {nullptr, dataHome + "/Quintfold/My Game/"},
        {"Maker", dataHome + "/Maker/My Game/"},
        {"", dataHome + "/My Game/"},
    };
    for (const Case& c : cases) {
        if (c.publisher)
            settings["publisher"] = c.publisher;
        else
            settings.erase("publisher");
        // The first argument asks for the shared folder when true. Both calls must give the same
        // path here, ending in a slash.
        ASSERT_EQ(GetUserDataFolder(false, "My Game", buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_TRUE(vfstest::fs::is_directory(c.expected));
        ASSERT_EQ(GetUserDataFolder(true, "My Game", buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf), c.expected) << "no shared writable folder here";
    }

    // When set, this variable replaces the .local/share folder under HOME.
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    settings["publisher"] = "Maker";
    ASSERT_EQ(GetUserDataFolder(false, "Game", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), (root / "xdg").string() + "/Maker/Game/");
}

// The size is checked before anything is copied or created.
TEST_F(PathHelpersTest, UserDataFolderTooSmallTouchesNothing) {
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    settings["publisher"] = "Maker";
    const std::string expected = (root / "xdg").string() + "/Maker/Game/";
    // One byte more than the text, for the terminating zero.
    const int needed = static_cast<int>(expected.size()) + 1;

    // One byte too small and filled with '#', so a single written byte would show. The call
    // answers with the size it needs.
    std::vector<char> buf(static_cast<size_t>(needed) - 1, '#');
    EXPECT_EQ(GetUserDataFolder(false, "Game", buf.data(), static_cast<int>(buf.size())), needed);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(buf.size(), '#'));
    EXPECT_FALSE(vfstest::fs::exists(root / "xdg" / "Maker"));

    // The exact size must succeed, which rules out an off-by-one in the check.
    buf.assign(static_cast<size_t>(needed), '#');
    EXPECT_EQ(GetUserDataFolder(false, "Game", buf.data(), needed), 0);
    EXPECT_EQ(std::string(buf.data()), expected);
}

TEST_F(PathHelpersTest, DesktopFolder) {
    char buf[4096];
    ASSERT_EQ(GetSpecialFolder(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), (root / "home" / "Desktop").string() + "/");
    EXPECT_TRUE(vfstest::fs::is_directory(root / "home" / "Desktop"));

    // The desktop entry in this file overrides the default Desktop folder. Its $HOME is replaced
    // with the home folder, and the comment line is skipped.
    Write("home/.config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    ASSERT_EQ(GetSpecialFolder(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), (root / "home" / "Schreibtisch").string() + "/");

    // A buffer that is too small gives -1 here, not the needed size that GetUserDataFolder
    // returns.
    EXPECT_EQ(GetSpecialFolder(buf, 4), -1);
}
