/*
 * Checks what effects leave in the renderer's requested device states when applied, and what their
 * clones keep. Most tests set renderer lights or ambient first, configure an effect, call Apply on
 * the recording renderer and read the requested states back. Those states and the renderer's
 * lights persist between passes within a test, so the order of calls matters and some expectations
 * depend on what an earlier pass left. The last test draws a lit sphere instead and judges the
 * pixels.
 */
#include "engine/core/3deffect.h"
#include "engine/core/inkingeffect.h"
#include "engine/core/toonshadingeffect.h"
#include "tests/engine/core/spherefixture.h"
#include "tests/support/rendererfixture.h"
#include "engine/graphics/rendererimpl.h"

#include <gtest/gtest.h>
#include <vector>

namespace ZB50 {
namespace {

// A light told apart by its diffuse red.
TLight Light(float id, bool enabled = true) {
    TLight light;
    light.diffuse = TColor(id, 0, 0, 1);
    light.enabled = enabled;
    return light;
}

class EffectApplyTest : public testing::RecordingRendererTest {
protected:
    bool Apply(TEffect& effect) { return effect.Apply(*impl, renderer->GetData()); }
    // The recorded light slots: the id of each enabled one, 0 for a disabled one.
    std::vector<float> Slots() const {
        // A disabled light reads as 0 whatever its red is, so test ids must be non-zero. Comparing
        // against a four-element vector also pins the number of slots.
        std::vector<float> ids;
        for (const TLight& light : impl->GetRequestedStates().lights)
            ids.push_back(light.enabled ? light.diffuse.r : 0.0f);
        return ids;
    }
    // Overwrites only the first lights.size() entries; renderer lights past that keep their
    // earlier values.
    void SetRendererLights(const std::vector<TLight>& lights) {
        for (std::size_t i = 0; i < lights.size(); ++i)
            renderer->SetLight(int(i), &lights[i]);
    }
};

TEST_F(EffectApplyTest, LitEffectFillsFourSlotsOwnLightsFirst) {
    // Of the six, 0.3 is disabled and 0.6 is the fifth enabled one, so the four slots get 0.1,
    // 0.2, 0.4 and 0.5.
    SetRendererLights({Light(0.1f), Light(0.2f), Light(0.3f, false), Light(0.4f), Light(0.5f), Light(0.6f)});

    T3dEffect none;
    EXPECT_TRUE(Apply(none));
    EXPECT_EQ(Slots(), (std::vector<float>{0.1f, 0.2f, 0.4f, 0.5f})) << "disabled lights take no slot";

    // Index 1 is disabled and index 2 never set, so 0.7 and 0.8 close up into slots 0 and 1. The
    // renderer's 0.1 and 0.2 take the two slots left.
    T3dEffect two;
    two.SetLight(0, Light(0.7f));
    two.SetLight(1, Light(0.75f, false));
    two.SetLight(3, Light(0.8f));
    Apply(two);
    EXPECT_EQ(Slots(), (std::vector<float>{0.7f, 0.8f, 0.1f, 0.2f}));

    // A pass with fewer lights than the one before turns the rest off.
    SetRendererLights(std::vector<TLight>(6, Light(0.1f, false)));
    // Six disabled lights replace all six set at the top. A shorter list would leave 0.6 enabled,
    // and it would fill the fourth slot.
    T3dEffect three;
    // Slots are compared exactly, so these sums must round to the same floats as the literals
    // 0.7f, 0.75f and 0.8f.
    for (int i = 0; i < 3; ++i)
        three.SetLight(i, Light(0.7f + 0.05f * float(i)));
    Apply(three);
    EXPECT_EQ(Slots(), (std::vector<float>{0.7f, 0.75f, 0.8f, 0.0f}));
    // The pass before left 0.75 and 0.8 in slots 1 and 2, so zeros there show that the slots were
    // switched off and not merely skipped.
    T3dEffect one;
    one.SetLight(0, Light(0.9f));
    Apply(one);
    EXPECT_EQ(Slots(), (std::vector<float>{0.9f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(EffectApplyTest, LitEffectRecordsItsStates) {
    renderer->SetAmbientColor(TColor(0.1f, 0.1f, 0.1f, 1));
    T3dEffect e;
    // Defaults, read before any setter runs; the cull mode and depth write expected after Apply
    // are these untouched values.
    EXPECT_EQ(e.GetAddressU(), kAddressWrap);
    EXPECT_EQ(e.GetCullMode(), kCullCounterClockwise);
    EXPECT_TRUE(e.GetDepthTest() && e.GetDepthWrite());
    EXPECT_EQ(e.GetShadeMode(), kShadeGouraud);
    TMaterial material;
    material.diffuse = TColor(0.5f, 0.25f, 1, 1);
    material.power = 3;
    e.SetMaterial(material);
    e.SetTextureFilter(kFilterPoint);
    e.SetAddressMode(kAddressMirror, kAddressClamp);
    e.SetShadeMode(kShadeFlat);
    e.SetAmbientColor(TColor(0.5f, 0.5f, 0.5f, 1));

    EXPECT_TRUE(Apply(e));
    const TDeviceState& s = impl->GetRequestedStates();
    EXPECT_EQ(s.material, material);
    EXPECT_EQ(s.shadeMode, kShadeFlat);
    EXPECT_EQ(s.textureFilter, kFilterPoint);
    EXPECT_EQ(s.addressModes[0][0], kAddressMirror);
    EXPECT_EQ(s.cullMode, kCullCounterClockwise);
    EXPECT_EQ(s.depthWrite, 1);
    EXPECT_TRUE(SameColor(s.ambient, TColor(0.1f, 0.1f, 0.1f, 1))) << "the renderer's until the flag is set";
    // The ambient colour stored while the flag was off is kept, and takes effect on the next
    // Apply.
    e.SetUseAmbientColor(true);
    Apply(e);
    EXPECT_TRUE(SameColor(impl->GetRequestedStates().ambient, TColor(0.5f, 0.5f, 0.5f, 1)));
}

TEST_F(EffectApplyTest, SettersMarkChangedOnlyOnARealChange) {
    T3dEffect e;
    // ConsumeChanged returns the mark and clears it, so this drops any mark left from
    // construction.
    e.ConsumeChanged();
    e.SetMaterial(TMaterial());
    e.SetAmbientColor(TColor());
    e.SetUseAmbientColor(false);
    // A real change, since the default is Gouraud, yet it must leave the mark clear.
    e.SetShadeMode(kShadeFlat);
    // Putting a disabled light into an index that was never set counts as no change.
    TLight off;
    off.enabled = false;
    e.SetLight(2, off);
    EXPECT_FALSE(e.ConsumeChanged()) << "equal values, and the shade mode never marks";
    struct Case {
        const char* name;
        void (*set)(T3dEffect&);
    };
    const Case cases[] = {
        {"material",
         [](T3dEffect& x) {
             TMaterial m;
             m.power = 1;
             x.SetMaterial(m);
         }},
        {"ambient", [](T3dEffect& x) { x.SetAmbientColor(TColor(0, 0, 1, 0)); }},
        {"use ambient", [](T3dEffect& x) { x.SetUseAmbientColor(true); }},
        {"light", [](T3dEffect& x) { x.SetLight(1, Light(0.5f)); }},
    };
    // The cases share one effect and pile up on it, which works because each touches a different
    // property. The first call changes the value and marks; the second repeats it and must not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(e);
        EXPECT_TRUE(e.ConsumeChanged());
        c.set(e);
        EXPECT_FALSE(e.ConsumeChanged());
    }
}

TEST_F(EffectApplyTest, ToonTakesThreeLightsAndItsTextures) {
    // The toon effect's own 0.9, set at index 1, moves up to slot 0, then 0.1 and 0.2 fill its
    // limit of three. The spare enabled lights would show up in slot 3 if the limit were four.
    SetRendererLights({Light(0.1f), Light(0.2f), Light(0.3f), Light(0.4f), Light(0.5f)});
    renderer->SetAmbientColor(TColor(0.1f, 0.1f, 0.1f, 1));
    auto ramp = testing::SurfaceTexture::Make(*device, 4, 4);
    auto base = testing::SurfaceTexture::Make(*device, 4, 4);
    TToonShadingEffect toon;
    EXPECT_EQ(toon.GetCullMode(), kCullCounterClockwise);
    EXPECT_TRUE(toon.GetDepthTest());
    toon.SetShadingTexture(ramp);
    toon.SetTexture(base);
    toon.SetLight(1, Light(0.9f));
    TMaterial material;
    material.diffuse = TColor(1, 0, 1, 1);
    toon.SetMaterial(material);
    toon.SetAmbientColor(TColor(0, 1, 0, 1));

    // Slot 3 holds what an earlier lit pass put there; the toon path reads no more than three.
    impl->SetLight(3, Light(0.6f));
    EXPECT_TRUE(Apply(toon));
    EXPECT_EQ(Slots(), (std::vector<float>{0.9f, 0.1f, 0.2f, 0.6f}));
    const TDeviceState& s = impl->GetRequestedStates();
    EXPECT_EQ(s.shadeMode, kShadeToon);
    EXPECT_EQ(s.shadingTexture, ramp);
    EXPECT_EQ(s.texture, base);
    EXPECT_EQ(s.material, material);
    EXPECT_EQ(s.cullMode, kCullCounterClockwise);
    EXPECT_TRUE(SameColor(s.ambient, TColor(0.1f, 0.1f, 0.1f, 1))) << "left alone without the flag";
    toon.SetUseAmbientColor(true);
    Apply(toon);
    EXPECT_TRUE(SameColor(impl->GetRequestedStates().ambient, TColor(0, 1, 0, 1)));
    EXPECT_EQ(toon.GetTexture(), base);
}

TEST_F(EffectApplyTest, InkingRecordsAnAllInkFlatUnculledPassAndDrawsNoGeometry) {
    TInkingEffect ink;
    EXPECT_EQ(ink.GetLineWidth(), 3.0f);
    EXPECT_TRUE(SameColor(ink.GetInkColor(), TColor(0, 0, 0, 1)));
    const TColor red(1, 0, 0, 1);
    ink.SetInkColor(red);
    // Set to differ from the flat mode expected below, which shows that the pass ignores the
    // effect's own shade mode.
    ink.SetShadeMode(kShadeGouraud);
    // Clears the mark left by the setters, so the one checked after Apply can only come from Apply
    // itself.
    ink.ConsumeChanged();

    // False tells the caller to draw no geometry, but the states are recorded all the same.
    EXPECT_FALSE(Apply(ink));
    const TDeviceState& s = impl->GetRequestedStates();
    for (const TColor* c :
         {&s.material.diffuse, &s.material.ambient, &s.material.specular, &s.material.emissive})
        EXPECT_TRUE(SameColor(*c, red));
    EXPECT_EQ(s.material.power, 0.0f);
    EXPECT_TRUE(SameColor(s.ambient, red));
    EXPECT_EQ(s.shadeMode, kShadeFlat);
    EXPECT_EQ(s.cullMode, kCullNone);
    EXPECT_EQ(ink.GetCullMode(), kCullCounterClockwise) << "the effect's own mode is kept";
    EXPECT_TRUE(ink.ConsumeChanged()) << "the ink material was new";
    // The ink colour is unchanged, so the second pass arrives at an equal material and sets no
    // mark.
    Apply(ink);
    EXPECT_FALSE(ink.ConsumeChanged());

    EXPECT_TRUE(ink.IsKindOf(T3dEffect::GetClassId()));
    EXPECT_TRUE(ink.IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_TRUE(ink.InheritsFrom(TEffect::GetClassId()));
    TToonShadingEffect toon;
    // Toon shading derives from TEffect without passing through TBasicEffect, unlike inking.
    EXPECT_FALSE(toon.IsKindOf(TBasicEffect::GetClassId()));
    EXPECT_TRUE(toon.IsKindOf(TEffect::GetClassId()));
}

TEST_F(EffectApplyTest, ClonesKeepTheirClassAndShareTheNextPass) {
    auto next = std::make_shared<TEffect>();
    auto lit = std::make_shared<T3dEffect>();
    lit->SetShadeMode(kShadeFlat);
    auto toon = std::make_shared<TToonShadingEffect>();
    toon->SetShadingTexture(testing::SurfaceTexture::Make(*device, 2, 2));
    auto ink = std::make_shared<TInkingEffect>();
    ink->SetLineWidth(7);
    for (const TEffectRef& e : {TEffectRef(lit), TEffectRef(toon), TEffectRef(ink)}) {
        SCOPED_TRACE(e->GetClassName());
        e->SetNextPass(next);
        const TEffectRef copy = e->Clone();
        EXPECT_STREQ(copy->GetClassName(), e->GetClassName());
        // The copy must be owned by a shared_ptr of its own; copying an object does not carry over
        // the original's ownership link.
        EXPECT_EQ(copy->shared_from_this(), copy);
        ASSERT_EQ(copy->GetNextPass(), next);
        next->SetBlendMode(kBlendAdditive);
        EXPECT_EQ(e->GetNextPass()->GetBlendMode(), kBlendAdditive) << "one next pass for both chains";
        // Undoes the additive mode, or the check for the following effects would already hold
        // before they are tested.
        next->SetBlendMode(kBlendAlpha);
    }
    // static_pointer_cast makes no runtime check, so these casts rely on Clone returning the same
    // class, as the names compared in the loop confirm.
    EXPECT_EQ(std::static_pointer_cast<T3dEffect>(lit->Clone())->GetShadeMode(), kShadeFlat);
    EXPECT_EQ(std::static_pointer_cast<TToonShadingEffect>(toon->Clone())->GetShadingTexture(),
              toon->GetShadingTexture());
    EXPECT_EQ(std::static_pointer_cast<TInkingEffect>(ink->Clone())->GetLineWidth(), 7.0f);
}

using LitPixelTest = testing::EffectPixelTest;

TEST_F(LitPixelTest, SphereIsBrighterTowardsItsLight) {
    TLight light;
    light.direction = TVec3(1, 0, 0); // shining from the left
    light.diffuse = TColor(1, 1, 1, 1);
    renderer->SetLight(0, &light);
    // Black ambient keeps the unlit side dark enough for the upper limit of 20 on the right.
    renderer->SetAmbientColor(TColor(0, 0, 0, 1));
    auto lit = std::make_shared<T3dEffect>();
    lit->SetBlendMode(kBlendNone);
    TMaterial material;
    material.diffuse = TColor(1, 1, 1, 1);
    material.emissive = TColor(0, 0, 0.5f, 1); // shows where the sphere is, lit or not
    lit->SetMaterial(material);

    const port::gfx::Image image = DrawSphere(lit);
    // Across the middle row: bright on the left, falling off to dark on the right.
    const int left = Green(At(image, 32 - 12, 24));
    // Samples sit at columns 20, 27 and 42 of row 24. The emissive colour has no green, so green
    // measures the light alone.
    const int nearMiddle = Green(At(image, 32 - 5, 24));
    const int right = Green(At(image, 32 + 10, 24));
    EXPECT_GT(left, 120);
    EXPECT_GT(left, nearMiddle);
    EXPECT_GT(nearMiddle, right);
    EXPECT_LT(right, 20);
    // The emissive blue of 0.5 comes to about 128 of 255, so a value over 100 tells the unlit
    // sphere from the black background.
    EXPECT_GT(testing::Channel(At(image, 32 + 10, 24), 0), 100) << "the dark side is drawn";
    // The mask drops the top byte, leaving alpha out of the comparison.
    EXPECT_EQ(At(image, 2, 2) & 0xFFFFFF, 0u) << "background";
}

} // namespace
} // namespace ZB50
