/*
 * Loads a COLLADA file by reading its whole text, having the document reader build the items in a
 * local set, and moving these into the container's lists before they are cached.
 */
#include "engine/core/daefile.h"

#include "engine/core/camera.h"
#include "engine/core/colladadocument.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"

#include <string>

namespace ZB50 {

TClassId TDaeFile::GetClassId() {
    return MakeClassId(&TDaeFile::GetClassId);
}

bool TDaeFile::ReadItems() {
    std::string text;
    if (!ReadWholeFile(kDaeMaxBytes, text)) return false;

    TColladaItems items;
    bool ok = false;
    // On false nothing has reached the lists; ok separately tells whether the document was read
    // completely.
    if (!ReadColladaDocumentText(text, mFileName, GetBaseName(), items, ok)) return false;
    for (auto& item : items.cameras)
        GetCameraItems().PushBack(item);
    for (auto& item : items.models)
        GetModelItems().PushBack(item);
    for (auto& item : items.meshes)
        GetMeshItems().PushBack(item);
    for (auto& item : items.animations)
        GetAnimationItems().PushBack(item);
    // Comes after the four loops because it walks the filled lists.
    RegisterItems();
    // A document read in part keeps what it built, but counts as failed.
    return ok;
}

} // namespace ZB50
