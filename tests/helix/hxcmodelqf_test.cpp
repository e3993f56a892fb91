/*
 * Checks the helix wrappers over the engine's 3D model classes, from a factory call down to the
 * engine object that each wrapper holds. The chain runs from model to model instance to 3D sprite,
 * and each step is also tried with a null or an unusable name. State is set through the hx
 * interfaces and read back from the engine objects, while the recording device shows whether depth
 * was cleared. The last test draws with a GL renderer and judges the clear by a pixel of the
 * finished picture.
 */
#include "engine/core/proxymodel.h"
#include "engine/core/y3dfile.h"
#include "engine/platform/assetmanager.h"
#include "helix/hxc3dspriteqf.h"
#include "helix/hxcmodelqf.h"
#include "helix/hxcquintfoldenginefactory.h"
#include "helix/hximat4.h"
#include "tests/support/logcapture.h"
#include "tests/support/rendererfixture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace ZB50;

namespace {

class ModelWrapperTest : public ZB50::testing::RecordingRendererTest {
protected:
    void SetUp() override {
        RecordingRendererTest::SetUp();
        // A container that is held but not loaded: models of it come as proxies.
        container = std::make_shared<TY3dFile>("m.y3d");
        manager.Add("m.y3d", container, false);
    }

    // Goes from the interface to the engine sprite by a dynamic cast, so a null pointer or a
    // sprite of another wrapper class gives an empty pointer. The tests assert on the result
    // before they use it.
    std::shared_ptr<ZB50::T3dSprite> EngineSprite(const std::shared_ptr<hxI3DSprite>& sprite) {
        auto* wrapper = dynamic_cast<hxC3DSpriteQF*>(sprite.get());
        return wrapper != nullptr ? wrapper->engineSpriteGet() : nullptr;
    }

    TAssetManager manager;
    std::shared_ptr<TY3dFile> container;
    hxCQuintfoldEngineFactory factory;
    test::LogCapture log;
};

TEST_F(ModelWrapperTest, FactoryMakesModelsInstancesAndSprites) {
    // Not loading at once: a proxy stands in for the model.
    const std::shared_ptr<hxIModel> model = factory.modelCreate("m.y3d<box>", false);
    // The dynamic cast also proves which wrapper class the factory makes, and the static casts
    // further down rely on that.
    auto* modelWrapper = dynamic_cast<hxCModelQF*>(model.get());
    ASSERT_NE(modelWrapper, nullptr);
    ASSERT_TRUE(modelWrapper->engineModelGet());
    EXPECT_STREQ(modelWrapper->engineModelGet()->GetClassName(), "TProxyModel");
    // Asking for the model must not have loaded its container as a side effect.
    EXPECT_EQ(container->GetLoadState(), kAssetNotLoaded);

    const std::shared_ptr<hxIModelInstance> instance = factory.modelInstanceCreate(model);
    auto* instanceWrapper = dynamic_cast<hxCModelInstanceQF*>(instance.get());
    ASSERT_NE(instanceWrapper, nullptr);
    ASSERT_TRUE(instanceWrapper->engineInstanceGet());
    EXPECT_STREQ(instanceWrapper->engineInstanceGet()->GetModelName().c_str(), "m.y3d<box>");

    const std::shared_ptr<hxI3DSprite> sprite = factory.sprite3DCreate(instance, 200, 100, 2);
    const auto engineSprite = EngineSprite(sprite);
    ASSERT_TRUE(engineSprite);
    EXPECT_EQ(engineSprite->GetLayer(), 2);
    ASSERT_EQ(engineSprite->GetModelInstances().GetSize(), 1u);
    // Equal pointers show that the sprite draws the instance the wrapper holds and not a copy, so
    // later changes through the instance wrapper reach it.
    EXPECT_EQ(engineSprite->GetModelInstances().GetFirst(), instanceWrapper->engineInstanceGet());
    sprite->posSet(hxV3d(3, 4, 5));
    // posSet puts x, y and z in row 2 of the sprite's matrix, so (3, 4, 5) reads back there. A
    // model instance's transform keeps its translation in row 3 instead.
    EXPECT_EQ(engineSprite->GetSpec().matrix.m[2][0], 3.0f);
    EXPECT_EQ(engineSprite->GetSpec().matrix.m[2][1], 4.0f);
    EXPECT_EQ(engineSprite->GetSpec().matrix.m[2][2], 5.0f);

    // A name that is no model gives wrappers over nothing, not a failure.
    const auto none = factory.modelCreate("plain", false);
    ASSERT_TRUE(none);
    EXPECT_FALSE(static_cast<hxCModelQF&>(*none).engineModelGet());
    const auto bare = factory.modelInstanceCreate(nullptr);
    ASSERT_TRUE(bare);
    // Unlike the unknown model name, a null model still gives a real engine instance, just one
    // with no meshes.
    EXPECT_TRUE(static_cast<hxCModelInstanceQF&>(*bare).engineInstanceGet()->GetMeshDataList().IsEmpty());
    const auto empty = factory.sprite3DCreate(nullptr, 1, 2, 3);
    ASSERT_TRUE(EngineSprite(empty));
    EXPECT_TRUE(EngineSprite(empty)->GetModelInstances().IsEmpty());
    EXPECT_FALSE(log.Contains("cannot make")) << log.Text();
}

TEST_F(ModelWrapperTest, TransformMatrixMovesTheInstanceAndOutlivesItsOtherHolders) {
    std::shared_ptr<hxIModelInstance> instance = factory.modelInstanceCreate(nullptr);
    // Held weakly so that the test itself does not keep the instance alive; otherwise the expired
    // check below would prove nothing.
    std::weak_ptr<TModelInstance> engine = static_cast<hxCModelInstanceQF&>(*instance).engineInstanceGet();
    const std::shared_ptr<hxIMat4> matrix = instance->transformGet();
    matrix->translationSet(hxV3d(1, 2, 3));
    EXPECT_EQ(engine.lock()->GetTransform().m[3][0], 1.0f);
    EXPECT_EQ(engine.lock()->GetTransform().m[3][2], 3.0f);

    // Every other holder gone: the matrix still writes into a live instance.
    instance.reset();
    // The matrix is now the one holder left in this test. It has to own a share of the instance,
    // or its setters would write into freed memory.
    ASSERT_FALSE(engine.expired());
    matrix->translationSet(hxV3d(1, 2, 3));
    matrix->yRotationSet(0.5f);
    matrix->identitySet();
    // After the half-radian turn this element would be about 0.88, so 1 shows that identitySet
    // replaced the rotation.
    EXPECT_EQ(engine.lock()->GetTransform().m[0][0], 1.0f);
}

TEST_F(ModelWrapperTest, DrawSetsUpTheCameraAndClearsDepthWithNothingVisible) {
    const auto sprite = factory.sprite3DCreate(factory.modelInstanceCreate(nullptr), 0, 0, 0);
    // Drawn in a 2D block and in a 3D block.
    for (bool in2d : {true, false}) {
        SCOPED_TRACE(in2d);
        ASSERT_TRUE(renderer->BeginDraw());
        if (in2d) {
            ASSERT_TRUE(renderer->Begin2d());
        } else {
            ASSERT_TRUE(renderer->Begin3d());
        }
        // Dropping the calls recorded so far keeps a clear made by BeginDraw or the block's begin
        // from being taken for the sprite's own.
        device->ClearCalls();
        sprite->draw();
        // Whatever block the draw enters for itself, the caller's block must be the current one
        // again afterwards.
        EXPECT_EQ(renderer->IsIn2d(), in2d);
        EXPECT_EQ(renderer->IsIn3d(), !in2d);
        // Taken while the block is still open, before the end calls can change it.
        const TMat4 view = renderer->GetView();
        if (in2d)
            renderer->End2d();
        else
            renderer->End3d();
        renderer->EndDraw();

        bool depthCleared = false;
        // The first argument of a recorded Clear is a bit mask, so a clear of depth together with
        // other buffers counts too.
        for (const auto& call : device->Calls())
            if (call.name == "Clear" && !call.args.empty() && (call.args[0] & port::gfx::clear::kZBuffer))
                depthCleared = true;
        EXPECT_TRUE(depthCleared);
        // An instance without meshes makes no draw call, yet the depth clear and the ambient
        // colour must still be there.
        EXPECT_EQ(Draws(), 0u);
        EXPECT_FLOAT_EQ(renderer->GetAmbientColor().r, 0.1f);
        EXPECT_FLOAT_EQ(renderer->GetAmbientColor().a, 1.0f);
        // Inside a 3D block the camera stays set after the draw (a sprite that
        // enters its own 3D block starts from the identity view).
        if (!in2d) {
            const TMat4 expected = TMat4::LookAt(TVec3(1, 0, 0), TVec3(0, 1, 0), TVec3(0, 1, 0));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_FLOAT_EQ(view.m[r][c], expected.m[r][c]);
        }
    }
}

} // namespace

namespace {

class ModelWrapperPixelTest : public ZB50::testing::GlRendererTest {};

// The depth clear is to the far plane: a quad half way in, depth-tested after
// the draw, shows although the depth buffer held the nearest value before.
TEST_F(ModelWrapperPixelTest, DrawClearsDepthToTheFarPlane) {
    hxCQuintfoldEngineFactory factory;
    const auto sprite = factory.sprite3DCreate(factory.modelInstanceCreate(nullptr), 0, 0, 0);
    BeginFrame(0xFF000000);
    device_->Clear(port::gfx::clear::kZBuffer, 0, 0.0f, 0);
    ASSERT_TRUE(renderer->Begin3d());
    sprite->draw();

    // The sprite's draw leaves its camera set inside a 3D block. With all three matrices back at
    // identity, the quad's corners at -1 and 1 span the whole target.
    renderer->SetViewMatrix(TMat4());
    renderer->SetProjectionMatrix(TMat4());
    renderer->SetWorldMatrix(TMat4());
    auto effect = std::make_shared<TEffect>();
    effect->SetBlendMode(kBlendNone);
    effect->SetDepthTest(true);
    renderer->SetEffect(effect);
    TVertexColored quad[4];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = TVertexColored{};
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = 0.5f;
        quad[i].color = 0xFFFF0000u;
    }
    renderer->DrawVertices(kPrimTriangleFan, TVertexSet(kVertexColored, quad, 4));
    renderer->End3d();
    renderer->EndDraw();

    const port::gfx::Image image = ReadBack();
    // The quad is opaque red, 0xFFFF0000, on a frame begun with black, so a high value at bit 16
    // means it was drawn. Had the depth test rejected it, the centre would hold no red.
    EXPECT_GT(ZB50::testing::Channel(At(image, kW / 2, kH / 2), 16), 200);
}

} // namespace
