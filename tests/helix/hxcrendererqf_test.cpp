/*
 * Tests the renderer adapter from hxRendererGet by calling it and then reading the engine renderer
 * underneath. Matrices and colours must arrive unchanged, and frames and blocks must open and
 * close in step with the engine. The guards at the end may close just the 2D block that their own
 * owner began.
 */
#include "engine/platform/matrix.h"
#include "helix/hxcrendererqf.h"
#include "helix/hxgetters.h"
#include "helix/hximat4.h"
#include "tests/support/rendererfixture.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

class RendererAdapterTest : public ZB50::testing::RecordingRendererTest {
protected:
    // The size is fixed because the perspective test computes its aspect from 800 by 600.
    void SetUp() override { Start({}, 800, 600); }
    hxIRenderer& adapter = *hxRendererGet();
};

// A matrix of its own storage; the renderer reads what it holds.
class HeldMatrix : public hxIMat4 {
public:
    void identitySet() override { matrix = TMat4(); }
    // The tests write the matrix field directly, so these setters can stay empty.
    void translationSet(const hxV3d&) override {}
    void yRotationSet(float) override {}
    void lookAtSet(const hxV3d&, const hxV3d&, const hxV3d&) override {}
    const TMat4& ownMatrixGet() const override { return matrix; }
    TMat4 matrix;
};

void ExpectSameMatrix(const TMat4& a, const TMat4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(a.m[r][c], b.m[r][c]) << r << "," << c;
}

} // namespace

TEST_F(RendererAdapterTest, PerspectiveTakesTheViewportAspectForZero) {
    // An aspect of 0 means the viewport's own, here 800 / 600 or about 1.33; the 2.0 given further
    // down is used as it is.
    adapter.perspectiveSet(0.1f, 100.0f, 1.5707964f, 0.0f);
    ExpectSameMatrix(renderer->GetProjection(),
                     TMat4::Perspective(0.1f, 100.0f, 1.5707964f, 800.0f / 600.0f));
    adapter.perspectiveSet(0.5f, 10.0f, 1.0f, 2.0f);
    ExpectSameMatrix(renderer->GetProjection(), TMat4::Perspective(0.5f, 10.0f, 1.0f, 2.0f));
}

TEST_F(RendererAdapterTest, MatricesAndColoursReachTheRenderer) {
    HeldMatrix world, view;
    // World and view get different values in different cells, so mixing them up would show.
    world.matrix.m[3][0] = 5.0f;
    view.matrix.m[3][1] = -2.0f;
    adapter.worldMatrixSet(world);
    adapter.viewMatrixSet(view);
    ExpectSameMatrix(renderer->GetWorld(), world.matrix);
    ExpectSameMatrix(renderer->GetView(), view.matrix);
    hxCColour ambient;
    ambient.r = 0.1f;
    ambient.g = 0.2f;
    ambient.b = 0.3f;
    ambient.a = 1.0f;
    adapter.ambientSet(ambient);
    EXPECT_FLOAT_EQ(renderer->GetAmbientColor().g, 0.2f);
}

TEST_F(RendererAdapterTest, FramesAndBlocks) {
    EXPECT_FALSE(adapter.drawingGet());
    ASSERT_TRUE(adapter.drawBegin());
    EXPECT_TRUE(adapter.drawingGet());
    EXPECT_TRUE(adapter.begin3d());
    adapter.end3d();
    EXPECT_TRUE(adapter.begin2d());
    EXPECT_TRUE(renderer->IsIn2d());
    adapter.end2d();
    EXPECT_FALSE(renderer->IsIn2d());
    adapter.drawEnd();
    EXPECT_FALSE(adapter.drawingGet());
}

TEST_F(RendererAdapterTest, AGuardEndsOnlyTheBlockItsOwnerBegan) {
    ASSERT_TRUE(adapter.drawBegin());
    {
        hxEnd2dIfBegun outer;
        // The guard acts on this flag alone, so it has to take the result of begin2d. A nested
        // begin2d returns false, and the inner guard then leaves the outer block open.
        outer.begun = adapter.begin2d();
        ASSERT_TRUE(outer.begun);
        {
            // Already in 2D: this owner began nothing and ends nothing.
            hxEnd2dIfBegun inner;
            inner.begun = adapter.begin2d();
            EXPECT_FALSE(inner.begun);
        }
        EXPECT_TRUE(renderer->IsIn2d());
    }
    EXPECT_FALSE(renderer->IsIn2d());
    {
        End2dIfBegun engineGuard;
        engineGuard.begun = renderer->Begin2d();
        ASSERT_TRUE(engineGuard.begun);
        // release ends the block at once and clears the flag, which makes a later release
        // harmless.
        engineGuard.release();
        EXPECT_FALSE(renderer->IsIn2d());
        EXPECT_FALSE(engineGuard.begun);
        // Released once: a second release and the guard's end do nothing.
        ASSERT_TRUE(renderer->Begin2d());
        engineGuard.release();
        EXPECT_TRUE(renderer->IsIn2d());
    }
    EXPECT_TRUE(renderer->IsIn2d());
    // This block was opened by hand after the guard had let go, so it has to be closed by hand
    // before the frame ends.
    renderer->End2d();
    adapter.drawEnd();
}
