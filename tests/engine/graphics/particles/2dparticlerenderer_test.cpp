/*
 * Checks 2D particle drawing at three depths. The first tests call the renderer alone and compare
 * options, quad corners and packed colours. The recording tests load a short Lua script into a
 * particle system, draw one frame and examine the device calls that come out, counting two
 * triangles per particle. The GL tests draw real frames, read the pixels back and look at particle
 * centres and edges. Load runs the script at once, so the particles exist before the frame is
 * drawn.
 */
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/particles/particletexture.h"
#include "engine/graphics/texture.h"
#include "engine/platform/settings.h"
#include "port/gfx/pngwriter.h"
#include "tests/support/rendererfixture.h"
#include "tests/support/texturefixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;

namespace {

// A record with the renderer's defaults.
std::vector<float> Defaults() {
    T2dParticleRenderer r;
    return std::vector<float>(r.GetDefaults(), r.GetDefaults() + r.GetDefaultCount());
}

struct Corner {
    float x, y;
};

class ParticleRecordingTest : public ZB50::testing::RecordingRendererTest {
protected:
    void TearDown() override {
        // A test here may set "brokenindexedverts"; clearing keeps that choice from reaching the
        // next test.
        ClearSettings();
        RecordingRendererTest::TearDown();
    }
    // Adds up the primitives of indexed and plain draws alike. The count is argument 3 of an
    // indexed call, after the vertex count at 2, but argument 1 of a plain one. A call that the
    // device did not accept fails the test, though its primitives still go into the total.
    std::int64_t PrimitivesDrawn() const {
        std::int64_t total = 0;
        for (const auto& call : device->CallsNamed("DrawIndexedPrimitiveUP")) {
            EXPECT_EQ(call.result, port::gfx::result::kOk);
            total += call.args.at(3);
        }
        for (const auto& call : device->CallsNamed("DrawPrimitiveUP")) {
            EXPECT_EQ(call.result, port::gfx::result::kOk);
            total += call.args.at(1);
        }
        return total;
    }
    // Runs one whole frame around the system's Draw. It returns void because ASSERT_TRUE leaves
    // the function with a plain return; the calling test goes on after such a failure, with the
    // failure recorded.
    void DrawFrame(TLuaParticleSystem& system, TVec3 origin = TVec3()) {
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        system.Draw(origin);
        renderer->End2d();
        renderer->EndDraw(0);
    }
};

// An animated texture whose frames are 4 x 4, 6 x 2 and 8 x 8 with anchors (0, 0), (1, 2), (3, 3).
class FakeAnimatedTexture : public TNullTexture, public TParticleFrameSource {
public:
    std::vector<int> framesSet;
    int current = 0;
    bool IsAnimated() const override { return true; }
    int GetWidth() override { return kSizes[current][0]; }
    int GetHeight() override { return kSizes[current][1]; }
    void SetParticleFrame(std::int32_t frame) override {
        // A frame outside 0 to 2 changes nothing, which keeps current a valid index into kSizes.
        if (frame < 0 || frame > 2) return;
        current = frame;
        framesSet.push_back(frame);
    }
    TPoint GetParticleFrameOffset(std::int32_t frame) override {
        return frame >= 0 && frame <= 2 ? TPoint(kOffsets[frame], kOffsets[frame] + (frame == 1 ? 1 : 0))
                                        : TPoint();
    }
    TRect GetParticleFrameRect(std::int32_t frame) override {
        return frame >= 0 && frame <= 2 ? TRect(0, 0, kSizes[frame][0], kSizes[frame][1]) : TRect();
    }

private:
    static constexpr int kSizes[3][2] = {{4, 4}, {6, 2}, {8, 8}};
    static constexpr int kOffsets[3] = {0, 1, 3};
};

using ParticleTextureTest = ZB50::testing::TextureFiles<ParticleRecordingTest>;

} // namespace

TEST(T2dParticleRenderer, MembersDefaultsAndOptions) {
    T2dParticleRenderer r;
    // Ten floats in the order of the Allocate lines below: position 2, up 2, scale 1, colour 4,
    // frame 1. Up starts as (0, -1), which leaves the quad unturned.
    EXPECT_EQ(Defaults(), (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));
    EXPECT_STREQ(r.GetInitString().c_str(),
                 "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\n"
                 "pColor = Allocate(4);\npFrame = Allocate(1);\n");
    // Without a texture the size counts as 1 x 1, so the scale alone gives the size in pixels.
    EXPECT_EQ(r.GetTextureSize().x, 1.0f);
    // The mode is cut to a whole number, 2.9 to 2, an option of another name leaves it alone, and
    // NaN gives 0.
    const float mode[4] = {2.9f, 0, 0, 0};
    r.SetOption("blendmode", mode);
    EXPECT_EQ(r.GetBlendMode(), 2);
    const float other[4] = {4, 0, 0, 0};
    r.SetOption("tint", other);
    EXPECT_EQ(r.GetBlendMode(), 2);
    const float huge[4] = {NAN, 0, 0, 0};
    r.SetOption("blendmode", huge);
    EXPECT_EQ(r.GetBlendMode(), 0);
    r.SetTexture(nullptr);
    EXPECT_EQ(r.GetTextureSize().x, 1.0f);
}

TEST(T2dParticleRenderer, QuadCornersColoursAndRotation) {
    std::vector<float> p = Defaults();
    TVertexColored q[4];
    // Defaults, no texture: a 1 x 1 quad centred on (-0.5, -0.5), white and opaque.
    T2dParticleRenderer::BuildQuad(q, p.data(), TVec3(-0.5f, -0.5f, 0), 1.0f, TVec2(1, 1));
    const std::vector<Corner> expect = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q[k].x, expect[k].x) << k;
        EXPECT_FLOAT_EQ(q[k].y, expect[k].y) << k;
        EXPECT_EQ(q[k].color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(q[0].u, 0.0f);
    EXPECT_EQ(q[3].v, 1.0f);

    // A 4 x 2 texture at scale 2 is 8 wide and 4 high; up (1, 0) turns it a quarter turn.
    p[kParticlePositionX] = 100;
    p[kParticlePositionY] = 50;
    p[kParticleScale] = 2;
    T2dParticleRenderer::BuildQuad(q, p.data(), TVec3(), 1.0f, TVec2(4, 2));
    EXPECT_FLOAT_EQ(q[0].x, 96);
    EXPECT_FLOAT_EQ(q[0].y, 48);
    EXPECT_FLOAT_EQ(q[3].x, 104);
    EXPECT_FLOAT_EQ(q[3].y, 52);
    p[kParticleUpX] = 1;
    p[kParticleUpY] = 0;
    T2dParticleRenderer::BuildQuad(q, p.data(), TVec3(0, 0, 0.25f), 1.0f, TVec2(4, 2));
    EXPECT_FLOAT_EQ(q[0].x, 102); // (-0.5, -0.5): x = 100 - 4 * -0.5
    EXPECT_FLOAT_EQ(q[0].y, 46);  //              y = 50 + 8 * -0.5
    // The opposite corner, (0.5, 0.5), gives 100 - 4 * 0.5 = 98 and 50 + 8 * 0.5 = 54.
    EXPECT_FLOAT_EQ(q[3].x, 98);
    EXPECT_FLOAT_EQ(q[3].y, 54);
    EXPECT_EQ(q[0].z, 0.25f);

    // Alpha scaled by the factor; channels clamped, NaN as 0.
    struct Case {
        // Colours pack as alpha, red, green, blue from the top byte, with fractions dropped: 0.5 *
        // 255 = 127.5 becomes 0x7F and 0.25 * 255 = 63.75 becomes 0x3F. The factor touches alpha
        // alone; as NaN or -1 it gives alpha 0 and leaves white in the other channels.
        float r, g, b, a, factor;
        std::uint32_t color;
    } cases[] = {
        {1, 1, 1, 1, 0.5f, 0x7FFFFFFFu}, {2, -1, NAN, 1, 1, 0xFFFF0000u}, {0.5f, 0.25f, 0, 3, 2, 0xFF7F3F00u},
        {1, 1, 1, 1, NAN, 0x00FFFFFFu},  {1, 1, 1, 1, -1, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        p[kParticleRed] = c.r;
        p[kParticleGreen] = c.g;
        p[kParticleBlue] = c.b;
        p[kParticleAlpha] = c.a;
        T2dParticleRenderer::BuildQuad(q, p.data(), TVec3(), c.factor, TVec2(1, 1));
        EXPECT_EQ(q[0].color, c.color) << std::hex << c.color;
    }
}

TEST_F(ParticleRecordingTest, DrawsOneBatchPerSystemAndRestoresTheBlendMode) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(100) SetRendererOption1('blendmode', 2.9) CreateParticles(40)"));
    EXPECT_EQ(static_cast<T2dParticleRenderer*>(system.GetRenderer())->GetBlendMode(), 2);
    // Drops the calls made while loading, so the counts below belong to the frame.
    device->ClearCalls();
    DrawFrame(system);
    EXPECT_EQ(device->Count("DrawIndexedPrimitiveUP"), 1u);
    EXPECT_EQ(PrimitivesDrawn(), 80);
    EXPECT_EQ(renderer->GetBasicEffect()->GetBlendMode(), 0);
    // Grown to twice the need.
    EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 800);
}

TEST_F(ParticleRecordingTest, LargeSystemsSplitBeforeIndicesOverflow) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(20000) CreateParticles(20000)"));
    ASSERT_EQ(system.GetCollection().GetCount(), 20000);
    EXPECT_LE(T2dParticleRenderer::GetSharedCapacity(), kMaxParticlesPerBatch * kIndexedVerticesPerParticle);
    device->ClearCalls();
    DrawFrame(system);
    // Every particle drawn, in draws whose 16-bit indices stay inside their vertices.
    EXPECT_EQ(PrimitivesDrawn(), 40000);
    // A 16-bit index reaches vertex 65535 at most, so a draw may span no more than 65536 vertices.
    for (const auto& call : device->CallsNamed("DrawIndexedPrimitiveUP"))
        EXPECT_LE(call.args.at(2), 65536);
    // At four vertices each, 20000 particles need 80000, which two full draws of 65536 could hold;
    // three or more show that the batch limit lies lower.
    EXPECT_GE(device->Count("DrawIndexedPrimitiveUP"), 3u);
}

TEST_F(ParticleRecordingTest, PlainVerticesWithoutAnIndexList) {
    // Set before the system exists, since the renderer is asked for its choice straight after
    // construction.
    SetSetting("brokenindexedverts", "1");
    TLuaParticleSystem system;
    ASSERT_TRUE(static_cast<T2dParticleRenderer*>(system.GetRenderer())->UsesPlainVertices());
    ASSERT_TRUE(system.Load("SetNumParticles(10) CreateParticles(7)"));
    device->ClearCalls();
    DrawFrame(system);
    EXPECT_EQ(device->Count("DrawIndexedPrimitiveUP"), 0u);
    EXPECT_EQ(PrimitivesDrawn(), 14);
}

TEST_F(ParticleRecordingTest, NothingIsDrawnWithoutParticles) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load("SetNumParticles(10)"));
    device->ClearCalls();
    DrawFrame(system);
    EXPECT_EQ(PrimitivesDrawn(), 0);
}

TEST_F(ParticleRecordingTest, AnimatedTexturesDrawOneBatchPerRunOfFrames) {
    TLuaParticleSystem system;
    auto texture = std::make_shared<FakeAnimatedTexture>();
    ASSERT_TRUE(system.Load("SetNumParticles(8)"));
    system.GetRenderer()->SetTexture(texture);
    // Created oldest first and drawn newest first: frames 1, 1, 2, 1.
    ASSERT_TRUE(system.Load("pFrame:Init(fSelect(fOpenCycle(0, 4, 4), 1, 2, 1, 1)) CreateParticles(4)"));
    device->ClearCalls();
    DrawFrame(system);
    // The two newest particles share frame 1 and go out together, so four particles take three
    // runs.
    EXPECT_EQ(texture->framesSet, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(PrimitivesDrawn(), 8);
}

TEST_F(ParticleTextureTest, ScriptTexturesAreFoundBesideTheScript) {
    WritePng("fx/spark.png", 8, 4, true);
    WriteText("fx/sparkle.lua", "SetNumParticles(4) SetTexture('spark.png')");
    WriteText("fx/missing.lua", "SetTexture('nothing.png')");
    TLuaParticleSystem system;
    auto* renderer2d = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    ASSERT_TRUE(system.Load("fx/sparkle.lua"));
    EXPECT_EQ(renderer2d->GetTextureSize().x, 8.0f);
    EXPECT_EQ(renderer2d->GetTextureSize().y, 4.0f);
    // A texture that can't be found doesn't make Load fail.
    ASSERT_TRUE(system.Load("fx/missing.lua"));
    EXPECT_EQ(renderer2d->GetTextureSize().x, 8.0f); // unchanged
    // Found in the cache by its own name the next time.
    ASSERT_TRUE(FindParticleTexture("fx/spark.png", "") != nullptr);
    // An empty name finds nothing, even with a folder to look in.
    EXPECT_EQ(FindParticleTexture("", "fx/"), nullptr);
}

class ParticleGlTest : public ZB50::testing::GlRendererTest {};
using ParticleGlTextureTest = ZB50::testing::TextureFiles<ParticleGlTest>;

TEST_F(ParticleGlTest, ScreenshotShowsParticles) {
    TLuaParticleSystem system;
    // Three 8 x 8 particles in red, green and blue, and a faint white one, on black.
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(8)
        local n = 0
        function Create() end
        pScale:Init(8)
        pColor:Init(fSelect(fOpenCycle(0, 4, 4), Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1),
                                                Color(1, 1, 1, 0.5)))
        pPosition:Init(Vec2(12, 12) + Vec2(14, 0) * fOpenCycle(0, 4, 4))
        CreateParticles(4)
    )"));
    // Load answers true even for a script that fails while running, so the count is what shows
    // that the script got to its last line.
    ASSERT_EQ(system.GetCollection().GetCount(), 4);
    BeginFrame();
    ASSERT_TRUE(renderer->Begin2d());
    // The half pixel in the origin lines quad edges up with pixel edges: the first centre, 12 +
    // 0.5 and 12 + 10.5, comes out at 12 and 22.
    system.Draw(TVec3(0.5f, 10.5f, 0));
    renderer->End2d();
    renderer->EndDraw(0);
    const port::gfx::Image shot = ReadBack();
    std::string error;
    const std::string path =
        (std::filesystem::temp_directory_path() / "zb_particles_screenshot.png").string();
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
    using ZB50::testing::Channel;
    // Particle centres at x = 12, 26, 40, 54 and y = 22; each covers [c - 4, c + 4).
    const std::uint32_t red = At(shot, 12, 22), green = At(shot, 26, 22), blue = At(shot, 40, 22),
                        grey = At(shot, 54, 22);
    EXPECT_EQ(Channel(red, 16), 255);
    EXPECT_EQ(Channel(red, 8), 0);
    EXPECT_EQ(Channel(green, 8), 255);
    EXPECT_EQ(Channel(blue, 0), 255);
    // White at alpha 0.5 over black is 127.5; the margin allows for rounding in the blend.
    EXPECT_NEAR(Channel(grey, 16), 127, 2);
    // Edges land on whole pixels.
    EXPECT_EQ(Channel(At(shot, 8, 22), 16), 255);
    // Pixels 8 to 15 belong to the red particle; 7 and 16 are the first ones outside. Upwards, 22
    // - 4 = 18 is the first row inside.
    EXPECT_EQ(Channel(At(shot, 7, 22), 16), 0);
    EXPECT_EQ(Channel(At(shot, 15, 22), 16), 255);
    EXPECT_EQ(Channel(At(shot, 16, 22), 16), 0);
    EXPECT_EQ(Channel(At(shot, 12, 18), 16), 255);
    EXPECT_EQ(Channel(At(shot, 12, 17), 16), 0);
    EXPECT_EQ(At(shot, 30, 40), 0xFF000000u);
}

TEST_F(ParticleGlTextureTest, TexturedParticlesDrawTheirTexture) {
    // A 4 x 4 texture: red left half, blue right half.
    WritePng("fx/half.png", 4, 4, false, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    TLuaParticleSystem system;
    ASSERT_TRUE(system.Load(R"(
        SetNumParticles(4)
        SetTexture('fx/half.png')
        pPosition:Init(Vec2(10, 10) + Vec2(20, 0) * fOpenCycle(0, 2, 2))
        pScale:Init(fSelect(fOpenCycle(0, 2, 2), 1, 2))
        CreateParticles(2)
    )"));
    BeginFrame();
    ASSERT_TRUE(renderer->Begin2d());
    system.Draw(TVec3(0.5f, 0.5f, 0));
    renderer->End2d();
    renderer->EndDraw(0);
    const port::gfx::Image shot = ReadBack();
    std::string error;
    const std::string path = (std::filesystem::temp_directory_path() / "zb_particles_textured.png").string();
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
    // The 1:1 particle covers [8, 12) x [8, 12); the doubled one [26, 34) x [6, 14).
    EXPECT_EQ(At(shot, 8, 8), 0xFFFF0000u);
    EXPECT_EQ(At(shot, 11, 11), 0xFF0000FFu);
    EXPECT_EQ(At(shot, 12, 8), 0xFF000000u);
    using ZB50::testing::Channel;
    // The doubled particle is sampled well away from the seam at x = 30: pixel centre 27.5 maps to
    // texel (27.5 - 26) / 2 = 0.75 and 32.5 to 3.25, both between two texels of one colour, so
    // even a filter that mixes neighbours keeps the colour.
    EXPECT_GT(Channel(At(shot, 27, 10), 16), 200);
    EXPECT_GT(Channel(At(shot, 32, 10), 0), 200);
    EXPECT_EQ(At(shot, 25, 10), 0xFF000000u);
}
