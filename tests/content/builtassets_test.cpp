// The content tests read the asset folder the build made; a build that left
// it incomplete should fail here, once, rather than in every level test.

#include "engine/platform/stringtable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(BuiltAssetsTest, TheFolderHoldsTheGamesStartFiles) {
    const fs::path root(ZB_BUILT_ASSETS);
    for (const char* file : {"settings.xml", "strings.xml", "scripts/mainloop.lua", "fonts/arial.mvec"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
}

// The layer names of a built scene, without their act prefix.
std::vector<std::string> SceneLayers(const std::string& scene) {
    std::ifstream in(fs::path(ZB_BUILT_ASSETS) / "find" / scene / "split" / "coords.txt");
    std::vector<std::string> layers;
    for (std::string line; std::getline(in, line);) {
        std::string name = line.substr(0, line.find(".png"));
        if (name.rfind("ACT", 0) == 0 && name.find('-') != std::string::npos) name.erase(0, name.find('-') + 1);
        layers.push_back(name);
    }
    return layers;
}

// What a story line names, and the scene it speaks of: each thing must be a
// listed object ("PCK-"), the carried item ("INV-") or a lock on the way
// out ("PRE-") of that scene, and the line must name it by its kind.
struct Named {
    const char* label;
    const char* scene;
    std::vector<std::string> kinds;
};

bool LoadBuiltStrings(ZB50::TStringTable& table) {
    std::ifstream in(fs::path(ZB_BUILT_ASSETS) / "strings.xml", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return table.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "strings.xml");
}

TEST(BuiltAssetsTest, TheStoryNamesOnlyWhatItsScenesHold) {
    ZB50::TStringTable table;
    ASSERT_TRUE(LoadBuiltStrings(table));
    const Named lines[] = {
        {"streetc1m1", "street", {"hammer", "candle", "bottle"}},
        {"hammerTask", "street", {"hammer"}},
        {"parlourc3m1", "parlour", {"key", "padlock"}},
        {"parlour-ACT2-prec3m1", "parlour", {"key", "padlock"}},
        {"hint-padlock", "parlour", {"padlock", "key"}},
        {"keyTask", "parlour", {"key"}},
        {"clover_locketTask", "garden", {"clover_locket"}},
        {"lanternTask", "attic", {"lantern"}},
    };
    for (const Named& line : lines) {
        ZB50::TString raw;
        ASSERT_TRUE(table.GetRaw(line.label, &raw)) << line.label;
        std::string text = raw.c_str();
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::vector<std::string> layers = SceneLayers(line.scene);
        ASSERT_FALSE(layers.empty()) << line.scene;
        for (const std::string& kind : line.kinds) {
            std::string words = kind;
            std::replace(words.begin(), words.end(), '_', ' ');
            EXPECT_NE(text.find(words), std::string::npos) << line.label << " does not name the " << words;
            const bool held = std::any_of(layers.begin(), layers.end(), [&](const std::string& l) {
                const bool tagged = l.rfind("PCK-", 0) == 0 || l.rfind("INV-", 0) == 0 || l.rfind("PRE-", 0) == 0;
                return tagged && l.size() > kind.size() && l.compare(l.size() - kind.size(), kind.size(), kind) == 0 &&
                       l[l.size() - kind.size() - 1] == '-';
            });
            EXPECT_TRUE(held) << line.label << ": the " << line.scene << " holds no " << kind;
        }
        // The parlour's key is painted brass, the garden's charm coin silver.
        for (const char* colour : {"silver", "golden", "iron"})
            EXPECT_EQ(text.find(colour), std::string::npos) << line.label << " calls a thing " << colour;
    }
}

// Lines that tell what the player sees or has done say it as the art and
// the play order have it: the jigsaw and the sliding squares show a garden
// path, each ending on its own pieces, the pairs are cards, the parlour's
// chest opens by a click and holds the key, the journal's garden page is
// read before the master is found, and the attic's find is the First
// Lantern. No one is painted at the workshop's window, so the visitor speaks
// from behind the player; the flint the lantern lacks is handed back and set
// in before the lanterns light.
TEST(BuiltAssetsTest, TheStoryTellsWhatThePlayerSeesAndDid) {
    ZB50::TStringTable table;
    ASSERT_TRUE(LoadBuiltStrings(table));
    const struct {
        const char* label;
        const char* says;
        const char* never; // may be null
    } lines[] = {
        {"jigsawc1m1", "garden path", "map"},
        {"sliderc1m1", "garden path", "shutter"},
        // Each puzzle ends on its own words: its own pieces, and not the
        // other's "whole again".
        {"jigsawc1m1", "piece", "whole again"},
        {"sliderc1m1", "square", "whole again"},
        {"streetc4m3", "squares", "shutter"},
        {"pairsc2m1", "card", "pane"},
        {"parlour-sub1c1m1", "brass clasp", "carved"},
        {"journalStory1", "chest", "locked"},
        {"journalStory2", "boot prints", "is found"},
        {"inventory-lantern", "First Lantern", "master's own"},
        {"streetc4m2", "Behind you", "window"},
        {"atticc4m2", "take it back", nullptr},
        {"memoryc2m1", "flint", nullptr},
    };
    for (const auto& line : lines) {
        ZB50::TString raw;
        ASSERT_TRUE(table.GetRaw(line.label, &raw)) << line.label;
        const std::string text = raw.c_str();
        EXPECT_NE(text.find(line.says), std::string::npos) << line.label << ": " << text;
        if (line.never != nullptr) {
            EXPECT_EQ(text.find(line.never), std::string::npos) << line.label << ": " << text;
        }
    }
    std::ifstream in(fs::path(ZB_BUILT_ASSETS) / "credits.txt");
    const std::string credits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(credits.find("key in the chest"), std::string::npos) << credits;
    EXPECT_EQ(credits.find("teacup"), std::string::npos) << credits;
}

// The new-item pop-up describes each carried item by its own text, or by
// one of four general ones; a missing text shows as the table's "#####".
TEST(BuiltAssetsTest, EveryCarriedItemHasItsNewItemText) {
    ZB50::TStringTable table;
    ASSERT_TRUE(LoadBuiltStrings(table));
    ZB50::TString raw;
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(table.GetRaw(("inventory" + std::to_string(n)).c_str(), &raw)) << n;
    int carried = 0;
    for (const char* scene : {"street", "parlour", "garden", "attic"})
        for (std::string layer : SceneLayers(scene)) {
            if (layer.rfind("INV-", 0) != 0 && layer.rfind("TLZ-", 0) != 0) continue;
            ++carried;
            // The short name: the tag and one more prefix go.
            layer.erase(0, layer.find('-') + 1);
            if (layer.find('-') != std::string::npos) layer.erase(0, layer.find('-') + 1);
            EXPECT_TRUE(table.GetRaw(("inventory-" + layer).c_str(), &raw)) << scene << ": " << layer;
        }
    EXPECT_GT(carried, 0);
}

} // namespace
