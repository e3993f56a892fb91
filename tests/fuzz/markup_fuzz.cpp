// Rich-text markup laid out, measured, hit-tested and drawn into memory. The
// first byte chooses the box width, the second the text flags. The same text
// is also built line by line into credits columns, as the credits file is,
// and, escaped as a player's name is, must lay out as plain text: no tag of
// it may take effect, however its bytes spell one.

#include "engine/platform/tstring.h"
#include "engine/ui/markup.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/textgraphic.h"
#include "game/credits.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void BuildCredits(const std::string& text) {
    ZB50::TString left, right, full;
    const ZB50::TString colour("ffffffff");
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        // A line of the file is read in pieces of at most this many bytes.
        for (size_t at = from; at < end; at += TCredits::kLineBytes - 1)
            TCredits::AddLine(ZB50::TString(text.substr(at, std::min<size_t>(end - at, TCredits::kLineBytes - 1)).c_str()),
                              colour, left, right, full);
        from = end + 1;
    }
    if (left.Length() < 0 || right.Length() < 0 || full.Length() < 0) std::abort();
}

void CheckEscapedIsPlain(const std::string& text, int width) {
    const ZB50::TColor white(1, 1, 1, 1);
    auto graphic = ZB50::TTextGraphic::Create(ZB50::EscapeMarkup(ZB50::TString(text.c_str())), width, 64,
                                              ZB50::kTextNoWrap, "__DEFAULT", 12, white);
    for (int line = 0; line < graphic->GetLineCount(); ++line) {
        for (const ZB50::TTextRun& run : graphic->GetLine(line).runs) {
            if (run.size != 12 || run.bold || run.italic || run.underline || run.cursor || !run.linkId.IsEmpty() ||
                run.outlineSize != 0.0f || run.colour.r != 1.0f || run.colour.g != 1.0f || run.colour.b != 1.0f)
                std::abort(); // escaped text took effect as markup
        }
    }
}

} // namespace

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
    BuildCredits(text);
    CheckEscapedIsPlain(text, width);
    return 0;
}
