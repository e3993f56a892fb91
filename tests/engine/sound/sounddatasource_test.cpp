/*
 * Checks how a sound name leads to a data source and how a source is decoded into memory. Builders
 * are entered by extension in a registry reached through static calls, so a test that needs them
 * registers its own first, and the fixture empties the registry afterwards. Fake builders hand
 * back sources with distinct sample rates, and the rate then tells which builder answered. Files
 * come from an in-memory set instead of the disk. A separate table covers the conversion of
 * seconds to milliseconds.
 */
#include "engine/sound/oggdatasource.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/speexdatasource.h"
#include "tests/engine/sound/soundtestutil.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ZB50;
using namespace ZB50::test;

namespace {

// Answers a recognisable source and remembers the name it was given.
class TNamedBuilder : public TSoundDataSourceBuilder {
public:
    explicit TNamedBuilder(int32_t rate) : mRate(rate) {}
    // Never looks at whether the file exists. Four bytes of PCM are enough, because the tests look
    // only at the rate and at the recorded arguments.
    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) override {
        names.push_back(name.c_str());
        streams.push_back(stream);
        return std::make_shared<TPcmSource>(1, mRate, Bytes(4));
    }
    std::vector<std::string> names;
    std::vector<bool> streams;

private:
    // Marks the sources of this builder: 8000 from GetRate() points to the spx builder, 11025 to
    // the ogg one.
    int32_t mRate;
};

class SoundDataSourceTest : public ::testing::Test {
protected:
    // The fake builders are locals of the test bodies, so their registrations must not reach the
    // next test.
    void TearDown() override { TSoundDataSourceBuilder::DestroyRegistry(); }
    TMemoryFiles files;
};

TEST_F(SoundDataSourceTest, FileNamesResolveToTheFirstRegisteredExtensionThatExists) {
    TNamedBuilder ogg(11025), spx(8000);
    // Registered in descending order on purpose: "both" must still resolve to "both.ogg", so the
    // order of registration cannot be what decides.
    TSoundDataSourceBuilder::Register("spx", &spx);
    TSoundDataSourceBuilder::Register("ogg", &ogg);
    files.Add("both.ogg", {});
    files.Add("both.spx", {});
    files.Add("voice.spx", {});
    files.Add("plain", {});
    struct Case {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"plain", "plain"},   // the name itself exists
        {"both", "both.ogg"}, // extensions in ascending order
        {"voice", "voice.spx"}, {"both.ogg", "both.ogg"}, {"missing", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(TSoundDataSourceBuilder::ResolveFileName(c.name).c_str(), c.resolved) << c.name;
}

TEST_F(SoundDataSourceTest, CreateForFilePicksTheBuilderByExtensionOrByTheFileThatExists) {
    TNamedBuilder ogg(11025), spx(8000), replaced(1);
    TSoundDataSourceBuilder::Register("ogg", &replaced);
    TSoundDataSourceBuilder::Register("ogg", &ogg); // replaces
    TSoundDataSourceBuilder::Register("spx", &spx);
    files.Add("song.wav.ogg", {});

    std::shared_ptr<TSoundDataSource> a = TSoundDataSourceBuilder::CreateForFile("voice.spx", true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetRate(), 8000);
    EXPECT_EQ(spx.names, std::vector<std::string>{"voice.spx"}); // even when absent: the builder decides
    // An unregistered extension: the file completed with ".ogg" exists.
    std::shared_ptr<TSoundDataSource> b = TSoundDataSourceBuilder::CreateForFile("song.wav", false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetRate(), 11025);
    // The builder receives the completed name, not the "song.wav" that was asked for.
    EXPECT_EQ(ogg.names, std::vector<std::string>{"song.wav.ogg"});
    EXPECT_EQ(ogg.streams, std::vector<bool>{false});
    EXPECT_TRUE(replaced.names.empty());
    EXPECT_FALSE(TSoundDataSourceBuilder::CreateForFile("nothing.wav", true));

    // Without registered extensions there is nothing to append, so "song.wav" no longer resolves
    // although "song.wav.ogg" still exists. TearDown destroys the registry once more, so a
    // repeated call has to be harmless.
    TSoundDataSourceBuilder::DestroyRegistry();
    EXPECT_FALSE(TSoundDataSourceBuilder::CreateForFile("voice.spx", true));
    EXPECT_STREQ(TSoundDataSourceBuilder::ResolveFileName("song.wav").c_str(), "");
}

TEST_F(SoundDataSourceTest, UnknownExtensionFallsBackToARealOggFile) {
    RegisterOggDataSource();
    RegisterSpeexDataSource();
    files.Add("theme.mp3.ogg", EncodeOggVorbis(1, 8000, Tone(440, 8000, 4000, 8000)));
    std::shared_ptr<TSoundDataSource> source = TSoundDataSourceBuilder::CreateForFile("theme.mp3", false);
    ASSERT_TRUE(source);
    // The length counts decoded bytes: 4000 mono samples of 2 bytes each.
    EXPECT_EQ(source->GetLength(), 8000u);
}

TEST_F(SoundDataSourceTest, MemorySourceCopiesItsSourceAndReadsWithinBounds) {
    Bytes pcm(1000);
    // Neighbouring bytes differ and the pattern repeats only every 256 bytes, so data copied from
    // a slightly wrong offset would show.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 7);
    auto pcmSource = std::make_shared<TPcmSource>(2, 22050, pcm);
    TMemDataSource memory(pcmSource);
    EXPECT_EQ(memory.GetLength(), 1000u);
    EXPECT_EQ(memory.GetChannels(), 2);
    EXPECT_EQ(memory.GetRate(), 22050);
    EXPECT_DOUBLE_EQ(memory.GetDuration(), pcmSource->GetDuration());
    ASSERT_EQ(pcmSource->reads.size(), 1u); // one read of everything
    EXPECT_EQ(pcmSource->reads[0].offset, 0u);
    EXPECT_EQ(pcmSource->reads[0].size, 1000u);

    Bytes out(300, 0xEE);
    // Only 1000 - 900 = 100 bytes are left, so the request for 300 is cut short.
    EXPECT_EQ(memory.Read(out.data(), 900, 300), 100u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), Bytes(pcm.begin() + 900, pcm.end()));
    EXPECT_EQ(out[100], 0xEE); // nothing written past what was read
    EXPECT_EQ(memory.Read(out.data(), 1000, 300), 0u);
    // An offset past the end must give 0 as well; an unsigned 1000 - 5000 would wrap to a huge
    // remainder.
    EXPECT_EQ(memory.Read(out.data(), 5000, 300), 0u);
}

TEST_F(SoundDataSourceTest, MemorySourceSilencesWhatAShortReadLeftOut) {
    auto damaged = std::make_shared<TPcmSource>(1, 8000, Bytes(600, 0x11));
    // 600 bytes exist and 1000 are announced. The memory source keeps the announced length, and
    // the last 400 bytes must read as zero.
    damaged->claimedLength = 1000; // announces more than it can deliver
    TMemDataSource memory(damaged);
    ASSERT_EQ(memory.GetLength(), 1000u);
    Bytes out(1000);
    ASSERT_EQ(memory.Read(out.data(), 0, 1000), 1000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 600, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(out.begin() + 600, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SoundDataSourceTest, DecodingIntoMemoryRefusesOutsizedLengthsBeforeAllocating) {
    for (uint64_t claimed : {(uint64_t(1) << 32) + 16, kMaxMemorySourceBytes + 2}) {
        auto huge = std::make_shared<TPcmSource>(2, 44100, Bytes(16));
        huge->claimedLength = claimed; // (the low 32 bits of the first would say 16)
        EXPECT_FALSE(DecodeToMemory(huge)) << claimed;
        // No read took place, so the refusal rests on the announced length alone.
        EXPECT_TRUE(huge->reads.empty());
    }
    // The counterpart: a length within the limit is still decoded.
    auto small = std::make_shared<TPcmSource>(2, 44100, Bytes(16, 3));
    std::shared_ptr<TSoundDataSource> memory = DecodeToMemory(small);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->GetLength(), 16u);
}

} // namespace

namespace {

// Durations become milliseconds within 32 bits, whatever a file told.
TEST(SecondsToMsTest, HoldsEveryDurationToThirtyTwoBits) {
    // Negative and NaN durations give 0, and anything too large stops at UINT32_MAX. For 4294967 s
    // the product 4294967000 is not a float; floats just below 2^32 lie 256 apart, and the nearest
    // is 4294967040.
    struct Case {
        float seconds;
        uint32_t ms;
    } cases[] = {
        {1.02f, 1020},
        {0.0f, 0},
        {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {4294967.0f, 4294967040u}, // 32-bit float steps
        {2.49e7f, UINT32_MAX},
        {2.09e14f, UINT32_MAX},
        {std::numeric_limits<float>::infinity(), UINT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToMs(c.seconds), c.ms) << c.seconds;
}

} // namespace
