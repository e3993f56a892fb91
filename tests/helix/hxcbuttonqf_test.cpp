/*
 * Checks the button class in its two roles: as a base for a game's own button, which then is the
 * engine button, and as a view over an engine button made elsewhere. Mouse events enter through
 * the manager and meet the hook first; a completed press comes out as a queued message that ends
 * up in the fake script, where Presses counts it. AddButton brings both kinds to life in the same
 * way.
 */
#include "engine/ui/button.h"
#include "engine/ui/windowstyle.h"
#include "helix/hxcbuttonqf.h"
#include "helix/hxiwindowstyle.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using uitest::Event;

// A game button whose mouse-down hook answers as told and notes its hooks.
class GameButton : public hxCButtonQF {
public:
    bool takeDown = false;
    std::vector<std::string> notes;

    bool mouseDownHandle(const hxPoint& point) override {
        notes.push_back("down " + std::to_string(point.x) + "," + std::to_string(point.y));
        return takeDown;
    }
    void initHandle(hxIWindowStyle&) override { notes.push_back("init " + std::to_string(widthGet())); }
    void postChildrenInitHandle(hxIWindowStyle&) override { notes.push_back("post"); }
    void postDrawHandle() override { notes.push_back("postdraw"); }
};

class ButtonWrapperTest : public uitest::UiFixture {
protected:
    ButtonWrapperTest() { manager.SetButtons(TButton::GetUiButtons()); }

    // Returns the concrete type, so callers reach the hooks as well as the engine methods. The
    // button joins the root first, then runs both init steps with one style. The style holds sizes
    // rather than edges: a rectangle of 100,100,200,140 becomes w 100 and h 40.
    template <class B> B* AddButton(B* button, const char* name, int type, TRect rect) {
        root->AddChild(button, true);
        auto keys = std::make_shared<TStyleMap>();
        keys->Set("name", TStyleValue::String(name));
        keys->Set("type", TStyleValue::Number(type));
        keys->Set("x", TStyleValue::Number(rect.left));
        keys->Set("y", TStyleValue::Number(rect.top));
        keys->Set("w", TStyleValue::Number(rect.right - rect.left));
        keys->Set("h", TStyleValue::Number(rect.bottom - rect.top));
        TWindowStyle style(keys);
        button->Init(&style);
        button->PostChildrenInit(&style);
        return button;
    }

    int Presses(const char* name) {
        // Presses wait in the manager's queue, so without this the count would miss the latest
        // ones. The script's lists are not cleared, so the result covers the whole test so far.
        manager.DispatchQueuedMessages();
        int n = 0;
        for (std::size_t i = 0; i < script.messages.size(); ++i)
            if (script.messages[i] == name && script.types[i] == kButtonPress) ++n;
        return n;
    }
};

TEST_F(ButtonWrapperTest, AMouseHookThatAnswersTrueKeepsThePressFromTheEngineButton) {
    GameButton* button = AddButton(new GameButton(), "ok", kButtonPush, TRect(100, 100, 200, 140));
    // The width is already 100 inside the init hook, so the style's size is applied before the
    // hook runs.
    EXPECT_EQ(button->notes, (std::vector<std::string>{"init 100", "post"}));
    button->takeDown = true;
    manager.HandleEvent(Event(kEventLeftDown, 110, 110));
    // The hook gets window coordinates: 110,110 on a button placed at 100,100 becomes 10,10.
    EXPECT_EQ(button->notes.back(), "down 10,10");
    EXPECT_EQ(button->visualStateGet(), kButtonNormal);
    manager.HandleEvent(Event(kEventLeftUp, 110, 110));
    // The release alone makes no press, since the engine button never saw the mouse go down.
    EXPECT_EQ(Presses("ok"), 0);

    // Answering false lets the engine button behave as usual.
    button->takeDown = false;
    manager.HandleEvent(Event(kEventLeftDown, 110, 110));
    EXPECT_EQ(button->visualStateGet(), kButtonPressed);
    manager.HandleEvent(Event(kEventLeftUp, 110, 110));
    EXPECT_EQ(Presses("ok"), 1);
}

TEST_F(ButtonWrapperTest, SizeToggleAndIdentityThroughSelfAndView) {
    auto* engine = AddButton(new TButton(), "toggle", kButtonToggle, TRect(0, 0, 100, 40));
    hxCButtonQF view(engine);
    // Each setter has to leave the other dimension as it was, hence the checks of both.
    view.widthSet(200);
    EXPECT_EQ(engine->GetWidth(), 200);
    EXPECT_EQ(engine->GetHeight(), 40);
    view.heightSet(50);
    EXPECT_EQ(engine->GetHeight(), 50);
    EXPECT_EQ(engine->GetWidth(), 200);

    EXPECT_FALSE(view.toggleStateGet());
    view.toggleStateSet(true);
    EXPECT_TRUE(engine->IsOn());
    EXPECT_TRUE(view.toggleStateGet());
    EXPECT_EQ(view.implGet(), engine);
    EXPECT_EQ(view.classNameGet(), hxStr("TButton"));

    GameButton* self = AddButton(new GameButton(), "self", kButtonPush, TRect(0, 0, 10, 10));
    // A derived button has no separate engine object behind it, so implGet is null and
    // engineWindowGet returns the button itself.
    EXPECT_EQ(self->implGet(), nullptr);
    EXPECT_EQ(self->engineWindowGet(), self);
    // GameButton declares no class name of its own, so the inherited one shows.
    EXPECT_EQ(self->classNameGet(), hxStr("hxCButtonQF"));
    EXPECT_TRUE(self->isKindOf(TButton::GetClassId()));
    EXPECT_TRUE(self->IsKindOf(hxCButtonQF::GetClassId()));
    self->PostDraw();
    EXPECT_EQ(self->notes.back(), "postdraw");

    // A view outlived by its button answers empty.
    root->RemoveChild(engine);
    delete engine;
    EXPECT_EQ(view.implGet(), nullptr);
    EXPECT_FALSE(view.toggleStateGet());
    EXPECT_EQ(view.widthGet(), 0);
    // Nothing to compare here: the call only has to return with no button behind the view.
    view.widthSet(5);
}

} // namespace
