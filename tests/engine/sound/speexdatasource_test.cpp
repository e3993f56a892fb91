#include "engine/sound/speexdatasource.h"
#include "tests/engine/sound/soundplaybacktest.h"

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

// Every audio packet of a file without a size header, decoded as it stands
// (each of all its frames), mono.
Samples DecodeEveryPacket(const Bytes& file, int modeId, int framesPerPacket) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    void* decoder = speex_decoder_init(speex_lib_get_mode(modeId));
    int enhance = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    int frameSize = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSpeexSerial);
    Samples out;
    int packets = 0;
    ogg_page page;
    ogg_packet packet;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        ogg_stream_pagein(&stream, &page);
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (packets++ < 2) continue; // the header and the comment
            speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.packet), static_cast<int>(packet.bytes));
            for (int f = 0; f < framesPerPacket; ++f) {
                Samples frame(static_cast<size_t>(frameSize));
                speex_decode_int(decoder, &bits, frame.data());
                out.insert(out.end(), frame.begin(), frame.end());
            }
        }
    }
    ogg_stream_clear(&stream);
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    ogg_sync_clear(&sync);
    return out;
}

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
        // Without the size header, the last page's granule position tells it.
        {"unsized.spx", false, true, 16000},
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
    EXPECT_EQ(ReadAll(*Create("unsized.spx", true)), streamed);
}

// speexenc writes no size header: the granule position of the last page
// counts the samples it took in (it takes the encoder's lookahead off), in
// every band and packing. The source gives what speexdec gives: the input,
// lined up; a sound on a single page keeps the decoder's lookahead at its
// start, as speexdec's output does. Opening reads the first pages and the
// last 64 KiB, not the whole file.
TEST_F(SpeexDataSourceTest, SpeexencFilesTellTheirLengthByTheirLastPage) {
    struct Case {
        const char* what;
        int modeId;
        int32_t rate;
        int channels;
        int framesPerPacket;
        double seconds;
        int kept; // samples of the decoder's lookahead kept
    } cases[] = {
        {"narrowband", SPEEX_MODEID_NB, 8000, 1, 1, 300.0, 0},
        {"wideband", SPEEX_MODEID_WB, 16000, 1, 1, 300.0, 0},
        {"ultra-wideband", SPEEX_MODEID_UWB, 32000, 1, 1, 300.0, 0},
        {"stereo, three frames a packet", SPEEX_MODEID_NB, 8000, 2, 3, 300.0, 0},
        {"short, on one page, decoded into memory", SPEEX_MODEID_WB, 16000, 1, 1, 0.5, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSpeexSpec spec;
        spec.modeId = c.modeId;
        spec.rate = c.rate;
        spec.channels = c.channels;
        spec.framesPerPacket = c.framesPerPacket;
        const Bytes file = MakeSpeexencFile(spec, c.seconds);
        files.Add("voice.spx", file);
        const uint64_t before = files.BytesRead();
        LogCapture log;
        std::shared_ptr<TSoundDataSource> source = Create("voice.spx", false);
        ASSERT_TRUE(source);
        const auto length = (static_cast<uint64_t>(c.seconds * c.rate) + static_cast<uint64_t>(c.kept)) *
                            static_cast<uint64_t>(c.channels) * 2u;
        EXPECT_EQ(source->GetLength(), length);
        EXPECT_DOUBLE_EQ(source->GetDuration(), c.seconds + double(c.kept) / c.rate);
        EXPECT_FALSE(log.Contains("tells no length")) << log.Text();
        const bool inMemory = dynamic_cast<TMemDataSource*>(source.get()) != nullptr;
        EXPECT_EQ(inMemory, c.seconds < kDecodeInMemoryBelowSeconds);
        if (inMemory) {
            // What the stream decodes, up to the length.
            const Bytes streamed = ReadAll(*Create("voice.spx", true));
            ASSERT_GE(streamed.size(), length);
            EXPECT_EQ(ReadAll(*source), Bytes(streamed.begin(), streamed.begin() + std::ptrdiff_t(length)));
        } else {
            EXPECT_GT(file.size(), 4u * 65536);
            EXPECT_LT(files.BytesRead() - before, 65536u + 8192u);
        }
    }
}

// speexdec drops the encoder's and the decoder's lookahead from the start of
// the first audio page and cuts the last packet where the last page's
// granule position says: the samples line up with the encoder's input, to
// its last one, streamed or decoded into memory, and again after a rewind.
TEST_F(SpeexDataSourceTest, SamplesLineUpWithTheInputToTheLast) {
    struct Case {
        const char* what;
        int modeId;
        int32_t rate;
        int framesPerPacket;
        double seconds;
        size_t dropped; // the two lookaheads
    } cases[] = {
        {"narrowband", SPEEX_MODEID_NB, 8000, 1, 3.0, 80},
        {"narrowband, three frames a packet", SPEEX_MODEID_NB, 8000, 3, 3.0, 80},
        {"wideband", SPEEX_MODEID_WB, 16000, 1, 1.5, 223},
        {"ultra-wideband", SPEEX_MODEID_UWB, 32000, 1, 1.5, 509},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSpeexSpec spec;
        spec.modeId = c.modeId;
        spec.rate = c.rate;
        spec.framesPerPacket = c.framesPerPacket;
        const Bytes file = MakeSpeexencFile(spec, c.seconds);
        ASSERT_GE(PageOffsets(file).size(), 4u); // the audio on more than one page
        const Samples decoded = DecodeEveryPacket(file, c.modeId, c.framesPerPacket);
        const auto input = static_cast<size_t>(c.seconds * c.rate);
        ASSERT_GE(decoded.size(), c.dropped + input);
        const Samples expected(decoded.begin() + std::ptrdiff_t(c.dropped),
                               decoded.begin() + std::ptrdiff_t(c.dropped + input));
        files.Add("voice.spx", file);
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(stream ? "streamed" : "not streamed");
            std::shared_ptr<TSoundDataSource> source = Create("voice.spx", stream);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->GetLength(), input * 2);
            const Bytes got = ReadAll(*source);
            EXPECT_EQ(FromBytes(got.data(), got.size()), expected);
            EXPECT_EQ(ReadAll(*source), got);
        }
    }
}

// Pages of other streams multiplexed with the Speex stream are passed over,
// whichever stream begins the file and however their pages share a read: the
// sound plays as the Speex stream alone does.
TEST_F(SpeexDataSourceTest, OtherStreamsPagesArePassedOver) {
    const Bytes alone = MakeSpeexencFile(TSpeexSpec(), 6.0);
    ASSERT_GE(PageOffsets(alone).size(), 5u);
    files.Add("alone.spx", alone);
    const Bytes expected = ReadAll(*Create("alone.spx", true));
    ASSERT_EQ(expected.size(), 6u * 8000 * 2);
    const Bytes small = SmallPageStream(901, 300, 40);
    const Bytes vorbis = EncodeOggVorbis(1, 22050, Tone(300, 22050, 3 * 22050, 5000), 0.4f, 902);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"Speex first, small pages beside", Interleaved(alone, small)},
        {"small pages first", Interleaved(small, alone)},
        {"Vorbis first", Interleaved(vorbis, alone)},
        {"Vorbis after", Interleaved(alone, vorbis)},
    };
    for (const Case& c : cases) {
        files.Add("muxed.spx", c.file);
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.what << (stream ? ", streamed" : ", not streamed"));
            LogCapture log;
            std::shared_ptr<TSoundDataSource> source = Create("muxed.spx", stream);
            ASSERT_TRUE(source) << log.Text();
            EXPECT_EQ(source->GetLength(), expected.size());
            EXPECT_EQ(ReadAll(*source), expected);
        }
    }
}

// A length the file cannot back is none: the source streams (memory or
// not), reports no length and no duration, plays to its end, and knows its
// length once a read has reached that end.
TEST_F(SpeexDataSourceTest, ALengthTheBytesCannotHoldIsUnknownUntilTheEnd) {
    TSpeexSpec spec;
    const Bytes clean = MakeSpeexencFile(spec, 12.0);
    ASSERT_GE(PageOffsets(clean).size(), 4u);
    files.Add("clean.spx", clean);
    const Bytes told = ReadAll(*Create("clean.spx", true));
    ASSERT_EQ(told.size(), 12u * 8000 * 2);
    // Without a length the stream is read to its end: the input and the
    // encoder's lookahead in whole packets, less the lookaheads the first
    // page drops (40 samples the encoder's, 40 the decoder's).
    files.Add("unknown.spx", WithLastPage(clean, -1, kSpeexSerial));
    const Bytes all = ReadAll(*Create("unknown.spx", true));
    ASSERT_EQ(all.size(), 601u * kFrameBytes - 80u * 2u);
    EXPECT_TRUE(std::equal(told.begin(), told.end(), all.begin()));
    // A size header of an hour, in a second's bytes, is passed over too.
    TSpeexSpec hour = spec;
    hour.waveSizeValue = 3600 * 8000 * 2;
    const Samples second = Tone(440, 8000, 8000, 8000);
    files.Add("second.spx", MakeSpeexFile(spec, second));
    const Bytes secondPcm = ReadAll(*Create("second.spx", true));
    struct Case {
        const char* what;
        Bytes file;
        const Bytes* pcm;
    } cases[] = {
        {"granule -1", WithLastPage(clean, -1, kSpeexSerial), &all},
        {"an hour's granule", WithLastPage(clean, 3600 * 8000, kSpeexSerial), &all},
        {"granule past 32 bits", WithLastPage(clean, int64_t(1) << 40, kSpeexSerial), &all},
        {"an hour's size header", WithLastPage(MakeSpeexFile(hour, second), -1, kSpeexSerial), &secondPcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.Add("damaged.spx", c.file);
        LogCapture log;
        std::shared_ptr<TSoundDataSource> source = Create("damaged.spx", false);
        ASSERT_TRUE(source);
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()), nullptr);
        EXPECT_EQ(source->GetLength(), kUnknownSoundLength);
        EXPECT_EQ(source->GetDuration(), 0.0);
        EXPECT_TRUE(
            log.Contains("Speex file damaged.spx tells no length its bytes could hold (in a size header "
                         "or its last page): it plays to its end"))
            << log.Text();
        const Bytes got = ReadAll(*source);
        // A wild last granule position cuts no more than a frame of its
        // page, as speexdec cuts it.
        EXPECT_LE(got.size(), c.pcm->size());
        EXPECT_GE(got.size() + kFrameBytes, c.pcm->size());
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(got.size() / 2), c.pcm->begin()));
        EXPECT_EQ(source->GetLength(), got.size());
        EXPECT_DOUBLE_EQ(source->GetDuration(), got.size() * 0.5 / 8000);
    }
    // The page before the last at the largest position: the count of the
    // last page's packets from it stays within 64 bits, and the stream plays
    // to its end (its last packet cut by the wrapped difference, as speexdec
    // cuts it).
    files.Add("before.spx", WithPageGranule(clean, PageOffsets(clean).size() - 2, INT64_MAX));
    std::shared_ptr<TSoundDataSource> source = Create("before.spx", false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetLength(), kUnknownSoundLength);
    const Bytes got = ReadAll(*source);
    EXPECT_EQ(source->GetLength(), got.size());
    EXPECT_GE(got.size() + 2 * kFrameBytes, all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(got.size() / 2), all.begin()));
}

// A length the stream contradicts never shortens what is read: a last page
// whose granule position the packets since the page before do not reach, or
// pass by more than the last packet, is none; a size header or last page that
// the stream goes on past is found out by the read that reaches it. Either
// way the source reads to the stream's end, streamed or decoded into memory,
// and its length is then what was read.
TEST_F(SpeexDataSourceTest, ALengthTheStreamContradictsNeverShortensWhatIsRead) {
    TSpeexSpec spec;
    const Bytes clean = MakeSpeexencFile(spec, 7.3);
    // The input and the lookahead in whole packets, less the lookaheads the
    // first page drops and a frame the wild last page cuts, as speexdec
    // cuts it (all of the last packet for 800, the first frame of the
    // page's first packet for 3,700,000).
    const uint64_t whole = 366u * kFrameBytes - (80u + 160u) * 2u;
    TSpeexSpec shortSize;
    shortSize.waveSizeValue = 1600;
    TSpeexSpec longSize;
    longSize.waveSizeValue = 3 * 8000 * 2;
    struct Case {
        const char* what;
        Bytes file;
        uint64_t pcm;
        bool knownShort; // opening tells the length short, a read finds it out
    } cases[] = {
        {"a last granule of 800", WithLastPage(clean, 800, kSpeexSerial), whole, false},
        {"a last granule of 3,700,000", WithLastPage(clean, 3700000, kSpeexSerial), whole, false},
        {"a size header of 1,600 bytes", Make(shortSize, 1.5), 12000 * 2, true},
        {"a size header past the stream", Make(longSize, 1.5), 12000 * 2, false},
    };
    for (const Case& c : cases) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (stream ? ", streamed" : ", not streamed"));
            files.Add("lying.spx", c.file);
            std::shared_ptr<TSoundDataSource> source = Create("lying.spx", stream);
            ASSERT_TRUE(source);
            const uint64_t told = source->GetLength();
            if (!(c.knownShort && stream)) EXPECT_TRUE(told == kUnknownSoundLength || told >= c.pcm) << told;
            const Bytes got = ReadAll(*source);
            EXPECT_EQ(got.size(), c.pcm);
            EXPECT_EQ(source->GetLength(), got.size());
            EXPECT_DOUBLE_EQ(source->GetDuration(), got.size() * 0.5 / 8000);
            // Read again from the start, as a looping sound does.
            EXPECT_EQ(ReadAll(*source), got);
        }
    }
}

// speexenc ends its last packet where its input ends, counting the samples in
// the last page's granule position: the streamed and the decoded sources stop
// there alike, as speexdec does, in every packing; bytes after the last page
// leave the length of the stream before them.
TEST_F(SpeexDataSourceTest, StreamedAndDecodedSourcesEndWhereTheEncoderSays) {
    Bytes random(70000);
    uint32_t state = 1;
    for (uint8_t& b : random) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    const auto followed = [](Bytes file, const Bytes& after) {
        file.insert(file.end(), after.begin(), after.end());
        return file;
    };
    TSpeexSpec ten;
    ten.framesPerPacket = 10;
    TSpeexSpec one;
    struct Case {
        const char* what;
        Bytes file;
        double seconds;
    } cases[] = {
        {"ten frames a packet", MakeSpeexencFile(ten, 7.3), 7.3},
        {"one frame a packet", MakeSpeexencFile(one, 7.3), 7.3},
        // On one page, with the decoder's lookahead (40 samples) at its start.
        {"one second, ten frames a packet", MakeSpeexencFile(ten, 1.0), 1.005},
        {"600 s and 70 KB of zeros", followed(MakeSpeexencFile(one, 600.0), Bytes(70000, 0)), 600.0},
        {"600 s and 70 KB of other bytes", followed(MakeSpeexencFile(one, 600.0), random), 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.Add("voice.spx", c.file);
        const auto length = static_cast<uint64_t>(std::llround(c.seconds * 8000)) * 2u;
        std::shared_ptr<TSoundDataSource> decoded = Create("voice.spx", false);
        std::shared_ptr<TSoundDataSource> streamed = Create("voice.spx", true);
        ASSERT_TRUE(decoded && streamed);
        EXPECT_EQ(decoded->GetLength(), length);
        EXPECT_EQ(streamed->GetLength(), length);
        EXPECT_DOUBLE_EQ(streamed->GetDuration(), c.seconds);
        const Bytes fromStream = ReadAll(*streamed, 4096, 1u << 27);
        EXPECT_EQ(fromStream.size(), length);
        EXPECT_EQ(streamed->GetLength(), length);
        if (c.seconds < kDecodeInMemoryBelowSeconds) {
            EXPECT_EQ(ReadAll(*decoded), fromStream);
        }
    }
}

class SpeexPlaybackTest : public SoundPlaybackTest {
protected:
    SpeexPlaybackTest() { RegisterSpeexDataSource(); }
};

// A sound whose file tells no length plays to its end, and its end callback
// waits for that end as a known length's does.
TEST_F(SpeexPlaybackTest, ASoundOfUnknownLengthPlaysToItsEndBeforeItsCallback) {
    files.Add("voice.spx", WithLastPage(MakeSpeexencFile(TSpeexSpec(), 1.0), -1, kSpeexSerial));
    std::shared_ptr<TSound> sound = TSound::Get("voice.spx", true);
    assets->ClearLoaded();
    EXPECT_EQ(sound->GetLength(), 0.0f);
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    ASSERT_TRUE(instance);
    TRecordingCallBack callback;
    instance->SetCallBack(&callback);
    EXPECT_EQ(manager->GetQueuedCallbackCount(), 0u);
    int heard = 0;
    for (int steps = 0; callback.codes.empty() && steps < 100; ++steps) {
        if (Rms(Step()) > 1000) ++heard;
        manager->DispatchCallbacks();
    }
    // The first second and the lookahead in packets of 160 samples: 1020 ms.
    EXPECT_FLOAT_EQ(sound->GetLength(), 1.02f);
    ASSERT_EQ(callback.codes, std::vector<int32_t>{kSoundEventSoundDone});
    EXPECT_GE(callback.times[0], 1020);
    EXPECT_LT(callback.times[0], 1020 + int32_t(kSoundServicePeriodMs));
    EXPECT_GE(heard, 1020 / int(kSoundServicePeriodMs) - 1);
}

// A streamed sound whose size header tells a tenth of a second of a second
// and a half plays the second and a half: the read that reaches the told end
// finds the stream going on.
TEST_F(SpeexPlaybackTest, AStreamedSoundPlaysPastALengthItsStreamContradicts) {
    TSpeexSpec spec;
    spec.waveSizeValue = 1600;
    files.Add("voice.spx", MakeSpeexFile(spec, Tone(440, 8000, 12000, 8000)));
    std::shared_ptr<TSound> sound = TSound::Get("voice.spx", true);
    assets->ClearLoaded();
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.1f);
    std::shared_ptr<TSoundInstance> instance = sound->Play(false, 0.0f);
    ASSERT_TRUE(instance);
    TRecordingCallBack callback;
    instance->SetCallBack(&callback);
    int heard = 0;
    for (int steps = 0; callback.codes.empty() && steps < 100; ++steps) {
        if (Rms(Step()) > 1000) ++heard;
        manager->DispatchCallbacks();
    }
    EXPECT_FLOAT_EQ(sound->GetLength(), 1.5f);
    ASSERT_EQ(callback.codes, std::vector<int32_t>{kSoundEventSoundDone});
    EXPECT_GE(callback.times[0], 1500);
    EXPECT_GE(heard, 1500 / int(kSoundServicePeriodMs) - 1);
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
