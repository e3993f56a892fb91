#pragma once

// The adventure's hidden-object scenes: painted scenes of listed objects
// with the extra tagged layers the story needs (an inventory item to carry,
// a way to the next scene, a listed clover locket, a close-up sub-scene with
// its own background and way back, tutorial pictures, a second act), and the
// three lucky charms the collection HUD counts (not listed). Each is
// written under "find/<name>/" as prepared layers; some also as the layered
// PSD.

#include "tools/mkcontent/raster.h"
#include "tools/mkscene/scenewriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkcontent {

// One scene; "listed" objects are those of the main scene, or of the
// close-up when there is one.
struct AdventureScene {
    std::string name;               // level name: "find/<name>/<name>.psd", "find/<name>/split/"
    bool garden;                    // painted as the garden, else as the room
    int objects;                    // listed hidden objects
    std::vector<std::string> kinds; // kinds that must be among them
    std::string item;               // object kind carried off as an inventory item ("INV-"), or empty
    std::string exit;               // navigation layer name ("NAVE-...") towards the next scene, or empty
    bool locket;                    // a clover locket among the listed objects ("PCK-clover_locket")
    bool closeUp;                   // the listed objects lie in a close-up behind a "SUBH" entrance
    bool psd;                       // also written as the layered PSD
    bool tutorial;                  // the tutorial's pictures ("TUT...-")
    bool twoActs;                   // act 1: the close-up's list; act 2: the locked way out
};

// Layer names the scenes share with their level scripts and the story.
inline constexpr const char* kFirstAct = "ACT1-";
inline constexpr const char* kSecondAct = "ACT2-";
// The locked way out: the gate chained and padlocked from the start, as
// plain art in the first act and as the lock the carried item opens in the
// second; ivy round the arch stays in every act, the gate shut or open.
// Layer names as written (the loader takes an act prefix off).
inline constexpr const char* kLockLayer = "PRE-key-padlock";
inline constexpr const char* kChainedGateLayer = "Chained_gate";
inline constexpr const char* kIvyLayer = "Ivy";

// The HUD's charms, one per slot, in slot order: the non-listed collectible
// "BNS-item<n>-1" and the kind it is painted as (the HUD's icon shows it).
struct Charm {
    const char* layer;
    const char* kind;
};
inline constexpr Charm kCharms[] = {
    {"BNS-item1-1", "coin"}, {"BNS-item2-1", "feather"}, {"BNS-item3-1", "shell"}};
// A charm of one kind looks the same in every scene and on the HUD, so a
// found charm flies to a picture of itself: its picture is painted from this
// seed, whatever the content's seed (a violet feather, a peach shell).
inline constexpr uint64_t kCharmLook = 7;
inline constexpr const char* kLocketLayer = "PCK-clover_locket";
// Charms and other extras stay clear of the bottom panel.
inline constexpr int kPanelTop = 600;

const std::vector<AdventureScene>& AdventureScenes();
// A scene is painted from the content's seed of this part and its name.
inline constexpr const char* kSceneSeedPart = "scene-";

// The scene of that name, or null.
const AdventureScene* FindAdventureScene(const std::string& name);

mkscene::Scene MakeAdventureScene(const AdventureScene& spec, uint64_t seed);
// The background layer of the scene's main painting as MakeAdventureScene
// paints it for the seed, made without the scene's objects.
Canvas AdventureBackground(const AdventureScene& spec, uint64_t seed);

} // namespace mkcontent
