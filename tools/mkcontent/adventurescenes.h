#pragma once

// The adventure's hidden-object scenes: painted scenes of listed objects
// with the extra tagged layers the story needs (an inventory item to carry,
// a way to the next scene, a bonus collectible, a close-up sub-scene with
// its own background and way back, tutorial pictures, a second act). Each is
// written under "find/<name>/" as prepared layers; some also as the layered
// PSD.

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
    bool bonus;                     // a bonus collectible ("BNSL-")
    bool closeUp;                   // the listed objects lie in a close-up behind a "SUBH" entrance
    bool psd;                       // also written as the layered PSD
    bool tutorial;                  // the tutorial's pictures ("TUT...-")
    bool twoActs;                   // act 1: the close-up's list; act 2: the locked way out
};

// Layer names the scenes share with their level scripts and the story.
inline constexpr const char* kFirstAct = "ACT1-";
inline constexpr const char* kSecondAct = "ACT2-";
// The second act's locked way out: a padlocked board over the gate that
// the carried item opens, and ivy over it that goes with the board.
// Layer names as written (the loader takes an act prefix off).
inline constexpr const char* kLockLayer = "PRE-key-padlock";
inline constexpr const char* kIvyLayer = "MSK-ivy";

const std::vector<AdventureScene>& AdventureScenes();

mkscene::Scene MakeAdventureScene(const AdventureScene& spec, uint64_t seed);

} // namespace mkcontent
