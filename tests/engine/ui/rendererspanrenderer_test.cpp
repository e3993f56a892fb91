// Text through the renderer on a real OpenGL context (llvmpipe offscreen).

#include "engine/ui/rendererspanrenderer.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"
#include "tests/support/rendererfixture.h"
#include "tests/engine/ui/textdrawutil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

using ZB50::testing::SurfaceTexture;

int Red(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}

// Sprites and text in one frame, on the shared small context.
class SpansAmongSpritesTest : public ZB50::testing::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
        TQfMiniVecDraw::GetInstance().MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
    }
    void TearDown() override {
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
        GlRendererTest::TearDown();
    }
    TRendererSpanRenderer spans;
};

// Text leaves no texture, vertex format or blend state behind the renderer's
// back: the sprite after it shows its texture as the one before it does, and
// everything lands in the order it was drawn.
TEST_F(SpansAmongSpritesTest, ASpriteAfterTextKeepsItsOwnStates) {
    auto green = SurfaceTexture::Make(*device_, 8, 8);
    green->FillWith(0xFF00FF00u);
    TVecFont* font = GetVectorFont("__DEFAULT");
    ASSERT_NE(font, nullptr);

    BeginFrame(0xFF000000u);
    ASSERT_TRUE(renderer->Begin2d());
    Sprite(2, 2, 8, 8, green);
    const auto boxes = test::DrawLine(TQfMiniVecDraw::GetInstance(), *font, "HH", 24, 14.0f, 2.0f, nullptr);
    Sprite(44, 2, 8, 8, green);
    // Text over the first sprite's right half: drawn after it, so on top.
    test::DrawLine(TQfMiniVecDraw::GetInstance(), *font, "I", 24, 4.0f, 20.0f, nullptr);
    Sprite(2, 30, 8, 8, green); // and a sprite over text again
    test::DrawLine(TQfMiniVecDraw::GetInstance(), *font, "H", 24, 2.0f, 26.0f, nullptr);
    renderer->End2d();
    renderer->EndDraw();
    const auto image = ReadBack();

    for (const TPoint at : {TPoint(5, 5), TPoint(47, 5)}) {
        EXPECT_EQ(At(image, at.x, at.y) & 0xFFFFFFu, 0x00FF00u) << "sprite at " << at.x << "," << at.y;
    }
    int ink = 0;
    for (const test::GlyphBox& box : boxes)
        for (int y = std::max(box.top, 0); y < std::min(box.bottom, kH); ++y)
            for (int x = std::max(box.left, 0); x < std::min(box.right, kW); ++x)
                ink = std::max(ink, Red(At(image, x, y)));
    EXPECT_GE(ink, 200) << "white text between the sprites";
    // The last "H" covers part of the sprite drawn before it: white wins there somewhere.
    int whiteOnSprite = 0;
    for (int y = 30; y < 38; ++y)
        for (int x = 2; x < 10; ++x)
            whiteOnSprite += (At(image, x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_GT(whiteOnSprite, 0);
    EXPECT_EQ(At(image, 30, 45) & 0xFFFFFFu, 0u) << "nothing where nothing was drawn";
}

// A span that could join the quad of the row above but shares pixels with a
// span drawn before it on its own row keeps its place behind that span:
// see-through spans blend in the order they came.
TEST_F(SpansAmongSpritesTest, ASpanSharingPixelsOnItsRowKeepsItsOrder) {
    const TSpanOffsets offsets;
    constexpr std::uint32_t kRed = 0x80FF0000u;
    constexpr std::uint32_t kBlue = 0x900000FFu;
    std::vector<TSpanVertex> lines;
    for (const auto& [start, end, row, colour] : {std::tuple{4, 20, 10, kRed}, {10, 30, 11, kBlue},
                                                  {4, 20, 11, kRed}, {4, 20, 12, kRed}, {22, 26, 12, kBlue}}) {
        const float y = static_cast<float>(row) + offsets.y;
        lines.push_back({static_cast<float>(start) + offsets.startX, y, 0.1f, 0.5f, colour, 0.0f, 0.0f});
        lines.push_back({static_cast<float>(end) + offsets.endX, y, 0.1f, 0.5f, colour, 0.0f, 0.0f});
    }
    auto frame = [&](bool oneByOne) {
        BeginFrame(0xFF808080u);
        EXPECT_TRUE(renderer->Begin2d());
        spans.PrepareUntextured();
        const int count = static_cast<int>(lines.size());
        for (int i = 0; i < count; i += oneByOne ? 2 : count) {
            spans.DrawSpanLines(lines.data() + i, oneByOne ? 2 : count, offsets);
            spans.FinishSpans();
        }
        renderer->End2d();
        renderer->EndDraw();
        return ReadBack().pixels;
    };
    const auto alone = frame(true);
    EXPECT_EQ(frame(false), alone);
    // Red over blue where the rows' spans meet, as they came.
    EXPECT_NE(alone[11 * kW + 12], alone[11 * kW + 24]);
}

// A renderer on a context of its own size.
class RendererSpanRendererTest : public ZB50::testing::RendererTestBase {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 150;
    void SetUp() override {
        std::string error;
        context = port::gfx::gl::OffscreenContext::Create(kWidth, kHeight, error);
        ASSERT_NE(context, nullptr) << error;
        device = port::gfx::gl::CreateDevice(error);
        ASSERT_NE(device, nullptr) << error;
        ASSERT_EQ(device->Reset({kWidth, kHeight}), port::gfx::result::kOk);
        StartRenderer(device, kWidth, kHeight);
    }
    void TearDown() override {
        RendererTestBase::TearDown();
        device.reset();
        context.reset();
    }
    std::unique_ptr<port::gfx::gl::OffscreenContext> context;
    std::shared_ptr<port::gfx::Device> device;
};

// The default font's lines through the renderer match the CPU path pixel for pixel.
TEST_F(RendererSpanRendererTest, HelloWorldInTheDefaultFontThroughOpenGl) {
    constexpr int kLineGap = 6;
    constexpr int kSizes[] = {12, 16, 32, 64};
    const char kText[] = "Hello, world";
    std::string error;

    TVecFont* font = GetVectorFont("__DEFAULT");
    ASSERT_NE(font, nullptr);
    TRendererSpanRenderer spans;
    TQfMiniVecDraw draw;
    draw.SetSpanRenderer(&spans);
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);

    // The same lines on the device and on the CPU path.
    std::vector<std::uint32_t> cpu(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    TPixelBufferTarget canvas(cpu.data(), kWidth, kHeight, kWidth);
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_EQ(device->Clear(port::gfx::clear::kTarget, 0xFF000000u, 1, 0), port::gfx::result::kOk);
    ASSERT_TRUE(renderer->Begin2d());
    std::vector<test::GlyphBox> boxes;
    std::vector<std::pair<int, int>> gaps;
    float y = 4.0f;
    for (int size : kSizes) {
        auto line = test::DrawLine(draw, *font, kText, size, 6.0f, y, nullptr);
        test::DrawLine(draw, *font, kText, size, 6.0f, y, &canvas);
        boxes.insert(boxes.end(), line.begin(), line.end());
        y += static_cast<float>(size);
        gaps.emplace_back(static_cast<int>(y) + 1, static_cast<int>(y) + kLineGap - 1);
        y += kLineGap;
    }
    renderer->End2d();
    renderer->EndDraw();
    std::shared_ptr<port::gfx::Surface> back;
    ASSERT_EQ(device->GetBackBuffer(back), port::gfx::result::kOk);
    port::gfx::Image shot;
    ASSERT_EQ(device->ReadRenderTarget(back, shot), port::gfx::result::kOk);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);

    const std::string path = (std::filesystem::current_path() / "hello_world_text.png").string();
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());

    // Ink in every letter's box, none between the lines.
    for (const test::GlyphBox& box : boxes) {
        if (box.code == ' ') continue;
        int most = 0;
        for (int py = std::max(box.top, 0); py < std::min(box.bottom, kHeight); ++py)
            for (int px = std::max(box.left, 0); px < std::min(box.right, kWidth); ++px)
                most = std::max(most, Red(shot.pixels[static_cast<std::size_t>(py) * kWidth + px]));
        EXPECT_GE(most, 96) << "glyph '" << static_cast<char>(box.code) << "' at " << box.left << ","
                            << box.top;
    }
    for (auto [top, bottom] : gaps)
        for (int py = top; py < bottom && py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px)
                ASSERT_EQ(Red(shot.pixels[static_cast<std::size_t>(py) * kWidth + px]), 0) << px << "," << py;

    // Each span is a pixel-exact quad: the device's picture is the CPU one,
    // blending rounded either way, anti-aliased edges included.
    int mismatches = 0;
    int partial = 0;
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        mismatches += std::abs(Red(shot.pixels[i]) - Red(cpu[i])) > 2;
        partial += Red(shot.pixels[i]) > 0 && Red(shot.pixels[i]) < 255;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(partial, 500);
}

} // namespace
} // namespace ZB50
