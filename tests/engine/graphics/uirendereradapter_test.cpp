/*
 * Drives one frame through the interface the window manager draws with, and checks that the
 * renderer behind the adapter receives it.
 */
#include "engine/graphics/uirendereradapter.h"
#include "tests/support/rendererfixture.h"

namespace ZB50 {
namespace {

using namespace ZB50::testing;

class UiRendererAdapterTest : public RecordingRendererTest {};

TEST_F(UiRendererAdapterTest, WindowManagerFramesReachTheRenderer) {
    TUiRendererAdapter ui;
    ASSERT_TRUE(ui.BeginDraw());
    EXPECT_TRUE(renderer->IsDrawing());
    ui.PushViewport(TRect(10, 10, 100, 100));
    ui.PushClipRect(TRect(20, 20, 60, 60));
    EXPECT_EQ(ui.GetViewport().left, 10);
    EXPECT_EQ(ui.GetClipRect().right, 60);
    ui.FillRect(TRect(0, 0, 5, 5), TColor(1, 1, 1, 1));
    EXPECT_EQ(Draws(), 1u);
    ui.PopClipRect();
    ui.PopViewport();
    EXPECT_EQ(ui.GetViewport().left, 0);
    EXPECT_TRUE(ui.EndDraw(1));
    // The frame is already closed, so a second end must fail, and the mutex depth must still
    // return to zero.
    EXPECT_FALSE(ui.EndDraw(1));
    EXPECT_EQ(renderer->GetData().GetMutex().GetDepth(), 0);
}

} // namespace
} // namespace ZB50
