#pragma once

// What a laid-out text shows, read the way its draw walks it: each run's
// characters with backslash escapes resolved, only those the run's font has
// a glyph for, a soft hyphen only where the line broke at it (read as '-').
// Tags and characters no font can show are not there.

#include "engine/ui/markup.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/vecfont.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ZB50::test {

// One line, as UTF-8.
inline std::string ShownLine(const TTextGraphic& graphic, int lineIndex) {
    const std::vector<uint32_t> chars = DecodeText(graphic.GetText());
    std::string out;
    for (const TTextRun& run : graphic.GetLine(lineIndex).runs) {
        if (run.first < 0 || run.last < run.first || chars.empty()) continue;
        const size_t last = std::min(static_cast<size_t>(run.last), chars.size() - 1);
        for (size_t i = static_cast<size_t>(run.first); i <= last; ++i) {
            if (chars[i] == '\\' && i + 1 < chars.size()) ++i;
            const uint32_t c = chars[i];
            if (c == kSoftHyphen) {
                if (run.hyphen) out += '-';
                continue;
            }
            if (run.font == nullptr || run.font->FindGlyph(c) < 0) continue;
            char bytes[8] = {};
            out.append(bytes, static_cast<size_t>(EncodeUtf8(c, bytes)));
        }
    }
    return out;
}

// Every line, joined by '\n'.
inline std::string ShownText(const TTextGraphic& graphic) {
    std::string out;
    for (int i = 0; i < graphic.GetLineCount(); ++i) {
        if (i > 0) out += '\n';
        out += ShownLine(graphic, i);
    }
    return out;
}

// A text window's; "" without a graphic.
inline std::string ShownText(const TText& text) {
    const TTextGraphic* graphic = text.GetGraphic();
    return graphic != nullptr ? ShownText(*graphic) : std::string();
}

} // namespace ZB50::test
