/*
 * Checks how effects are built from protobuf messages and written back to them. A message holds
 * one optional part per effect class, and CreateEffectFromMessage picks the class from the parts
 * present, fills in the states and follows next_pass to build the chain. SaveToMessage goes the
 * other way, and the round-trip test joins the two to show which states survive and which are
 * dropped. The remaining tests cover modes the schema cannot express, the nested 3D part of an
 * inking message and texture names that are refused. Log checks compare only the text added since
 * a remembered length, because the log keeps growing during a test.
 */
#include "engine/core/3deffect.h"
#include "engine/core/effect.pb.h"
#include "engine/core/effectmessage.h"
#include "engine/core/inkingeffect.h"
#include "engine/core/toonshadingeffect.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/basiceffect.h"
#include "engine/platform/filesystem.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>
#include <string>

namespace ZB50 {
namespace {

using ZbProtoBuf::Effect;

constexpr char kUnsubclassedLine[] =
    "An un-subclassed TBasicEffect was found in the y3d file.  TBasicEffects cannot be instantiated.";

// Model files under "models/", with their textures beside them.
class EffectMessageTest : public testing::TextureFiles<testing::RecordingRendererTest> {
protected:
    void SetUp() override {
        TextureFiles::SetUp();
        WritePng("models/skin.png", 2, 2, false);
        WritePng("models/ramp.png", 2, 2, false);
        WritePng("models/base.png", 2, 2, false);
    }
    static TString NameOf(const TTextureRef& texture) { return GetTextureName(texture); }
};

// Several messages carry parts of more than one class. Inking and toon each win over a 3D part,
// and 3D wins over a basic part. A basic part wins over an abstract one even though it then yields
// no effect, only a log line.
TEST_F(EffectMessageTest, MostDerivedPartNamesTheClass) {
    Effect inkingAnd3d;
    inkingAnd3d.mutable_inking_effect()->set_line_width(2.5f);
    inkingAnd3d.mutable_effect3d()->set_shade_mode(ZbProtoBuf::Effect3d::SHADE_FLAT);
    Effect toon;
    toon.mutable_toon_shading_effect()->set_use_ambient_color(true);
    toon.mutable_effect3d(); // a lower part does not change the class
    Effect lit;
    lit.mutable_effect3d();
    lit.mutable_basic_effect();
    Effect flat;
    flat.mutable_effect2d();
    Effect basic;
    basic.mutable_basic_effect();
    basic.mutable_abstract_effect();
    Effect plain;
    plain.mutable_abstract_effect()->set_blend_mode(ZbProtoBuf::AbstractEffect::BLEND_ADDITIVE);
    // The nested message would make a TEffect by itself, but a next pass does not give the outer
    // message a class, so the result is null.
    Effect nextOnly;
    nextOnly.mutable_next_pass()->mutable_abstract_effect();
    const Effect empty;

    struct Case {
        const char* name;
        // Only a reference is kept, so the messages must be named locals that outlive the table,
        // not temporaries.
        const Effect& message;
        const char* className; // null: no effect
        const char* logLine;   // null: nothing logged
    };
    const Case cases[] = {
        {"inking and 3D", inkingAnd3d, "TInkingEffect", nullptr},
        {"toon", toon, "TToonShadingEffect", nullptr},
        {"3D", lit, "T3dEffect", nullptr},
        {"2D", flat, "T2dEffect", nullptr},
        {"basic alone", basic, nullptr, kUnsubclassedLine},
        {"abstract alone", plain, "TEffect", nullptr},
        {"next pass alone", nextOnly, nullptr, nullptr},
        {"no part", empty, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembering the text so far lets each case look only at its own lines, so the basic
        // case's message cannot disturb the rows after it.
        const std::string before = LogText();
        const TEffectRef effect = CreateEffectFromMessage("models/dog", c.message);
        if (c.className) {
            ASSERT_TRUE(effect);
            EXPECT_STREQ(effect->GetClassName(), c.className);
        } else {
            EXPECT_FALSE(effect);
        }
        const std::string added = LogText().substr(before.size());
        if (c.logLine) {
            // The added newline makes the match reach the end of the logged line, so extra words
            // after the sentence would fail.
            EXPECT_NE(added.find(std::string(c.logLine) + "\n"), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "");
        }
    }

    // The inking effect reads its own part and the 3D part beside it.
    auto inking = std::dynamic_pointer_cast<TInkingEffect>(CreateEffectFromMessage("m", inkingAnd3d));
    ASSERT_TRUE(inking);
    // 2.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(inking->GetLineWidth(), 2.5f);
    EXPECT_EQ(inking->GetShadeMode(), kShadeFlat);
    EXPECT_EQ(CreateEffectFromMessage("m", plain)->GetBlendMode(), kBlendAdditive);
}

TEST_F(EffectMessageTest, ChainIsBuiltInOrder) {
    Effect message;
    message.mutable_abstract_effect()->set_cull_mode(ZbProtoBuf::AbstractEffect::CULL_NONE);
    // The reference points into the message that owns it. Filling second and third therefore
    // extends the same nested message, and no copy has to be put back.
    Effect& second = *message.mutable_next_pass();
    second.mutable_toon_shading_effect();
    Effect& third = *second.mutable_next_pass();
    third.mutable_inking_effect()->set_line_width(4);

    const TEffectRef first = CreateEffectFromMessage("models/dog", message);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->GetClassName(), "TEffect");
    EXPECT_EQ(first->GetCullMode(), kCullNone);
    const TEffectRef toon = first->GetNextPass();
    ASSERT_TRUE(toon);
    EXPECT_STREQ(toon->GetClassName(), "TToonShadingEffect");
    const TEffectRef ink = toon->GetNextPass();
    ASSERT_TRUE(ink);
    EXPECT_STREQ(ink->GetClassName(), "TInkingEffect");
    EXPECT_EQ(std::static_pointer_cast<TInkingEffect>(ink)->GetLineWidth(), 4.0f);
    EXPECT_FALSE(ink->GetNextPass());

    // A next_pass that yields nothing empties the next pass; no next_pass keeps it.
    Effect emptyNext;
    // Both reload messages carry an abstract part, so the only difference between them is whether
    // next_pass is present.
    emptyNext.mutable_abstract_effect();
    emptyNext.mutable_next_pass();
    // Loads into an existing effect instead of creating one, which is the case where an old next
    // pass can be kept or dropped.
    first->LoadFromMessage("models/dog", emptyNext);
    EXPECT_FALSE(first->GetNextPass());
    // The load above removed the link, so it is set again for the second half. The local toon
    // reference has kept that effect alive meanwhile.
    first->SetNextPass(toon);
    Effect noNext;
    noNext.mutable_abstract_effect();
    first->LoadFromMessage("models/dog", noNext);
    EXPECT_EQ(first->GetNextPass(), toon);
}

// Each colour slot gets a different value, so a save or load that swapped two of them would fail
// the equality check.
TMaterial SomeMaterial() {
    TMaterial m;
    m.diffuse = TColor(1, 0, 0, 1);
    m.ambient = TColor(0, 1, 0, 1);
    m.specular = TColor(0, 0, 1, 1);
    m.emissive = TColor(1, 1, 1, 0);
    m.power = 12.5f;
    return m;
}

// States every effect stores, set away from the defaults, plus the ones
// that are never stored.
void SetCommonStates(TEffect& e) {
    e.SetBlendMode(kBlendAdditive);
    e.SetCullMode(kCullClockwise);
    e.SetDepthTest(false);
    e.SetDepthWrite(true);
    e.SetColorAlphaBlend(false);
    // This value and the alpha test of 77 must not come back: ExpectCommonStates looks for true
    // and 1 instead.
    e.SetAlphaWrite(false);
    e.SetAlphaTest(77);
}

// The counterpart of SetCommonStates, run on the loaded effect. The first five values must match
// what was set there, so change the two functions together.
void ExpectCommonStates(const TEffect& e) {
    EXPECT_EQ(e.GetBlendMode(), kBlendAdditive);
    EXPECT_EQ(e.GetCullMode(), kCullClockwise);
    EXPECT_FALSE(e.GetDepthTest());
    EXPECT_TRUE(e.GetDepthWrite());
    EXPECT_FALSE(e.GetColorAlphaBlend());
    EXPECT_TRUE(e.GetAlphaWrite()) << "not stored";
    EXPECT_EQ(e.GetAlphaTest(), 1) << "not stored";
}

TEST_F(EffectMessageTest, SaveThenLoadKeepsEveryClass) {
    // In steps of 1/255 these channels are 51, 102 and 153, and the ink colour below also uses
    // only such values.
    const TColor ambient(0.2f, 0.4f, 0.6f, 1.0f); // multiples of 1/255 survive packing
    const TColor ink(1.0f, 0.2f, 0.0f, 0.6f);
    TLight on;
    on.diffuse = TColor(1, 0, 0, 1);

    // All five effects share this next pass. Its multiply mode differs from the additive mode of
    // the effects before it, so confusing a pass with its successor would be noticed.
    auto next = std::make_shared<TEffect>();
    next->SetBlendMode(kBlendMultiply);

    auto lit = std::make_shared<T3dEffect>();
    auto inking = std::make_shared<TInkingEffect>();
    // The inking effect is also a T3dEffect, so one loop can set both. The cast gives the list a
    // single pointer type.
    for (T3dEffect* e : {lit.get(), static_cast<T3dEffect*>(inking.get())}) {
        e->SetTexture(TTexture::Get("models/skin.png"));
        e->SetTextureFilter(kFilterPoint);
        e->SetAddressMode(kAddressMirror, kAddressClamp);
        e->SetMaterial(SomeMaterial());
        e->SetAmbientColor(ambient);
        e->SetUseAmbientColor(true);
        e->SetShadeMode(kShadeFlat);
        // Switched on only to show that it is lost: the loaded effect must report this light as
        // disabled.
        e->SetLight(0, on);
    }
    inking->SetInkColor(ink);
    inking->SetLineWidth(1.5f);
    auto toon = std::make_shared<TToonShadingEffect>();
    toon->SetTexture(TTexture::Get("models/base.png"));
    toon->SetShadingTexture(TTexture::Get("models/ramp.png"));
    toon->SetMaterial(SomeMaterial());
    toon->SetAmbientColor(ambient);
    toon->SetUseAmbientColor(true);
    toon->SetLight(2, on);
    auto flat = T2dEffect::Create();
    flat->SetTexture(TTexture::Get("models/skin.png"));
    auto plain = std::make_shared<TEffect>();

    // These are plain pointers, and the shared references above keep the effects alive through the
    // loop.
    for (TEffect* e : {static_cast<TEffect*>(lit.get()), static_cast<TEffect*>(inking.get()),
                       static_cast<TEffect*>(toon.get()), static_cast<TEffect*>(flat.get()), plain.get()}) {
        SCOPED_TRACE(e->GetClassName());
        SetCommonStates(*e);
        e->SetNextPass(next);
        Effect message;
        e->SaveToMessage(message);
        const TEffectRef back = CreateEffectFromMessage("models/dog", message);
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->GetClassName(), e->GetClassName());
        ExpectCommonStates(*back);
        ASSERT_TRUE(back->GetNextPass());
        // The chain must be rebuilt as new objects from the message, not linked to the original
        // pass.
        EXPECT_NE(back->GetNextPass(), next);
        EXPECT_EQ(back->GetNextPass()->GetBlendMode(), kBlendMultiply);
        EXPECT_EQ(NameOf(back->GetTexture()), NameOf(e->GetTexture()));

        // The lit and inking effects come through here. The constants expected below repeat those
        // of the set-up loop, so a change there needs one here too.
        if (auto* saved = dynamic_cast<T3dEffect*>(e)) {
            auto* loaded = dynamic_cast<T3dEffect*>(back.get());
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->GetTextureFilter(), kFilterPoint);
            EXPECT_EQ(loaded->GetAddressU(), kAddressMirror);
            EXPECT_EQ(loaded->GetAddressV(), kAddressClamp);
            EXPECT_EQ(loaded->GetMaterial(), saved->GetMaterial());
            EXPECT_TRUE(SameColor(loaded->GetAmbientColor(), ambient));
            EXPECT_TRUE(loaded->GetUseAmbientColor());
            EXPECT_EQ(loaded->GetShadeMode(), kShadeFlat);
            EXPECT_FALSE(loaded->GetLight(0).enabled) << "lights are not stored";
        }
        if (e == inking.get()) {
            auto& loaded = static_cast<TInkingEffect&>(*back);
            EXPECT_EQ(loaded.GetLineWidth(), 1.5f);
            EXPECT_TRUE(SameColor(loaded.GetInkColor(), ink));
            // Saving writes the 3D and basic parts beside the inking part, not inside it. The
            // loader takes the 3D states from there, as InkingReadsOnlyTheEnclosing3dPart shows.
            EXPECT_TRUE(message.has_effect3d() && message.has_basic_effect());
        }
        if (e == toon.get()) {
            auto& loaded = static_cast<TToonShadingEffect&>(*back);
            EXPECT_EQ(NameOf(loaded.GetShadingTexture()), "models/ramp.png");
            EXPECT_EQ(NameOf(loaded.GetTexture()), "models/base.png");
            EXPECT_EQ(loaded.GetMaterial(), SomeMaterial());
            EXPECT_TRUE(SameColor(loaded.GetAmbientColor(), ambient));
            EXPECT_TRUE(loaded.GetUseAmbientColor());
            EXPECT_FALSE(loaded.GetLight(2).enabled);
            EXPECT_FALSE(message.has_basic_effect()) << "the toon effect has no basic part";
        }
        if (e == flat.get()) {
            EXPECT_TRUE(message.has_effect2d());
        }
    }
}

// Saving is lossy for these modes. Each blend mode is written as BLEND_NONE, and that reads back
// as kEffectValueUnset, not as the mode that was set. Toon shading on a 3D effect is lost in the
// same way.
TEST_F(EffectMessageTest, ModesWithoutASchemaValueComeBackUnset) {
    for (std::int32_t mode : {kBlendReplace, kBlendAlphaAccumulate}) {
        SCOPED_TRACE(mode);
        T3dEffect e;
        e.SetBlendMode(mode);
        e.SetShadeMode(kShadeToon);
        Effect message;
        e.SaveToMessage(message);
        EXPECT_EQ(message.abstract_effect().blend_mode(), ZbProtoBuf::AbstractEffect::BLEND_NONE);
        const TEffectRef back = CreateEffectFromMessage("m", message);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetBlendMode(), kEffectValueUnset);
        EXPECT_EQ(static_cast<T3dEffect&>(*back).GetShadeMode(), kEffectValueUnset);
    }
}

// The inking message has a 3D part of its own, apart from the one beside it in Effect. Filling
// only the inner one must change nothing, so the result is compared with a message that lacks it
// and with the defaults.
TEST_F(EffectMessageTest, InkingReadsOnlyTheEnclosing3dPart) {
    Effect bare;
    bare.mutable_inking_effect();
    // Copying a protobuf message is a deep copy, so the parts added to inner leave bare empty.
    Effect inner = bare;
    ZbProtoBuf::Effect3d& part = *inner.mutable_inking_effect()->mutable_effect3d();
    part.set_shade_mode(ZbProtoBuf::Effect3d::SHADE_FLAT);
    part.set_use_ambient_color(true);
    part.mutable_ambient_color()->set_argb(0xFFFFFFFFu);
    // Flat shading, the ambient flag, opaque white and a power of 9 all differ from the values
    // expected below, so reading the inner part would fail several checks.
    part.mutable_material()->set_power(9);

    const auto a = std::static_pointer_cast<TInkingEffect>(CreateEffectFromMessage("m", bare));
    const auto b = std::static_pointer_cast<TInkingEffect>(CreateEffectFromMessage("m", inner));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->GetShadeMode(), a->GetShadeMode());
    EXPECT_EQ(b->GetShadeMode(), kEffectValueUnset);
    EXPECT_FALSE(b->GetUseAmbientColor());
    EXPECT_TRUE(SameColor(b->GetAmbientColor(), TColor()));
    EXPECT_EQ(b->GetMaterial(), TMaterial());
    // Absent inking fields read as the message defaults, not the class's.
    EXPECT_EQ(b->GetLineWidth(), 0.0f);
    EXPECT_TRUE(SameColor(b->GetInkColor(), TColor()));
    // The 3D effect's own part is read without the basic part: its states are unset.
    EXPECT_EQ(b->GetTextureFilter(), kEffectValueUnset);
    EXPECT_EQ(b->GetAddressU(), kEffectValueUnset);
    EXPECT_FALSE(b->GetTexture());
}

TEST_F(EffectMessageTest, TextureNamesThatLeaveTheAssetTreeLoadNothing) {
    // A user folder with a picture that the "user:" and "::" names below would reach.
    std::filesystem::create_directories(root / "user");
    WritePng("skin.png", 2, 2, false);
    // WritePng puts the picture under assets, so it is copied to the user folder, which
    // SetPlatformPaths then makes known.
    std::filesystem::copy_file(root / "assets" / "skin.png", root / "user" / "skin.png");
    SetPlatformPaths(TString((root / "user").c_str()), "", "");
    // Both names load when asked for directly. A null texture further down therefore comes from
    // the message loader refusing the name, not from a missing file.
    ASSERT_TRUE(TTexture::Get("user:skin.png")) << "the set-up reaches the file";
    ASSERT_TRUE(TTexture::Get("::assets/../user/skin.png"));

    // The list mixes folder prefixes in either letter case, a bare prefix, the "::" form and
    // parent steps with both kinds of slash. A parent step is refused even in models/../skin.png,
    // where it only leaves the folder just entered.
    for (const char* name : {"user:skin.png", "USER:skin.png", "common:skin.png", "desktop:skin.png",
                             "buffer:", "::assets/../user/skin.png", "..\\skin.png", "models/../skin.png"}) {
        SCOPED_TRACE(name);
        Effect lit;
        lit.mutable_effect3d();
        lit.mutable_basic_effect()->set_texture_name(name);
        Effect toon;
        toon.mutable_toon_shading_effect()->set_texture_name(name);
        // The toon part has two texture names, and both must be refused.
        toon.mutable_toon_shading_effect()->set_shade_texture_name(name);
        for (const Effect* message : {&lit, &toon}) {
            const std::string before = LogText();
            const TEffectRef effect = CreateEffectFromMessage("models/dog", *message);
            // A refused name costs the effect its texture only; the effect itself is still
            // created.
            ASSERT_TRUE(effect);
            EXPECT_FALSE(effect->GetTexture());
            if (auto toonEffect = std::dynamic_pointer_cast<TToonShadingEffect>(effect)) {
                EXPECT_FALSE(toonEffect->GetShadingTexture());
            }
            const std::string added = LogText().substr(before.size());
            // The warning must quote the name exactly as the message spelled it, so USER: stays in
            // capitals. One match is enough, even for the toon message with its two names.
            EXPECT_NE(added.find("Warning: texture name \"" + std::string(name) + "\""), std::string::npos)
                << added;
        }
    }
}

} // namespace
} // namespace ZB50
