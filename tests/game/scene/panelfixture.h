#pragma once

// The level fixture with a player's settings, plus opaque pictures written
// into the asset tree for the panel, icon and button art of a scene's GUI.

#include "engine/platform/filesystem.h"
#include "game/scene/hints.h"
#include "game/timer.h"
#include "tests/game/screenfixture.h"
#include "tests/support/imagefixtures.h"

#include <cstdint>
#include <string>

namespace scenetest {

class PanelTest : public gametest::ScreenTest {
protected:
    // The engine clock starts well away from 0 so that no time stamp is 0.
    static constexpr int64_t kStartMs = 100000;

    void SetUp() override {
        ScreenTest::SetUp();
        platform.now = kStartMs;
        ZB50::RegisterWindowClass<CHints>(*manager, "Hints");
        // The button comes first: the hint window looks for it as it starts.
        AddScript("scripts/hints.lua", "MakeDialog { Button { name = 'hintButton', x = 900, y = 700, w = 60, "
                                       "h = 40 }, Hints { name = 'Hints' } }");
    }

    CTimer* OpenTimer() {
        EXPECT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/timer.lua')"));
        return Timer();
    }
    CHints* OpenHints() {
        EXPECT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/hints.lua')"));
        return Find<CHints>("Hints");
    }
    // Takes a window of the test's own out of the tree and deletes it.
    void Close(ZB50::TWindow* window) {
        if (window == nullptr) return;
        window->GetParent()->RemoveChild(window);
        delete window;
    }
    bool ButtonEnabled() {
        ZB50::TWindow* button = root->FindChild("hintButton", ZB50::kAnyDepth);
        return button != nullptr && (button->GetFlags() & ZB50::kWindowEnabled) != 0;
    }
    // The engine clock at ms after the start.
    void At(int64_t ms) { platform.now = kStartMs + ms; }

    // An opaque w x h picture at "assets/" + name.
    void AddPng(const std::string& name, int w, int h) {
        ZB50::test::PngFixture f;
        f.width = w;
        f.height = h;
        f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        f.rows.assign(size_t(w) * size_t(h) * 4, 0xFF);
        const ZB50::test::Bytes bytes = ZB50::test::MakePng(f);
        Write("assets/" + name, std::string(bytes.begin(), bytes.end()));
        ZB50::InitFileSystem();
    }
};

} // namespace scenetest
