#include "engine/core/3dsprite.h"
#include "engine/core/mesh.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/rendererfixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing;

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the renderer looked like at each pass a draw applied.
struct Seen {
    bool in3d = false;
    TRect viewport;
    bool clipped = false;
    TRect clip;
};

class ProbeEffect : public TEffect {
public:
    explicit ProbeEffect(std::vector<Seen>* seen) : mSeen(seen) {}
    bool Apply(TRendererImpl& impl, TRendererData& data) override {
        const TRenderer* renderer = TRenderer::GetInstance();
        mSeen->push_back(
            {renderer->IsIn3d(), renderer->GetViewport(), renderer->HasClipRect(), renderer->GetClipRect()});
        return TEffect::Apply(impl, data);
    }
    std::shared_ptr<TEffect> Clone() const override { return std::make_shared<ProbeEffect>(*this); }

private:
    std::vector<Seen>* mSeen;
};

class T3dSpriteTest : public RecordingRendererTest {
protected:
    // An instance of a one-part model whose pass reports what it saw.
    TModelInstanceRef Instance(const char* name = "figure") {
        if (!mesh) mesh = BuildMeshFromMessage("d", TriangleMesh("tri"));
        TModel::TMeshDataList parts;
        TModel::TModelMeshData part(mesh);
        part.effect = std::make_shared<ProbeEffect>(&seen);
        parts.PushBack(part);
        return TModelInstance::Create(std::make_shared<TSkinnedModel>(name, nullptr, parts, TMat4()));
    }

    void ClearClip() { renderer->GetData().clipStack.clear(); }

    TAssetManager manager;
    std::shared_ptr<TMeshImpl> mesh;
    std::vector<Seen> seen;
    test::LogCapture log;
};

TEST_F(T3dSpriteTest, DrawsInstancesInA3dBlockAndItsOwnViewport) {
    enum Block { kNoFrame, kFrameOnly, k2d, k3d };
    struct Case {
        const char* name;
        Block block;
        int width, height;
        bool clipSet;
        bool visible;
        int passes;           // instances drawn
        TRect viewportInDraw; // when passes > 0
        std::optional<TRect> clipInDraw;
    };
    const TRect outer(50, 40, 650, 440);
    const TRect clip(0, 0, 600, 120);
    const Case cases[] = {
        {"2D block, own viewport, clip set", k2d, 200, 100, true, true, 1, TRect(50, 40, 250, 140),
         TRect(50, 40, 250, 120)},
        {"2D block, own viewport, no clip", k2d, 200, 100, false, true, 1, TRect(50, 40, 250, 140), {}},
        {"3D block, own viewport", k3d, 200, 100, true, true, 1, TRect(50, 40, 250, 140),
         TRect(50, 40, 250, 120)},
        {"frame without a block", kFrameOnly, 200, 100, true, true, 1, TRect(50, 40, 250, 140),
         TRect(50, 40, 250, 120)},
        {"width 0", k2d, 0, 100, true, true, 1, outer, clip},
        {"height 0, no clip", k2d, 200, 0, false, true, 1, outer, {}},
        {"outside a frame", kNoFrame, 200, 100, true, true, 0, {}, {}},
        {"invisible", k2d, 200, 100, true, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        auto sprite = T3dSprite::Create(Instance(), c.width, c.height, 0);
        // A child with an instance of its own: drawn only with a visible parent.
        auto child = T3dSprite::Create(Instance(), 0, 0, 1);
        sprite->AddChild(child);
        sprite->SetVisible(c.visible);

        renderer->SetViewport(outer);
        if (c.clipSet)
            renderer->SetClipRect(clip);
        else
            ClearClip();
        if (c.block != kNoFrame) {
            ASSERT_TRUE(renderer->BeginDraw());
        }
        if (c.block == k2d) {
            ASSERT_TRUE(renderer->Begin2d());
        }
        if (c.block == k3d) {
            ASSERT_TRUE(renderer->Begin3d());
        }
        device->ClearCalls();
        log.Clear();
        sprite->Draw(IdentityDrawSpec(), -1);
        const bool in2d = renderer->IsIn2d(), in3d = renderer->IsIn3d();
        const TRect viewportAfter = renderer->GetViewport();
        const bool clippedAfter = renderer->HasClipRect();
        const TRect clipAfter = renderer->GetClipRect();
        if (c.block == k2d) renderer->End2d();
        if (c.block == k3d) renderer->End3d();
        if (c.block != kNoFrame) renderer->EndDraw();

        // The block the caller was in is the block it is in again.
        EXPECT_EQ(in2d, c.block == k2d);
        EXPECT_EQ(in3d, c.block == k3d);
        EXPECT_TRUE(SameRect(viewportAfter, outer));
        EXPECT_EQ(clippedAfter, c.clipSet);
        if (c.clipSet) {
            EXPECT_TRUE(SameRect(clipAfter, clip));
        }
        EXPECT_FALSE(log.Contains("already in")) << log.Text();

        // The sprite and its child each draw their instance.
        const std::size_t expected = c.passes == 0 ? 0u : 2u;
        ASSERT_EQ(seen.size(), expected);
        EXPECT_EQ(Draws(), expected);
        if (expected == 0) continue;
        EXPECT_TRUE(seen[0].in3d);
        EXPECT_TRUE(SameRect(seen[0].viewport, c.viewportInDraw));
        EXPECT_EQ(seen[0].clipped, c.clipInDraw.has_value());
        if (c.clipInDraw) {
            EXPECT_TRUE(SameRect(seen[0].clip, *c.clipInDraw));
        }
    }
}

TEST_F(T3dSpriteTest, EmptySpriteEntersAndLeaves3dAndDrawsNothing) {
    auto sprite = T3dSprite::Create(nullptr, 10, 10, 0);
    EXPECT_TRUE(sprite->GetModelInstances().IsEmpty());
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    device->ClearCalls();
    sprite->Draw(IdentityDrawSpec(), -1);
    const std::vector<port::gfx::recording::Call> calls = device->Calls();
    EXPECT_TRUE(renderer->IsIn2d());
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 0u);

    // The block on the device, in this order: Begin3d sets the transforms and
    // turns the 3D states on, the sprite's viewport comes and goes, End3d
    // puts world and view back, and the 2D block turns the 3D states off.
    using Args = std::vector<std::int64_t>;
    namespace gfx = port::gfx;
    const std::pair<std::string, Args> block[] = {
        {"SetTransform", {gfx::ts::kView}},
        {"SetTransform", {gfx::ts::kWorld}},
        {"SetTransform", {gfx::ts::kProjection}},
        {"SetRenderState", {gfx::rs::kSpecularEnable, 1}},
        {"SetViewport", {0, 0, 10, 10}},
        {"SetViewport", {0, 0, 1024, 768}},
        {"SetTransform", {gfx::ts::kWorld}},
        {"SetTransform", {gfx::ts::kView}},
        {"SetRenderState", {gfx::rs::kSpecularEnable, 0}},
    };
    std::size_t found = 0;
    for (const auto& call : calls)
        if (found < std::size(block) && call.name == block[found].first && call.args == block[found].second)
            ++found;
    EXPECT_EQ(found, std::size(block)) << "missing step " << found;
}

TEST_F(T3dSpriteTest, KindsTextureCameraAndInstanceLookUp) {
    const TModelInstanceRef first = Instance("twin");
    auto sprite = T3dSprite::Create(first, 0, 0, 3);
    EXPECT_STREQ(sprite->GetClassName(), "T3dSpriteImpl");
    for (TClassId id : {T3dSpriteImpl::GetClassId(), T3dSprite::GetClassId(), TSprite::GetClassId()})
        EXPECT_TRUE(sprite->IsKindOf(id));
    EXPECT_EQ(sprite->GetLayer(), 3);

    sprite->SetTexture(TSurfaceTexture::CreateBlank(4, 4, true, 0, true, false));
    EXPECT_FALSE(sprite->GetTexture());
    const auto camera = CreateCamera("eye");
    EXPECT_FALSE(sprite->GetCamera());
    sprite->SetCamera(camera);
    EXPECT_EQ(sprite->GetCamera(), camera);

    const TModelInstanceRef second = Instance("twin");
    const TModelInstanceRef none = TModelInstance::Create(nullptr);
    sprite->GetModelInstances().PushBack(none);
    sprite->GetModelInstances().PushBack(second);
    EXPECT_EQ(sprite->FindModelInstance("twin"), first);
    EXPECT_EQ(sprite->FindModelInstance(""), none);
    EXPECT_FALSE(sprite->FindModelInstance("other"));
}

// A skinned model made from model-file messages, drawn through a 3D sprite
// with an animation on a test clock: every draw skins to the clock's time.
TEST_F(T3dSpriteTest, SkinnedModelFollowsTheAnimationAtEachDraw) {
    const auto skin = BuildSkinMeshFromMessage("fig", TriangleSkin("arm"));
    ASSERT_TRUE(skin);
    ZbProtoBuf::Model message = NamedModel("figure", true);
    AddPart(message, "arm", false, ZbProtoBuf::AbstractEffect::BLEND_NONE);
    const TModelRef model = BuildSkinnedModelFromMessage("fig", message);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->GetMeshDataList().GetSize(), 1u);

    const auto clock = CreateClock();
    const auto animation = BuildSkeletalAnimationFromMessage("fig", RisingAnimation("rise"));
    const TModelInstanceRef instance = TModelInstance::Create(model);
    instance->GetAnimationInstances().PushBack(T3dAnimationInstance::Create(animation, clock));
    auto sprite = T3dSprite::Create(instance, 0, 0, 0);

    // The bind pose of the skin's vertices, for the expected positions.
    const TVertexNormalUv* bind = skin->GetInnerMesh()->GetNormalUvVertices();
    // Bone n1's sampled rise at a time; every vertex follows that bone alone.
    auto rise = [&](int ms) {
        TVec4 rotation;
        TVec3 translation, scale;
        EXPECT_TRUE(animation->Sample("n1", float(ms) / 1000.0f, rotation, translation, scale));
        return translation.y;
    };
    ASSERT_NE(rise(0), rise(250));
    std::optional<float> offset;
    for (int ms : {0, 250, 1000, 500, 100}) {
        SCOPED_TRACE(ms);
        clock->SetTime(ms);
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        sprite->Draw(IdentityDrawSpec(), -1);
        renderer->End2d();
        renderer->EndDraw();

        const TVertexNormalUv* posed = skin->GetNormalUvVertices();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(posed[i].x, bind[i].x, 1e-5f);
            EXPECT_NEAR(posed[i].z, bind[i].z, 1e-5f);
        }
        // The bind pose sits at the sampled rise plus a fixed offset (the bind matrix).
        if (!offset) offset = posed[0].y - bind[0].y - rise(ms);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(posed[i].y, bind[i].y + rise(ms) + *offset, 1e-4f);
    }
}

class T3dSpritePixelTest : public GlRendererTest {};

// Draws a full-screen quad in front of the camera through a 3D sprite with its
// own viewport, then a 2D sprite: the 3D drawing stays inside the viewport and
// the 2D sprite after it is whole.
TEST_F(T3dSpritePixelTest, OwnViewportBoundsThe3dDrawingAndLeaves2dWhole) {
    TAssetManager manager;
    ZbProtoBuf::Mesh quad;
    quad.set_name("quad");
    quad.set_vertex_type(ZbProtoBuf::Vertex::POSITION_COLOR_UV);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        ZbProtoBuf::Vertex* v = quad.add_vertices();
        WriteVec3(TVec3(c[0], c[1], 0.5f), *v->mutable_position());
        WriteVec2(0, 0, *v->mutable_uv());
        v->mutable_color()->set_argb(0xFFFF0000u);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        quad.add_indices(i);
    const auto mesh = BuildMeshFromMessage("px", quad);
    ASSERT_TRUE(mesh);
    TModel::TMeshDataList parts;
    TModel::TModelMeshData part(mesh);
    part.effect = std::make_shared<TEffect>();
    part.effect->SetBlendMode(kBlendNone);
    parts.PushBack(part);
    const auto instance =
        TModelInstance::Create(std::make_shared<TSkinnedModel>("red", nullptr, parts, TMat4()));
    auto sprite = T3dSprite::Create(instance, 16, 12, 0);

    BeginFrame(0xFF000000);
    ASSERT_TRUE(renderer->Begin2d());
    // Identity view and projection: the quad covers the whole viewport.
    renderer->SetViewMatrix(TMat4());
    renderer->SetProjectionMatrix(TMat4());
    sprite->Draw(IdentityDrawSpec(), -1);
    Sprite(30, 20, 20, 14, {}, TColor(0, 0, 1, 1));
    renderer->End2d();
    renderer->EndDraw();

    const port::gfx::Image image = ReadBack();
    auto red = [&](int x, int y) {
        return Channel(At(image, x, y), 16) > 200 && Channel(At(image, x, y), 0) < 50;
    };
    auto blue = [&](int x, int y) {
        return Channel(At(image, x, y), 0) > 200 && Channel(At(image, x, y), 16) < 50;
    };
    // Inside the sprite's viewport (0, 0)-(16, 12): red; outside it: the clear colour.
    for (auto [x, y] : {std::pair{1, 1}, {14, 1}, {1, 10}, {14, 10}})
        EXPECT_TRUE(red(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{18, 5}, {5, 14}, {30, 30}, {60, 2}})
        EXPECT_FALSE(red(x, y)) << x << "," << y;
    // The 2D sprite after it, corner to corner: no clip or viewport stayed behind.
    for (auto [x, y] : {std::pair{31, 21}, {48, 21}, {31, 32}, {48, 32}})
        EXPECT_TRUE(blue(x, y)) << x << "," << y;
}

} // namespace
} // namespace ZB50
