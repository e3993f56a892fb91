/*
 * Checks opening files by name, including the in-memory "buffer:" name, and the stdio-style
 * helpers that take a file pointer and must also cope with null. The disk files are written
 * through the fixture before they are opened. The line reader runs over a disk file and a buffer
 * with the same text, and both must give the same lines.
 */
#include "engine/platform/file.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

class FileTest : public vfstest::FileLayerTest {};

// Every line FileGets gives for a text, until null.
std::vector<std::string> Lines(TFile* file, int32_t size) {
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(size));
    while (char* line = FileGets(file, buf.data(), size)) {
        // The caller's buffer is handed back and overwritten by the next call, so each line is
        // copied into a string.
        EXPECT_EQ(line, buf.data());
        lines.push_back(line);
        // Stops a reader that never returns null; the surplus lines then fail the comparison
        // instead of hanging the test.
        if (lines.size() > 20) break;
    }
    return lines;
}

} // namespace

TEST_F(FileTest, BufferOpensInEveryModeAndKeepsItsText) {
    for (int mode : {kFileRead, kFileWrite, kFileAppend, kFileReadWrite}) {
        TFile file;
        EXPECT_TRUE(file.Open("buffer:", mode)) << mode;
    }
    // Only the exact text; anything else is an ordinary name that does not resolve.
    TFile file;
    EXPECT_FALSE(file.Open("buffer:x", kFileWrite));
    EXPECT_FALSE(file.Open("BUFFER:", kFileWrite));

    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    file.Write("abc", 3);
    // The write left the position at the end, yet the whole text comes back, so the result does
    // not depend on the position.
    EXPECT_STREQ(ReadFileToString(file).c_str(), "abc");
    Write("disk.txt", "disk");
    ASSERT_TRUE(file.Open("::disk.txt", kFileRead));
    EXPECT_STREQ(ReadFileToString(file).c_str(), "") << "only \"buffer:\" files have a buffer";
}

TEST_F(FileTest, OpenFileAndTheStdioHelpers) {
    EXPECT_EQ(OpenFile("missing.txt", kFileRead), nullptr);
    EXPECT_EQ(OpenFileByName(nullptr, kFileRead), nullptr);
    Write("assets/data.bin", std::string("\x01\xFFz", 3));
    InitFileSystem();

    // The name leaves out the folder and differs in case from assets/data.bin, and still has to
    // find it.
    TFile* file = OpenFileByName("Data.BIN", kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(FileError(file));
    EXPECT_EQ(FileGetc(file), 1);
    // Byte 0xFF must come back as 255, not as a negative char, or it would look like the -1 that
    // marks the end.
    EXPECT_EQ(FileGetc(file), 255);
    // The character passed is ignored: the file steps back one byte, so the next read gives 255
    // again, not '?'.
    FileUngetc('?', file);
    EXPECT_EQ(FileGetc(file), 255);
    FileSeek(file, 0, kSeekStart); // the engine's origins, not stdio's
    EXPECT_EQ(FileTell(file), 0);
    FileSeek(file, -1, kSeekEnd);
    char c = 0;
    EXPECT_EQ(FileRead(file, &c, 1), 1);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(FileGetc(file), -1);
    EXPECT_TRUE(FileEof(file));
    // The file was opened for reading, so nothing is written.
    EXPECT_EQ(FileWrite(file, "x", 1), 0);
    FileClose(file);
    FileClose(nullptr);
    EXPECT_TRUE(FileError(nullptr));
}

// A last line without "\n" is returned, not lost.
TEST_F(FileTest, FileGetsLines) {
    // The size includes the terminator: with 4, "abcdefg\n" comes out as "abc", "def" and "g\n". A
    // "\r\n" pair becomes "\n", which takes a look at the character after each "\r".
    struct Case {
        std::string text;
        int32_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", 64, {"ab\n", "cd"}},
        {"one\ntwo\n", 64, {"one\n", "two\n"}},
        {"a\rb\n", 64, {"a\rb\n"}}, // a lone "\r" stays
        {"end\r", 64, {"end\r"}},
        {"abcdefg\n", 4, {"abc", "def", "g\n"}},
        {"", 64, {}},
        {"\n\n", 64, {"\n", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("lines.txt", c.text);
        // On disk (the stream's own push-back) and in memory (seek back).
        TFile disk, buffer;
        ASSERT_TRUE(disk.Open("::lines.txt", kFileRead));
        ASSERT_TRUE(buffer.Open("buffer:", kFileWrite));
        buffer.Write(c.text.data(), static_cast<int32_t>(c.text.size()));
        // Writing leaves the position at the end, where the reader would find no line.
        buffer.Seek(0, kSeekStart);
        EXPECT_EQ(Lines(&disk, c.size), c.lines);
        EXPECT_EQ(Lines(&buffer, c.size), c.lines);
    }
    char buf[4];
    EXPECT_EQ(FileGets(nullptr, buf, 4), nullptr);
    TFile empty;
    EXPECT_EQ(FileGets(&empty, buf, 4), nullptr);
}
