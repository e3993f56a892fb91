#pragma once
// The collection HUD's test assets: "gui2/gui2.lua" laying out the panel
// background at (100, panelY), three slots with images and counters, and the
// score, with the pictures and the trail script it names.

#include "tests/support/imagefixtures.h"

#include <string>
#include <utility>
#include <vector>

namespace gametest {

// An opaque white PNG of the size.
inline std::string OpaquePng(int w, int h) {
    ZB50::test::PngFixture f;
    f.width = w;
    f.height = h;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows.assign(static_cast<size_t>(w * h * 4), 0xFF);
    const ZB50::test::Bytes png = ZB50::test::MakePng(f);
    return std::string(png.begin(), png.end());
}

// Asset name and content pairs.
inline std::vector<std::pair<std::string, std::string>> HudAssets(int panelY) {
    std::string layout = "MakeDialog { Bitmap { name = 'gui2Bg', x = 100, y = " + std::to_string(panelY) +
                         ", image = 'gui2/bg.png' }, Text { name = 'score', x = 300, y = 10, w = 60, h = 20 }";
    for (int n = 1; n <= 3; ++n) {
        const std::string item = "item" + std::to_string(n);
        layout += ", Bitmap { name = 'img-" + item + "', x = " + std::to_string(20 * n) +
                  ", y = 5, image = 'gui2/item.png' }, Text { name = 'txt-" + item + "', x = " +
                  std::to_string(20 * n) + ", y = 30, w = 20, h = 10 }";
    }
    return {{"gui2/bg.png", OpaquePng(200, 60)},
            {"gui2/item.png", OpaquePng(16, 16)},
            {"gui2/gui2.lua", layout + " }"},
            {"gui2/collectionTrail.lua", "function Update(s) end\n"}};
}

} // namespace gametest
