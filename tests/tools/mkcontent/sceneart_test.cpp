#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/sceneart.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// The hidden objects' layer names, after checking the scene is playable: a
// full opaque painted background, objects apart from each other, their paint
// inside the play area and clear of the HUD, plain art in front of them and
// foreground art on top.
std::vector<std::string> CheckScene(const mkscene::Scene& scene, const std::string& tag) {
    std::string error;
    EXPECT_TRUE(mkscene::ValidateScene(scene, error)) << error;
    const mkscene::Layer& background = scene.layers.front();
    EXPECT_EQ(background.name, "Background");
    EXPECT_EQ(background.width, mkscene::kSceneWidth);
    EXPECT_EQ(background.height, mkscene::kSceneHeight);
    std::set<uint32_t> colours;
    bool opaque = true;
    for (size_t i = 0; i < background.rgba.size(); i += 4) {
        opaque = opaque && background.rgba[i + 3] == 255;
        if (i % (4 * 97) == 0)
            colours.insert(background.rgba[i] << 16 | background.rgba[i + 1] << 8 | background.rgba[i + 2]);
    }
    EXPECT_TRUE(opaque);
    EXPECT_GT(colours.size(), 1000u);

    std::vector<const mkscene::Layer*> objects;
    std::vector<std::string> names;
    for (const mkscene::Layer& layer : scene.layers) {
        if (layer.name.rfind(tag, 0) != 0) continue;
        objects.push_back(&layer);
        names.push_back(layer.name);
        EXPECT_NE(mkcontent::FindObjectKind(layer.name.substr(tag.size())), nullptr) << layer.name;
        EXPECT_GE(layer.x, 0) << layer.name;
        EXPECT_LE(layer.x + layer.width, mkscene::kSceneWidth) << layer.name;
        int top = layer.height, bottom = -1, left = layer.width, right = -1;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x)
                if (layer.rgba[(size_t(y) * layer.width + x) * 4 + 3] >= 128)
                    top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
                    right = std::max(right, x);
        EXPECT_GE(layer.y + top, mkcontent::kPlayTop) << layer.name;
        EXPECT_LE(layer.y + bottom, mkcontent::kPlayBottom) << layer.name;
        EXPECT_TRUE(layer.x + right < mkcontent::kHudLeft || layer.x + left >= mkcontent::kHudRight ||
                    layer.y + top >= mkcontent::kHudBottom)
            << layer.name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = i + 1; j < objects.size(); ++j) {
            int dx = mkscene::CentreX(*objects[i]) - mkscene::CentreX(*objects[j]);
            int dy = mkscene::CentreY(*objects[i]) - mkscene::CentreY(*objects[j]);
            EXPECT_GT(dx * dx + dy * dy, 30 * 30) << objects[i]->name << " " << objects[j]->name;
        }
    // Art in front of the objects' feet: plain, above every object.
    size_t fronts = 0;
    for (size_t i = 0; i < scene.layers.size(); ++i)
        if (scene.layers[i].name.rfind("Front_", 0) == 0) {
            ++fronts;
            EXPECT_EQ(scene.layers[i].name.find('-'), std::string::npos);
            EXPECT_GT(i, objects.size());
        }
    EXPECT_EQ(scene.layers.size(), objects.size() + fronts + 2);
    // Behind a board's edge nothing of an object, its shadow neither, shows
    // below the edge beside the edge's copy: it would frame the copy.
    for (const mkscene::Layer* object : objects) {
        std::string front = "Front_" + object->name;
        std::replace(front.begin(), front.end(), '-', '_');
        const auto lip = std::find_if(scene.layers.begin(), scene.layers.end(),
                                      [&](const mkscene::Layer& l) { return l.name == front; });
        // An edge is a solid copy of the painting; grass and leaves are not.
        if (lip == scene.layers.end() ||
            std::any_of(lip->rgba.begin() + 3, lip->rgba.end(), [n = 0](uint8_t v) mutable {
                return n++ % 4 == 0 && v != 255;
            }))
            continue;
        int framing = 0;
        for (int y = std::max(0, lip->y - object->y); y < object->height; ++y)
            for (int x = 0; x < object->width; ++x) {
                const int sx = object->x + x;
                if (sx >= lip->x && sx < lip->x + lip->width && object->y + y < lip->y + lip->height) continue;
                framing += object->rgba[(size_t(y) * object->width + x) * 4 + 3] > 2;
            }
        EXPECT_EQ(framing, 0) << object->name;
    }
    EXPECT_EQ(scene.layers.back().name.find('-'), std::string::npos);
    return names;
}

} // namespace

TEST(SceneArt, HiddenObjectScenes) {
    mkcontent::SceneRequest room;
    room.seed = 5;
    room.objectCount = 20;
    mkscene::Scene a = mkcontent::MakeHiddenObjectScene(room);
    EXPECT_EQ(CheckScene(a, "PCK-").size(), 20u);

    // Same seed, same scene.
    mkscene::Scene b = mkcontent::MakeHiddenObjectScene(room);
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (size_t i = 0; i < a.layers.size(); ++i) {
        EXPECT_EQ(a.layers[i].name, b.layers[i].name);
        EXPECT_EQ(a.layers[i].x, b.layers[i].x);
        EXPECT_EQ(a.layers[i].y, b.layers[i].y);
        EXPECT_TRUE(a.layers[i].rgba == b.layers[i].rgba) << a.layers[i].name;
    }

    // Named kinds under another tag, outdoors.
    mkcontent::SceneRequest garden;
    garden.seed = 6;
    garden.theme = mkcontent::Theme::Garden;
    garden.kinds = {"key", "tea_cup", "clock", "feather"};
    garden.tag = "INV-";
    mkscene::Scene c = mkcontent::MakeHiddenObjectScene(garden);
    EXPECT_EQ(CheckScene(c, "INV-"),
              (std::vector<std::string>{"INV-key", "INV-tea_cup", "INV-clock", "INV-feather"}));
    EXPECT_FALSE(a.layers[0].rgba == c.layers[0].rgba);

    // Inside a chest every object lies on the lining, none on the walls.
    mkcontent::SceneRequest chest;
    chest.seed = 7;
    chest.theme = mkcontent::Theme::Chest;
    chest.objectCount = 15;
    const mkscene::Scene d = mkcontent::MakeHiddenObjectScene(chest);
    const mkcontent::Area lining = mkcontent::kChestLining;
    for (const mkscene::Layer& layer : d.layers) {
        if (layer.name.rfind("PCK-", 0) != 0) continue;
        EXPECT_TRUE(layer.x >= lining.left && layer.y >= lining.top && layer.x + layer.width <= lining.right &&
                    layer.y + layer.height <= lining.bottom)
            << layer.name << " at " << layer.x << "," << layer.y;
    }
}
