/*
 * Draws small object sprites from code. Each recipe lays shapes down back to front on an
 * ObjectPainter in its own design coordinates, with y growing downwards, so the order of its calls
 * decides what covers what. ObjectKinds pairs each recipe with a name and the box its coordinates
 * are written for. DrawObject turns that box and a wanted size into a scale and a canvas, gives
 * the first number of a seeded Random to the painter and leaves the rest of the stream to the
 * recipe. Changing a recipe's random draws therefore changes what existing seeds look like.
 */
#include "tools/mkcontent/objectart.h"

#include <cmath>

namespace mkcontent {

namespace {

constexpr double kPi = 3.14159265358979;

const Rgb kBrass = Hex(0xC9A23A);
const Rgb kGold = Hex(0xE2B43C);
const Rgb kSilver = Hex(0xC8CDD2);
const Rgb kCopper = Hex(0xC8642E);
const Rgb kIron = Hex(0x5E6166);
const Rgb kWood = Hex(0x8A5A32);
const Rgb kDarkWood = Hex(0x5A3A22);
const Rgb kCream = Hex(0xF1E6C8);
const Rgb kPorcelain = Hex(0xF4F1EA);
const Rgb kInk = Hex(0x2A2220);

Material Metal(Rgb c) {
    return {c, 0.75f, 18, 4, 0.04f};
}
Material Matte(Rgb c) {
    return {c, 0.12f, 8, 5, 0.08f};
}
Material Glossy(Rgb c) {
    return {c, 0.55f, 24, 6, 0.04f};
}

// The index runs from 0 to size - 1, so the list needs at least one colour. Lengthening or
// reordering a list changes which colour an existing seed gives.
Rgb Pick(Random& r, std::initializer_list<uint32_t> colours) {
    int i = r.range(0, static_cast<int>(colours.size()) - 1);
    return Hex(*(colours.begin() + i));
}

// Always brass: the story calls the parlour's key a brass one.
void Key(ObjectPainter& p, Random&) {
    Material m = Metal(kBrass);
    // A stroke 7 wide on a radius of 13 reaches 16.5 from the centre, to x = 34.5. The shaft
    // starts at x = 30, so the two overlap and leave no gap.
    p.ring(m, 18, 20, 13, 13, 7);
    p.part(m, RoundRect(30, 16, 94, 24, 3));
    p.part(m, Ellipse(33, 20, 4, 7));
    // The three teeth are joined with + into one mask, so they are bevelled as one piece. The
    // longest ends at y = 37, inside the 40-high box.
    p.part(m, Rect(72, 22, 78, 35) + Rect(82, 22, 87, 32) + Rect(88, 22, 94, 37));
    p.paint(Scale(m.colour, 0.5f), 0.5f, Ellipse(18, 20, 3, 3));
}

void Candle(ObjectPainter& p, Random& r) {
    Rgb wax = Pick(r, {0xF2E8C9, 0xE8D6A8, 0xD9534F, 0xF5F0E6});
    p.part(Metal(kBrass), Ellipse(25, 91, 24, 7));
    p.ring(Metal(kBrass), 43, 83, 4, 4, 3);
    // Profile points are (y, half width): at y = 76 this piece runs from x = 16 to x = 34 around
    // the centre 25.
    p.part(Metal(kBrass), Lathe(25, {{76, 9}, {84, 12}, {88, 14}}));
    p.part(Matte(wax), Rect(15, 32, 35, 80) + Ellipse(25, 32, 10, 3));
    p.part(Matte(wax), Polygon({{28, 32}, {32, 32}, {32, 50}, {30, 53}, {28, 50}}));
    p.line(kInk, 1, 1.5, {{25, 31}, {25, 24}});
    p.paint(Hex(0xFFD040), 0.35f, Ellipse(25, 15, 10, 14));
    // Curve leaves out its starting point, so the list must begin with it. The second curve then
    // carries on from the end of the first and comes back to (25, 2), closing the flame.
    Points flame{{25, 2}};
    Curve(flame, {25, 2}, {33, 12}, {31, 25}, {25, 26});
    Curve(flame, {25, 26}, {19, 25}, {17, 12}, {25, 2});
    p.paint(Hex(0xF6A21C), 1, Polygon(flame));
    p.paint(Hex(0xFFF3B0), 1, Ellipse(25, 19, 3, 5));
}

void TeaCup(ObjectPainter& p, Random& r) {
    Rgb band = Pick(r, {0x3C6FB6, 0xC0392B, 0x2E8B57, 0x8E44AD});
    p.part(Glossy(kPorcelain), Ellipse(50, 62, 46, 8));
    // The handle goes down before the bowl, which then hides the handle's inner side and makes it
    // look joined on.
    p.ring(Glossy(kPorcelain), 83, 34, 10, 11, 5);
    p.part(Glossy(kPorcelain), Lathe(50, {{18, 33}, {30, 31}, {42, 27}, {52, 21}, {58, 14}}));
    p.paint(band, 0.9f, Polygon({{18, 25}, {82, 25}, {81.5, 29}, {18.5, 29}}));
    // The saucer's band can be painted after the bowl without covering it: its top is at 62 - 4 =
    // 58, just where the bowl's profile ends. The smaller pale ellipse that follows leaves only a
    // rim of the band showing.
    p.paint(band, 0.9f, Ellipse(50, 62, 36, 4));
    p.paint(Hex(0xF8F6F0), 1, Ellipse(50, 62, 32, 3));
    p.paint(Hex(0xE8E4DA), 1, Ellipse(50, 18, 33, 6));
    p.paint(Hex(0x7A4A22), 1, Ellipse(50, 19, 29, 4.5));
    p.paint(Hex(0xFFFFFF), 0.6f, Ellipse(30, 36, 3, 9));
}

void Book(ObjectPainter& p, Random& r) {
    Rgb cover = Pick(r, {0x8E2A2A, 0x2A5E8E, 0x2F6B3A, 0x6B3F1F, 0x5B2C6F});
    // The page block runs from x = 70 to 88 and the cover drawn later ends at x = 80, so only the
    // outer 8 units of the pages and their lines stay visible.
    p.part(Matte(kCream), Rect(70, 12, 88, 88));
    for (int i = 0; i < 9; ++i)
        p.line(Hex(0xB8AA88), 0.8f, 0.7, {{72, 18 + i * 8.0}, {87, 18 + i * 8.0}});
    p.part({cover, 0.2f, 10, 4, 0.1f}, RoundRect(8, 8, 80, 92, 4));
    p.part({Scale(cover, 0.7f), 0.2f, 10, 3, 0.1f}, RoundRect(4, 8, 18, 92, 3));
    p.paint(kGold, 0.9f, Rect(4, 18, 18, 21) + Rect(4, 78, 18, 81));
    p.paint(kGold, 0.95f, RoundRect(30, 24, 68, 44, 3));
    p.paint(Scale(cover, 0.8f), 1, RoundRect(33, 27, 65, 41, 2));
    p.line(kGold, 0.9f, 1.5, {{36, 34}, {62, 34}});
    p.paint(kGold, 0.8f, Polygon({{80, 8}, {80, 20}, {68, 8}}) + Polygon({{80, 92}, {80, 80}, {68, 92}}));
}

void Clock(ObjectPainter& p, Random& r) {
    Rgb wood = r.chance(0.5) ? kWood : kDarkWood;
    p.part(Metal(kBrass), Rect(12, 92, 22, 99) + Rect(58, 92, 68, 99));
    p.part(Matte(wood), Rect(8, 40, 72, 94) + Ellipse(40, 40, 32, 32));
    p.part(Matte(Scale(wood, 1.15f)), Rect(4, 86, 76, 93));
    p.ring(Metal(kBrass), 40, 42, 23, 23, 4);
    p.part({kCream, 0.3f, 10, 3, 0.03f}, Ellipse(40, 42, 21, 21));
    for (int i = 0; i < 12; ++i) {
        double a = i * kPi / 6;
        // Angles start at the top and go clockwise, because x uses the sine and y the negative
        // cosine. Every third mark is a longer, thicker one: i = 3 gives a quarter turn and a line
        // from (54, 42) to (59, 42), while the ordinary marks start at radius 16.
        double r0 = i % 3 == 0 ? 14 : 16;
        p.line(
            kInk, 1, i % 3 == 0 ? 2.2 : 1.2,
            {{40 + r0 * std::sin(a), 42 - r0 * std::cos(a)}, {40 + 19 * std::sin(a), 42 - 19 * std::cos(a)}});
    }
    // Two separate draws, hour first; swapping them would move the hands for existing seeds. The
    // hands' lengths of 10 and 16 keep them inside the face, whose radius is 21.
    double hour = r.uniform(0, 2 * kPi), minute = r.uniform(0, 2 * kPi);
    p.line(kInk, 1, 2.6, {{40, 42}, {40 + 10 * std::sin(hour), 42 - 10 * std::cos(hour)}});
    p.line(kInk, 1, 1.6, {{40, 42}, {40 + 16 * std::sin(minute), 42 - 16 * std::cos(minute)}});
    p.paint(kBrass, 1, Ellipse(40, 42, 2.5, 2.5));
    p.paint(kGold, 1, Ellipse(40, 78, 5, 5));
}

void Apple(ObjectPainter& p, Random& r) {
    Rgb skin = Pick(r, {0xC0262D, 0xD8342A, 0x8DB43A, 0xE1B43A});
    // Three overlapping ellipses in one part share a single mask, so the bevel follows their joint
    // outline. As separate parts each would get its own shaded edge across the fruit.
    p.part(Glossy(skin), Ellipse(29, 52, 25, 29) + Ellipse(51, 52, 25, 29) + Ellipse(40, 62, 30, 22));
    p.paint(Scale(skin, 0.7f), 0.5f, Ellipse(40, 27, 6, 3));
    p.tube(Matte(Hex(0x5A3A1A)), 4, {{40, 28}, {42, 18}, {46, 10}});
    Points leaf{{46, 16}};
    Curve(leaf, {46, 16}, {52, 4}, {66, 4}, {72, 8});
    Curve(leaf, {72, 8}, {64, 18}, {54, 20}, {46, 16});
    p.part(Matte(Hex(0x4E8A2E)), Polygon(leaf));
    p.line(Hex(0x2F5A1A), 0.8f, 1, {{48, 15}, {70, 8}});
}

void Bottle(ObjectPainter& p, Random& r) {
    Rgb glass = Pick(r, {0x2E8B7A, 0x6A3D9A, 0x2B5FAA, 0xA33A3A, 0x3F7F3F});
    // The cork reaches down to y = 16 and the glass starts at y = 14 with the same width, 22 to
    // 38, so the neck covers the cork's lower end.
    p.part(Matte(Hex(0xB8865A)), Rect(22, 2, 38, 16));
    p.part({glass, 0.8f, 30, 8, 0.03f},
           Lathe(30, {{14, 8}, {30, 7}, {42, 14}, {52, 24}, {70, 28}, {88, 26}, {96, 20}}));
    p.paint(Hex(0xF1E3B8), 0.95f, RoundRect(12, 56, 48, 76, 2));
    p.line(Hex(0x7A5A3A), 0.9f, 1.2, {{17, 62}, {43, 62}});
    p.line(Hex(0x7A5A3A), 0.9f, 1.2, {{17, 69}, {37, 69}});
    p.paint(Hex(0xFFFFFF), 0.55f, RoundRect(12, 30, 16, 52, 2));
    p.line(Scale(glass, 0.6f), 1, 2, {{23, 14}, {37, 14}});
}

void Hammer(ObjectPainter& p, Random&) {
    p.part(Matte(kWood), RoundRect(33, 26, 47, 98, 5));
    p.line(Scale(kWood, 0.7f), 0.5f, 1, {{39, 34}, {40, 92}});
    // The claw starts at x = 56 while the head, drawn after it, reaches x = 60. The overlap hides
    // the claw's straight root.
    Points claw{{56, 10}};
    Curve(claw, {56, 10}, {66, 8}, {74, 4}, {80, 0}, 6);
    Curve(claw, {80, 0}, {80, 12}, {70, 24}, {56, 28}, 6);
    p.part(Metal(kIron), Polygon(claw));
    p.part(Metal(kIron), RoundRect(14, 8, 60, 30, 3));
    p.part(Metal(Scale(kIron, 1.1f)), RoundRect(2, 4, 16, 34, 3));
    p.paint(Scale(kIron, 0.6f), 0.7f, Rect(32, 8, 48, 10));
}

void Scissors(ObjectPainter& p, Random& r) {
    Rgb handle = Pick(r, {0xC0392B, 0x2C6FB0, 0x222222, 0xE67E22});
    Material steel = Metal(kSilver);
    // The blades mirror each other about y = 30, as do the handles at y = 16 and 44, so a change
    // to one half needs its counterpart: y = 14 pairs with 46. Their roots cross near x = 40 to
    // 44, where the rivet is laid on last.
    p.part(steel, Polygon({{40, 28}, {98, 14}, {96, 19}, {44, 34}}));
    p.part(steel, Polygon({{40, 32}, {98, 46}, {96, 41}, {44, 26}}));
    p.ring(Glossy(handle), 18, 16, 14, 10, 6);
    p.ring(Glossy(handle), 18, 44, 14, 10, 6);
    p.tube(Glossy(handle), 6, {{30, 20}, {42, 28}});
    p.tube(Glossy(handle), 6, {{30, 40}, {42, 32}});
    p.part(Metal(kBrass), Ellipse(45, 30, 3.5, 3.5));
}

void Feather(ObjectPainter& p, Random& r) {
    Rgb vane = Pick(r, {0xF2F2EE, 0x3A6EA5, 0xB03A2E, 0x2E7D5B, 0x8E6BBF});
    Points shape{{8, 22}};
    Curve(shape, {8, 22}, {30, 2}, {70, 2}, {96, 16});
    Curve(shape, {96, 16}, {70, 30}, {36, 40}, {8, 22});
    p.part({vane, 0.15f, 8, 8, 0.15f}, Polygon(shape));
    for (int i = 0; i < 12; ++i) {
        double x = 18 + i * 6.5;
        // Barbs lean towards the tip and get shorter where the vane narrows, since the end height
        // depends on the distance from the middle. The first one, at x = 18, ends at y = 6 + 37 *
        // 0.12 = 10.44; near x = 55 they reach about y = 6, close to the vane's upper edge. The
        // shaft comes after the loop to cover their roots.
        p.line(Scale(vane, 0.75f), 0.6f, 0.8, {{x, 20 - x * 0.04}, {x + 8, 6 + std::abs(x - 55) * 0.12}});
        p.line(Scale(vane, 0.75f), 0.6f, 0.8, {{x, 21 - x * 0.04}, {x + 6, 32 - std::abs(x - 50) * 0.12}});
    }
    p.tube(Matte(Hex(0xE8DFC8)), 2.5, {{2, 26}, {40, 20}, {96, 16}});
}

void Mushroom(ObjectPainter& p, Random& r) {
    Rgb cap = Pick(r, {0xC8281E, 0xB5652B, 0xD9A441});
    // The stalk starts at y = 36, well above the cap's lower edge, so the cap drawn over it hides
    // the join.
    p.part(Matte(kCream), Lathe(40, {{36, 10}, {50, 11}, {66, 13}, {76, 16}}));
    Points top{{4, 44}};
    Curve(top, {4, 44}, {4, 8}, {76, 8}, {76, 44});
    Curve(top, {76, 44}, {60, 50}, {20, 50}, {4, 44});
    p.part(Glossy(cap), Polygon(top));
    if (cap.r > 0.7f)
        for (auto [x, y, s] :
             {std::tuple{22.0, 28.0, 5.0}, {42, 20, 6}, {58, 30, 4.5}, {32, 38, 3.5}, {64, 40, 3}})
            p.paint(Hex(0xFFF8EE), 0.95f, Ellipse(x, y, s, s * 0.8));
    p.paint(Hex(0xE6D9B4), 1, Ellipse(40, 46, 30, 4));
}

void Hourglass(ObjectPainter& p, Random&) {
    // The last value is an opacity of 0.75, which leaves the glass partly see-through. The sand is
    // painted on top of it and kept narrower than the glass, for instance 7 against 8 at y = 40,
    // so that a strip of glass shows on both sides.
    p.part({Hex(0xCFE6F0), 0.7f, 30, 10, 0.02f, 0.75f},
           Lathe(30, {{10, 22}, {24, 20}, {40, 8}, {50, 3}, {60, 8}, {76, 20}, {90, 22}}));
    p.paint(Hex(0xE3C07A), 1, Lathe(30, {{30, 16}, {40, 7}, {48, 2}}));
    p.paint(Hex(0xE3C07A), 1, Lathe(30, {{70, 6}, {80, 15}, {90, 19}}));
    p.line(Hex(0xE3C07A), 1, 1.2, {{30, 50}, {30, 76}});
    // The wooden plates come after the glass because they hide its cut ends: the glass runs from y
    // = 10 to 90, and the plates cover down to 11 and from 89.
    p.part(Matte(kDarkWood), RoundRect(2, 2, 58, 11, 3));
    p.part(Matte(kDarkWood), RoundRect(2, 89, 58, 98, 3));
    p.tube(Matte(kWood), 4, {{6, 11}, {6, 89}});
    p.tube(Matte(kWood), 4, {{54, 11}, {54, 89}});
}

void Magnifier(ObjectPainter& p, Random&) {
    // The handle starts about 31.1 from the lens centre and its round end reaches back to about
    // 25.6. The rim, drawn last, covers 24.5 to 31.5 and so hides that end without any of it
    // showing through the glass.
    p.tube(Matte(kDarkWood), 11, {{60, 60}, {92, 92}});
    p.part(Metal(kBrass), Polygon({{54, 62}, {62, 54}, {68, 60}, {60, 68}}));
    p.paint(Hex(0xBFE3F2), 0.45f, Ellipse(38, 38, 28, 28));
    p.paint(Hex(0xFFFFFF), 0.7f, Ellipse(28, 26, 8, 5));
    p.ring(Metal(kBrass), 38, 38, 28, 28, 7);
}

void Spoon(ObjectPainter& p, Random& r) {
    Material m = Metal(r.chance(0.7) ? kSilver : kBrass);
    p.tube(m, 6, {{36, 18}, {60, 17}, {92, 15}});
    p.part(m, Ellipse(94, 15, 5, 5));
    p.part(m, Ellipse(20, 18, 19, 12));
    p.paint(Scale(m.colour, 0.75f), 0.6f, Ellipse(22, 20, 12, 7));
}

void Bell(ObjectPainter& p, Random&) {
    p.ring(Metal(kBrass), 40, 10, 7, 7, 4);
    p.part(Metal(kGold), Lathe(40, {{16, 8}, {22, 16}, {40, 20}, {60, 24}, {72, 32}, {78, 38}}));
    p.part(Metal(kBrass), Ellipse(40, 78, 38, 5));
    // The clapper follows the mouth ellipse so that its upper part, from y = 80, lies over the
    // mouth, which ends at y = 83.
    p.part(Metal(kIron), Ellipse(40, 86, 6, 6));
    p.line(Scale(kGold, 0.7f), 0.8f, 1.5, {{12, 66}, {68, 66}});
}

void Ring(ObjectPainter& p, Random& r) {
    Rgb gem = Pick(r, {0xC0172B, 0x1F5FC0, 0x1E9A4A, 0x7A2FB0});
    p.ring(Metal(kGold), 35, 44, 24, 20, 8);
    // The setting overlaps the top of the band, whose stroke there covers y = 20 to 28, and the
    // stone then covers the setting's upper edge.
    p.part(Metal(kGold), Polygon({{24, 24}, {46, 24}, {42, 32}, {28, 32}}));
    p.part({gem, 0.9f, 40, 4, 0.02f}, Polygon({{35, 4}, {48, 16}, {35, 27}, {22, 16}}));
    p.paint(Hex(0xFFFFFF), 0.8f, Polygon({{31, 10}, {35, 8}, {33, 14}}));
}

void Glasses(ObjectPainter& p, Random& r) {
    Material frame = r.chance(0.5) ? Metal(kGold) : Glossy(Hex(0x3A2A22));
    // Both lenses are painted faintly before the frames, so the frame strokes cover the lens
    // edges.
    p.paint(Hex(0xCFE8F2), 0.4f, Ellipse(24, 26, 17, 15) + Ellipse(76, 26, 17, 15));
    p.paint(Hex(0xFFFFFF), 0.6f, Ellipse(18, 20, 5, 3) + Ellipse(70, 20, 5, 3));
    p.ring(frame, 24, 26, 17, 15, 4);
    p.ring(frame, 76, 26, 17, 15, 4);
    p.tube(frame, 3.5, {{40, 22}, {50, 16}, {60, 22}});
    p.tube(frame, 3, {{7, 22}, {3, 14}});
    p.tube(frame, 3, {{93, 22}, {97, 14}});
}

void Umbrella(ObjectPainter& p, Random& r) {
    Rgb cloth = Pick(r, {0xB0302A, 0x2E4F8F, 0x2F7A4A, 0x7A3F8F, 0xD08A20});
    p.tube(Matte(kDarkWood), 4, {{45, 40}, {45, 86}});
    p.tube(Glossy(kDarkWood), 5, {{45, 86}, {45, 92}, {40, 97}, {34, 95}, {32, 89}});
    Points canopy{{4, 44}};
    Curve(canopy, {4, 44}, {6, 12}, {84, 12}, {86, 44});
    for (int i = 0; i < 4; ++i) {
        // The lower edge runs right to left, because the upper curve ended at x = 86. Each scallop
        // is 20.5 wide, so four of them take 86 through 65.5, 45 and 24.5 to 4, back at the
        // starting point. The number of scallops and the width have to change together.
        double x0 = 86 - i * 20.5, x1 = x0 - 20.5;
        Curve(canopy, {x0, 44}, {x0 - 5, 38}, {x1 + 5, 38}, {x1, 44}, 6);
    }
    p.part({cloth, 0.3f, 12, 8, 0.08f}, Polygon(canopy));
    // The ribs end at the three inner joints between scallops, at the same x values as the canopy
    // loop produces.
    for (double x : {24.5, 45.0, 65.5})
        p.line(Scale(cloth, 0.6f), 0.8f, 1.2, {{45, 16}, {x, 40}});
    p.part(Metal(kBrass), Ellipse(45, 14, 3, 4) + Rect(44, 4, 46, 12));
}

void Fish(ObjectPainter& p, Random& r) {
    Rgb scales = Pick(r, {0xE07B2A, 0x9FB4C4, 0xD4B43A, 0x4F8FBF});
    // The tail's root at x = 76 lies under the body, which reaches x = 80 and is drawn afterwards.
    p.part(Matte(Scale(scales, 0.85f)), Polygon({{76, 28}, {98, 8}, {94, 28}, {98, 48}}));
    Points body{{4, 28}};
    Curve(body, {4, 28}, {20, 4}, {60, 6}, {80, 28});
    Curve(body, {80, 28}, {60, 50}, {20, 52}, {4, 28});
    p.part(Glossy(scales), Polygon(body));
    p.paint(Scale(scales, 0.8f), 0.9f, Polygon({{36, 10}, {52, 2}, {58, 12}}));
    for (int i = 0; i < 4; ++i)
        p.line(Scale(scales, 0.7f), 0.6f, 1, {{34 + i * 9.0, 16}, {30 + i * 9.0, 28}, {34 + i * 9.0, 40}});
    p.line(Scale(scales, 0.6f), 0.8f, 1.2, {{24, 14}, {20, 28}, {24, 42}});
    p.paint(Hex(0xFFFFFF), 1, Ellipse(14, 24, 4, 4));
    p.paint(kInk, 1, Ellipse(14.5, 24, 2.2, 2.2));
}

void Leaf(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0xC2571A, 0xD89A22, 0x4E8A2E, 0xA8321E});
    Points shape{{40, 4}};
    Curve(shape, {40, 4}, {70, 20}, {76, 56}, {40, 76});
    Curve(shape, {40, 76}, {4, 56}, {10, 20}, {40, 4});
    p.part(Matte(c), Polygon(shape));
    p.tube(Matte(Scale(c, 0.7f)), 3, {{40, 74}, {40, 96}});
    p.line(Scale(c, 0.65f), 0.9f, 1.5, {{40, 10}, {40, 76}});
    for (int i = 0; i < 4; ++i) {
        // Each pair of veins leaves the midrib 8 units below its outer ends, and the ends move
        // inwards as the leaf narrows. For i = 3 they run from (40, 66) to (26.5, 58) and (53.5,
        // 58).
        double y = 22 + i * 12;
        p.line(Scale(c, 0.7f), 0.8f, 1, {{40, y + 8}, {22 + i * 1.5, y}});
        p.line(Scale(c, 0.7f), 0.8f, 1, {{40, y + 8}, {58 - i * 1.5, y}});
    }
}

void Crown(ObjectPainter& p, Random& r) {
    Rgb gem = Pick(r, {0xC0172B, 0x1F5FC0, 0x1E9A4A});
    p.part(Metal(kGold), Polygon({{6, 62}, {4, 14}, {27, 36}, {50, 6}, {73, 36}, {96, 14}, {94, 62}}));
    // The first element is spelled out as a pair of doubles so that the braced integers after it
    // convert to the same type. The balls sit on the three spike tips.
    for (auto [x, y] : {std::pair{4.0, 12.0}, {50, 5}, {96, 12}})
        p.part(Metal(kGold), Ellipse(x, y, 4, 4));
    p.part(Metal(Scale(kGold, 0.9f)), RoundRect(4, 54, 96, 68, 3));
    for (double x : {22.0, 50.0, 78.0})
        p.part({gem, 0.9f, 40, 3, 0.02f}, Ellipse(x, 61, 5, 4));
    p.part({Hex(0xF0F0F0), 0.9f, 40, 3, 0.02f}, Ellipse(50, 34, 5, 6));
}

void Anchor(ObjectPainter& p, Random&) {
    Material m = Metal(Hex(0x4A5058));
    p.ring(m, 40, 10, 7, 7, 4);
    p.tube(m, 7, {{40, 17}, {40, 88}});
    p.tube(m, 6, {{20, 28}, {60, 28}});
    Points arc;
    for (int i = 0; i <= 16; ++i) {
        // Angles from 0.1 to 0.9 of a half turn have a positive sine, which points down here, so
        // the arc hangs below its centre. The middle point, i = 8, is (40, 90), just under the
        // shank's end at y = 88.
        double a = kPi * (0.1 + 0.8 * i / 16.0);
        arc.emplace_back(40 + 32 * std::cos(a), 62 + 28 * std::sin(a));
    }
    p.tube(m, 6, arc);
    p.part(m, Polygon({{0, 62}, {14, 70}, {4, 74}}) + Polygon({{80, 62}, {66, 70}, {76, 74}}));
}

void Horseshoe(ObjectPainter& p, Random&) {
    Material m = Metal(Hex(0x7A7E84));
    Points arc;
    for (int i = 0; i <= 24; ++i) {
        // Subtracting the sine puts the arch on top, and going 0.08 of a half turn past each side
        // bends the ends inwards. The middle point, i = 12, is (40, 12), and the first is near
        // (69, 54.5).
        double a = kPi * (-0.08 + 1.16 * i / 24.0);
        arc.emplace_back(40 + 30 * std::cos(a), 46 - 34 * std::sin(a));
    }
    p.tube(m, 14, arc);
    for (int i = 0; i < 6; ++i) {
        // The nail holes use the same ellipse as the arc above, so they stay on the centre line of
        // the iron. Change the centre or radii in both places.
        double a = kPi * (0.08 + 0.84 * i / 5.0);
        p.paint(kInk, 0.85f, Ellipse(40 + 30 * std::cos(a), 46 - 34 * std::sin(a), 1.6, 1.6));
    }
}

// The HUD's charm coin is a copper disc with a star (a silver one reads as
// the grey print of its empty well); the garden's listed locket is a gold
// heart on its chain with a clover, so the two never pass for one another.
void CoinFace(ObjectPainter& p, Rgb c) {
    p.part(Metal(c), Ellipse(30, 30, 28, 28));
    p.ring(Metal(Scale(c, 0.85f)), 30, 30, 22, 22, 1.5);
}

// A gold heart-shaped locket hanging from a loop of fine chain, a green
// four-leaf clover on its stalk on the face.
void CloverLocket(ObjectPainter& p, Random&) {
    const Material gold = Metal(kGold);
    for (int i = 0; i < 14; ++i) {
        // The chain: small links in a loop through the locket's bail.
        const double a = 2 * kPi * i / 14;
        p.ring(Metal(Scale(kGold, 0.9f)), 30 + 12 * std::sin(a), 11 + 8.5 * std::cos(a), 2.4, 2.1, 1.2);
    }
    // The bail is drawn after the chain and covers its lowest link, which sits at y = 19.5 for a =
    // 0.
    p.ring(gold, 30, 23, 4.5, 4, 2.2);
    // Two discs and a triangle form the heart. Summed into one part they get one bevel around the
    // outside and no seams where they meet.
    const Shapes heart = Ellipse(18, 40, 13.5, 13.5) + Ellipse(42, 40, 13.5, 13.5) +
                         Polygon({{5, 45}, {55, 45}, {30, 83}});
    p.part(gold, heart);
    p.line(Scale(kGold, 0.62f), 0.9f, 1.4, {{30, 34}, {24, 29}, {14, 31}, {10, 42}, {30, 74}, {50, 42}, {46, 31}, {36, 29}, {30, 34}});
    const Material clover{Hex(0x3E9A3A), 0.45f, 18, 2, 0.04f};
    // The stalk comes before the leaves, which then cover its upper end.
    p.tube(clover, 2.2, {{30, 48}, {31, 55}, {34, 61}});
    for (int i = 0; i < 4; ++i) {
        // A heart-shaped leaf pointing out from the middle.
        const double a = kPi / 4 + i * kPi / 2, c = std::cos(a), sn = std::sin(a);
        // Turns a position measured along and across the leaf into design coordinates around the
        // clover's middle at (30, 47). For the first leaf, at 45 degrees, at(7, 0) would be about
        // (34.95, 51.95). The same leaf shape thus serves all four directions.
        const auto at = [&](double along, double across) {
            return std::pair{30 + along * c - across * sn, 47 + along * sn + across * c};
        };
        const auto [lx, ly] = at(7, -2.9);
        const auto [rx, ry] = at(7, 2.9);
        const auto [tx, ty] = at(1, 0);
        p.part(clover, Ellipse(lx, ly, 3.5, 3.5) + Ellipse(rx, ry, 3.5, 3.5) +
                           Polygon({{tx, ty}, at(7.6, -5.8), at(7.6, 5.8)}));
    }
    p.paint(Hex(0xDFF2C8), 0.7f, Ellipse(30, 47, 1.3, 1.3));
    p.paint(Hex(0xFFF6D8), 0.6f, Ellipse(16, 36, 3, 5));
}

void Coin(ObjectPainter& p, Random&) {
    const Rgb c = kCopper;
    CoinFace(p, c);
    p.ring(Metal(Scale(c, 0.85f)), 30, 30, 22, 22, 1.5);
    Points star;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer radius and odd ones on the inner, starting with a tip
        // straight up at (30, 17). The centre is y = 31, not 30, because a five-pointed star
        // reaches less far down than up: it ends near y = 42.3, so its middle is close to the
        // disc's.
        double a = -kPi / 2 + i * kPi / 5, rr = i % 2 ? 6 : 14;
        star.emplace_back(30 + rr * std::cos(a), 31 + rr * std::sin(a));
    }
    p.part(Metal(Scale(c, 0.92f)), Polygon(star));
}

void Vase(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0x2F5E9E, 0xB5482A, 0x3F8A6A, 0xD9C7A0});
    p.part(Glossy(c),
           Lathe(35, {{4, 14}, {10, 11}, {22, 10}, {40, 24}, {60, 32}, {80, 26}, {94, 16}, {98, 14}}));
    // The band's ends match the wall at y = 50, where the profile is halfway between 24 and 32: a
    // half width of 28 around x = 35 gives 7 to 63. A change to the profile needs new ends here.
    p.paint(kGold, 0.9f, Polygon({{7, 50}, {63, 50}, {63, 55}, {7, 55}}));
    for (int i = 0; i < 5; ++i)
        p.paint(Hex(0xF4EEDC), 0.9f, Ellipse(14 + i * 10.5, 66, 3, 4));
    p.paint(Scale(c, 0.4f), 1, Ellipse(35, 4, 13, 2.5));
}

void Pencil(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0xF2C230, 0x2F6EB5, 0xC0392B, 0x2F8A4A});
    p.part(Matte(Hex(0xE98FA0)), RoundRect(0, 5, 12, 19, 3));
    // Neighbouring pieces overlap slightly, the ferrule over the eraser from x = 10 to 12 and the
    // barrel over the ferrule from 19 to 20, so no gap opens when the pencil is scaled or turned.
    p.part(Metal(kSilver), Rect(10, 4, 20, 20));
    p.part(Matte(c), Rect(19, 5, 80, 19));
    p.line(Scale(c, 0.8f), 0.8f, 1, {{20, 12}, {80, 12}});
    p.part(Matte(Hex(0xE7C99A)), Polygon({{80, 5}, {96, 12}, {80, 19}}));
    p.paint(kInk, 1, Polygon({{91, 9.8}, {99, 12}, {91, 14.2}}));
}

// Coral, rose or apricot: a pale shell reads as a colourless print.
void Shell(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0xE8744E, 0xD9607A, 0xF0903A});
    p.part(Matte(Scale(c, 0.9f)), Polygon({{30, 56}, {50, 56}, {54, 68}, {26, 68}}));
    // The outline starts at the hinge, and the polygon closes back to it after the last rim point.
    Points fan{{40, 62}};
    for (int i = 0; i <= 20; ++i) {
        double a = kPi * (1.05 + 0.9 * i / 20.0);
        // The rim goes out by 3 for two points and back for two, which gives the scalloped edge.
        // The sine is negative over this range, so the fan opens upwards; i = 10 has a radius of
        // 52 and lands at (40, 8). The ribs below stop at 48, inside the lowest part of the rim.
        double rr = 52 + ((i % 4) < 2 ? 3 : 0);
        fan.emplace_back(40 + rr * 0.74 * std::cos(a), 60 + rr * std::sin(a));
    }
    p.part({c, 0.3f, 12, 6, 0.08f}, Polygon(fan));
    for (int i = 0; i < 9; ++i) {
        double a = kPi * (1.12 + 0.76 * i / 8.0);
        p.line(Scale(c, 0.7f), 0.7f, 1.2, {{40, 60}, {40 + 48 * 0.74 * std::cos(a), 60 + 48 * std::sin(a)}});
    }
}

void Starfish(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0xE2703A, 0xD24A5A, 0xE0A040});
    Points star;
    for (int i = 0; i < 10; ++i) {
        double a = -kPi / 2 + i * kPi / 5, rr = i % 2 ? 16 : 44;
        star.emplace_back(45 + rr * std::cos(a), 48 + rr * std::sin(a));
    }
    p.part({c, 0.25f, 10, 8, 0.12f}, Polygon(star));
    for (int i = 0; i < 5; ++i) {
        // These are the angles of the star's outer tips, so the dots follow the arms. On the top
        // arm they sit at y = 40, 32, 24 and 16, short of the tip at y = 4.
        double a = -kPi / 2 + i * 2 * kPi / 5;
        for (int k = 1; k < 5; ++k)
            p.paint(Hex(0xFCE3C0), 0.85f,
                    Ellipse(45 + k * 8 * std::cos(a), 48 + k * 8 * std::sin(a), 1.8, 1.8));
    }
}

void Lantern(ObjectPainter& p, Random&) {
    Material m = Metal(Hex(0x3E4A44));
    p.ring(m, 35, 8, 10, 7, 3);
    p.part(m, Polygon({{14, 26}, {35, 12}, {56, 26}}));
    // The glow is laid down first, and the posts, base and top rail then frame its edges.
    p.paint(Hex(0xFFD27A), 0.9f, Rect(16, 26, 54, 80));
    p.paint(Hex(0xFFF4C8), 0.9f, Ellipse(35, 54, 8, 14));
    p.tube(m, 4, {{16, 26}, {16, 82}});
    p.tube(m, 4, {{54, 26}, {54, 82}});
    p.tube(m, 3, {{35, 26}, {35, 82}});
    p.part(m, RoundRect(10, 80, 60, 92, 3));
    p.part(m, RoundRect(12, 22, 58, 28, 2));
}

void Teapot(ObjectPainter& p, Random& r) {
    Rgb c = Pick(r, {0x3C6FB6, 0xF4F1EA, 0xB5482A, 0x2E7D5B});
    // The spout begins at x = 68, inside the body, and the handle's right side also lies within
    // it. Both must come before the body, which hides these ends.
    p.tube(Glossy(c), 9, {{68, 50}, {82, 40}, {88, 30}, {94, 22}});
    p.ring(Glossy(c), 14, 46, 10, 15, 6);
    p.part(Glossy(c), Lathe(50, {{22, 24}, {34, 34}, {50, 38}, {66, 32}, {76, 22}}) + Ellipse(50, 22, 24, 6));
    p.part(Glossy(c), Ellipse(50, 20, 17, 5));
    p.part(Metal(kGold), Ellipse(50, 12, 5, 4));
    p.paint(kGold, 0.9f, Polygon({{15, 48}, {85, 48}, {85, 52}, {15, 52}}));
    p.paint(Hex(0xFFFFFF), 0.5f, Ellipse(30, 36, 3, 7));
}

} // namespace

// The list is built once, on the first call, and is not changed afterwards, so references and
// pointers into it stay valid. Width and height must enclose the coordinates used by the recipe,
// because the canvas is sized from them and has only a small margin beyond.
const std::vector<ObjectKind>& ObjectKinds() {
    static const std::vector<ObjectKind> kinds = {
        {"key", 100, 40, Key},
        {"candle", 50, 100, Candle},
        {"tea_cup", 100, 72, TeaCup},
        {"book", 92, 100, Book},
        {"clock", 80, 100, Clock},
        {"apple", 80, 84, Apple},
        {"bottle", 60, 100, Bottle},
        {"hammer", 82, 100, Hammer},
        {"scissors", 100, 60, Scissors},
        {"feather", 100, 40, Feather},
        {"mushroom", 80, 80, Mushroom},
        {"hourglass", 60, 100, Hourglass},
        {"magnifying_glass", 100, 100, Magnifier},
        {"spoon", 100, 34, Spoon},
        {"bell", 80, 94, Bell},
        {"ring", 70, 70, Ring},
        {"glasses", 100, 50, Glasses},
        {"umbrella", 90, 100, Umbrella},
        {"fish", 100, 56, Fish},
        {"leaf", 80, 100, Leaf},
        {"crown", 100, 70, Crown},
        {"anchor", 80, 100, Anchor},
        {"horseshoe", 80, 84, Horseshoe},
        {"coin", 60, 60, Coin},
        {"clover_locket", 60, 84, CloverLocket},
        {"vase", 70, 100, Vase},
        {"pencil", 100, 24, Pencil},
        {"shell", 80, 70, Shell},
        {"starfish", 90, 90, Starfish},
        {"lantern", 70, 94, Lantern},
        {"teapot", 100, 80, Teapot},
    };
    return kinds;
}

// Compares whole names exactly and gives null for an unknown one, so the result has to be checked
// before use. The pointer refers to the shared list and must not be deleted.
const ObjectKind* FindObjectKind(std::string_view name) {
    for (const ObjectKind& kind : ObjectKinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

Canvas DrawObject(const ObjectKind& kind, double size, double angle, uint64_t seed) {
    // The size applies to the longer side of the box before turning. A 100 x 40 box at size 50
    // gets a scale of 0.5 and covers 50 x 20 pixels; turning it can make the canvas larger, but
    // not the object.
    double scale = size / std::max(kind.width, kind.height);
    auto [w, h] = ObjectPainter::SpriteSize(kind.width, kind.height, scale, angle);
    Random random(seed);
    // The painter takes its noise seed before the recipe runs. Moving this draw would shift every
    // random choice the recipe makes.
    ObjectPainter painter(w, h, kind.width, kind.height, scale, angle, random.next());
    kind.draw(painter, random);
    return painter.finish();
}

} // namespace mkcontent
