/*
 * Tests PNG loading and saving with files built in memory from known pixels. Fixtures describe an
 * image, MakePng encodes it, and Load decodes it into BGRA pixels that can be compared. Around
 * that core sit tests for damaged, oversized and padded input, with log text, stream position and
 * peak allocation as evidence of how a refusal came about. Saving is checked by loading the result
 * again, and the last test goes through the file system by name.
 */
#include "engine/graphics/pngcodec.h"
#include "engine/platform/filesystem.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/vfstestutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

// Holds a decoded image after the codec's buffer has been released. Pixels stay empty when loading
// failed.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    bool hasAlpha = false;
    std::vector<Bgra> pixels;
};

// Decodes a file held in memory and checks the rule for failure on the way: the pixel pointer must
// come back null. The pixels are copied out before the buffer is released, so callers own nothing.
Decoded Load(const Bytes& file, const char* name = "test.png") {
    TMemoryImageStream stream(file, name);
    Decoded d;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1); // must be cleared on failure
    // Starts as true so that a failed load has to clear it. The bad-file test relies on this.
    d.hasAlpha = true;
    d.ok = LoadPngImage(stream, pixels, d.width, d.height, d.channels, &d.hasAlpha);
    if (d.ok)
        d.pixels = ToBgra(pixels, d.width, d.height);
    else
        EXPECT_EQ(pixels, nullptr);
    // Runs on both paths; after a failure the pointer is expected to be null here.
    ReleasePngPixels(pixels);
    return d;
}

// A 4x2 image whose every pixel differs: red 10i+1, green 10i+2, blue 10i+3, alpha 250-20i.
Bgra Pixel(int i, bool alpha) {
    // Blue comes first. For i = 3 this gives red 31, green 32, blue 33 and alpha 190, so swapped
    // channels or misplaced pixels show up in a comparison.
    return {uint8_t(10 * i + 3), uint8_t(10 * i + 2), uint8_t(10 * i + 1),
            uint8_t(alpha ? 250 - 20 * i : 255)};
}

PngFixture Rgb(bool alpha, bool interlaced = false) {
    PngFixture s;
    s.width = 4;
    s.height = 2;
    s.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    s.interlaced = interlaced;
    for (int i = 0; i < 8; ++i) {
        const Bgra p = Pixel(i, alpha);
        // PNG rows store red first, the reverse of the Bgra order in the expected pixels.
        s.rows.insert(s.rows.end(), {p.r, p.g, p.b});
        if (alpha) s.rows.push_back(p.a);
    }
    return s;
}

std::vector<Bgra> RgbPixels(bool alpha) {
    std::vector<Bgra> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(Pixel(i, alpha));
    return out;
}

struct KindCase {
    const char* name;
    PngFixture fixture;
    std::vector<Bgra> expect;
    bool hasAlpha;
};

// Lists one small image for each combination of colour type, depth and transparency under test.
// The blocks reuse one fixture and change it between cases, which works because push_back stores a
// copy each time.
std::vector<KindCase> KindCases() {
    std::vector<KindCase> cases;
    cases.push_back({"rgba8", Rgb(true), RgbPixels(true), true});
    cases.push_back({"rgb8", Rgb(false), RgbPixels(false), false});
    cases.push_back({"rgb8 interlaced", Rgb(false, true), RgbPixels(false), false});

    {
        PngFixture s; // 8-bit palette, tRNS covering the first two of three entries
        s.width = 3;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.palette = {{200, 0, 0}, {0, 150, 0}, {1, 2, 3}};
        s.paletteAlpha = {0, 128};
        // The indices run backwards, so the expected pixels are the palette in reverse. Entry 2
        // has no tRNS value and is therefore opaque.
        s.rows = {2, 1, 0};
        cases.push_back({"palette with tRNS", s, {{3, 2, 1, 255}, {0, 150, 0, 128}, {0, 0, 200, 0}}, true});
        s.paletteAlpha.clear();
        cases.push_back({"palette", s, {{3, 2, 1, 255}, {0, 150, 0, 255}, {0, 0, 200, 255}}, false});
        s.bitDepth = 2; // indices 2, 1, 0 packed high bits first
        // Three 2-bit pixels fill six bits, and the last two are padding that must not turn into a
        // pixel.
        s.rows = {0b10'01'00'00};
        // Transparency now covers entry 0 alone, so just the last pixel gets alpha 7.
        s.paletteAlpha = {7};
        cases.push_back(
            {"2-bit palette with tRNS", s, {{3, 2, 1, 255}, {0, 150, 0, 255}, {0, 0, 200, 7}}, true});
    }
    {
        PngFixture s;
        s.width = 3;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.rows = {0, 77, 255};
        cases.push_back({"grey8", s, {{0, 0, 0, 255}, {77, 77, 77, 255}, {255, 255, 255, 255}}, false});
        // The fixture keeps a pointer to this key, and its copies outlive the function. It is
        // static for that reason.
        static const png_color_16 kGreyKey = {0, 0, 0, 0, 77};
        s.trnsColor = &kGreyKey;
        cases.push_back(
            {"grey8 with tRNS", s, {{0, 0, 0, 255}, {77, 77, 77, 0}, {255, 255, 255, 255}}, true});
        // The key must go before the depth changes, or the following greyscale cases would carry
        // it too.
        s.trnsColor = nullptr;
        s.bitDepth = 1;
        // One bit a pixel, high bit first: 1, 0, 1 expand to 255, 0, 255, and the remaining five
        // bits are padding.
        s.rows = {0b101'00000};
        cases.push_back({"grey1", s, {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, false});
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.bitDepth = 8;
        // Pairs of grey and alpha; the grey value is repeated in blue, green and red.
        s.rows = {10, 0, 20, 128, 30, 255};
        cases.push_back({"grey+alpha8", s, {{10, 10, 10, 0}, {20, 20, 20, 128}, {30, 30, 30, 255}}, true});
    }
    {
        PngFixture s; // 16-bit samples that are exact multiples of 257 reduce exactly
        s.width = 2;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        s.bitDepth = 16;
        // Samples are two bytes, high byte first. 0x1212 is 0x12 * 257, so reducing it to 8 bits
        // gives exactly 0x12 with no rounding to argue about.
        s.rows = {0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF,
                  0x00, 0x00, 0xAB, 0xAB, 0xFF, 0xFF, 0x80, 0x80};
        cases.push_back({"rgba16", s, {{0x56, 0x34, 0x12, 0xFF}, {0xFF, 0xAB, 0x00, 0x80}}, true});
    }
    {
        PngFixture s;
        s.width = 2;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_RGB;
        s.rows = {1, 2, 3, 4, 5, 6};
        // The key names one exact colour, red 4, green 5, blue 6. The second pixel matches it and
        // becomes fully transparent while keeping its colour.
        static const png_color_16 kRgbKey = {0, 4, 5, 6, 0};
        s.trnsColor = &kRgbKey;
        cases.push_back({"rgb8 with tRNS", s, {{3, 2, 1, 255}, {6, 5, 4, 0}}, true});
    }
    return cases;
}

} // namespace

TEST(PngLoad, EveryKindBecomesFourBytePixels) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        const Decoded d = Load(MakePng(c.fixture));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.fixture.width);
        EXPECT_EQ(d.height, c.fixture.height);
        // The channel count describes the output buffer, so it is 4 even for grey or RGB files.
        EXPECT_EQ(d.channels, 4);
        EXPECT_EQ(d.hasAlpha, c.hasAlpha);
        EXPECT_EQ(d.pixels, c.expect);
    }
}

TEST(PngLoad, TextureFormAndOmittedAlphaFlag) {
    const Bytes file = MakePng(Rgb(true));
    TMemoryImageStream a(file, "a.png");
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(LoadPngImage(a, pixels, w, h, channels)); // hasAlpha may be omitted
    EXPECT_EQ(ToBgra(pixels, w, h), RgbPixels(true));
    ReleasePngPixels(pixels);

    TMemoryImageStream b(file, "b.png");
    bool hasAlpha = false;
    ASSERT_TRUE(LoadPngForTexture(b, pixels, w, h, hasAlpha));
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(ToBgra(pixels, w, h), RgbPixels(true));
    ReleasePngPixels(pixels);
}

TEST(PngLoad, FileGammaIsCorrectedForTheDisplay) {
    PngFixture s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows = {128, 255};
    // File gamma 1/2.2 and a display gamma of 2.2 cancel out, so 128 stays 128.
    s.gamma = 1.0 / 2.2; // already display-encoded: unchanged
    Decoded d = Load(MakePng(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels[0].r, 128);

    s.gamma = 1.0; // linear: brightened by 1/2.2
    d = Load(MakePng(s));
    ASSERT_TRUE(d.ok);
    // For 128 this works out at about 186. One step of difference is allowed for the decoder's own
    // rounding.
    const int expect = int(std::lround(255.0 * std::pow(128.0 / 255.0, 1.0 / 2.2)));
    EXPECT_NEAR(d.pixels[0].r, expect, 1);
    EXPECT_EQ(d.pixels[0].g, d.pixels[0].r);
    // Full white is a fixed point of the curve, and alpha is not gamma-corrected at all.
    EXPECT_EQ(d.pixels[1].r, 255);
    EXPECT_EQ(d.pixels[0].a, 255);
}

TEST(PngLoad, BadFilesFailWithALogLineAndNothingAllocated) {
    PngFixture big;
    big.width = 64;
    big.height = 64;
    big.colorType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 64 * 64 * 3; ++i)
        big.rows.push_back(uint8_t(i * 7919 >> 3)); // noisy: a long IDAT
    const Bytes good = MakePng(big);
    Bytes badCrc = good;
    // Byte 17 belongs to the width in the header chunk. Its checksum is left as it was, so the
    // file must fail on the mismatch.
    badCrc[17] ^= 1;
    Bytes badDepth = good;
    badDepth[24] = 3; // RGB cannot be 3 bits deep
    // The header chunk's checksum covers its type and 13 data bytes, 17 bytes from offset 12, and
    // is stored at 29. Renewing it lets the decoder get as far as the impossible depth.
    PutBe32(&badDepth[29], Crc32(&badDepth[12], 17));

    // The cuts fall after the 8-byte signature, inside the header chunk that ends at byte 33, and
    // in the image data. In the pixel limit case 16384 * 16384 * 4 bytes is already 1024 MB, far
    // above the 128 MB allowed.
    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"empty", {}, "not a PNG file"},
        {"not a PNG", MakeJpeg(2, 2, 1, Bytes(4, 0)), "not a PNG file"},
        {"signature only", Bytes(good.begin(), good.begin() + 8), "Read Error"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 20), "Read Error"},
        {"cut in the image data", Bytes(good.begin(), good.begin() + good.size() / 2), "Read Error"},
        {"header checksum", badCrc, "CRC"},
        {"impossible bit depth", badDepth, ""},
        {"wider than the limit", WithPngSize(good, kMaxImageDimension + 1, 1), "Invalid IHDR data"},
        {"taller than the limit", WithPngSize(good, 1, kMaxImageDimension + 1), "Invalid IHDR data"},
        // Each side allowed, the product not: refused from the header, never allocated.
        {"more pixels than the limit", WithPngSize(good, kMaxImageDimension, kMaxImageDimension),
         "16384x16384 needs 1041.1 MB, above the limit of 128.0 MB"},
        {"more rows than data", WithPngSize(good, 64, 4000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps an earlier file's message from satisfying this one's
        // search.
        LogCapture log;
        const Decoded d = Load(c.file, "bad.png");
        EXPECT_FALSE(d.ok);
        // Sizes are checked as well, because the header may have been read before the failure.
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        EXPECT_FALSE(d.hasAlpha);
        const std::string text = log.Text();
        EXPECT_NE(text.find("Could not load PNG image 'bad.png': "), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
}

// A stream that goes on past the last row (megabytes of zeros in kilobytes)
// is left unread a few kilobytes past it: the image as libpng gives it, one
// line, and none of the rest inflated. A short tail is read as libpng reads it.
TEST(PngLoad, CompressedDataPastTheLastRowIsLeftUnread) {
    // The colour type is left at the fixture's default, which takes three bytes for the one pixel.
    PngFixture one;
    one.width = one.height = 1;
    one.rows = {10, 20, 30};
    PngFixture interlaced;
    // At 5 by 3 the third interlace pass, which begins at row 4, has no rows. The end of the image
    // data therefore can't be found from width and height alone.
    interlaced.width = 5;
    interlaced.height = 3;
    interlaced.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    interlaced.interlaced = true;
    for (int i = 0; i < 5 * 3 * 4; ++i)
        interlaced.rows.push_back(uint8_t(i * 37));
    PngFixture grey;
    grey.width = grey.height = 4;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 16;
    for (int i = 0; i < 4 * 4 * 2; ++i)
        grey.rows.push_back(uint8_t(i * 53));
    // 64 MB of zeros once inflated, against at most 16 KB that may be read from the file.
    constexpr uint64_t kLongTail = 64u << 20;
    constexpr int64_t kMostRead = 16 << 10;
    for (const PngFixture* fixture : {&one, &interlaced, &grey}) {
        SCOPED_TRACE(fixture->width);
        const Bytes source = MakePng(*fixture);
        // The untouched file, decoded by the same loader, is the reference for the versions with a
        // tail.
        const Decoded want = Load(source);
        ASSERT_TRUE(want.ok);
        for (uint64_t zeros : {uint64_t(0), uint64_t(100), kLongTail}) {
            SCOPED_TRACE(zeros);
            const Bytes file = WithPngStreamTail(source, zeros);
            TMemoryImageStream stream(file, "tail.png");
            LogCapture log;
            uint8_t* pixels = nullptr;
            Decoded got;
            got.ok = LoadPngImage(stream, pixels, got.width, got.height, got.channels, &got.hasAlpha);
            ASSERT_TRUE(got.ok) << log.Text();
            got.pixels = ToBgra(pixels, got.width, got.height);
            ReleasePngPixels(pixels);
            EXPECT_EQ(got.pixels, want.pixels);
            EXPECT_EQ(got.hasAlpha, want.hasAlpha);
            const bool unread = log.Text().find("PNG image 'tail.png': compressed data goes on past the last "
                                                "row, left unread") != std::string::npos;
            if (zeros == kLongTail) {
                // Makes sure the file is well over the reading limit. Otherwise the position check
                // below could pass with the whole file read.
                EXPECT_GT(file.size(), size_t(kMostRead) * 3);
                EXPECT_LT(stream.Tell(), kMostRead);
                EXPECT_TRUE(unread) << log.Text();
            } else {
                // With no tail, or one of 100 bytes, the load must succeed without the warning.
                EXPECT_FALSE(unread) << log.Text();
            }
        }
    }
}

TEST(PngLoad, AnImageOverTheSideLimitIsRefusedFromItsHeader) {
    // Kilobytes of zeros that would decode to tens of megabytes.
    PngFixture wide;
    wide.width = 4096;
    wide.height = 3072;
    // 4096 * 3072 * 3 is about 37 million bytes of zeros, which compress to a small file.
    wide.rows.assign(size_t(wide.width) * wide.height * 3, 0);
    PngFixture deep;
    deep.width = deep.height = 5000;
    deep.colorType = PNG_COLOR_TYPE_GRAY;
    deep.bitDepth = 16;
    deep.interlaced = true;
    deep.rows.assign(size_t(deep.width) * deep.height * 2, 0);
    // A square of exactly 2048, showing that the limit itself is still allowed. The copied rows
    // are cut down to fit the new size.
    PngFixture within = wide;
    within.width = within.height = 2048;
    within.rows.resize(size_t(within.width) * within.height * 3);
    struct Case {
        const char* name;
        Bytes file;
        const char* line; // empty when it loads
    } cases[] = {
        {"4096x3072", MakePng(wide), "4096x3072 is above the side limit of 2048"},
        {"5000x5000, 16-bit, interlaced", MakePng(deep), "5000x5000 is above the side limit of 2048"},
        {"2048x2048", MakePng(within), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TMemoryImageStream stream(c.file, "big.png");
        uint8_t* pixels = nullptr;
        int width = 0, height = 0;
        bool alpha = true;
        // Starts at 1 so that the 0 expected after a refusal must have been written by the loader.
        uint64_t price = 1;
        const bool refused = *c.line != 0;
        // Created after the file and stream, right before the load, so the measurement is about
        // the loader and not the fixture.
        AllocationPeak peak;
        EXPECT_EQ(LoadPngForTexture(stream, pixels, width, height, alpha, kMaxImageMemory, &price, 2048),
                  !refused)
            << log.Text();
        ReleasePngPixels(pixels);
        if (!refused) continue;
        EXPECT_EQ(price, 0u);
        EXPECT_NE(log.Text().find(std::string("Could not load PNG image 'big.png': ") + c.line),
                  std::string::npos)
            << log.Text();
        // Decoding either image would take tens of megabytes. A peak below 1 MB shows that the
        // refusal came before any pixel buffer.
        if (AllocationPeak::Available()) EXPECT_LT(peak.Peak(), size_t(1) << 20);
    }
}

TEST(PngLoad, KeepsFewAncillaryChunksOfBoundedSize) {
    if (!AllocationPeak::Available()) GTEST_SKIP() << "counts allocations under AddressSanitizer only";
    PngFixture f;
    f.width = f.height = 2;
    f.rows = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const Bytes plain = MakePng(f);
    // Forty compressed texts of 900 KB each, a kilobyte apiece in the file,
    // after the header: libpng would keep every one, inflated, until the end.
    const std::string text(900 << 10, 'a');
    // compressBound gives the worst-case size. compress then sets packedSize to the real length,
    // and just that much goes into the chunk.
    Bytes packed(compressBound(uLong(text.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(
        compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())),
        Z_OK);
    Bytes chunk;
    // The length field counts the chunk's data alone: 7 letters of keyword, two zero bytes and the
    // packed text. The four type letters and the checksum are not included.
    AppendBe(chunk, 7 + 2 + packedSize, 4); // keyword, its end, the compression method, the text
    for (uint8_t b : {'z', 'T', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', '\0', '\0'})
        chunk.push_back(b);
    chunk.insert(chunk.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
    chunk.insert(chunk.end(), 4, 0);               // the checksum, fixed below
    Bytes bomb(plain.begin(), plain.begin() + 33); // signature and header chunk
    for (int i = 0; i < 40; ++i)
        bomb.insert(bomb.end(), chunk.begin(), chunk.end());
    // The rest of the original file follows, so the image data comes after the forty texts and has
    // to decode as usual.
    bomb.insert(bomb.end(), plain.begin() + 33, plain.end());
    FixPngChecksums(bomb);
    // Confirms that the texts really are small in the file, compared with about 35 MB when
    // inflated.
    ASSERT_LT(bomb.size(), 100000u);

    Decoded d;
    {
        AllocationPeak probe;
        d = Load(bomb);
        // Forty texts of 900 KB come to about 35 MB, so staying under 20 MB is impossible if all
        // of them are kept.
        EXPECT_LT(probe.Peak(), size_t(20) << 20);
    }
    ASSERT_TRUE(d.ok);
    // Dropping the extra chunks must not change the picture.
    EXPECT_EQ(d.pixels, Load(plain).pixels);
}

TEST(PngSave, RoundTripsPixelsAndSkipsRowPadding) {
    // A row holds 20 bytes of pixels and 8 of padding, making the pitch 28.
    constexpr int kWidth = 5, kHeight = 3, kPitch = kWidth * 4 + 8;
    Bytes pixels(kPitch * kHeight, 0xEE); // padding that must not reach the file
    std::vector<Bgra> expect;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The factors keep every channel within a byte: at x = 4, y = 2 the values are 160,
            // 180, 6 and 95.
            const Bgra p{uint8_t(x * 40), uint8_t(y * 90), uint8_t(x + y), uint8_t(255 - x * y * 20)};
            // Rows start at multiples of the pitch, not of the width. Using the width here would
            // spread pixels into the padding.
            std::memcpy(&pixels[y * kPitch + x * 4], &p, 4);
            expect.push_back(p);
        }
    TMemoryImageStream out({}, "out.png");
    ASSERT_TRUE(SavePngImage(out, pixels.data(), kWidth, kHeight, kPitch));
    const Bytes& file = out.Bytes();
    // Signature and header chunk take 33 bytes, so the header fields read below are certain to
    // exist.
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(file[24], 8); // bit depth
    EXPECT_EQ(file[25], 6); // RGB with alpha
    EXPECT_EQ(file[28], 0); // not interlaced

    const Decoded d = Load(file);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.hasAlpha);
    EXPECT_EQ(d.pixels, expect);

    // The texture saver's form ignores the quality.
    TMemoryImageStream low, high;
    ASSERT_TRUE(SavePngForTexture(low, 0.1f, kWidth, kHeight, kPitch, pixels.data()));
    ASSERT_TRUE(SavePngForTexture(high, 0.9f, kWidth, kHeight, kPitch, pixels.data()));
    // Both qualities must give the same bytes as the plain save, so the argument has no effect on
    // the file.
    EXPECT_EQ(low.Bytes(), file);
    EXPECT_EQ(high.Bytes(), file);
}

TEST(PngSave, FailedWritesAndBadArgumentsFail) {
    const Bytes pixels(16 * 16 * 4, 0x5A);
    // The signature ends at byte 8 and the header chunk at 33, so the limits make writing fail at
    // different stages. Each must be noticed and logged.
    for (size_t limit : {size_t(0), size_t(8), size_t(40), size_t(60)}) {
        SCOPED_TRACE(limit);
        LogCapture log;
        ShortWriteStream out(limit);
        EXPECT_FALSE(SavePngImage(out, pixels.data(), 16, 16, 64));
        EXPECT_NE(log.Text().find("Could not save PNG image 'full disk': Write Error"), std::string::npos)
            << log.Text();
    }
    // One argument is wrong in each case. A pitch of 63 is one byte short of 16 * 4, and the last
    // case has ample pitch so that the width alone is at fault.
    struct Case {
        const uint8_t* pixels;
        int width, height, pitch;
    } cases[] = {
        {nullptr, 16, 16, 64},
        {pixels.data(), 0, 16, 64},
        {pixels.data(), 16, -1, 64},
        {pixels.data(), 16, 16, 63},
        {pixels.data(), int(kMaxImageDimension) + 1, 1, 1 << 20},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TMemoryImageStream out;
        EXPECT_FALSE(SavePngImage(out, c.pixels, c.width, c.height, c.pitch));
        // Bad arguments are refused before the first byte is written, so no partial file is left.
        EXPECT_TRUE(out.Bytes().empty());
        EXPECT_NE(log.Text().find("Could not save PNG image"), std::string::npos);
    }
}

// Damages valid files at random and loads them. Success or failure are both acceptable, but a
// successful load must give a usable size and a full buffer. The three sources differ in colour
// type, depth, interlacing and gamma to reach different conversions.
TEST(PngLoad, SurvivesDamagedFiles) {
    std::vector<Bytes> sources;
    {
        PngFixture s;
        s.width = s.height = 16;
        s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        for (int i = 0; i < 16 * 16 * 4; ++i)
            s.rows.push_back(uint8_t(i * 2654435761u >> 24));
        sources.push_back(MakePng(s));
    }
    {
        PngFixture s;
        s.width = 10;
        s.height = 6;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.bitDepth = 4;
        for (int i = 0; i < 16; ++i)
            s.palette.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
        s.paletteAlpha = {0, 64, 128};
        // Ten pixels of 4 bits make 5 bytes a row, for 6 rows.
        for (int i = 0; i < 5 * 6; ++i)
            s.rows.push_back(uint8_t(i * 37));
        sources.push_back(MakePng(s));
    }
    {
        PngFixture s;
        s.width = 9;
        s.height = 7;
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.bitDepth = 16;
        s.interlaced = true;
        s.gamma = 1.0;
        // Grey and alpha at 16 bits each take 4 bytes a pixel.
        for (int i = 0; i < 9 * 7 * 4; ++i)
            s.rows.push_back(uint8_t(i * 97));
        sources.push_back(MakePng(s));
    }
    // The fixed seed gives the same damage for every run, so a failure can be repeated.
    std::mt19937 rng(7);
    int decoded = 0;
    for (int i = 0; i < 600; ++i) {
        // Takes the three sources in turn, 200 rounds for each.
        const Bytes& source = sources[i % sources.size()];
        Bytes file = Damage(source, rng, 8);
        // Without renewed checksums much of the damage would be rejected at the chunk check and
        // never reach the decoder behind it.
        FixPngChecksums(file);
        const Decoded d = Load(file); // a decoded buffer is read in full by Load
        if (d.ok) {
            EXPECT_GT(d.width, 0);
            EXPECT_EQ(d.channels, 4);
            ++decoded;
        }
    }
    EXPECT_GT(decoded, 0); // some damage must reach the pixel conversion
}

namespace {
class PngFileTest : public vfstest::FileLayerTest {};
} // namespace

TEST_F(PngFileTest, LoadsAndSavesThroughTheFileSystem) {
    const Bytes file = MakePng(Rgb(true));
    UseDataFolders();
    RegisterMemoryFile("images/pic.png", file.data(), uint32_t(file.size()));
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, channels = 0;
    bool hasAlpha = false;
    ASSERT_TRUE(LoadPngForTexture("images/pic.png", pixels, w, h, hasAlpha));
    EXPECT_TRUE(hasAlpha);
    const std::vector<Bgra> loaded = ToBgra(pixels, w, h);
    EXPECT_EQ(loaded, RgbPixels(true));

    // Saves straight from the loaded buffer, whose rows have no padding, so the pitch is w * 4.
    // The buffer may be released only after this call.
    ASSERT_TRUE(SavePngForTexture("user:shots/copy.png", 0.5f, w, h, w * 4, pixels));
    ReleasePngPixels(pixels);
    // The signature's first byte is not a letter, so the comparison starts at the second.
    EXPECT_EQ(vfstest::ReadBytes(user / "shots" / "copy.png").substr(1, 3), "PNG");
    ASSERT_TRUE(LoadPngImage("user:shots/copy.png", pixels, w, h, channels));
    EXPECT_EQ(ToBgra(pixels, w, h), loaded);
    ReleasePngPixels(pixels);

    // A missing file and a folder that does not exist fail with a log line.
    pixels = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(LoadPngImage("images/none.png", pixels, w, h, channels, &hasAlpha));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(hasAlpha);
    // Passes the first loaded pixel as a valid 1x1 image, so the missing folder is the reason for
    // the failure.
    EXPECT_FALSE(SavePngImage("::no/such/folder/x.png", &loaded[0].b, 1, 1, 4));
    EXPECT_NE(LogText().find("Could not open image file 'images/none.png'"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("Could not create image file '::no/such/folder/x.png'"), std::string::npos);
}
