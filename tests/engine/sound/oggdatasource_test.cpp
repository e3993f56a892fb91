#include "engine/sound/oggdatasource.h"
#include "engine/sound/vorbissetup.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/oggpages.h"

#include <functional>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

constexpr int32_t kRate = 8000;
// Links enough that a chain is more than an intro and its loop.
constexpr int kChainLinks = 5;

class OggDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterOggDataSource(); }
    void TearDown() override { TSoundDataSourceBuilder::DestroyRegistry(); }

    // A mono tone of the given length as "name".
    void AddTone(const std::string& name, double seconds) {
        files.Add(name,
                  EncodeOggVorbis(1, kRate, Tone(440, kRate, static_cast<uint32_t>(seconds * kRate), 8000)));
    }

    std::shared_ptr<TSoundDataSource> Create(const char* name, bool stream) {
        TOggDataSourceBuilder builder;
        return builder.Create(name, stream);
    }

    TMemoryFiles files;
};

TEST_F(OggDataSourceTest, ShortSoundsDecodeIntoMemoryUnlessTheyStream) {
    struct Case {
        double seconds;
        bool stream;
        bool keepUncompressed;
        bool inMemory;
    } cases[] = {
        {1.5, false, false, true},   // short: decoded once
        {10.0, false, false, false}, // long: compressed bytes in memory
        {10.0, false, true, true},   // "keepogguncompressed"
        {1.5, true, false, false},   // a stream is never decoded whole
        {10.0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.seconds << " s, stream " << c.stream << ", keep " << c.keepUncompressed);
        AddTone("tone.ogg", c.seconds);
        TScopedSetting keep("keepogguncompressed", c.keepUncompressed ? "1" : "0");
        std::shared_ptr<TSoundDataSource> source = Create("tone.ogg", c.stream);
        ASSERT_TRUE(source);
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.inMemory);
        EXPECT_EQ(dynamic_cast<TOggDataSource*>(source.get()) != nullptr, !c.inMemory);
        EXPECT_EQ(source->GetLength(), static_cast<uint64_t>(c.seconds * kRate) * 2);
        EXPECT_EQ(source->GetRate(), kRate);
        EXPECT_EQ(source->GetChannels(), 1);
        EXPECT_NEAR(source->GetDuration(), c.seconds, 1e-3);
    }
}

TEST_F(OggDataSourceTest, InMemoryAndStreamedDecodeTheSameSamples) {
    AddTone("tone.ogg", 1.0);
    std::shared_ptr<TSoundDataSource> memory = Create("tone.ogg", false);
    std::shared_ptr<TSoundDataSource> streamed = Create("tone.ogg", true);
    ASSERT_TRUE(memory && streamed);
    const Bytes a = ReadAll(*memory);
    EXPECT_EQ(a.size(), memory->GetLength());
    EXPECT_EQ(a, ReadAll(*streamed));
    // The decoded tone is still the tone.
    const Samples s = FromBytes(a.data(), a.size());
    EXPECT_NEAR(RisingCrossings(s), 440, 2);
    EXPECT_NEAR(Rms(s), 8000 / std::sqrt(2.0), 600);
}

TEST_F(OggDataSourceTest, NameWithoutExtensionFallsBackToDotOgg) {
    AddTone("music.ogg", 0.5);
    TOggDataSource source;
    EXPECT_TRUE(source.Open("music", true));
    EXPECT_EQ(source.GetLength(), 8000u);
    EXPECT_TRUE(Create("music", false));

    LogCapture log;
    TOggDataSource missing;
    EXPECT_FALSE(missing.Open("silence", true));
    EXPECT_FALSE(Create("silence", false));
    EXPECT_EQ(log.Text(), ""); // the sound logs the missing file, not the decoder
}

TEST_F(OggDataSourceTest, LengthCountsBothChannelsAndReadsStartAtTheirFrame) {
    Samples stereo(200);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<int16_t>((i % 2 ? -1 : 1) * static_cast<int>(i) * 100);
    files.Add("pair.ogg", EncodeOggVorbis(2, 44100, stereo));
    std::shared_ptr<TSoundDataSource> whole = Create("pair.ogg", true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetChannels(), 2);
    EXPECT_EQ(whole->GetLength(), 400u);
    const Bytes all = ReadAll(*whole);
    ASSERT_EQ(all.size(), 400u);

    std::shared_ptr<TSoundDataSource> fresh = Create("pair.ogg", true);
    Bytes part(80);
    EXPECT_EQ(fresh->Read(part.data(), 40, 80), 80u); // frame 10 onwards
    EXPECT_EQ(part, Bytes(all.begin() + 40, all.begin() + 120));
}

TEST_F(OggDataSourceTest, SequentialReadsContinueAndReadingAtZeroSeeksBack) {
    AddTone("tone.ogg", 1.0);
    std::shared_ptr<TSoundDataSource> reference = Create("tone.ogg", true);
    const Bytes all = ReadAll(*reference);
    ASSERT_EQ(all.size(), 16000u);

    std::shared_ptr<TSoundDataSource> source = Create("tone.ogg", true);
    Bytes block(4096);
    ASSERT_EQ(source->Read(block.data(), 0, 4096), 4096u);
    EXPECT_EQ(block, Bytes(all.begin(), all.begin() + 4096));
    ASSERT_EQ(source->Read(block.data(), 4096, 4096), 4096u);
    EXPECT_EQ(block, Bytes(all.begin() + 4096, all.begin() + 8192));
    ASSERT_EQ(source->Read(block.data(), 0, 4096), 4096u);
    EXPECT_EQ(block, Bytes(all.begin(), all.begin() + 4096));
    // At the end: what is left, then nothing.
    EXPECT_EQ(source->Read(block.data(), 14000, 4096), 2000u);
    EXPECT_EQ(source->Read(block.data(), 16000, 4096), 0u);
}

TEST_F(OggDataSourceTest, ACorruptPageEndsTheData) {
    const Bytes clean = EncodeOggVorbis(1, kRate, NoisyTone(440, kRate, 4 * kRate, 8000));
    files.Add("clean.ogg", clean);
    const Bytes reference = ReadAll(*Create("clean.ogg", true));
    ASSERT_EQ(reference.size(), 64000u);

    Bytes damaged = clean;
    const std::vector<size_t> pages = PageOffsets(damaged);
    ASSERT_GE(pages.size(), 4u);
    const size_t middle = pages[pages.size() / 2];
    for (size_t i = middle + 40; i < middle + 60 && i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    files.Add("damaged.ogg", damaged);

    TScopedSetting keep("keepogguncompressed", "1");
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "streamed" : "decoded into memory");
        std::shared_ptr<TSoundDataSource> source = Create("damaged.ogg", stream);
        ASSERT_TRUE(source);
        const Bytes got = ReadAll(*source);
        if (stream) {
            // The read ends at the damage; what came before is intact.
            ASSERT_GT(got.size(), 0u);
            ASSERT_LT(got.size(), reference.size());
            EXPECT_EQ(got, Bytes(reference.begin(), reference.begin() + got.size()));
        } else {
            // The one read that filled the memory stopped there; the rest is silence.
            ASSERT_EQ(got.size(), source->GetLength());
            size_t firstDiff = 0;
            while (firstDiff < got.size() && got[firstDiff] == reference[firstDiff])
                ++firstDiff;
            ASSERT_LT(firstDiff, got.size());
            EXPECT_TRUE(std::all_of(got.begin() + firstDiff, got.end(), [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(OggDataSourceTest, AFailedSeekReturnsNoData) {
    AddTone("tone.ogg", 1.0);
    const Bytes all = ReadAll(*Create("tone.ogg", true));
    std::shared_ptr<TSoundDataSource> source = Create("tone.ogg", true);
    Bytes block(800);
    ASSERT_EQ(source->Read(block.data(), 4000, 800), 800u);
    // Back to the start: the decoder goes back in the file.
    files.FailSeeks(true);
    EXPECT_EQ(source->Read(block.data(), 0, 800), 0u);
    files.FailSeeks(false);
    // The decoder may not recover from the failure, but it never hands out
    // samples from the wrong place.
    const uint32_t got = source->Read(block.data(), 0, 800);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + got), Bytes(all.begin(), all.begin() + got));
}

// A streamed file changed while it plays (a modder's export over it, under
// the same serial): the decoder never unpacks headers the file was not
// opened with, where a mono stream would be read as the stereo it was, nor
// a setup the scan never saw, nor goes to a page by offsets the file no
// longer has. One line says so.
TEST_F(OggDataSourceTest, AStreamedFileChangedWhileItPlaysGivesNothingItWasNotOpenedWith) {
    const Bytes stereo = EncodeOggVorbis(2, kRate, NoisyTone(440, kRate, 2 * kRate, 8000, 2), 0.4f, 900);
    const Bytes mono = EncodeOggVorbis(1, kRate, NoisyTone(440, kRate, 2 * kRate, 8000), 0.4f, 900);
    ASSERT_GE(PageOffsets(stereo).size(), 5u);
    files.Add("live.ogg", stereo);
    const Bytes all = ReadAll(*Create("live.ogg", true));
    struct Case {
        const char* what;
        Bytes now;
        size_t fromStart; // what a read from the start gives after the change
        bool logged;
    } cases[] = {
        {"rewritten in mono", mono, 0, true},
        {"its headers kept, its last page cut off",
         Bytes(stereo.begin(), stereo.begin() + std::ptrdiff_t(PageOffsets(stereo).back())), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.Add("live.ogg", stereo);
        std::shared_ptr<TSoundDataSource> source = Create("live.ogg", true);
        ASSERT_TRUE(source);
        Bytes block(4000);
        ASSERT_EQ(source->Read(block.data(), 8000, 4000), 4000u);
        LogCapture log;
        files.Rewrite("live.ogg", c.now);
        for (const uint32_t from : {0u, 2000u, 0u}) {
            const uint32_t got = source->Read(block.data(), from, 4000);
            EXPECT_EQ(got, from == 0 ? c.fromStart : got);
            EXPECT_EQ(Bytes(block.begin(), block.begin() + got), Bytes(all.begin() + from, all.begin() + from + got));
        }
        EXPECT_EQ(log.Count("OGG file live.ogg changed since it was opened: it plays no further"), c.logged ? 1 : 0)
            << log.Text();
    }
}

// A sound that loops goes back to its start from where it is: the decoder
// goes back within the link it has set up, not through its headers again
// (a picture in the comments makes them a megabyte).
TEST_F(OggDataSourceTest, GoingBackWithinALinkReadsNotItsHeadersAgain) {
    const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(256 * 1024, 'A');
    files.Add("tagged.ogg", EncodeOggVorbis(2, 22050, NoisyTone(440, 22050, 3 * 22050, 8000, 2), 0.4f, 910, picture));
    const Bytes all = ReadAll(*Create("tagged.ogg", true));
    ASSERT_EQ(all.size(), 3u * 22050 * 4);
    std::shared_ptr<TSoundDataSource> source = Create("tagged.ogg", true);
    ASSERT_TRUE(source);
    Bytes block(4000);
    for (const uint32_t from : {200000u, 0u, 120000u, 12000u, 0u}) {
        SCOPED_TRACE(from);
        const uint64_t before = files.BytesRead();
        ASSERT_EQ(source->Read(block.data(), from, 4000), 4000u);
        EXPECT_EQ(block, Bytes(all.begin() + from, all.begin() + from + 4000));
        EXPECT_LT(files.BytesRead() - before, picture.size());
    }
}

// A file whose decoder setup fails (an over-full Huffman code): the library
// keeps the half-built codebooks and, asked again, divided by a dimension of 0.
TEST_F(OggDataSourceTest, AFileTheLibraryCannotSetUpGivesNothing) {
    std::ifstream in(std::string(ZB_FUZZ_CORPUS_DIR) + "/ogg/regression-failed-decoder-setup",
                     std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    files.Add("broken.ogg", bytes);
    LogCapture log;
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "streamed" : "from memory");
        std::shared_ptr<TSoundDataSource> source = Create("broken.ogg", stream);
        if (source) {
            EXPECT_TRUE(ReadAll(*source).empty());
            Bytes block(800);
            EXPECT_EQ(source->Read(block.data(), 1600, 800), 0u);
        }
    }
    EXPECT_TRUE(log.Contains("cannot be decoded")) << log.Text();
}

TEST_F(OggDataSourceTest, FilesThatCannotPlayAreRefusedWithALogLine) {
    LogCapture log;
    files.Add("text.ogg", Bytes(5000, 'x'));
    EXPECT_FALSE(Create("text.ogg", true));
    EXPECT_FALSE(Create("text.ogg", false));
    EXPECT_TRUE(log.Contains("OGG file could not be opened"));

    // Three channels have no place in a stereo mix.
    const Bytes three = EncodeOggVorbis(3, 44100, Tone(440, 44100, 4410, 8000, 3));
    if (three.empty()) GTEST_SKIP() << "the encoder has no three-channel setup";
    files.Add("three.ogg", three);
    EXPECT_FALSE(Create("three.ogg", true));
    EXPECT_TRUE(log.Contains("cannot play (3 channels"));
}

// A few kilobytes of headers would have the library hold gigabytes, sort a
// codebook on the stack or unpack a residue map of one allocation a value:
// what the setup headers of all the file's streams declare is summed first,
// and a file past a limit is refused with a line, streamed or from memory.
// So is a setup the scan cannot read to its end as the library does: past
// where the two part, the library would build what was never counted.
TEST_F(OggDataSourceTest, SetupsThatDeclareTooMuchAreRefused) {
    constexpr size_t kPagesPerLink = 3; // identification, the other headers, audio
    constexpr size_t kOggSerialAt = 14;
    auto Joined = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const long large = kVorbisMaxCodebookEntries;
    constexpr size_t kOggHeaderTypeAt = 5;
    constexpr uint8_t kOggBos = 0x02;
    const std::string values = "its codebooks declare more than 4194304 values";
    const std::string linkValues = "its links' codebooks declare ";
    const std::string entries = "a codebook declares more than 65536 entries";
    const std::string maps = "its residues declare partition maps of more than 65536 values";
    TSetupSpec oneWideMap;
    oneWideMap.groupBits = 16;
    oneWideMap.groupDim = 4;
    oneWideMap.partitions = 16;
    TSetupSpec largeBooks;
    largeBooks.groupBits = 16;
    largeBooks.books = 33;
    TSetupSpec sharedMaps;
    sharedMaps.count = 64;
    sharedMaps.groupBits = 12;
    sharedMaps.groupDim = 2;
    sharedMaps.partitions = 64;
    const std::string dimensionless = "codebook 0 maps values in 0 dimensions";
    auto Varied = [](auto change) {
        TSetupSpec spec;
        change(spec);
        return HeadersWithStructures(1, spec);
    };
    // A stream of one packet, as pages.
    auto Flushed = [](int serial, const Bytes& content) {
        ogg_stream_state stream;
        ogg_stream_init(&stream, serial);
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(content.data());
        packet.bytes = static_cast<long>(content.size());
        packet.b_o_s = 1;
        ogg_stream_packetin(&stream, &packet);
        Bytes out;
        ogg_page page;
        while (ogg_stream_flush(&stream, &page))
            AppendPage(out, page);
        ogg_stream_clear(&stream);
        return out;
    };
    // A page of another stream, one packet whose bytes are a page of its own.
    Bytes hiddenPage = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate / 10, 8000));
    size_t hiddenAt = 0;
    {
        constexpr size_t kLead = 3;
        const Bytes outer = Flushed(5000, Joined(Bytes(kLead, 'y'), Flushed(5001, Bytes(10, 'x'))));
        const size_t second = PageOffsets(hiddenPage)[1];
        hiddenPage.insert(hiddenPage.begin() + static_cast<std::ptrdiff_t>(second), outer.begin(),
                          outer.end());
        hiddenAt = second + zbfuzz::kOggHeaderBytes + 1 + kLead; // past the outer page's one lacing value
    }
    // The same with runs that look like pages of 16 KB each, every 96 bytes,
    // but fail their checksum: checking them all would cost many times the
    // file's bytes.
    Bytes pageLikeRuns = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate / 10, 8000));
    {
        Bytes run = {'O', 'g', 'g', 'S', 0};
        run.resize(zbfuzz::kOggSegmentCountAt, 0xFF);
        run.push_back(64);
        run.resize(96, 0xFF);
        Bytes content;
        for (int i = 0; i < 32; ++i)
            content = Joined(content, run);
        content.resize(content.size() + 16 * 1024, 0);
        const Bytes outer = Flushed(5000, content);
        const size_t second = PageOffsets(pageLikeRuns)[1];
        pageLikeRuns.insert(pageLikeRuns.begin() + static_cast<std::ptrdiff_t>(second), outer.begin(),
                            outer.end());
    }
    struct Case {
        const char* what;
        Bytes bytes;
        std::string logged;
    } cases[] = {
        {"one book past the entries it may sort", HeadersWithCodebooks(1, 1, large + 1), entries},
        {"one book of a million entries", HeadersWithCodebooks(1, 1, 1L << 20), entries},
        {"many large books", HeadersWithCodebooks(1, 256, large), values},
        // Each link's setup is unpacked as playback enters it: within the
        // limit alone, but past what the file's bytes pay for in all.
        {"large books over chained links", HeadersWithStructures(4, largeBooks), linkValues},
        {"a stream that begins again under its serial",
         [&] {
             Bytes both = HeadersWithCodebooks(1, 1, 1, false);
             const Bytes again = HeadersWithCodebooks(1, 256, large);
             both.insert(both.end(), again.begin(), again.end());
             return both;
         }(),
         values},
        {"a stream whose later pages say they begin it",
         [&] {
             Bytes bytes = HeadersWithCodebooks(1, 256, large);
             for (size_t at = 1; at + zbfuzz::kOggHeaderBytes <= bytes.size(); ++at)
                 if (std::memcmp(bytes.data() + at, "OggS", 4) == 0) bytes[at + kOggHeaderTypeAt] |= kOggBos;
             return zbfuzz::WithOggChecksums(bytes.data(), bytes.size());
         }(),
         values},
        {"streams that never reach their setup",
         HeadersWithCodebooks(kVorbisMaxPendingStreams + 1, 1, 1, false),
         "more than 8 streams begin before their headers end"},
        {"a residue split by a wide book", HeadersWithStructures(1, oneWideMap), maps},
        {"residues that share one book", HeadersWithStructures(1, sharedMaps), maps},
        {"a page of no stream in a later link",
         [&] {
             Bytes bytes = HeadersWithStructures(2, {});
             const size_t stray = PageOffsets(bytes)[kPagesPerLink + 1];
             bytes[stray + kOggSerialAt] ^= 0x40;
             return zbfuzz::WithOggChecksums(bytes.data(), bytes.size());
         }(),
         "a page belongs to no stream begun in its link"},
        // The library looks each page's serial up among those its link began.
        {"more streams in a link than the library looks through quickly",
         [&] {
             Bytes bytes = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate / 10, 8000));
             const size_t second = PageOffsets(bytes)[1];
             Bytes others;
             for (int i = 0; i < kVorbisMaxStreamsPerLink; ++i) {
                 ogg_stream_state stream;
                 ogg_stream_init(&stream, 5000 + i);
                 uint8_t byte = 'x';
                 ogg_packet packet{};
                 packet.packet = &byte;
                 packet.bytes = 1;
                 packet.b_o_s = 1;
                 ogg_stream_packetin(&stream, &packet);
                 ogg_page page;
                 while (ogg_stream_flush(&stream, &page))
                     AppendPage(others, page);
                 ogg_stream_clear(&stream);
             }
             bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(second), others.begin(), others.end());
             return bytes;
         }(),
         "more than 32 streams begin in one link"},
        // Walking page by page the scan never meets a page inside another's
        // body; the library, seeking into the file, takes it up.
        {"a page hidden in another page's body", hiddenPage,
         "a page hides inside another page's body at byte " + std::to_string(hiddenAt)},
        {"page-like runs that would cost too much to check", pageLikeRuns,
         "too many page-like runs to check"},
        // The library takes a value-mapped book of no dimensions and reads
        // on: building it, it searches forever for its values (type 1), or
        // it builds the books after it, which the scan never saw.
        {"a book of no dimensions whose values the library seeks forever", HeadersWithDimensionlessBook(1),
         dimensionless},
        {"that book before one of 2^20 entries, sorted on the stack", HeadersWithDimensionlessBook(2, 1, 20),
         dimensionless},
        {"that book before 253 of 2^18 entries", HeadersWithDimensionlessBook(2, 253, 18), dimensionless},
        {"a setup that ends after its codebooks", HeadersWithCodebooks(1, 1, large),
         "its setup header ends inside its time-domain settings"},
        {"a floor of a type the library does not read", Varied([](TSetupSpec& s) { s.floorType = 2; }),
         "floor 0 is of type 2, which the library does not read"},
        {"a residue of a type the library does not read", Varied([](TSetupSpec& s) { s.residueType = 3; }),
         "residue 0 is of type 3, which the library does not read"},
        {"a mapping of a type the library does not read", Varied([](TSetupSpec& s) { s.mappingType = 1; }),
         "mapping 0 is of type 1, which the library does not read"},
        {"a mode with a window the library does not have", Varied([](TSetupSpec& s) { s.windowType = 1; }),
         "mode 0 asks for a window or transform the library does not have"},
        {"a setup without its framing bit", Varied([](TSetupSpec& s) { s.framing = false; }),
         "its setup header does not end in its framing bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), 64u * 1024);
        files.Add("bomb.ogg", c.bytes);
        for (bool stream : {true, false}) {
            LogCapture log;
            EXPECT_FALSE(Create("bomb.ogg", stream));
            EXPECT_TRUE(log.Contains("ERROR: OGG file bomb.ogg refused: " + c.logged)) << log.Text();
        }
    }
    // Within the limits the file goes on to the library, and plays.
    TSetupSpec largest;
    largest.groupBits = 16;
    files.Add("fits.ogg", HeadersWithStructures(1, largest));
    LogCapture log;
    EXPECT_TRUE(Create("fits.ogg", true));
    EXPECT_FALSE(log.Contains("refused")) << log.Text();
}

// A chain, each link with the most floors, residues and mappings the format
// allows: the decoder holds one link's setup at a time, and that stays
// within a few megabytes.
TEST_F(OggDataSourceTest, TheMostChainedSetupsStayWithinTheirMemory) {
    if (!AllocationPeak::Available()) GTEST_SKIP() << "counts through the sanitizer's allocator";
    TSetupSpec most;
    most.count = 64;
    files.Add("links.ogg", HeadersWithStructures(kChainLinks, most));
    LogCapture log;
    AllocationPeak peak;
    std::shared_ptr<TSoundDataSource> source = Create("links.ogg", true);
    ASSERT_TRUE(source) << log.Text();
    EXPECT_EQ(ReadAll(*source).size(), source->GetLength());
    EXPECT_LT(peak.Peak(), 8u << 20);
}

// What the scan prices a file at covers what opening and playing it holds,
// the library's allocations included, within the buffers no file changes;
// and it is no gross overestimate, so that a fuzzed file the library reads
// otherwise than the scan stands out.
TEST_F(OggDataSourceTest, TheScansPriceCoversWhatTheLibraryHolds) {
    if (!AllocationPeak::Available()) GTEST_SKIP() << "counts through the sanitizer's allocator";
    constexpr uint64_t kFixedBytes = 1u << 20;
    TSetupSpec largeBooks;
    largeBooks.groupBits = 16;
    largeBooks.books = 33;
    TSetupSpec wideBooks;
    wideBooks.groupBits = 16;
    wideBooks.groupDim = 4;
    wideBooks.books = 4;
    TSetupSpec most;
    most.count = 64;
    most.groupBits = 8;
    most.groupDim = 2;
    most.partitions = 8;
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a tone", EncodeOggVorbis(2, 44100, Tone(440, 44100, 44100, 8000, 2))},
        {"books at the entries a book may have", HeadersWithStructures(1, largeBooks)},
        {"books of four dimensions", HeadersWithStructures(1, wideBooks)},
        {"the most structures and partition maps, chained", HeadersWithStructures(2, most)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t at = 0;
        const TVorbisSetupScan scan = ScanVorbisSetup([&](char* buffer, int32_t size) {
            const size_t n = std::min(c.bytes.size() - at, static_cast<size_t>(size));
            std::memcpy(buffer, c.bytes.data() + at, n);
            at += n;
            return static_cast<int32_t>(n);
        });
        ASSERT_EQ(scan.refusal, "");
        files.Add("priced.ogg", c.bytes);
        uint64_t held = 0;
        {
            AllocationPeak peak;
            std::shared_ptr<TSoundDataSource> source = Create("priced.ogg", true);
            ASSERT_TRUE(source);
            ReadAll(*source);
            held = peak.Peak();
        }
        EXPECT_LE(held, scan.priceBytes + kFixedBytes);
        EXPECT_LE(scan.priceBytes, 4 * held + kFixedBytes);
    }
}

// Bytes that are not pages, after the last page or between pages: the
// library's searches pass them again at each 64 KB step back, and checksum
// all that each page-like run would hold ("OggS" and twelve 0xFF claim 55
// KB), the square of their length: 1 MB of them after the menu music held
// the game's start for 25 s. The scan refuses them before the library sees
// them; a tag some tools append, a last page cut short, and page-like bytes
// too close to the end to be checked still load.
TEST_F(OggDataSourceTest, BytesThatAreNotPagesAreRefusedBeforeTheLibrarySearchesThem) {
    const Bytes tone = EncodeOggVorbis(1, kRate, NoisyTone(440, kRate, 4 * kRate, 8000));
    const size_t third = PageOffsets(tone).at(2);
    Bytes pageLike;
    while (pageLike.size() < (1u << 20)) {
        pageLike.insert(pageLike.end(), {'O', 'g', 'g', 'S'});
        pageLike.insert(pageLike.end(), 12, 0xFF);
    }
    auto PageLike = [&](size_t bytes) {
        return Bytes(pageLike.begin(), pageLike.begin() + std::ptrdiff_t(bytes));
    };
    auto Appended = [&](const Bytes& bytes) {
        Bytes out = tone;
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    auto Between = [&](const Bytes& bytes) {
        Bytes out = tone;
        out.insert(out.begin() + std::ptrdiff_t(third), bytes.begin(), bytes.end());
        return out;
    };
    // A page cut short at the end, claiming 64 KB, and a whole page in it.
    Bytes cutShort = {'O', 'g', 'g', 'S'};
    cutShort.resize(zbfuzz::kOggSegmentCountAt, 0);
    cutShort.push_back(255);
    cutShort.resize(cutShort.size() + 255, 255);
    const size_t hiddenAt = tone.size() + cutShort.size();
    {
        ogg_stream_state other;
        ogg_stream_init(&other, 6000);
        uint8_t packetBytes[10] = {};
        ogg_packet packet{};
        packet.packet = packetBytes;
        packet.bytes = sizeof packetBytes;
        ogg_stream_packetin(&other, &packet);
        ogg_page page;
        while (ogg_stream_flush(&other, &page))
            AppendPage(cutShort, page);
        ogg_stream_clear(&other);
        cutShort.resize(cutShort.size() + 100, 0);
    }
    auto NotPagesFrom = [](size_t at) {
        return "more than 65536 bytes from byte " + std::to_string(at) + " on are not Ogg pages";
    };
    const std::string pageLikeRuns = "too many page-like runs to check";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string logged; // empty: the file loads
    } cases[] = {
        {"1 MB of page-like runs after the last page", Appended(pageLike), pageLikeRuns},
        {"60 KB of them between pages", Between(PageLike(60000)), pageLikeRuns},
        {"zeros after the last page", Appended(Bytes(70000, 0)), NotPagesFrom(tone.size())},
        {"zeros between pages", Between(Bytes(70000, 0)), NotPagesFrom(third)},
        {"a whole page in a page cut short at the end", Appended(cutShort),
         "a page hides inside another page's body at byte " + std::to_string(hiddenAt)},
        {"a tag after the last page", Appended(Bytes(128, 'T')), ""},
        {"a last page cut short", Bytes(tone.begin(), tone.end() - 100), ""},
        {"page-like runs closer to the end than a page they claim", Appended(PageLike(4096)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.Add("strays.ogg", c.bytes);
        for (bool stream : {true, false}) {
            LogCapture log;
            const bool loaded = Create("strays.ogg", stream) != nullptr;
            if (c.logged.empty()) {
                EXPECT_TRUE(loaded) << log.Text();
                EXPECT_FALSE(log.Contains("refused")) << log.Text();
            } else {
                EXPECT_FALSE(loaded);
                EXPECT_TRUE(log.Contains("ERROR: OGG file strays.ogg refused: " + c.logged)) << log.Text();
            }
        }
    }
}

// After its Vorbis stream's last page, another stream's small pages: the
// library's own reader, searching back from the end 64 KB at a time, passed
// them again at every step. The source reads the file front to back once,
// passes them over, and plays the sound.
TEST_F(OggDataSourceTest, PagesOfAnotherStreamAfterTheLastAreReadOnce) {
    Bytes bytes = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate / 10, 8000));
    ogg_stream_state other;
    ogg_stream_init(&other, 5000);
    auto Page = [&other](Bytes& out) {
        uint8_t byte = 'x';
        ogg_packet packet{};
        packet.packet = &byte;
        packet.bytes = 1;
        ogg_stream_packetin(&other, &packet);
        ogg_page page;
        while (ogg_stream_flush(&other, &page))
            AppendPage(out, page);
    };
    // Its first page among the link's first pages, the rest after the end.
    Bytes first;
    Page(first);
    bytes.insert(bytes.begin() + std::ptrdiff_t(PageOffsets(bytes).at(1)), first.begin(), first.end());
    while (bytes.size() < 100000)
        Page(bytes);
    ogg_stream_clear(&other);
    files.Add("trailing.ogg", bytes);
    for (bool stream : {true, false}) {
        LogCapture log;
        std::shared_ptr<TSoundDataSource> source = Create("trailing.ogg", stream);
        ASSERT_TRUE(source) << log.Text();
        EXPECT_EQ(source->GetLength(), uint64_t{kRate} / 10 * 2);
        EXPECT_EQ(ReadAll(*source).size(), uint64_t{kRate} / 10 * 2);
    }
}
// Links chained one after another play as one sound.
TEST_F(OggDataSourceTest, ChainedLinksPlayOneAfterAnother) {
    Bytes chained;
    for (int link = 0; link < kChainLinks; ++link) {
        const Bytes one = EncodeOggVorbis(1, kRate, Tone(440, kRate, kRate / 2, 8000), 0.4f, 100 + link);
        chained.insert(chained.end(), one.begin(), one.end());
    }
    files.Add("chained.ogg", chained);
    for (bool stream : {true, false}) {
        std::shared_ptr<TSoundDataSource> source = Create("chained.ogg", stream);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->GetLength(), uint64_t{kChainLinks} * kRate);
        EXPECT_EQ(ReadAll(*source).size(), uint64_t{kChainLinks} * kRate);
    }
}

} // namespace

namespace {

// A chain whose second link changes the channels or the rate plays its first
// link only, as the library's own decoder tool stops there, with a line; its
// length is what it delivers. Never the second link in the first's layout.
TEST_F(OggDataSourceTest, AChainStopsWhereALinkChangesTheLayout) {
    const Bytes first = EncodeOggVorbis(2, 16000, Tone(440, 16000, 16000, 6000, 2), 0.4f, 501);
    files.Add("first.ogg", first);
    const Bytes alone = ReadAll(*Create("first.ogg", true));
    ASSERT_EQ(alone.size(), 16000u * 4);
    struct Case {
        const char* what;
        Bytes second;
        const char* log;
    } cases[] = {
        {"mono after stereo", EncodeOggVorbis(1, 16000, Tone(300, 16000, 16000, 6000), 0.4f, 502),
         "OGG file chain.ogg changes to 1 channels at 16000 Hz in its link 2: it plays to that link"},
        {"8 kHz after 16 kHz", EncodeOggVorbis(2, 8000, Tone(300, 8000, 8000, 6000, 2), 0.4f, 503),
         "OGG file chain.ogg changes to 2 channels at 8000 Hz in its link 2: it plays to that link"},
    };
    for (const Case& c : cases) {
        Bytes chain = first;
        chain.insert(chain.end(), c.second.begin(), c.second.end());
        files.Add("chain.ogg", chain);
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.what << (stream ? ", streamed" : ", decoded into memory"));
            LogCapture log;
            std::shared_ptr<TSoundDataSource> source = Create("chain.ogg", stream);
            ASSERT_TRUE(source);
            EXPECT_TRUE(log.Contains(c.log)) << log.Text();
            EXPECT_EQ(source->GetLength(), alone.size());
            EXPECT_DOUBLE_EQ(source->GetDuration(), 1.0);
            EXPECT_EQ(ReadAll(*source), alone);
            EXPECT_EQ(ReadAll(*source), alone);
        }
    }
    // Links in one layout still play one after the other.
    Bytes same = first;
    const Bytes again = EncodeOggVorbis(2, 16000, Tone(440, 16000, 16000, 6000, 2), 0.4f, 504);
    same.insert(same.end(), again.begin(), again.end());
    files.Add("same.ogg", same);
    std::shared_ptr<TSoundDataSource> source = Create("same.ogg", true);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetLength(), 2 * alone.size());
    EXPECT_EQ(ReadAll(*source).size(), 2 * alone.size());
}

// A last granule position the stream contradicts (far past what the last
// page's packets hold, or behind the page before) cuts nothing: the sound
// plays what its packets decode, with a line, and its length, counted from
// the packets as the file is opened, is what it delivers.
TEST_F(OggDataSourceTest, ALastGranuleTheStreamContradictsCutsNothing) {
    const Bytes clean = EncodeOggVorbis(1, kRate, NoisyTone(440, kRate, 3 * kRate, 8000), 0.4f, 1234);
    files.Add("clean.ogg", clean);
    const Bytes reference = ReadAll(*Create("clean.ogg", true));
    ASSERT_EQ(reference.size(), 3u * kRate * 2);
    ASSERT_GE(PageOffsets(clean).size(), 5u);
    struct Case {
        const char* what;
        int64_t granule;
    } cases[] = {
        {"2^40", int64_t{1} << 40},
        {"the largest", INT64_MAX},
        {"0", 0},
        {"ten times the samples", 10 * 3 * kRate},
        {"-1", -1},
        {"the smallest", INT64_MIN},
    };
    for (const Case& c : cases) {
        files.Add("wild.ogg", WithLastPage(clean, c.granule, 1234));
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.what << (stream ? ", streamed" : ", not streamed"));
            LogCapture log;
            std::shared_ptr<TSoundDataSource> source = Create("wild.ogg", stream);
            ASSERT_TRUE(source) << log.Text();
            EXPECT_TRUE(log.Contains("OGG file wild.ogg: the granule position of a last page disagrees with "
                                     "its stream: it plays to its end"))
                << log.Text();
            const Bytes got = ReadAll(*source);
            // Every sample of the last packet, no more.
            ASSERT_GE(got.size(), reference.size());
            ASSERT_LE(got.size(), reference.size() + 2048u);
            const size_t common = std::min(got.size(), reference.size());
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(common), reference.begin()));
            EXPECT_EQ(source->GetLength(), got.size());
            EXPECT_DOUBLE_EQ(source->GetDuration(), got.size() * 0.5 / kRate);
            EXPECT_EQ(ReadAll(*source), got);
        }
    }
}

} // namespace

namespace {

// A wild granule position on the first audio page: the sound plays from its
// first page as the library's own decoder tool plays it (the library's
// sample search would start it late, or fail and leave it silent), its
// length what it delivers.
TEST_F(OggDataSourceTest, AWildFirstGranulePlaysFromTheFirstPage) {
    const Bytes clean = EncodeOggVorbis(1, kRate, NoisyTone(440, kRate, 3 * kRate, 8000), 0.4f, 1234);
    files.Add("clean.ogg", clean);
    const Bytes reference = ReadAll(*Create("clean.ogg", true));
    ASSERT_EQ(reference.size(), 3u * kRate * 2);
    ASSERT_GE(PageOffsets(clean).size(), 5u);
    // The first page that ends an audio packet.
    const size_t first = 2;
    ASSERT_EQ(PageGranule(clean, first - 1), 0);
    ASSERT_GT(PageGranule(clean, first), 0);
    // Below zero (past -1, a page with no position), one the next position
    // contradicts would drop the whole sound as a preroll.
    for (const int64_t granule : {int64_t{-1}, int64_t{1} << 40, INT64_MAX, int64_t{-2}, -(int64_t{1} << 40), INT64_MIN}) {
        files.Add("wild.ogg", WithPageGranule(clean, first, granule));
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << granule << (stream ? ", streamed" : ", not streamed"));
            std::shared_ptr<TSoundDataSource> source = Create("wild.ogg", stream);
            ASSERT_TRUE(source);
            EXPECT_EQ(ReadAll(*source), reference);
            EXPECT_EQ(source->GetLength(), reference.size());
            EXPECT_EQ(ReadAll(*source), reference);
        }
    }
    // A first position short of its page's samples: the decoder trims the
    // start, so the stream ends before the length the positions tell. The
    // end found is the length, and a short sound in memory holds what the
    // stream holds, with no silence after it to play at every loop.
    // Pages enough that the last two tell the length.
    constexpr int32_t kShortRate = 44100;
    const Bytes shorter =
        EncodeOggVorbis(1, kShortRate, NoisyTone(440, kShortRate, 3 * kShortRate / 2, 8000), 1.0f, 1235);
    ASSERT_GE(PageOffsets(shorter).size(), 6u);
    ASSERT_GT(PageGranule(shorter, first), 0);
    files.Add("trimmed.ogg", WithPageGranule(shorter, first, 0));
    std::shared_ptr<TSoundDataSource> streamed = Create("trimmed.ogg", true);
    ASSERT_TRUE(streamed);
    const Bytes played = ReadAll(*streamed);
    ASSERT_LT(played.size(), 3u * kShortRate);
    EXPECT_EQ(streamed->GetLength(), played.size());
    std::shared_ptr<TSoundDataSource> memory = Create("trimmed.ogg", false);
    ASSERT_TRUE(dynamic_cast<TMemDataSource*>(memory.get()));
    EXPECT_EQ(memory->GetLength(), played.size());
    EXPECT_EQ(ReadAll(*memory), played);
}

} // namespace

namespace {

// The first audio page of an encoder's file: the first that tells samples.
size_t FirstAudioPage(const Bytes& file) {
    size_t index = 0;
    while (PageGranule(file, index) <= 0)
        ++index;
    return index;
}

// Reads from frames across the sound, each by a source of its own and all by
// one source in turn, back and forth, give what a read from the start gives
// there.
void ExpectReadsFromAnyFrame(const std::function<std::shared_ptr<TSoundDataSource>()>& create,
                             const Bytes& expected, int channels) {
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(channels);
    const uint64_t frames = expected.size() / frameBytes;
    ASSERT_GT(frames, 20u);
    constexpr uint32_t kBlock = 3000;
    std::vector<uint64_t> starts = {1, 7, frames / 13, frames / 5, frames / 3, frames / 2, 2 * frames / 3,
                                    frames - 9000, frames - 1, frames};
    std::shared_ptr<TSoundDataSource> shared = create();
    ASSERT_TRUE(shared);
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t frame = std::min(starts[(i * 7) % starts.size()], frames);
        SCOPED_TRACE(::testing::Message() << "from frame " << frame << " of " << frames);
        const size_t from = static_cast<size_t>(frame * frameBytes);
        const Bytes want(expected.begin() + std::ptrdiff_t(from),
                         expected.begin() + std::ptrdiff_t(std::min<size_t>(from + kBlock * frameBytes, expected.size())));
        for (const std::shared_ptr<TSoundDataSource>& source : {create(), shared}) {
            Bytes got(kBlock * frameBytes);
            got.resize(source->Read(got.data(), static_cast<uint32_t>(from), static_cast<uint32_t>(got.size())));
            EXPECT_EQ(got, want);
        }
    }
}

// A stream cut without re-encoding keeps the packets before its cut: its
// first position falls short of its first page's samples by them, and they
// are dropped as the positions say, by a part of a packet, several packets,
// most of the page, or more than the page (a first position below zero).
// The positions after it cut the end where they always did, so the sound
// is the uncut stream's last samples, as many as the positions tell; in a
// chain, after a whole link, too.
TEST_F(OggDataSourceTest, ThePrerollBeforeTheFirstPositionIsDropped) {
    TScopedSetting keep("keepogguncompressed", "1");
    struct Case {
        const char* what;
        int channels;
        int32_t rate;
        int64_t preroll;
        bool fromFirstPage; // the preroll counts from the first page's samples
    } cases[] = {
        {"mono 8 kHz, part of a packet", 1, 8000, 100, false},
        {"mono 8 kHz, several packets", 1, 8000, 3000, false},
        {"stereo 44.1 kHz, most of the first page", 2, 44100, -10, true},
        {"stereo 22.05 kHz, past the first page", 2, 22050, 2000, true},
    };
    for (const Case& c : cases) {
        const Bytes uncut = EncodeOggVorbis(c.channels, c.rate,
                                            NoisyTone(440, c.rate, 3 * static_cast<uint32_t>(c.rate), 8000, c.channels),
                                            0.4f, 700);
        files.Add("uncut.ogg", uncut);
        const Bytes whole = ReadAll(*Create("uncut.ogg", true));
        const int64_t firstGranule = PageGranule(uncut, FirstAudioPage(uncut));
        const int64_t preroll = c.fromFirstPage ? firstGranule + c.preroll : c.preroll;
        SCOPED_TRACE(::testing::Message() << c.what << ": " << preroll << " of the first page's " << firstGranule);
        const size_t frameBytes = 2u * static_cast<size_t>(c.channels);
        const Bytes expected(whole.begin() + std::ptrdiff_t(preroll * frameBytes), whole.end());
        const Bytes cut = WithGranulesShifted(uncut, -preroll);
        files.Add("cut.ogg", cut);
        Bytes chain = EncodeOggVorbis(c.channels, c.rate, Tone(300, c.rate, static_cast<uint32_t>(c.rate), 6000, c.channels),
                                      0.4f, 701);
        files.Add("first.ogg", chain);
        Bytes chained = ReadAll(*Create("first.ogg", true));
        chain.insert(chain.end(), cut.begin(), cut.end());
        chained.insert(chained.end(), expected.begin(), expected.end());
        files.Add("chain.ogg", chain);
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(stream ? "streamed" : "decoded into memory");
            for (const auto& [file, want] : {std::pair<const char*, const Bytes*>("cut.ogg", &expected),
                                            std::pair<const char*, const Bytes*>("chain.ogg", &chained)}) {
                const char* name = file;
                SCOPED_TRACE(name);
                std::shared_ptr<TSoundDataSource> source = Create(name, stream);
                ASSERT_TRUE(source);
                EXPECT_EQ(source->GetLength(), want->size());
                EXPECT_EQ(ReadAll(*source), *want);
                ExpectReadsFromAnyFrame([&] { return Create(name, stream); }, *want, c.channels);
            }
        }
    }
}

// One damaged position in the middle of a long stream, far ahead or far
// behind: a read from a frame past it lands on the sample a read from the
// start gives there; the packets, not the positions, tell where a frame is.
TEST_F(OggDataSourceTest, AWildPositionMidStreamMovesNoRead) {
    const Bytes clean = EncodeOggVorbis(2, 22050, NoisyTone(440, 22050, 20 * 22050, 8000, 2), 0.4f, 702);
    files.Add("clean.ogg", clean);
    const Bytes reference = ReadAll(*Create("clean.ogg", true));
    ASSERT_EQ(reference.size(), 20u * 22050 * 4);
    const size_t middle = PageOffsets(clean).size() / 2;
    for (const int64_t granule : {int64_t{1} << 40, int64_t{5}, PageGranule(clean, middle) + 34000}) {
        SCOPED_TRACE(granule);
        files.Add("wild.ogg", WithPageGranule(clean, middle, granule));
        for (const bool stream : {true, false}) {
            std::shared_ptr<TSoundDataSource> source = Create("wild.ogg", stream);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->GetLength(), reference.size());
            EXPECT_EQ(ReadAll(*source), reference);
            ExpectReadsFromAnyFrame([&] { return Create("wild.ogg", stream); }, reference, 2);
        }
    }
}

// Chains of any length play their links while the channels and the rate
// stay those of the first, and stop at the first link that changes them,
// with one line, as the library's own decoder tool does.
TEST_F(OggDataSourceTest, ChainsPlayTheirLinksUntilOneChangesTheLayout) {
    struct Link {
        int channels;
        int32_t rate;
        double seconds;
        int serial = 0; // 0: one no link before has
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        size_t played;
        std::string logged; // empty: none
    } cases[] = {
        {"three links in one layout", {{2, 22050, 0.7}, {2, 22050, 0.3}, {2, 22050, 0.5}}, 3, ""},
        {"seven links in one layout", std::vector<Link>(7, {1, 8000, 0.25}), 7, ""},
        {"44.1, 22.05 and 48 kHz", {{2, 44100, 0.5}, {2, 22050, 0.5}, {2, 48000, 0.5}}, 1,
         "changes to 2 channels at 22050 Hz in its link 2"},
        {"mono, stereo, mono", {{1, 22050, 0.5}, {2, 22050, 0.5}, {1, 22050, 0.5}}, 1,
         "changes to 2 channels at 22050 Hz in its link 2"},
        {"stereo, 5 ms of mono, stereo", {{2, 48000, 0.5}, {1, 48000, 0.005}, {2, 48000, 0.5}}, 1,
         "changes to 1 channels at 48000 Hz in its link 2"},
        {"two stereo links, then mono at 22.05 kHz", {{2, 44100, 0.4}, {2, 44100, 0.4}, {1, 22050, 0.4}}, 2,
         "changes to 1 channels at 22050 Hz in its link 3"},
        // A file cut from others: its first link again after another.
        {"a link under the first link's serial after another", {{1, 8000, 0.3, 700}, {1, 8000, 0.3}, {1, 8000, 0.3, 700}},
         3, ""},
        // Each link has its own setup, tens of thousands of codebook values.
        {"a hundred links of 10 ms", std::vector<Link>(100, {2, 44100, 0.01}), 100, ""},
    };
    for (const Case& c : cases) {
        Bytes chain;
        Bytes expected;
        int serial = 800;
        for (size_t i = 0; i < c.links.size(); ++i) {
            const Link& l = c.links[i];
            const auto frames = static_cast<uint32_t>(l.seconds * l.rate);
            const Bytes one = EncodeOggVorbis(l.channels, l.rate,
                                              NoisyTone(220 + 110 * static_cast<int>(i), l.rate, frames, 6000, l.channels),
                                              0.4f, l.serial ? l.serial : serial++);
            chain.insert(chain.end(), one.begin(), one.end());
            if (i < c.played) {
                files.Add("link.ogg", one);
                const Bytes alone = ReadAll(*Create("link.ogg", true));
                expected.insert(expected.end(), alone.begin(), alone.end());
            }
        }
        files.Add("chain.ogg", chain);
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.what << (stream ? ", streamed" : ", from memory"));
            LogCapture log;
            std::shared_ptr<TSoundDataSource> source = Create("chain.ogg", stream);
            ASSERT_TRUE(source);
            if (c.logged.empty())
                EXPECT_FALSE(log.Contains("changes to")) << log.Text();
            else
                EXPECT_TRUE(log.Contains("OGG file chain.ogg " + c.logged + ": it plays to that link")) << log.Text();
            EXPECT_EQ(source->GetLength(), expected.size());
            EXPECT_EQ(ReadAll(*source), expected);
            if (expected.size() / (2u * c.links[0].channels) > 10000)
                ExpectReadsFromAnyFrame([&] { return Create("chain.ogg", stream); }, expected, c.links[0].channels);
        }
    }
}

// An encoder's file decodes to the samples the library's own reader gives,
// sample for sample, rounding included.
TEST_F(OggDataSourceTest, SamplesAreTheLibraryReadersOwn) {
    const Bytes bytes = EncodeOggVorbis(2, 44100, NoisyTone(440, 44100, 44100 * 2, 30000, 2), 0.6f, 703);
    files.Add("loud.ogg", bytes);
    // Read front to back, as the library's tool reads a pipe.
    struct TMemory {
        const Bytes& bytes;
        size_t at = 0;
    } memory{bytes};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* into, size_t size, size_t count, void* from) -> size_t {
        auto* m = static_cast<TMemory*>(from);
        const size_t n = std::min(size * count, m->bytes.size() - m->at);
        std::memcpy(into, m->bytes.data() + m->at, n);
        m->at += n;
        return n / size;
    };
    OggVorbis_File file;
    ASSERT_EQ(ov_open_callbacks(&memory, &file, nullptr, 0, callbacks), 0);
    Bytes library;
    char buffer[4096];
    int link = 0;
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) > 0;)
        library.insert(library.end(), buffer, buffer + got);
    ov_clear(&file);
    ASSERT_GT(library.size(), 0u);
    EXPECT_EQ(ReadAll(*Create("loud.ogg", true)), library);
}

} // namespace
