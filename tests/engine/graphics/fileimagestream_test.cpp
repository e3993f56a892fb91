/*
 * Checks the stream that lets image code read, write and seek in an engine file. The stream works
 * on a TFile opened by the caller, so closing that file makes later calls on the stream fail. The
 * last test covers the helper that opens image files and logs failures.
 */
#include "engine/graphics/fileimagestream.h"
#include "engine/platform/filesystem.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ZB50;

namespace {
class FileImageStreamTest : public vfstest::FileLayerTest {};
} // namespace

TEST_F(FileImageStreamTest, MovesBytesAndSeeksOnlyWithinTheFile) {
    static const uint8_t kBytes[] = {10, 20, 30, 40, 50, 60};
    RegisterMemoryFile("mem.bin", kBytes, sizeof kBytes);
    TFile file;
    ASSERT_TRUE(file.Open("mem.bin", kFileRead));
    TFileImageStream s(file, "mem.bin");
    EXPECT_STREQ(s.Name().c_str(), "mem.bin");
    EXPECT_EQ(s.Size(), 6);

    uint8_t buf[8] = {};
    EXPECT_EQ(s.Read(buf, 4), 4u);
    EXPECT_EQ(buf[3], 40);
    EXPECT_EQ(s.Tell(), 4);
    // Two of the six bytes are left after the first read, so a request for eight returns two, and
    // the next one zero.
    EXPECT_EQ(s.Read(buf, 8), 2u);
    EXPECT_EQ(s.Read(buf, 8), 0u);

    // Six bytes minus five is position 1. Two further is position 3, where the byte 40 lies.
    EXPECT_TRUE(s.Seek(-5, TImageStream::kFromEnd));
    EXPECT_EQ(s.Tell(), 1);
    EXPECT_TRUE(s.Seek(2, TImageStream::kFromCurrent));
    EXPECT_EQ(s.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 40);
    // The position just past the last byte is still allowed.
    EXPECT_TRUE(s.Seek(6, TImageStream::kFromStart));

    // The engine file would clamp these; the stream refuses them and stays put.
    EXPECT_FALSE(s.Seek(7, TImageStream::kFromStart));
    EXPECT_FALSE(s.Seek(-1, TImageStream::kFromStart));
    // The most negative offset must be refused without overflowing the position arithmetic.
    EXPECT_FALSE(s.Seek(std::numeric_limits<int64_t>::min(), TImageStream::kFromEnd));
    // 3 is none of the seek origins.
    EXPECT_FALSE(s.Seek(0, 3));
    EXPECT_EQ(s.Tell(), 6);
    EXPECT_EQ(s.Write(kBytes, 2), 0u); // memory files are read-only

    file.Close();
    EXPECT_FALSE(s.Seek(0, TImageStream::kFromStart));
    EXPECT_EQ(s.Read(buf, 1), 0u);
}

TEST_F(FileImageStreamTest, WritesReachTheFile) {
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    TFileImageStream s(file, "buffer:");
    EXPECT_EQ(s.Write("abcd", 4), 4u);
    EXPECT_TRUE(s.Seek(1, TImageStream::kFromStart));
    EXPECT_EQ(s.Write("X", 1), 1u);
    // Writing after a seek replaces the byte in place: the length stays four.
    EXPECT_STREQ(ReadFileToString(file).c_str(), "aXcd");
}

TEST_F(FileImageStreamTest, OpenImageFileLogsWhatItCannotOpen) {
    TFile file;
    EXPECT_FALSE(OpenImageFile(file, "missing.png", kFileRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(LogText().find("Could not open image file 'missing.png'"), std::string::npos) << LogText();
    EXPECT_FALSE(OpenImageFile(file, "::no/such/folder/x.png", kFileWrite));
    EXPECT_NE(LogText().find("Could not create image file '::no/such/folder/x.png'"), std::string::npos);
    // The user: path can be written once the data folders are set up.
    UseDataFolders();
    EXPECT_TRUE(OpenImageFile(file, "user:made.png", kFileWrite));
}
