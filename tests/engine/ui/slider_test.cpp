/*
 * Drives a slider with synthetic mouse events and checks its value, its thumb's pixel position and
 * the messages its parent receives. The fixture puts the slider in a recording panel; events enter
 * at the window manager in screen coordinates, and what the slider sends is kept in the order of
 * arrival. Value and position are tied by the free travel, slider length minus thumb length, from
 * which the expected numbers follow. The last test builds sliders from a Lua layout instead and
 * checks only the resulting windows.
 */
#include "engine/platform/platformevent.h"
#include "engine/ui/message.h"
#include "engine/ui/slider.h"
#include "engine/ui/windowstyle.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/uitestkit.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace ZB50;
using namespace ZB50::uitest;

class SliderTest : public UiFixture {
protected:
    // A slider in a panel at (100, 100): horizontal 200 x 20 with a 20 x 20
    // thumb unless told otherwise; the panel keeps the slider's messages.
    TSlider* AddSlider(std::shared_ptr<TStyleMap> keys = nullptr, TPoint thumb = TPoint(20, 20)) {
        panel = AddProbe(root, "panel", TRect(100, 100, 600, 600));
        panel->onMessage = [this](TMessage* m) {
            types.push_back(m->GetType());
            names.push_back(m->GetName().c_str());
            return true;
        };
        auto* s = new TSlider();
        panel->AddChild(s, true);
        if (keys == nullptr) keys = std::make_shared<TStyleMap>();
        // Width and height are only defaults, so a test can pass its own; the name is set
        // regardless.
        if (keys->Get("w").IsNil()) keys->Set("w", TStyleValue::Number(200));
        if (keys->Get("h").IsNil()) keys->Set("h", TStyleValue::Number(20));
        keys->Set("name", TStyleValue::String("volume"));
        // Without textures the thumb is a plain window; size it as a texture would.
        s->GetThumb()->SetSize(thumb.x, thumb.y);
        TWindowStyle style(keys);
        s->Init(&style);
        // Comes last, when the thumb's size, the slider's size and the starting value are all set.
        s->PlaceThumb();
        return s;
    }

    // Takes slider coordinates: (5, 10) becomes the screen point (105, 110).
    void At(int type, int x, int y) { manager.HandleEvent(Event(type, 100 + x, 100 + y)); }

    int Count(int32_t type) const {
        int n = 0;
        for (int32_t t : types)
            n += t == type;
        return n;
    }

    // The panel of the latest AddSlider call; the two lists go on collecting from every panel made
    // in a test.
    Probe* panel = nullptr;
    std::vector<int32_t> types;
    std::vector<std::string> names;
};

TEST_F(SliderTest, SetValueClampsAndPlacesTheThumb) {
    TSlider* s = AddSlider();
    struct Case {
        float in;
        float stored;
        int32_t thumbLeft;
    } cases[] = {{0.5f, 0.5f, 90}, {1.5f, 1.0f, 180}, {-0.2f, 0.0f, 0}, {1.0f, 1.0f, 180}, {NAN, 0.0f, 0}};
    // The travel is 200 - 20 = 180 pixels, so 0.5 puts the thumb at 90 and 1.0 at 180. NaN is
    // stored as 0. Each stored value differs from the row before, so these are real changes, not
    // repeats.
    for (const Case& c : cases) {
        s->SetValue(c.in, false);
        EXPECT_EQ(s->GetValue(), c.stored) << c.in;
        EXPECT_EQ(s->GetThumb()->GetRect().left, c.thumbLeft) << c.in;
    }
    EXPECT_EQ(Count(kSliderValChanged), 5);
    EXPECT_EQ(names.front(), "volume");
    // With true as the second argument the value is set silently.
    s->SetValue(0.25f, true);
    EXPECT_EQ(Count(kSliderValChanged), 5);
}

TEST_F(SliderTest, OrientationAndStartingValueComeFromTheStyle) {
    struct Case {
        int w, h;
        int hslider; // -1 absent
        bool horizontal;
    } cases[] = {{200, 20, -1, true}, {20, 200, -1, false}, {200, 20, 0, false}, {20, 200, 1, true}};
    for (const Case& c : cases) {
        auto keys = std::make_shared<TStyleMap>();
        keys->Set("w", TStyleValue::Number(c.w));
        keys->Set("h", TStyleValue::Number(c.h));
        // Without the key the longer side decides; with it the key wins over the shape, as in the
        // last two rows.
        if (c.hslider >= 0) keys->Set("hslider", TStyleValue::Bool(c.hslider == 1));
        keys->Set("value", TStyleValue::Number(0.75));
        TSlider* s = AddSlider(keys);
        EXPECT_EQ(s->IsHorizontal(), c.horizontal) << c.w << "x" << c.h << " " << c.hslider;
        EXPECT_FLOAT_EQ(s->GetValue(), 0.75f);
        EXPECT_EQ(s->GetThumb()->GetParent(), s);
    }
    EXPECT_TRUE(types.empty()) << "the starting value sends nothing";
}

TEST_F(SliderTest, PressesBesideTheThumbPageWithoutMovingIt) {
    TSlider* s = AddSlider();
    s->SetValue(0.5f, true); // thumb at 90..110
    // 40 lies before the thumb and 150 after it. The slider only reports the presses, and the
    // exact list also shows that the releases send nothing.
    At(kEventLeftDown, 40, 10);
    At(kEventLeftUp, 40, 10);
    At(kEventLeftDown, 150, 10);
    At(kEventLeftUp, 150, 10);
    EXPECT_EQ(types, (std::vector<int32_t>{kSliderPageUp, kSliderPageDown}));
    EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
    EXPECT_EQ(s->GetThumb()->GetRect().left, 90);
}

TEST_F(SliderTest, DraggingMovesTheValuePinsItAtTheEndsAndReleasesOnce) {
    TSlider* s = AddSlider();
    At(kEventLeftDown, 5, 10); // on the thumb, 5 px in
    EXPECT_TRUE(s->IsDragging());
    // The grip 5 pixels into the thumb is kept: 95 - 5 = 90, and 90 / 180 = 0.5.
    At(kEventMove, 95, 10);
    EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
    EXPECT_EQ(s->GetThumb()->GetRect().left, 90);
    At(kEventMove, 400, 10); // far past the end
    EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
    At(kEventMove, -300, 10);
    EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
    // 45 / 180 = 0.25 is the fourth change; the release at the same point adds none.
    At(kEventMove, 50, 10);
    At(kEventLeftUp, 50, 10);
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(Count(kSliderValChanged), 4);
    EXPECT_EQ(Count(kSliderMouseUp), 1);
    At(kEventLeftUp, 50, 10);
    EXPECT_EQ(Count(kSliderMouseUp), 1);
    At(kEventMove, 60, 10);
    EXPECT_EQ(Count(kSliderValChanged), 4) << "moves after the release change nothing";
}

TEST_F(SliderTest, AThumbAsLongAsTheSliderGivesZero) {
    TSlider* s = AddSlider(nullptr, TPoint(200, 20));
    // The travel is 200 - 200 = 0 here, so dividing position by travel could give 0 / 0; the drag
    // must still end at 0, not NaN.
    s->SetValue(0.6f, true);
    At(kEventLeftDown, 100, 10);
    ASSERT_TRUE(s->IsDragging());
    At(kEventMove, 150, 10);
    EXPECT_EQ(s->GetValue(), 0.0f);
    EXPECT_FALSE(std::isnan(s->GetValue()));
    EXPECT_EQ(s->GetThumb()->GetRect().left, 0);
}

TEST_F(SliderTest, AVerticalSliderWorksDownItsLength) {
    auto keys = std::make_shared<TStyleMap>();
    keys->Set("w", TStyleValue::Number(20));
    keys->Set("h", TStyleValue::Number(120));
    TSlider* s = AddSlider(keys);
    ASSERT_FALSE(s->IsHorizontal());
    // The travel is 120 - 20 = 100 pixels, so the full value puts the thumb's top at 100.
    s->SetValue(1.0f, true);
    EXPECT_EQ(s->GetThumb()->GetRect().top, 100);
    At(kEventLeftDown, 10, 10);
    EXPECT_EQ(types, std::vector<int32_t>{kSliderPageUp});
    At(kEventLeftDown, 10, 105);
    // Gripped 5 pixels in, the thumb's top goes to 55 - 5 = 50, half the travel.
    At(kEventMove, 10, 55);
    EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
}

} // namespace

// ---- the window class "Slider" in layouts ---------------------------------------------

namespace {

using scripttest::WindowScriptTest;

TEST_F(WindowScriptTest, SliderClassBuildsASliderFromItsStyle) {
    AddScript("scripts/layout.lua", R"(
        MakeDialog { Window { name = "options", w = 400, h = 300,
          Slider { name = "music", x = 10, y = 10, w = 200, h = 20, value = 0.25 },
          Slider { name = "speed", x = 10, y = 40, w = 20, h = 200, hslider = true },
        } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/layout.lua"));
    auto* music = KindCast<TSlider>(root->FindChild("music", kAnyDepth));
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(music->GetClassName(), "TSlider");
    EXPECT_TRUE(music->IsHorizontal());
    EXPECT_FLOAT_EQ(music->GetValue(), 0.25f);
    EXPECT_EQ(music->GetThumb()->GetParent(), music);
    auto* speed = KindCast<TSlider>(root->FindChild("speed", kAnyDepth));
    ASSERT_NE(speed, nullptr);
    // Its 20 x 200 shape alone would make it vertical; hslider overrules that.
    EXPECT_TRUE(speed->IsHorizontal());
}

} // namespace
