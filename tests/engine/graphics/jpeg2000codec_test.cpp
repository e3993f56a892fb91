#include "engine/graphics/jpeg2000codec.h"
#include "engine/platform/filesystem.h"
#include "tests/support/allocationpeak.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/vfstestutil.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace ZB50;
using namespace ZB50::test;

namespace {

struct Jpeg2000Decoded {
    bool ok = false;
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<Bgra> pixels;
};

Jpeg2000Decoded LoadJpeg2000(const Bytes& file, const char* name = "test.jp2") {
    TMemoryImageStream stream(file, name);
    Jpeg2000Decoded d;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1); // must be cleared on failure
    d.hasAlpha = true;
    d.ok = LoadJpeg2000Image(stream, pixels, d.width, d.height, d.hasAlpha);
    if (d.ok)
        d.pixels = ToBgra(pixels, d.width, d.height);
    else
        EXPECT_EQ(pixels, nullptr);
    ReleaseJpeg2000Pixels(pixels);
    return d;
}

// The file is refused with a log line naming it ("bad.jp2") and why, and
// nothing handed out.
void ExpectRefused(const Bytes& file, const char* why) {
    LogCapture log;
    const Jpeg2000Decoded d = LoadJpeg2000(file, "bad.jp2");
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    EXPECT_FALSE(d.hasAlpha);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Could not load JPEG 2000 image 'bad.jp2': "), std::string::npos) << text;
    EXPECT_NE(text.find(why), std::string::npos) << text;
}

// A load at the default limit with the price the header walk gave it and
// the most it held at once (0 where that cannot be measured).
struct Jpeg2000Measured {
    Jpeg2000Decoded d;
    uint64_t price = 0, held = 0;
};

Jpeg2000Measured LoadJpeg2000Measured(const Bytes& file) {
    TMemoryImageStream stream(file, "encoded.jp2");
    Jpeg2000Measured m;
    uint8_t* pixels = nullptr;
    LogCapture log;
    std::optional<AllocationPeak> peak;
    if (AllocationPeak::Available()) peak.emplace();
    m.d.ok =
        LoadJpeg2000Image(stream, pixels, m.d.width, m.d.height, m.d.hasAlpha, kMaxImageMemory, &m.price);
    if (peak) m.held = peak->Peak();
    EXPECT_TRUE(m.d.ok) << log.Text();
    if (m.d.ok) m.d.pixels = ToBgra(pixels, m.d.width, m.d.height);
    ReleaseJpeg2000Pixels(pixels);
    return m;
}

// The price holds what the load held, and not many times more.
void ExpectPricedNearHeld(const Jpeg2000Measured& m, double most = 3) {
    if (!m.held) return;
    EXPECT_LE(m.held, m.price);
    EXPECT_LE(double(m.price), most * double(m.held));
}

constexpr uint32_t kW = 5, kH = 3; // odd sizes catch row and column mix-ups

// A component whose sample i is f(i).
template <typename F>
J2kComponent Comp(F f, uint32_t prec = 8, bool sgnd = false, bool alpha = false, uint32_t w = kW,
                  uint32_t h = kH) {
    J2kComponent c;
    c.prec = prec;
    c.sgnd = sgnd;
    c.alpha = alpha;
    for (uint32_t i = 0; i < w * h; ++i)
        c.data.push_back(f(int32_t(i)));
    return c;
}

auto Red = [](int32_t i) { return 10 * i + 1; };
auto Green = [](int32_t i) { return 10 * i + 2; };
auto Blue = [](int32_t i) { return 10 * i + 3; };
auto Alpha = [](int32_t i) { return 250 - 12 * i; };

std::vector<Bgra> Expect(bool colour, bool alpha) {
    std::vector<Bgra> out;
    for (int32_t i = 0; i < int32_t(kW * kH); ++i) {
        const uint8_t a = alpha ? uint8_t(Alpha(i)) : 255;
        if (colour)
            out.push_back({uint8_t(Blue(i)), uint8_t(Green(i)), uint8_t(Red(i)), a});
        else
            out.push_back({uint8_t(Red(i)), uint8_t(Red(i)), uint8_t(Red(i)), a});
    }
    return out;
}

size_t FindMarker(const Bytes& b, uint8_t code) {
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return b.size();
}

// The codestream with an empty marker segment of code before its first tile-part.
Bytes J2kWithSegment(Bytes b, uint8_t code) {
    const Bytes segment = {0xFF, code, 0, 4, 0, 0};
    b.insert(b.begin() + long(FindMarker(b, 0x90)), segment.begin(), segment.end());
    return b;
}

// J2kEmptyLayers' codestream with bytes right after its first tile-part
// (each of those is 15 bytes long).
Bytes J2kAfterTileParts(Bytes b, const Bytes& bytes) {
    b.insert(b.begin() + long(FindMarker(b, 0x90) + 15), bytes.begin(), bytes.end());
    return b;
}

// The JP2 file with a box header of a length right after its JP2 header box.
Bytes WithBoxAfterHeader(const Bytes& b, uint32_t length) {
    Bytes box;
    AppendBe(box, length, 4);
    box.insert(box.end(), {'f', 'r', 'e', 'e'});
    return WithJp2HeaderBoxes(b, box, true);
}

// J2kEmptyLayers' codestream whose first tile-part header holds a coding
// style of layers quality layers at levels levels.
Bytes J2kTilePartCodingStyle(uint16_t layers, uint8_t levels) {
    Bytes b = J2kHiddenCodingStyle(J2kEmptyLayers(64, 64, 1, 5), true, layers, levels);
    const size_t sot = FindMarker(b, 0x90), unknown = FindMarker(b, 0x30);
    b.erase(b.begin() + long(unknown), b.begin() + long(unknown) + 2); // the marker hiding it
    b[sot + 9] = uint8_t(b[sot + 9] - 2);                              // Psot
    return b;
}

// One grey component of four samples at a precision, and what they become.
struct DepthCase {
    const char* name;
    uint32_t prec;
    bool sgnd;
    std::vector<int32_t> samples;
    std::vector<uint8_t> expect;
};

} // namespace

TEST(Jpeg2000Load, ComponentsMapToBgra) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Bgra> expect;
        bool hasAlpha;
    } cases[] = {
        {"RGB JP2",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kW, kH, {Comp(Red), Comp(Green), Comp(Blue)}),
         Expect(true, false), false},
        {"RGBA JP2, alpha marked",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kW, kH,
                      {Comp(Red), Comp(Green), Comp(Blue), Comp(Alpha, 8, false, true)}),
         Expect(true, true), true},
        {"RGBA codestream, alpha by position",
         MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kW, kH,
                      {Comp(Red), Comp(Green), Comp(Blue), Comp(Alpha)}),
         Expect(true, true), true},
        {"grey JP2", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, kW, kH, {Comp(Red)}), Expect(false, false),
         false},
        {"grey codestream", MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kW, kH, {Comp(Red)}),
         Expect(false, false), false},
        {"grey with alpha codestream",
         MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kW, kH, {Comp(Red), Comp(Alpha)}),
         Expect(false, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Jpeg2000Decoded d = LoadJpeg2000(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, int(kW));
        EXPECT_EQ(d.height, int(kH));
        EXPECT_EQ(d.hasAlpha, c.hasAlpha);
        EXPECT_EQ(d.pixels, c.expect);
    }
}

TEST(Jpeg2000Load, EveryPrecisionScalesToEightBits) {
    const DepthCase cases[] = {
        // Every precision scaled to the full range and rounded, as OpenJPEG's
        // tools show it: the largest sample is white, deeper or shallower.
        {"12-bit", 12, false, {0x000, 0x7FF, 0xABC, 0xFFF}, {0x00, 0x7F, 0xAB, 0xFF}},
        {"16-bit", 16, false, {0x0000, 0x1234, 0x8000, 0xFFFF}, {0x00, 0x12, 0x80, 0xFF}},
        {"4-bit", 4, false, {0x0, 0x5, 0xA, 0xF}, {0x00, 0x55, 0xAA, 0xFF}},
        {"2-bit", 2, false, {0, 1, 2, 3}, {0, 85, 170, 255}},
        {"1-bit", 1, false, {0, 1, 1, 0}, {0, 255, 255, 0}},
        {"8-bit", 8, false, {0, 1, 128, 255}, {0, 1, 128, 255}},
        {"signed 8-bit", 8, true, {-128, -1, 0, 127}, {0, 127, 128, 255}},
        {"signed 12-bit", 12, true, {-2048, 0, 0x123, 2047}, {0x00, 0x80, 0x92, 0xFF}},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        J2kComponent grey;
        grey.prec = c.prec;
        grey.sgnd = c.sgnd;
        grey.data = c.samples;
        const Jpeg2000Decoded d =
            LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, 4, 1, {grey}));
        ASSERT_TRUE(d.ok);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(d.pixels[i].r, c.expect[i]) << i;
            EXPECT_EQ(d.pixels[i].b, c.expect[i]) << i;
            EXPECT_EQ(d.pixels[i].a, 255);
        }
    }
}

TEST(Jpeg2000Load, SubsampledComponentsStayInsideTheirSamples) {
    constexpr uint32_t kSize = 7; // odd, so the last sample column covers one pixel
    constexpr uint32_t kHalf = (kSize + 1) / 2;
    J2kComponent red = Comp([](int32_t i) { return i; }, 8, false, false, kSize, kSize);
    J2kComponent green = Comp([](int32_t i) { return 100 + i; }, 8, false, false, kSize, kSize);
    J2kComponent blue = Comp([](int32_t i) { return 200 - i; }, 8, false, false, kHalf, kHalf);
    blue.dx = blue.dy = 2;
    // Named sRGB with a full-size second component: with it subsampled, the
    // three would be luma and chroma, as OpenJPEG's tools take them.
    const Jpeg2000Decoded d =
        LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSize, kSize, {red, green, blue}));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, int(kSize));
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const Bgra p = d.pixels[y * kSize + x];
            const uint32_t half = (y / 2) * kHalf + x / 2;
            ASSERT_EQ(p.r, y * kSize + x) << x << "," << y;
            ASSERT_EQ(p.g, 100 + y * kSize + x) << x << "," << y;
            ASSERT_EQ(p.b, 200 - half) << x << "," << y;
        }
}

TEST(Jpeg2000Load, TiledAndSmallCodeBlockFilesStillLoad) {
    // The headers are walked for their code-block sizes, tile-part by
    // tile-part, before decoding: valid files of these layouts still load.
    constexpr uint32_t kWidth = 64, kHeight = 48;
    std::vector<J2kComponent> comps(4);
    std::vector<Bgra> expect(kWidth * kHeight);
    for (size_t c = 0; c < comps.size(); ++c)
        for (uint32_t i = 0; i < kWidth * kHeight; ++i)
            comps[c].data.push_back(int32_t(((i + c * 977) * 2654435761u) >> 24));
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        expect[i] = {uint8_t(comps[2].data[i]), uint8_t(comps[1].data[i]), uint8_t(comps[0].data[i]),
                     uint8_t(comps[3].data[i])};
    comps[3].alpha = true;
    for (auto [tile, block] : {std::pair{16, 0}, {16, 4}, {0, 4}}) {
        SCOPED_TRACE(::testing::Message() << "tiles " << tile << ", code-blocks " << block);
        const Jpeg2000Decoded d =
            LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kWidth, kHeight, comps, tile, block));
        ASSERT_TRUE(d.ok);
        if (tile) {
            EXPECT_EQ(d.pixels, expect);
        }
    }
}

TEST(Jpeg2000Load, BadFilesFailWithALogLineAndNothingAllocated) {
    const uint32_t kSide = 32;
    J2kComponent noise;
    for (uint32_t i = 0; i < kSide * kSide; ++i)
        noise.data.push_back(int32_t((i * 2654435761u) >> 24));
    const Bytes stream =
        MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide, {noise, noise, noise});
    const Bytes boxed = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, {noise, noise, noise});
    const Bytes fiveComponents = MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide,
                                              {noise, noise, noise, noise, noise});
    const Bytes fourComponents =
        MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_SRGB, kSide, kSide, {noise, noise, noise, noise});
    const Bytes grey = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, {noise});
    // The coding style segment's code-block width and height exponents (after
    // Lcod, Scod, SGcod and the level count) set to their least, 4x4.
    Bytes smallBlocks = fourComponents;
    const size_t cod = FindJpegMarker(smallBlocks, 0x52);
    ASSERT_GT(cod, 0u);
    smallBlocks[cod + 2 + 1 + 4 + 1] = smallBlocks[cod + 2 + 1 + 4 + 2] = 0;
    ASSERT_EQ(FindSiz(stream), 4u);
    // A header that claims a size (in one tile unless told otherwise), the
    // data staying that of the small image.
    auto claim = [](Bytes b, uint32_t width, uint32_t height, uint32_t tileWidth = 0,
                    uint32_t tileHeight = 0) {
        const size_t siz = FindSiz(b);
        PutBe32(&b[siz + 4], width);
        PutBe32(&b[siz + 8], height);
        PutBe32(&b[siz + 20], tileWidth ? tileWidth : width);
        PutBe32(&b[siz + 24], tileHeight ? tileHeight : height);
        return b;
    };

    auto anyColour = [](int, int) { return 1; };
    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"empty", {}, "not a JPEG 2000 file"},
        {"not JPEG 2000", MakeJpeg(8, 8, 1, Bytes(64, 9)), "not a JPEG 2000 file"},
        {"box signature only", Bytes(boxed.begin(), boxed.begin() + 12), "no codestream box"},
        {"codestream cut in the header", Bytes(stream.begin(), stream.begin() + 30), "bad header"},
        {"codestream cut in the data", Bytes(stream.begin(), stream.begin() + stream.size() / 2),
         "bad image data"},
        {"boxes cut in the data", Bytes(boxed.begin(), boxed.begin() + boxed.size() / 2), ""},
        {"wider than the limit", claim(stream, kMaxImageDimension + 1, 16), "above the side limit of 16384"},
        {"more pixels than the limit", claim(stream, kMaxImageDimension, kMaxImageDimension),
         "16384x16384 needs"},
        {"more pixels than the limit, in boxes", claim(boxed, kMaxImageDimension, kMaxImageDimension),
         "16384x16384 needs"},
        // Allowed output, but five full-size components for the decoder to hold.
        {"components beyond the decoder's limit", claim(fiveComponents, 8192, 8192), "8192x8192 needs"},
        // Four components of 8192x8192 from a hundred-odd bytes of header;
        // cut short, it is refused before it is priced.
        {"four components, the header alone",
         claim(Bytes(fourComponents.begin(), fourComponents.begin() + 120), 8192, 8192), "header cut short"},
        {"four components, the whole header",
         claim(Bytes(fourComponents.begin(),
                     fourComponents.begin() + long(FindJpegMarker(fourComponents, 0x93))),
               8192, 8192),
         "8192x8192 needs"},
        // 1024x1024 fits at the usual 64x64 code-blocks, not at 4x4 ones,
        // whose tables the decoder makes before it reads any data.
        {"smallest code-blocks", claim(smallBlocks, 1024, 1024), "1024x1024 needs"},
        // A small image cut into one-pixel tiles: tables for 65535 tiles.
        {"one-pixel tiles", claim(stream, 255, 257, 1, 1), "too many tiles"},
        // A packet header for each layer of each of the 1368 precincts, with
        // a byte of data: a hundred bytes, nearly 90 million packets.
        {"65535 empty layers at the smallest precincts", J2kEmptyLayers(64, 64, 65535, 5),
         "too many packet steps"},
        {"fewer layers in more tiles", J2kEmptyLayers(128, 64, 4096, 5), "too many packet steps"},
        // One full-size and 49 tiny components in 100 tiles at 33
        // resolutions: the position-first orders step every tile at the
        // full-size component's 2x2 precincts, trying each component and
        // resolution at each step: 400 million steps (half a minute) from 2
        // KB. With 99 tiny components there are too many resolutions to
        // price.
        {"a position-first walk at the smallest precinct step, RPCL",
         J2kEmpty({1000, 100, 1, 32, OPJ_RPCL, 49, 0, 0x11}), "too many packet steps"},
        {"a position-first walk at the smallest precinct step, PCRL",
         J2kEmpty({1000, 100, 1, 32, OPJ_PCRL, 49, 0, 0x11}), "too many packet steps"},
        {"a position-first walk at the smallest precinct step, CPRL",
         J2kEmpty({1000, 100, 1, 32, OPJ_CPRL, 49, 0, 0x11}), "too many packet steps"},
        // The walk prices each resolution of each component of each tile.
        {"4096 tiles of 16 components at 7 resolutions", J2kEmpty({4096, 64, 1, 6, OPJ_LRCP, 15}),
         "too many tiles x components x resolutions"},
        {"100 tiles of 100 components at 33 resolutions", J2kEmpty({1000, 100, 1, 32, OPJ_RPCL, 99, 0, 0x11}),
         "too many tiles x components x resolutions"},
        // A tile-part's own coding style counts for its tile.
        {"65535 layers in a tile-part's coding style", J2kTilePartCodingStyle(65535, 32),
         "too many packet steps"},
        // Each progression change walks every tile again.
        {"eight progression changes of a walk within the limit alone",
         J2kEmpty({512, 256, 1, 8, OPJ_RPCL, 9, 8}), "too many packet steps"},
        // Every code-block claims every pass of 30 bit-planes in 4 bytes:
        // 1.1 billion sample passes (5 s) from 14 KB. The bit-planes come
        // from the quantisation, also with a region-of-interest shift, and
        // from a tile-part header's.
        {"every pass of every code-block", J2kManyPasses({3584}), "too many code-block passes"},
        {"every pass of every code-block, a region shift", J2kManyPasses({3584, 1, 10, 1, 20}),
         "too many code-block passes"},
        {"every pass of every code-block, a tile-part's quantisation",
         J2kManyPasses({3584, 1, 30, 1, 0, true}), "too many code-block passes"},
        // One component of indices, each made into 255 components as large.
        {"a palette of 255 columns",
         WithJp2Palette(claim(grey, 3000, 3000), 255, 2, [](int, int) { return 1; }), "3000x3000 needs"},
        // The decoder reads palette boxes after the JP2 header box too.
        {"a palette of 255 columns after the JP2 header box",
         WithJp2Palette(claim(grey, 1024, 1024), 255, 2, anyColour, true), "1024x1024 needs"},
        // The decoder steps over FF30 and reads 65535 layers at 33
        // resolutions; a walk by lengths would see the default style.
        {"a coding style behind an unknown marker",
         J2kHiddenCodingStyle(J2kEmptyLayers(64, 64, 1, 5), false, 65535, 32),
         "marker FF30 not followed in a main header"},
        {"a coding style behind an unknown marker in a tile-part",
         J2kHiddenCodingStyle(J2kEmptyLayers(64, 64, 1, 5), true, 65535, 32),
         "marker FF30 not followed in a tile-part header"},
        {"a multi-component transform", J2kWithSegment(stream, 0x74), "marker FF74 not followed"},
        {"too many comments in the main header", J2kWithComments(stream, 16385, false),
         "more than 16384 marker segments in the main header"},
        {"too many comments in a tile's headers", J2kWithComments(J2kEmptyLayers(64, 32, 1, 5), 16384, true),
         "more than 16384 marker segments in one tile's headers"},
        {"a marker segment running past the end",
         Bytes(stream.begin(), stream.begin() + FindSiz(stream) + 50), "header cut short"},
        {"a tile-part followed by no marker", J2kAfterTileParts(J2kEmptyLayers(64, 32, 1, 5), {0x12, 0x34}),
         "marker 1234 where a tile-part was due"},
        {"a box of undefined length before the codestream", WithBoxAfterHeader(boxed, 0), "undefined length"},
        {"a box running past the end", WithBoxAfterHeader(boxed, 0x7FFFFFFF), "box runs past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.file, c.why);
    }

    // A header claiming more rows than the data holds may decode to whatever
    // the packets give; it must only never read or write out of bounds.
    const Jpeg2000Decoded d = LoadJpeg2000(claim(stream, kSide, 2000));
    if (d.ok) {
        EXPECT_EQ(d.pixels.size(), size_t(kSide) * 2000);
    }
    // A thousand comments are within the limit of marker segments.
    EXPECT_TRUE(LoadJpeg2000(J2kWithComments(stream, 1000, false)).ok);
    // The same 1024x1024 at 64x64 code-blocks is within the limit.
    LogCapture log;
    LoadJpeg2000(claim(fourComponents, 1024, 1024));
    EXPECT_EQ(log.Text().find("needs"), std::string::npos) << log.Text();
}

TEST(Jpeg2000Load, PalettesAndLayersWithinTheirPriceDecodeAsBefore) {
    // Indices through a palette of three columns.
    auto colour = [](int entry, int column) { return entry * 12 + column * 4 + 1; };
    const Bytes palette = WithJp2Palette(
        MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kW, kH, {Comp([](int32_t i) { return i; })}), 3, 16,
        colour);
    LogCapture log;
    const Jpeg2000Decoded d = LoadJpeg2000(palette);
    ASSERT_TRUE(d.ok) << log.Text();
    ASSERT_EQ(d.pixels.size(), size_t(kW * kH));
    for (int i = 0; i < int(kW * kH); ++i)
        EXPECT_EQ(d.pixels[i],
                  (Bgra{uint8_t(colour(i, 2)), uint8_t(colour(i, 1)), uint8_t(colour(i, 0)), 255}))
            << i;
    // The decoder reads palette boxes placed after the JP2 header box too.
    const Jpeg2000Decoded misplaced = LoadJpeg2000(WithJp2Palette(
        MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kW, kH, {Comp([](int32_t i) { return i; })}), 3, 16,
        colour, true));
    ASSERT_TRUE(misplaced.ok) << log.Text();
    EXPECT_EQ(misplaced.pixels, d.pixels);
    // Empty layers at the smallest precincts, within the packet bound, in
    // each order, with progression changes.
    for (const J2kEmptyLayout& layout :
         {J2kEmptyLayout{64, 64, 64, 5}, J2kEmptyLayout{256, 128, 4, 8, OPJ_RPCL, 9, 2},
          J2kEmptyLayout{256, 128, 4, 8, OPJ_PCRL, 9}, J2kEmptyLayout{256, 128, 4, 8, OPJ_CPRL, 9, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << "order " << layout.order << ", " << int(layout.changes) << " changes");
        const Jpeg2000Decoded layered = LoadJpeg2000(J2kEmpty(layout));
        EXPECT_TRUE(layered.ok) << log.Text();
        EXPECT_EQ(layered.width, int(layout.side));
    }
    // Every pass claimed of every code-block, within the pass price.
    for (const J2kPassesLayout& layout : {J2kPassesLayout{512}, J2kPassesLayout{512, 1, 10, 1, 20},
                                          J2kPassesLayout{512, 1, 30, 1, 0, true}}) {
        const Jpeg2000Decoded passes = LoadJpeg2000(J2kManyPasses(layout));
        EXPECT_TRUE(passes.ok) << log.Text();
        EXPECT_EQ(passes.width, int(layout.side));
    }
}

// An empty packet is one bit of header to the decoder, whatever its precinct
// holds: 65,535 empty layers of one 2048x2048 precinct (1,024 code-blocks)
// in 65 KB load as the decoder gives them, with the headers in the data or
// packed in the tile-part's or the main header. The same packets saying they
// hold data make the decoder look at every code-block in every layer: at 8x8
// code-blocks, 4 billion looks in 65 KB (seconds of decoding), refused.
TEST(Jpeg2000Load, EmptyPacketsArePricedAsTheDecoderReadsThem) {
    for (const uint8_t packed : {0, 1, 2}) {
        SCOPED_TRACE(packed == 0 ? "in the data" : packed == 1 ? "in PPT segments" : "in PPM segments");
        J2kEmptyLayout empty{2048, 2048, 65535, 0};
        empty.lowestPrecinct = 0xFF;
        empty.packetBytes = 65535;
        empty.packedHeaders = packed;
        LogCapture log;
        const Jpeg2000Decoded d = LoadJpeg2000(J2kEmpty(empty));
        ASSERT_TRUE(d.ok) << log.Text();
        ASSERT_EQ(d.pixels.size(), size_t(2048) * 2048);
        // Every coefficient zero: mid-grey, as opj_decompress gives it.
        EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), Bgra{128, 128, 128, 255}),
                  long(d.pixels.size()));

        J2kEmptyLayout looking = empty;
        looking.blockExponent = 1;
        looking.packetByte = 0x80;
        ExpectRefused(J2kEmpty(looking), "too many packet steps");
    }
}

// The decoder counts a code-block's zero bit-planes up one tag-tree decode at
// a time, to as many as 999: 16,384 code-blocks each claiming 998 in 16 KB
// are 16 million decodes (seconds), refused; as many within the band's
// bit-planes load.
TEST(Jpeg2000Load, ZeroBitPlanesPastTheBandArePricedAsTheDecoderCountsThem) {
    LogCapture log;
    const Jpeg2000Decoded d = LoadJpeg2000(J2kZeroBitPlanes(512, 0, 3));
    ASSERT_TRUE(d.ok) << log.Text();
    EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), Bgra{128, 128, 128, 255}), long(d.pixels.size()));
    ExpectRefused(J2kZeroBitPlanes(512, 0, 998), "too many packet steps");
}

TEST(Jpeg2000Load, CodeBlockPassesArePricedAsThePacketHeadersClaimThem) {
    // Every code-block claims every pass of 30 bit-planes, in each mode that
    // cuts its passes into segments, with packet markers, and from a region
    // shift: 2048x2048 in 5 KB is refused (over a second of decoding); at
    // 256x256 the same load.
    const J2kPassesLayout layouts[] = {
        {2048},
        {2048, 1, 30, 1, 0, false, 0x04},             // a segment a pass
        {2048, 1, 30, 1, 0, false, 0x01},             // raw passes
        {2048, 1, 30, 1, 0, false, 0x04 | 0x01 | 0x02}, // both, and contexts reset
        {2048, 1, 30, 1, 0, false, 0, true},          // SOP and EPH
        {2048, 1, 10, 1, 20},                         // a region shift
        {2048, 1, 30, 1, 0, true},                    // a tile-part's quantisation
        {1024, 4}, // four components
    };
    for (J2kPassesLayout layout : layouts) {
        SCOPED_TRACE(::testing::Message() << layout.side << " style " << int(layout.blockStyle) << " markers "
                                          << layout.packetMarkers << " shift " << int(layout.roiShift));
        LogCapture log;
        EXPECT_FALSE(LoadJpeg2000(J2kManyPasses(layout), "bad.jp2").ok);
        EXPECT_NE(log.Text().find("'bad.jp2': too many code-block passes"), std::string::npos) << log.Text();
        layout.side = 256;
        const Jpeg2000Decoded within = LoadJpeg2000(J2kManyPasses(layout));
        EXPECT_TRUE(within.ok) << log.Text();
        EXPECT_EQ(within.width, 256);
    }
}

TEST(Jpeg2000Load, SurvivesDamagedFiles) {
    J2kComponent noise;
    for (uint32_t i = 0; i < 24 * 16; ++i)
        noise.data.push_back(int32_t((i * 2654435761u) >> 24));
    J2kComponent deep = noise;
    deep.prec = 12;
    J2kComponent half;
    half.dx = half.dy = 2;
    for (uint32_t i = 0; i < 12 * 8; ++i)
        half.data.push_back(int32_t(i * 3));
    J2kComponent opacity = noise;
    opacity.alpha = true;
    struct Source {
        Bytes file;
        size_t keep; // the signature that picks the decoder
    } sources[] = {
        {MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, 24, 16, {noise, half, half}), 4},
        {MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 24, 16, {noise, noise, noise, opacity}), 12},
        {MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, 24, 16, {deep, deep}), 4},
    };
    std::mt19937 rng(13);
    int decoded = 0;
    for (int i = 0; i < 300; ++i) {
        const Source& s = sources[i % 3];
        const Jpeg2000Decoded d =
            LoadJpeg2000(Damage(s.file, rng, s.keep)); // a decoded buffer is read in full by Load
        if (d.ok) {
            EXPECT_GT(d.width * d.height, 0);
            ++decoded;
        }
    }
    EXPECT_GT(decoded, 0); // some damage must reach the pixel conversion
}

namespace {

// An encoder setting as opj_compress's options make it.
struct EncoderCase {
    const char* name; // the options
    OPJ_CODEC_FORMAT format;
    uint32_t width, height;
    std::function<void(opj_cparameters_t&)> tune;
    std::vector<const char*> extra = {};
    uint32_t precision = 8;
    uint32_t components = 3; // grey, RGB or RGBA
};

// -c: one precinct size per resolution from the highest down; the encoder
// halves the last given for the rest.
auto Precincts(std::vector<int> sides) {
    return [sides](opj_cparameters_t& cp) {
        cp.csty |= 0x01;
        cp.res_spec = int(sides.size());
        for (size_t i = 0; i < sides.size(); ++i)
            cp.prcw_init[i] = cp.prch_init[i] = sides[i];
    };
}

// -r: quality layers at falling compression ratios.
void Layers(opj_cparameters_t& cp, std::vector<float> rates) {
    cp.tcp_numlayers = int(rates.size());
    std::copy(rates.begin(), rates.end(), cp.tcp_rates);
    cp.cp_disto_alloc = 1;
}

// opj_compress's defaults for an RGB picture: six resolutions, the colour
// transform, then the case's own options.
template <typename... F> std::function<void(opj_cparameters_t&)> Options(F... options) {
    return [=](opj_cparameters_t& cp) {
        cp.numresolution = 6;
        cp.tcp_mct = 1;
        (options(cp), ...);
    };
}

auto Order(OPJ_PROG_ORDER order) {
    return [order](opj_cparameters_t& cp) { cp.prog_order = order; };
}
auto Blocks(int side) {
    return [side](opj_cparameters_t& cp) { cp.cblockw_init = cp.cblockh_init = side; };
}
auto Tiles(int side, char tileParts = 0) {
    return [side, tileParts](opj_cparameters_t& cp) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = cp.cp_tdy = side;
        cp.tp_on = tileParts ? 1 : 0;
        cp.tp_flag = tileParts;
    };
}
auto Resolutions(int n) {
    return [n](opj_cparameters_t& cp) { cp.numresolution = n; };
}
auto Rates(std::vector<float> rates) {
    return [rates](opj_cparameters_t& cp) { Layers(cp, rates); };
}
void Irreversible(opj_cparameters_t& cp) {
    cp.irreversible = 1;
}
void SopEph(opj_cparameters_t& cp) {
    cp.csty |= 0x02 | 0x04;
}
// -POC: the first five resolutions of the first tile in one order, the rest
// in another.
void TwoProgressions(opj_cparameters_t& cp) {
    cp.numpocs = 2;
    cp.POC[0] = {};
    cp.POC[0].tile = 1;
    cp.POC[0].resno1 = 5;
    cp.POC[0].compno1 = 3;
    cp.POC[0].layno1 = 1;
    cp.POC[0].prg1 = OPJ_CPRL;
    cp.POC[1] = cp.POC[0];
    cp.POC[1].resno0 = 5;
    cp.POC[1].resno1 = 8;
    cp.POC[1].prg1 = OPJ_RPCL;
}

// -ROI c=0,U=shift: the first component's region of interest (the encoder's
// default, its middle) raised by shift bit-planes.
auto Roi(int shift) {
    return [shift](opj_cparameters_t& cp) {
        cp.roi_compno = 0;
        cp.roi_shift = shift;
    };
}

// A picture-like image of grey, RGB or RGBA components: smooth gradients with
// some texture, at 8 or 16 bits.
std::vector<J2kComponent> Picture(uint32_t width, uint32_t height, uint32_t precision = 8,
                                  uint32_t components = 3) {
    std::vector<J2kComponent> comps(components);
    for (uint32_t c = 0; c < components; ++c) {
        comps[c].prec = precision;
        comps[c].data.resize(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                comps[c].data[size_t(y) * width + x] =
                    int32_t((x * (c + 1) / 5 + y * (3 - c) / 4 + (((x ^ y) * 2654435761u) >> 29)) & 255) *
                    (precision == 16 ? 257 : 1);
    }
    return comps;
}

} // namespace

TEST(Jpeg2000Load, EncoderFilesLoadPricedNearWhatTheDecoderHolds) {
    // Files as opj_compress writes them with each of its layout options, at
    // the game's picture size and a larger one: every one loads, and the
    // walk's price holds what OpenJPEG really holds, not many times more.
    const EncoderCase cases[] = {
        {"-c [64,64]", OPJ_CODEC_JP2, 1024, 768, Options(Precincts({64}))},
        {"-c [128,128], 800x600", OPJ_CODEC_J2K, 800, 600, Options(Precincts({128}))},
        {"-c [256,256],[128,128],[64,64] -b 32,32 -p RPCL", OPJ_CODEC_JP2, 1024, 768,
         Options(Precincts({256, 128, 64}), Blocks(32), Order(OPJ_RPCL))},
        {"-c [32,32] -n 4 -p PCRL", OPJ_CODEC_J2K, 1024, 768,
         Options(Precincts({32}), Resolutions(4), Order(OPJ_PCRL))},
        {"-c [32,32] -b 16,16 -p CPRL", OPJ_CODEC_J2K, 1024, 768,
         Options(Precincts({32}), Blocks(16), Order(OPJ_CPRL))},
        {"-p RLCP -r 80,20,5,1 -SOP -EPH", OPJ_CODEC_JP2, 1024, 768,
         Options(Order(OPJ_RLCP), Rates({80, 20, 5, 1}), SopEph)},
        {"-t 256,256 -TP R -I -c [64,64] PLT TLM",
         OPJ_CODEC_J2K,
         1024,
         768,
         Options(Tiles(256, 'R'), Irreversible, Precincts({64})),
         {"PLT=YES", "TLM=YES"}},
        {"-n 1 -b 64,32", OPJ_CODEC_J2K, 1024, 768,
         Options(Resolutions(1), [](opj_cparameters_t& cp) { cp.cblockh_init = 32; })},
        {"-n 8 -c [128,128],[64,64] -p RPCL -t 512,512 -POC", OPJ_CODEC_JP2, 1024, 768,
         Options(Resolutions(8), Precincts({128, 64}), Order(OPJ_RPCL), Tiles(512), TwoProgressions)},
        {"-I -c [64,64] -r 40,20,10, 2048x2048", OPJ_CODEC_JP2, 2048, 2048,
         Options(Irreversible, Precincts({64}), Rates({40, 20, 10}))},
        // Small for their size: the code-block passes their quantisation
        // allows are priced within the floor.
        {"-r 200, 2048x2048", OPJ_CODEC_J2K, 2048, 2048, Options(Rates({200}))},
        {"-I -r 200, 16 bits, 2048x2048",
         OPJ_CODEC_J2K,
         2048,
         2048,
         Options(Irreversible, Rates({200})),
         {},
         16},
        // Lossless RGBA at 16 bits, and lossless RGB in 64x64 precincts:
        // priced within a quarter of what the decoder holds.
        {"RGBA, 16 bits, 1024x1024", OPJ_CODEC_JP2, 1024, 1024, Options(), {}, 16, 4},
        {"-c [64,64], 1024x1024", OPJ_CODEC_JP2, 1024, 1024, Options(Precincts({64}))},
        // A region shift of 20 bit-planes: every pass the quantisation
        // allows, over 3600x3600, is a billion, but the packets claim few.
        {"-ROI c=0,U=20 -r 500, grey 3600x3600", OPJ_CODEC_J2K, 3600, 3600,
         [](opj_cparameters_t& cp) {
             cp.numresolution = 6;
             Roi(20)(cp);
             Layers(cp, {500});
         },
         {}, 8, 1},
        {"-M 63 -r 20", OPJ_CODEC_J2K, 1024, 768,
         Options(Rates({20}), [](opj_cparameters_t& cp) { cp.mode = 63; })},
        // Most code-blocks hold no data, yet each costs its tables: the
        // samples are all that grows with the picture, so it loads under
        // the image limit.
        {"-r 300 -p CPRL -c [64,64], RGBA 2048x2048", OPJ_CODEC_JP2, 2048, 2048,
         Options(Rates({300}), Order(OPJ_CPRL), Precincts({64})), {}, 8, 4},
        {"-r 300 -p CPRL -c [64,64] -I, RGBA", OPJ_CODEC_JP2, 1024, 1024,
         Options(Rates({300}), Order(OPJ_CPRL), Precincts({64}), Irreversible), {}, 8, 4},
        // Tiles of a few kilobytes each, every one with its coding record,
        // and precincts of a sample or two.
        {"-t 32,32 -n 5 -c [2,2]x5 -p RPCL -r 3", OPJ_CODEC_J2K, 256, 256,
         Options(Tiles(32), Resolutions(5), Precincts({2, 2, 2, 2, 2}), Order(OPJ_RPCL), Rates({3}))},
    };
    for (const EncoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Jpeg2000Measured m = LoadJpeg2000Measured(
            MakeJpeg2000(c.format, c.components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, c.width, c.height,
                         Picture(c.width, c.height, c.precision, c.components), 0, 0, c.tune, c.extra));
        EXPECT_EQ(m.d.width, int(c.width));
        EXPECT_EQ(m.d.height, int(c.height));
        ExpectPricedNearHeld(m, 1.25);
    }
}

namespace {
class Jpeg2000FileTest : public vfstest::FileLayerTest {};
} // namespace

TEST_F(Jpeg2000FileTest, LoadsThroughTheFileSystem) {
    const Bytes file = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kW, kH,
                                    {Comp(Red), Comp(Green), Comp(Blue), Comp(Alpha, 8, false, true)});
    RegisterMemoryFile("images/pic.jp2", file.data(), uint32_t(file.size()));
    vfstest::WriteBytes(root / "disk.jp2", std::string(file.begin(), file.end()));
    for (const char* name : {"images/pic.jp2", "::disk.jp2"}) {
        SCOPED_TRACE(name);
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        bool hasAlpha = false;
        ASSERT_TRUE(LoadJpeg2000Image(name, pixels, w, h, hasAlpha));
        EXPECT_TRUE(hasAlpha);
        EXPECT_EQ(ToBgra(pixels, w, h), Expect(true, true));
        ReleaseJpeg2000Pixels(pixels);
    }
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    int w = 0, h = 0;
    bool hasAlpha = true;
    EXPECT_FALSE(LoadJpeg2000Image("images/none.jp2", pixels, w, h, hasAlpha));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_FALSE(hasAlpha);
    EXPECT_NE(LogText().find("Could not open image file 'images/none.jp2'"), std::string::npos) << LogText();
}

namespace {

// A picture whose colour is the same over each 2x2 block (each block its own
// colour, its pixels lighter or darker by the same amount in red, green and
// blue, which changes luma alone), so 4:2:2 and 4:2:0 sampling lose nothing.
struct Rgb {
    int r, g, b;
};
Rgb PictureAt(uint32_t x, uint32_t y) {
    const uint32_t block = (y / 2) * 97 + (x / 2) * 31;
    const int light = int((x & 1) * 14 + (y & 1) * 9) - 11;
    auto base = [&](uint32_t k) { return 40 + int(((block * 3 + k) * 2654435761u) >> 24) * 170 / 255; };
    return {base(0) + light, base(1) + light, base(2) + light};
}

// sYCC as JPEG's YCbCr, chroma centred on 128.
double Luma(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}
double BlueChroma(const Rgb& c) {
    return 128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
}
double RedChroma(const Rgb& c) {
    return 128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
}

// A component of width x height pixels sampled every dx-th column and dy-th
// row, sample (i, j) being f(the pixel there) rounded.
template <typename F>
J2kComponent Sampled(uint32_t width, uint32_t height, uint32_t dx, uint32_t dy, F f, uint32_t prec = 8,
                     bool sgnd = false) {
    J2kComponent c;
    c.dx = dx;
    c.dy = dy;
    c.prec = prec;
    c.sgnd = sgnd;
    for (uint32_t j = 0; j < (height + dy - 1) / dy; ++j)
        for (uint32_t i = 0; i < (width + dx - 1) / dx; ++i)
            c.data.push_back(int32_t(std::lround(f(PictureAt(i * dx, j * dy)))));
    return c;
}

// The picture in sYCC, chroma sampled every dx-th column and dy-th row, at
// a precision; signed chroma is centred on 0 (e-sYCC's).
std::vector<J2kComponent> YccPicture(uint32_t side, uint32_t dx, uint32_t dy, uint32_t prec = 8,
                                     bool signedChroma = false) {
    const double scale = double(1 << prec) / 256, centre = signedChroma ? 128 : 0;
    return {Sampled(
                side, side, 1, 1, [&](const Rgb& c) { return Luma(c) * scale; }, prec),
            Sampled(
                side, side, dx, dy, [&](const Rgb& c) { return (BlueChroma(c) - centre) * scale; }, prec,
                signedChroma),
            Sampled(
                side, side, dx, dy, [&](const Rgb& c) { return (RedChroma(c) - centre) * scale; }, prec,
                signedChroma)};
}

// The picture in CMYK, as much black as its lightest channel leaves.
std::vector<J2kComponent> CmykPicture(uint32_t side) {
    auto black = [](const Rgb& c) { return 255.0 - std::max({c.r, c.g, c.b}); };
    auto ink = [black](int v, const Rgb& c) { return 255 * (1 - v / (255 - black(c))); };
    return {Sampled(side, side, 1, 1, [&](const Rgb& c) { return ink(c.r, c); }),
            Sampled(side, side, 1, 1, [&](const Rgb& c) { return ink(c.g, c); }),
            Sampled(side, side, 1, 1, [&](const Rgb& c) { return ink(c.b, c); }),
            Sampled(side, side, 1, 1, black)};
}

std::vector<J2kComponent> RgbPicture(uint32_t side) {
    return {Sampled(side, side, 1, 1, [](const Rgb& c) { return c.r; }),
            Sampled(side, side, 1, 1, [](const Rgb& c) { return c.g; }),
            Sampled(side, side, 1, 1, [](const Rgb& c) { return c.b; })};
}

uint8_t OpacityAt(uint32_t i) {
    return uint8_t(i * 37 + 11);
}

J2kComponent Opacity(uint32_t side, bool marked) {
    J2kComponent a;
    a.alpha = marked;
    for (uint32_t i = 0; i < side * side; ++i)
        a.data.push_back(OpacityAt(i));
    return a;
}

template <typename T> std::vector<T> With(std::vector<T> v, const T& more) {
    v.push_back(more);
    return v;
}

// The largest difference of a pixel's red, green or blue from the picture's
// (from its luma, grey), also when its alpha is not as made.
int ColourError(const Jpeg2000Decoded& d, bool grey, bool alpha) {
    int worst = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const Bgra p = d.pixels[size_t(y) * d.width + x];
            Rgb c = PictureAt(x, y);
            if (grey) c.r = c.g = c.b = int(std::lround(Luma(c)));
            worst = std::max({worst, std::abs(p.r - c.r), std::abs(p.g - c.g), std::abs(p.b - c.b)});
            if (p.a != (alpha ? OpacityAt(uint32_t(y * d.width + x)) : 255)) return 1000;
        }
    return worst;
}

} // namespace

TEST(Jpeg2000Load, ColourSpacesConvertToTheirPicture) {
    // Each colour space OpenJPEG reports, converted as its own tools convert
    // it, gives the picture back within the rounding of its samples.
    constexpr uint32_t kSide = 64;
    const Bytes esycc = Jp2EnumeratedColour(24), cmyk = Jp2EnumeratedColour(12);
    J2kComponent grey = Sampled(kSide, kSide, 1, 1, Luma);
    struct Case {
        const char* name;
        Bytes file;
        bool grey = false, alpha = false;
        int tolerance = 1;
    } cases[] = {
        {"sRGB", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, RgbPicture(kSide)), false, false,
         0},
        // OpenJPEG's encoder names no colour space it was not told: shown by
        // the components' count.
        {"no colour space named in the JP2",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide, RgbPicture(kSide)), false, false,
         0},
        {"sYCC 4:4:4", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide, YccPicture(kSide, 1, 1))},
        {"sYCC 4:2:2", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide, YccPicture(kSide, 2, 1))},
        {"sYCC 4:2:0", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide, YccPicture(kSide, 2, 2))},
        {"sYCC 4:2:0 at 12 bits",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide, YccPicture(kSide, 2, 2, 12))},
        // A bare codestream names no colour space: three components whose
        // second is subsampled are luma and chroma.
        {"4:2:0 codestream",
         MakeJpeg2000(OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide, YccPicture(kSide, 2, 2))},
        {"sYCC 4:2:0 with opacity",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide,
                      With(YccPicture(kSide, 2, 2), Opacity(kSide, true))),
         false, true},
        {"e-sYCC, signed chroma", WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, kSide,
                                                             kSide, YccPicture(kSide, 1, 1, 8, true)),
                                                esycc)},
        {"e-sYCC 4:2:0, unsigned chroma", WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED,
                                                                     kSide, kSide, YccPicture(kSide, 2, 2)),
                                                        esycc)},
        {"CMYK",
         WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide, CmykPicture(kSide)),
                       cmyk),
         false, false, 2},
        {"CMYK, opacity after its four",
         WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, kSide, kSide,
                                    With(CmykPicture(kSide), Opacity(kSide, false))),
                       cmyk),
         false, true, 2},
        {"grey with opacity",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, kSide, kSide, {grey, Opacity(kSide, true)}), true, true,
         0},
        {"sYCC of one component is grey", MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kSide, kSide, {grey}),
         true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Jpeg2000Decoded d = LoadJpeg2000(c.file);
        ASSERT_TRUE(d.ok) << log.Text();
        EXPECT_EQ(d.width, int(kSide));
        EXPECT_EQ(d.height, int(kSide));
        EXPECT_EQ(d.hasAlpha, c.alpha);
        EXPECT_LE(ColourError(d, c.grey, c.alpha), c.tolerance);
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(Jpeg2000Load, SubsampledComponentsMakeThePictureOfTheFinest) {
    // The picture is as large as its most finely sampled component, as
    // OpenJPEG's tools and ImageMagick give it: opj_compress -s 2,2 of a
    // 64x64 picture makes a reference grid of 127x127 whose components are
    // each 64x64. Coarser components repeat their samples over it.
    struct Case {
        const char* name;
        uint32_t gridWidth, gridHeight;
        std::vector<std::pair<uint32_t, uint32_t>> sampling; // each component's
        int width, height;
    } cases[] = {
        {"-s 2,2", 127, 127, {{2, 2}, {2, 2}, {2, 2}}, 64, 64},
        {"-s 2,2 on an even grid", 128, 128, {{2, 2}, {2, 2}, {2, 2}}, 64, 64},
        {"-s 3,2", 58, 59, {{3, 2}, {3, 2}, {3, 2}}, 20, 30},
        {"red at 2x2, the others at 4x4", 63, 47, {{2, 2}, {4, 4}, {4, 4}}, 32, 24},
        {"red at 1x3, green at 3x1, blue at 2x2", 11, 13, {{1, 3}, {3, 1}, {2, 2}}, 11, 13},
        {"opacity finer than the colours", 9, 9, {{3, 3}, {3, 3}, {3, 3}, {1, 1}}, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<J2kComponent> comps;
        for (size_t k = 0; k < c.sampling.size(); ++k) {
            J2kComponent comp;
            comp.dx = c.sampling[k].first;
            comp.dy = c.sampling[k].second;
            comp.alpha = k == 3;
            const uint32_t w = (c.gridWidth + comp.dx - 1) / comp.dx,
                           h = (c.gridHeight + comp.dy - 1) / comp.dy;
            for (uint32_t i = 0; i < w * h; ++i)
                comp.data.push_back(int32_t((uint32_t(i + k * 1000) * 2654435761u) >> 24));
            comps.push_back(comp);
        }
        LogCapture log;
        const Jpeg2000Decoded d =
            LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, c.gridWidth, c.gridHeight, comps));
        ASSERT_TRUE(d.ok) << log.Text();
        ASSERT_EQ(d.width, c.width);
        ASSERT_EQ(d.height, c.height);
        // Pixel (x, y) sits at the finest step's multiple on the grid, in
        // the sample of each component that covers it.
        uint32_t stepX = UINT32_MAX, stepY = UINT32_MAX;
        for (const J2kComponent& comp : comps) {
            stepX = std::min(stepX, comp.dx);
            stepY = std::min(stepY, comp.dy);
        }
        auto sample = [&](size_t k, int x, int y) {
            const J2kComponent& comp = comps[k];
            const uint32_t w = (c.gridWidth + comp.dx - 1) / comp.dx;
            return uint8_t(comp.data[(y * stepY / comp.dy) * w + x * stepX / comp.dx]);
        };
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const Bgra p = d.pixels[size_t(y) * d.width + x];
                const Bgra expect = {sample(2, x, y), sample(1, x, y), sample(0, x, y),
                                     comps.size() > 3 ? sample(3, x, y) : uint8_t(255)};
                ASSERT_EQ(p, expect) << x << "," << y;
            }
    }
}

TEST(Jpeg2000Load, ChannelDefinitionsOrderColoursAndMarkOpacity) {
    // A JP2 channel definition box may store the colours in any order, put
    // opacity anywhere, premultiply colours by it, or add a channel of no
    // given use, which is not opacity.
    constexpr uint32_t kSide = 8;
    const std::vector<J2kComponent> rgb = RgbPicture(kSide);
    const J2kComponent alpha = Opacity(kSide, false);
    auto jp2 = [](std::vector<J2kComponent> comps, const Bytes& cdef) {
        return WithJp2HeaderBoxes(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, comps), cdef);
    };
    // The picture's colours premultiplied by the opacity.
    std::vector<J2kComponent> premultiplied = rgb;
    for (J2kComponent& comp : premultiplied)
        for (uint32_t i = 0; i < kSide * kSide; ++i)
            comp.data[i] = (comp.data[i] * OpacityAt(i) + 127) / 255;
    struct Case {
        const char* name;
        Bytes file;
        bool alpha;
    } cases[] = {
        {"blue, green, red", jp2({rgb[2], rgb[1], rgb[0]}, Jp2ChannelDefinitions({{0, 3}, {0, 2}, {0, 1}})),
         false},
        {"opacity first",
         jp2({alpha, rgb[0], rgb[1], rgb[2]}, Jp2ChannelDefinitions({{1, 0}, {0, 1}, {0, 2}, {0, 3}})), true},
        {"a channel of no given use",
         jp2(With(rgb, alpha), Jp2ChannelDefinitions({{0, 1}, {0, 2}, {0, 3}, {65535, 65535}})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Jpeg2000Decoded d = LoadJpeg2000(c.file);
        ASSERT_TRUE(d.ok) << log.Text();
        EXPECT_EQ(d.hasAlpha, c.alpha);
        EXPECT_EQ(ColourError(d, false, c.alpha), 0);
    }
    // Premultiplied colours come out divided by their opacity again, within
    // what rounding the product lost.
    LogCapture log;
    const Jpeg2000Decoded d = LoadJpeg2000(
        jp2(With(premultiplied, alpha), Jp2ChannelDefinitions({{0, 1}, {0, 2}, {0, 3}, {2, 0}})));
    ASSERT_TRUE(d.ok) << log.Text();
    EXPECT_TRUE(d.hasAlpha);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const Bgra p = d.pixels[i];
        const Rgb want = PictureAt(i % kSide, i / kSide);
        const int slack = 255 / OpacityAt(i) + 1;
        EXPECT_EQ(p.a, OpacityAt(i));
        EXPECT_LE(std::abs(p.r - want.r), slack) << i;
        EXPECT_LE(std::abs(p.g - want.g), slack) << i;
        EXPECT_LE(std::abs(p.b - want.b), slack) << i;
    }
}

TEST(Jpeg2000Load, IccProfilesShowAsSrgbWithALogLine) {
    // A restricted ICC profile (grey or RGB) is set aside: the picture is
    // shown as sRGB, most likely what it is, and the log says so.
    constexpr uint32_t kSide = 8;
    struct Case {
        const char* space;
        std::vector<J2kComponent> comps;
        bool grey;
    } cases[] = {
        {"RGB ", RgbPicture(kSide), false},
        {"GRAY", {Sampled(kSide, kSide, 1, 1, Luma)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        LogCapture log;
        const Jpeg2000Decoded d =
            LoadJpeg2000(WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, c.comps),
                                       Jp2IccColour(c.space)),
                         "profiled.jp2");
        ASSERT_TRUE(d.ok) << log.Text();
        EXPECT_EQ(ColourError(d, c.grey, false), 0);
        EXPECT_NE(log.Text().find("JPEG 2000 image 'profiled.jp2': its ICC profile is not applied"),
                  std::string::npos)
            << log.Text();
    }
    // The decoder reads the JP2 header box whole and keeps a copy of the
    // profile: a large one is priced twice.
    ExpectPricedNearHeld(LoadJpeg2000Measured(
        WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, RgbPicture(kSide)),
                      Jp2IccColour("RGB ", 4 << 20))));
}

TEST(Jpeg2000Load, ColoursThatCannotBeShownAreRefusedByName) {
    constexpr uint32_t kSide = 8;
    const Bytes rgb = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, kSide, kSide, RgbPicture(kSide));
    J2kComponent onlyOpacity = Opacity(kSide, false);
    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"ROMM-RGB", WithJp2Colour(rgb, Jp2EnumeratedColour(21)), "colour space 21 (ROMM-RGB) not supported"},
        {"CIELab", WithJp2Colour(rgb, Jp2EnumeratedColour(14)), "colour space 14 (CIELab) not supported"},
        {"an enumerated space of no name", WithJp2Colour(rgb, Jp2EnumeratedColour(99)),
         "colour space 99 not supported"},
        {"CMYK of three components", WithJp2Colour(rgb, Jp2EnumeratedColour(12)),
         "CMYK image with 3 colour components"},
        {"an ICC profile of CMYK", WithJp2Colour(rgb, Jp2IccColour("CMYK")),
         "ICC profile of 'CMYK' colours for 3 colour components"},
        {"an RGB ICC profile for one component",
         WithJp2Colour(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, kSide, kSide, {onlyOpacity}),
                       Jp2IccColour("RGB ")),
         "ICC profile of 'RGB ' colours for 1 colour components"},
        {"an ICC profile cut short", WithJp2Colour(rgb, Jp2IccColour("RGB ", 100)), "ICC profile cut short"},
        {"opacity alone",
         WithJp2HeaderBoxes(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, kSide, kSide, {onlyOpacity}),
                            Jp2ChannelDefinitions({{1, 0}})),
         "no colour components"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.file, c.why);
    }
}

TEST(Jpeg2000Load, SubsampledEncoderFilesLoadAtTheirPicturesSizePriced) {
    // The files of the report, at the game's picture size: opj_compress -s 2,2
    // of an RGB picture (a 2047x1535 reference grid), and -F
    // 1024,768,3,8,u@1x1:2x2:2x2 into a JP2 in sYCC. The price holds the
    // pixels of the picture, not of the grid.
    constexpr uint32_t kWidth = 1024, kHeight = 768;
    std::vector<J2kComponent> halves(3);
    for (uint32_t k = 0; k < 3; ++k) {
        halves[k] = Sampled(kWidth, kHeight, 1, 1, [k](const Rgb& c) {
            return k == 0 ? c.r : k == 1 ? c.g : c.b;
        });
        halves[k].dx = halves[k].dy = 2;
    }
    std::vector<J2kComponent> ycc(3);
    ycc[0] = Sampled(kWidth, kHeight, 1, 1, Luma);
    ycc[1] = Sampled(kWidth, kHeight, 2, 2, BlueChroma);
    ycc[2] = Sampled(kWidth, kHeight, 2, 2, RedChroma);
    auto tools = [](opj_cparameters_t& cp) {
        cp.numresolution = 6;
        cp.tcp_mct = 0;
    };
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"-s 2,2",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 2 * kWidth - 1, 2 * kHeight - 1, halves, 0, 0, tools)},
        {"-F 1024,768,3,8,u@1x1:2x2:2x2",
         MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, kWidth, kHeight, ycc, 0, 0, tools)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Jpeg2000Measured m = LoadJpeg2000Measured(c.file);
        EXPECT_EQ(m.d.width, int(kWidth));
        EXPECT_EQ(m.d.height, int(kHeight));
        EXPECT_LE(ColourError(m.d, false, false), 1);
        ExpectPricedNearHeld(m);
    }
}

TEST(Jpeg2000Load, HeaderWorkAndTheWalksMemoryArePriced) {
    // The decoder applies every COD and QCD segment to every component:
    // thousands of each over thousands of components are refused from the
    // header, naming the cause.
    for (const bool cod : {false, true}) {
        SCOPED_TRACE(cod ? "COD" : "QCD");
        ExpectRefused(J2kManyCodingSegments(8000, 11000, cod), "too many coding segments for its 8000 components");
    }
    // Many components in one tile: the decoder keeps the main header's coding
    // of each component beside the tile's, priced once a component.
    for (const uint16_t components : {4000, 16000}) {
        SCOPED_TRACE(components);
        const Jpeg2000Measured many = LoadJpeg2000Measured(J2kManyCodingSegments(components, 0, false));
        EXPECT_EQ(many.d.width, 1);
        ExpectPricedNearHeld(many);
    }
    // One-byte packets over one-sample precincts: the walk holds a record a
    // precinct, within the price, as the decoder does.
    const Jpeg2000Measured m = LoadJpeg2000Measured(J2kOneBytePackets(440));
    EXPECT_EQ(m.d.width, 440);
    ExpectPricedNearHeld(m);
}

TEST(Jpeg2000Load, SideAndColourSpaceAreRefusedFromTheHeader) {
    // Each file is cut right after its image header: only a check of that
    // header names the refusal, before the coding is read.
    const auto cutAfterSiz = [](Bytes file) {
        for (size_t i = 0; i + 6 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0x51) {
                file.resize(i + 2 + (size_t(file[i + 2]) << 8 | file[i + 3]));
                break;
            }
        return file;
    };
    J2kComponent grey;
    grey.data.assign(64, 100);
    const Bytes three = MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_UNSPECIFIED, 8, 8, {grey, grey, grey});
    ExpectRefused(cutAfterSiz(WithJp2Colour(three, Jp2EnumeratedColour(14))), "colour space 14 (CIELab) not supported");
    ExpectRefused(cutAfterSiz(WithJp2Colour(three, Jp2IccColour("CMYK"))), "ICC profile of 'CMYK' colours");

    LogCapture log;
    TMemoryImageStream stream(cutAfterSiz(J2kOneBytePackets(64)), "wide.j2k");
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    bool alpha = false;
    EXPECT_FALSE(LoadJpeg2000Image(stream, pixels, w, h, alpha, kMaxImageMemory, nullptr, 32));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_NE(log.Text().find("64x64 is above the side limit of 32"), std::string::npos) << log.Text();
}

TEST(Jpeg2000Load, SubsampledChromaUnderAnSrgbBoxReadsAsYcc) {
    // OpenJPEG's tools convert three components whose second is subsampled
    // as luma and chroma whatever the colour box says.
    J2kComponent y, chroma;
    for (int i = 0; i < 64; ++i)
        y.data.push_back(20 + i * 3);
    chroma.dx = chroma.dy = 2;
    for (int i = 0; i < 16; ++i)
        chroma.data.push_back(60 + i * 7);
    const Jpeg2000Decoded srgb = LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, 8, 8, {y, chroma, chroma}));
    const Jpeg2000Decoded sycc = LoadJpeg2000(MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SYCC, 8, 8, {y, chroma, chroma}));
    ASSERT_TRUE(srgb.ok);
    ASSERT_TRUE(sycc.ok);
    ASSERT_EQ(srgb.pixels.size(), sycc.pixels.size());
    for (size_t i = 0; i < srgb.pixels.size(); ++i) {
        EXPECT_EQ(srgb.pixels[i].r, sycc.pixels[i].r) << i;
        EXPECT_EQ(srgb.pixels[i].g, sycc.pixels[i].g) << i;
        EXPECT_EQ(srgb.pixels[i].b, sycc.pixels[i].b) << i;
    }
}
