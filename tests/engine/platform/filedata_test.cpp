/*
 * Checks three kinds of file data, namely a fixed memory range, a growing buffer and a disk
 * stream, along with what a TFile answers when nothing is open. Each kind is opened from a
 * location and a mode and then shares the same read, write, seek and unget calls. The tests fix
 * where they differ: which locations and modes they accept, how seeks are limited, and when the
 * end flag is set or cleared.
 */
#include "engine/platform/file.h"
#include "engine/platform/filedata.h"
#include "tests/support/vfstestutil.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace ZB50;

TEST(TFileClosed, NeutralAnswers) {
    TFile file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Eof());
    // A closed TFile gives -1 here, whereas a closed TDiskFileData gives 0, as checked at the end
    // of the disk test.
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), 0);
    char buf[4];
    EXPECT_EQ(file.Read(buf, 4), 0);
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(file.GetBuffer(), nullptr);
    file.Seek(3, kSeekStart);
    file.Unget();
    file.Close();
    EXPECT_FALSE(file.Open("", kFileRead));
}

TEST(TMemoryFile, ReadsWithinTheRange) {
    static const char bytes[] = "0123456789";
    TMemoryFile file;
    // The length of 10 leaves out the array's terminating NUL, so reads must stop after "9".
    ASSERT_TRUE(file.Open(TFileLocation::Memory(bytes, 10), kFileRead));
    file.Seek(8, kSeekStart);
    char buf[5] = {};
    // From offset 8 only 2 of the 5 bytes asked for remain; the short count is returned and the
    // end is reported.
    EXPECT_EQ(file.Read(buf, 5), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_TRUE(file.Eof());
    file.Unget();
    EXPECT_EQ(file.Tell(), 9);

    // Seeks are kept within the range.
    file.Seek(-20, kSeekEnd);
    EXPECT_EQ(file.Tell(), 0);
    file.Seek(20, kSeekCurrent);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Write("x", 1), 0);
}

TEST(TMemoryFile, RefusesWritingAndBadLocations) {
    static const char bytes[] = "abc";
    TMemoryFile file;
    for (int mode : {kFileWrite, kFileAppend, kFileReadWrite})
        EXPECT_FALSE(file.Open(TFileLocation::Memory(bytes, 3), mode)) << mode;
    EXPECT_FALSE(file.Open(TFileLocation::Memory(nullptr, 3), kFileRead));
    EXPECT_FALSE(file.Open(TFileLocation::Disk("abc"), kFileRead));
    // A refused open must leave no range behind.
    EXPECT_EQ(file.GetSize(), 0);
}

// An overfull buffer doubles if that is enough; otherwise it also adds twice the length being
// written. The first 3 bytes give 0 + 6 = 6, then 7 bytes fit in 12, and 27 exceed 24, giving 24 +
// 40 = 64.
TEST(TStringFileData, GrowsAndTracksEnd) {
    TStringFileData file;
    EXPECT_TRUE(file.Eof()) << "closed";
    ASSERT_TRUE(file.Open(TFileLocation(), kFileWrite));
    EXPECT_EQ(file.Write("abc", 3), 3);
    EXPECT_EQ(file.GetCapacity(), 6u);
    EXPECT_EQ(file.Write("defg", 4), 4); // 7 > 6: twice 6
    EXPECT_EQ(file.GetCapacity(), 12u);
    EXPECT_EQ(file.Write(std::string(20, 'z').c_str(), 20), 20); // 27 > 24: 24 + 40
    EXPECT_EQ(file.GetCapacity(), 64u);
    EXPECT_EQ(file.GetSize(), 27);

    file.Seek(0, kSeekStart);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 3), 3);
    EXPECT_FALSE(file.Eof());
    file.Seek(-1, kSeekEnd);
    // One byte is left at offset 26, so a request for 2 returns 1 and sets the end flag.
    EXPECT_EQ(file.Read(buf, 2), 1);
    EXPECT_TRUE(file.Eof()) << "a request past the end";
    file.Seek(5, kSeekEnd);
    EXPECT_EQ(file.Tell(), 27);
    EXPECT_TRUE(file.Eof()) << "a seek past the end leaves the flag";
    // Stepping back to 26 clears the flag, which the seek before it did not.
    file.Unget();
    EXPECT_FALSE(file.Eof());

    // Writing inside keeps the size; the content is not terminated.
    file.Seek(1, kSeekStart);
    file.Write("B", 1);
    EXPECT_EQ(file.GetSize(), 27);
    EXPECT_EQ(std::memcmp(file.GetBuffer(), "aBcdefg", 7), 0);
    file.Close();
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.GetSize(), 0);
}

// Bare names such as "f.bin" land in the fixture's root folder, where the test reads the bytes
// back.
class TDiskFileDataTest : public vfstest::FileLayerTest {};

TEST_F(TDiskFileDataTest, ModesAndUnget) {
    TDiskFileData file;
    EXPECT_FALSE(file.Open(TFileLocation(), kFileRead));
    EXPECT_FALSE(file.Open(TFileLocation::Disk("missing"), kFileRead));
    // Read-write needs an existing file, unlike write mode, which creates one below.
    EXPECT_FALSE(file.Open(TFileLocation::Disk("missing"), kFileReadWrite));

    ASSERT_TRUE(file.Open(TFileLocation::Disk("f.bin"), kFileWrite));
    EXPECT_EQ(file.Write("hello", 5), 5);
    // The object is still open from the write. Opening again must first finish that stream, or "!"
    // would not land after "hello".
    ASSERT_TRUE(file.Open(TFileLocation::Disk("f.bin"), kFileAppend));
    EXPECT_EQ(file.Write("!", 1), 1);
    // Read-write keeps the content and starts at offset 0, so "J" replaces the "h".
    ASSERT_TRUE(file.Open(TFileLocation::Disk("f.bin"), kFileReadWrite));
    EXPECT_EQ(file.Write("J", 1), 1);
    file.Close();
    EXPECT_EQ(vfstest::ReadBytes(root / "f.bin"), "Jello!");

    ASSERT_TRUE(file.Open(TFileLocation::Disk("f.bin"), kFileRead));
    file.Unget(); // nothing read yet: nothing to push back
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.GetSize(), 6);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 2), 2);
    file.Unget();
    // Two bytes were read and one given back, so reading resumes at offset 1 with 5 of the 6 bytes
    // left.
    EXPECT_EQ(file.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "ello!");
    EXPECT_TRUE(file.Eof());
    file.Seek(-2, kSeekEnd);
    EXPECT_EQ(file.Tell(), 4);
    file.Seek(1, kSeekStart);
    file.Seek(1, kSeekCurrent);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Write("x", 1), 0) << "read-only stream";
    file.Close();
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.GetSize(), 0);
}
