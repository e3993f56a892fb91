/*
 * These tests drive the renderer's sprite batching against a device that records its calls, then
 * compare the number and arguments of the draws with what the cache still holds. SetUp opens a
 * frame and a 2D section and clears the record, so a test counts only its own draws. Vertices stay
 * in the cache until something forces them out: a different texture, blend state, vertex kind or
 * primitive type, an explicit flush, or the end of the section and frame. The last test draws on
 * OpenGL and checks pixels instead of calls.
 */
#include "engine/graphics/drawcache.h"
#include "engine/graphics/texture.h"
#include "tests/support/rendererfixture.h"

#include <vector>

namespace ZB50 {
namespace {

namespace gfx = port::gfx;
using namespace ZB50::testing;

class DrawCacheTest : public RecordingRendererTest {
protected:
    void SetUp() override {
        RecordingRendererTest::SetUp();
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        // Starting the frame and the 2D section may itself call the device, so the record is
        // emptied last and the counts start from zero.
        device->ClearCalls();
    }
    void TearDown() override {
        // Many tests end the 2D section and the frame themselves to push out the last batch, so
        // only what is still open is closed here, in the reverse order of SetUp.
        if (renderer->IsIn2d()) renderer->End2d();
        if (renderer->IsDrawing()) renderer->EndDraw();
        RecordingRendererTest::TearDown();
    }
    TDrawCache& Cache() { return *renderer->GetData().GetDrawCache(); }
    // The plain draws come first and the indexed ones after them, whatever order they were issued
    // in. Position in the result says something about drawing order only among calls of one kind.
    std::vector<gfx::recording::Call> DrawCalls() const {
        auto calls = device->CallsNamed("DrawPrimitiveUP");
        for (auto& c : device->CallsNamed("DrawIndexedPrimitiveUP"))
            calls.push_back(c);
        return calls;
    }
};

TEST_F(DrawCacheTest, TwoSpritesWithOneTextureAreOneDrawOfTwelveVertices) {
    auto texture = SurfaceTexture::Make(*device, 16, 16);
    Sprite(0, 0, 16, 16, texture);
    Sprite(20, 0, 16, 16, texture);
    EXPECT_EQ(Draws(), 0u);
    // Each sprite is a quad of two separate triangles, so two sprites give 2 * 2 * 3 = 12
    // vertices. Nothing has reached the device yet.
    EXPECT_EQ(Cache().GetVertexCount(), 12u);
    renderer->End2d();
    renderer->EndDraw();
    const auto draws = device->CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], gfx::prim::kTriangleList);
    EXPECT_EQ(draws[0].args[1], 4) << "four triangles";
}

TEST_F(DrawCacheTest, ATextureOrStateChangeFlushes) {
    auto a = SurfaceTexture::Make(*device, 16, 16), b = SurfaceTexture::Make(*device, 16, 16);
    Sprite(0, 0, 16, 16, a);
    Sprite(0, 0, 16, 16, b);
    // The second sprite is still held at this point; only the batch that used the first texture
    // was sent.
    EXPECT_EQ(Draws(), 1u) << "the first texture's batch went out with it bound";
    renderer->GetBasicEffect()->SetBlendMode(kBlendAdditive);
    Sprite(0, 0, 16, 16, b);
    EXPECT_EQ(Draws(), 2u);
    // Same texture and same state as the sprite before it, so this one joins the held batch and
    // the count stays at two.
    Sprite(0, 0, 16, 16, b);
    EXPECT_EQ(Draws(), 2u);
}

// Each sprite sets its own blend mode for its draw and puts the effect's back, which
// marks the effect changed twice a sprite; only a mode that really differs may split
// the batch, and a batch goes out under the mode its sprites were drawn with.
TEST_F(DrawCacheTest, SpritesWithTheirOwnBlendModeBatchUntilTheModeReallyChanges) {
    auto texture = TTexture::Create(16, 16, true, kBlankPlain);
    ASSERT_TRUE(texture);
    // Draws three sprites 20 units apart, of which only the middle one takes the given mode, and
    // returns the vertex bytes the device received. The frame stays open here, so without the
    // explicit flush the last batch would be missing from the result.
    const auto drawRow = [&](std::int32_t middleMode) {
        device->ClearCalls();
        for (int i = 0; i < 3; ++i) {
            TDrawSpec spec = MakeDrawSpec(10.0f + 20.0f * float(i), 10.0f, 1.0f, 1.0f, 0);
            spec.blendMode = i == 1 ? middleMode : kBlendAdditive;
            texture->Draw(spec);
        }
        Cache().Flush();
        return device->DrawnVertices();
    };
    const auto batched = drawRow(kBlendAdditive);
    // This has to be read before the next drawRow, which clears the recorded calls.
    const auto draws = DrawCalls();
    ASSERT_EQ(draws.size(), 1u) << "one texture, one state: one batch";
    EXPECT_EQ(draws[0].args[1], 6) << "six triangles";
    EXPECT_EQ(State(gfx::rs::kDestBlend), gfx::blend::kOne) << "drawn additive, not in the mode put back";
    // Three sprites of six vertices make 18; the recorded data is counted in bytes, hence the
    // vertex size.
    EXPECT_EQ(batched.size(), 18u * sizeof(TVertexColored));

    const auto split = drawRow(kBlendMultiply);
    // Additive, multiply, additive: the state differs at both borders of the middle sprite, which
    // gives three batches of one sprite each.
    EXPECT_EQ(DrawCalls().size(), 3u) << "the middle sprite's own mode splits the batch";
    EXPECT_EQ(split, batched) << "the same vertices reach the device either way";
}

TEST_F(DrawCacheTest, AKindSwitchFlushesTheBatch) {
    Sprite(0, 0, 16, 16);
    TVertexScreen screen[3] = {};
    renderer->DrawVertices(kPrimTriangleList, TVertexSet(kVertexScreen, screen, 3));
    // The one draw is the sprite's batch. The three screen vertices have replaced it in the cache
    // and are still waiting, as the next checks show.
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(Cache().GetKind(), kVertexScreen);
    EXPECT_EQ(Cache().GetVertexCount(), 3u);
}

TEST_F(DrawCacheTest, OtherPrimitiveTypesFlushAndDrawAtOnce) {
    Sprite(0, 0, 16, 16);
    TVertexColored line[2] = {};
    // A line list cannot join a batch of triangles. The held sprite has to go out first, or the
    // line would end up beneath something drawn before it.
    renderer->DrawVertices(kPrimLineList, TVertexSet(kVertexQuad, line, 2));
    const auto draws = DrawCalls();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[0], gfx::prim::kTriangleList);
    EXPECT_EQ(draws[1].args[0], gfx::prim::kLineList);
    EXPECT_FALSE(Cache().HasContent());
}

TEST_F(DrawCacheTest, SetsTooLargeForABatchAreDropped) {
    std::vector<TVertexColored> big(70000);
    // 69999 is 3 * 23333, a whole number of triangles, so the size alone is the reason for the
    // refusal.
    renderer->DrawVertices(kPrimTriangleList, TVertexSet(kVertexQuad, big.data(), 69999));
    // Three indices that all name vertex 0 are in range, which leaves the 70000 vertices of the
    // set as the only fault.
    std::vector<std::uint16_t> indices(3, 0);
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, big.data(), 70000),
                                  indices.data(), 3);
    EXPECT_EQ(Cache().GetMaxVertices(), kMaxBatchVertices);
    EXPECT_FALSE(Cache().HasContent());
    // Ending the frame would send anything still held, so a count of zero afterwards shows that
    // the sets were dropped and not merely queued.
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(DrawCacheTest, IndexedAfterPlainStartsAnIndexedBatchAndOffsetsIndices) {
    Sprite(0, 0, 16, 16);
    TVertexColored quad[4];
    Quad(quad, 0, 0, 8, 8);
    // Indices count from the start of their own set. When the second quad joins behind the first
    // one's four vertices, its indices must become 4, 5, 6, 4, 6, 7.
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, quad, 4), indices, 6);
    EXPECT_EQ(Draws(), 1u) << "the plain batch went out";
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, quad, 4), indices, 6);
    EXPECT_TRUE(Cache().IsIndexed());
    EXPECT_EQ(Cache().GetIndexCount(), 12u);
    EXPECT_EQ(Cache().GetVertexCount(), 8u);
    renderer->End2d();
    renderer->EndDraw();
    const auto indexed = device->CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(indexed[0].result, gfx::result::kOk) << "every offset index lies inside the batch";
    EXPECT_EQ(indexed[0].args[2], 8) << "vertices";
    EXPECT_EQ(indexed[0].args[3], 4) << "triangles";
}

TEST_F(DrawCacheTest, IndicesOutsideTheSetDropTheDraw) {
    TVertexColored quad[4];
    Quad(quad, 0, 0, 8, 8);
    // The set has vertices 0 to 3, so index 7 points past its end. The same indices are tried as a
    // list and as a strip, and both must be turned away before anything is queued or drawn.
    const std::uint16_t indices[3] = {0, 1, 7};
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, quad, 4), indices, 3);
    renderer->DrawIndexedVertices(kPrimTriangleStrip, TVertexSet(kVertexQuad, quad, 4), indices, 3);
    EXPECT_FALSE(Cache().HasContent());
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(DrawCacheTest, ProxiesOfOnePageShareABatchWithMappedCoordinates) {
    auto page = SurfaceTexture::Make(*device, 64, 64);
    // Each proxy stands for a 32 x 32 part of the 64 x 64 page, hence the scale of 0.5. The second
    // one starts halfway across, at u = 0.5.
    auto left = std::make_shared<ProxyTexture>(page, TTexCoordRect{0, 0, 0.5f, 0.5f, false}, 32, 32);
    auto right = std::make_shared<ProxyTexture>(page, TTexCoordRect{0.5f, 0, 0.5f, 0.5f, false}, 32, 32);
    Sprite(0, 0, 32, 32, left);
    Sprite(40, 0, 32, 32, right);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(Cache().GetVertexCount(), 12u);
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 1u);
    std::shared_ptr<gfx::BaseTexture> bound;
    device->GetTexture(0, bound);
    // The device sees the page's own texture and not a proxy, which is what lets both sprites
    // share one batch.
    EXPECT_EQ(bound, page->texture);
}

TEST_F(DrawCacheTest, SlowTextureDrawsUntextured) {
    auto texture = SurfaceTexture::Make(*device, 16, 16);
    texture->slow = true;
    Sprite(0, 0, 16, 16, texture);
    renderer->End2d();
    renderer->EndDraw();
    std::shared_ptr<gfx::BaseTexture> bound;
    device->GetTexture(0, bound);
    // A slow texture is not bound, but the sprite's geometry is still drawn, as the count below
    // shows.
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(DrawCacheTest, ChainOfTwoPassesDrawsTwiceWithAFlushBetween) {
    renderer->End2d();
    auto first = std::make_shared<TBasicEffect>();
    auto second = std::make_shared<TBasicEffect>();
    second->SetBlendMode(kBlendAdditive);
    first->SetNextPass(second);
    renderer->SetEffect(first);
    ASSERT_TRUE(renderer->Begin3d());
    device->ClearCalls();
    TVertexColored v[4];
    Quad(v, 0, 0, 8, 8);
    // A single call runs both passes of the chain. The second pass's vertices are held until the
    // section and frame end, so the count is one here and two later.
    renderer->DrawVertices(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    EXPECT_EQ(Draws(), 1u) << "the first pass went out before the second ran";
    renderer->End3d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 2u);
    EXPECT_EQ(State(gfx::rs::kDestBlend), gfx::blend::kOne);
}

// --- Pixels on OpenGL ---------------------------------------------------------

class DrawCachePixelTest : public GlRendererTest {};

// With unshifted indices the second draw would repeat the red square, and the point (24, 24) would
// stay black.
TEST_F(DrawCachePixelTest, IndexedBatchKeepsEachSetsVertices) {
    BeginFrame();
    ASSERT_TRUE(renderer->Begin2d());
    renderer->GetBasicEffect()->SetBlendMode(kBlendReplace);
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    TVertexColored red[4], green[4];
    Quad(red, 0, 0, 8, 8, TColor(1, 0, 0, 1));
    Quad(green, 20, 20, 8, 8, TColor(0, 1, 0, 1));
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, red, 4), indices, 6);
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, green, 4), indices, 6);
    renderer->End2d();
    renderer->EndDraw();
    const auto image = ReadBack();
    EXPECT_EQ(At(image, 4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(image, 24, 24) & 0xFFFFFF, 0x00FF00u);
    // This point lies in the gap between the squares, so a triangle that mixed vertices of both
    // sets could show up here. The mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(At(image, 14, 14) & 0xFFFFFF, 0u);
}

} // namespace
} // namespace ZB50
