#include "engine/core/colladadocument.h"

#include "engine/core/colladareader.h"
#include "engine/platform/log.h"
#include "engine/platform/xmlfile.h"

#include <string>
#include <tinyxml.h>

namespace ZB50 {
namespace {

constexpr const char* kColladaRoot = "COLLADA";

// Line ends as a file read gives them to the parser: "\r\n" and "\r" as "\n".
std::string WithUnixLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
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
    ParseXmlText(document, WithUnixLineEnds(text).c_str());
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
