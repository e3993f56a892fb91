/*
 * Paints a room, garden or chest interior from a seed and hides objects in it as separate layers.
 * The scene painters fill a canvas and record Surfaces, the places where things can be; clutter is
 * then painted into the canvas, and brush strokes and a vignette finish it. ObjectSeater picks a
 * spot on those surfaces for each object, lights the sprite from the finished background and may
 * cut a front layer that hides its foot. Randomness is forked by name from the request's seed, so
 * one stage's draws do not shift another's, but within a stage the order of draws decides the
 * result.
 */
#include "tools/mkcontent/sceneart.h"

#include "tools/mkcontent/objectart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

namespace mkcontent {

namespace {

constexpr int kWidth = mkscene::kSceneWidth;
constexpr int kHeight = mkscene::kSceneHeight;
constexpr float kTau = 6.2831853f;
// Where an object's shadow falls, and the room its layer keeps for it.
constexpr int kShadowX = 4;
constexpr int kShadowY = 5;
// Added to a sprite's layer on the right and below only, so the layer's top left corner stays the
// sprite's own.
constexpr int kShadowMargin = 10;

float Fract(float v) {
    return v - std::floor(v);
}
// The edges may be given in falling order to get a falling ramp: Smooth(0.16, 0.1, v) is 1 up to
// 0.1 and 0 from 0.16. They must differ, since their difference is the divisor.
float Smooth(float e0, float e1, float v) {
    float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// A fixed value in [0, 1] for an index, so a plank or block keeps its shade across its pixels
// without a table.
float Hash(int i) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (h & 0xFFFF) / 65535.0f;
}

// Shapes drawn in a box's own coordinates and painted at the box's place, so
// big scenes do not pay for full-size masks per shape.
void FillShape(Canvas& c, int x0, int y0, int w, int h, const Shapes& shapes,
               const std::function<Rgb(int, int)>& colour, float opacity = 1) {
    // The shapes use the box's coordinates, but the colour callback gets canvas coordinates;
    // callers subtract the box's origin themselves when they need it. Paint outside the box is cut
    // off.
    c.fill(RenderMask(w, h, shapes), x0, y0, colour, opacity);
}

void FillFlat(Canvas& c, int x0, int y0, int w, int h, const Shapes& shapes, Rgb colour, float opacity = 1) {
    FillShape(
        c, x0, y0, w, h, shapes, [&](int, int) { return colour; }, opacity);
}

// Takes exactly one draw from r whatever the number of colours. The list must not be empty.
Rgb Pick(Random& r, std::initializer_list<uint32_t> colours) {
    return Hex(*(colours.begin() + r.range(0, static_cast<int>(colours.size()) - 1)));
}

void Vignette(Canvas& c, float strength) {
    Canvas shade(c.width(), c.height());
    Mask m{c.width(), c.height(), std::vector<float>(static_cast<size_t>(c.width()) * c.height())};
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            float u = (x - c.width() / 2.0f) / (c.width() / 2.0f),
                  v = (y - c.height() / 2.0f) / (c.height() / 2.0f);
            // The squared distance is 0 in the middle, 1 at the middle of a side and 2 in a
            // corner. That gives no darkening, about half of strength and the whole of it.
            m.v[static_cast<size_t>(y) * c.width() + x] = strength * Smooth(0.35f, 1.6f, u * u + v * v);
        }
    c.fill(m, 0, 0, [](int, int) { return Rgb{0.08f, 0.05f, 0.04f}; });
}

// A little landscape: sky, hills, clouds. Used through the window and in frames.
Rgb ViewColour(const Noise& n, float u, float v, float hill) {
    // u, v in [0, 1] across the view.
    float ridge = 0.55f + 0.18f * (n.fbm(u * 3.0f + 7, 1.3f, 3) - 0.5f) * 2;
    // Noise moves this edge between 0.63 and 0.87 and the ridge above between 0.37 and 0.73. The
    // two can cross, so the near hill is tested first and wins.
    float near = 0.75f + 0.12f * (n.fbm(u * 4.0f + 2, 4.1f, 3) - 0.5f) * 2;
    if (v > near) return Mix(Hex(0x5E8A3A), Hex(0x3F6A2A), Smooth(near, 1, v) + hill * 0.1f);
    if (v > ridge) return Mix(Hex(0x8FA7B8), Hex(0x6F8AA0), Smooth(ridge, near, v));
    Rgb sky = Mix(Hex(0x6FA3D8), Hex(0xE8EEDC), Smooth(0, ridge, v));
    // The v coordinate runs faster than u, which flattens the clouds into horizontal streaks.
    float cloud = Smooth(0.52f, 0.68f, n.fbm(u * 5 + 11, v * 9, 4));
    return Mix(sky, Hex(0xFBFAF4), cloud * 0.85f);
}

// Room's depth: the scale of objects on its floor, far (at the wall) to near.
constexpr float kRoomFar = 0.8f;
// On the room's floor the scale runs linearly between these two, from the wall's foot to
// kPlayBottom; the cabinet's top uses the far value.
constexpr float kRoomNear = 1.0f;

// Paints the case, then fills four shelves from left to right and records each as a surface. The
// books draw from the caller's r, so their number changes whatever the caller draws next.
void PaintBookshelf(Canvas& c, Random& r, int x0, int y0, int x1, int y1, std::vector<Surface>& surfaces) {
    Rgb wood = Pick(r, {0x6B4428, 0x5A3A24, 0x7A4E2E});
    Noise grain(r.next());
    // The noise changes slowly along x and quickly along y, which stretches it into horizontal
    // grain.
    auto woodAt = [&](int x, int y) {
        return Scale(wood, 0.85f + 0.3f * grain.fbm(x * 0.02f, y * 0.25f, 3));
    };
    FillShape(c, x0, y0, x1 - x0, y1 - y0, Rect(0, 0, x1 - x0, y1 - y0), woodAt);
    FillFlat(c, x0 + 14, y0 + 14, x1 - x0 - 28, y1 - y0 - 28, Rect(0, 0, x1 - x0 - 28, y1 - y0 - 28),
             Scale(wood, 0.45f));
    int shelves = 4;
    // Shelf spacing inside the 14 pixel frame. A case from y 60 to 490 leaves 402 pixels, so 100.5
    // for each shelf.
    float pitch = (y1 - y0 - 28) / static_cast<float>(shelves);
    for (int s = 0; s < shelves; ++s) {
        int bottom = static_cast<int>(y0 + 14 + pitch * (s + 1));
        int top = static_cast<int>(bottom - pitch);
        // Books of random spines, some leaning.
        int x = x0 + 16;
        while (x < x1 - 30) {
            // The jar's height is drawn between 30 and the pitch less 30, so a shelf must be at
            // least 60 pixels high for the range to hold.
            if (r.chance(0.12)) {
                // A jar among the books.
                int w = r.range(26, 36), h = r.range(30, static_cast<int>(pitch) - 30);
                Rgb jar = Pick(r, {0x3F7F6F, 0x8A6A3A, 0x6A4A7A, 0xA0A8A0});
                FillShape(c, x, bottom - h - 10, w, h, RoundRect(0, 6, w, h, 6),
                          [&](int px, int) { return Scale(jar, 0.7f + 0.5f * Smooth(0, w, px - x)); });
                FillFlat(c, x + 3, bottom - h - 14, w - 6, 10, Rect(0, 0, w - 6, 8), Hex(0x8A6A4A));
                x += w + 6;
                continue;
            }
            // At a pitch of 100.5 books are 55 to 86 pixels high, leaving some air under the shelf
            // above.
            int w = r.range(12, 24),
                h = r.range(static_cast<int>(pitch * 0.55f), static_cast<int>(pitch) - 14);
            Rgb spine = Hsv(r.uniform(0, 1), r.uniform(0.35f, 0.7f), r.uniform(0.3f, 0.65f));
            float lean = r.chance(0.15) ? r.uniform(4, 10) : 0;
            int left = x;
            // The box is 14 pixels wider than the book because the top edge is shifted right by up
            // to 10 when it leans. Its lower edge falls exactly on bottom.
            FillShape(c, left, bottom - h - 12, w + 14, h + 12,
                      Polygon({{lean, 12}, {w + lean, 12}, {w, h + 12}, {0, h + 12}}), [&](int px, int) {
                          float t = (px - left) / static_cast<float>(w);
                          // Half a sine wave across the width: dark at both sides and bright in
                          // the middle, so the spine looks rounded.
                          return Scale(spine, 0.7f + 0.5f * std::sin(t * 3.14159f));
                      });
            if (r.chance(0.6)) FillFlat(c, left, bottom - h + 8, w, 4, Rect(0, 0, w, 3), Hex(0xD9B45A), 0.8f);
            // A leaning book's top reaches past its foot, so the next one starts 10 pixels on
            // instead of 1.
            x += w + (lean > 0 ? 10 : 1);
        }
        // Painted after the books, so the board covers their feet.
        FillShape(c, x0 + 8, bottom - 2, x1 - x0 - 16, 16, Rect(0, 0, x1 - x0 - 16, 14), woodAt);
        (void)top;
        // Objects stand among the books, their foot behind the board's edge.
        Surface shelf;
        shelf.cover = Surface::Cover::Lip;
        shelf.left = x0 + 40, shelf.right = x1 - 40;
        // The board's face starts at bottom - 2 and a foot stands at bottom + 4. The six rows
        // between are the lip below, which FrontArt later copies over the object's foot.
        shelf.top = shelf.bottom = bottom + 4;
        shelf.farScale = shelf.nearScale = 0.75f;
        // Keeps an object under the next board: a pitch of 100.5 allows 84 pixels.
        shelf.maxHeight = static_cast<int>(pitch) - 16;
        shelf.lip = 6;
        surfaces.push_back(shelf);
    }
}

// The way out: a stone arch in the wall on a step, the gate shut in it.
constexpr int kGatewayWidth = 176;
constexpr int kGatewayHeight = 292;

// A half circle of radius w / 2 on top of a rectangle. h must be at least w / 2 for the rectangle
// to have its height.
Shapes ArchShape(double w, double h) {
    return Rect(0, w / 2, w, h) + Ellipse(w / 2, w / 2, w / 2, w / 2);
}

Gateway PaintGatewayInWall(Canvas& c, const Noise& n, int centreX, int floorY, uint64_t seed) {
    // The opening ends 6 pixels below the wall's foot, so the arch stands slightly forward on the
    // floor.
    const Gateway g{centreX - kGatewayWidth / 2, floorY + 6 - kGatewayHeight, kGatewayWidth, kGatewayHeight,
                    seed};
    constexpr int kFrame = 20, kBlock = 26;
    const Rgb stone = Hex(0xB3A58A);
    FillShape(c, g.left - kFrame, g.top - kFrame, g.width + 2 * kFrame, g.height + kFrame,
              ArchShape(g.width + 2 * kFrame, g.height + kFrame), [&](int x, int y) {
                  // Dressed blocks in courses, each block a shade of its own.
                  const int row = y - g.top + 10 * kBlock, course = row / kBlock;
                  // Odd courses move by half a block, 13 pixels, so the upright joints do not line
                  // up from course to course.
                  const int across = x - g.left + 10 * kBlock + (course % 2) * kBlock / 2;
                  const bool mortar = row % kBlock < 2 || across % kBlock < 2;
                  // Course and block number together pick the shade, so it is constant within a
                  // block; the noise then adds weathering that ignores the joints.
                  const float k = (0.8f + 0.25f * Hash(course * 31 + across / kBlock)) *
                                  (0.85f + 0.2f * n.fbm(x * 0.08f, y * 0.08f, 2));
                  return Scale(mortar ? Scale(stone, 0.65f) : stone, k);
              });
    // The step goes on after the arch to cover the foot of its stones, and before the gate.
    FillShape(c, g.left - kFrame - 8, g.top + g.height - 6, g.width + 2 * kFrame + 16, 14,
              RoundRect(0, 0, g.width + 2 * kFrame + 16, 14, 3),
              [&](int x, int y) { return Scale(stone, 0.75f + 0.2f * n.fbm(x * 0.1f, y * 0.3f, 2)); });
    PaintGateway(c, g, false);
    return g;
}

// Works from back to front: wall and floor, window, shelf or gateway, picture, cabinet, rug and
// table. r is a copy, so the caller's generator does not move. A null gateway means a bookshelf is
// painted in that place instead.
void PaintRoom(Canvas& c, Random r, std::vector<Surface>& surfaces, std::optional<Gateway>* gateway) {
    Noise n(r.next());
    // The way out stands on the right, where its arrow points.
    bool windowLeft = r.chance(0.5) || gateway != nullptr;
    Rgb wall = Pick(r, {0x7C8B66, 0x86504A, 0x4E7474, 0xA88A55, 0x6A5A7A});
    Rgb floorWood = Pick(r, {0x7A5232, 0x8C6238, 0x5E4030});
    const int floorY = 470 + r.range(-15, 15);
    const float winX = windowLeft ? 250.0f : 774.0f;
    // The point the floorboards run towards, 330 pixels above the floor's far edge. For floor
    // pixels y - vy is therefore at least 330 and can be divided by.
    const float vx = 512, vy = floorY - 330.0f;
    c.fillAll([&](int x, int y) {
        float dx = (x - winX) / 420.0f, dy = (y - 240) / 500.0f;
        // A soft bell of light round the window; it brightens wall, wainscot and floor alike,
        // which ties the three together.
        float light = std::exp(-(dx * dx + dy * dy));
        if (y < floorY - 110) {
            float stripe = Smooth(0.55f, 0.7f, 0.5f + 0.5f * std::sin(x * kTau / 64));
            // Coordinates along the two diagonals, repeating every 36 units. The sum of their
            // distances from the cell's middle makes the small repeated motif.
            float du = Fract((x + y) / 36.0f) - 0.5f, dv = Fract((x - y) / 36.0f) - 0.5f;
            float motif = Smooth(0.16f, 0.1f, std::abs(du) + std::abs(dv));
            float mott = n.fbm(x / 80.0f, y / 80.0f, 4);
            Rgb base = Mix(wall, Scale(wall, 1.25f), stripe * 0.35f + motif * 0.3f);
            return Scale(base, (0.55f + 0.55f * light) * (0.88f + 0.24f * mott));
        }
        if (y < floorY) {
            // Panelled wainscot below a rail.
            Rgb panel = Scale(floorWood, 0.9f);
            float g = n.fbm(x * 0.01f, y * 0.2f, 3);
            float k = 0.8f + 0.3f * g;
            int local = y - (floorY - 110);
            // The rail's 12 rows fall from 1.25 to 0.92 times the base shade, so it looks rounded
            // on top.
            if (local < 12) k *= 1.25f - local * 0.03f;
            float px = Fract(x / 128.0f);
            if (local > 22 && local < 100 && px > 0.1f && px < 0.9f)
                k *= (px < 0.13f || local < 26) ? 0.7f : 0.92f;
            if (local > 104) k *= 0.7f;
            return Scale(panel, k * (0.6f + 0.5f * light));
        }
        float t = y - vy;
        // Perspective: undoes the spread of x with nearness. At the wall t is 330 and a board is
        // 64 pixels wide; where t is 660 the same board covers 128.
        float u = (x - vx) / t * 330.0f;
        float boardF = u / 64.0f;
        int board = static_cast<int>(std::floor(boardF));
        // Depth along the boards goes with 1 / t, so the cross joints crowd together towards the
        // wall. The offset of 97 per board staggers them.
        float along = 48000.0f / t;
        float gap =
            Smooth(0.035f, 0.0f, Fract(boardF)) + Smooth(0.012f, 0.0f, Fract((along + board * 97) / 220.0f));
        float grain = n.fbm(boardF * 6.0f, along * 0.05f, 4);
        float near = (y - floorY) / static_cast<float>(kHeight - floorY);
        Rgb wood = Scale(floorWood, (0.78f + 0.35f * Hash(board)) * (0.8f + 0.4f * grain));
        wood =
            Scale(wood, (0.55f + 0.45f * near) * (0.7f + 0.45f * light) * (1 - 0.6f * std::min(1.0f, gap)));
        return wood;
    });

    // The window with its view, frame, curtains and the light it throws.
    const int wx0 = static_cast<int>(winX) - 120, wy0 = 70, ww = 240, wh = 290;
    // The view has a noise of its own, so it does not repeat the pattern of the wall round it.
    Noise view(r.next());
    FillShape(c, wx0, wy0, ww, wh, Rect(0, 0, ww, wh), [&](int x, int y) {
        return ViewColour(view, (x - wx0) / float(ww), (y - wy0) / float(wh), 0);
    });
    Rgb frame = Hex(0xE6DCC6);
    auto frameAt = [&](int x, int y) { return Scale(frame, 0.8f + 0.25f * n.fbm(x * 0.05f, y * 0.05f, 2)); };
    // The box begins 16 pixels outside the glass, hence the 16 added to the middle of both glazing
    // bars.
    FillShape(c, wx0 - 16, wy0 - 16, ww + 32, wh + 40,
              Rect(0, 0, ww + 32, 16) + Rect(0, 0, 16, wh + 32) + Rect(ww + 16, 0, ww + 32, wh + 32) +
                  Rect(0, wh + 16, ww + 32, wh + 32) + Rect(ww / 2 + 16 - 5, 0, ww / 2 + 16 + 5, wh + 32) +
                  Rect(0, wh / 2 + 16 - 5, ww + 32, wh / 2 + 16 + 5),
              frameAt);
    FillShape(c, wx0 - 30, wy0 + wh + 14, ww + 60, 22, RoundRect(0, 0, ww + 60, 18, 4), frameAt);
    {
        // Things stand on the sill's top, in plain sight: it has no edge
        // before them.
        Surface sill;
        sill.left = wx0, sill.right = wx0 + ww;
        // A surface of a single row, top equal to bottom. SurfaceSpot gives such rows a weight as
        // if they were 24 pixels deep, so they still get chosen.
        sill.top = sill.bottom = wy0 + wh + 22;
        sill.farScale = sill.nearScale = 0.7f;
        sill.maxHeight = 110;
        surfaces.push_back(sill);
    }
    // Light falling from the window onto the floor.
    {
        // The beam leans 260 pixels towards the middle of the room, whichever side the window is
        // on.
        float side = windowLeft ? 1.0f : -1.0f;
        Points beam{{wx0, wy0 + wh},
                    {wx0 + ww, wy0 + wh},
                    {wx0 + ww + side * 260, kHeight},
                    {wx0 + side * 260, kHeight}};
        Mask m = RenderMask(kWidth, kHeight, Polygon(beam));
        // The wide blur and the low opacity below make this a glow on what is already painted
        // instead of a visible shape with edges.
        Mask soft = Blurred(m, 24, 2);
        c.fill(
            soft, 0, 0, [](int, int) { return Hex(0xFFF2D0); }, 0.12f);
    }
    Rgb cloth = Pick(r, {0x8A2A2A, 0x2E5A3A, 0x3A3F6E, 0x8A6A2A});
    for (int side = 0; side < 2; ++side) {
        int cx0 = side == 0 ? wx0 - 80 : wx0 + ww - 10, cw = 90;
        Points shape{{0, 0}, {cw, 0}};
        Curve(shape, {cw, 0}, {cw - (side ? -10 : 45), 200}, {cw - (side ? -20 : 50), 300},
              {side ? 40.0 : cw, 430});
        shape.push_back({side ? 0.0 : cw - 50.0, 430});
        // The right curtain is turned over within its box: with a width of 90, a point at 0 lands
        // on 90 and one at 40 on 50.
        if (side) {
            for (auto& p : shape)
                p.first = cw - p.first;
        }
        FillShape(c, cx0, wy0 - 40, cw, 440, Polygon(shape), [&](int x, int y) {
            // Upright folds from a sine in x; the noise term shifts its phase slowly so the folds
            // are not evenly spaced.
            float fold = 0.5f + 0.5f * std::sin((x - cx0) * 0.16f + n.value(x * 0.02f, 3) * 3);
            return Scale(cloth, (0.55f + 0.55f * fold) * (0.9f + 0.15f * n.fbm(x * 0.03f, y * 0.01f, 3)));
        });
    }
    // The pelmet and the gilt rail after it are painted last because they cover the curtains'
    // straight top edges.
    FillShape(c, wx0 - 100, wy0 - 50, ww + 200, 40, RoundRect(0, 0, ww + 200, 30, 10),
              [&](int x, int) { return Scale(cloth, 0.8f + 0.2f * std::sin(x * 0.2f)); });
    FillShape(c, wx0 - 110, wy0 - 56, ww + 220, 14, RoundRect(0, 0, ww + 220, 10, 5),
              [&](int, int y) { return Scale(Hex(0xC9A23A), 1.1f - (y - wy0 + 56) * 0.05f); });

    // A bookshelf on the other side, a framed picture between.
    int shelfX = windowLeft ? 700 : 64;
    // shelfX + 130 is the middle of the 260 pixel slot that the bookshelf would take. With a
    // gateway windowLeft is true, so that centre is at x 830.
    if (gateway != nullptr)
        *gateway = PaintGatewayInWall(c, n, shelfX + 130, floorY, r.next());
    else
        PaintBookshelf(c, r, shelfX, 60, shelfX + 260, floorY + 20, surfaces);
    int picX = windowLeft ? 470 : 400, picY = 110;
    FillShape(c, picX - 14, picY - 14, 188, 148, RoundRect(0, 0, 188, 148, 6), [&](int x, int y) {
        return Scale(Hex(0xC9A23A), 0.75f + 0.4f * n.fbm(x * 0.08f, y * 0.08f, 2));
    });
    // A separate seed gives the picture a landscape different from the window's.
    Noise pic(r.next());
    FillShape(c, picX, picY, 160, 120, Rect(0, 0, 160, 120), [&](int x, int y) {
        return Scale(ViewColour(pic, (x - picX) / 160.0f, (y - picY) / 120.0f, 0.5f), 0.85f);
    });
    // A low cabinet against the wall under the picture, things on its top.
    {
        // The cabinet begins 80 pixels above the wall's foot and is 92 high, so its feet end 12
        // pixels out on the floor.
        const int x0 = picX - (windowLeft ? 10 : 20), cw = 190, top = floorY - 80, ch = 92;
        const Rgb wood = Hex(0x6B4428);
        const auto woodAt = [&](int x, int y) {
            return Scale(wood, 0.8f + 0.35f * n.fbm(x * 0.02f, y * 0.2f, 3));
        };
        // The body on two short feet.
        FillShape(c, x0, top, cw, ch,
                  Rect(0, 0, cw, ch - 8) + Rect(6, ch - 10, 16, ch) + Rect(cw - 16, ch - 10, cw - 6, ch),
                  woodAt);
        for (int door = 0; door < 2; ++door)
            FillFlat(c, x0 + 10 + door * (cw / 2 - 5), top + 18, cw / 2 - 15, ch - 34,
                     Rect(0, 0, cw / 2 - 15, ch - 34), Scale(wood, 0.6f), 0.6f);
        for (int knob = 0; knob < 2; ++knob)
            FillFlat(c, x0 + cw / 2 - 12 + knob * 16, top + 44, 8, 8, Ellipse(4, 4, 4, 4), Hex(0xC9A23A));
        // The top board overhangs by 8 pixels on both sides and goes on last, over the body's
        // upper edge.
        FillShape(c, x0 - 8, top - 4, cw + 16, 14, RoundRect(0, 0, cw + 16, 12, 3),
                  [&](int x, int y) { return Scale(woodAt(x, y), 1.2f); });
        Surface board;
        board.cover = Surface::Cover::Lip;
        board.left = x0 + 20, board.right = x0 + cw - 20;
        board.top = board.bottom = top + 2;
        board.farScale = board.nearScale = kRoomFar;
        // Keeps things on the cabinet clear of the picture frame, which ends at picY + 134. With
        // floorY at 470 the gap is 390 - 250 = 140, so the cap of 110 decides.
        board.maxHeight = std::min(110, top - (picY + 140));
        board.lip = 5;
        surfaces.push_back(board);
    }

    // A cloth-covered table in front and a rug under it.
    Rgb rug = Pick(r, {0x8A3A2A, 0x2A4A6A, 0x6A5A2A});
    // Painted before the table so that the cloth covers the rug's middle. The colour callback
    // repeats the ellipse's centre and radii, 512 and floorY + 225, in canvas coordinates.
    FillShape(c, 112, floorY + 150, 800, 150, Ellipse(400, 75, 395, 72), [&](int x, int y) {
        float u = (x - 512) / 395.0f, v = (y - floorY - 225) / 72.0f;
        float d = std::sqrt(u * u + v * v);
        // d is 0 in the middle and about 1 at the rim, so there are five rings. The band colour
        // fills a ring except close to multiples of 0.2, where a thin line of rug shows.
        float band = Smooth(0.05f, 0.0f, std::abs(Fract(d * 5) - 0.5f) - 0.38f);
        return Scale(Mix(rug, Hex(0xD9B87A), band * 0.6f), 0.8f + 0.3f * n.fbm(x * 0.1f, y * 0.1f, 2));
    });
    Rgb tablecloth = Pick(r, {0xE9E1CC, 0xB9C9B0, 0xD8C0A0});
    const int tx0 = 290, tw = 444, ty = floorY + 60;
    // The back edge is 30 pixels shorter at both ends than the front one, which makes the top look
    // seen from slightly above.
    FillShape(c, tx0, ty, tw, 40, Polygon({{30, 0}, {tw - 30, 0}, {tw, 38}, {0, 38}}), [&](int x, int y) {
        return Scale(tablecloth,
                     (1.0f + 0.1f * (y - ty) / 38.0f) * (0.9f + 0.15f * n.fbm(x * 0.05f, y * 0.05f, 2)));
    });
    Points hang{{0, 0}, {tw, 0}};
    // Runs back from right to left along the hem, switching between 118 and 127, to close the
    // polygon with a zigzag edge.
    for (int i = 0; i <= 16; ++i)
        hang.emplace_back(tw - i * tw / 16.0, 118 + (i % 2) * 9);
    FillShape(c, tx0, ty + 38, tw, 130, Polygon(hang), [&](int x, int y) {
        float fold = 0.5f + 0.5f * std::sin((x - tx0) * 0.11f);
        return Scale(tablecloth, (0.55f + 0.3f * fold) * (1.0f - 0.25f * (y - ty - 38) / 130.0f));
    });
    FillFlat(c, tx0, ty + 36, tw, 6, Rect(0, 0, tw, 5), Scale(tablecloth, 0.5f), 0.6f);

    // The table top; the floor beside the table and behind it.
    const auto floorScale = [&](int y) {
        // Linear in y: 0.8 at the wall's foot and 1.0 at kPlayBottom. The bands below take their
        // scales at their own top and bottom from this.
        return kRoomFar + (kRoomNear - kRoomFar) * (y - floorY) / static_cast<float>(kPlayBottom - floorY);
    };
    Surface top;
    // Inset by 60 pixels at the sides, since the cloth's far edge is narrower than its near one.
    top.left = tx0 + 60, top.right = tx0 + tw - 60, top.top = ty + 8, top.bottom = ty + 30;
    top.farScale = top.nearScale = 0.85f;
    surfaces.push_back(top);
    using Band = std::array<int, 4>; // left, right, top, bottom
    // Left of the table, right of it, and a shallow strip behind it. That strip ends at floorY +
    // 40, above the table top at floorY + 60, so feet there are not drawn on the cloth.
    for (auto [left, right, y0, y1] : {Band{40, tx0 - 10, floorY + 26, kPlayBottom},
                                       Band{tx0 + tw + 10, kWidth - 40, floorY + 26, kPlayBottom},
                                       Band{tx0 + 10, tx0 + tw - 10, floorY + 14, floorY + 40}}) {
        Surface floor;
        floor.left = left, floor.right = right, floor.top = y0, floor.bottom = y1;
        floor.farScale = floorScale(y0), floor.nearScale = floorScale(y1);
        surfaces.push_back(floor);
    }
}

// baseY is where the trunk meets the ground; the crown's middle is 1.25 x size above it. haze
// mixes bark and leaves towards a pale blue grey for distance. r is the caller's own, so the draws
// made here move the sequence for whatever is painted next.
void PaintTree(Canvas& c, Random& r, const Noise& n, float x, float baseY, float size, float haze) {
    Rgb bark = Mix(Hex(0x4A3424), Hex(0x9AAAB8), haze);
    FillShape(c, static_cast<int>(x - size * 0.12f), static_cast<int>(baseY - size * 1.1f),
              static_cast<int>(size * 0.24f) + 2, static_cast<int>(size * 1.1f) + 2,
              Polygon({{size * 0.05, 0}, {size * 0.19, 0}, {size * 0.24, size * 1.1}, {0, size * 1.1}}),
              [&](int px, int) {
                  return Scale(bark, 0.7f + 0.5f * Smooth(x - size * 0.12f, x + size * 0.12f, px));
              });
    Rgb leaf = Mix(Pick(r, {0x3F6A2A, 0x4E7A30, 0x35602E, 0x6A7A2A}), Hex(0x9AB0B8), haze);
    // The number of dabs grows with size: a tree of 300 gets 270, one of 50 gets 45.
    int blobs = static_cast<int>(size * 0.9f);
    for (int i = 0; i < blobs; ++i) {
        // The square root below spreads the dabs evenly over the crown; a plain random radius
        // would pile them up in the middle.
        float a = static_cast<float>(r.uniform(0, kTau)),
              d = static_cast<float>(std::sqrt(r.unit())) * size * 0.62f;
        float bx = x + std::cos(a) * d * 1.1f, by = baseY - size * 1.25f + std::sin(a) * d * 0.8f;
        // Brightest at the upper left, where both offsets from the crown's middle are negative,
        // and darkest at the lower right.
        float lit = Smooth(size * 0.7f, -size * 0.7f, (bx - x) + (by - baseY + size * 1.25f));
        Rgb col = Scale(leaf, 0.55f + 0.6f * lit + 0.1f * (n.value(bx * 0.1f, by * 0.1f) - 0.5f));
        c.dab(bx, by, size * 0.16f, size * 0.11f, static_cast<float>(r.uniform(0, kTau)), col, 0.9f);
    }
}

void PaintGarden(Canvas& c, Random r, std::vector<Surface>& surfaces, GardenPath& path) {
    Noise n(r.next());
    float sunX = static_cast<float>(r.uniform(200, 824));
    const int horizon = 300 + r.range(-20, 20);
    // Must be set before path.CentreAt, HalfWidthAt or Nearness is called, because they measure
    // from the horizon; path.x likewise before CentreAt. The meadow below is the first to use
    // them.
    path.horizon = horizon;
    c.fillAll([&](int x, int y) {
        // Sky goes 40 pixels past the horizon so that none of the flat green shows through above
        // the hills; the green itself ends up under the meadow.
        if (y < horizon + 40) {
            float v = y / float(horizon + 40);
            Rgb sky = Mix(Hex(0x4F86C6), Hex(0xF3E6C8), Smooth(0.1f, 1.0f, v));
            float dx = (x - sunX) / 300.0f, dy = (y - 110) / 260.0f;
            // A warm glow round the sun's place, strongest at y 110 and mixed in by at most 0.6.
            sky = Mix(sky, Hex(0xFFF4D6), 0.6f * std::exp(-(dx * dx + dy * dy) * 3));
            float cloud = Smooth(0.55f, 0.72f, n.fbm(x / 190.0f, y / 70.0f, 5));
            return Mix(sky, Scale(Hex(0xFFFFFF), 0.9f + 0.1f * (1 - v)), cloud * 0.9f);
        }
        return Hex(0x5A7A3A);
    });
    // Distant mountains, then nearer hills, each hazier with distance.
    for (int range = 0; range < 2; ++range) {
        // The first pass is the tall, pale range and the second the lower, greener one over its
        // foot. range also shifts the noise, so the outlines differ.
        float base = horizon + (range == 0 ? -40.0f : 10.0f), height = range == 0 ? 120.0f : 70.0f;
        Rgb col = range == 0 ? Hex(0x8C9FB8) : Hex(0x6F8E6A);
        Mask m{kWidth, kHeight, std::vector<float>(static_cast<size_t>(kWidth) * kHeight)};
        for (int x = 0; x < kWidth; ++x) {
            float top =
                base - height * n.fbm(x / (range == 0 ? 260.0f : 170.0f) + range * 9, 0.5f + range, 5);
            // Fills a column from the ridge down with a soft first pixel. For top = 200.4, row 199
            // gets 0, row 200 gets 0.6 and row 201 gets 1.
            for (int y = std::max(0, static_cast<int>(top) - 1); y < kHeight; ++y)
                m.v[static_cast<size_t>(y) * kWidth + x] = std::clamp(y - top + 1.0f, 0.0f, 1.0f);
        }
        c.fill(m, 0, 0, [&](int x, int y) {
            float shade = 0.85f + 0.25f * n.fbm(x / 60.0f + range, y / 40.0f, 3);
            return Scale(Mix(col, Hex(0xD8E0E8), Smooth(base + 60, base - height, y) * 0.35f), shade);
        });
    }
    // The meadow, darker and stronger towards the viewer, with a path into it.
    const float pathX = static_cast<float>(r.uniform(380, 640));
    path.x = pathX;
    Mask meadow{kWidth, kHeight, std::vector<float>(static_cast<size_t>(kWidth) * kHeight)};
    for (int x = 0; x < kWidth; ++x) {
        // The meadow's upper edge waves between 30 and 55 pixels under the horizon.
        float top = horizon + 55 - 25 * n.fbm(x / 220.0f + 3, 7.0f, 4);
        for (int y = std::max(0, static_cast<int>(top) - 1); y < kHeight; ++y)
            meadow.v[static_cast<size_t>(y) * kWidth + x] = std::clamp(y - top + 1.0f, 0.0f, 1.0f);
    }
    c.fill(meadow, 0, 0, [&](int x, int y) {
        float near = Smooth(static_cast<float>(horizon), kHeight, y);
        Rgb grass = Mix(Hex(0x8DAA4A), Hex(0x4A6E2A), near);
        float tuft = n.fbm(x / 9.0f, y / 3.0f, 3);
        grass = Scale(grass, 0.8f + 0.4f * tuft);
        // Distance to the path's border: negative on the path, positive in the grass.
        float d = std::abs(x - path.CentreAt(static_cast<float>(y))) - path.HalfWidthAt(static_cast<float>(y));
        if (d < 0) {
            Rgb earth = Mix(Hex(0xC8B088), Hex(0x9A7A52), near);
            // Grass takes over from earth across the last 14 pixels inside the border, so the path
            // has no hard edge.
            return Scale(Mix(earth, grass, Smooth(-14, 0, d)), 0.85f + 0.3f * n.fbm(x / 14.0f, y / 6.0f, 3));
        }
        return grass;
    });
    // Trees along the hills and a big one at one side.
    int trees = r.range(5, 8);
    for (int i = 0; i < trees; ++i) {
        float x = static_cast<float>(r.uniform(20, 1004));
        // A tree that would block the path is dropped, not moved, so fewer than trees may appear.
        if (std::abs(x - pathX) < 60) continue;
        PaintTree(c, r, n, x, horizon + 50.0f + static_cast<float>(r.uniform(0, 25)),
                  static_cast<float>(r.uniform(50, 90)), 0.35f);
    }
    bool bigLeft = r.chance(0.5);
    // Painted after the small trees so it stands in front of them. Its foot is at 560 and its size
    // 300, which puts the crown's middle at y 185.
    PaintTree(c, r, n, bigLeft ? 110.0f : 914.0f, 560, 300, 0);
    {
        // Things caught in the big tree's crown, leaves in front of them.
        Surface crown;
        crown.seat = Surface::Seat::Among;
        crown.cover = Surface::Cover::Leaves;
        const int x = bigLeft ? 110 : 914;
        // A box round the crown's middle at 185, smaller than the crown itself: leaves reach about
        // 205 pixels to the sides and 149 up and down. SurfaceSpot narrows it further to the oval
        // inside.
        crown.left = x - 150, crown.right = x + 150, crown.top = 85, crown.bottom = 285;
        crown.farScale = crown.nearScale = 0.85f;
        surfaces.push_back(crown);
    }
    // The meadow, objects shrinking into the distance, grass round their
    // foot: in front of the fence on its side, never over the big trunk.
    const auto scale = [&](int y) { return 0.45f + 0.85f * Smooth(static_cast<float>(horizon), kHeight, y); };
    const int fenceLeft = bigLeft ? 300 : 40, fenceRight = bigLeft ? kWidth - 40 : 720;
    const int trunk = bigLeft ? 110 : 914, trunkBase = 560;
    // Strips in front of the fence, on both sides of the trunk, and in front of the trunk's foot.
    // With the tree on the left the second strip runs from 40 to 40 and is dropped by the width
    // test below.
    for (auto [left, right, top] :
         {std::array<int, 3>{fenceLeft, fenceRight, horizon + 164},
          std::array<int, 3>{bigLeft ? 40 : 721, trunk - 70, horizon + 85},
          std::array<int, 3>{trunk + 70, bigLeft ? 299 : kWidth - 40, horizon + 85},
          std::array<int, 3>{trunk - 70, trunk + 70, trunkBase + 12}}) {
        if (right <= left) continue;
        Surface grass;
        grass.cover = Surface::Cover::Grass;
        grass.left = left, grass.right = right, grass.top = top, grass.bottom = kPlayBottom;
        grass.farScale = scale(grass.top), grass.nearScale = scale(grass.bottom);
        surfaces.push_back(grass);
    }
    // A wooden fence across the middle distance.
    float fenceY = horizon + 150.0f;
    {
        // Small things left on its top rail: a cup, a bottle, not an anchor.
        Surface rail;
        rail.left = (bigLeft ? 300 : 20) + 30, rail.right = (bigLeft ? 1010 : 720) - 30;
        // The top rail's paint starts at fenceY - 50, so a foot at -47 has three rows of wood
        // above it. That is the lip of 3 set below.
        rail.top = rail.bottom = static_cast<int>(fenceY) - 47;
        rail.farScale = rail.nearScale = 0.6f;
        rail.maxHeight = 50;
        // Compared with a kind's own size before scaling: a bottle of 60 is let through, a hammer
        // of 64 is not.
        rail.largestKind = 60;
        rail.cover = Surface::Cover::Lip;
        rail.lip = 3;
        surfaces.push_back(rail);
    }
    Rgb fence = Hex(0x8A6A48);
    // Posts come first and the rails are painted across them afterwards. The start and end must
    // agree with the rail surface above.
    for (int x = bigLeft ? 300 : 20; x < (bigLeft ? 1010 : 720); x += 46) {
        FillShape(c, x, static_cast<int>(fenceY) - 60, 12, 70, RoundRect(0, 0, 11, 68, 2),
                  [&](int px, int) { return Scale(fence, 0.7f + 0.5f * Smooth(x, x + 11, px)); });
    }
    int fx0 = bigLeft ? 300 : 20, fx1 = bigLeft ? 1010 : 720;
    FillShape(c, fx0, static_cast<int>(fenceY) - 50, fx1 - fx0, 40,
              Rect(0, 0, fx1 - fx0, 8) + Rect(0, 24, fx1 - fx0, 32),
              [&](int x, int y) { return Scale(fence, 0.8f + 0.3f * n.fbm(x * 0.05f, y * 0.3f, 2)); });
    // Flowers in the grass.
    for (int i = 0; i < 500; ++i) {
        float x = static_cast<float>(r.uniform(0, kWidth)),
              y = static_cast<float>(r.uniform(horizon + 70, kHeight));
        // Flowers grow with nearness, from a half width of 1.5 pixels at the horizon to 5 at the
        // bottom of the canvas.
        float near = Smooth(static_cast<float>(horizon), kHeight, y);
        Rgb col = Pick(r, {0xF2F0E8, 0xF2D24A, 0xE07AA0, 0xB08AD8, 0xE8503A});
        c.dab(x, y, 1.5f + 3.5f * near, 1.2f + 2.5f * near, 0, col, 0.9f);
    }
    // Stones along the path.
    for (int i = 0; i < 14; ++i) {
        float y = static_cast<float>(r.uniform(horizon + 120, kHeight - 20));
        float near = path.Nearness(y);
        // Four pixels outside the path's border, on a random side, following its bend at that
        // height.
        float x = path.CentreAt(y) + (r.chance(0.5) ? 1 : -1) * (path.HalfWidthAt(y) + 4);
        float s = 8 + 30 * near;
        FillShape(c, static_cast<int>(x - s), static_cast<int>(y - s * 0.6f), static_cast<int>(2 * s),
                  static_cast<int>(1.2f * s), Ellipse(s, s * 0.6, s, s * 0.55), [&](int px, int py) {
                      float lit = Smooth(s, -s, (px - x) + (py - y) * 1.5f);
                      return Scale(Hex(0x9A958A), 0.55f + 0.6f * lit);
                  });
    }
}

// The inside of a chest seen from above: four wooden walls slope in to a
// velvet lining, lit from the top left, brass corners where the walls meet.
void PaintChest(Canvas& c, Random r, std::vector<Surface>& surfaces) {
    Noise n(r.next());
    const Rgb wood = Pick(r, {0x7A5232, 0x8C6238, 0x6A4428});
    const Rgb velvet = Pick(r, {0x7A1E2A, 0x1E4A5A, 0x3A2A6A});
    constexpr float kX0 = kChestLining.left, kY0 = kChestLining.top, kX1 = kChestLining.right,
                    kY1 = kChestLining.bottom;
    c.fillAll([&](int x, int y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (fx >= kX0 && fx < kX1 && fy >= kY0 && fy < kY1) {
            // Velvet: soft folds, a sheen where they turn to the light.
            const float fold = n.fbm(fx / 140.0f, fy / 60.0f, 4);
            const float sheen = Smooth(0.55f, 0.75f, fold);
            // Light fades across the diagonal, from 1 at the lining's top left corner to 0.65 at
            // its bottom right.
            const float light = 1.0f - 0.35f * ((fx - kX0) / (kX1 - kX0) + (fy - kY0) / (kY1 - kY0)) / 2;
            // The walls at the left and the top shade the velvet beside them. The shadow is
            // deepest at the edge and gone after 40 pixels.
            const float shadow = Smooth(0, 40, std::min(fx - kX0, fy - kY0));
            return Scale(Mix(velvet, Scale(velvet, 1.8f), sheen * 0.5f),
                         (0.55f + 0.5f * fold) * light * (0.45f + 0.55f * shadow));
        }
        // Which wall: the one whose edge of the lining the point lies beyond most.
        const float left = (kX0 - fx) / kX0, right = (fx - kX1) / (kWidth - kX1);
        const float top = (kY0 - fy) / kY0, bottom = (fy - kY1) / (kHeight - kY1);
        const float most = std::max({left, right, top, bottom});
        float shade;
        float along; // across the planks
        // Comparing floats for equality works here because most is a copy of one of the four. On a
        // tie the first test that matches decides, so top goes before bottom and left.
        if (most == top)
            shade = 0.55f, along = fy / 26.0f;
        else if (most == bottom)
            shade = 1.05f, along = fy / 20.0f;
        else if (most == left)
            shade = 1.15f, along = fx / 26.0f;
        else
            shade = 0.7f, along = fx / 26.0f;
        const float seam = Smooth(0.06f, 0.0f, Fract(along));
        // The long coordinate, divided by 90, runs along the planks, so the grain is stretched in
        // their direction on all four walls.
        const float grain = n.fbm(along * 3.0f, (most == left || most == right ? fy : fx) / 90.0f, 4);
        // The walls' top edges, a lighter rim round the canvas.
        const float rim = Smooth(24.0f, 10.0f, std::min({fx, fy, kWidth - fx, kHeight - fy}));
        Rgb colour = Scale(wood, shade * (0.7f + 0.45f * grain) * (1 - 0.45f * seam));
        return Mix(colour, Scale(wood, 1.4f), rim);
    });
    // Brass studs where the walls meet the lining.
    for (float x : {kX0, kX1})
        for (float y : {kY0, kY1})
            FillShape(c, static_cast<int>(x) - 16, static_cast<int>(y) - 16, 32, 32, Ellipse(16, 16, 14, 14),
                      [&](int px, int py) {
                          return Scale(Hex(0xC8A048), 0.7f + 0.6f * Smooth(32, 0, float(px + py)));
                      });
    // Seen from above and close: objects lie anywhere on the lining, large;
    // the walls slope up round it.
    Surface inside;
    inside.seat = Surface::Seat::Lie;
    inside.left = kChestLining.left + 4, inside.top = kChestLining.top + 4;
    // Cut off at kPlayBottom where the lining reaches lower, and kept 4 pixels inside the edge.
    inside.right = kChestLining.right - 4, inside.bottom = std::min(kChestLining.bottom, kPlayBottom) - 4;
    inside.farScale = inside.nearScale = 1.25f;
    surfaces.push_back(inside);
}

// A kind's own size: the longest side in pixels at scale 1 (the front of a
// room), and whether it may be caught among leaves.
struct KindSize {
    const char* kind;
    int size;
    bool among;
};
// SizeOf searches this by name. The size does two jobs: it is scaled for drawing, and Allowed
// compares it unscaled with a surface's largestKind.
constexpr KindSize kKindSizes[] = {
    {"key", 42, true},         {"candle", 54, false},    {"tea_cup", 48, false},
    {"book", 72, false},       {"clock", 66, false},     {"apple", 40, true},
    {"bottle", 60, false},     {"hammer", 64, false},    {"scissors", 52, false},
    {"feather", 54, true},     {"mushroom", 44, false},  {"hourglass", 56, false},
    {"magnifying_glass", 56, false}, {"spoon", 46, false}, {"bell", 48, true},
    {"ring", 32, false},       {"glasses", 50, true},    {"umbrella", 92, false},
    {"fish", 60, false},       {"leaf", 40, true},       {"crown", 56, false},
    {"anchor", 78, false},     {"horseshoe", 46, false}, {"coin", 30, false},
    {"clover_locket", 40, false}, {"vase", 70, false},      {"pencil", 52, false},
    {"shell", 40, false},      {"starfish", 48, false},  {"lantern", 68, true},
    {"teapot", 70, false},
};
// Smaller than this an object is hard to see at all.
constexpr double kMinSize = 30;

// A kind that is not in the table gets a middling 56 and is kept out of the leaves.
KindSize SizeOf(const std::string& kind) {
    for (const KindSize& k : kKindSizes)
        if (kind == k.kind) return k;
    return {"", 56, false};
}

bool Allowed(const Surface& s, const KindSize& k) {
    return (s.seat != Surface::Seat::Among || k.among) && k.size <= s.largestKind;
}

struct Spot {
    int x, y;
    float scale;
    // Points into the vector given to SurfaceSpot, so a Spot must not outlive that vector or a
    // change in its size.
    const Surface* surface;
};

// A random spot of a random surface, bigger bands more often, with the scale
// there; none when it falls outside an oval.
std::optional<Spot> SurfaceSpot(const std::vector<Surface>& surfaces, const KindSize& k, Random& r) {
    double total = 0;
    // The 24 gives single rows a share too. The 240 pixel window sill weighs 5760; the table top,
    // 324 wide and 22 deep, weighs 14904.
    for (const Surface& s : surfaces)
        if (Allowed(s, k)) total += double(s.right - s.left) * (s.bottom - s.top + 24);
    if (total <= 0) return std::nullopt;
    double at = r.uniform(0, total);
    for (const Surface& s : surfaces) {
        // Must skip the same surfaces as the sum above, or the walk through the weights would no
        // longer fit the total.
        if (!Allowed(s, k)) continue;
        // Walks along the weights until the drawn number is used up; the surface it ends in is the
        // choice.
        at -= double(s.right - s.left) * (s.bottom - s.top + 24);
        if (at > 0) continue;
        const int x = r.range(s.left, s.right), y = r.range(s.top, s.bottom);
        if (s.seat == Surface::Seat::Among) {
            const float u = (x - (s.left + s.right) / 2.0f) / ((s.right - s.left) / 2.0f),
                        v = (y - (s.top + s.bottom) / 2.0f) / ((s.bottom - s.top) / 2.0f);
            // Corners of the box lie outside the crown's oval. The try is given up here and the
            // caller draws again.
            if (u * u + v * v > 1) return std::nullopt;
        }
        // A single row has no depth to divide by and takes farScale. Otherwise y 525 in a band
        // from 500 to 600 gives t = 0.25, and scales of 0.8 and 1 give 0.85.
        const float t = s.bottom > s.top ? float(y - s.top) / float(s.bottom - s.top) : 0.0f;
        return Spot{x, y, s.farScale + (s.nearScale - s.farScale) * t, &s};
    }
    return std::nullopt;
}

// The threshold of one half leaves out the soft fringe of the outline, which would otherwise put
// the foot too low.
bool RowPainted(const Canvas& sprite, int y) {
    for (int x = 0; x < sprite.width(); ++x)
        if (sprite.alphaAt(x, y) > 0.5f) return true;
    return false;
}

// The lowest row of the sprite with paint: where it meets what it stands on.
int FootRow(const Canvas& sprite) {
    for (int y = sprite.height() - 1; y > 0; --y)
        if (RowPainted(sprite, y)) return y;
    // A sprite with no row solid enough to count is treated as standing on its last row.
    return sprite.height() - 1;
}

// Rows of paint from the top one to the foot.
int PaintedHeight(const Canvas& sprite, int foot) {
    int top = 0;
    while (top < foot && !RowPainted(sprite, top))
        ++top;
    return foot - top + 1;
}

// Where a sprite's paint ends: its lowest row (where it meets what it stands
// on), the columns of its lowest fifth (the width it stands on) and the rows
// a cover in front of its foot may hide (a quarter of its painted height).
struct Footprint {
    int foot, left, right, coverable;
};

Footprint FootprintOf(const Canvas& sprite) {
    const int w = sprite.width();
    // Left and right start the wrong way round so that the first painted pixel sets both. If they
    // are still crossed after the loop, the whole width is used.
    Footprint f{FootRow(sprite), w, 0, 0};
    f.coverable = PaintedHeight(sprite, f.foot) / 4;
    // With the foot in row 49 the fifth is 10 rows, so 39 to 49 are searched. At least two rows
    // above the foot are looked at in small sprites.
    for (int y = std::max(0, f.foot - std::max(2, (f.foot + 1) / 5)); y <= f.foot; ++y)
        for (int x = 0; x < w; ++x)
            if (sprite.alphaAt(x, y) > 0.5f) f.left = std::min(f.left, x), f.right = std::max(f.right, x);
    if (f.left > f.right) f.left = 0, f.right = w - 1;
    return f;
}

// Rows of an object's foot that the edge of a board in front of it hides.
int LipRows(const Surface& s, const Footprint& f) {
    // Small things are hidden less than the full lip: one with 20 painted rows may lose 5, so a
    // lip of 6 becomes 5.
    return s.cover == Surface::Cover::Lip ? std::min(s.lip, f.coverable) : 0;
}

// The object's layer: a soft shadow down and right (the light comes from the
// top left), a dark oval where it stands on something, and the sprite in the
// light and a touch of the colour of its spot. Behind a board's edge the
// shadows end at the edge: below it they would frame the edge's copy.
Canvas ShadedLayer(const Canvas& sprite, const Footprint& f, bool stands, int lipRows, Rgb spot, float light) {
    const int w = sprite.width(), h = sprite.height();
    Canvas layer(w + kShadowMargin, h + (stands ? std::max(kShadowMargin, f.foot + 8 - h) : kShadowMargin));
    // The cast shadow is fainter for standing things because the dark oval at their foot is added
    // to it.
    layer.fill(
        Blurred(sprite.alphaMask(), 3, 2), kShadowX, kShadowY,
        [](int, int) { return Rgb{0.05f, 0.03f, 0.02f}; }, stands ? 0.22f : 0.4f);
    if (stands && lipRows == 0) {
        // For a foot from column 10 to 50 the oval has a half width of 23 and a half height of
        // 4.1. It is moved 2 pixels right, away from the light.
        const double rx = (f.right - f.left) / 2.0 + 3, ry = std::max(2.5, rx * 0.18);
        const double cx = (f.left + f.right) / 2.0 + 2;
        layer.fill(
            Blurred(RenderMask(layer.width(), layer.height(), Ellipse(cx, f.foot + 1, rx, ry)), 2, 2), 0, 0,
            [](int, int) { return Rgb{0.04f, 0.03f, 0.02f}; }, 0.55f);
    }
    if (lipRows > 0) {
        Mask above{layer.width(), layer.height(), std::vector<float>(size_t(layer.width()) * layer.height(), 1.0f)};
        // Clears the shadows from the first hidden row down. This has to come before the sprite is
        // laid over the layer, or its foot would be cut away too.
        std::fill(above.v.begin() + static_cast<std::ptrdiff_t>(size_t(f.foot - lipRows) * layer.width()),
                  above.v.end(), 0.0f);
        layer.multiplyAlpha(above);
    }
    Canvas tinted(w, h);
    // colourAt gives straight colour and the mask puts the alpha back, so dimming and tinting
    // leave the sprite's edges as they were.
    tinted.fill(sprite.alphaMask(), 0, 0,
                [&](int x, int y) { return Mix(Scale(sprite.colourAt(x, y), light), spot, 0.12f); });
    layer.over(tinted, 0, 0);
    return layer;
}

// A cover's shape in the painting's own colours, pixel for pixel, also
// where it is clear (so a filtered edge blends in no dark): it hides its
// object's foot and shows nothing once the object is found.
std::vector<uint8_t> InPaintingColours(const Canvas& shape, const Canvas& background, int x0, int y0) {
    Canvas painting(shape.width(), shape.height());
    // Converted while fully opaque and given the shape's alpha afterwards, because toRgba8 would
    // turn the clear pixels black. colourAt clamps, so the box may reach past the painting.
    painting.fillAll([&](int x, int y) { return background.colourAt(x0 + x, y0 + y); });
    std::vector<uint8_t> rgba = painting.toRgba8();
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            rgba[(size_t(y) * shape.width() + x) * 4 + 3] =
                static_cast<uint8_t>(std::lround(std::clamp(shape.alphaAt(x, y), 0.0f, 1.0f) * 255));
    return rgba;
}

// The painting's art in front of an object seated at (left, top), as its
// surface has it: the board's edge, grass round its foot or leaves round
// its sides, in the colours painted there.
std::optional<mkscene::Layer> FrontArt(const Surface& s, const Canvas& background, const Canvas& sprite,
                                       const Footprint& f, int left, int top, const std::string& name,
                                       Random& r) {
    const int w = sprite.width(), h = sprite.height();
    switch (s.cover) {
    case Surface::Cover::None:
        return std::nullopt;
    case Surface::Cover::Lip: {
        // Just over the paint of the rows it hides.
        const int from = f.foot - LipRows(s, f);
        // The columns that carry paint in the hidden rows. The low threshold takes in the
        // outline's faint fringe, so none of it sticks out beside the cover.
        int paintLeft = w, paintRight = -1;
        for (int y = std::max(0, from); y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (sprite.alphaAt(x, y) > 0.01f) paintLeft = std::min(paintLeft, x), paintRight = std::max(paintRight, x);
        const int x0 = std::max(0, left + paintLeft - 2), x1 = std::min(kWidth, left + paintRight + 3);
        const int y0 = std::max(0, top + from), y1 = std::min(kHeight, top + h);
        // Nothing is left to cover once the box has been cut to the painting.
        if (x1 <= x0 || y1 <= y0) return std::nullopt;
        Canvas lip(x1 - x0, y1 - y0);
        Mask all{lip.width(), lip.height(), std::vector<float>(size_t(lip.width()) * lip.height(), 1.0f)};
        // An opaque copy of the painting over the hidden rows: the object seems to stand behind
        // the board although its layer is complete.
        lip.fill(all, 0, 0, [&](int x, int y) { return background.colourAt(x0 + x, y0 + y); });
        return mkscene::Layer{name, x0, y0, lip.width(), lip.height(), lip.toRgba8()};
    }
    case Surface::Cover::Grass: {
        // A third more than the coverable rows, since blades are uneven and let the foot show
        // through: 12 rows give 16. Kept between 3 and 18 pixels.
        const int coverH = std::clamp(f.coverable * 4 / 3, 3, 18);
        const int x0 = left + f.left - 6, y0 = top + f.foot - coverH - 2;
        Canvas grass(f.right - f.left + 12, coverH + 8);
        for (int i = 0; i < (f.right - f.left) / 2 + 3; ++i) {
            const float bx = static_cast<float>(r.uniform(3, grass.width() - 3));
            // In the layer the foot is at row coverH + 2, so blades are rooted on that row or up
            // to 3 pixels below it.
            const float by = static_cast<float>(coverH + 2 + r.uniform(0, 3));
            const float len = static_cast<float>(r.uniform(0.35, 1.0)) * coverH;
            const float tilt = static_cast<float>(r.uniform(-0.4, 0.4));
            // Takes the ground's colour just under the root, so the blades match the grass at that
            // place.
            const Rgb c = Scale(background.colourAt(x0 + static_cast<int>(bx), y0 + static_cast<int>(by) + 3),
                                static_cast<float>(r.uniform(0.75, 1.15)));
            // The dab's long axis is turned upright and tilted, and its middle is set half a
            // length up from the root.
            grass.dab(bx + std::sin(tilt) * len / 2, by - std::cos(tilt) * len / 2, len / 2, 1.3f,
                      kTau / 4 + tilt, c, 0.95f);
        }
        return mkscene::Layer{name,
                              x0,
                              y0,
                              grass.width(),
                              grass.height(),
                              InPaintingColours(grass, background, x0, y0)};
    }
    case Surface::Cover::Leaves: {
        // Eight pixels of room on all sides, so leaves can stick out beyond the sprite.
        Canvas leaves(w + 16, h + 16);
        // The count grows with the width: a sprite 60 pixels wide gets 7 leaves.
        for (int i = 0, n = 4 + w / 20; i < n; ++i) {
            // On a side (top, bottom, left, right), a little way in.
            const int side = r.range(0, 3);
            const float along = static_cast<float>(r.uniform(0.1, 0.9)),
                        in = static_cast<float>(r.uniform(0.0, 0.18));
            // Sides 0 and 1 spread along the width and go in from top or bottom; 2 and 3 go in
            // from left or right. On side 2 with in = 0.1 and w = 60, x is 8 + 6 = 14.
            const float x = 8 + (side < 2 ? along * w : (side == 2 ? in * w : (1 - in) * w));
            const float y = 8 + (side >= 2 ? along * h : (side == 0 ? in * h : (1 - in) * h));
            const Rgb under =
                background.colourAt(left - 8 + static_cast<int>(x), top - 8 + static_cast<int>(y));
            const Rgb c = Scale(under, static_cast<float>(r.uniform(0.85, 1.2)));
            leaves.dab(x, y, static_cast<float>(r.uniform(9, 15)), static_cast<float>(r.uniform(4, 7)),
                       static_cast<float>(r.uniform(0, kTau)), c, 0.95f);
        }
        return mkscene::Layer{name,
                              left - 8,
                              top - 8,
                              leaves.width(),
                              leaves.height(),
                              InPaintingColours(leaves, background, left - 8, top - 8)};
    }
    }
    return std::nullopt;
}

float Luminance(Rgb c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Shapes like the hidden objects but part of the painting: other kinds, dulled
// and sunk into the background where such things lie.
void PaintClutter(Canvas& c, Random r, const std::vector<std::string>& hidden, int count,
                  const std::vector<Surface>& surfaces) {
    std::vector<const ObjectKind*> others;
    for (const ObjectKind& kind : ObjectKinds())
        if (std::find(hidden.begin(), hidden.end(), kind.name) == hidden.end()) others.push_back(&kind);
    // When the hidden kinds use up the whole list, clutter falls back on all of them so there is
    // something to choose from.
    if (others.empty())
        for (const ObjectKind& kind : ObjectKinds())
            others.push_back(&kind);
    for (int i = 0; i < count; ++i) {
        const ObjectKind& kind = *others[r.range(0, static_cast<int>(others.size()) - 1)];
        const KindSize own = SizeOf(kind.name);
        std::optional<Spot> spot;
        // Up to eight draws, because a spot in a crown can fall outside its oval. After that this
        // piece is left out, so count is an upper limit.
        for (int t = 0; t < 8 && !spot; ++t)
            spot = SurfaceSpot(surfaces, own, r);
        if (!spot) continue;
        const bool stands = spot->surface->seat == Surface::Seat::Stand;
        const double size = std::max(kMinSize, own.size * double(spot->scale) * r.uniform(0.8, 1.1));
        Canvas sprite =
            DrawObject(kind, size, stands ? r.uniform(-0.15, 0.15) : r.uniform(-0.6, 0.6), r.next());
        // The place of the sprite's middle. For a standing thing 60 high with its foot in row 52
        // and a spot at y 500 that is 478; its top is then 448 and the foot back at 500.
        const float x = static_cast<float>(spot->x),
                    y = static_cast<float>(stands ? spot->y - FootRow(sprite) + sprite.height() / 2
                                                  : spot->y);
        const Surface& s = *spot->surface;
        // Lying things must fit inside their surface entirely, or they would run up the walls
        // round it. One that does not is dropped without another try.
        if (s.seat == Surface::Seat::Lie &&
            (x - sprite.width() / 2 < s.left || x + sprite.width() / 2 > s.right ||
             y - sprite.height() / 2 < s.top || y + sprite.height() / 2 > s.bottom))
            continue;
        // Take on the colours underneath so the shape reads as scenery; it
        // casts its shadow like the hidden objects.
        Rgb under = c.colourAt(static_cast<int>(x), static_cast<int>(y));
        Canvas dulled(sprite.width(), sprite.height());
        Mask a = sprite.alphaMask();
        dulled.fill(a, 0, 0, [&](int px, int py) { return Mix(sprite.colourAt(px, py), under, 0.4f); });
        // Painted straight into c, so a later piece may cover an earlier one and takes its colours
        // from it.
        c.over(ShadedLayer(dulled, FootprintOf(dulled), stands, 0, under, 1.0f),
               static_cast<int>(x) - sprite.width() / 2, static_cast<int>(y) - sprite.height() / 2);
    }
}

// Foreground art that half covers whatever lies under it: a potted plant
// indoors, a shrub outdoors, in a bottom corner. Its canvas and place.
std::tuple<Canvas, int, int> Plant(Theme theme, Random front) {
    Noise n(front.next());
    {
        Canvas leaves(360, 300);
        Rgb leaf = theme == Theme::Room ? Hex(0x3E6A34) : Hex(0x4A7A2E);
        // Leaves fan out from here: just below the pot's rim indoors, from the lower edge of the
        // canvas outdoors.
        const float baseX = 180, baseY = theme == Theme::Room ? 206.0f : 300.0f;
        for (int i = 0; i < 150; ++i) {
            // y grows downwards, so these negative angles point up, from nearly flat left to
            // nearly flat right.
            float a = static_cast<float>(front.uniform(-2.8, -0.35));
            float d = static_cast<float>(front.uniform(30, 200));
            float x = baseX + std::cos(a) * d * 0.9f, y = baseY + std::sin(a) * d;
            Rgb col = Scale(leaf, 0.5f + 0.65f * static_cast<float>(front.unit()) *
                                             (0.6f + 0.4f * (baseY - y) / 200));
            leaves.dab(x, y, static_cast<float>(front.uniform(14, 26)),
                       static_cast<float>(front.uniform(5, 9)), a, col, 0.95f);
        }
        // The pot goes on after the leaves and hides where they start.
        if (theme == Theme::Room) {
            FillShape(leaves, 110, 200, 140, 100, Polygon({{0, 0}, {140, 0}, {120, 100}, {20, 100}}),
                      [&](int x, int y) {
                          return Scale(Hex(0xA8583A),
                                       0.65f + 0.5f * Smooth(110, 250, x) - 0.1f * (y - 200) / 100.0f);
                      });
            FillShape(leaves, 100, 190, 160, 20, RoundRect(0, 0, 160, 18, 4),
                      [&](int, int) { return Hex(0xB8684A); });
        }
        bool left = front.chance(0.5);
        // The canvas is 360 wide, so 60 pixels of it hang over the side of the scene in either
        // corner. Its lower edge ends 40 pixels above the scene's.
        int x = left ? -60 : kWidth - 300, y = kHeight - 300 - 40;
        return {std::move(leaves), x, y};
    }
}


} // namespace

float GardenPath::Nearness(float y) const {
    // 0 at the horizon and above, 1 at the lower edge of the canvas, eased at both ends.
    return Smooth(static_cast<float>(horizon), kHeight, y);
}

float GardenPath::CentreAt(float y) const {
    const float near = Nearness(y);
    // The path starts at x on the horizon and swings to the right: 45 pixels at half nearness and
    // back to about 13 at the bottom.
    return x + 90 * near * std::sin(near * 3.0f);
}

float GardenPath::HalfWidthAt(float y) const {
    const float near = Nearness(y);
    // Squaring the nearness keeps the path thin for long and then widens it quickly: 8 pixels at
    // the horizon, 50.5 halfway, 178 at the bottom.
    return 8 + 170 * near * near;
}

Mask GatewayMask(const Gateway& g) {
    // In the gateway's own coordinates, with (0, 0) at its top left, so callers place it at
    // (g.left, g.top).
    return RenderMask(g.width, g.height, ArchShape(g.width, g.height));
}

void PaintGateway(Canvas& c, const Gateway& g, bool open) {
    const int w = g.width, h = g.height;
    // Starts again from the gateway's own seed, and nothing is drawn after the gate is chosen. The
    // garden behind is therefore the same open or shut, and an open gate can be painted over a
    // shut one.
    Random r(g.seed);
    const Noise n(r.next());
    // Sky and far hills; a lawn below them with a gravel path running away
    // between hedges, flowers along it.
    const float horizon = 0.52f;
    Canvas view(w, h);
    view.fillAll([&](int x, int y) {
        const float u = x / float(w), v = y / float(h);
        // Shows the upper 74 percent of the landscape above this horizon, leaving its lowest part
        // to the lawn.
        if (v < horizon) return ViewColour(n, u, v / horizon * 0.74f, 0);
        const float depth = (v - horizon) / (1 - horizon);
        const float half = 0.04f + 0.3f * depth;
        const float grain = n.fbm(x * 0.15f, y * 0.15f, 3);
        if (std::abs(u - 0.5f) < half)
            return Scale(Hex(0xCDB88E), (0.75f + 0.35f * depth) * (0.85f + 0.25f * grain));
        return Scale(Mix(Hex(0x6E9A44), Hex(0x3F6A2A), depth), 0.8f + 0.35f * grain);
    });
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 70; ++i) {
            const float v = static_cast<float>(r.uniform(horizon - 0.08, horizon + 0.22));
            const float depth = std::max(0.0f, (v - horizon) / (1 - horizon));
            // The hedge's inner edge stays outside the path, whose half width is 0.04 + 0.3 x
            // depth, and spreads with it towards the viewer.
            const float edge = 0.5f + (side == 0 ? -1.0f : 1.0f) * (0.08f + 0.32f * depth);
            const float u = edge + (side == 0 ? -1.0f : 1.0f) * static_cast<float>(r.uniform(0.0, 0.22));
            view.dab(u * w, v * h, static_cast<float>(r.uniform(5, 10)), static_cast<float>(r.uniform(3, 6)),
                     static_cast<float>(r.uniform(0, kTau)),
                     Scale(Hex(0x2F5A26), static_cast<float>(r.uniform(0.7, 1.25))), 0.95f);
        }
    for (int i = 0; i < 28; ++i) {
        const float v = static_cast<float>(r.uniform(horizon + 0.1, 0.97));
        const float depth = (v - horizon) / (1 - horizon);
        const float u = 0.5f + (r.chance(0.5) ? -1.0f : 1.0f) *
                                   (0.06f + 0.3f * depth + static_cast<float>(r.uniform(0, 0.05)));
        const Rgb bloom = Pick(r, {0xE04A3A, 0xF2D24A, 0xF4F0E6, 0xC85AA8});
        view.dab(u * w, v * h, 2 + 3 * depth, 2 + 3 * depth, 0, bloom, 0.95f);
    }
    const Mask inside = GatewayMask(g);
    // Painted on a canvas of its own first, since dabs know no mask; the arch then cuts the whole
    // view to shape at once.
    c.fill(inside, g.left, g.top, [&](int x, int y) { return view.colourAt(x - g.left, y - g.top); });

    // Wrought iron, lit from the left.
    const Rgb iron = Hex(0x2E2B28);
    Shapes bars;
    constexpr double kBar = 4, kRail = 6;
    if (!open) {
        // Shut: two leaves meeting in the middle, bars between three rails.
        for (double x = 9; x < w - 4; x += 15)
            bars = bars + Rect(x, 0, x + kBar, h);
        // For a gateway 292 high the rails start at about 105, 187 and 280.
        for (double y : {h * 0.36, h * 0.64, h - 12.0})
            bars = bars + Rect(0, y, w, y + kRail);
        bars = bars + Rect(w / 2.0 - 4, 0, w / 2.0 + 4, h) + Rect(0, 0, 7, h) + Rect(w - 7, 0, w, h);
    } else {
        // Swung in towards the garden: each leaf seen edge-on at its post,
        // its rails running away from the wall.
        const double leaf = w * 0.2;
        for (int side = 0; side < 2; ++side) {
            // Mirrors x for the right hand leaf, so both leaves share the geometry below.
            const auto at = [&](double x) { return side == 0 ? x : w - x; };
            for (double x = 0; x <= leaf; x += leaf / 5)
                bars = bars + Polygon({{at(x), 8 + x * 0.35},
                                       {at(x) + (side == 0 ? kBar : -kBar), 8 + x * 0.35},
                                       {at(x) + (side == 0 ? kBar : -kBar), h - 6 - x * 0.3},
                                       {at(x), h - 6 - x * 0.3}});
            // The far end of a rail moves 12 percent of the way to the middle height, so the rails
            // draw together with distance: one at 105 ends near 110.
            for (double y : {h * 0.36, h * 0.64, h - 12.0})
                bars = bars + Polygon({{at(0), y},
                                       {at(leaf), y + (h / 2.0 - y) * 0.12},
                                       {at(leaf), y + (h / 2.0 - y) * 0.12 + kRail},
                                       {at(0), y + kRail}});
        }
    }
    Mask gate = RenderMask(w, h, bars);
    // Cuts the ironwork to the arch, since the bars are drawn as plain rectangles up to the
    // corners.
    for (size_t i = 0; i < gate.v.size(); ++i)
        gate.v[i] *= inside.v[i];
    c.fill(gate, g.left, g.top, [&](int x, int) {
        // The fourth power narrows the sine's waves to thin upright glints, leaving the iron dark
        // between them.
        return Scale(iron, 0.9f + 0.9f * std::pow(std::abs(std::sin((x - g.left) * 0.8f)), 4.0f));
    });
}

Painting PaintScene(Theme theme, uint64_t seed, bool gateway) {
    Painting p{Canvas(kWidth, kHeight), {}, {}, {}};
    Random r(seed);
    // Only the room takes the gateway into account, and only the garden creates p.path; the chest
    // leaves both empty.
    if (theme == Theme::Room)
        PaintRoom(p.canvas, r.fork("room"), p.surfaces, gateway ? &p.gateway : nullptr);
    else if (theme == Theme::Chest)
        PaintChest(p.canvas, r.fork("chest"), p.surfaces);
    else
        PaintGarden(p.canvas, r.fork("garden"), p.surfaces, p.path.emplace());
    return p;
}

Canvas PaintBackground(Theme theme, uint64_t seed) {
    return PaintScene(theme, seed).canvas;
}

void BrushStrokes(Canvas& canvas, uint64_t seed, float length, float alpha) {
    Random r(seed);
    Noise flow(r.next());
    // Strokes read their colours from this copy. Reading from the canvas itself would pick up
    // strokes already laid and smear the colours along.
    Canvas source = canvas;
    const int w = canvas.width(), h = canvas.height();
    // Brightness, slightly blurred: strokes run along its contours and shorten
    // where it changes fast, so edges stay crisp and flat areas get long strokes.
    std::vector<float> lum(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c = source.colourAt(x, y);
            lum[static_cast<size_t>(y) * w + x] = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        }
    BoxBlur(lum, w, h, 2, 1);
    auto at = [&](int x, int y) {
        return lum[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    const float step = length * 0.5f;
    // The grid step is half a stroke's length and each stroke is moved at random within its cell,
    // so neighbours overlap without showing rows.
    for (float gy = 0; gy < h; gy += step)
        for (float gx = 0; gx < w; gx += step) {
            float x = gx + static_cast<float>(r.uniform(0, step)),
                  y = gy + static_cast<float>(r.uniform(0, step));
            int ix = static_cast<int>(x), iy = static_cast<int>(y);
            // Differences across four pixels; their direction is the one in which the brightness
            // climbs fastest.
            float gxv = at(ix + 2, iy) - at(ix - 2, iy), gyv = at(ix, iy + 2) - at(ix, iy - 2);
            float edge = std::sqrt(gxv * gxv + gyv * gyv);
            // A quarter turn from the slope follows the contour. Where the picture is nearly flat
            // the slope is only noise, so a slowly changing flow gives the direction.
            float angle = edge > 0.02f ? std::atan2(gyv, gxv) + kTau / 4
                                       : flow.fbm(x / 180.0f, y / 180.0f, 2) * kTau * 1.5f;
            float len = length * (edge > 0.06f ? 0.45f : 1.0f) * static_cast<float>(r.uniform(0.7, 1.2));
            Rgb col = Scale(source.colourAt(ix, iy), 1.0f + static_cast<float>(r.uniform(-0.05, 0.05)));
            canvas.dab(x, y, len, std::max(1.2f, len * 0.3f), angle, col, alpha);
        }
}

ObjectSeater::ObjectSeater(Canvas background, std::vector<Surface> surfaces)
    : background_(std::move(background)), surfaces_(std::move(surfaces)) {
    // Average brightness from every eighth pixel in both directions. Seat compares a spot's light
    // with it.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < background_.height(); y += 8)
        for (int x = 0; x < background_.width(); x += 8, ++n)
            sum += Luminance(background_.colourAt(x, y));
    meanLight_ = n > 0 ? static_cast<float>(sum / n) : 0.5f;
    // The HUD slides down over the top middle whenever a charm is picked.
    Avoid(kHudLeft, -kHeight, kHudRight, kHudBottom);
}

void ObjectSeater::Avoid(int left, int top, int right, int bottom) {
    avoid_.push_back({left, top, right, bottom});
}

void ObjectSeater::Behind(const Mask& alpha, int x, int y) {
    // Art that will be drawn over the objects later. Seat uses it to limit how much of an object
    // ends up hidden under it.
    behind_.push_back({alpha, {x, y}});
}

ObjectSeater::Seated ObjectSeater::Seat(const std::string& layerName, const std::string& kindName,
                                        Random& place, Random& own, double size,
                                        std::optional<uint64_t> look) {
    // Tries random spots, scores each by what it would overlap and keeps the best, then draws the
    // sprite once for the winner. place supplies the choice of spot and own the object's look, so
    // a different number of tries does not alter the look.
    const ObjectKind* kind = FindObjectKind(kindName);
    const KindSize k = SizeOf(kindName);
    // Spots tried; more while none is clear of what must be avoided.
    constexpr int kTries = 160, kMostTries = 1000;
    constexpr float kMostBehind = 0.25f; // of an object under foreground art
    constexpr float kMostTaken = 0.12f;  // of an object under others
    struct Choice {
        Spot spot{0, 0, 1, nullptr};
        double size = 0, angle = 0;
        // Starts so bad that the first spot found replaces it, which also sets spot.surface.
        double badness = 1e30, distance = -1;
    } best;
    // Scores of 1e6 and more mean that a hard rule is broken by the best spot so far. The search
    // then goes on past 160 tries, up to 1000.
    for (int t = 0; t < (best.badness < 1e6 ? kTries : kMostTries) && kind != nullptr; ++t) {
        const std::optional<Spot> spot = SurfaceSpot(surfaces_, k, place);
        if (!spot) continue;
        const Surface& s = *spot->surface;
        const bool stands = s.seat == Surface::Seat::Stand;
        // Standing things stand up; lying things lie any way.
        const double angle = stands                ? place.uniform(-0.12, 0.12)
                             : place.chance(0.25) ? place.uniform(-1.2, 1.2)
                                                  : place.uniform(-0.4, 0.4);
        // A size given by the caller replaces both the kind's own size and the surface's scale.
        double sz = size > 0 ? size : std::max(kMinSize, k.size * double(spot->scale));
        const double design = std::max(kind->width, kind->height);
        auto [w, h] = ObjectPainter::SpriteSize(kind->width, kind->height, sz / design, angle);
        if (h > s.maxHeight) {
            // Shrinks in proportion: a size of 80 that comes out 100 high under a limit of 84
            // becomes 67.2. It stops at kMinSize, or at the given size if that is smaller.
            sz = std::max(std::min(sz, kMinSize), sz * s.maxHeight / h);
            std::tie(w, h) = ObjectPainter::SpriteSize(kind->width, kind->height, sz / design, angle);
        }
        // The layer's box: the sprite and its shadow below and to the right.
        const int left = spot->x - w / 2, top = stands ? spot->y - h + 2 : spot->y - h / 2;
        const Box box{left, top, left + w + kShadowMargin,
                      stands ? spot->y + kShadowMargin : top + h + kShadowMargin};
        const double area = double(w) * h;
        double badness = 0;
        // Leaving the play area costs more than a few overlapped pixels, yet spots stay
        // comparable, so there is a least bad one when none fits.
        if (box.left < 8 || box.right > kWidth - 8 || box.top < kPlayTop || box.bottom > kPlayBottom + 6)
            badness += 1e9;
        const auto overlap = [&](const Box& o) {
            const int l = std::max(box.left, o.left), r = std::min(box.right, o.right);
            const int tp = std::max(box.top, o.top), b = std::min(box.bottom, o.bottom);
            return l < r && tp < b ? double(r - l) * (b - tp) : 0.0;
        };
        for (const Box& a : avoid_)
            badness += 1e6 * overlap(a);
        // For lying things, counts the pixels of the box that fall outside their surface, as
        // heavily as those in a forbidden area.
        if (s.seat == Surface::Seat::Lie)
            badness += 1e6 * (double(box.right - box.left) * (box.bottom - box.top) -
                              overlap({s.left, s.top, s.right, s.bottom}));
        double covered = 0;
        for (const auto& [mask, at] : behind_) {
            const auto [mx, my] = at;
            // Looks at every second pixel in both directions, so one sample stands for four.
            for (int y = std::max(box.top, my); y < std::min(box.bottom, my + mask.height); y += 2)
                for (int x = std::max(box.left, mx); x < std::min(box.right, mx + mask.width); x += 2)
                    covered += 4 * mask.at(x - mx, y - my);
        }
        // Only what goes beyond a quarter of the object's area counts; a partly hidden object is
        // welcome.
        badness += std::max(0.0, covered - kMostBehind * area);
        double distance = 1e18, taken = 0;
        for (const Box& o : taken_) {
            taken += overlap(o);
            const double dx = (o.left + o.right) / 2.0 - spot->x,
                         dy = (o.top + o.bottom) / 2.0 - (box.top + box.bottom) / 2.0;
            // Squared distance to the nearest object seated before. With none seated it stays at
            // 1e18.
            distance = std::min(distance, dx * dx + dy * dy);
        }
        badness += std::max(0.0, taken - kMostTaken * area);
        // Many spots score exactly 0, and among equals the one farthest from the other objects
        // wins, which spreads them over the scene.
        if (badness < best.badness || (badness == best.badness && distance > best.distance))
            best = {*spot, sz, angle, badness, distance};
    }
    // Unknown kinds, and kinds for which no usable spot came up, give an empty result.
    if (kind == nullptr || best.spot.surface == nullptr) return {};

    const Surface& s = *best.spot.surface;
    // Drawn even when look replaces it, so own moves on by the same amount in both cases.
    const uint64_t drawn = own.next();
    const Canvas sprite = DrawObject(*kind, best.size, best.angle, look.value_or(drawn));
    const bool stands = s.seat == Surface::Seat::Stand;
    const Footprint f = FootprintOf(sprite);
    // Uses the drawn sprite's real foot row, where the search could only estimate it from the
    // sprite's height.
    const int left = best.spot.x - sprite.width() / 2,
              top = stands ? best.spot.y - f.foot : best.spot.y - sprite.height() / 2;

    // The spot's own light and colour.
    Rgb mean{0, 0, 0};
    int samples = 0;
    for (int y = std::max(0, top); y < std::min(kHeight, top + sprite.height()); y += 3)
        for (int x = std::max(0, left); x < std::min(kWidth, left + sprite.width()); x += 3, ++samples) {
            const Rgb c = background_.colourAt(x, y);
            mean.r += c.r, mean.g += c.g, mean.b += c.b;
        }
    if (samples > 0) mean = Scale(mean, 1.0f / samples);
    // The square root softens the effect: a spot half as bright as the average gives 0.71. The
    // limits keep objects visible in dark corners and stop them glowing in bright ones.
    const float light =
        std::clamp(std::sqrt(Luminance(mean) / std::max(0.05f, meanLight_)), 0.65f, 1.12f);

    const Canvas layer = ShadedLayer(sprite, f, stands, LipRows(s, f), mean, light);
    // Recorded with its shadow, so later calls keep away from this object; the order of calls
    // therefore matters.
    taken_.push_back({left, top, left + layer.width(), top + layer.height()});
    Seated seated;
    seated.object = {layerName, left, top, layer.width(), layer.height(), layer.toRgba8()};
    std::string frontName = "Front_" + layerName;
    // Object names may contain hyphens; in the front layer's name they become underscores.
    std::replace(frontName.begin(), frontName.end(), '-', '_');
    seated.front = FrontArt(s, background_, sprite, f, left, top, frontName, place);
    return seated;
}

namespace {

// The kinds a request hides: its own, or objectCount of them from the seed.
std::vector<std::string> HiddenKinds(const SceneRequest& request) {
    // An explicit list is taken as it is, in its order and with any repeats.
    if (!request.kinds.empty()) return request.kinds;
    Random pick = Random(request.seed).fork("kinds");
    std::vector<std::string> kinds, all;
    for (const ObjectKind& kind : ObjectKinds())
        all.push_back(kind.name);
    // Draws without putting back, so no entry is picked twice, and stops early when fewer kinds
    // exist than were asked for.
    for (int i = 0; i < request.objectCount && !all.empty(); ++i) {
        int k = pick.range(0, static_cast<int>(all.size()) - 1);
        kinds.push_back(all[k]);
        all.erase(all.begin() + k);
    }
    return kinds;
}

// The request's painting finished as its background layer shows it: its
// clutter (none of the hidden kinds), brush strokes and vignette. open, when
// given and the painting has a gateway, receives the same painting with the
// gate swung open, finished alike.
Painting FinishedPainting(const SceneRequest& request, const std::vector<std::string>& kinds,
                          std::optional<Canvas>* open) {
    const Random root(request.seed);
    // fork does not move root, so the stages below can be reordered or left out without changing
    // each other's seeds.
    Painting painting = PaintScene(request.theme, root.fork("background").next(), request.gateway);
    Canvas& background = painting.canvas;
    if (painting.gateway && open != nullptr) {
        *open = background;
        PaintGateway(**open, *painting.gateway, true);
    }
    // Unique kinds are kept out of the clutter as well, so no painted lookalike of them appears.
    std::vector<std::string> notClutter = kinds;
    notClutter.insert(notClutter.end(), request.unique.begin(), request.unique.end());
    PaintClutter(background, root.fork("clutter"), notClutter, 26, painting.surfaces);
    for (Canvas* c : {&background, open != nullptr && *open ? &**open : nullptr}) {
        if (c == nullptr) continue;
        // Forked afresh for each canvas with the same tag, so the strokes are scattered alike on
        // both.
        BrushStrokes(*c, root.fork("strokes").next(), request.theme == Theme::Garden ? 9.0f : 7.0f, 0.55f);
        Vignette(*c, 0.55f);
    }
    return painting;
}

} // namespace

Canvas SceneBackground(const SceneRequest& request) {
    return FinishedPainting(request, HiddenKinds(request), nullptr).canvas;
}

mkscene::Scene MakeHiddenObjectScene(const SceneRequest& request, Ground* ground) {
    Random root(request.seed);
    const std::vector<std::string> kinds = HiddenKinds(request);
    std::optional<Canvas> open;
    // Must come before seating: the seater measures light and copies covers from the finished
    // pixels, so strokes and vignette are already in them.
    Painting painting = FinishedPainting(request, kinds, &open);
    Canvas& background = painting.canvas;

    mkscene::Scene scene;
    scene.layers.push_back({"Background", 0, 0, kWidth, kHeight, background.toRgba8()});
    const auto [plant, plantX, plantY] = Plant(request.theme, root.fork("foreground"));

    // Each object where its kind can be, away from those seated before; the
    // art in front of their feet goes over all of them.
    ObjectSeater seater(background, painting.surfaces);
    if (request.theme != Theme::Chest) seater.Behind(plant.alphaMask(), plantX, plantY);
    // Shared by all objects in turn, while own below is forked by name. Adding a kind can move the
    // ones after it but leaves their look draw alone.
    Random place = root.fork("place");
    std::vector<mkscene::Layer> fronts;
    for (const std::string& name : kinds) {
        const ObjectKind* kind = FindObjectKind(name);
        // Names without a known kind are passed over without an error.
        if (!kind) continue;
        Random own = root.fork(name);
        ObjectSeater::Seated seated = seater.Seat(request.tag + kind->name, kind->name, place, own);
        scene.layers.push_back(std::move(seated.object));
        if (seated.front) fronts.push_back(std::move(*seated.front));
    }
    // Layer order is drawing order here: background, objects, the covers for their feet, then the
    // plant over everything.
    scene.layers.insert(scene.layers.end(), fronts.begin(), fronts.end());
    scene.layers.push_back(
        {"Foreground_plant", plantX, plantY, plant.width(), plant.height(), plant.toRgba8()});
    if (ground != nullptr) {
        // The background can be moved out now because its pixels are already in the first layer
        // and the seater works on a copy.
        ground->background = std::move(background);
        ground->surfaces = std::move(painting.surfaces);
        ground->gateway = painting.gateway;
        // open is filled only for a painting that has a gateway; otherwise the caller's
        // openGateway is left as it was.
        if (open) ground->openGateway = std::move(*open);
    }
    return scene;
}

} // namespace mkcontent
