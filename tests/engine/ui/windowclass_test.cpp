/*
 * Checks the run-time identity of window and message classes: their name, their class id, the kind
 * queries and the casts that rest on them. A table pairs a factory for each window class under
 * test with the ids its objects should answer to, and one test compares every entry with every
 * other. Other tests tie a class id to the address of the Create function, ask the same of
 * messages, and let a layout script build a class that was registered by name.
 */
#include "engine/graphics/image.h"
#include "engine/graphics/videowindow.h"
#include "engine/ui/button.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/textedit.h"
#include "engine/ui/windowclass.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// A window class as the framework and the game write them.
class MapScreen : public TScreen {
    ZB_WINDOW_CLASS(MapScreen, TScreen)
};

class ZoomMapScreen : public MapScreen {
    ZB_WINDOW_CLASS(ZoomMapScreen, MapScreen)
};

struct WindowCase {
    const char* name;
    std::function<TWindow*()> make;
    std::vector<TClassId> kinds; // its own id first, then its bases'
};

// Only the front of a kinds list has a fixed place: the test takes it as the class's own id and
// searches the whole list without regard to order. A base left out of a list makes the comparison
// with that base's entry fail.
std::vector<WindowCase> WindowCases() {
    const TClassId window = TWindow::GetClassId(), layered = TLayeredWindow::GetClassId();
    const TClassId modal = TModalWindow::GetClassId(), screen = TScreen::GetClassId();
    const TClassId text = TText::GetClassId();
    return {
        {"TWindow", &TWindow::Create, {window}},
        {"TLayeredWindow", [] { return new TLayeredWindow(1); }, {layered, window}},
        {"TButton", &TButton::Create, {TButton::GetClassId(), layered, window}},
        {"TModalWindow", [] { return new TModalWindow(); }, {modal, window}},
        {"TScreen", [] { return new TScreen(); }, {screen, modal, window}},
        {"TSlider", &TSlider::Create, {TSlider::GetClassId(), window}},
        {"TText", &TText::Create, {text, window}},
        {"TTextEdit", &TTextEdit::Create, {TTextEdit::GetClassId(), text, window}},
        {"TImage", &TImage::Create, {TImage::GetClassId(), window}},
        {"TVideoWindow", &TVideoWindow::Create, {TVideoWindow::GetClassId(), window}},
        {"MapScreen", &MapScreen::Create, {MapScreen::GetClassId(), screen, modal, window}},
        {"ZoomMapScreen",
         &ZoomMapScreen::Create,
         {ZoomMapScreen::GetClassId(), MapScreen::GetClassId(), screen, modal, window}},
    };
}

TEST(WindowClassTest, EachClassIsItsOwnKindAndItsBasesAndNoOther) {
    const std::vector<WindowCase> cases = WindowCases();
    for (const WindowCase& c : cases) {
        std::unique_ptr<TWindow> w(c.make());
        EXPECT_STREQ(w->GetClassName(), c.name);
        for (const WindowCase& other : cases) {
            const TClassId id = other.kinds.front();
            // The expected answer comes from c's list alone. With c = TButton and other =
            // TLayeredWindow the id is found, so both queries must say true; with the two swapped,
            // TButton's id is not in {layered, window} and both must say false.
            const bool kind = std::find(c.kinds.begin(), c.kinds.end(), id) != c.kinds.end();
            EXPECT_EQ(w->IsKindOf(id), kind) << c.name << " of " << other.name;
            EXPECT_EQ(w->InheritsFrom(id), kind) << c.name << " of " << other.name;
        }
    }
}

TEST(WindowClassTest, ACreatorMakesItsClassAndItsAddressIsTheId) {
    EXPECT_EQ(MapScreen::GetClassId(), MakeClassId(&MapScreen::Create));
    EXPECT_NE(MapScreen::GetClassId(), ZoomMapScreen::GetClassId());
    std::unique_ptr<TWindow> made(ZoomMapScreen::Create());
    EXPECT_NE(KindCast<MapScreen>(made.get()), nullptr);
    EXPECT_NE(KindCast<TScreen>(made.get()), nullptr);
    EXPECT_EQ(KindCast<TText>(made.get()), nullptr);
    // The opposite direction: a plain TScreen is a base object and no MapScreen, so the cast must
    // give null.
    std::unique_ptr<TWindow> plain(new TScreen());
    EXPECT_EQ(KindCast<MapScreen>(plain.get()), nullptr);
}

TEST(WindowClassTest, MessagesCarryTheSameIdentity) {
    std::unique_ptr<TMessage> message(TMessage::Create());
    EXPECT_STREQ(message->GetClassName(), "TMessage");
    EXPECT_EQ(TMessage::GetClassId(), MakeClassId(&TMessage::Create));
    EXPECT_FALSE(message->IsKindOf(TLuaMessageWrapper::GetClassId()));
    EXPECT_NE(TLuaMessageWrapper::GetClassId(), TMessage::GetClassId());
}

using scripttest::WindowScriptTest;

TEST_F(WindowScriptTest, AClassRegisteredByNameIsBuiltByTheLayoutScript) {
    // The name has to be registered before the script runs, because the layout text refers to the
    // class by this string.
    RegisterWindowClass<MapScreen>(*manager, "MapScreen");
    AddScript("scripts/map.lua", R"(MakeDialog { MapScreen { name = "map", w = 64, h = 32 } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/map.lua"));
    // The layout nests the window in a MakeDialog, so the search from the root is not limited to
    // direct children.
    TWindow* map = root->FindChild("map", kAnyDepth);
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetClassName(), "MapScreen");
    EXPECT_NE(KindCast<MapScreen>(map), nullptr);
}

} // namespace
