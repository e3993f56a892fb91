#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/sceneart.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The hidden objects' layer names, after checking the scene is playable: a
// full opaque painted background, objects apart from each other inside the
// play area, plain foreground art on top.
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
        EXPECT_GE(mkscene::CentreY(layer), mkcontent::kPlayTop) << layer.name;
        EXPECT_LE(mkscene::CentreY(layer), mkcontent::kPlayBottom) << layer.name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = i + 1; j < objects.size(); ++j) {
            int dx = mkscene::CentreX(*objects[i]) - mkscene::CentreX(*objects[j]);
            int dy = mkscene::CentreY(*objects[i]) - mkscene::CentreY(*objects[j]);
            EXPECT_GT(dx * dx + dy * dy, 30 * 30) << objects[i]->name << " " << objects[j]->name;
        }
    EXPECT_EQ(scene.layers.size(), objects.size() + 2);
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
}
