#pragma once

// The level fixture with a player's settings, plus opaque pictures written
// into the asset tree for the panel, icon and button art of a scene's GUI.

#include "engine/platform/filesystem.h"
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
    }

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
