#include "engine/core/colladadocument.h"

#include "engine/core/colladareader.h"
#include "engine/core/daefile.h"
#include "engine/platform/log.h"
#include "engine/platform/xmlfile.h"

#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr const char* kColladaRoot = "COLLADA";

// A document as large as its container may be is mostly number text; the
// tree TinyXML builds for it is held to half a million nodes (about 120 MB
// and a second's parse). Real elements carry a handful of attributes.
constexpr TXmlLimits kColladaXmlLimits{kDaeMaxBytes, kXmlMaxDepth, 32, std::size_t(1) << 19,
                                       kXmlMaxDepthTotal};

// Line ends as a file read gives them to the parser: "\r\n" and "\r" as "\n".
// Room is kept for the parser's padding, so the text is not copied again.
std::string WithUnixLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

template <class T> void Append(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

bool ReadColladaDocumentText(std::string_view text, const TString& fileName, const TString& baseName,
                             TColladaItems& items, bool& ok) {
    TiXmlDocument document;
    if (!ParseXmlText(document, WithUnixLineEnds(text), fileName.c_str(), kColladaXmlLimits)) return false;
    const TiXmlElement* root = document.RootElement();
    if (!root) {
        LogLine(TString::Format("ERROR: Collada File %s has no root element.", fileName.c_str()));
        return false;
    }
    if (std::string_view(root->Value()) != kColladaRoot) {
        LogLine(TString::Format("ERROR: Collada File %s missing 'COLLADA' element.", fileName.c_str()));
        return false;
    }
    // A damaged document would otherwise load as whatever part came before the damage.
    if (document.Error()) {
        LogLine(TString::Format("ERROR: Collada File %s could not be parsed: %s", fileName.c_str(),
                                document.ErrorDesc()));
        return false;
    }

    TColladaReader reader(baseName, root, TString(), FileBuildLimit(text.size()));
    Append(items.cameras, reader.GetCameras());
    Append(items.models, reader.GetModels());
    Append(items.meshes, reader.GetMeshes());
    Append(items.animations, reader.GetAnimations());
    ok = reader.IsOk();
    return true;
}

} // namespace ZB50
