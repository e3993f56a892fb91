/*
 * Turns the layers of a scene into its pickable objects, by one of two routes. Either a coords
 * text is parsed into records, each naming an image file and its position, and LoadSplitLayer
 * takes them one by one, or LoadPsdLayers has the reader module hand each image of a PSD to
 * LoadImageLayer. Both routes share the loader's sub-scene counter, which moves on at background
 * layers, so layers must be loaded in file order. A bad line or image is logged and the load goes
 * on with the next.
 */
#include "game/scene/sceneloader.h"

#include "engine/platform/log.h"
#include "engine/platform/programmodule.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

constexpr char kBackground[] = "Background";
// One byte after each comma is dropped unread, whatever it is: "a.png, 12, 34" gives 12 and 34,
// while "a.png,12,34" would give 2 and 4.
constexpr size_t kSkippedAfterComma = 1;

void LogCoords(const char* what, const std::string& line) {
    ZB50::LogLine(ZB50::TString::Format("coords.txt: %s, line skipped: \"%s\"", what, line.c_str()));
}

// Stream extraction of a decimal int: leading white space, a sign, digits;
// stops at the first other byte. False without a digit or out of range.
bool DecimalRead(const std::string& text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    const size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so the 64-bit value cannot overflow however long the number is.
        // One more than INT32_MAX passes here because -2147483648 is a valid result; without the
        // minus sign the range check below refuses it.
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (i == first) return false;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = int32_t(value);
    return true;
}

// LoadSplitLayer joins the name to the folder, so a separator or ".." is refused, as it could lead
// out of that folder; this also turns down a name like "a..b.png". A zero byte would cut the name
// short where it is read as a C string.
bool SafeLayerFileName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return name.find('\0') == std::string::npos;
}

// The object of a layer that no tag claims: plain art of the sub-scene.
hxCPickableObject* PlainObjectMake(const hxStr& name, uint16_t subScene, CPickableObjectGame* scene) {
    auto* object = new hxCSceneObject(name, scene, subScene);
    if (name.Find(kBackground) >= 0 && object->displayName != hxStr(kBackground))
        ZB50::LogLine(ZB50::TString::Format(
            "Warning: layer \"%s\" opens a sub-scene but does not show as \"Background\"", name.c_str()));
    return object;
}

// Must run before the layer's own object is added: the first background finds the list empty and
// keeps the current number. From 0, the layers Background, cup, Background2, key get 0, 0, 1, 1.
void SubSceneGroup(const hxStr& name, CPickableObjectGame* scene, uint16_t& subScene) {
    if (!scene->objects->objects.empty() && name.Find(kBackground) >= 0) ++subScene;
}

// The reader module's export, loaded once; null when it cannot be loaded,
// which is logged with the loader's reason the first time.
PsdReadLayersFn PsdReader() {
    static std::once_flag once;
    static PsdReadLayersFn reader = nullptr;
    // A failed load is remembered too: later calls return the same null without another try or log
    // line.
    std::call_once(once, [] {
        ZB50::TString why;
        reader = reinterpret_cast<PsdReadLayersFn>(
            ZB50::ProgramModuleExport(kPsdReaderModule, kPsdReadLayersExport, why));
        if (reader == nullptr) ZB50::LogLine(ZB50::TString::Format("ERROR: the PSD reader: %s", why.c_str()));
    });
    return reader;
}

} // namespace

std::vector<SplitLayerRecord> ParseCoordsText(const char* bytes, size_t size) {
    std::vector<SplitLayerRecord> records;
    if (bytes == nullptr) return records;
    size_t pos = 0;
    // pos never passes size, so this unsigned subtraction cannot wrap. A tail shorter than the
    // smallest record is dropped without a log line.
    while (size - pos >= kMinCoordsRecordBytes) {
        size_t end = pos;
        while (end < size && bytes[end] != '\n')
            ++end;
        const std::string line(bytes + pos, end - pos);
        // The last line may lack its newline; stepping past it would put pos beyond size.
        pos = end < size ? end + 1 : size;

        const size_t nameEnd = line.find(',');
        const size_t xStart = nameEnd == std::string::npos ? nameEnd : nameEnd + 1 + kSkippedAfterComma;
        // Without a first comma xStart is npos, which also lands in the npos branch, so one test
        // covers either missing comma.
        const size_t xEnd = xStart >= line.size() ? std::string::npos : line.find(',', xStart);
        if (xEnd == std::string::npos) {
            // A blank line between records is not worth a log line.
            if (line.find_first_not_of(" \t\r") != std::string::npos) LogCoords("missing commas", line);
            continue;
        }
        const size_t yStart = xEnd + 1 + kSkippedAfterComma;
        SplitLayerRecord record;
        const std::string name = line.substr(0, nameEnd);
        // A line that ends right after the second comma gives an empty text, which DecimalRead
        // refuses. A carriage return at the line's end does no harm, as reading stops at the first
        // byte that is not a digit.
        const std::string yText = yStart < line.size() ? line.substr(yStart) : std::string();
        if (!DecimalRead(line.substr(xStart, xEnd - xStart), record.x) || !DecimalRead(yText, record.y)) {
            LogCoords("bad position", line);
            continue;
        }
        if (!SafeLayerFileName(name)) {
            LogCoords("bad layer file name", line);
            continue;
        }
        // Tested only once a further valid record has turned up, so a file with exactly the limit
        // is not reported as cut.
        if (records.size() == kMaxCoordsLayers) {
            ZB50::LogLine(
                ZB50::TString::Format("coords.txt: more than %d layers, the rest left out from: \"%s\"",
                                      static_cast<int>(kMaxCoordsLayers), line.c_str()));
            break;
        }
        record.name = hxStr(name.data(), int32_t(name.size()));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<SplitLayerRecord> ParseCoordsFile(hxIFile& file) {
    const int32_t size = file.sizeGet();
    if (size <= 0) return {};
    std::string bytes(size_t(size), '\0');
    const int32_t got = file.read(bytes.data(), size);
    // A short or failed read leaves only the bytes really read, so the parser never sees the zero
    // filling.
    bytes.resize(got > 0 ? size_t(got) : 0);
    return ParseCoordsText(bytes.data(), bytes.size());
}

// Drops the extension, then everything from the last "-m" if a digit follows it, and turns "&"
// into "/", which a file name here cannot hold. "cup&saucer-m2.png" becomes "cup/saucer", while
// "red-mug.png" only loses its extension.
hxStr SplitObjectNameGet(const hxStr& fileName) {
    std::string name = fileName.c_str();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    const size_t suffix = name.rfind("-m");
    if (suffix != std::string::npos && suffix + 2 < name.size() && name[suffix + 2] >= '0' &&
        name[suffix + 2] <= '9')
        name.erase(suffix);
    for (char& c : name)
        if (c == '&') c = '/';
    return hxStr(name.data(), int32_t(name.size()));
}

void LoadSplitLayer(const SplitLayerRecord& record, SplitLayerLoader& loader) {
    CPickableObjectGame* scene = loader.scene;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (scene == nullptr || factory == nullptr) return;
    const hxStr name = SplitObjectNameGet(record.name);
    SubSceneGroup(name, scene, loader.subScene);
    const bool background = name.Find(kBackground) >= 0;

    // On this route a background is not offered to the tags and always becomes a plain object.
    hxCPickableObject* object = background ? nullptr : scene->objects->layerObjectAdd(name, loader.subScene);
    const bool tagged = object != nullptr;
    if (!tagged) object = PlainObjectMake(name, loader.subScene, scene);

    const hxStr path = loader.folder + record.name;
    std::shared_ptr<hxITexture> texture = factory->textureLoad(path);
    // Only logged: the object is still made and added, so the scene keeps its entry for the layer.
    if (!texture || !texture->engineTextureGet() || texture->widthGet() <= 0)
        ZB50::LogLine(ZB50::TString::Format("ERROR: layer image \"%s\" did not load", path.c_str()));
    std::shared_ptr<hxISprite> sprite = factory->spriteFromTextureCreate(texture, 0);
    object->spriteSet(sprite);
    const float x = float(record.x);
    const float y = float(record.y);
    if (sprite) sprite->posSet(hxV3d(x, y, 1.0f));
    // A background keeps the home position it was constructed with. The depth tells the others
    // apart: 0 for a tagged object, 1 for a plain one, while the sprite itself sits at 1 either
    // way.
    if (!background) object->homePos = hxV3d(x, y, tagged ? 0.0f : 1.0f);
    if (!tagged) scene->objects->objectAppend(object);
}

void LoadImageLayer(const PsdLayerInfo& layer, const PsdPixelFetch& pixels, ImageLayerLoader& loader) {
    CPickableObjectGame* scene = loader.scene;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (scene == nullptr || factory == nullptr) return;
    const std::string& label = layer.label;
    if (label.empty()) return;
    const hxStr name(label.data(), int32_t(label.size()));

    const int64_t columns = layer.columns;
    const int64_t rows = layer.rows;
    // Tested while the sizes are still 64 bits wide, since textureCreate takes them narrowed to
    // 32. Returning before SubSceneGroup means a refused layer neither adds an object nor moves
    // the counter.
    if (columns <= 0 || rows <= 0 || columns > kMaxLayerSide || rows > kMaxLayerSide) {
        ZB50::LogLine(ZB50::TString::Format("ERROR: PSD layer \"%s\" has a bad size %lldx%lld", label.c_str(),
                                            static_cast<long long>(columns), static_cast<long long>(rows)));
        return;
    }
    // A layer's own box: its page offset and its pixel size.
    const float x = float(layer.pageX + layer.pageWidth / 2);
    // The position is the middle of the box in whole pixels, as the halving is an integer
    // division: offset 100 and height 51 give 125.
    const float y = float(layer.pageY + layer.pageHeight / 2);

    SubSceneGroup(name, scene, loader.subScene);
    // Unlike the split route, backgrounds are offered to the tags here as well.
    hxCPickableObject* object = scene->objects->layerObjectAdd(name, loader.subScene);
    const bool tagged = object != nullptr;
    if (!tagged) object = PlainObjectMake(name, loader.subScene, scene);

    std::shared_ptr<hxITexture> texture = factory->textureCreate(int32_t(columns), int32_t(rows));
    std::shared_ptr<hxISprite> sprite = factory->spriteFromTextureCreate(texture, 0);
    object->spriteSet(sprite);
    std::string rgba, error;
    // The fetch is valid only during this call, so the pixels are copied into the texture now. At
    // four bytes a pixel a 10x5 layer needs 200 bytes; with fewer, or after a failed fetch, the
    // object stays in the scene with its texture unfilled.
    if (!pixels(rgba, error))
        ZB50::LogLine(ZB50::TString::Format("ERROR: PSD layer \"%s\": %s", label.c_str(), error.c_str()));
    else if (texture && rgba.size() >= size_t(columns * rows * 4))
        texture->createFromABGRData(reinterpret_cast<const uint8_t*>(rgba.data()));
    else
        ZB50::LogLine(ZB50::TString::Format("ERROR: PSD layer \"%s\" gave too few pixels", label.c_str()));
    if (sprite) sprite->posSet(hxV3d(x, y, 1.0f));
    object->homePos = hxV3d(x, y, 1.0f);
    if (!tagged) scene->objects->objectAppend(object);
}

size_t LoadPsdLayers(const std::string& bytes, ImageLayerLoader& loader, const hxStr& path) {
    // Checked before PsdReader, so a file of another kind does not cause the module to be loaded.
    if (bytes.size() < kPsdSignatureLength || bytes.compare(0, kPsdSignatureLength, kPsdSignature) != 0) {
        ZB50::LogLine(ZB50::TString::Format("ERROR: scene file \"%s\" is not a PSD", path.c_str()));
        return 0;
    }
    const PsdReadLayersFn read = PsdReader();
    if (read == nullptr) {
        ZB50::LogLine(
            ZB50::TString::Format("ERROR: scene file \"%s\": the PSD reader is not loaded", path.c_str()));
        return 0;
    }
    PsdReadCalls calls;
    // Both callbacks hold references to this call's arguments and must not be kept beyond it.
    calls.layer = [&loader](const PsdLayerInfo& layer, const PsdPixelFetch& pixels) {
        LoadImageLayer(layer, pixels, loader);
    };
    calls.error = [&path](const char* what) {
        ZB50::LogLine(ZB50::TString::Format("ERROR: scene file \"%s\": %s", path.c_str(), what));
    };
    // The count is of images handed over, including those LoadImageLayer passed over for an empty
    // label or a bad size.
    return read(bytes, calls);
}
