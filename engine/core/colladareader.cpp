#include "engine/core/colladareader.h"

#include "engine/core/colladatext.h"

#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr const char* kDefaultTextureFolder = "textures";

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
                               const TString& textureFolder)
    : mBaseName(baseName), mRoot(root) {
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
    if (unit && unit->QueryDoubleAttribute("meter", &meter) == TIXML_SUCCESS)
        mUnitScale = static_cast<float>(meter);
    // The up axis is deliberately not applied: coordinates stay as stored.

    mOk = ReadGeometries() && mOk;
    mOk = BuildModels() && mOk;
    mOk = ReadAnimationLibraries() && mOk;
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

const TColladaFloatAccessor* TColladaReader::GetInputFloatAccessor(const TiXmlElement& input) const {
    TString id;
    return ColladaReferenceId(input.Attribute("source"), id) ? mArrays.FindFloatAccessor(id) : nullptr;
}

const TColladaNameAccessor* TColladaReader::GetInputNameAccessor(const TiXmlElement& input) const {
    TString id;
    return ColladaReferenceId(input.Attribute("source"), id) ? mArrays.FindNameAccessor(id) : nullptr;
}

} // namespace ZB50
