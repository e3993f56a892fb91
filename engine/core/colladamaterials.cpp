// Images, effects and materials of a COLLADA document. Only the common
// profile is read: each effect becomes one lit 3D effect with a material, a
// shade mode and at most one texture (the diffuse one), and every material
// shares its effect's object, so parts bound to one material, in one model or
// several, draw with the same effect.

#include "engine/core/3deffect.h"
#include "engine/core/colladareader.h"
#include "engine/core/colladatext.h"
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"

#include <cstdlib>
#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

// A texture that is missing waits for its file as a small blank of its own.
constexpr int kPlaceholderTextureSide = 4;
constexpr int kColorComponents = 4;
// What one texture an image names keeps beyond its name: the object, a
// blank's pixels, and the map entries that find it.
constexpr std::uint64_t kTextureBytes = sizeof(TSurfaceTexture) +
                                        4 * kPlaceholderTextureSide * kPlaceholderTextureSide +
                                        4 * sizeof(void*) + sizeof(std::string);

struct TShadingKind {
    const char* element;
    std::int32_t shadeMode;
};
constexpr TShadingKind kShadingKinds[] = {
    {"lambert", kShadeGouraud},
    {"constant", kShadeFlat},
    {"phong", kShadeGouraud},
    {"blinn", kShadeGouraud},
};

struct TNamedValue {
    std::string_view text;
    std::int32_t value;
};
constexpr TNamedValue kSamplerFilters[] = {
    {"NONE", kFilterPoint},
    {"NEAREST", kFilterPoint},
    {"LINEAR", kFilterLinear},
    {"NEAREST_MIPMAP_NEAREST", kFilterPoint},
    {"LINEAR_MIPMAP_NEAREST", kFilterLinear},
    {"NEAREST_MIPMAP_LINEAR", kFilterLinear},
    {"LINEAR_MIPMAP_LINEAR", kFilterLinear},
};
constexpr TNamedValue kSamplerWraps[] = {
    {"WRAP", kAddressWrap},    {"MIRROR", kAddressMirror}, {"CLAMP", kAddressClamp},
    {"BORDER", kAddressClamp}, {"NONE", kAddressClamp},
};

std::int32_t Lookup(const TNamedValue* table, std::size_t size, std::string_view text,
                    std::int32_t otherwise) {
    for (std::size_t i = 0; i < size; ++i)
        if (table[i].text == text) return table[i].value;
    return otherwise;
}

TString AttributeOf(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return TString(value ? value : "");
}

TString TextOf(const TiXmlElement* element) {
    const std::string_view text = ColladaElementText(element);
    return TString(text.data(), static_cast<std::int32_t>(text.size()));
}

// The leading numbers of a text, as a scanf of "%f %f ..." reads them.
int ScanFloats(std::string_view text, float* out, int most) {
    const std::string copy(text);
    const char* at = copy.c_str();
    int read = 0;
    while (read < most) {
        char* end = nullptr;
        const float value = std::strtof(at, &end);
        if (end == at) break;
        out[read++] = value;
        at = end;
    }
    return read;
}

// The file name of an image path with the "/" before it, whatever folder
// and separators the path gives. Empty for a name that names no file.
std::string ImageFileName(std::string_view path) {
    std::string name(path);
    for (char& c : name)
        if (c == '\\') c = '/';
    const std::size_t slash = name.rfind('/');
    name = slash == std::string::npos ? name : name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    return "/" + name;
}

} // namespace

std::int32_t ParseSamplerFilter(std::string_view text) {
    return Lookup(kSamplerFilters, std::size(kSamplerFilters), text, kFilterLinear);
}

std::int32_t ParseSamplerWrap(std::string_view text) {
    return Lookup(kSamplerWraps, std::size(kSamplerWraps), text, kAddressWrap);
}

bool ReadColladaColor(const TiXmlElement* element, TColor& out) {
    out = TColor();
    const TiXmlElement* color = element ? element->FirstChildElement("color") : nullptr;
    if (!color) return true;
    if (!color->GetText()) return false;
    float values[kColorComponents] = {};
    ScanFloats(ColladaElementText(color), values, kColorComponents);
    out = TColor(values[0], values[1], values[2], values[3]);
    return true;
}

bool ReadColladaShininess(const TiXmlElement* element, float& out) {
    out = 0.0f;
    const TiXmlElement* value = element ? element->FirstChildElement("float") : nullptr;
    if (!value) return true;
    if (!value->GetText()) return false;
    ScanFloats(ColladaElementText(value), &out, 1);
    return true;
}

std::shared_ptr<T3dEffect> TColladaReader::FindEffect(const TString& materialId) {
    if (!mMaterialsRead) {
        mOk = ReadImageLibraries() && mOk;
        mOk = ReadEffectLibraries() && mOk;
        mOk = ReadMaterialLibraries() && mOk;
        mMaterialsRead = true;
    }
    const auto it = mEffectsById.find(materialId);
    return it == mEffectsById.end() ? nullptr : it->second;
}

bool TColladaReader::ReadImageLibraries() {
    bool ok = true;
    for (const TiXmlElement* library = IterateChildElements(mRoot, "library_images", nullptr); library;
         library = IterateChildElements(mRoot, "library_images", library))
        ok = ReadImages(*library) && ok;
    return ok;
}

bool TColladaReader::ReadImages(const TiXmlElement& parent) {
    bool ok = true;
    for (const TiXmlElement* image = IterateChildElements(&parent, "image", nullptr); image;
         image = IterateChildElements(&parent, "image", image))
        ok = ReadImage(*image) && ok;
    return ok;
}

bool TColladaReader::ReadImage(const TiXmlElement& image) {
    const TiXmlElement* from = image.FirstChildElement("init_from");
    if (!from) return true;
    const std::string file = ImageFileName(ColladaElementText(from));
    std::shared_ptr<TTexture>& texture = mTexturesById[AttributeOf(image, "id")];
    texture = nullptr;
    if (file.empty()) return true;
    // One texture per file: every image naming it shares the first one's
    // texture and its one load.
    if (const auto shared = mTexturesByFile.find(file); shared != mTexturesByFile.end()) {
        texture = shared->second;
        return true;
    }
    // Past the budget no further texture is made: each would only add its line.
    if (mTexturesRefused) return false;
    const TString name = mTextureFolder + TString(file.c_str());
    if (!mBudget.Take(kTextureBytes + 2 * static_cast<std::uint64_t>(name.ByteLength()), 1,
                      TString::Format("texture \"%s\"", name.c_str()))) {
        mTexturesRefused = true;
        return false;
    }
    texture = TTexture::Get(name);
    // One cached but not loaded (yet, or it failed) is queued again; a
    // request for one already queued finds it loaded and costs nothing.
    bool queue = texture && texture->GetLoadState() != kAssetLoaded;
    // No such image yet: the parts draw on a blank named after the file,
    // which takes the image once a load finds it (now or at a device reset).
    if (!texture)
        if (auto blank = TSurfaceTexture::CreateBlank(kPlaceholderTextureSide, kPlaceholderTextureSide, true,
                                                      kBlankPlain, true, true)) {
            blank->SetFileName(name);
            texture = blank;
            queue = true;
        }
    if (queue && GetAssetManager()) texture->RequestLoad(false);
    mTexturesByFile.emplace(file, texture);
    return true;
}

bool TColladaReader::ReadEffectLibraries() {
    bool ok = true;
    for (const TiXmlElement* library = IterateChildElements(mRoot, "library_effects", nullptr); library;
         library = IterateChildElements(mRoot, "library_effects", library))
        for (const TiXmlElement* effect = IterateChildElements(library, "effect", nullptr); effect;
             effect = IterateChildElements(library, "effect", effect))
            ok = ReadEffect(*effect) && ok;
    return ok;
}

bool TColladaReader::ReadEffect(const TiXmlElement& effect) {
    bool ok = ReadImages(effect);
    const TiXmlElement* profile = effect.FirstChildElement("profile_COMMON");
    if (!profile) return ok;
    ok = ReadImages(*profile) && ok;
    // Surfaces first: samplers name them.
    ok = ReadSurfaces(*profile) && ok;
    ok = ReadSamplers(*profile) && ok;
    return ReadTechnique(*profile, AttributeOf(effect, "id")) && ok;
}

bool TColladaReader::ReadSurfaces(const TiXmlElement& profile) {
    for (const TiXmlElement* param = IterateChildElements(&profile, "newparam", nullptr); param;
         param = IterateChildElements(&profile, "newparam", param)) {
        const TiXmlElement* surface = param->FirstChildElement("surface");
        if (!surface) continue;
        const TString image = TextOf(surface->FirstChildElement("init_from"));
        const auto it = mTexturesById.find(image);
        mTexturesById[AttributeOf(*param, "sid")] = it == mTexturesById.end() ? nullptr : it->second;
    }
    return true;
}

bool TColladaReader::ReadSamplers(const TiXmlElement& profile) {
    for (const TiXmlElement* param = IterateChildElements(&profile, "newparam", nullptr); param;
         param = IterateChildElements(&profile, "newparam", param)) {
        const TiXmlElement* sampler = param->FirstChildElement("sampler2D");
        if (!sampler) continue;
        TColladaSampler& entry = mSamplersBySid[AttributeOf(*param, "sid")];
        const auto it = mTexturesById.find(TextOf(sampler->FirstChildElement("source")));
        entry.texture = it == mTexturesById.end() ? nullptr : it->second;
        entry.filter = ParseSamplerFilter(ColladaElementText(sampler->FirstChildElement("magfilter")));
        entry.wrapS = ParseSamplerWrap(ColladaElementText(sampler->FirstChildElement("wrap_s")));
        entry.wrapT = ParseSamplerWrap(ColladaElementText(sampler->FirstChildElement("wrap_t")));
    }
    return true;
}

bool TColladaReader::ReadTechnique(const TiXmlElement& profile, const TString& effectId) {
    const TiXmlElement* technique = profile.FirstChildElement("technique");
    const TiXmlElement* shading = nullptr;
    std::int32_t shadeMode = kShadeGouraud;
    for (const TShadingKind& kind : kShadingKinds) {
        shading = technique ? technique->FirstChildElement(kind.element) : nullptr;
        if (shading) {
            shadeMode = kind.shadeMode;
            break;
        }
    }
    // An effect that says nothing of its shading is left out.
    if (!shading) return false;
    auto effect = std::make_shared<T3dEffect>();
    effect->SetShadeMode(shadeMode);
    const bool ok = ReadShading(*shading, *effect);
    // Both faces: documents do not say which way their triangles wind.
    effect->SetCullMode(kCullNone);
    if (!ok) return false;
    mEffectsById[effectId] = effect;
    return true;
}

bool TColladaReader::ReadShading(const TiXmlElement& shading, T3dEffect& effect) {
    TMaterial material;
    bool ok = ReadColladaColor(shading.FirstChildElement("emission"), material.emissive);
    ok = ReadColladaColor(shading.FirstChildElement("ambient"), material.ambient) && ok;
    ok = ReadColladaColor(shading.FirstChildElement("specular"), material.specular) && ok;
    ok = ReadColladaShininess(shading.FirstChildElement("shininess"), material.power) && ok;
    const TiXmlElement* diffuse = shading.FirstChildElement("diffuse");
    const TiXmlElement* texture = diffuse ? diffuse->FirstChildElement("texture") : nullptr;
    if (texture) {
        // The texture carries the colour; the file's diffuse colour is not read.
        material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
        const TColladaSampler& sampler = mSamplersBySid[AttributeOf(*texture, "texture")];
        effect.SetTexture(sampler.texture);
        effect.SetTextureFilter(sampler.filter);
        effect.SetAddressMode(sampler.wrapS, sampler.wrapT);
    } else {
        ok = ReadColladaColor(diffuse, material.diffuse) && ok;
    }
    effect.SetMaterial(material);
    return ok;
}

bool TColladaReader::ReadMaterialLibraries() {
    bool ok = true;
    for (const TiXmlElement* library = IterateChildElements(mRoot, "library_materials", nullptr); library;
         library = IterateChildElements(mRoot, "library_materials", library))
        for (const TiXmlElement* material = IterateChildElements(library, "material", nullptr); material;
             material = IterateChildElements(library, "material", material))
            ok = ReadMaterial(*material) && ok;
    return ok;
}

bool TColladaReader::ReadMaterial(const TiXmlElement& material) {
    const TiXmlElement* instance = material.FirstChildElement("instance_effect");
    if (!instance) return false;
    TString effectId;
    ColladaReferenceId(instance->Attribute("url"), effectId);
    const auto it = mEffectsById.find(effectId);
    mEffectsById[AttributeOf(material, "id")] = it == mEffectsById.end() ? nullptr : it->second;
    return true;
}

} // namespace ZB50
