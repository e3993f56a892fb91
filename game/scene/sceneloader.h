#pragma once

// The two readers of a scene's layered image: the prepared layer images of
// "split/" placed by "coords.txt", and the layered PSD itself (read by the
// PSD reader module from bytes the engine's file layer gives, so packs
// apply; see psdlayers.h). Each
// layer becomes one object of the scene's list, bottom layer first; each
// "Background" layer after the first opens the next sub-scene.

#include "game/scene/psdlayers.h"
#include "helix/hxstr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPickableObjectGame;
class hxIFile;

// One line of "coords.txt": the layer image's file name and its centre.
struct SplitLayerRecord {
    hxStr name;
    int32_t x = 0;
    int32_t y = 0;
};

struct SplitLayerLoader {
    uint16_t subScene = 0;
    CPickableObjectGame* scene = nullptr;
    hxStr act;
    hxStr folder;
};

struct ImageLayerLoader {
    uint16_t subScene = 0;
    CPickableObjectGame* scene = nullptr;
    hxStr act;
};

// The records in file order. A line without its fields, with a number out
// of range or with a name that could leave the split folder ("/", "\",
// "..") is skipped with a log line.
std::vector<SplitLayerRecord> ParseCoordsText(const char* bytes, size_t size);
std::vector<SplitLayerRecord> ParseCoordsFile(hxIFile& file);

// The object name of a layer file: cut at the last ".", then before a final
// "-m<digit>" suffix; "&" stands for "/".
hxStr SplitObjectNameGet(const hxStr& fileName);

void LoadSplitLayer(const SplitLayerRecord& record, SplitLayerLoader& loader);
void LoadImageLayer(const PsdLayerInfo& layer, const PsdPixelFetch& pixels, ImageLayerLoader& loader);

// Reads a layered PSD from its bytes and loads every labelled layer. A file
// that is not a PSD, that the reader cannot read, or a reader module that
// does not load, logs "ERROR:" and loads what it could; answers the number of
// images read.
size_t LoadPsdLayers(const std::string& bytes, ImageLayerLoader& loader, const hxStr& path);

// A PSD starts with this signature; nothing else goes to the reader.
constexpr char kPsdSignature[] = "8BPS";
constexpr size_t kPsdSignatureLength = 4;
// The longest layer side a texture is made for (keeps width x height x 4
// within 32 bits).
constexpr int32_t kMaxLayerSide = 16384;
// A "coords.txt" record needs this many bytes left to be read.
constexpr size_t kMinCoordsRecordBytes = 3;
// Layers a "coords.txt" lists at most: each makes a scene object with its
// sprite, so a short line naming one image again and again must not make a
// scene of millions. Lines past it are left out with a log line.
constexpr size_t kMaxCoordsLayers = 4096;
