#include "engine/core/daefile.h"

#include "engine/core/camera.h"
#include "engine/core/colladadocument.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/platform/assetnames.h"
#include "engine/platform/file.h"

#include <cstddef>
#include <new>
#include <string_view>

namespace ZB50 {

TClassId TDaeFile::GetClassId() {
    return MakeClassId(&TDaeFile::GetClassId);
}

bool TDaeFile::ReadItems() {
    std::unique_ptr<char[]> buffer;
    std::int32_t size = 0;
    {
        TFile file;
        // Asset options ("?...") name no part of the file.
        if (!file.Open(StripAssetOptions(mFileName), kFileRead)) return false;
        size = file.GetSize();
        // Checked before the buffer exists, so a huge file costs no allocation.
        if (size < 0 || static_cast<std::size_t>(size) > kDaeMaxBytes) return false;
        buffer.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
        if (!buffer) return false;
        if (file.Read(buffer.get(), size) < size) return false;
    }

    TColladaItems items;
    bool ok = false;
    if (!ReadColladaDocumentText(std::string_view(buffer.get(), static_cast<std::size_t>(size)), mFileName,
                                 GetBaseName(), items, ok))
        return false;
    buffer.reset();
    for (auto& item : items.cameras)
        GetCameraItems().PushBack(item);
    for (auto& item : items.models)
        GetModelItems().PushBack(item);
    for (auto& item : items.meshes)
        GetMeshItems().PushBack(item);
    for (auto& item : items.animations)
        GetAnimationItems().PushBack(item);
    RegisterItems();
    // A document read in part keeps what it built, but counts as failed.
    return ok;
}

} // namespace ZB50
