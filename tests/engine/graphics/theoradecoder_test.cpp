#include "engine/graphics/imagefile.h"
#include "engine/graphics/theoradecoder.h"
#include "engine/platform/filesystem.h"
#include "tests/engine/graphics/moviefixtures.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/vfstestutil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;

namespace {

using namespace ZB50::test;

struct Pixels {
    int width, height;
    std::vector<uint8_t> bytes;
    Pixels(int w, int h) : width(w), height(h), bytes(size_t(w * h * 4), 0) {}
    const uint8_t* At(int row, int col) const { return &bytes[size_t((row * width + col) * 4)]; }
};

class TheoraDecoderTest : public vfstest::FileLayerTest {
protected:
    void TearDown() override {
        for (const auto& name : registered)
            RegisterMemoryFile(name.c_str(), nullptr, 0);
        vfstest::FileLayerTest::TearDown();
    }
    // Registers the bytes as a memory file; they must outlive the test.
    void Register(const std::string& name, const Bytes& bytes) {
        RegisterMemoryFile(name.c_str(), bytes.data(), uint32_t(bytes.size()));
        registered.push_back(name);
    }
    Pixels Convert(const TTheoraDecoder& decoder) {
        Pixels p(decoder.GetFrameWidth(), decoder.GetFrameHeight());
        EXPECT_TRUE(decoder.ConvertFrame(p.bytes.data(), p.width));
        return p;
    }
    std::vector<std::string> registered;
};

// Expects the pixel at (row, col) to be the conversion of c, within the
// encoder's rounding.
void ExpectColour(const Pixels& p, int row, int col, Yuv c, int tolerance = 3) {
    const TRgb want = YuvToRgb(c[0], c[1], c[2]);
    const uint8_t* got = p.At(row, col);
    EXPECT_NEAR(got[0], want.b, tolerance) << "blue at " << row << "," << col;
    EXPECT_NEAR(got[1], want.g, tolerance) << "green at " << row << "," << col;
    EXPECT_NEAR(got[2], want.r, tolerance) << "red at " << row << "," << col;
    EXPECT_EQ(got[3], 255);
}

} // namespace

TEST(YuvToRgb, StudioRangeExtremesAndPrimaries) {
    struct Case {
        Yuv yuv;
        TRgb rgb;
    } cases[] = {
        {kWhite, {255, 255, 255}},          {kBlack, {0, 0, 0}},
        {{255, 128, 128}, {255, 255, 255}}, {{0, 128, 128}, {0, 0, 0}},
        {{126, 128, 128}, {128, 128, 128}}, {kRed, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        const TRgb got = YuvToRgb(c.yuv[0], c.yuv[1], c.yuv[2]);
        EXPECT_NEAR(got.r, c.rgb.r, 1) << int(c.yuv[0]);
        EXPECT_NEAR(got.g, c.rgb.g, 1) << int(c.yuv[0]);
        EXPECT_NEAR(got.b, c.rgb.b, 1) << int(c.yuv[0]);
    }
    // White and black are exact, and the result is clamped, not wrapped.
    const TRgb white = YuvToRgb(235, 128, 128), black = YuvToRgb(16, 128, 128);
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    EXPECT_EQ(black.r + black.g + black.b, 0);
}

TEST_F(TheoraDecoderTest, FramesAppearAtTheirTimesAndTheEndIsReportedOnce) {
    MovieSpec spec;
    spec.frames = {Flat(kWhite), Flat(kBlack), Flat(kWhite)};
    const Bytes movie = MakeMovie(spec);
    Register("movies/intro.ogv", movie);

    TTheoraDecoder decoder;
    EXPECT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kIdle);
    ASSERT_FLOAT_EQ(decoder.Open("movies/intro.ogv"), 25.0f);
    EXPECT_NE(LogText().find("Ogg logical stream 7e0a is Theora 32x32 25.00 fps video\n"
                             "Encoded frame content is 32x32 with 0x0 offset\n"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(decoder.GetFrameWidth(), 32);
    EXPECT_EQ(decoder.GetPixelFormat(), kTheoraFormat420);

    using F = TTheoraDecoder::TFrame;
    struct Step {
        int64_t ms;
        F result;
        const Yuv* colour;
    } steps[] = {
        {0, F::kNew, &kWhite},  {39, F::kSame, nullptr},  {40, F::kNew, &kBlack},  {79, F::kSame, nullptr},
        {80, F::kNew, &kWhite}, {119, F::kSame, nullptr}, {120, F::kEnd, nullptr}, {160, F::kIdle, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        ASSERT_EQ(decoder.Advance(s.ms), s.result);
        if (s.colour) {
            const Pixels p = Convert(decoder);
            ExpectColour(p, 0, 0, *s.colour, 0);
            ExpectColour(p, 31, 31, *s.colour, 0);
        }
        if (s.result == F::kNew) {
            EXPECT_EQ(decoder.GetNextFrameTime(), s.ms + 40);
        }
    }
    EXPECT_FALSE(decoder.IsOpen());
    uint8_t pixel[4];
    EXPECT_FALSE(decoder.ConvertFrame(pixel, 1));
}

TEST_F(TheoraDecoderTest, FramesFollowTheMovieClockWithoutDrift) {
    // 29.97 fps: frame 30 is due at 1001 ms, where a 33 ms period gives 990.
    MovieSpec spec;
    spec.fpsNum = 30000;
    spec.fpsDen = 1001;
    for (int i = 0; i < 32; ++i)
        spec.frames.push_back(Flat(i % 2 ? kBlack : kWhite));
    const Bytes movie = MakeMovie(spec);
    Register("movies/ntsc.ogv", movie);

    TTheoraDecoder decoder;
    ASSERT_NEAR(decoder.Open("movies/ntsc.ogv"), 29.97f, 0.01f);
    for (int n = 0; n < 32; ++n) {
        const int64_t due = (int64_t(n) * 1001 + 29) / 30; // ceil(n x 1001 / 30)
        SCOPED_TRACE(n);
        if (n > 0) {
            ASSERT_EQ(decoder.GetNextFrameTime(), due);
            ASSERT_EQ(decoder.Advance(due - 1), TTheoraDecoder::TFrame::kSame);
        }
        ASSERT_EQ(decoder.Advance(due), TTheoraDecoder::TFrame::kNew);
        ExpectColour(Convert(decoder), 5, 5, n % 2 ? kBlack : kWhite, 0);
    }
    EXPECT_EQ(decoder.Advance(1068), TTheoraDecoder::TFrame::kEnd);

    // A late tick catches up: at 1000 ms frames 0..29 are due, 29 is shown.
    ASSERT_GT(decoder.Open("movies/ntsc.ogv"), 0.0f);
    EXPECT_EQ(decoder.Advance(1000), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 5, 5, kBlack, 0);
    EXPECT_EQ(decoder.GetNextFrameTime(), 1001);
}

// The rates at the ends of the range play, and so do frames as wide or as
// tall as a texture may be.
TEST_F(TheoraDecoderTest, RatesAndSidesAtTheLimitsPlay) {
    struct Case {
        ogg_uint32_t rate;
        int width, height;
    } cases[] = {
        {uint32_t(kMinMovieFrameRate), 32, 32},
        {uint32_t(kMaxMovieFrameRate), 32, 32},
        {25, kMaxTextureSize, 16},
        {25, 16, kMaxTextureSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " fps " << c.width << "x" << c.height);
        MovieSpec spec;
        spec.fpsNum = c.rate;
        spec.size = c.width;
        spec.height = c.height;
        spec.frames = {Flat(kBlack), Flat(kWhite)};
        const Bytes movie = MakeMovie(spec);
        Register("movies/limit.ogv", movie);
        TTheoraDecoder decoder;
        ASSERT_FLOAT_EQ(decoder.Open("movies/limit.ogv"), float(c.rate));
        EXPECT_EQ(decoder.GetFrameWidth(), c.width);
        EXPECT_EQ(decoder.GetFrameHeight(), c.height);
        ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
        ASSERT_EQ(decoder.Advance(decoder.GetNextFrameTime()), TTheoraDecoder::TFrame::kNew);
        ExpectColour(Convert(decoder), c.height - 1, c.width - 1, kWhite, 0);
    }
}

// One advance decodes at most kMaxMoviePixelsPerAdvance: at 512 x 512, the
// last 32 frames due. A tick later than that skips the frames it cannot
// decode and every one after them up to the next key frame, holding the
// picture; within the budget it still catches up on every frame.
TEST_F(TheoraDecoderTest, FramesTooLateToDecodeAreSkippedUpToAKeyFrame) {
    constexpr int kSize = 512;
    constexpr int kFrames = 40;
    const uint64_t decodable = kMaxMoviePixelsPerAdvance / (kSize * kSize);
    ASSERT_EQ(decodable, 32u);
    MovieSpec spec;
    spec.size = kSize;
    // White, then black throughout: the frames after the first black one
    // change nothing, so they are coded from it.
    spec.frames.assign(kFrames, Flat(kBlack));
    spec.frames[0] = Flat(kWhite);
    const Bytes movie = MakeMovie(spec);
    ASSERT_LE(KeyFrames(movie).back(), 1);
    Register("movies/cut.ogv", movie);
    auto frameAt = [](int n) { return int64_t(n) * 40; };

    TTheoraDecoder decoder;
    ASSERT_GT(decoder.Open("movies/cut.ogv"), 0.0f);
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    // Frames 1..32 due: all decoded.
    ASSERT_EQ(decoder.Advance(frameAt(int(decodable))), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kBlack);

    ASSERT_GT(decoder.Open("movies/cut.ogv"), 0.0f);
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    // Frames 1..33 due: frame 1 is late, and no key frame follows it.
    ASSERT_EQ(decoder.Advance(frameAt(int(decodable) + 1)), TTheoraDecoder::TFrame::kSame);
    ExpectColour(Convert(decoder), 0, 0, kWhite);
    EXPECT_EQ(decoder.GetNextFrameTime(), frameAt(int(decodable) + 2));
    ASSERT_EQ(decoder.Advance(frameAt(kFrames - 1)), TTheoraDecoder::TFrame::kSame);
    ExpectColour(Convert(decoder), 0, 0, kWhite);
    EXPECT_EQ(decoder.Advance(frameAt(kFrames)), TTheoraDecoder::TFrame::kEnd);

    // A cut to black halfway is a key frame: decoding resumes there.
    spec.frames.assign(kFrames, Flat(kBlack));
    std::fill_n(spec.frames.begin(), kFrames / 2, Flat(kWhite));
    const Bytes halfway = MakeMovie(spec);
    ASSERT_EQ(KeyFrames(halfway), (std::vector<int>{0, kFrames / 2}));
    Register("movies/halfway.ogv", halfway);
    ASSERT_GT(decoder.Open("movies/halfway.ogv"), 0.0f);
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    ASSERT_EQ(decoder.Advance(frameAt(int(decodable) + 1)), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kBlack);
}

TEST_F(TheoraDecoderTest, ChromaIsSampledForEachPixelFormat) {
    const Frame quadrants = {kRed, kBlue, kGreen, kWhite};
    struct Case {
        th_pixel_fmt format;
        int expected;
    } cases[] = {{TH_PF_420, kTheoraFormat420}, {TH_PF_422, kTheoraFormat422}, {TH_PF_444, kTheoraFormat444}};
    std::vector<Bytes> movies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MovieSpec spec;
        spec.size = 48;
        spec.format = c.format;
        spec.frames = {quadrants};
        movies.push_back(MakeMovie(spec));
        const std::string name = "movies/format" + std::to_string(c.expected) + ".ogv";
        Register(name, movies.back());
        TTheoraDecoder decoder;
        ASSERT_GT(decoder.Open(name.c_str()), 0.0f);
        EXPECT_EQ(decoder.GetPixelFormat(), c.expected);
        ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
        // A pitch wider than the frame: rows land where the pitch says.
        Pixels p(64, 48);
        ASSERT_TRUE(decoder.ConvertFrame(p.bytes.data(), 64));
        ExpectColour(p, 12, 12, kRed);
        ExpectColour(p, 12, 36, kBlue);
        ExpectColour(p, 36, 12, kGreen);
        ExpectColour(p, 36, 36, kWhite);
        EXPECT_EQ(p.At(0, 48)[3], 0) << "wrote past the frame width";
    }
}

// A picture whose sides are not whole macroblocks sits inside a padded frame
// at the offset of its header: that region is shown, each pixel with the
// chroma sample of its place in the frame, as libtheora's decoder gives it.
TEST_F(TheoraDecoderTest, ThePictureRegionIsShownAsLibtheoraDecodesIt) {
    struct Case {
        const char* name;
        int frameWidth, frameHeight, width, height, x, y;
        th_pixel_fmt format;
    } cases[] = {
        {"33x17 4:2:0", 48, 32, 33, 17, -1, -1, TH_PF_420},
        {"100x60 4:2:0", 112, 64, 100, 60, -1, -1, TH_PF_420},
        {"17x33 4:2:2", 32, 48, 17, 33, -1, -1, TH_PF_422},
        {"35x35 4:4:4", 48, 48, 35, 35, -1, -1, TH_PF_444},
        {"2x2 4:2:0", 16, 16, 2, 2, -1, -1, TH_PF_420},
        {"33x17 4:2:0 at odd offsets", 48, 32, 33, 17, 7, 9, TH_PF_420},
        {"33x17 4:2:2 at odd offsets", 48, 32, 33, 17, 5, 3, TH_PF_422},
        {"the whole frame", 32, 32, 32, 32, 0, 0, TH_PF_420},
    };
    std::vector<Bytes> movies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSpec spec;
        spec.size = c.frameWidth;
        spec.height = c.frameHeight;
        spec.pictureWidth = c.width;
        spec.pictureHeight = c.height;
        spec.pictureX = c.x;
        spec.pictureY = c.y;
        spec.format = c.format;
        spec.textured = true;
        spec.frames.resize(3);
        movies.push_back(MakeMovie(spec));
        const std::vector<DecodedPicture> want = ReferencePictures(movies.back());
        ASSERT_EQ(want.size(), spec.frames.size());
        const std::string name = "movies/picture" + std::to_string(movies.size()) + ".ogv";
        Register(name, movies.back());
        TTheoraDecoder decoder;
        ASSERT_GT(decoder.Open(name.c_str()), 0.0f);
        ASSERT_EQ(decoder.GetFrameWidth(), c.width);
        ASSERT_EQ(decoder.GetFrameHeight(), c.height);
        for (size_t f = 0; f < want.size(); ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(decoder.Advance(decoder.GetNextFrameTime()), TTheoraDecoder::TFrame::kNew);
            const Pixels got = Convert(decoder);
            int worst = 0;
            for (size_t i = 0; i < got.bytes.size(); ++i)
                worst = std::max(worst, std::abs(int(got.bytes[i]) - int(want[f].bgra[i])));
            EXPECT_LE(worst, 2);
        }
    }
}

TEST_F(TheoraDecoderTest, FindsTheTheoraStreamBehindAVorbisStream) {
    MovieSpec spec;
    spec.vorbisFirst = true;
    spec.frames = {Flat(kBlack), Flat(kWhite)};
    const Bytes movie = MakeMovie(spec);
    Register("movies/withsound.ogv", movie);

    TTheoraDecoder decoder;
    ASSERT_FLOAT_EQ(decoder.Open("movies/withsound.ogv"), 25.0f);
    EXPECT_NE(LogText().find("Ogg logical stream 7e0a is Theora"), std::string::npos) << LogText();
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kBlack, 0);
    ASSERT_EQ(decoder.Advance(40), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kWhite, 0);
    EXPECT_EQ(decoder.Advance(80), TTheoraDecoder::TFrame::kEnd);
}

// Bytes that begin like pages but fail their checksum cost the page sync a
// checksum of all each would hold ("OggS" and twelve 0xFF claim 55 KB): a
// megabyte of them after the last page held a movie's end for seconds. The
// movie ends there instead, with a line.
TEST_F(TheoraDecoderTest, PageLikeRunsAfterTheLastPageEndTheMovie) {
    MovieSpec spec;
    spec.frames = {Flat(kBlack), Flat(kWhite)};
    Bytes movie = MakeMovie(spec);
    while (movie.size() < (1u << 20)) {
        movie.insert(movie.end(), {'O', 'g', 'g', 'S'});
        movie.insert(movie.end(), 12, 0xFF);
    }
    Register("movies/strays.ogv", movie);

    TTheoraDecoder decoder;
    ASSERT_FLOAT_EQ(decoder.Open("movies/strays.ogv"), 25.0f);
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    ASSERT_EQ(decoder.Advance(40), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kWhite, 0);
    EXPECT_EQ(decoder.Advance(80), TTheoraDecoder::TFrame::kEnd);
    EXPECT_NE(LogText().find("Movie ends at bytes that look like pages but are not, too many to check: "
                             "movies/strays.ogv"),
              std::string::npos)
        << LogText();
}

TEST_F(TheoraDecoderTest, BadFilesFailWithALogLineAndLeaveTheDecoderIdle) {
    MovieSpec good;
    good.frames = {Flat(kWhite)};
    const Bytes movie = MakeMovie(good);
    MovieSpec soundOnly;
    soundOnly.vorbisFirst = true;
    soundOnly.theora = false;
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'};
    // Cut after the first header page: the other headers are missing.
    const Bytes cut(movie.begin(), movie.begin() + 100);
    const Bytes noSound = MakeMovie(soundOnly);
    // 257 x 258 macroblocks: over 4096 x 4096 pixels to set aside per frame.
    const Bytes huge = WithMacroblocks(movie, 257, 258);
    // Sides the textures cannot take, from the encoder.
    auto sized = [&](int width, int height) {
        MovieSpec spec = good;
        spec.size = width;
        spec.height = height;
        return MakeMovie(spec);
    };
    const Bytes wide = sized(4096, 16), tall = sized(16, 2064);
    // Rates that make every frame due at once, or one frame last for ever.
    auto atRate = [&](ogg_uint32_t num, ogg_uint32_t den) {
        MovieSpec spec = good;
        spec.fpsNum = num;
        spec.fpsDen = den;
        return MakeMovie(spec);
    };
    const Bytes allAtOnce = atRate(0xffffffffu, 1), fast = atRate(121, 1), slow = atRate(1, 2);
    struct Case {
        const char* name;
        const Bytes* bytes;
        const char* line;
    } cases[] = {
        {"movies/text.ogv", &text, "No Theora stream in movie: movies/text.ogv"},
        {"movies/sound.ogg", &noSound, "No Theora stream in movie: movies/sound.ogg"},
        {"movies/cut.ogv", &cut, "Movie ends inside the Theora headers: movies/cut.ogv"},
        {"movies/missing.ogv", nullptr, "Cannot open movie: movies/missing.ogv"},
        {"movies/huge.ogv", &huge,
         "Movie frame 4112x4128 is larger than the 2048 pixels a side of a texture: movies/huge.ogv"},
        {"movies/wide.ogv", &wide,
         "Movie frame 4096x16 is larger than the 2048 pixels a side of a texture: movies/wide.ogv"},
        {"movies/tall.ogv", &tall,
         "Movie frame 16x2064 is larger than the 2048 pixels a side of a texture: movies/tall.ogv"},
        {"movies/allatonce.ogv", &allAtOnce,
         "Movie frame rate 4294967295/1 is outside 1 to 120 fps: movies/allatonce.ogv"},
        {"movies/fast.ogv", &fast, "Movie frame rate 121/1 is outside 1 to 120 fps: movies/fast.ogv"},
        {"movies/slow.ogv", &slow, "Movie frame rate 1/2 is outside 1 to 120 fps: movies/slow.ogv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes) Register(c.name, *c.bytes);
        TTheoraDecoder decoder;
        EXPECT_EQ(decoder.Open(c.name), 0.0f);
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kIdle);
        EXPECT_NE(LogText().find(c.line), std::string::npos) << LogText();
    }
}

TEST_F(TheoraDecoderTest, OpeningAgainAfterAFailureOrTheEndStartsClean) {
    MovieSpec spec;
    spec.frames = {Flat(kBlack), Flat(kWhite)};
    const Bytes movie = MakeMovie(spec);
    const Bytes text(300, 'x');
    Register("movies/a.ogv", movie);
    Register("movies/bad.ogv", text);

    // The sanitizer build reports any state a restart leaks.
    TTheoraDecoder decoder;
    EXPECT_EQ(decoder.Open("movies/bad.ogv"), 0.0f);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_GT(decoder.Open("movies/a.ogv"), 0.0f);
        ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
        ExpectColour(Convert(decoder), 0, 0, kBlack, 0);
        ASSERT_EQ(decoder.Advance(40), TTheoraDecoder::TFrame::kNew);
        ASSERT_EQ(decoder.Advance(80), TTheoraDecoder::TFrame::kEnd);
    }
    // Opening over a movie that still plays also starts it from its first frame.
    ASSERT_GT(decoder.Open("movies/a.ogv"), 0.0f);
    ASSERT_EQ(decoder.Advance(40), TTheoraDecoder::TFrame::kNew);
    ASSERT_GT(decoder.Open("movies/a.ogv"), 0.0f);
    ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
    ExpectColour(Convert(decoder), 0, 0, kBlack, 0);
}

// The price the decoder states for an open movie covers what opening and
// decoding it holds, the library's frames and tables included, within the
// buffers no movie changes; and it is no gross overestimate, so that the
// fuzz target's check against it means something.
TEST_F(TheoraDecoderTest, ThePriceCoversWhatTheOpenMovieHolds) {
    if (!AllocationPeak::Available()) GTEST_SKIP() << "counts through the sanitizer's allocator";
    constexpr uint64_t kFixedBytes = 1u << 20;
    std::vector<Bytes> movies;
    for (th_pixel_fmt format : {TH_PF_420, TH_PF_422, TH_PF_444}) {
        SCOPED_TRACE(format);
        MovieSpec spec;
        spec.size = 512;
        spec.format = format;
        spec.frames = {Flat(kRed), Flat(kBlue)};
        movies.push_back(MakeMovie(spec));
        const std::string name = "movies/priced" + std::to_string(format) + ".ogv";
        Register(name, movies.back());
        TTheoraDecoder decoder;
        uint64_t held = 0;
        uint64_t price = 0;
        {
            AllocationPeak peak;
            ASSERT_GT(decoder.Open(name.c_str()), 0.0f);
            ASSERT_EQ(decoder.Advance(0), TTheoraDecoder::TFrame::kNew);
            ASSERT_EQ(decoder.Advance(40), TTheoraDecoder::TFrame::kNew);
            price = decoder.GetPriceBytes();
            held = peak.Peak();
        }
        EXPECT_LE(held, price + kFixedBytes);
        EXPECT_LE(price, 2 * held);
    }
}
