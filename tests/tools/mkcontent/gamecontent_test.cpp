#include "tools/mkcontent/adventurescenes.h"
#include "tools/mkcontent/cursorart.h"
#include "tools/mkcontent/gamecontent.h"
#include "tools/mkcontent/minigameart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What a board lies over where the painting does not matter to a test.
const mkcontent::Canvas kPlainPainting(1024, 768);

int Count(const mkscene::Scene& scene, const std::string& part) {
    return static_cast<int>(std::count_if(scene.layers.begin(), scene.layers.end(),
                                          [&](const mkscene::Layer& l) { return Contains(l.name, part); }));
}

// Files the game's code loads by fixed names: the job list must make each.
TEST(GameContent, JobsMakeEveryFileTheGameLoadsByName) {
    const char* const required[] = {
        "audio/music/mainmenumusic.ogg", "audio/sfx/find.ogg",         "audio/sfx/wrong.ogg",
        "audio/sfx/subscene.ogg",        "audio/sfx/fit.ogg",          "audio/sfx/fail.ogg",
        "audio/sfx/correct.ogg",         "audio/sfx/treat1.ogg",       "audio/sfx/hint.ogg",
        "audio/sfx/finddays.ogg",        "audio/sfx/sfx_typing_01.ogg", "audio/sfx/sfx_typing_04.ogg",
        "audio/sfx/congratulations1.ogg", "audio/sfx/congratulations3.ogg", "cursor/crazy.xml",
        "cursor/default.xml",            "cursor/investigate.xml",     "cursor/collect.xml",
        "cursor/info.xml",               "cursor/hold.xml",            "cursor/tricktreat.xml",
        "cursor/north.xml",              "cursor/northEast.xml",       "cursor/northWest.xml",
        "cursor/into.xml",               "gui/panel.png",              "gui/panel_inv.png",
        "gui/hiddenGUICD.png",           "rollOver/background.png",    "fx/hints/star.png",
        "fx/welldone/spark.png",         "fx/miniGame/star.png",       "images/menu/background.png",
        "movies/intro.ogv",              "movies/introAudio.ogg",      "conversation/character1.png",
        "find/icons/key.png",            "find/icons/keyB.png",        "find/parlour/split/coords.txt",
    };
    std::set<std::string> paths;
    for (const mkcontent::ContentJob& job : mkcontent::GameContentJobs(1))
        EXPECT_TRUE(paths.insert(job.path).second) << "two jobs write " << job.path;
    for (const char* path : required)
        EXPECT_TRUE(paths.count(path)) << path;
}

// Each cursor file names its strip, one frame per strip cell, and the
// timeline "main" that the scene plays; the strip is as wide as its frames.
TEST(GameContent, CursorFilesDescribeTheirStrips) {
    for (const mkcontent::CursorLook& look : mkcontent::CursorLooks()) {
        SCOPED_TRACE(look.name);
        const std::string xml = mkcontent::CursorAnimationXml(look);
        EXPECT_TRUE(Contains(xml, "<img name=\"" + look.name + ".png\" w=\"" +
                                      std::to_string(look.frames * mkcontent::kCursorSize) + "\""));
        EXPECT_TRUE(Contains(xml, "<timeline name=\"main\""));
        size_t frames = 0;
        for (size_t at = xml.find("<frame "); at != std::string::npos; at = xml.find("<frame ", at + 1))
            ++frames;
        EXPECT_EQ(frames, static_cast<size_t>(look.frames));
        EXPECT_TRUE(Contains(xml, "<keyframe frame=\"" + std::to_string(look.frames) + "\"/>"));
        const mkcontent::Canvas strip = mkcontent::DrawCursorStrip(look, 5);
        EXPECT_EQ(strip.width(), look.frames * mkcontent::kCursorSize);
        EXPECT_EQ(strip.height(), mkcontent::kCursorSize);
        // Something is drawn in every frame.
        for (int f = 0; f < look.frames; ++f) {
            float alpha = 0;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = f * mkcontent::kCursorSize; x < (f + 1) * mkcontent::kCursorSize; ++x)
                    alpha = std::max(alpha, strip.alphaAt(x, y));
            EXPECT_GT(alpha, 0.9f) << "frame " << f;
        }
    }
}

// Every scene: a valid layer list with the background first, the listed
// objects it asks for, and the story's extra layers where it wants them; a
// close-up opens a second sub-scene (a second background) that holds the
// listed objects and ends with the way back. One test per scene: each paints a
// whole scene.
class AdventureSceneTest : public testing::TestWithParam<size_t> {};

TEST_P(AdventureSceneTest, CarriesItsTags) {
    const mkcontent::AdventureScene& spec = mkcontent::AdventureScenes().at(GetParam());
    SCOPED_TRACE(spec.name);
    const mkscene::Scene scene = mkcontent::MakeAdventureScene(spec, 11);
    std::string error;
    EXPECT_TRUE(mkscene::ValidateScene(scene, error)) << error;
    ASSERT_FALSE(scene.layers.empty());
    EXPECT_EQ(scene.layers.front().name, "Background");
    EXPECT_GE(spec.objects, 15);
    EXPECT_LE(spec.objects, 25);
    // The tutorial's pictures carry the listed tag in their step kind.
    EXPECT_EQ(Count(scene, "TUT") > 0, spec.tutorial);
    const int listed = spec.objects + (spec.locket ? 1 : 0);
    // A room round a close-up lists a few objects of its own besides.
    const int roomListed = Count(scene, "PCK-") - Count(scene, "TUTS-PCK-") - listed;
    if (spec.closeUp)
        EXPECT_GE(roomListed, 6);
    else
        EXPECT_EQ(roomListed, 0);
    for (const std::string& kind : spec.kinds)
        EXPECT_EQ(Count(scene, "PCK-" + kind), 1) << kind;
    EXPECT_EQ(Count(scene, "INV-"), spec.item.empty() ? 0 : 1);
    EXPECT_EQ(Count(scene, "NAV"), spec.exit.empty() ? 0 : 1);
    EXPECT_EQ(Count(scene, mkcontent::kLocketLayer), spec.locket ? 1 : 0);
    EXPECT_EQ(Count(scene, "BNSL-"), 0);
    // The HUD's three charms, once each, in the main scene in every act (a
    // close-up closes once its list is done, so a charm left there could not
    // be taken), clear of one another and of every object there (so a click
    // on one picks it), above the panel.
    const size_t closeUpStart = static_cast<size_t>(
        std::find_if(scene.layers.begin() + 1, scene.layers.end(),
                     [](const mkscene::Layer& l) { return Contains(l.name, "Background"); }) -
        scene.layers.begin());
    for (const mkcontent::Charm& charm : mkcontent::kCharms) {
        SCOPED_TRACE(charm.layer);
        ASSERT_EQ(Count(scene, charm.layer), 1);
        const auto at = std::find_if(scene.layers.begin(), scene.layers.end(),
                                     [&](const mkscene::Layer& l) { return Contains(l.name, charm.layer); });
        const size_t index = static_cast<size_t>(at - scene.layers.begin());
        const mkscene::Layer& c = *at;
        EXPECT_EQ(c.name, charm.layer);
        EXPECT_LT(index, closeUpStart);
        EXPECT_LE(c.y + c.height, mkcontent::kPanelTop);
        EXPECT_LE(std::max(c.width, c.height), 72); // small: about 40 pixels and its shadow
        for (size_t i = 0; i < closeUpStart; ++i) {
            const mkscene::Layer& l = scene.layers[i];
            // Art in front of an object's foot is plain and takes no click.
            if (i == index || Contains(l.name, "Background") || l.name.rfind("Front_", 0) == 0)
                continue;
            const bool apart = c.x + c.width <= l.x || l.x + l.width <= c.x || c.y + c.height <= l.y ||
                               l.y + l.height <= c.y;
            EXPECT_TRUE(apart) << "overlaps " << l.name;
        }
        // No listed word names a charm's kind: a player looking for that
        // object would take the charm for it.
        for (const mkscene::Layer& l : scene.layers) {
            const size_t tag = l.name.find("PCK-");
            if (tag == std::string::npos) continue;
            EXPECT_FALSE(Contains("_" + l.name.substr(tag + 4) + "_", std::string("_") + charm.kind + "_"))
                << l.name;
        }
    }
    EXPECT_EQ(Count(scene, "Background"), spec.closeUp ? 2 : 1);
    // A main scene with its own list carries the mark that says so.
    EXPECT_EQ(Count(scene, "SUBH0"), 1);
    if (spec.closeUp) {
        // The room holds the way in (a plain entrance, which a room with a
        // list lets the player use, over the mark of the close-up's list);
        // the close-up, after the second background, every listed object
        // and the button back.
        EXPECT_EQ(Count(scene, "SUBH1-"), spec.twoActs ? 2 : 1);
        EXPECT_EQ(Count(scene, "SUB1-"), 1);
        EXPECT_EQ(scene.layers.back().name, "SUB0-back");
        const auto second = std::find_if(scene.layers.begin() + 1, scene.layers.end(),
                                         [](const mkscene::Layer& l) { return Contains(l.name, "Background"); });
        EXPECT_EQ(std::count_if(second, scene.layers.end(),
                                [](const mkscene::Layer& l) { return Contains(l.name, "PCK-"); }),
                  spec.objects);
    }
    if (spec.twoActs) {
        // The first act is the room's and the close-up's lists; the second opens the way out.
        EXPECT_EQ(Count(scene, "ACT1-PCK-"), spec.objects + roomListed);
        EXPECT_EQ(Count(scene, "ACT2-PRE-key-padlock"), 1);
        EXPECT_EQ(Count(scene, "ACT2-NAV"), 1);
        // The chain and padlock hold the gate from the start, the same in
        // both acts; the ivy round the arch is plain art, in every act.
        const auto layer = [&](const std::string& name) {
            return std::find_if(scene.layers.begin(), scene.layers.end(),
                                [&](const mkscene::Layer& l) { return l.name == name; });
        };
        const auto chained = layer(std::string(mkcontent::kFirstAct) + mkcontent::kChainedGateLayer);
        const auto lock = layer(std::string(mkcontent::kSecondAct) + mkcontent::kLockLayer);
        ASSERT_NE(chained, scene.layers.end());
        ASSERT_NE(lock, scene.layers.end());
        EXPECT_EQ(std::vector<int>({chained->x, chained->y, chained->width, chained->height}),
                  std::vector<int>({lock->x, lock->y, lock->width, lock->height}));
        EXPECT_TRUE(chained->rgba == lock->rgba);
        EXPECT_NE(layer(mkcontent::kIvyLayer), scene.layers.end());
        EXPECT_EQ(Count(scene, "MSK-"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, AdventureSceneTest,
                         testing::Range<size_t>(0, mkcontent::AdventureScenes().size()));

// Grass and leaves in front of an object's foot belong to the object: once it
// is found and gone, what is left of it over the painting must be nothing.
TEST(GameContent, AFoundGardenObjectLeavesNoPaintOfItsOwn) {
    const auto garden = std::find_if(mkcontent::AdventureScenes().begin(), mkcontent::AdventureScenes().end(),
                                     [](const mkcontent::AdventureScene& s) { return s.garden; });
    ASSERT_NE(garden, mkcontent::AdventureScenes().end());
    const mkscene::Scene scene = mkcontent::MakeAdventureScene(*garden, 11);
    const mkscene::Layer& background = scene.layers.front();
    int fronts = 0;
    for (const mkscene::Layer& front : scene.layers) {
        if (front.name.rfind("Front_", 0) != 0) continue;
        ++fronts;
        int seen = 0;
        for (int y = 0; y < front.height; ++y)
            for (int x = 0; x < front.width; ++x) {
                const int bx = front.x + x, by = front.y + y;
                const size_t at = (size_t(y) * front.width + x) * 4;
                if (bx < 0 || by < 0 || bx >= background.width || by >= background.height) continue;
                // Its colour is the painting's wherever it is sampled, also
                // where it is clear: a filtered edge blends in nothing else.
                const size_t under = (size_t(by) * background.width + bx) * 4;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(front.rgba[at + c] - background.rgba[under + c]) > 2) ++seen;
            }
        EXPECT_EQ(seen, 0) << front.name << " shows where its object stood";
    }
    EXPECT_GT(fronts, 0);
}

// Each difference is plain to an attentive eye: laid over the picture, the
// two layers of a pair differ strongly over a third of what either paints, and
// that is no speck.
TEST(GameContent, EveryDifferenceIsPlain) {
    for (const uint64_t seed : {1u, 7u, 2024u}) {
        const mkscene::Scene scene = mkcontent::MakeMiniGameScene("spotdiff", seed, kPlainPainting);
        const mkscene::Layer& board = scene.layers.front();
        std::map<std::string, const mkscene::Layer*> layers;
        for (const mkscene::Layer& layer : scene.layers)
            layers[layer.name] = &layer;
        // The board's pixel at (x, y) with the layer laid over it.
        const auto shown = [&](const mkscene::Layer& l, int x, int y, int c) {
            const int bx = std::clamp(x, 0, board.width - 1), by = std::clamp(y, 0, board.height - 1);
            const int under = board.rgba[(size_t(by) * board.width + bx) * 4 + c];
            const int lx = x - l.x, ly = y - l.y;
            if (lx < 0 || ly < 0 || lx >= l.width || ly >= l.height) return under;
            const size_t at = (size_t(ly) * l.width + lx) * 4;
            const int a = l.rgba[at + 3];
            return (l.rgba[at + c] * a + under * (255 - a) + 127) / 255;
        };
        const auto painted = [](const mkscene::Layer& l, int x, int y) {
            const int lx = x - l.x, ly = y - l.y;
            return lx >= 0 && ly >= 0 && lx < l.width && ly < l.height &&
                   l.rgba[(size_t(ly) * l.width + lx) * 4 + 3] > 128;
        };
        int pairs = 0;
        for (const auto& [name, a] : layers) {
            if (name.rfind("PCK-diff", 0) != 0 || name.back() != 'a') continue;
            const auto other = layers.find(name.substr(0, name.size() - 1) + "b");
            ASSERT_NE(other, layers.end()) << name;
            const mkscene::Layer& b = *other->second;
            ++pairs;
            // b's side of the board is a's shifted by the distance of the two pictures' centres.
            const int dx = (b.x + b.width / 2) - (a->x + a->width / 2),
                      dy = (b.y + b.height / 2) - (a->y + a->height / 2);
            int area = 0, changed = 0;
            for (int y = std::min(a->y, b.y - dy); y < std::max(a->y + a->height, b.y - dy + b.height); ++y)
                for (int x = std::min(a->x, b.x - dx); x < std::max(a->x + a->width, b.x - dx + b.width);
                     ++x) {
                    if (!painted(*a, x, y) && !painted(b, x + dx, y + dy)) continue;
                    ++area;
                    int most = 0;
                    for (int c = 0; c < 3; ++c)
                        most = std::max(most, std::abs(shown(*a, x, y, c) - shown(b, x + dx, y + dy, c)));
                    changed += most > 48;
                }
            EXPECT_GE(area, 1000) << name << " (seed " << seed << ")";
            EXPECT_GE(changed * 3, area) << name << " (seed " << seed << "): " << changed << " of " << area;
        }
        EXPECT_EQ(pairs, mkcontent::kDifferences);
    }
}

TEST(GameContent, OneSceneShipsAsLayeredPsd) {
    EXPECT_TRUE(std::any_of(mkcontent::AdventureScenes().begin(), mkcontent::AdventureScenes().end(),
                            [](const mkcontent::AdventureScene& s) { return s.psd; }));
}

// The player turns two cards up to match them by their pictures: both cards
// of a pair must show the very same face, whatever the seed.
TEST(GameContent, BothCardsOfAPairShowTheSameFace) {
    for (const uint64_t seed : {1u, 2024u}) {
        const mkscene::Scene scene = mkcontent::MakeMiniGameScene("pairs", seed, kPlainPainting);
        std::map<std::string, std::vector<const mkscene::Layer*>> faces; // by the name without "_a" / "_b"
        for (const mkscene::Layer& layer : scene.layers)
            if (layer.name.rfind("PCK-img_", 0) == 0)
                faces[layer.name.substr(0, layer.name.size() - 2)].push_back(&layer);
        ASSERT_FALSE(faces.empty());
        for (const auto& [pair, cards] : faces) {
            ASSERT_EQ(cards.size(), 2u) << pair;
            EXPECT_EQ(cards[0]->width, cards[1]->width) << pair;
            EXPECT_EQ(cards[0]->height, cards[1]->height) << pair;
            EXPECT_TRUE(cards[0]->rgba == cards[1]->rgba) << pair << " (seed " << seed << ")";
        }
    }
}

} // namespace
