/*
 * Checks a camera made by name and cameras rebuilt from a protobuf message. The first test looks
 * at a fresh camera's load state, name, transform and class ids; the second sends a transform
 * through SaveToMessage and BuildCameraFromMessage and expects it back value for value.
 */
#include "engine/core/camera.h"
#include "engine/platform/assetmanager.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

void ExpectSameMatrix(const TMat4& a, const TMat4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.m[r][c], b.m[r][c]) << r << "," << c;
}

TEST(CameraTest, MadeLoadedWithTheIdentity) {
    auto camera = CreateCamera("Main");
    EXPECT_EQ(camera->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(camera->Process());
    EXPECT_EQ(camera->GetName(), TString("Main"));
    ExpectSameMatrix(camera->GetTransform(), TMat4());
    EXPECT_STREQ(camera->GetClassName(), "TCameraImpl");
    EXPECT_TRUE(camera->IsKindOf(TCameraImpl::GetClassId()));
    EXPECT_TRUE(camera->IsKindOf(TCamera::GetClassId()));
    EXPECT_TRUE(camera->IsAsset(TAsset::TypeId()));
    EXPECT_FALSE(camera->IsKindOf(MakeClassId(&ExpectSameMatrix)));
}

TEST(CameraTest, BuildAndSave) {
    TAssetManager manager;
    ZbProtoBuf::Camera noTransform;
    noTransform.set_name("Side");
    auto zero = BuildCameraFromMessage("models/dog", noTransform);
    ASSERT_TRUE(zero);
    // A message without a transform gives sixteen zeros, not the TMat4() that CreateCamera starts
    // with.
    ExpectSameMatrix(zero->GetTransform(), TMat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(manager.Find("models/dog<Side>")) << "cameras are found through their file only";

    auto camera = CreateCamera("Top");
    const TMat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -0.0f);
    camera->SetTransform(m);
    ZbProtoBuf::Camera saved;
    camera->SaveToMessage(saved);
    EXPECT_TRUE(saved.IsInitialized());
    auto again = BuildCameraFromMessage("x", saved);
    EXPECT_EQ(again->GetName(), TString("Top"));
    ExpectSameMatrix(again->GetTransform(), m);
    // EXPECT_EQ takes -0.0f and 0.0f as equal, so the sign of the last element needs a check of
    // its own.
    EXPECT_TRUE(std::signbit(again->GetTransform().m[3][3]));
}

} // namespace
} // namespace ZB50
