// Text through the OpenGL device on a real context (llvmpipe offscreen).

#include "engine/ui/devicespanrenderer.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"
#include "tests/engine/ui/textdrawutil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 150;
constexpr int kLineGap = 6;
// The first line starts at row 4 and each gap takes 6 rows, so the text ends at 4 + 12 + 6 + 16 +
// 6 + 32 + 6 + 64 = 146 and fits the height of 150; another size needs a taller picture.
constexpr int kSizes[] = {12, 16, 32, 64};
const char kText[] = "Hello, world";

// The text is white on black, so one channel tells the coverage: 0xFF808080 gives 128.
int Red(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}

TEST(DeviceSpanRendererTest, HelloWorldInTheDefaultFontThroughOpenGl) {
    std::string error;
    auto context = port::gfx::gl::OffscreenContext::Create(kWidth, kHeight, error);
    ASSERT_NE(context, nullptr) << error;
    auto device = port::gfx::gl::CreateDevice(error);
    ASSERT_NE(device, nullptr) << error;
    ASSERT_EQ(device->Reset({kWidth, kHeight}), port::gfx::result::kOk);

    TVecFont* font = GetVectorFont("__DEFAULT");
    ASSERT_NE(font, nullptr);
    TDeviceSpanRenderer spans(*device);
    TQfMiniVecDraw draw;
    draw.SetSpanRenderer(&spans);
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);

    // The same lines on the device and on the CPU path.
    std::vector<std::uint32_t> cpu(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    TPixelBufferTarget canvas(cpu.data(), kWidth, kHeight, kWidth);
    ASSERT_EQ(device->BeginScene(), port::gfx::result::kOk);
    // The device starts from the same opaque black as the CPU buffer; otherwise pixels that no
    // glyph touches would count as mismatches.
    ASSERT_EQ(device->Clear(port::gfx::clear::kTarget, 0xFF000000u, 1, 0), port::gfx::result::kOk);
    std::vector<test::GlyphBox> boxes;
    std::vector<std::pair<int, int>> gaps;
    float y = 4.0f;
    for (int size : kSizes) {
        // Without a canvas the line goes through the span renderer to the device; the second call
        // puts it at the same place in the CPU buffer.
        auto line = test::DrawLine(draw, *font, kText, size, 6.0f, y, nullptr);
        test::DrawLine(draw, *font, kText, size, 6.0f, y, &canvas);
        boxes.insert(boxes.end(), line.begin(), line.end());
        y += static_cast<float>(size);
        // Half-open rows with one row of slack at each side: after the 12-pixel line y is 16,
        // which gives 17 to 21 and checks rows 17 to 20.
        gaps.emplace_back(static_cast<int>(y) + 1, static_cast<int>(y) + kLineGap - 1);
        y += kLineGap;
    }
    ASSERT_EQ(device->EndScene(), port::gfx::result::kOk);
    std::shared_ptr<port::gfx::Surface> back;
    ASSERT_EQ(device->GetBackBuffer(back), port::gfx::result::kOk);
    port::gfx::Image shot;
    ASSERT_EQ(device->ReadRenderTarget(back, shot), port::gfx::result::kOk);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);

    // Written before the ink checks, so a run that fails them still leaves its picture.
    const std::string path = (std::filesystem::current_path() / "hello_world_text.png").string();
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());

    // Ink in every letter's box, none between the lines.
    for (const test::GlyphBox& box : boxes) {
        // A space leaves no ink and would fail the brightness check.
        if (box.code == ' ') continue;
        int most = 0;
        // The box is clipped to the picture, as the pixel index itself is not checked.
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
        // Each comparison adds 0 or 1: 128 against 130 passes, 128 against 131 is a mismatch.
        mismatches += std::abs(Red(shot.pixels[i]) - Red(cpu[i])) > 2;
        partial += Red(shot.pixels[i]) > 0 && Red(shot.pixels[i]) < 255;
    }
    EXPECT_EQ(mismatches, 0);
    // Enough grey pixels prove that soft edges took part in the comparison; hard-edged text could
    // match too.
    EXPECT_GT(partial, 500);
}

} // namespace
} // namespace ZB50
