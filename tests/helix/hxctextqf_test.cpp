/*
 * Exercises the framework's text and image wrappers over live engine windows. A change made
 * through a wrapper is read back from the engine object, so the tests show that the wrapper keeps
 * no copy of its own. The wrappers do not own the window: once it is deleted, they answer like
 * wrappers made over null.
 */
#include "engine/graphics/image.h"
#include "engine/ui/text.h"
#include "engine/ui/windowstyle.h"
#include "helix/hxcimageqf.h"
#include "helix/hxctextqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxitexture.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

class TextWrapperTest : public uitest::UiFixture {
protected:
    // Builds the style by hand as a layout would give it. The text joins the root first and is
    // initialised afterwards, from a style that lives only for this call.
    TText* AddText(const char* name, int w, int h, const char* label) {
        auto map = std::make_shared<TStyleMap>();
        map->Set("name", TStyleValue::String(name));
        map->Set("w", TStyleValue::Number(w));
        map->Set("h", TStyleValue::Number(h));
        map->Set("label", TStyleValue::String(label));
        auto* text = static_cast<TText*>(TText::Create());
        root->AddChild(text, true);
        TWindowStyle style(map);
        text->Init(&style);
        return text;
    }
};

TEST_F(TextWrapperTest, KindCastsGiveAWrapperOnlyOverTheirOwnKind) {
    TText* text = AddText("label", 200, 40, "hello");
    auto* image = new TImage(true);
    image->SetName("picture");
    root->AddChild(image, true);

    hxCWindowQF ofText(text), ofImage(image);
    // The casts hand back a wrapper object even when the kind does not match, so callers test
    // implGet() and not the returned pointer.
    EXPECT_EQ(ofText.hxTextFromWindow()->implGet(), text);
    EXPECT_EQ(ofImage.hxTextFromWindow()->implGet(), nullptr);
    EXPECT_EQ(ofImage.hxImageFromWindow()->implGet(), image);
    EXPECT_EQ(ofText.hxImageFromWindow()->implGet(), nullptr);
    EXPECT_EQ(ofImage.hxImageFromWindow()->engineWindowGet(), image);
}

TEST_F(TextWrapperTest, LabelLinesColourAndFlagsReachTheEngineText) {
    TText* text = AddText("label", 60, 200, "alpha bravo charlie");
    // At a width of 60 the three words wrap to three lines; the single word set below needs just
    // one.
    hxCTextQF wrapper(text);
    EXPECT_EQ(wrapper.textGet(), hxStr("alpha bravo charlie"));
    EXPECT_EQ(wrapper.lineCountGet(), 3u);

    wrapper.textSet("one");
    EXPECT_EQ(wrapper.lineCountGet(), 1u);
    EXPECT_STREQ(text->GetLabel().c_str(), "one");
    EXPECT_GT(wrapper.renderedTextBoundsGet().right, wrapper.renderedTextBoundsGet().left);

    wrapper.colourSet(hxCColour(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(text->GetGraphic()->GetColor().g, 0.0f);

    // Clears one bit and writes the others back unchanged, since flagsSet takes the whole flag
    // word.
    wrapper.flagsSet(wrapper.flagsGet() & ~kWindowVisible);
    EXPECT_EQ(text->GetFlags() & kWindowVisible, 0u);

    wrapper.sizeSet(80, 30);
    wrapper.posSet(5, 6);
    EXPECT_EQ(wrapper.widthGet(), 80);
    EXPECT_EQ(wrapper.heightGet(), 30);
    EXPECT_EQ(wrapper.posGet().x, 5);
    EXPECT_EQ(wrapper.parentGet()->implGet(), root);

    wrapper.orphan();
    EXPECT_EQ(text->GetParent(), nullptr);
    wrapper.orphan(); // no parent: nothing
    // Once orphaned, the text has no parent to free it, so the test does.
    delete text;
}

TEST_F(TextWrapperTest, ATextWithoutAGraphicHasNoLines) {
    // Created but not initialised: without Init the text has no graphic, and counting lines must
    // cope with that.
    auto* text = static_cast<TText*>(TText::Create());
    root->AddChild(text, true);
    ASSERT_EQ(text->GetGraphic(), nullptr);
    EXPECT_EQ(hxCTextQF(text).lineCountGet(), 0u);
}

TEST_F(TextWrapperTest, WrappersOverNothingOrADeadWindowAnswerEmpty) {
    TText* text = AddText("gone", 100, 40, "bye");
    hxCTextQF dead(text);
    // The wrapper is made before the delete, so it has to notice by itself that its window has
    // gone.
    delete text;
    hxCTextQF none(nullptr);
    hxCImageQF noImage(nullptr);
    for (hxCTextQF* wrapper : {&dead, &none}) {
        EXPECT_EQ(wrapper->implGet(), nullptr);
        EXPECT_EQ(wrapper->lineCountGet(), 0u);
        EXPECT_TRUE(wrapper->textGet().IsEmpty());
        EXPECT_EQ(wrapper->flagsGet(), 0u);
        EXPECT_EQ(wrapper->widthGet(), 0);
        EXPECT_EQ(wrapper->childGet("x")->implGet(), nullptr);
        // The calls that change something must pass without a window; reading the name afterwards
        // shows that nothing was stored in the wrapper either.
        wrapper->textSet("x");
        wrapper->draw();
        wrapper->orphan();
        wrapper->nameSet("x");
        EXPECT_TRUE(wrapper->nameGet().IsEmpty());
    }
    noImage.draw();
    noImage.alphaSet(0.5f);
    EXPECT_EQ(noImage.textureGet()->engineTextureGet(), nullptr);
    // The interface's own identity, not the engine window's.
    EXPECT_EQ(none.classNameGet(), hxStr("hxIWindowBase"));
}

} // namespace
