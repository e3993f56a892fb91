#include "engine/sound/speexdatasource.h"
#include "tests/engine/sound/soundtestutil.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

constexpr int32_t kSpeexRate = 8000;
constexpr uint32_t kFrameBytes = 160 * 2; // one narrowband frame, mono

class SpeexDataSourceTest : public ::testing::Test {
protected:
    std::shared_ptr<TSoundDataSource> Create(const char* name, bool stream) {
        TSpeexDataSourceBuilder builder;
        return builder.Create(name, stream);
    }

    // One second of tone unless told otherwise.
    Bytes Make(const TSpeexSpec& spec, double seconds = 1.0) {
        return MakeSpeexFile(
            spec, Tone(440, kSpeexRate, static_cast<uint32_t>(seconds * kSpeexRate), 8000, spec.channels));
    }

    TMemoryFiles files;
};

TEST_F(SpeexDataSourceTest, WaveSizeDecidesLengthAndWhetherItDecodesIntoMemory) {
    TSpeexSpec withSize;
    files.Add("short.spx", Make(withSize, 1.0));
    TSpeexSpec noSize;
    noSize.waveSize = false;
    files.Add("unsized.spx", Make(noSize, 1.0));
    files.Add("long.spx", Make(withSize, 3.0));

    struct Case {
        const char* name;
        bool stream;
        bool inMemory;
        uint64_t length;
    } cases[] = {
        {"short.spx", false, true, 16000},
        {"short.spx", true, false, 16000},
        {"long.spx", false, false, 48000},
        // Unknown length: huge duration, so it streams even when memory was asked.
        {"unsized.spx", false, false, kSpeexUnknownLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " stream " << c.stream);
        std::shared_ptr<TSoundDataSource> source = Create(c.name, c.stream);
        ASSERT_TRUE(source);
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.inMemory);
        EXPECT_EQ(source->GetLength(), c.length);
        EXPECT_EQ(source->GetRate(), kSpeexRate);
        EXPECT_EQ(source->GetChannels(), 1);
        EXPECT_DOUBLE_EQ(source->GetDuration(), c.length * 0.5 / kSpeexRate);
    }

    const Bytes memory = ReadAll(*Create("short.spx", false));
    const Bytes streamed = ReadAll(*Create("short.spx", true));
    ASSERT_EQ(memory.size(), 16000u);
    EXPECT_EQ(memory, streamed);
    const Samples s = FromBytes(memory.data(), memory.size());
    EXPECT_NEAR(RisingCrossings(s), 440, 4);
    // The unsized stream ends where its packets end.
    EXPECT_EQ(ReadAll(*Create("unsized.spx", true)).size(), 16000u);
}

TEST_F(SpeexDataSourceTest, ReadsContinueWhateverTheOffsetAndZeroStartsAgain) {
    files.Add("tone.spx", Make(TSpeexSpec()));
    const Bytes all = ReadAll(*Create("tone.spx", true));
    std::shared_ptr<TSoundDataSource> source = Create("tone.spx", true);
    Bytes block(1000);
    ASSERT_EQ(source->Read(block.data(), 0, 1000), 1000u);
    EXPECT_EQ(block, Bytes(all.begin(), all.begin() + 1000));
    // Any other offset reads on from where the last read stopped.
    ASSERT_EQ(source->Read(block.data(), 7000, 1000), 1000u);
    EXPECT_EQ(block, Bytes(all.begin() + 1000, all.begin() + 2000));
    ASSERT_EQ(source->Read(block.data(), 0, 1000), 1000u);
    EXPECT_EQ(block, Bytes(all.begin(), all.begin() + 1000));
}

TEST_F(SpeexDataSourceTest, FramesPerPacketFillTheBufferInOrder) {
    // The same frames packed one, three, or one with a header saying 0,
    // decode to the same samples.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        Samples input = Tone(440, kSpeexRate, 160 * 30, 8000, channels);
        if (channels == 2)
            for (size_t i = 1; i < input.size(); i += 2)
                input[i] /= 8; // a quiet right channel
        TSpeexSpec one;
        one.channels = channels;
        TSpeexSpec three = one;
        three.framesPerPacket = 3;
        TSpeexSpec zero = one;
        zero.headerFramesPerPacket = 0;
        files.Add("one.spx", MakeSpeexFile(one, input));
        files.Add("three.spx", MakeSpeexFile(three, input));
        files.Add("zero.spx", MakeSpeexFile(zero, input));

        const Bytes reference = ReadAll(*Create("one.spx", true));
        ASSERT_EQ(reference.size(), 160u * 30 * channels * 2);
        EXPECT_EQ(ReadAll(*Create("three.spx", true)), reference);
        EXPECT_EQ(ReadAll(*Create("zero.spx", true)), reference);
        if (channels == 2) {
            const Samples s = FromBytes(reference.data(), reference.size());
            const double left = Rms(Channel(s, 0));
            const double right = Rms(Channel(s, 1));
            EXPECT_GT(left, 2000);
            EXPECT_LT(right, left / 3);
        }
    }
}

TEST_F(SpeexDataSourceTest, HeadersThatCannotPlayAreRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* what;
        int framesPerPacket;
        int32_t rate;
        int versionBump;
        const char* log;
    } cases[] = {
        {"frames per packet", 1000000, kSpeexRate, 0, "ERROR: Speex header with 1000000 frames per packet"},
        {"negative frames per packet", -5, kSpeexRate, 0, "ERROR: Speex header with -5 frames per packet"},
        {"rate 0", 1, 0, 0, "at 0 Hz cannot play"},
        {"huge rate", 1, 100000000, 0, "at 100000000 Hz cannot play"},
        {"newer", 1, kSpeexRate, 1, "encoded with a newer version of Speex"},
        {"older", 1, kSpeexRate, -1, "encoded with an older version of Speex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TSpeexSpec spec;
        spec.headerFramesPerPacket = c.framesPerPacket;
        spec.rate = c.rate;
        spec.versionBump = c.versionBump;
        files.Add("bad.spx", Make(spec, 0.2));
        TSpeexDataSource source;
        EXPECT_FALSE(source.Open("bad.spx"));
        EXPECT_FALSE(Create("bad.spx", false));
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        uint8_t byte;
        EXPECT_EQ(source.Read(&byte, 0, 1), 0u);
    }
    EXPECT_FALSE(Create("missing.spx", true));
    files.Add("text.spx", Bytes(1000, 'x'));
    EXPECT_FALSE(Create("text.spx", true));
}

TEST_F(SpeexDataSourceTest, ACorruptPacketEndsTheData) {
    int frameSize = 0;
    const TSpeexSpec spec;
    const std::vector<Bytes> clean =
        EncodeSpeexPackets(spec, Tone(440, kSpeexRate, kSpeexRate, 8000), &frameSize);
    ASSERT_EQ(frameSize, 160);
    files.Add("clean.spx", WriteSpeexFile(spec, clean, frameSize, 16000));
    const Bytes reference = ReadAll(*Create("clean.spx", true));

    struct Case {
        const char* what;
        Bytes packet;
        const char* log;
    } cases[] = {
        // Narrowband bit 0, then mode 10: no such mode.
        {"bad mode", Bytes{0x50, 0, 0, 0}, "Decoding error: corrupted stream?"},
        // Mode 5 needs 300 bits; the packet has 16.
        {"truncated", Bytes{0x28, 0}, "Decoding overflow: corrupted stream?"},
    };
    constexpr size_t kBadPacket = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::vector<Bytes> packets = clean;
        packets[kBadPacket] = c.packet;
        files.Add("bad.spx", WriteSpeexFile(spec, packets, frameSize, 16000));
        std::shared_ptr<TSoundDataSource> source = Create("bad.spx", true);
        ASSERT_TRUE(source);
        const Bytes got = ReadAll(*source);
        EXPECT_EQ(got.size(), kBadPacket * kFrameBytes);
        EXPECT_EQ(got, Bytes(reference.begin(), reference.begin() + got.size()));
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    }
}

// Bytes that begin like pages but fail their checksum cost the page sync a
// checksum of all each would hold ("OggS" and twelve 0xFF claim 55 KB): the
// sound ends at a megabyte of them, with a line, and plays again from its
// start.
TEST_F(SpeexDataSourceTest, PageLikeRunsEndTheSound) {
    const Bytes clean = Make(TSpeexSpec(), 12.0);
    files.Add("clean.spx", clean);
    const Bytes all = ReadAll(*Create("clean.spx", true));
    const std::vector<size_t> pages = PageOffsets(clean);
    ASSERT_GE(pages.size(), 4u);
    Bytes strays;
    while (strays.size() < (1u << 20)) {
        strays.insert(strays.end(), {'O', 'g', 'g', 'S'});
        strays.insert(strays.end(), 12, 0xFF);
    }
    Bytes damaged = clean;
    damaged.insert(damaged.begin() + std::ptrdiff_t(pages.back()), strays.begin(), strays.end());
    files.Add("strays.spx", damaged);
    LogCapture log;
    std::shared_ptr<TSoundDataSource> source = Create("strays.spx", true);
    ASSERT_TRUE(source);
    const Bytes got = ReadAll(*source);
    ASSERT_GT(got.size(), 0u);
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(got, Bytes(all.begin(), all.begin() + std::ptrdiff_t(got.size())));
    EXPECT_TRUE(
        log.Contains("ERROR: Speex file strays.spx ends at bytes that look like pages but are not, too "
                     "many to check"))
        << log.Text();
    Bytes block(1000);
    ASSERT_EQ(source->Read(block.data(), 0, 1000), 1000u);
    EXPECT_EQ(block, Bytes(all.begin(), all.begin() + 1000));
}

TEST_F(SpeexDataSourceTest, AFailedRewindReturnsNoData) {
    files.Add("tone.spx", Make(TSpeexSpec()));
    std::shared_ptr<TSoundDataSource> source = Create("tone.spx", true);
    Bytes block(1000);
    ASSERT_EQ(source->Read(block.data(), 0, 1000), 1000u);
    files.FailSeeks(true);
    EXPECT_EQ(source->Read(block.data(), 0, 1000), 0u);
    files.FailSeeks(false);
    EXPECT_EQ(source->Read(block.data(), 0, 1000), 0u);
}

} // namespace
