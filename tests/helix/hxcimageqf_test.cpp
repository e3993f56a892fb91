/*
 * Checks the image wrapper against a real engine image under the test root: setting a texture
 * resizes the window, alpha decides its opaque flag, and order changes move it among its siblings.
 */
#include "engine/graphics/image.h"
#include "helix/hxcimageqf.h"
#include "helix/hxctextureqf.h"
#include "tests/engine/graphics/spritetestkit.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

class ImageWrapperTest : public uitest::UiFixture {
protected:
    TImage* AddImage(const char* name) {
        auto* image = new TImage(true);
        image->SetName(name);
        root->AddChild(image, true);
        return image;
    }
};

TEST_F(ImageWrapperTest, ATextureSizesTheWindowByItsScaleAndComesBackShared) {
    TImage* image = AddImage("picture");
    hxCImageQF wrapper(image);
    auto texture = std::make_shared<hxCTextureQF>(spritetest::MakeTexture("big", 256, 128));
    // The window takes the texture's size times the scale: 256 x 128 at 0.5 gives 128 x 64. The
    // texture read back below still reports its own width of 256.
    wrapper.textureSet(texture, 0.5f);
    EXPECT_EQ(image->GetWidth(), 128);
    EXPECT_EQ(image->GetHeight(), 64);

    std::shared_ptr<hxITexture> back = wrapper.textureGet();
    EXPECT_EQ(back->engineTextureGet(), texture->engineTextureGet());
    EXPECT_EQ(back->widthGet(), 256);
    EXPECT_EQ(back->nameGet(), hxStr("big"));

    // Alpha 1 of a texture without alpha makes the window opaque.
    static_cast<spritetest::RecordingTexture*>(texture->engineTextureGet().get())->alpha = false;
    // Half alpha first shows the flag cleared, so its later presence comes from setting alpha to
    // 1.
    wrapper.alphaSet(0.5f);
    EXPECT_EQ(image->GetFlags() & kWindowOpaque, 0u);
    wrapper.alphaSet(1.0f);
    EXPECT_NE(image->GetFlags() & kWindowOpaque, 0u);
}

TEST_F(ImageWrapperTest, OrderModesMoveTheImageInItsParentsList) {
    TImage* a = AddImage("a");
    TImage* b = AddImage("b");
    // The image added last stands at the front. Asserted, because otherwise moving a there would
    // prove nothing.
    ASSERT_EQ(root->GetChildren().front(), b);
    hxCImageQF(a).zOrderChange(kOrderToFront);
    EXPECT_EQ(root->GetChildren().front(), a);
    hxCImageQF(a).zOrderChange(kOrderToBack);
    EXPECT_EQ(root->GetChildren().back(), a);
}

} // namespace
