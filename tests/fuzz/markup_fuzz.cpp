// Rich-text markup laid out, measured, hit-tested and drawn into memory. The
// first byte chooses the box width, the second the text flags.

#include "engine/platform/tstring.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/textgraphic.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = data[0] + 1;
    const int flags = data[1] & 0x1F;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    auto graphic = ZB50::TTextGraphic::Create(ZB50::TString(text.c_str()), width, 64, flags, "__DEFAULT", 12,
                                              ZB50::TColor(1, 1, 1, 1));
    graphic->GetBounds(1.0f);
    graphic->SetFirstVisibleLine(static_cast<float>(graphic->GetScrollRange(1.0f)));
    for (int y = -4; y < 80; y += 6) {
        ZB50::TPoint point(width / 2, y);
        graphic->SetHoverPoint(&point);
    }
    std::vector<std::uint32_t> pixels(64 * 64, 0xFF000000u);
    ZB50::TPixelBufferTarget target(pixels.data(), 64, 64, 64);
    graphic->Draw(0.0f, 0.0f, 64.0f, 1.0f, 1.0f, &target);
    return 0;
}
