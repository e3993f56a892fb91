#pragma once

// The load step of a ".dae" container once its file has been read: parse the
// text, check the root, run the reader and hand over what it built.

#include "engine/platform/tstring.h"

#include <memory>
#include <string_view>
#include <vector>

namespace ZB50 {

class TAnimation;
class TCamera;
class TMesh;
class TModel;

// What a COLLADA document yields, in the order of the container's lists. A
// document has no cameras; the list is there so all four are appended alike.
struct TColladaItems {
    std::vector<std::shared_ptr<TCamera>> cameras;
    std::vector<std::shared_ptr<TMesh>> meshes;
    std::vector<std::shared_ptr<TModel>> models;
    std::vector<std::shared_ptr<TAnimation>> animations;
};

// Reads the document text of the container fileName, whose items take the
// base name baseName. False when the document is refused (past the XML limits,
// no root element, a root other than "COLLADA", or text the XML parser
// rejects): one error line naming fileName is logged and items is left
// untouched. Otherwise true: what was built is appended to items (and the
// meshes entered in the asset cache) and ok tells whether everything in the
// document could be read.
bool ReadColladaDocumentText(std::string_view text, const TString& fileName, const TString& baseName,
                             TColladaItems& items, bool& ok);

} // namespace ZB50
