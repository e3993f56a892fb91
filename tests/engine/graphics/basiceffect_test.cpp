/*
 * Passes T2dEffect settings through an Effect message and checks what arrives. The tests write
 * small PNG files, fill a message with SaveToMessage or by hand, and read it with LoadFromMessage.
 * The first argument of that call is the model's base name, whose folder is where the search for
 * the texture starts.
 */
#include "engine/core/effect.pb.h"
#include "engine/graphics/basiceffect.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

using ZbProtoBuf::BasicEffect;
using ZbProtoBuf::Effect;

class BasicEffectMessageTest : public testing::TextureFiles<testing::RecordingRendererTest> {};

TEST_F(BasicEffectMessageTest, SaveThenLoadKeepsFilterAddressingAndTexture) {
    WritePng("models/skin.png", 2, 2, false);
    T2dEffect saved;
    saved.SetTextureFilter(kFilterLinear);
    saved.SetAddressMode(kAddressWrap, kAddressWrap);
    saved.SetTexture(TTexture::Get("models/skin.png"));
    Effect message;
    saved.SaveToMessage(message);
    EXPECT_TRUE(message.has_effect2d()) << "marks the class";
    EXPECT_EQ(message.basic_effect().texture_filter(), BasicEffect::FILTER_LINEAR);
    EXPECT_EQ(message.basic_effect().address_u(), BasicEffect::ADDRESS_WRAP);
    EXPECT_EQ(message.basic_effect().texture_name(), "models/skin.png");
    EXPECT_TRUE(message.has_abstract_effect());

    T2dEffect loaded;
    // Starts with settings that differ from the saved ones, so the matches below can only come
    // from the message.
    loaded.SetAddressMode(kAddressMirror, kAddressClamp);
    loaded.SetTextureFilter(kFilterPoint);
    // The saved name is tried beside "other/dog" first, then found on its own.
    loaded.LoadFromMessage("other/dog", message);
    EXPECT_EQ(loaded.GetTextureFilter(), kFilterLinear);
    EXPECT_EQ(loaded.GetAddressU(), kAddressWrap);
    EXPECT_EQ(loaded.GetAddressV(), kAddressWrap);
    EXPECT_EQ(GetTextureName(loaded.GetTexture()), "models/skin.png");

    // Values the message does not name load as unset.
    Effect odd;
    odd.mutable_basic_effect()->set_address_v(BasicEffect::ADDRESS_MIRROR);
    loaded.LoadFromMessage("other/dog", odd);
    // The filter was kFilterLinear from the load before; -1 shows that a missing field clears the
    // old value and does not keep it.
    EXPECT_EQ(loaded.GetTextureFilter(), -1);
    EXPECT_EQ(loaded.GetAddressU(), -1);
    EXPECT_EQ(loaded.GetAddressV(), kAddressMirror);
    EXPECT_EQ(GetTextureName(loaded.GetTexture()), "models/skin.png") << "no name: the texture stays";
}

TEST_F(BasicEffectMessageTest, TextureIsLookedForBesideTheModelFirst) {
    WritePng("models/skin.png", 2, 2, false);
    WritePng("skin.png", 2, 2, false);
    WritePng("alone.png", 2, 2, false);
    // Without a folder the name is tried after a lone "/": give that name a texture.
    const TTexturePtr rooted = TTexture::Create(2, 2, false, kBlankPlain);
    ASSERT_TRUE(rooted);
    // Now three textures could answer to "skin.png": one in models, one without a folder and this
    // one, so the result shows which path was tried first.
    manager->Add("/skin.png", rooted, false);

    struct Case {
        const char* baseName;
        const char* textureName;
        const char* loaded; // expected texture name, or null for none
    };
    // With base "models/dog" the file in models wins over the plain "skin.png". With
    // "deep/models/dog" there is no deep/models/skin.png, so the plain name is used.
    const Case cases[] = {
        {"models/dog", "skin.png", "models/skin.png"},
        {"models/dog", "alone.png", "alone.png"},
        {"deep/models/dog", "skin.png", "skin.png"},
        {"models/dog", "missing.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textureName);
        Effect message;
        message.mutable_effect2d();
        message.mutable_basic_effect()->set_texture_name(c.textureName);
        // A new effect for each case, so that a texture from the case before cannot pass for a
        // result or hide a failed search.
        T2dEffect effect;
        effect.LoadFromMessage(c.baseName, message);
        if (c.loaded) {
            EXPECT_EQ(GetTextureName(effect.GetTexture()), c.loaded);
        } else {
            EXPECT_FALSE(effect.GetTexture());
        }
    }

    Effect message;
    message.mutable_basic_effect()->set_texture_name("skin.png");
    T2dEffect noFolder;
    noFolder.LoadFromMessage("dog", message);
    // Compares the pointer itself, which tells this texture from the one loaded from the file
    // "skin.png".
    EXPECT_EQ(noFolder.GetTexture(), rooted);
}

} // namespace
} // namespace ZB50
