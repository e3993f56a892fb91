#include "engine/platform/folderiterator.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace ZB50;

namespace {
class FolderIteratorTest : public vfstest::FileLayerTest {};
} // namespace

TEST_F(FolderIteratorTest, FilesAndFolders) {
    Write("dir/a.txt", "a");
    vfstest::fs::create_directories(root / "dir" / "b");

    for (const char* folder : {"dir", "dir/"}) {
        SCOPED_TRACE(folder);
        FolderIterator it;
        ASSERT_TRUE(it.Open(folder));
        std::map<std::string, bool> seen;
        TString name;
        bool isFolder = false;
        while (it.Next(name, &isFolder))
            seen[name.c_str()] = isFolder;
        EXPECT_EQ(seen, (std::map<std::string, bool>{{"a.txt", false}, {"b", true}}));
        EXPECT_FALSE(it.Next(name, &isFolder)) << "closed after the last entry";

        ASSERT_TRUE(it.Restart(folder));
        std::set<std::string> files;
        while (it.Next(name))
            files.insert(name.c_str());
        EXPECT_EQ(files, std::set<std::string>{"a.txt"});
    }
    FolderIterator it;
    EXPECT_FALSE(it.Open(""));
    EXPECT_FALSE(it.Open("missing"));
    TString name;
    EXPECT_FALSE(it.Next(name));
}
