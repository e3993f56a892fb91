/*
 * Draws the game's interface pictures in code: buttons, panels, sliders, a banner and portraits,
 * plus two full-screen backdrops. The controls share one route: PixelPainter sets up a painter,
 * parts are laid from back to front so that later ones cover earlier ones, and finish() turns the
 * result into a Canvas. The backdrops start instead from a painted garden and recolour it through
 * per-pixel masks before adding details. Random variation comes from the seed passed in, with
 * offsets or XORs of it for separate layers. The recharge veil is a plain mask and needs no seed.
 */
#include "tools/mkcontent/uiart.h"

#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/objectpainter.h"
#include "tools/mkcontent/sceneart.h"

#include <algorithm>
#include <cmath>

namespace mkcontent {

namespace {

// PixelPainter takes this off each side, so the drawing functions measure w and h less 2 * kMargin
// and start their shapes at 0, not at kMargin.
constexpr int kMargin = ObjectPainter::kMargin;

// Eases from 0 at e0 to 1 at e1 and stays flat outside. The edges may be given in reverse for a
// falling ramp: Smooth(0.5, 0.42, hue) is 1 up to 0.42 and 0 from 0.5. They must differ, as their
// difference is the divisor.
float Smooth(float e0, float e1, float v) {
    float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Hue, saturation and value of a colour, the inverse of Hsv.
void ToHsv(Rgb c, float& hue, float& sat, float& val) {
    val = std::max({c.r, c.g, c.b});
    const float range = val - std::min({c.r, c.g, c.b});
    sat = val > 0 ? range / val : 0;
    // Greys have no hue; returning 0 here also avoids dividing by a zero range below.
    if (range <= 0) {
        hue = 0;
        return;
    }
    // Counts sixths of the colour wheel from red. Reds that lean to blue come out negative and
    // wrap: (1, 0, 0.5) gives -0.5, then 5.5, so a hue of about 0.917.
    float sextant = val == c.r ? (c.g - c.b) / range : val == c.g ? 2 + (c.b - c.r) / range : 4 + (c.r - c.g) / range;
    if (sextant < 0) sextant += 6;
    hue = sextant / 6;
}

// Deeper shade towards the sides and the bottom of a backdrop.
void ShadeEdges(Canvas& c) {
    const int w = c.width(), h = c.height();
    Mask shade{w, h, std::vector<float>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = (x - w / 2.0f) / (w / 2.0f), v = (y - h / 2.0f) / (h / 2.0f);
            // The squared distance is 0 in the centre, 1 in the middle of an edge and 2 in a
            // corner, so the shade is 0 in the centre, 0.375 at mid-edge and its full 0.75 in the
            // corners.
            shade.v[static_cast<size_t>(y) * w + x] = 0.75f * Smooth(0.3f, 1.7f, u * u + v * v);
        }
    c.fill(shade, 0, 0, [](int, int) { return Hex(0x120A14); });
}

// Paints in pixel units: the design box is the canvas less the outline margin.
ObjectPainter PixelPainter(int width, int height, uint64_t seed) {
    return ObjectPainter(width, height, width - 2.0 * kMargin, height - 2.0 * kMargin, 1.0, 0.0, seed);
}

const Rgb kBrass = Hex(0xC9A24A);
// The lit shades replace the plain ones for rollover; the inset field also uses this one for its
// lit state.
const Rgb kBrassLit = Hex(0xE8C766);
const Rgb kWalnut = Hex(0x5C3A21);
const Rgb kWalnutLit = Hex(0x7A4E2B);
const Rgb kParchment = Hex(0xEBDDB7);

} // namespace

Canvas DrawPlaqueButton(int width, int height, ControlState state, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    // Low buttons get fully round ends, taller ones stop at 18. The wood is inset by 5 and its
    // radius shrinks by 5 as well, 18 to 13, which keeps the brass rim even round the corners.
    const double r = std::min(h / 2, 18.0);
    p.part({state == ControlState::Rollover ? kBrassLit : kBrass, 0.5f, 22, 3, 0.05f}, RoundRect(0, 0, w, h, r));
    const Rgb wood = state == ControlState::Rollover ? kWalnutLit : kWalnut;
    Material face{state == ControlState::Pressed ? Scale(wood, 0.75f) : wood, 0.15f, 10, 6, 0.14f};
    p.part(face, RoundRect(5, 5, w - 5, h - 5, std::max(2.0, r - 5)));
    // A shadow over the upper part of the darkened wood makes the face look pushed in below its
    // rim.
    if (state == ControlState::Pressed)
        p.paint({0, 0, 0}, 0.25f, RoundRect(5, 5, w - 5, h * 0.45, std::max(2.0, r - 5)));
    return p.finish();
}

// Three full plates are stacked, each smaller than the last, so the walnut shows as a border 10
// wide and the brass as one 5 wide round the sheet. The stains come after finish(), in
// whole-canvas pixels with the margin included.
Canvas DrawParchmentPanel(int width, int height, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    p.part({kWalnut, 0.2f, 12, 8, 0.12f}, RoundRect(0, 0, w, h, 22));
    p.part({kBrass, 0.45f, 20, 2, 0.04f}, RoundRect(10, 10, w - 10, h - 10, 16));
    p.part({kParchment, 0.05f, 6, 10, 0.10f}, RoundRect(15, 15, w - 15, h - 15, 12));
    Canvas out = p.finish();
    // Foxing towards the edges, as on an old sheet.
    Noise stains(seed ^ 0x5EED);
    Mask m{width, height, std::vector<float>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Distance to the nearest side in units of 60 pixels: edge is 1 at the canvas border,
            // 0.5 at 30 pixels and 0 from 60 inwards, so the middle of the sheet stays unstained.
            float u = std::min(x, width - 1 - x) / 60.0f, v = std::min(y, height - 1 - y) / 60.0f;
            float edge = 1 - Smooth(0, 1, std::min(u, v));
            m.v[static_cast<size_t>(y) * width + x] =
                0.35f * edge * Smooth(0.35f, 0.75f, stains.fbm(x * 0.02f, y * 0.02f, 4));
        }
    // Shrinking the panel's own alpha pulls the stains in from its outer edge, and the blur
    // softens the cut. The product below goes index by index, so both masks must have the canvas's
    // width and height.
    Mask inner = Blurred(Eroded(out.alphaMask(), 18), 2, 1);
    for (size_t i = 0; i < m.v.size(); ++i)
        m.v[i] *= inner.v[i];
    out.fill(m, 0, 0, [](int, int) { return Hex(0x9C7A46); });
    return out;
}

// The brass is a whole plate, not a ring; it shows as a rim 5 wide where the smaller dark pane
// leaves it uncovered.
Canvas DrawGlassPanel(int width, int height, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    p.part({kBrass, 0.45f, 20, 2, 0.04f}, RoundRect(0, 0, w, h, 16));
    p.part({Hex(0x1E1A2A), 0.3f, 30, 4, 0.05f, 0.86f}, RoundRect(5, 5, w - 5, h - 5, 12));
    return p.finish({0.05f, 0.04f, 0.03f}, 0.6f);
}

Canvas DrawCheckBox(int size, bool on, bool over, uint64_t seed) {
    ObjectPainter p = PixelPainter(size, size, seed);
    const double s = size - 2.0 * kMargin;
    p.part({over ? kBrassLit : kBrass, 0.5f, 22, 2, 0.04f}, RoundRect(0, 0, s, s, 5));
    p.part({kParchment, 0.05f, 6, 3, 0.08f}, RoundRect(4, 4, s - 4, s - 4, 3));
    if (on) {
        Points tick = {{s * 0.2, s * 0.52}, {s * 0.42, s * 0.74}, {s * 0.82, s * 0.22}};
        // The stroke scales with the box but never drops below 3: a box of 18 would give 2.52 and
        // gets 3, one of 30 gets 4.2.
        p.tube({Hex(0xA8322A), 0.4f, 18, 2, 0.04f}, std::max(3.0, s * 0.14), tick);
    }
    return p.finish();
}

Canvas DrawSliderRail(int width, int height, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    p.part({kBrass, 0.4f, 20, 2, 0.04f}, RoundRect(0, 0, w, h, h / 2));
    // The groove follows the rail's round ends 3 units in: for h = 16 the radii are 8 and 5. It
    // needs h above 6, or no height is left between its edges.
    p.paint({0.1f, 0.06f, 0.03f}, 0.8f, RoundRect(3, 3, w - 3, h - 3, std::max(1.0, h / 2 - 3)));
    return p.finish();
}

Canvas DrawSliderThumb(int size, bool over, uint64_t seed) {
    ObjectPainter p = PixelPainter(size, size, seed);
    const double s = size - 2.0 * kMargin;
    // Hovering changes only the brass; the red centre stays the same.
    p.part({over ? kBrassLit : kBrass, 0.6f, 26, 5, 0.03f}, Ellipse(s / 2, s / 2, s / 2, s / 2));
    p.part({Hex(0x7A2A22), 0.5f, 26, 3, 0.04f}, Ellipse(s / 2, s / 2, s * 0.26, s * 0.26));
    return p.finish();
}

Canvas DrawInsetField(int width, int height, bool lit, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    p.part({lit ? kBrassLit : kBrass, 0.4f, 20, 2, 0.04f}, RoundRect(0, 0, w, h, 8));
    // Lit (the chosen row) reads at a glance: warm amber inside the brass.
    p.part({lit ? Hex(0xF2C46A) : kParchment, 0.02f, 6, 2, 0.06f}, RoundRect(3, 3, w - 3, h - 3, 6));
    // A strip of shade from 3 to 9, just under the top rim, makes the field look sunken. Its depth
    // is fixed, whatever the field's height.
    p.paint({0.2f, 0.12f, 0.05f}, 0.18f, RoundRect(3, 3, w - 3, 9, 6));
    return p.finish();
}

Canvas DrawMenuBackdrop(uint64_t seed) {
    Canvas c = PaintBackground(Theme::Garden, seed);
    // The strokes go on before the wash and the edge shade, so those two stay smooth gradients
    // over the brushwork.
    BrushStrokes(c, seed + 1, 9, 0.55f);
    // Dusk: a warm wash from the top, deeper shade at the sides and bottom.
    const int w = c.width(), h = c.height();
    Mask wash{w, h, std::vector<float>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wash.v[static_cast<size_t>(y) * w + x] = 0.35f * (1 - Smooth(0, 0.8f, y / float(h)));
    c.fill(wash, 0, 0, [](int, int) { return Hex(0xF2A65A); });
    ShadeEdges(c);
    return c;
}

Canvas DrawEpilogueBackdrop(uint64_t seed) {
    Painting garden = PaintScene(Theme::Garden, seed);
    // The garden scene must come with a path, as the pointer is used unchecked. Both path and c
    // refer into garden, so it has to live until the return, which copies the canvas out.
    const GardenPath& path = *garden.path;
    Canvas& c = garden.canvas;
    const int w = c.width(), h = c.height();
    // Autumn turns the greens gold and russet; the dusk dims everything to
    // a cool blue with the last amber light low over the hills.
    const Canvas day = c;
    const Noise leaves(seed ^ 0xA07u);
    c.fillAll([&](int x, int y) {
        Rgb col = day.colourAt(x, y);
        float hue = 0, sat = 0, val = 0;
        ToHsv(col, hue, sat, val);
        // Selects foliage: full weight for hues from 0.18 to 0.42, fading out by 0.11 and 0.5. The
        // saturation ramp leaves near-greys alone, whose hue means little. Only the hue and a
        // little saturation change, so the light and dark of the leaves survive.
        const float green = Smooth(0.11f, 0.18f, hue) * Smooth(0.5f, 0.42f, hue) * Smooth(0.08f, 0.2f, sat);
        const float turned = 0.03f + 0.08f * leaves.fbm(x / 60.0f, y / 60.0f, 3);
        col = Mix(col, Hsv(turned, std::min(1.0f, sat + 0.15f), val), green);
        // Amber peaks on the horizon with a mix of 0.85 and fades both up and down: about 0.31 at
        // 110 pixels away and 0.016 at 220. Each channel of the light is below 1, so the product
        // darkens the picture everywhere.
        const float low = (y - path.horizon) / 110.0f;
        const Rgb light = Mix(Rgb{0.3f, 0.32f, 0.52f}, Rgb{0.98f, 0.62f, 0.4f}, 0.85f * std::exp(-low * low));
        return Rgb{col.r * light.r, col.g * light.g, col.b * light.b};
    });
    // Strokes and edge shade must precede the lanterns, or they would smear and dim the lights.
    BrushStrokes(c, seed + 1, 9, 0.55f);
    ShadeEdges(c);

    const ObjectKind& lantern = *FindObjectKind("lantern");
    const Rgb iron = Hex(0x2A2622);
    // Shared by all the lanterns, one draw for each, so adding or moving a call to hang changes
    // the seeds of those after it.
    Random r(seed ^ 0x1A7u);
    // A lantern lit at (x, y), its glow round it.
    const auto hang = [&](float x, float y, float size) {
        // At this reach the glow is down to 0.6 * exp(-4), about 0.011, so the square loop leaves
        // no visible edge. Near the sides it runs off the canvas: the tall post at x = 60 has a
        // reach of 134, so blend must accept such coordinates.
        const float reach = size * 1.6f;
        for (int py = static_cast<int>(y - reach); py <= static_cast<int>(y + reach); ++py)
            for (int px = static_cast<int>(x - reach); px <= static_cast<int>(x + reach); ++px) {
                const float dx = (px - x) / reach, dy = (py - y) / reach;
                c.blend(px, py, Hex(0xFFC866), 0.6f * std::exp(-4 * (dx * dx + dy * dy)));
            }
        const Canvas lamp = DrawObject(lantern, size, 0, r.next());
        c.over(lamp, static_cast<int>(x) - lamp.width() / 2, static_cast<int>(y) - lamp.height() / 2);
    };
    // An iron post from the ground at (x, foot) up to its lantern.
    const auto post = [&](float x, float foot, float height, float size) {
        const int thick = std::max(3, static_cast<int>(size * 0.12f));
        c.fill(RenderMask(thick, static_cast<int>(height), {Magick::DrawableRectangle(0, 0, thick, height)}),
               static_cast<int>(x) - thick / 2, static_cast<int>(foot - height), [&](int, int) { return iron; });
        // hang takes the lantern's centre, hence the lift above the post's top. Coming last, the
        // glow also falls on the post.
        hang(x, foot - height - size * 0.4f, size);
    };
    // Low lanterns along both edges of the path, smaller into the distance,
    // and a tall one on each side of the picture.
    for (float foot : {0.22f, 0.45f, 0.72f, 0.97f}) {
        const float y = path.horizon + foot * (h - path.horizon);
        // 21 pixels at a nearness of 0 and 84 at 1, the size of the two tall lanterns below.
        const float size = 70 * (0.3f + 0.9f * path.Nearness(y));
        for (float side : {-1.0f, 1.0f})
            post(path.CentreAt(y) + side * (path.HalfWidthAt(y) + size * 0.4f), y, size * 1.7f, size);
    }
    for (float x : {60.0f, w - 60.0f})
        post(x, h - 8.0f, 430, 84);
    // The festival's string of lanterns across the sky.
    const auto sag = [&](float x) {
        const float u = x / w - 0.5f;
        // A parabola with y growing downwards: 70 at both sides and 160 in the middle.
        return 70 + 90 * (1 - 4 * u * u);
    };
    for (int x = 0; x < w; ++x)
        c.dab(static_cast<float>(x), sag(static_cast<float>(x)), 1.4f, 1.4f, 0, iron, 0.9f);
    // The lanterns' centres sit 22 below the cord, so at size 40 they hang from it instead of
    // being threaded on it.
    for (float x = 70; x < w - 40; x += 110)
        hang(x, sag(x) + 22, 40);
    return c;
}

Canvas DrawBanner(int width, int height, uint64_t seed) {
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin;
    // For h = 50 the tail is 30: the back pieces reach in to 42 while the front band starts at 30,
    // hiding their inner ends. The band stops at 40, so the tails hang 10 lower. The width must
    // exceed 2 * tail + 16 to leave room for the brass stripes.
    const double tail = h * 0.6;
    Material ribbonBack{Hex(0x6E1E24), 0.2f, 14, 4, 0.08f};
    p.part(ribbonBack, Polygon({{0, h * 0.25}, {tail * 1.4, h * 0.25}, {tail * 1.4, h}, {0, h}, {tail * 0.5, h * 0.62}}));
    p.part(ribbonBack, Polygon({{w, h * 0.25}, {w - tail * 1.4, h * 0.25}, {w - tail * 1.4, h}, {w, h},
                                {w - tail * 0.5, h * 0.62}}));
    p.part({Hex(0xA4303A), 0.35f, 18, 7, 0.08f}, RoundRect(tail, 0, w - tail, h * 0.8, 10));
    p.part({kBrass, 0.5f, 22, 1.5f, 0.03f}, RoundRect(tail + 8, 6, w - tail - 8, 10, 2));
    p.part({kBrass, 0.5f, 22, 1.5f, 0.03f}, RoundRect(tail + 8, h * 0.8 - 10, w - tail - 8, h * 0.8 - 6, 2));
    return p.finish();
}

Canvas DrawHintButton(int size, ControlState state, uint64_t seed) {
    ObjectPainter p = PixelPainter(size, size, seed);
    const double s = size - 2.0 * kMargin, c = s / 2;
    p.part({state == ControlState::Rollover ? kBrassLit : kBrass, 0.5f, 22, 4, 0.04f}, Ellipse(c, c, c, c));
    const Rgb glass = state == ControlState::Pressed ? Hex(0x3A6E8C) : Hex(0x5BA7CF);
    p.part({glass, 0.7f, 30, 10, 0.05f}, Ellipse(c, c, c - 7, c - 7));
    // A lantern's flame in the crystal.
    p.part({Hex(0xF7C948), 0.5f, 22, 4, 0.03f},
           Polygon({{c, c - s * 0.28}, {c + s * 0.12, c}, {c, c + s * 0.2}, {c - s * 0.12, c}}));
    // The highlight goes on last, so it lies over the glass and the flame like a reflection on the
    // surface.
    p.paint({1, 1, 1}, 0.6f, Ellipse(c - s * 0.18, c - s * 0.2, s * 0.08, s * 0.05));
    return p.finish();
}

Canvas DrawRechargeVeil(int size) {
    Canvas c(size, size);
    // The radius is 2 more than that of the brass disc DrawHintButton makes for the same size, so
    // the veil covers its rim. The mask is in canvas pixels, so the margin is taken off by hand.
    Mask m = RenderMask(size, size, {Magick::DrawableEllipse(size / 2.0, size / 2.0, size / 2.0 - kMargin + 2,
                                                             size / 2.0 - kMargin + 2, 0, 360)});
    c.fill(m, 0, 0, [](int, int) { return Rgb{0.05f, 0.04f, 0.08f}; }, 0.7f);
    return c;
}

Canvas DrawPortrait(int width, int height, int character, uint64_t seed) {
    struct Look {
        uint32_t skin, hair, coat, backdrop;
        bool longHair, hat;
    };
    // Orvella, the old lamplighter, the mayor, the fox-eared tinker.
    static const Look looks[] = {{0xF2CDA8, 0xB5472B, 0x2F6B5A, 0x9DB7C9, true, false},
                                 {0xE2B48E, 0xDADADA, 0x5A4632, 0xC9B48A, false, true},
                                 {0xC98E64, 0x2B1E16, 0x6E2A3A, 0xA9C4A0, false, false},
                                 {0xF0D2B4, 0x7A5A3A, 0x3E4E7A, 0xD0A880, true, true}};
    // Characters count from 1, and numbers out of range take the nearest entry: 0 gives the first
    // look, 9 the fourth.
    const Look& l = looks[std::clamp(character, 1, 4) - 1];
    ObjectPainter p = PixelPainter(width, height, seed);
    const double w = width - 2.0 * kMargin, h = height - 2.0 * kMargin, cx = w / 2;
    p.part({kBrass, 0.5f, 22, 4, 0.04f}, Ellipse(cx, h / 2, w / 2, h / 2));
    p.paint(Hex(l.backdrop), 1, Ellipse(cx, h / 2, w / 2 - 8, h / 2 - 8));
    const double head = w * 0.2;
    // Laid before the coat and face, so it shows only beside and behind them; at 1.25 heads it is
    // wider than the face.
    if (l.longHair) p.part({Hex(l.hair), 0.2f, 10, 6, 0.1f}, RoundRect(cx - head * 1.25, h * 0.2, cx + head * 1.25, h * 0.72, head));
    p.part({Hex(l.coat), 0.25f, 12, 8, 0.1f}, Ellipse(cx, h * 0.98, w * 0.36, h * 0.3));
    p.part({Hex(l.skin), 0.2f, 12, 4, 0.04f}, RoundRect(cx - head * 0.35, h * 0.5, cx + head * 0.35, h * 0.7, 6));
    p.part({Hex(l.skin), 0.25f, 14, 8, 0.04f}, Ellipse(cx, h * 0.42, head, head * 1.2));
    p.part({Hex(l.hair), 0.3f, 12, 5, 0.1f}, Ellipse(cx, h * 0.3, head * 1.05, head * 0.55));
    if (l.hat) {
        // The brim and the narrower crown overlap between 0.22 and 0.24 of the height, so no gap
        // opens between them.
        p.part({Hex(0x3A2A20), 0.2f, 10, 4, 0.08f}, RoundRect(cx - head * 1.4, h * 0.22, cx + head * 1.4, h * 0.27, 4));
        p.part({Hex(0x3A2A20), 0.2f, 10, 4, 0.08f}, RoundRect(cx - head * 0.85, h * 0.06, cx + head * 0.85, h * 0.24, 6));
    }
    // Mirrors the eyes and cheeks about cx; the pupil must follow the white it sits on.
    for (double side : {-1.0, 1.0}) {
        p.paint({1, 1, 1}, 0.95f, Ellipse(cx + side * head * 0.38, h * 0.42, head * 0.17, head * 0.12));
        p.paint({0.15f, 0.1f, 0.08f}, 1, Ellipse(cx + side * head * 0.38, h * 0.42, head * 0.08, head * 0.08));
        p.paint(Hex(0xE08070), 0.35f, Ellipse(cx + side * head * 0.55, h * 0.5, head * 0.18, head * 0.1));
    }
    // The middle point is lower than the ends, which makes the mouth a smile.
    p.line({0.45f, 0.2f, 0.15f}, 0.8f, 2, {{cx - head * 0.25, h * 0.54}, {cx, h * 0.56}, {cx + head * 0.25, h * 0.54}});
    return p.finish();
}

} // namespace mkcontent
