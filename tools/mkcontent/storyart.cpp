#include "tools/mkcontent/storyart.h"

#include "tools/mkcontent/objectpainter.h"

#include <algorithm>
#include <cmath>

namespace mkcontent {

namespace {

constexpr int kMargin = ObjectPainter::kMargin;
// The cover shows this far round the pages; the pages' text starts this far
// below their top edge.
constexpr double kCoverRim = 26;
constexpr double kPageTop = 90;
constexpr double kSpineShadow = 46;

const Rgb kLeather = Hex(0x5E2A22);
const Rgb kBrass = Hex(0xC9A24A);
const Rgb kPaper = Hex(0xEFE3C2);
const Rgb kRule = Hex(0x8FA3B8);
const Rgb kRibbon = Hex(0x9E2E3A);

} // namespace

Canvas DrawJournalBook(int width, int height, int ruleStep, uint64_t seed) {
    ObjectPainter p(width, height, width - 2.0 * kMargin, height - 2.0 * kMargin, 1.0, 0.0, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin, cx = w / 2;
    p.part({kLeather, 0.2f, 10, 8, 0.16f}, RoundRect(0, 0, w, h, 24));
    p.part({kBrass, 0.45f, 20, 2, 0.04f}, RoundRect(8, 8, w - 8, h - 8, 18));
    p.part({Scale(kLeather, 0.85f), 0.15f, 10, 4, 0.14f}, RoundRect(13, 13, w - 13, h - 13, 14));
    // Each page bows a little towards the spine.
    for (double side : {-1.0, 1.0}) {
        const double outer = side < 0 ? kCoverRim : w - kCoverRim;
        Points page;
        page.push_back({outer, kCoverRim + 6});
        Curve(page, {outer, kCoverRim + 6}, {outer + side * -0.3 * cx, kCoverRim - 6}, {cx, kCoverRim + 4},
              {cx, kCoverRim + 14});
        page.push_back({cx, h - kCoverRim});
        Curve(page, {cx, h - kCoverRim}, {cx, h - kCoverRim - 8}, {outer + side * -0.3 * cx, h - kCoverRim - 14},
              {outer, h - kCoverRim - 4});
        p.part({kPaper, 0.05f, 6, 6, 0.08f}, Polygon(page));
    }
    // The left page is plain for the chapter's story, whose lines are closer
    // than the rules; the right one is ruled for the tasks.
    for (double y = kPageTop; y < h - kCoverRim - ruleStep / 2.0; y += ruleStep)
        p.line(kRule, 0.45f, 1.2, {{cx + kSpineShadow / 2 + 10, y}, {w - kCoverRim - 30, y}});
    for (int i = 0; i < 8; ++i) {
        const double spread = kSpineShadow / 2 * (1 - i / 8.0);
        p.paint({0.25f, 0.18f, 0.1f}, 0.05f, Rect(cx - spread, kCoverRim + 10, cx + spread, h - kCoverRim));
    }
    p.line({0.3f, 0.2f, 0.12f}, 0.6f, 2, {{cx, kCoverRim + 14}, {cx, h - kCoverRim}});
    // The marker hangs from the spine, clear of the writing on both pages.
    p.part({kRibbon, 0.3f, 12, 2, 0.05f},
           Polygon({{cx - 9, 0}, {cx + 9, 0}, {cx + 9, h + 4}, {cx, h - 8}, {cx - 9, h + 4}}));
    return p.finish();
}

} // namespace mkcontent
