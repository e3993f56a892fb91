/*
 * Opens a file registered in the engine's memory through the sound code's own stream functions,
 * then checks its size, reads and seeks.
 */
#include "engine/platform/filesystem.h"
#include "engine/sound/soundstream.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

// Without files of its own the sound code reads the engine's file system.
TEST(SoundStream, EngineFilesStandBehindTheSeam) {
    ResetFileLayer();
    static const char bytes[] = "0123456789";
    // The length of 10 leaves out the zero that ends the literal, so the stream's size is 10, not
    // 11.
    RegisterMemoryFile("sounds/ten.raw", bytes, 10);
    EXPECT_TRUE(SoundFileExists("sounds/ten.raw"));
    EXPECT_FALSE(SoundFileExists("sounds/none.raw"));
    EXPECT_FALSE(OpenSoundStream("sounds/none.raw"));

    std::unique_ptr<TSoundStream> stream = OpenSoundStream("sounds/ten.raw");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetSize(), 10);
    // Only four of the eight bytes are read, so the zeros behind them end the string for the
    // comparison.
    char buf[8] = {};
    EXPECT_EQ(stream->Read(buf, 4), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(stream->Tell(), 4);

    struct Case {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    } cases[] = {
        {-2, kSoundSeekCurrent, true, 2},    {-3, kSoundSeekEnd, true, 7},
        {10, kSoundSeekStart, true, 10},     {11, kSoundSeekStart, false, 10},
        {-1, kSoundSeekStart, false, 10},    {0, 9, false, 10},
        {-20, kSoundSeekCurrent, false, 10},
    };
    // The rows share one stream and run in order, starting at position 4: 4 - 2 = 2, then 10 - 3 =
    // 7, then 10, the end, which is allowed. The rest fail, 9 being no known origin, and a failed
    // seek must leave the position at 10.
    for (const Case& c : cases) {
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(stream->Tell(), c.position);
    }
    // Reading at the end returns 0 bytes, not an error.
    EXPECT_EQ(stream->Read(buf, 4), 0);

    RegisterMemoryFile("sounds/ten.raw", nullptr, 0);
    ResetFileLayer();
}

} // namespace
