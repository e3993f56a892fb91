#pragma once

// Hidden-object scenes: a painted background with look-alike clutter, the
// hidden objects as tagged layers, and foreground art that half covers some
// of them. Everything follows from the seed.

#include "tools/mkcontent/raster.h"
#include "tools/mkscene/scenewriter.h"

#include <optional>
#include <string>
#include <vector>

namespace mkcontent {

// A chest is its inside seen from above: wooden walls round a velvet lining.
enum class Theme { Room, Garden, Chest };

struct SceneRequest {
    uint64_t seed = 1;
    Theme theme = Theme::Room;
    int objectCount = 20;
    // Kinds to hide, by name; empty picks objectCount kinds from the seed.
    std::vector<std::string> kinds;
    // Kinds the look-alike clutter never imitates besides the hidden ones
    // (the story's own objects, which must stay one of a kind).
    std::vector<std::string> unique;
    // Layer-name tag of each hidden object.
    std::string tag = "PCK-";
    // A room with the way out to the garden painted into its wall.
    bool gateway = false;
};

// Objects lie wholly between these lines: the bottom panel's console covers
// the scene below the lower one.
constexpr int kPlayTop = 40;
constexpr int kPlayBottom = 596;
// The collection HUD, centred at the top, covers this much of the scene
// while it is slid down.
constexpr int kHudLeft = 312;
constexpr int kHudRight = 712;
constexpr int kHudBottom = 96;

struct Area {
    int left, top, right, bottom;
};
// The chest's velvet lining, seen from above: its objects lie on it, and its
// walls slope up round it to the screen's edges.
constexpr Area kChestLining{170, 130, 854, 600};

// Where a painting holds objects. An object stands with its foot in the band
// (a shelf, the table top, the floor, the grass), sits among things with
// its centre in it (the foliage, an oval) or lies wholly on it (the chest's
// lining). Its size is
// its kind's own size times the band's scale, which grows towards the viewer.
struct Surface {
    enum class Seat { Stand, Among, Lie };
    // What of the painting comes in front of the object: the board's edge it
    // stands behind, grass round its foot, leaves over its sides.
    enum class Cover { None, Lip, Grass, Leaves };
    Seat seat = Seat::Stand;
    Cover cover = Cover::None;
    int left = 0, top = 0, right = 0, bottom = 0;
    float farScale = 1, nearScale = 1; // at the band's top and bottom
    int maxHeight = 1000;              // tallest object the place takes (a shelf's pitch)
    int largestKind = 1000;            // largest own size of a kind that can be put there
    int lip = 0;                       // rows of the foot a lip hides
};

// A way out painted into a room's wall in place of its bookshelf: an arched
// opening (its box) with the garden, painted from seed, seen through an iron
// gate.
struct Gateway {
    int left = 0, top = 0, width = 0, height = 0;
    uint64_t seed = 0;
};
// The opening's coverage in its box.
Mask GatewayMask(const Gateway& g);
// The garden through the opening and the gate's two leaves, shut or swung
// open, painted into the canvas at the opening.
void PaintGateway(Canvas& c, const Gateway& g, bool open);

// A garden's path, narrow at the horizon and widening as it winds towards
// the viewer.
struct GardenPath {
    int horizon = 0;
    float x = 0; // its centre far away
    // 0 at the horizon, 1 at the bottom of the picture.
    float Nearness(float y) const;
    float CentreAt(float y) const;
    float HalfWidthAt(float y) const;
};

struct Painting {
    Canvas canvas;
    std::vector<Surface> surfaces;
    std::optional<Gateway> gateway;
    std::optional<GardenPath> path; // a garden's
};

// gateway: a room with the way out to the garden.
Painting PaintScene(Theme theme, uint64_t seed, bool gateway = false);
Canvas PaintBackground(Theme theme, uint64_t seed);
// Re-paints the canvas as overlapping brush dabs that follow a flow field.
void BrushStrokes(Canvas& canvas, uint64_t seed, float length, float alpha);

// Seats objects on a painting's surfaces: each where its kind can be, clear
// of the HUD, the panel, what it must avoid and (as far as it can) of the
// objects seated before, at the size it has there, with a contact shadow,
// the light of its spot and the painting's art in front of its foot.
class ObjectSeater {
public:
    ObjectSeater(Canvas background, std::vector<Surface> surfaces);
    // A box to keep clear of entirely.
    void Avoid(int left, int top, int right, int bottom);
    // Art that may cover at most a quarter of an object (alpha at x, y).
    void Behind(const Mask& alpha, int x, int y);

    struct Seated {
        mkscene::Layer object;
        std::optional<mkscene::Layer> front; // drawn above the object
    };
    // size 0: the kind's own size at the spot. The picture is painted from
    // own's next draw, or from look when given (the draw is taken all the
    // same, so what is seated later lies where it would).
    Seated Seat(const std::string& layerName, const std::string& kind, Random& place, Random& own,
                double size = 0, std::optional<uint64_t> look = std::nullopt);

private:
    struct Box {
        int left, top, right, bottom;
    };
    Canvas background_;
    std::vector<Surface> surfaces_;
    std::vector<Box> avoid_, taken_;
    std::vector<std::pair<Mask, std::pair<int, int>>> behind_;
    float meanLight_ = 0.5f;
};

struct Ground {
    Canvas background{1, 1};
    std::vector<Surface> surfaces;
    // The way out, and the finished painting with its gate open.
    std::optional<Gateway> gateway;
    Canvas openGateway{1, 1};
};
// The background layer of the scene a request makes (its painting and
// clutter, finished), without seating any object.
Canvas SceneBackground(const SceneRequest& request);
// The scene's layers; ground, when given, receives the finished background
// and its surfaces to seat further objects on.
mkscene::Scene MakeHiddenObjectScene(const SceneRequest& request, Ground* ground = nullptr);

} // namespace mkcontent
