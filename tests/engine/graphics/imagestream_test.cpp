#include "engine/graphics/imagestream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace ZB50;

TEST(ImageBufferBytes, SizesInSixtyFourBitsWithinTheLimits) {
    struct Case {
        uint64_t width, height, bytes;
    } cases[] = {
        {1, 1, 4},
        {1024, 768, 1024 * 768 * 4},
        {8192, 4096, kMaxImageMemory},  // exactly the memory limit
        {16384, 2048, kMaxImageMemory}, // widest side at its limit
        {16384, 2049, 0},               // one row past the memory limit
        {16385, 1, 0},                  // a side past its limit
        {1, 16385, 0},
        {0, 10, 0},
        {10, 0, 0},
        {65536, 65536, 0},                         // 2^34 bytes: would wrap 32-bit sums
        {uint64_t(1) << 33, uint64_t(1) << 33, 0}, // would wrap even 64-bit products
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageBufferBytes(c.width, c.height), c.bytes) << c.width << "x" << c.height;
}

TEST(MemoryImageStream, ReadsSeeksAndWritesLikeAFile) {
    TMemoryImageStream s({1, 2, 3, 4, 5}, "five");
    EXPECT_STREQ(s.Name().c_str(), "five");
    uint8_t buf[8] = {};
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(s.Tell(), 2);
    EXPECT_EQ(s.Read(buf, 8), 3u); // short read at the end
    EXPECT_EQ(s.Read(buf, 8), 0u);

    EXPECT_TRUE(s.Seek(-2, TImageStream::kFromEnd));
    EXPECT_EQ(s.Tell(), 3);
    EXPECT_TRUE(s.Seek(-1, TImageStream::kFromCurrent));
    EXPECT_EQ(s.Tell(), 2);
    EXPECT_TRUE(s.Seek(5, TImageStream::kFromStart));

    // Out of range or unknown origins leave the position alone.
    EXPECT_FALSE(s.Seek(6, TImageStream::kFromStart));
    EXPECT_FALSE(s.Seek(-6, TImageStream::kFromEnd));
    EXPECT_FALSE(s.Seek(1, TImageStream::kFromCurrent));
    EXPECT_FALSE(s.Seek(std::numeric_limits<int64_t>::min(), TImageStream::kFromCurrent));
    EXPECT_FALSE(s.Seek(std::numeric_limits<int64_t>::max(), TImageStream::kFromEnd));
    EXPECT_FALSE(s.Seek(0, 7));
    EXPECT_EQ(s.Tell(), 5);

    // Writes overwrite, then extend.
    ASSERT_TRUE(s.Seek(3, TImageStream::kFromStart));
    const uint8_t more[] = {9, 9, 9};
    EXPECT_EQ(s.Write(more, 3), 3u);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 3, 9, 9, 9}));
}
