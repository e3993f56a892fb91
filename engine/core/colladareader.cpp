#include "engine/core/colladareader.h"

#include "engine/core/colladatext.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"

#include <cfloat>
#include <climits>
#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr const char* kDefaultTextureFolder = "textures";
// Meshes of one id are cached as the id with 0 .. this many underscores.
constexpr std::int32_t kMaxCacheUnderscores = 511;

TString TextureFolderOf(const TString& baseName, const TString& given) {
    std::string folder(given.c_str());
    if (folder.empty()) {
        const std::string base(baseName.c_str());
        const std::size_t slash = base.rfind('/');
        folder =
            (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + kDefaultTextureFolder;
    }
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return TString(folder.c_str());
}

} // namespace

TColladaReader::TColladaReader(const TString& baseName, const TiXmlElement* root,
                               const TString& textureFolder, std::uint64_t buildLimit)
    : mArrays(baseName), mBudget("Collada " + baseName, buildLimit, " beyond its own values"),
      mBaseName(baseName), mRoot(root) {
    ReadColladaDocument(textureFolder);
}

void TColladaReader::ReadColladaDocument(const TString& textureFolder) {
    mTextureFolder = TextureFolderOf(mBaseName, textureFolder);
    if (!mRoot) {
        mOk = false;
        return;
    }
    const TiXmlElement* asset = mRoot->FirstChildElement("asset");
    const TiXmlElement* unit = asset ? asset->FirstChildElement("unit") : nullptr;
    double meter = 1.0;
    if (unit && unit->QueryDoubleAttribute("meter", &meter) == TIXML_SUCCESS) {
        // Positions are multiplied by it: zero, a negative, a value past a
        // float or no number at all would leave none of them usable.
        if (meter > 0.0 && meter <= FLT_MAX && static_cast<float>(meter) > 0.0f)
            mUnitScale = static_cast<float>(meter);
        else
            LogLine(TString::Format("Collada %s: unit of %s metres refused, 1 used", mBaseName.c_str(),
                                    unit->Attribute("meter")));
    }
    // The up axis is deliberately not applied: coordinates stay as stored.

    mOk = ReadGeometries() && mOk;
    mOk = BuildModels() && mOk;
    mOk = ReadAnimationLibraries() && mOk;
    // A model of no mesh shows nothing: a document that gave nothing to
    // draw, look through or play says so rather than load as if whole.
    if (mMeshes.empty() && mCameras.empty() && mAnimations.empty())
        LogLine(TString::Format("Collada %s: the document builds nothing: no mesh, camera or animation",
                                mBaseName.c_str()));
}

bool TColladaReader::CacheMesh(const TString& id, const std::shared_ptr<TMesh>& mesh) {
    TAssetManager* manager = GetAssetManager();
    if (!manager) return true;
    // The names given before are still taken (the reader holds their
    // meshes), so searching on past the last one finds what a search from
    // the id would.
    const auto last = mCacheNames.find(id);
    TString name = last == mCacheNames.end() ? id : last->second + "_";
    while (name.ByteLength() - id.ByteLength() <= kMaxCacheUnderscores && manager->Find(name))
        name += '_';
    const std::int32_t underscores = name.ByteLength() - id.ByteLength();
    // Names that share all but their last underscores cost the cache a
    // comparison of their whole length at every step.
    if (underscores > kMaxCacheUnderscores) {
        if (mCacheNamesRefused.insert(id).second)
            LogLine(
                TString::Format("Collada %s: mesh \"%s\" refused: more than %d meshes cached under one name",
                                mBaseName.c_str(), id.c_str(), kMaxCacheUnderscores + 1));
        return false;
    }
    // The name is kept twice, as the cache's key and as the mesh's own.
    if (!mBudget.Take(static_cast<std::uint64_t>(name.ByteLength()) + id.ByteLength(), 1,
                      TString::Format("mesh \"%s\" cached with %d underscores", id.c_str(), underscores)))
        return false;
    manager->Add(name, mesh, false);
    mCacheNames[id] = name;
    return true;
}

const TColladaVertexOrigins* TColladaReader::FindVertexOrigins(const std::shared_ptr<TMesh>& mesh) const {
    const auto it = mVertexOrigins.find(mesh);
    return it == mVertexOrigins.end() ? nullptr : &it->second;
}

bool TColladaReader::ReadSource(const TiXmlElement& source) {
    bool ok = true;
    if (const TiXmlElement* array = source.FirstChildElement("float_array"))
        ok = mArrays.ReadFloatArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("int_array"))
        ok = mArrays.ReadIntArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("Name_array"))
        ok = mArrays.ReadNameArray(*array) && ok;
    if (const TiXmlElement* array = source.FirstChildElement("IDREF_array"))
        ok = mArrays.ReadNameArray(*array) && ok;
    return mArrays.ReadAccessor(source) && ok;
}

bool TColladaReader::ReadInputOffset(const TiXmlElement& input, std::int32_t& offset) const {
    const char* text = input.Attribute("offset");
    const char* semantic = input.Attribute("semantic");
    // The index group is one wider than its largest offset, so the largest
    // int is no offset either.
    if (text && ParseColladaInt(text, offset) && offset >= 0 && offset < INT32_MAX) return true;
    LogLine(text ? TString::Format("Collada %s: %s input offset \"%s\" is no whole number from 0 to %d",
                                   mBaseName.c_str(), semantic ? semantic : "", text, INT32_MAX - 1)
                 : TString::Format("Collada %s: %s input without an offset", mBaseName.c_str(),
                                   semantic ? semantic : ""));
    return false;
}

const TColladaFloatAccessor* TColladaReader::GetInputFloatAccessor(const TiXmlElement& input) const {
    TString id;
    return ColladaReferenceId(input.Attribute("source"), id) ? mArrays.FindFloatAccessor(id) : nullptr;
}

const TColladaNameAccessor* TColladaReader::GetInputNameAccessor(const TiXmlElement& input) const {
    TString id;
    return ColladaReferenceId(input.Attribute("source"), id) ? mArrays.FindNameAccessor(id) : nullptr;
}

} // namespace ZB50
