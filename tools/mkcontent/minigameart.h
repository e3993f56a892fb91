#pragma once

// The mini-game levels' art: a painted board behind each game and the pieces
// each game class plays with, written where the classes load them. Scene
// games get their layers under "find/<level>/split/" with the layer names
// their class looks for; the match-three pieces, the difference marks and
// the unlock animations are files of their own. The geometry below is also
// written in the level scripts ("scripts/levels/<level>.lua").

#include "tools/mkcontent/gamecontent.h"
#include "tools/mkcontent/raster.h"
#include "tools/mkscene/scenewriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkcontent {

// Sliding squares: the "tiles" picture, cut 3 x 3, centred at the origin.
constexpr int kSliderGrid = 3;
constexpr int kSliderPicture = 480;
constexpr int kSliderOriginX = 512;
constexpr int kSliderOriginY = 384;

// Match-three: 8 x 8 pieces of 64 pixels; the origin is the centre of the
// top-left cell.
constexpr int kMatchGrid = 8;
constexpr int kMatchPiece = 64;
constexpr int kMatchPieceKinds = 5;
constexpr int kMatchOriginX = 512 - kMatchGrid * kMatchPiece / 2 + kMatchPiece / 2;
constexpr int kMatchOriginY = 392 - kMatchGrid * kMatchPiece / 2 + kMatchPiece / 2;
// The way on: a small plaque with its bar in a strip below it, both in the
// delayed button's window (it draws only inside its own rectangle).
constexpr int kMatchOnW = 170;
constexpr int kMatchOnH = 50;
constexpr int kMatchOnWindowH = 70;

// Pairs: 4 x 3 cards.
constexpr int kPairsColumns = 4;
constexpr int kPairsRows = 3;

// Jigsaw: 3 x 3 pieces of a 450-pixel picture on the left; the loose pieces
// are scattered over the tray on the right, below the instructions. A
// piece's paint reaches at most kJigsawReach from its centre (a cell and a
// tab), so the stack area (piece centres) keeps every piece on the tray's
// glass.
constexpr int kJigsawGrid = 3;
constexpr int kJigsawPicture = 450;
constexpr int kJigsawLeft = 60;
constexpr int kJigsawTop = 160;
constexpr int kJigsawTrayX = 560;
constexpr int kJigsawTrayY = 142;
constexpr int kJigsawTrayW = 436;
constexpr int kJigsawTrayH = 550;
constexpr int kJigsawTrayRim = 11; // the panel's margin and brass frame
constexpr int kJigsawReach = 120;
constexpr int kJigsawStackX = kJigsawTrayX + kJigsawTrayRim + kJigsawReach;
constexpr int kJigsawStackY = kJigsawTrayY + kJigsawTrayRim + kJigsawReach;
constexpr int kJigsawStackW = kJigsawTrayW - 2 * (kJigsawTrayRim + kJigsawReach);
constexpr int kJigsawStackH = kJigsawTrayH - 2 * (kJigsawTrayRim + kJigsawReach);

// Spot the difference: how many differences the two pictures hold.
constexpr int kDifferences = 6;

// Key-and-lock memory: four numbered keys and their locks.
constexpr int kMemoryKeys = 4;
constexpr char kUnlockAnimation[] = "find/memory/unlock";

// Tile-rotate chain: 3 x 3 square tiles.
constexpr int kTileGrid = 3;
constexpr int kTileSize = 150;

// The mini-game levels, in the order the adventure plays them.
const std::vector<std::string>& MiniGameLevels();
// The hidden-object scene a level is played from (the scene whose level
// leads to it), or empty.
std::string MiniGameScene(const std::string& level);
// What a level's board lies over: the background of the scene it is played
// from as that scene's seed paints it (a blank canvas for an unknown level).
Canvas MiniGameBackdrop(const std::string& level, uint64_t sceneSeed);

// The layered scene of a level that plays on a scene (every mini-game level
// except "matchthree", which has none; it gives an empty scene), its board
// over the painting.
mkscene::Scene MakeMiniGameScene(const std::string& level, uint64_t seed, const Canvas& painting);

// The animation file of a strip of frames of w x h side by side in the
// image (stacked top to bottom when stacked), each shown for frameMs; a
// looping one starts over after the last.
std::string StripXml(const std::string& name, const std::string& image, int w, int h, int frames, int frameMs,
                     bool loop = false, bool stacked = false);

// Every file of the mini-game levels; seedOf gives the seed of a named part.
void AddMiniGameJobs(std::vector<ContentJob>& jobs,
                     const std::function<uint64_t(const std::string&)>& seedOf);

} // namespace mkcontent
