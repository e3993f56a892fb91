/*
 * Asks the engine factory for textures, sprites, windows and files and looks at the engine object
 * inside each product. Texture tests use the recording renderer and pictures they write
 * themselves; window tests use the UI fixture's root window and manager. Ownership is the main
 * subject: textures loaded by one name share an engine texture, and a window that no parent or
 * modal stack has taken is queued for destruction when its last product goes. Missing names and
 * null textures still give usable products.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/ui/text.h"
#include "helix/hxcquintfoldenginefactory.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxifile.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindow.h"
#include "tests/support/texturefixture.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::testing;

namespace {

class FactoryTextureTest : public TextureFiles<RecordingRendererTest> {
protected:
    hxIEngineFactory& factory = *hxEngineFactoryGet();
};

class FactoryWindowTest : public uitest::UiFixture {
protected:
    hxIEngineFactory& factory = *hxEngineFactoryGet();
};

} // namespace

TEST_F(FactoryTextureTest, ACarrierSpriteIsLayerZeroOnABlankTwoByTwoTexture) {
    std::shared_ptr<hxISprite> sprite = factory.spriteCreate();
    ASSERT_TRUE(sprite);
    std::shared_ptr<TSprite> engine = sprite->engineSpriteGet();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->GetLayer(), 0);
    ASSERT_TRUE(engine->GetTexture());
    EXPECT_EQ(engine->GetTexture()->GetWidth(), 2);
    EXPECT_EQ(engine->GetTexture()->GetHeight(), 2);
    // implGet is untyped, so the address seen through the interface has to be the one the concrete
    // wrapper gives, or a caller's cast would go wrong.
    EXPECT_EQ(sprite->implGet(), static_cast<void*>(static_cast<hxCSpriteQF*>(sprite.get())->implGet()));
}

TEST_F(FactoryTextureTest, LoadsOfOneNameShareTheEngineTexture) {
    // The sides differ so that a swap of width and height would show.
    WritePng("pic.png", 16, 8, true);
    std::shared_ptr<hxITexture> first = factory.textureLoad("pic.png");
    std::shared_ptr<hxITexture> second = factory.textureLoad("pic.png");
    ASSERT_TRUE(first && second);
    // Each load makes a wrapper of its own; only the engine texture beneath is shared.
    EXPECT_NE(first, second);
    ASSERT_TRUE(first->engineTextureGet());
    EXPECT_EQ(first->engineTextureGet(), second->engineTextureGet());
    EXPECT_EQ(first->widthGet(), 16);
    EXPECT_EQ(first->heightGet(), 8);

    std::shared_ptr<hxISprite> sprite = factory.spriteFromTextureCreate(first, 3);
    EXPECT_EQ(sprite->engineSpriteGet()->GetLayer(), 3);
    EXPECT_EQ(sprite->engineSpriteGet()->GetTexture(), first->engineTextureGet());
}

TEST_F(FactoryTextureTest, AMissingTextureIsEmptyAndStillMakesASprite) {
    std::shared_ptr<hxITexture> missing = factory.textureLoad("nowhere.png");
    // The product itself is never null here, so callers can ask for its size and get 0.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->widthGet(), 0);
    EXPECT_EQ(missing->heightGet(), 0);
    std::shared_ptr<hxISprite> sprite = factory.spriteFromTextureCreate(missing, 1);
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->engineSpriteGet());
    // No texture at all is the same.
    EXPECT_TRUE(factory.spriteFromTextureCreate(nullptr, 1));
}

TEST_F(FactoryTextureTest, BlankTexturesAndAnimatedProducts) {
    std::shared_ptr<hxITexture> blank = factory.textureCreate(32, 16);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->widthGet(), 32);
    EXPECT_EQ(blank->heightGet(), 16);
    EXPECT_TRUE(blank->engineTextureGet()->HasAlpha());

    std::shared_ptr<hxIAnimatedSprite> animated = factory.animatedSpriteCreate(2);
    ASSERT_TRUE(animated);
    ASSERT_TRUE(animated->engineSpriteGet());
    EXPECT_EQ(animated->engineSpriteGet()->GetLayer(), 2);
    std::shared_ptr<hxIAnimatedTexture> frames = factory.animatedTextureCreate("none.xml");
    ASSERT_TRUE(frames);
    // An unknown animation file gives a wrapper without an engine texture, so this pointer needs a
    // check before use.
    EXPECT_FALSE(frames->engineTextureGet());
}

TEST_F(FactoryWindowTest, ATextIsLaidOutToItsSizeAndInNoTree) {
    const hxStr label = "Hello";
    hxCColour red;
    red.r = 1.0f;
    red.a = 1.0f;
    hxTextDesc desc;
    // The description stores just a pointer, so the label must live until textCreate has been
    // called; the same goes for the colour below.
    desc.label = &label;
    desc.width = 600;
    desc.height = 20;
    desc.font = "fonts/arial.mvec";
    desc.size = 18;
    std::shared_ptr<hxIText> text = factory.textCreate(desc);
    ASSERT_TRUE(text);
    auto* engine = static_cast<TText*>(text->engineWindowGet());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(text->implGet(), engine);
    EXPECT_EQ(text->widthGet(), 600);
    EXPECT_EQ(text->heightGet(), 20);
    // A new text has no parent. Until the caller adds it to one, its life hangs on the product.
    EXPECT_EQ(engine->GetParent(), nullptr);
    EXPECT_EQ(text->textGet(), label);

    desc.colour = &red;
    desc.width = 0;
    std::shared_ptr<hxIText> empty = factory.textCreate(desc);
    ASSERT_TRUE(empty);
    // With a width of 0 the text product and its window still exist, but no graphic is made, so
    // code that uses GetGraphic has to expect null.
    EXPECT_EQ(static_cast<TText*>(empty->engineWindowGet())->GetGraphic(), nullptr);
}

TEST_F(FactoryWindowTest, APlainWindowProductIsAViewOfTheNewWindow) {
    std::shared_ptr<hxIWindow> window = factory.windowCreate();
    ASSERT_TRUE(window);
    ASSERT_NE(window->implGet(), nullptr);
    // The product is a separate wrapper object, and implGet leads to the engine window and not to
    // the wrapper.
    EXPECT_NE(window->implGet(), static_cast<void*>(static_cast<hxCWindowQF*>(window.get())));
    EXPECT_EQ(window->implGet(), window->engineWindowGet());
    // Adding the window to root hands it over, which is why dropping the product below must not
    // queue it.
    root->AddChild(window->engineWindowGet(), true);
    TWindow* engine = window->engineWindowGet();
    window.reset();
    // Adopted: it belongs to its parent now.
    EXPECT_FALSE(manager.IsPendingDestroy(engine));
    EXPECT_EQ(engine->GetParent(), root);
}

TEST_F(FactoryWindowTest, AnUnclaimedWindowIsQueuedForDestructionWithItsLastProduct) {
    bool textFreed = false, imageFreed = false, modalFreed = false;
    {
        hxTextDesc desc;
        desc.width = 100;
        desc.height = 20;
        std::shared_ptr<hxIText> text = factory.textCreate(desc);
        std::shared_ptr<hxIImage> image = factory.imageCreate();
        std::shared_ptr<hxIModalWindow> modal = factory.modalWindowCreate();
        std::shared_ptr<hxIWindow> plain = factory.windowCreate();
        std::shared_ptr<hxIModalWindow> pushed = factory.modalWindowCreate();
        ASSERT_TRUE(text && image && modal && plain && pushed);
        // This window is held by the modal stack, so it must survive the loss of its product while
        // the unclaimed ones do not.
        manager.PushModal(static_cast<TModalWindow*>(pushed->engineWindowGet()));
        // A window's alive token expires with it, so a weak pointer to the token tells whether the
        // window was freed without touching its memory.
        std::weak_ptr<const void> textAlive = text->engineWindowGet()->GetAliveToken();
        std::weak_ptr<const void> imageAlive = image->engineWindowGet()->GetAliveToken();
        std::weak_ptr<const void> modalAlive = modal->engineWindowGet()->GetAliveToken();
        // Fetched now because the product that could give it is dropped before the checks.
        TWindow* pushedWindow = pushed->engineWindowGet();
        text.reset();
        image.reset();
        modal.reset();
        plain.reset();
        pushed.reset();
        EXPECT_FALSE(manager.IsPendingDestroy(pushedWindow));
        EXPECT_EQ(manager.GetTopModal(), pushedWindow);
        // Dropping a product only queues its window. The windows are freed here, so the tokens
        // must be read after this call.
        manager.DestroyPendingWindows();
        textFreed = textAlive.expired();
        imageFreed = imageAlive.expired();
        modalFreed = modalAlive.expired();
    }
    EXPECT_TRUE(textFreed);
    EXPECT_TRUE(imageFreed);
    EXPECT_TRUE(modalFreed);
}

TEST_F(FactoryWindowTest, FilesArePlainProducts) {
    std::shared_ptr<hxIFile> file = factory.fileCreate();
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->open("::no such file", 0));
    // The getter hands out the same factory object again, not a new one.
    EXPECT_EQ(hxEngineFactoryGet(), &factory);
}
