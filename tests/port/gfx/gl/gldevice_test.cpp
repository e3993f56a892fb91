// Pixel tests of the OpenGL device on a real context (llvmpipe under
// SDL_VIDEODRIVER=offscreen, or a window under Xvfb).

#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"
#include "port/os/picturefit.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL_video.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace port::gfx {
namespace {

// The window and the default back buffer share this size. It is small enough to check all 3072
// pixels in a loop, and its sides differ, so swapping x and y shows up.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Field order and types must match the vertex format set with SetFVF, because the device is handed
// raw memory and a stride. The size check below catches padding: six 4-byte fields make 24 bytes.
struct ColorVertex { // fvf::kPosColorTex
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(ColorVertex) == 24);

// Already in screen space, so the projection from Ortho2d does not apply. The callers subtract the
// half pixel themselves and pass rhw as 1.
struct ScreenVertex { // fvf::kRhwColorTex
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// Position, normal and texture coordinates without a colour. The colour has to come from the
// material and light, or from the toon program's constants.
struct LitVertex { // fvf::kPosNormalTex
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(LitVertex) == 32);

// The renderer's 2D projection: pixels from the viewport's top-left, with the
// half-pixel offset that puts sprites on whole pixels.
Matrix Ortho2d(float w, float h, float zn = 0, float zf = 1) {
    // For w = 64, x = 0.5 gives 0.5 * 2/64 - 65/64 = -1 and x = 64.5 gives +1. The y scale is
    // negative, so y = 0.5 lands at +1, the top. With the default zn and zf, z passes through
    // unchanged, which lets the depth test use plain values. Cells not written here keep the
    // Matrix defaults.
    const float l = 0.5f, r = w + 0.5f, t = 0.5f, b = h + 0.5f;
    Matrix m;
    m.m[0][0] = 2 / (r - l);
    m.m[1][1] = 2 / (t - b);
    m.m[2][2] = 1 / (zf - zn);
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    m.m[3][2] = zn / (zn - zf);
    return m;
}

// The process's resident memory now, from the kernel's own count.
long ResidentKb() {
    // The kernel prints the value in kB after the label. Skipping the 6 characters of "VmRSS:"
    // leaves blanks, which atol passes over, and it stops at the unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    // Without that line, or without /proc, each reading is 0, so a difference of two readings is 0
    // as well.
    return 0;
}

// Drops the alpha byte of an 0xAARRGGBB pixel, for checks that are about colour alone.
std::uint32_t Rgb(std::uint32_t p) {
    return p & 0x00FFFFFF;
}

// Pixel tests that share one GL context and one device for the whole suite. SetUp resets the
// device before each test, which puts its states back to their defaults, then fetches the back
// buffer and applies the 2D states. A test draws between BeginScene and EndScene and reads the
// result back as an Image with row 0 at the top.
class GlDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // Ownership passes to the raw static pointer, so TearDownTestSuite must delete it. On
        // failure the pointer is null and the next line reports the error text.
        context_ = gl::OffscreenContext::Create(kWidth, kHeight, error).release();
        ASSERT_NE(context_, nullptr) << error;
        device_ = gl::CreateDevice(error);
        ASSERT_NE(device_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        // The device goes first: its GL objects can only be deleted while their context still
        // exists.
        device_.reset();
        delete context_;
        context_ = nullptr;
    }
    void SetUp() override {
        // If the suite setup failed, this fatal check stops each test before its body would use a
        // null device.
        ASSERT_NE(device_, nullptr);
        d = device_.get();
        // A test may leave another size, target, program or blend state behind. The reset undoes
        // that, so the order of the tests does not matter.
        ASSERT_EQ(d->Reset({kWidth, kHeight}), result::kOk);
        ASSERT_EQ(d->GetBackBuffer(backBuffer), result::kOk);
        Use2d(kWidth, kHeight);
    }
    void TearDown() override {
        // Closes a scene left open when an ASSERT returned from the middle of a test. The result
        // is ignored, since normally no scene is open here. TearDown also runs after a failed
        // SetUp, when d may still be null.
        if (d) d->EndScene();
    }

    // What the renderer sends for 2D drawing, without blending.
    void Use2d(int w, int h) {
        // The projection depends on the size of the target, so this has to be called again after
        // switching to a target of another size. Blend, sampler and texture settings are left as
        // they are.
        d->SetTransform(ts::kProjection, Ortho2d(float(w), float(h)));
        d->SetRenderState(rs::kLighting, 0);
        d->SetRenderState(rs::kZEnable, 0);
        d->SetRenderState(rs::kCullMode, cull::kNone);
        d->SetFVF(fvf::kPosColorTex);
        // Texture times current colour: at stage 0 the current colour is the vertex colour, so a
        // white vertex gives the texel unchanged and vertex alpha 0x80 halves the texel's alpha.
        d->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
        d->SetTextureStageState(0, tss::kColorArg2, ta::kCurrent);
        d->SetTextureStageState(0, tss::kColorOp, top::kModulate);
        d->SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
        d->SetTextureStageState(0, tss::kAlphaArg2, ta::kCurrent);
        d->SetTextureStageState(0, tss::kAlphaOp, top::kModulate);
    }

    // Draws a rectangle as a fan of two triangles with the whole texture stretched over it. A
    // scene must be open, or the device refuses the draw. The ASSERT returns from this helper
    // only; the calling test goes on with the failure recorded.
    void Quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0) {
        const ColorVertex v[4] = {{x0, y0, z, color, 0, 0},
                                  {x1, y0, z, color, 1, 0},
                                  {x1, y1, z, color, 1, 1},
                                  {x0, y1, z, color, 0, 1}};
        ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleFan, 2, v, sizeof(ColorVertex)), result::kOk);
    }

    // Creates an A8R8G8B8 texture and fills level 0; pixels must hold at least w * h values. With
    // more levels the caller has to fill the others. It returns a value, so it uses EXPECT,
    // because a fatal ASSERT works only in functions returning void.
    std::shared_ptr<Texture> MakeTexture(int w, int h, const std::vector<std::uint32_t>& pixels,
                                         std::uint32_t pool = pool::kManaged, int levels = 1) {
        std::shared_ptr<Texture> t;
        EXPECT_EQ(d->CreateTexture(w, h, levels, 0, format::kA8R8G8B8, pool, t), result::kOk);
        // Creation has already been reported as failed; the caller gets null and there is nothing
        // to lock.
        if (!t) return t;
        LockedRect lr;
        EXPECT_EQ(t->LockRect(0, lr, 0), result::kOk);
        // Copied row by row because the locked pitch may be larger than w * 4 bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<char*>(lr.bits) + y * lr.pitch, &pixels[std::size_t(y) * w],
                        std::size_t(w) * 4);
        EXPECT_EQ(t->UnlockRect(0), result::kOk);
        return t;
    }

    // Returns the texture and puts its level 0 surface in the out parameter: the surface is what
    // SetRenderTarget takes, the texture is what gets sampled or locked. Render targets must live
    // in the default pool, since the managed pool is refused.
    std::shared_ptr<Texture> MakeTarget(int w, int h, std::shared_ptr<Surface>& surface) {
        std::shared_ptr<Texture> t;
        EXPECT_EQ(d->CreateTexture(w, h, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kDefault, t),
                  result::kOk);
        if (t) {
            EXPECT_EQ(t->GetSurfaceLevel(0, surface), result::kOk);
        }
        return t;
    }

    // If the read fails, the failure is recorded and the image comes back as ReadRenderTarget left
    // it, so indexing it afterwards depends on the read having worked.
    Image Read(const std::shared_ptr<Surface>& s) {
        Image img;
        EXPECT_EQ(d->ReadRenderTarget(s, img), result::kOk);
        return img;
    }
    Image ReadBack() { return Read(backBuffer); }
    // No bounds check: x and y must lie inside the image.
    static std::uint32_t At(const Image& img, int x, int y) {
        return img.pixels[std::size_t(y) * img.width + x];
    }

    // Compares byte by byte, so a rounding difference in one channel cannot hide in or spill into
    // another. With tolerance 1, 0x72785A69 matches 0x71785A69 but not 0x70785A69.
    static void ExpectNear(std::uint32_t got, std::uint32_t want, int tolerance, const std::string& what) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
            EXPECT_LE(std::abs(g - w), tolerance) << what << ": got " << std::hex << got << " want " << want
                                                  << " (byte at bit " << std::dec << shift << ")";
        }
    }

    static gl::OffscreenContext* context_;
    static std::shared_ptr<Device> device_;
    // Borrowed from device_ for the length of one test, and null until SetUp has checked the
    // device.
    Device* d = nullptr;
    std::shared_ptr<Surface> backBuffer;
};

gl::OffscreenContext* GlDeviceTest::context_ = nullptr;
std::shared_ptr<Device> GlDeviceTest::device_;

// Pseudo-random opaque texels from a fixed seed, so each run compares the same pixels, and a
// shifted, mirrored or blurred copy is bound to differ somewhere.
std::vector<std::uint32_t> Pattern(int w, int h) {
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    std::uint32_t s = 12345;
    for (auto& v : p) {
        // The multiplication wraps at 32 bits by design. The low bits of such a generator repeat
        // after short periods, so the next line shifts them out.
        s = s * 1103515245u + 12345u;
        v = (s >> 8) | 0xFF000000u;
    }
    return p;
}

TEST_F(GlDeviceTest, OneToOneTexturedQuadReproducesTheTextureBitForBit) {
    // The two offsets differ, so a swap of the axes would move the square. It covers x 5 to 20 and
    // y 7 to 22, well inside the 64 x 48 target, leaving room to check the neighbours.
    constexpr int kSize = 16, kX = 5, kY = 7;
    const auto pixels = Pattern(kSize, kSize);
    auto tex = MakeTexture(kSize, kSize, pixels);
    struct Case {
        const char* name;
        std::uint32_t filter;
        bool screenVertices;
    } cases[] = {{"point", filter::kPoint, false},
                 {"linear", filter::kLinear, false},
                 {"pre-transformed, linear", filter::kLinear, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        d->SetTexture(0, tex);
        d->SetSamplerState(0, samp::kMinFilter, c.filter);
        // Linear filtering must give the same bits as point filtering here, because each pixel
        // centre falls on a texel centre. Half a pixel of error in the projection would blend
        // neighbours and fail this case only.
        d->SetSamplerState(0, samp::kMagFilter, c.filter);
        d->SetSamplerState(0, samp::kAddressU, address::kClamp);
        d->SetSamplerState(0, samp::kAddressV, address::kClamp);
        if (c.screenVertices) {
            // Screen positions put pixel centres on whole numbers.
            const float x0 = kX - 0.5f, y0 = kY - 0.5f, x1 = x0 + kSize, y1 = y0 + kSize;
            // Runs from 4.5 to 20.5 in x, the same area Quad covers after the half-pixel shift in
            // Ortho2d.
            const ScreenVertex v[4] = {{x0, y0, 0, 1, kWhite, 0, 0},
                                       {x1, y0, 0, 1, kWhite, 1, 0},
                                       {x1, y1, 0, 1, kWhite, 1, 1},
                                       {x0, y1, 0, 1, kWhite, 0, 1}};
            d->SetFVF(fvf::kRhwColorTex);
            ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleFan, 2, v, sizeof(ScreenVertex)), result::kOk);
            // Quad sends ColorVertex data, so the vertex format has to go back before it is used
            // again.
            d->SetFVF(fvf::kPosColorTex);
        } else {
            Quad(kX, kY, kX + kSize, kY + kSize, kWhite);
        }
        ASSERT_EQ(d->EndScene(), result::kOk);
        const Image img = ReadBack();
        // Counted rather than checked one by one, so a misplaced texture gives one failure and not
        // up to 256.
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (Rgb(At(img, kX + x, kY + y)) != Rgb(pixels[std::size_t(y) * kSize + x])) ++wrong;
        EXPECT_EQ(wrong, 0);
        // Nothing spills onto the neighbouring pixels.
        for (int i = -1; i <= kSize; ++i) {
            // The clamp keeps the running coordinate within the square's side, so these four
            // checks cover the pixels touching each edge and leave out the diagonal corners.
            EXPECT_EQ(Rgb(At(img, kX - 1, kY + std::clamp(i, 0, kSize - 1))), 0u);
            EXPECT_EQ(Rgb(At(img, kX + kSize, kY + std::clamp(i, 0, kSize - 1))), 0u);
            EXPECT_EQ(Rgb(At(img, kX + std::clamp(i, 0, kSize - 1), kY - 1)), 0u);
            EXPECT_EQ(Rgb(At(img, kX + std::clamp(i, 0, kSize - 1), kY + kSize)), 0u);
        }
    }
}

// Linear filtering of a texture laid texel for texel on the pixel grid reads
// every texel at its centre; the device then samples without filtering, which
// must change no pixel, and must not where texels fall between pixels.
TEST_F(GlDeviceTest, TexelsLaidOneToOneOnPixelsAreReadUnfilteredWithTheSamePixels) {
    constexpr int kSize = 8, kX = 5, kY = 7;
    const auto pixels = Pattern(kSize, kSize);
    auto tex = MakeTexture(kSize, kSize, pixels);
    // Clamps to the edge as the sampler's clamp addressing does, so a neighbour outside the
    // texture is the border texel.
    auto texel = [&](int x, int y) {
        return pixels[std::size_t(std::clamp(y, 0, kSize - 1)) * kSize + std::clamp(x, 0, kSize - 1)];
    };
    // Average per channel with halves rounded up: 16 and 19 give (16 + 19 + 1) / 2 = 18. That is
    // what linear filtering should return midway between two texels.
    auto average = [](std::uint32_t a, std::uint32_t b) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (((a >> shift & 0xFF) + (b >> shift & 0xFF) + 1) / 2) << shift;
        return out;
    };
    // Each case lists where the texture's corners go, whether the device may drop the filter, and
    // which colour each pixel should show. An empty function means that only the filter is
    // checked.
    struct Case {
        const char* name;
        float x0, y0, x1, y1; // corners where u, v are 0 and 1
        bool screenVertices, unfiltered;
        // The texel the pixel (x, y) of the drawn square shows.
        std::function<std::uint32_t(int, int)> want;
    } cases[] = {
        {"at whole pixels", kX, kY, kX + kSize, kY + kSize, false, true, texel},
        {"mirrored both ways", kX + kSize, kY + kSize, kX, kY, false, true,
         [&](int x, int y) { return texel(kSize - 1 - x, kSize - 1 - y); }},
        {"screen vertices at whole pixels", kX - 0.5f, kY - 0.5f, kX + kSize - 0.5f, kY + kSize - 0.5f, true,
         true, texel},
        {"half a pixel to the right", kX + 0.5f, kY, kX + kSize + 0.5f, kY + kSize, false, false,
         [&](int x, int y) { return average(texel(x - 1, y), texel(x, y)); }},
        {"twice the size", kX, kY, kX + 2 * kSize, kY + 2 * kSize, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        d->SetTexture(0, tex);
        // Linear is requested in all cases. Whether the device really uses it is its own choice,
        // and that choice is what the test looks at.
        d->SetSamplerState(0, samp::kMinFilter, filter::kLinear);
        d->SetSamplerState(0, samp::kMagFilter, filter::kLinear);
        d->SetSamplerState(0, samp::kAddressU, address::kClamp);
        d->SetSamplerState(0, samp::kAddressV, address::kClamp);
        if (c.screenVertices) {
            const ScreenVertex v[4] = {{c.x0, c.y0, 0, 1, kWhite, 0, 0},
                                       {c.x1, c.y0, 0, 1, kWhite, 1, 0},
                                       {c.x1, c.y1, 0, 1, kWhite, 1, 1},
                                       {c.x0, c.y1, 0, 1, kWhite, 0, 1}};
            d->SetFVF(fvf::kRhwColorTex);
            ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleFan, 2, v, sizeof(ScreenVertex)), result::kOk);
            d->SetFVF(fvf::kPosColorTex);
        } else {
            Quad(c.x0, c.y0, c.x1, c.y1, kWhite);
        }
        GLint bound = 0, minFilter = 0, magFilter = 0;
        // Pixels alone cannot show the choice, since both filters agree at texel centres, so GL is
        // asked directly. The parameter queries apply to the texture bound on the active unit, so
        // unit 0 is selected first.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        ASSERT_NE(bound, 0);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        // The half-pixel and double-size cases guard the other direction: there nearest sampling
        // would change the picture, so linear must remain.
        const GLint expected = c.unfiltered ? GL_NEAREST : GL_LINEAR;
        EXPECT_EQ(minFilter, expected);
        EXPECT_EQ(magFilter, expected);
        ASSERT_EQ(d->EndScene(), result::kOk);
        // At twice the size each pixel mixes texels by quarters, and no expected colour is given
        // for it.
        if (!c.want) continue;
        const Image img = ReadBack();
        // The border pixels are left out and the inner 6 x 6 compared. Unfiltered cases must match
        // exactly, while filtered ones may round by one step.
        for (int y = 1; y < kSize - 1; ++y)
            for (int x = 1; x < kSize - 1; ++x)
                ExpectNear(Rgb(At(img, kX + x, kY + y)), Rgb(c.want(x, y)), c.unfiltered ? 0 : 1,
                           "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
}

// The renderer's blend modes as device states (colour-alpha blending and alpha
// writing on), drawn with a texel of (200, 100, 50, 128) over (40, 80, 160, 100).
TEST_F(GlDeviceTest, BlendModesGiveTheExpectedPixels) {
    // One row per blend mode: the factors, the enable flag, where the source alpha comes from, and
    // the pixel that should result.
    struct Mode {
        int mode;
        // With separate at 0 the two alpha factors are ignored and the colour factors act on alpha
        // too. Mode 0 shows it: alpha becomes (128 * 128 + 100 * 127) / 255 = 114, or 0x72, and
        // not the 0x80 that one and zero would give.
        std::uint32_t separate, src, dst, enable, srcAlpha, dstAlpha;
        bool alphaFromFactor; // alpha argument: texture factor, selected
        bool alphaTextureOnly;
        // Mode 0, red: (200 * 128 + 40 * 127) / 255 = 120 = 0x78. Mode 4, red: 40 * 200 / 255 = 31
        // = 0x1F. Mode 6 adds the alphas, 128 + 100 = 228 = 0xE4.
        std::uint32_t expected;
    } modes[] = {
        {0, 0, blend::kSrcAlpha, blend::kInvSrcAlpha, 1, blend::kOne, blend::kZero, false, false, 0x72785A69},
        {1, 0, blend::kOne, blend::kZero, 0, blend::kOne, blend::kZero, true, false, 0xFFC86432},
        {2, 0, blend::kSrcAlpha, blend::kOne, 1, blend::kOne, blend::kZero, false, false, 0xA48C82B9},
        {3, 0, blend::kZero, blend::kInvSrcColor, 1, blend::kOne, blend::kZero, true, false, 0x00093181},
        {4, 0, blend::kZero, blend::kSrcColor, 1, blend::kOne, blend::kZero, false, false, 0x321F1F1F},
        {5, 1, blend::kOne, blend::kZero, 1, blend::kOne, blend::kZero, false, true, 0x80C86432},
        {6, 1, blend::kSrcAlpha, blend::kInvSrcAlpha, 1, blend::kOne, blend::kOne, false, false, 0xE4785A69},
    };
    auto tex = MakeTexture(1, 1, {0x80C86432});
    // Drawn into a texture with an alpha channel, so the blended alpha can be checked along with
    // the colour.
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(8, 8, surface);
    ASSERT_TRUE(target);
    for (const Mode& m : modes) {
        SCOPED_TRACE("blend mode " + std::to_string(m.mode));
        ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
        // Also puts back the alpha stage settings that the previous mode changed further down in
        // this loop.
        Use2d(8, 8);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0x642850A0, 1, 0), result::kOk);
        d->SetRenderState(rs::kSeparateAlphaBlendEnable, m.separate);
        d->SetRenderState(rs::kSrcBlendAlpha, m.srcAlpha);
        d->SetRenderState(rs::kDestBlendAlpha, m.dstAlpha);
        d->SetRenderState(rs::kSrcBlend, m.src);
        d->SetRenderState(rs::kDestBlend, m.dst);
        d->SetRenderState(rs::kAlphaBlendEnable, m.enable);
        // The factor has alpha 255, so the modes that select it treat the source as opaque. In
        // mode 3 that makes the inverse source factor for alpha 0, hence the expected alpha of
        // 0x00.
        d->SetRenderState(rs::kTextureFactor, 0xFFFFFFFF);
        d->SetTextureStageState(0, tss::kAlphaArg1, m.alphaFromFactor ? ta::kTFactor : ta::kTexture);
        // Selecting argument 1 passes it on alone, without multiplying by the vertex alpha.
        d->SetTextureStageState(0, tss::kAlphaOp,
                                m.alphaFromFactor || m.alphaTextureOnly ? top::kSelectArg1 : top::kModulate);
        d->SetTexture(0, tex);
        Quad(0, 0, 8, 8, kWhite);
        ASSERT_EQ(d->EndScene(), result::kOk);
        const Image img = Read(surface);
        ExpectNear(At(img, 3, 3), m.expected, 1, "centre");
    }
}

// Alpha blending of a fragment that cannot be seen through is left to do nothing
// (the device skips it); what can be seen through still blends and alpha-tests.
TEST_F(GlDeviceTest, AlphaBlendingKeepsItsPixelsWhereTheDrawIsOpaque) {
    // All cases use the same stored texel, 0x00C86432; the format decides whether its zero alpha
    // byte counts. The X8 format reads as opaque, the A8 format as fully clear.
    struct Case {
        const char* what;
        std::uint32_t format, vertex, expected;
    } cases[] = {
        {"opaque texture, opaque vertices: the texel", format::kX8R8G8B8, kWhite, 0xFFC86432},
        {"opaque texture, half-clear vertices: blended", format::kX8R8G8B8, 0x80FFFFFF, 0x80785A69},
        {"texel of alpha 0: the alpha test keeps the target", format::kA8R8G8B8, kWhite, 0x642850A0},
    };
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(8, 8, surface);
    ASSERT_TRUE(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Texture> tex;
        ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, c.format, pool::kManaged, tex), result::kOk);
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(0, lr, 0), result::kOk);
        *static_cast<std::uint32_t*>(lr.bits) = 0x00C86432;
        ASSERT_EQ(tex->UnlockRect(0), result::kOk);
        ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
        Use2d(8, 8);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0x642850A0, 1, 0), result::kOk);
        // Separate alpha factors of one and zero write the source alpha straight to the target, so
        // the result also tells which alpha the fragment had: 0xFF, then 0x80.
        d->SetRenderState(rs::kSeparateAlphaBlendEnable, 1);
        d->SetRenderState(rs::kSrcBlendAlpha, blend::kOne);
        d->SetRenderState(rs::kDestBlendAlpha, blend::kZero);
        d->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
        d->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
        d->SetRenderState(rs::kAlphaBlendEnable, 1);
        // Passes when alpha >= 1 (of 255). The clear texel has alpha 0, fails and leaves the
        // target untouched, including its alpha of 0x64.
        d->SetRenderState(rs::kAlphaTestEnable, 1);
        d->SetRenderState(rs::kAlphaRef, 1);
        d->SetRenderState(rs::kAlphaFunc, cmp::kGreaterEqual);
        d->SetTexture(0, tex);
        Quad(0, 0, 8, 8, c.vertex);
        ASSERT_EQ(d->EndScene(), result::kOk);
        ExpectNear(At(Read(surface), 3, 3), c.expected, 1, "centre");
    }
}

// OpenGL counts framebuffer rows from the bottom while this device's callers count from the top.
// The test follows one picture through read back, lock and sampling, because a flip missing in one
// of them would turn it upside down.
TEST_F(GlDeviceTest, RenderTargetTexturesKeepRowZeroAtTheTop) {
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(32, 16, surface);
    ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
    Viewport vp;
    // Setting a render target must also reset the viewport to the whole of the new target.
    d->GetViewport(vp);
    EXPECT_EQ(vp, (Viewport{0, 0, 32, 16, 0, 1}));
    Use2d(32, 16);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    ASSERT_EQ(d->Clear(clear::kTarget, 0xFF0000FF, 1, 0), result::kOk);
    d->SetTexture(0, nullptr);
    // Red covers rows 0 to 3 and the blue clear stays in rows 4 to 15. The split is uneven, so a
    // flipped picture cannot pass.
    Quad(0, 0, 32, 4, 0xFFFF0000);
    ASSERT_EQ(d->EndScene(), result::kOk);

    const Image img = Read(surface);
    EXPECT_EQ(At(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(img, 31, 3), 0xFFFF0000u);
    EXPECT_EQ(At(img, 0, 4), 0xFF0000FFu);
    EXPECT_EQ(At(img, 31, 15), 0xFF0000FFu);

    // A lock sees the same rows.
    LockedRect lr;
    ASSERT_EQ(target->LockRect(0, lr, lock::kReadOnly), result::kOk);
    const auto* rows = static_cast<const std::uint32_t*>(lr.bits);
    EXPECT_EQ(rows[0], 0xFFFF0000u);
    // The pitch is in bytes, so dividing by 4 turns it into pixels; this is the first pixel of the
    // last row.
    EXPECT_EQ(rows[15 * lr.pitch / 4], 0xFF0000FFu);
    ASSERT_EQ(target->UnlockRect(0), result::kOk);

    // Drawn 1:1 onto the back buffer, row 0 lands on top.
    ASSERT_EQ(d->SetRenderTarget(0, backBuffer), result::kOk);
    Use2d(kWidth, kHeight);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    // The target has to be released as the render target before it is sampled, which the switch to
    // the back buffer above did.
    d->SetTexture(0, target);
    Quad(0, 0, 32, 16, kWhite);
    ASSERT_EQ(d->EndScene(), result::kOk);
    const Image back = ReadBack();
    EXPECT_EQ(Rgb(At(back, 5, 0)), 0xFF0000u);
    EXPECT_EQ(Rgb(At(back, 5, 3)), 0xFF0000u);
    EXPECT_EQ(Rgb(At(back, 5, 4)), 0x0000FFu);
}

// Runs the same checks on the back buffer and on a texture of the same size, since a vertical
// offset has to come out right on both.
TEST_F(GlDeviceTest, ViewportAndScissorLandOnTheRightPixels) {
    std::shared_ptr<Surface> texSurface;
    auto target = MakeTarget(kWidth, kHeight, texSurface);
    for (bool toTexture : {false, true}) {
        SCOPED_TRACE(toTexture ? "texture target" : "back buffer");
        const auto surface = toTexture ? texSurface : backBuffer;
        ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
        Use2d(kWidth, kHeight);
        d->SetTexture(0, nullptr);

        // Viewport (10, 5) 20 x 12, filled with a quad in viewport coordinates.
        ASSERT_EQ(d->BeginScene(), result::kOk);
        // Cleared before the viewport shrinks, because a clear reaches no further than the
        // viewport and the outside pixels must be known to be black.
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        ASSERT_EQ(d->SetViewport({10, 5, 20, 12, 0, 1}), result::kOk);
        // The projection is sized to the viewport, so (0, 0) to (20, 12) fills it exactly: pixels
        // x 10 to 29 and y 5 to 16 of the target.
        d->SetTransform(ts::kProjection, Ortho2d(20, 12));
        Quad(0, 0, 20, 12, 0xFF00FF00);
        ASSERT_EQ(d->EndScene(), result::kOk);
        Image img = Read(surface);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 5 && y < 17;
                // A fatal check, so one wrong edge stops at the first bad pixel and does not
                // report thousands.
                ASSERT_EQ(Rgb(At(img, x, y)), inside ? 0x00FF00u : 0u) << x << "," << y;
            }

        // Scissor (3, 4)-(9, 11) over a full-target quad.
        ASSERT_EQ(d->SetViewport({0, 0, kWidth, kHeight, 0, 1}), result::kOk);
        d->SetTransform(ts::kProjection, Ortho2d(kWidth, kHeight));
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        // Left and top are inside, right and bottom outside: the rectangle covers 6 x 7 pixels, x
        // 3 to 8 and y 4 to 10.
        ASSERT_EQ(d->SetScissorRect({3, 4, 9, 11}), result::kOk);
        d->SetRenderState(rs::kScissorTestEnable, 1);
        Quad(0, 0, kWidth, kHeight, 0xFFFFFF00);
        // Switched off again, or the next pass of the loop would cut its viewport quad with this
        // rectangle.
        d->SetRenderState(rs::kScissorTestEnable, 0);
        ASSERT_EQ(d->EndScene(), result::kOk);
        img = Read(surface);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 3 && x < 9 && y >= 4 && y < 11;
                ASSERT_EQ(Rgb(At(img, x, y)), inside ? 0xFFFF00u : 0u) << x << "," << y;
            }
    }
    // A viewport reaching outside the target is refused and the old one stays.
    EXPECT_EQ(d->SetViewport({60, 0, 10, 10, 0, 1}), result::kInvalidCall);
    Viewport vp;
    d->GetViewport(vp);
    EXPECT_EQ(vp, (Viewport{0, 0, kWidth, kHeight, 0, 1}));
}

TEST_F(GlDeviceTest, VertexColoursComeOutAsGiven) {
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(16, 16, surface);
    ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
    Use2d(16, 16);
    d->SetTexture(0, nullptr); // an untextured stage passes the vertex colour on
    ASSERT_EQ(d->BeginScene(), result::kOk);
    ASSERT_EQ(d->Clear(clear::kTarget, 0, 1, 0), result::kOk);
    // Each byte is different, so swapped channels show, and the alpha arrives unblended because
    // blending is off after the reset.
    Quad(0, 0, 8, 8, 0x80123456);
    // Flat shading takes the first vertex's colour.
    d->SetRenderState(rs::kShadeMode, shade::kFlat);
    const ColorVertex tri[3] = {
        {8, 8, 0, 0xFFAA0000, 0, 0}, {16, 8, 0, 0xFF00BB00, 0, 0}, {8, 16, 0, 0xFF0000CC, 0, 0}};
    ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, 1, tri, sizeof(ColorVertex)), result::kOk);
    ASSERT_EQ(d->EndScene(), result::kOk);
    const Image img = Read(surface);
    EXPECT_EQ(At(img, 2, 2), 0x80123456u);
    EXPECT_EQ(At(img, 7, 7), 0x80123456u);
    // Three pixels, one near each corner region, must all show the first vertex's red; smooth
    // shading would give three different mixtures.
    EXPECT_EQ(At(img, 9, 9), 0xFFAA0000u);
    EXPECT_EQ(At(img, 12, 9), 0xFFAA0000u);
    EXPECT_EQ(At(img, 9, 12), 0xFFAA0000u);
}

TEST_F(GlDeviceTest, DepthTestAndClear) {
    d->SetTexture(0, nullptr);
    d->SetRenderState(rs::kZEnable, 1);
    d->SetRenderState(rs::kZWriteEnable, 1);
    // Nearer or equal depth wins. Red at 0.5 is drawn before green at 0.7, so green loses where
    // they overlap; blue at 0.3 comes later and covers red.
    d->SetRenderState(rs::kZFunc, cmp::kLessEqual);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    ASSERT_EQ(d->Clear(clear::kTarget | clear::kZBuffer, 0xFF000000, 1, 0), result::kOk);
    Quad(0, 0, 20, 20, 0xFFFF0000, 0.5f);   // red, in front
    Quad(10, 10, 30, 30, 0xFF00FF00, 0.7f); // green, behind red
    Quad(15, 0, 25, 8, 0xFF0000FF, 0.3f);   // blue, in front of red
    ASSERT_EQ(d->EndScene(), result::kOk);
    Image img = ReadBack();
    EXPECT_EQ(Rgb(At(img, 5, 5)), 0xFF0000u);
    EXPECT_EQ(Rgb(At(img, 15, 15)), 0xFF0000u);
    EXPECT_EQ(Rgb(At(img, 25, 25)), 0x00FF00u);
    EXPECT_EQ(Rgb(At(img, 18, 4)), 0x0000FFu);

    // Clearing to a near depth hides a farther quad; colour and depth clears cover the
    // viewport even with the scissor test on and depth writes off.
    d->SetRenderState(rs::kZWriteEnable, 0);
    d->SetScissorRect({0, 0, 1, 1});
    d->SetRenderState(rs::kScissorTestEnable, 1);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    ASSERT_EQ(d->Clear(clear::kTarget | clear::kZBuffer, 0xFF101010, 0.2f, 0), result::kOk);
    d->SetRenderState(rs::kScissorTestEnable, 0);
    // At 0.5 this lies behind the cleared depth of 0.2 and must vanish, while the next quad at 0.1
    // must show. If the depth clear had not worked, white would appear at (40, 40).
    Quad(0, 0, kWidth, kHeight, 0xFFFFFFFF, 0.5f);
    Quad(0, 0, 8, 8, 0xFF00FFFF, 0.1f);
    ASSERT_EQ(d->EndScene(), result::kOk);
    img = ReadBack();
    EXPECT_EQ(Rgb(At(img, 4, 4)), 0x00FFFFu);
    EXPECT_EQ(Rgb(At(img, 40, 40)), 0x101010u);

    // A clear inside a smaller viewport leaves the rest alone.
    ASSERT_EQ(d->SetViewport({0, 0, 10, 10, 0, 1}), result::kOk);
    // Called with no scene open, which the device accepts. The viewport ends at 10, so pixel 9
    // changes and pixel 10 keeps the earlier grey.
    ASSERT_EQ(d->Clear(clear::kTarget, 0xFFFF00FF, 1, 0), result::kOk);
    img = ReadBack();
    EXPECT_EQ(Rgb(At(img, 9, 9)), 0xFF00FFu);
    EXPECT_EQ(Rgb(At(img, 10, 10)), 0x101010u);
}

// A vertical flip reverses the winding of a triangle, so a device that turns only some targets
// over must swap its cull side for them. Both kinds of target are therefore tried with the same
// vertices.
TEST_F(GlDeviceTest, CullModesFollowScreenWindingOnEveryTarget) {
    std::shared_ptr<Surface> texSurface;
    auto target = MakeTarget(16, 16, texSurface);
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    const ColorVertex cw[3] = {{0, 0, 0, kWhite, 0, 0}, {16, 0, 0, kWhite, 0, 0}, {0, 16, 0, kWhite, 0, 0}};
    // The mode names the winding that is thrown away: culling clockwise triangles removes this
    // one, culling counter-clockwise ones keeps it.
    struct Case {
        std::uint32_t mode;
        bool drawn;
    } cases[] = {{cull::kNone, true}, {cull::kClockwise, false}, {cull::kCounterClockwise, true}};
    for (bool toTexture : {false, true}) {
        const auto surface = toTexture ? texSurface : backBuffer;
        ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
        Use2d(toTexture ? 16 : kWidth, toTexture ? 16 : kHeight);
        d->SetTexture(0, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(toTexture ? "texture" : "back buffer") + " cull " +
                         std::to_string(c.mode));
            // Set after Use2d, which turns culling off.
            d->SetRenderState(rs::kCullMode, c.mode);
            ASSERT_EQ(d->BeginScene(), result::kOk);
            ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
            ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, 1, cw, sizeof(ColorVertex)), result::kOk);
            ASSERT_EQ(d->EndScene(), result::kOk);
            // Pixel (2, 2) is inside the triangle on both targets, as the triangle is 16 pixels
            // wide in either projection.
            EXPECT_EQ(Rgb(At(Read(surface), 2, 2)), c.drawn ? 0xFFFFFFu : 0u);
        }
    }
}

// The turned camera makes world and view space disagree on the sign of z. A device that took the
// light direction as view space would swap the two expected results.
TEST_F(GlDeviceTest, DirectionalLightsAreInWorldSpace) {
    // A red quad at world z = -5 facing +z, seen by a camera turned round (view =
    // half a turn about y), so in view space it faces the camera.
    const LitVertex quad[4] = {{-10, -10, -5, 0, 0, 1, 0, 0},
                               {10, -10, -5, 0, 0, 1, 0, 0},
                               {10, 10, -5, 0, 0, 1, 0, 0},
                               {-10, 10, -5, 0, 0, 1, 0, 0}};
    // Negates x and z: the quad at world z = -5 comes to view z = 5, and depth 5 / 10 = 0.5 lies
    // inside the projection's range.
    Matrix view;
    view.m[0][0] = -1;
    view.m[2][2] = -1;
    Matrix proj; // orthographic, 40 x 40 units, depth 0..10
    proj.m[0][0] = 2.0f / 40;
    proj.m[1][1] = 2.0f / 40;
    proj.m[2][2] = 1.0f / 10;
    Material mat;
    mat.diffuse = {1, 0, 0, 1};
    // The light vector points the way the light travels. Against the normal (0, 0, 1), direction
    // -z gives full red, while +z gives nothing.
    struct Case {
        Vector3 direction;
        std::uint32_t expected;
    } cases[] = {{{0, 0, -1}, 0xFF0000u}, // shines along -z onto the +z face
                 {{0, 0, 1}, 0x000000u}};
    for (const Case& c : cases) {
        d->SetTransform(ts::kView, view);
        d->SetTransform(ts::kProjection, proj);
        d->SetTransform(ts::kWorld, Matrix{});
        d->SetRenderState(rs::kLighting, 1);
        d->SetRenderState(rs::kCullMode, cull::kNone);
        d->SetRenderState(rs::kZEnable, 0);
        d->SetFVF(fvf::kPosNormalTex);
        d->SetTexture(0, nullptr);
        d->SetMaterial(mat);
        Light l;
        l.type = light::kDirectional;
        l.diffuse = {1, 1, 1, 1};
        l.direction = c.direction;
        ASSERT_EQ(d->SetLight(0, l), result::kOk);
        ASSERT_EQ(d->LightEnable(0, true), result::kOk);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        // The grey background differs from both results, so the black of the second case proves
        // the quad was drawn unlit and not missing.
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF202020, 1, 0), result::kOk);
        ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleFan, 2, quad, sizeof(LitVertex)), result::kOk);
        ASSERT_EQ(d->EndScene(), result::kOk);
        ExpectNear(Rgb(At(ReadBack(), kWidth / 2, kHeight / 2)), c.expected, 1, "lit centre");
    }
    // An unknown light type must be refused rather than stored.
    Light bad;
    bad.type = 7;
    EXPECT_EQ(d->SetLight(1, bad), result::kInvalidCall);
}

// Feeds the toon program a cube map, a two-step ramp and a base texture, then checks that a normal
// facing the light picks the bright half of the ramp and one facing away the dark half.
TEST_F(GlDeviceTest, ToonProgramShadesByTheNormalTowardsTheLight) {
    if (d->GetCaps().pixelShaderVersion == 0) GTEST_SKIP() << "no toon program";
    // Normalisation cube map: each texel stores its direction as a colour.
    std::shared_ptr<CubeTexture> cubeMap;
    constexpr int kEdge = 8;
    ASSERT_EQ(d->CreateCubeTexture(kEdge, 1, 0, format::kX8R8G8B8, pool::kManaged, cubeMap), result::kOk);
    for (std::uint32_t face = 0; face < cube::kFaceCount; ++face) {
        LockedRect lr;
        ASSERT_EQ(cubeMap->LockRect(face, 0, lr, 0), result::kOk);
        for (int y = 0; y < kEdge; ++y)
            for (int x = 0; x < kEdge; ++x) {
                // Texel centres mapped to -1..1 across the face: for an edge of 8, x = 0 gives
                // -0.875 and x = 7 gives 0.875.
                const float s = (x + 0.5f) / kEdge * 2 - 1, t = (y + 0.5f) / kEdge * 2 - 1;
                float v[3];
                // The standard cube map layout: each face fixes one axis at +1 or -1 and gives the
                // direction of s and t on the other two. A wrong sign here would hand the program
                // a mirrored normal.
                switch (face) {
                case cube::kPositiveX:
                    v[0] = 1, v[1] = -t, v[2] = -s;
                    break;
                case cube::kNegativeX:
                    v[0] = -1, v[1] = -t, v[2] = s;
                    break;
                case cube::kPositiveY:
                    v[0] = s, v[1] = 1, v[2] = t;
                    break;
                case cube::kNegativeY:
                    v[0] = s, v[1] = -1, v[2] = -t;
                    break;
                case cube::kPositiveZ:
                    v[0] = s, v[1] = -t, v[2] = 1;
                    break;
                default:
                    v[0] = -s, v[1] = -t, v[2] = -1;
                    break;
                }
                const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // Normalises a component and packs -1..1 into a byte: -1 becomes 0, 0 becomes 128
                // and 1 becomes 255. The directions go into red, green and blue in x, y, z order.
                auto enc = [&](float c) { return std::uint32_t(std::lround((c / len * 0.5f + 0.5f) * 255)); };
                static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] =
                    0xFF000000u | enc(v[0]) << 16 | enc(v[1]) << 8 | enc(v[2]);
            }
        ASSERT_EQ(cubeMap->UnlockRect(face, 0), result::kOk);
    }
    // Shading ramp: dark for u < 0.5, bright above; base texture white.
    std::vector<std::uint32_t> ramp(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ramp[y * 16 + x] = x < 8 ? 0xFF202020 : 0xFFFFFFFF;
    auto shading = MakeTexture(16, 16, ramp);
    // White leaves the product unchanged, so the expected colour depends on the material and the
    // ramp alone.
    auto base = MakeTexture(1, 1, {0xFFFFFFFF});

    // A quad facing the camera (normal -z), world = view = identity, orthographic.
    const LitVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0},
                               {1, -1, 0.5f, 0, 0, -1, 1, 0},
                               {1, 1, 0.5f, 0, 0, -1, 1, 1},
                               {-1, 1, 0.5f, 0, 0, -1, 0, 1}};
    struct Case {
        float towardsLight[3]; // -direction
        // Material (0.5, 1, 0.25) times the ramp: bright 255 gives 0x80, 0xFF, 0x40, and dark 0x20
        // = 32 gives 16, 32, 8, or 0x102008.
        std::uint32_t expected;
    } cases[] = {{{0, 0, -1}, 0x80FF40}, {{0, 0, 1}, 0x102008}};
    for (const Case& c : cases) {
        d->SetRenderState(rs::kZEnable, 0);
        d->SetRenderState(rs::kCullMode, cull::kNone);
        d->SetFVF(fvf::kPosNormalTex);
        ASSERT_EQ(d->SetProgram(program::kToon), result::kOk);
        // c0..c3: transposed world x view x projection (identity); c4..c6 inverse world.
        const float vc[9][4] = {{1, 0, 0, 0},
                                {0, 1, 0, 0},
                                {0, 0, 1, 0},
                                {0, 0, 0, 1},
                                {1, 0, 0, 0},
                                {0, 1, 0, 0},
                                {0, 0, 1, 0},
                                {c.towardsLight[0], c.towardsLight[1], c.towardsLight[2], 1},
                                {c.towardsLight[0], c.towardsLight[1], c.towardsLight[2], 1}};
        // The count is in registers of four floats, not in floats: 9 registers from c0 on. The
        // last two rows both carry the vector towards the light.
        ASSERT_EQ(d->SetVertexShaderConstantF(0, &vc[0][0], 9), result::kOk);
        const float pc[2][4] = {{0.5f, 1, 0.25f, 0.4f}, {1, 1, 1, 1}}; // material, light colour
        ASSERT_EQ(d->SetPixelShaderConstantF(2, &pc[0][0], 2), result::kOk);
        // Stages 0, 2 and 3 are the ones given textures below. Point sampling keeps the ramp from
        // mixing its two shades near the step.
        for (std::uint32_t s : {0u, 2u, 3u}) {
            d->SetSamplerState(s, samp::kMinFilter, filter::kPoint);
            d->SetSamplerState(s, samp::kMagFilter, filter::kPoint);
            d->SetSamplerState(s, samp::kAddressU, address::kClamp);
            d->SetSamplerState(s, samp::kAddressV, address::kClamp);
        }
        d->SetTexture(0, cubeMap);
        d->SetTexture(2, shading);
        d->SetTexture(3, base);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleFan, 2, quad, sizeof(LitVertex)), result::kOk);
        ASSERT_EQ(d->EndScene(), result::kOk);
        ExpectNear(Rgb(At(ReadBack(), kWidth / 2, kHeight / 2)), c.expected, 2, "toon centre");
        // Goes back to the fixed pipeline and frees the upper stages, so the program's textures do
        // not stay bound for later draws.
        ASSERT_EQ(d->SetProgram(program::kFixedFunction), result::kOk);
        d->SetTexture(2, nullptr);
        d->SetTexture(3, nullptr);
    }
}

// The loader thread has no GL context, so its unlock can only leave the new pixels in memory; the
// upload has to happen when the main thread next draws.
TEST_F(GlDeviceTest, PixelsLockedOnAnotherThreadReachTheNextDraw) {
    auto tex = MakeTexture(4, 4, std::vector<std::uint32_t>(16, 0xFF0000FF));
    std::thread loader([&] {
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(0, lr, 0), result::kOk);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] = 0xFF00FF00;
        ASSERT_EQ(tex->UnlockRect(0), result::kOk);
    });
    // The join orders the thread's writes before the draw, so no other locking is needed here.
    loader.join();
    ASSERT_EQ(d->BeginScene(), result::kOk);
    d->SetTexture(0, tex);
    Quad(0, 0, 4, 4, kWhite);
    ASSERT_EQ(d->EndScene(), result::kOk);
    EXPECT_EQ(Rgb(At(ReadBack(), 1, 1)), 0x00FF00u);

    // Render targets hold GPU pixels, read only on the main thread.
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(4, 4, surface);
    // Starts as success, so the check below fails unless the thread really received the refusal.
    Result fromThread = result::kOk;
    std::thread([&] {
        LockedRect lr;
        fromThread = target->LockRect(0, lr, lock::kReadOnly);
    }).join();
    EXPECT_EQ(fromThread, result::kInvalidCall);
}

TEST_F(GlDeviceTest, MipmapsAreCompleteAndSampled) {
    // Three levels of different colours; a quad a quarter of the size samples level 2.
    std::shared_ptr<Texture> tex;
    // Zero levels asks for the full chain: 8, 4, 2 and 1 texels wide, which makes the 4 levels
    // checked next.
    ASSERT_EQ(d->CreateTexture(8, 8, 0, 0, format::kA8R8G8B8, pool::kManaged, tex), result::kOk);
    ASSERT_EQ(tex->GetLevelCount(), 4);
    const std::uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int level = 0; level < 4; ++level) {
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(level, lr, 0), result::kOk);
        const int size = 8 >> level;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] = colours[level];
        ASSERT_EQ(tex->UnlockRect(level), result::kOk);
    }
    ASSERT_EQ(d->BeginScene(), result::kOk);
    d->SetTexture(0, tex);
    d->SetSamplerState(0, samp::kMipFilter, filter::kNone); // level 0 only, still complete
    Quad(0, 0, 8, 8, kWhite);
    d->SetSamplerState(0, samp::kMipFilter, filter::kPoint);
    // Eight texels over two pixels are four texels per pixel, and log2(4) = 2 selects level 2, the
    // blue one. The filter changes between two draws of one scene, so each draw must take the
    // state as it is at that moment.
    Quad(10, 0, 12, 2, kWhite);
    ASSERT_EQ(d->EndScene(), result::kOk);
    const Image img = ReadBack();
    EXPECT_EQ(Rgb(At(img, 3, 3)), 0xFF0000u);
    EXPECT_EQ(Rgb(At(img, 10, 0)), 0x0000FFu);

    // Generated mipmaps: a 2 x 2 checker averages to grey at 1 x 1.
    std::shared_ptr<Texture> autogen;
    ASSERT_EQ(d->CreateTexture(2, 2, 0, usage::kAutoGenMipMap, format::kA8R8G8B8, pool::kManaged, autogen),
              result::kOk);
    // The generated levels belong to the device: the caller sees and locks level 0 only.
    EXPECT_EQ(autogen->GetLevelCount(), 1);
    LockedRect lr;
    ASSERT_EQ(autogen->LockRect(0, lr, 0), result::kOk);
    auto* p = static_cast<std::uint32_t*>(lr.bits);
    // White on one diagonal and black on the other, two of each, so the average is 510 / 4 =
    // 127.5, close to 0x80.
    p[0] = p[lr.pitch / 4 + 1] = 0xFFFFFFFF;
    p[1] = p[lr.pitch / 4] = 0xFF000000;
    ASSERT_EQ(autogen->UnlockRect(0), result::kOk);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    d->SetTexture(0, autogen);
    // Two texels per pixel select level 1. This relies on the point mip filter still being set
    // from above; a single texel of level 0 would be black or white, never grey.
    Quad(20, 20, 21, 21, kWhite);
    ASSERT_EQ(d->EndScene(), result::kOk);
    ExpectNear(Rgb(At(ReadBack(), 20, 20)), 0x808080, 2, "generated level");
}

// Each texel fills one whole colour field or uses distinct bytes, so a wrong channel order or bit
// position gives a different colour. A full field, such as five bits of 31, must widen to exactly
// 255.
TEST_F(GlDeviceTest, SixteenBitAndOtherFormatsUpload) {
    struct Case {
        std::uint32_t format;
        std::uint32_t texel; // in the format's own layout
        std::uint32_t expected;
    } cases[] = {
        {format::kR5G6B5, 0xF800, 0xFF0000},       {format::kX1R5G5B5, 0x03E0, 0x00FF00},
        {format::kA1R5G5B5, 0x801F, 0x0000FF},     {format::kA4R4G4B4, 0xFF00, 0xFF0000},
        {format::kX4R4G4B4, 0x00F0, 0x00FF00},     {format::kX8R8G8B8, 0x00123456, 0x123456},
        {format::kA8B8G8R8, 0xFF563412, 0x123456}, {format::kR8G8B8, 0x123456, 0x123456},
    };
    d->SetRenderState(rs::kAlphaBlendEnable, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        std::shared_ptr<Texture> tex;
        ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, c.format, pool::kManaged, tex), result::kOk);
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(0, lr, 0), result::kOk);
        // Copies as many bytes as the format's pixel has. On a little-endian machine those are the
        // low bytes of the 32-bit value, which is where the table holds the texel.
        std::memcpy(lr.bits, &c.texel, std::size_t(FormatBytesPerPixel(c.format)));
        ASSERT_EQ(tex->UnlockRect(0), result::kOk);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        d->SetTexture(0, tex);
        Quad(0, 0, 2, 2, kWhite);
        ASSERT_EQ(d->EndScene(), result::kOk);
        EXPECT_EQ(Rgb(At(ReadBack(), 1, 1)), c.expected);
    }
    std::shared_ptr<Texture> tex;
    // A format the device has no upload for is refused at creation, and being uploadable does not
    // make a format a render target, as the R5G6B5 check shows.
    EXPECT_EQ(d->CreateTexture(1, 1, 1, 0, format::kA8R3G3B2, pool::kManaged, tex), result::kInvalidCall);
    EXPECT_FALSE(d->CheckDeviceFormat(usage::kRenderTarget, resource::kTexture, format::kR5G6B5));
    EXPECT_TRUE(d->CheckDeviceFormat(usage::kRenderTarget, resource::kTexture, format::kA8R8G8B8));
}

// Walks through a simulated device loss: default-pool resources die for good, managed ones
// survive, and drawing works again after Reset once the targets are created anew.
TEST_F(GlDeviceTest, LossDropsTheDefaultPoolAndResetBringsItBack) {
    std::shared_ptr<Surface> surface;
    auto target = MakeTarget(8, 8, surface);
    auto managed = MakeTexture(2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00));
    std::shared_ptr<Surface> depth;
    ASSERT_EQ(d->CreateDepthStencilSurface(8, 8, format::kD16, depth), result::kOk);
    ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
    // Changed from its default on purpose, so the check after the reset can see it go back.
    d->SetRenderState(rs::kAlphaBlendEnable, 1);

    d->SimulateLoss();
    // Answers that a reset is possible now, while the calls that need the device report it as
    // lost.
    EXPECT_EQ(d->TestCooperativeLevel(), result::kDeviceNotReset);
    EXPECT_EQ(d->BeginScene(), result::kDeviceLost);
    EXPECT_EQ(d->Present(), result::kDeviceLost);
    LockedRect lr;
    EXPECT_EQ(target->LockRect(0, lr, 0), result::kDeviceLost);
    EXPECT_EQ(d->SetDepthStencilSurface(depth), result::kDeviceLost);
    std::shared_ptr<Texture> during;
    EXPECT_EQ(d->CreateTexture(4, 4, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kDefault, during),
              result::kDeviceLost);
    std::shared_ptr<Surface> rt;
    d->GetRenderTarget(0, rt);
    // The lost texture target must not stay bound; the device falls back to the very same back
    // buffer object.
    EXPECT_EQ(rt, backBuffer);

    ASSERT_EQ(d->Reset({kWidth, kHeight}), result::kOk);
    EXPECT_EQ(d->TestCooperativeLevel(), result::kOk);
    // Starts at 1, so a query that wrote nothing would fail the check too.
    std::uint32_t value = 1;
    d->GetRenderState(rs::kAlphaBlendEnable, value);
    EXPECT_EQ(value, 0u) << "states are back at their defaults";
    EXPECT_EQ(d->SetRenderTarget(0, surface), result::kDeviceLost) << "a dropped target stays dropped";

    // The managed texture kept its pixels; a re-created target works.
    ASSERT_EQ(managed->LockRect(0, lr, lock::kReadOnly), result::kOk);
    EXPECT_EQ(*static_cast<std::uint32_t*>(lr.bits), 0xFF00FF00u);
    ASSERT_EQ(managed->UnlockRect(0), result::kOk);
    // Replaces both the dropped texture and its surface; the old objects cannot be revived by a
    // reset.
    target = MakeTarget(8, 8, surface);
    ASSERT_EQ(d->SetRenderTarget(0, surface), result::kOk);
    Use2d(8, 8);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    d->SetTexture(0, managed);
    Quad(0, 0, 8, 8, kWhite);
    ASSERT_EQ(d->EndScene(), result::kOk);
    EXPECT_EQ(Rgb(At(Read(surface), 4, 4)), 0x00FF00u);
}

// Checks that invalid arguments and calls out of order get an error code back. A good call follows
// some of the bad ones, to show that it was the argument that was refused.
TEST_F(GlDeviceTest, RefusesBadCalls) {
    EXPECT_EQ(d->SetRenderState(1000, 0), result::kInvalidCall);
    EXPECT_EQ(d->SetRenderState(3, 0), result::kInvalidCall);
    EXPECT_EQ(d->SetTextureStageState(8, tss::kColorOp, top::kModulate), result::kInvalidCall);
    EXPECT_EQ(d->SetFVF(0x1234), result::kInvalidCall);
    EXPECT_EQ(d->SetTransform(999, Matrix{}), result::kInvalidCall);
    // All positions are zero, so the one accepted draw covers no pixels; only the return codes
    // matter.
    const ColorVertex v[3] = {};
    // Outside a scene, bad primitive types, too short strides and indices past the vertices.
    EXPECT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, 1, v, sizeof(ColorVertex)), result::kInvalidCall);
    ASSERT_EQ(d->BeginScene(), result::kOk);
    // Scenes do not nest, and the refused call leaves the first one open for the draws below.
    EXPECT_EQ(d->BeginScene(), result::kInvalidCall);
    EXPECT_EQ(d->DrawPrimitiveUP(9, 1, v, sizeof(ColorVertex)), result::kInvalidCall);
    // The current format needs 24 bytes per vertex, so a stride of 12 would make the device read
    // colour and texture data from the wrong place.
    EXPECT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, 1, v, 12), result::kInvalidCall);
    // With 3 vertices declared, indices 0 to 2 are valid, and 3 would read past the array.
    const std::uint16_t indices[3] = {0, 1, 3};
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(prim::kTriangleList, 0, 3, 1, indices, v, sizeof(ColorVertex)),
              result::kInvalidCall);
    const std::uint16_t good[3] = {2, 1, 0};
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(prim::kTriangleList, 0, 3, 1, good, v, sizeof(ColorVertex)),
              result::kOk);
    ASSERT_EQ(d->EndScene(), result::kOk);
    std::shared_ptr<Texture> tex;
    EXPECT_EQ(d->CreateTexture(0, 4, 1, 0, format::kA8R8G8B8, pool::kManaged, tex), result::kInvalidCall);
    // A 4 x 4 texture has three levels at most: 4, 2 and 1.
    EXPECT_EQ(d->CreateTexture(4, 4, 4, 0, format::kA8R8G8B8, pool::kManaged, tex), result::kInvalidCall);
    EXPECT_EQ(d->CreateTexture(4, 4, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kManaged, tex),
              result::kInvalidCall);
    ASSERT_EQ(d->CreateTexture(3000, 10, 1, 0, format::kA8R8G8B8, pool::kScratch, tex), result::kOk);
    EXPECT_EQ(d->SetTexture(0, tex), result::kInvalidCall) << "scratch textures are memory only";
    auto small = MakeTexture(2, 2, std::vector<std::uint32_t>(4, 0));
    std::shared_ptr<Surface> level;
    ASSERT_EQ(small->GetSurfaceLevel(0, level), result::kOk);
    EXPECT_EQ(d->SetRenderTarget(0, level), result::kInvalidCall) << "not a render target";
    // Cursor: a hot spot outside the image is refused; a video driver without
    // cursors answers kNotAvailable.
    EXPECT_EQ(d->SetCursorProperties(5, 0, level), result::kInvalidCall);
    const Result cursor = d->SetCursorProperties(0, 0, level);
    EXPECT_TRUE(cursor == result::kOk || cursor == result::kNotAvailable) << std::hex << cursor;
}

// Draws a small scene and writes it as a PNG (run under Xvfb for the x11 driver).
TEST_F(GlDeviceTest, ScreenshotOfASceneViaReadBack) {
    auto tex = MakeTexture(16, 16, Pattern(16, 16));
    ASSERT_EQ(d->BeginScene(), result::kOk);
    ASSERT_EQ(d->Clear(clear::kTarget, 0xFF203040, 1, 0), result::kOk);
    d->SetTexture(0, nullptr);
    const ColorVertex tri[3] = {
        {4, 44, 0, 0xFFFF0000, 0, 0}, {32, 4, 0, 0xFF00FF00, 0, 0}, {60, 44, 0, 0xFF0000FF, 0, 0}};
    ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, 1, tri, sizeof(ColorVertex)), result::kOk);
    d->SetTexture(0, tex);
    d->SetRenderState(rs::kAlphaBlendEnable, 1);
    d->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    d->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
    // Vertex alpha 0x80 lets about half of the triangle show through the pattern.
    Quad(24, 24, 40, 40, 0x80FFFFFF);
    ASSERT_EQ(d->EndScene(), result::kOk);
    const Image img = ReadBack();
    // Only the untouched corner is checked; the rest of the picture is there to be looked at.
    EXPECT_EQ(Rgb(At(img, 0, 0)), 0x203040u);
    const char* dir = std::getenv("ZB_SCREENSHOT_DIR");
    const std::string path =
        std::string(dir ? dir : ::testing::TempDir().c_str()) + "/gldevice_screenshot.png";
    std::string error;
    ASSERT_TRUE(WritePng(path, img, error)) << error;
    std::printf("driver %s, screenshot %s\n", context_->VideoDriver(), path.c_str());
    EXPECT_EQ(d->Present(), result::kOk);
}

// A back buffer of another size than the window (full screen on a larger
// desktop) is drawn off screen: reads give the game's pixels, and Present scales
// the whole picture onto the surface with black bars.
TEST_F(GlDeviceTest, BackBufferOfAnotherSizeIsPresentedScaledToFit) {
    struct Case {
        const char* what;
        int width, height;
    };
    // Against the 64 x 48 window, 32 x 12 scales by 2 to 64 x 24 and leaves 12 rows above and
    // below; 16 x 24 scales by 2 to 32 x 48 and leaves 16 columns on each side.
    const Case cases[] = {{"wider picture: bars top and bottom", kWidth / 2, kHeight / 4},
                          {"taller picture: bars left and right", kWidth / 4, kHeight / 2}};
    constexpr std::uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(d->Reset({c.width, c.height}), result::kOk);
        Use2d(c.width, c.height);
        std::shared_ptr<Surface> targetSurface;
        auto target = MakeTarget(8, 8, targetSurface);
        ASSERT_TRUE(targetSurface);
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget | clear::kZBuffer, kBlue, 1, 0), result::kOk);
        // A trip through a render target must come back to the off-screen back buffer.
        ASSERT_EQ(d->SetRenderTarget(0, targetSurface), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, kGreen, 1, 0), result::kOk);
        // This surface was fetched in SetUp, before the reset above. The same object now stands
        // for the back buffer of the new size, as the width and height checks confirm.
        ASSERT_EQ(d->SetRenderTarget(0, backBuffer), result::kOk);
        d->SetTexture(0, nullptr);
        // Red on the left half and blue on the right, so a mirrored or cropped picture can be told
        // apart.
        Quad(0, 0, float(c.width / 2), float(c.height), kRed);
        ASSERT_EQ(d->EndScene(), result::kOk);

        const Image img = ReadBack();
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(At(img, 0, 0), kRed);
        EXPECT_EQ(At(img, c.width - 1, c.height - 1), kBlue);
        EXPECT_EQ(Rgb(Read(targetSurface).pixels[0]), Rgb(kGreen));

        ASSERT_EQ(d->Present(), result::kOk);
        std::vector<std::uint32_t> surface(std::size_t(kWidth) * kHeight);
        // Device reads return the game's back buffer, so the window's pixels have to come from GL
        // itself. This needs Present to leave the window's framebuffer as the one being read. The
        // format and type together give 0xAARRGGBB values.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface.data());
        // Top-down, as the window shows it.
        auto shown = [&](int x, int y) { return Rgb(surface[std::size_t(kHeight - 1 - y) * kWidth + x]); };
        const os::PictureFit fit(c.width, c.height, kWidth, kHeight);
        // At least one pair of bars must exist, or the corner checks below would hit the picture.
        ASSERT_TRUE(fit.X() > 0 || fit.Y() > 0);
        const int midY = fit.Y() + fit.Height() / 2;
        EXPECT_EQ(shown(fit.X() + fit.Width() / 4, midY), Rgb(kRed));
        EXPECT_EQ(shown(fit.X() + fit.Width() * 3 / 4, midY), Rgb(kBlue));
        // One pixel in from the corner, so filtering at the picture's edge does not affect the
        // colour.
        EXPECT_EQ(shown(fit.X() + 1, fit.Y() + 1), Rgb(kRed)) << "the picture's corner is not cropped";
        EXPECT_EQ(shown(fit.X() + fit.Width() - 2, fit.Y() + fit.Height() - 2), Rgb(kBlue));
        EXPECT_EQ(shown(0, 0), 0u) << "bar";
        EXPECT_EQ(shown(kWidth - 1, kHeight - 1), 0u) << "bar";
    }
}

// Where the rasteriser has threads of its own (LP_NUM_THREADS above 0: ctest's
// "port_frames_in_flight" entry), a swap that waits for nothing lets finished
// frames queue behind it, each holding its binned vertices. Present lets one
// frame be drawn while the next is built, never more, so memory stays flat.
TEST_F(GlDeviceTest, PresentLetsAtMostOneFrameQueueBehindTheSwap) {
    const char* threads = std::getenv("LP_NUM_THREADS");
    // An unset variable does not skip the test; only an explicit 0 does, as then no work can be
    // left queued.
    if (threads != nullptr && std::atoi(threads) == 0) GTEST_SKIP() << "the rasteriser runs inside each flush";
    using FenceSyncFn = GLsync(APIENTRY*)(GLenum, GLbitfield);
    using ClientWaitSyncFn = GLenum(APIENTRY*)(GLsync, GLbitfield, GLuint64);
    using DeleteSyncFn = void(APIENTRY*)(GLsync);
    // These entry points are newer than the basic GL library exports, so they are looked up at run
    // time, with the context current.
    const auto fenceSync = reinterpret_cast<FenceSyncFn>(SDL_GL_GetProcAddress("glFenceSync"));
    const auto clientWaitSync = reinterpret_cast<ClientWaitSyncFn>(SDL_GL_GetProcAddress("glClientWaitSync"));
    const auto deleteSync = reinterpret_cast<DeleteSyncFn>(SDL_GL_GetProcAddress("glDeleteSync"));
    ASSERT_TRUE(fenceSync && clientWaitSync && deleteSync);

    // Cheap to send, dear to fill: full-size textured layers blended over a
    // grid of small triangles, drawn off screen and scaled onto the window.
    constexpr int kW = 640, kH = 480, kFrames = 90, kSettleFrames = 15, kCells = 30, kLayers = 8;
    ASSERT_EQ(d->Reset({kW, kH}), result::kOk);
    Use2d(kW, kH);
    d->SetRenderState(rs::kAlphaBlendEnable, 1);
    d->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    d->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
    d->SetSamplerState(0, samp::kMinFilter, filter::kLinear);
    d->SetSamplerState(0, samp::kMagFilter, filter::kLinear);
    std::vector<std::uint32_t> noise(64 * 64);
    // Half-clear noise: the alpha of 0x80 forces each layer to be blended rather than skipped as
    // opaque or clear.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = 0x80000000u | std::uint32_t(i * 2654435761u >> 8);
    const std::shared_ptr<Texture> layer = MakeTexture(64, 64, noise);
    std::vector<ColorVertex> grid;
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x) {
            // Both edges use the same integer formula, so the right edge of one cell equals the
            // left edge of the next and the grid has no gaps.
            const float x0 = float(x * kW / kCells), y0 = float(y * kH / kCells);
            const float x1 = float((x + 1) * kW / kCells), y1 = float((y + 1) * kH / kCells);
            // Red and blue rise with the cell's column and row; 29 * 8 = 232 still fits in a byte.
            const std::uint32_t c = 0x80000000u | std::uint32_t(x * 8) << 16 | std::uint32_t(y * 8);
            for (const auto& [vx, vy] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
                grid.push_back({vx, vy, 0, c, 0, 0});
        }

    GLsync previous = nullptr;
    int queued = 0;
    long settledKb = 0, peakKb = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        ASSERT_EQ(d->BeginScene(), result::kOk);
        ASSERT_EQ(d->Clear(clear::kTarget, 0xFF000000, 1, 0), result::kOk);
        d->SetTexture(0, nullptr);
        ASSERT_EQ(d->DrawPrimitiveUP(prim::kTriangleList, std::uint32_t(grid.size() / 3), grid.data(),
                                     sizeof(ColorVertex)),
                  result::kOk);
        d->SetTexture(0, layer);
        for (int i = 0; i < kLayers; ++i)
            Quad(0, 0, kW, kH, kWhite);
        ASSERT_EQ(d->EndScene(), result::kOk);
        // Placed after the frame's draws and before Present, so it signals once this frame's own
        // drawing is finished.
        GLsync mine = fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        ASSERT_EQ(d->Present(), result::kOk);
        // The frame before this one is drawn by the time this one is shown.
        if (previous != nullptr) {
            // A timeout of zero asks without waiting. Waiting here would drain the queue and hide
            // the very thing being measured.
            const GLenum state = clientWaitSync(previous, 0, 0);
            if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) ++queued;
            deleteSync(previous);
        }
        previous = mine;
        const long kb = ResidentKb();
        // The first frames allocate buffers and caches that stay, so growth is measured from frame
        // 15 on.
        if (frame == kSettleFrames) settledKb = kb;
        peakKb = std::max(peakKb, kb);
    }
    deleteSync(previous);
    // The first frame has no predecessor, so 89 fences are looked at, and each must have signalled
    // by the time the next Present returned.
    EXPECT_EQ(queued, 0) << "frames still queued behind a later present";
    // The readings are in kB, so the limit is 32 MiB above the settled level.
    EXPECT_LT(peakKb - settledKb, 32 * 1024) << "memory grew by " << (peakKb - settledKb) / 1024 << " MiB";
}

// Building the toon program costs the driver a shader compile: a new device
// promises it in its caps but builds it on its first use.
TEST(GlDeviceStartTest, BuildsTheToonProgramOnItsFirstUseOnly) {
    std::string error;
    auto context = gl::OffscreenContext::Create(kWidth, kHeight, error);
    ASSERT_NE(context, nullptr) << error;
    auto device = gl::CreateDevice(error);
    ASSERT_NE(device, nullptr) << error;
    if (device->GetCaps().pixelShaderVersion == 0) GTEST_SKIP() << "no toon program";
    auto isProgram = reinterpret_cast<GLboolean (*)(GLuint)>(SDL_GL_GetProcAddress("glIsProgram"));
    ASSERT_NE(isProgram, nullptr);
    // Counts program objects by trying the names 1 to 63, relying on the driver handing out low
    // numbers. Shader objects share these names but are not counted by glIsProgram.
    auto programs = [&] {
        int count = 0;
        for (GLuint id = 1; id < 64; ++id)
            count += isProgram(id) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(programs(), 0) << "a program was built with the device";
    ASSERT_EQ(device->SetProgram(program::kToon), result::kOk);
    EXPECT_EQ(programs(), 1);
    // Switching away and back must reuse the built program, so the count stays at 1.
    ASSERT_EQ(device->SetProgram(program::kFixedFunction), result::kOk);
    ASSERT_EQ(device->SetProgram(program::kToon), result::kOk);
    EXPECT_EQ(programs(), 1) << "the program was built again";
    device.reset();
}

} // namespace
} // namespace port::gfx
