#include "engine/core/y3dfile.h"

#include "engine/core/camera.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dparse.h"
#include "engine/platform/assetnames.h"
#include "engine/platform/file.h"

#include <cstdint>
#include <memory>
#include <new>

namespace ZB50 {

TClassId TY3dFile::GetClassId() {
    return MakeClassId(&TY3dFile::GetClassId);
}

bool TY3dFile::ReadItems() {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::int32_t size = 0;
    {
        TFile file;
        // Asset options ("?...") name no part of the file.
        if (!file.Open(StripAssetOptions(mFileName), kFileRead)) return false;
        size = file.GetSize();
        // Checked before the buffer exists, so a huge file costs no allocation.
        if (size < 0 || static_cast<std::size_t>(size) > kY3dMaxBytes) return false;
        buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) + 1]);
        if (!buffer) return false;
        if (file.Read(buffer.get(), size) < size) return false;
    }

    ZbProtoBuf::Y3dFile message;
    if (!ParseY3dMessage(buffer.get(), static_cast<std::size_t>(size), message)) return false;
    buffer.reset();

    const TString baseName = GetBaseName();
    for (const auto& animation : message.animations())
        if (auto item = BuildSkeletalAnimationFromMessage(baseName, animation))
            GetAnimationItems().PushBack(item);
    for (const auto& camera : message.cameras())
        if (auto item = BuildCameraFromMessage(baseName, camera)) GetCameraItems().PushBack(item);
    for (const auto& mesh : message.meshes())
        if (auto item = BuildMeshFromMessage(baseName, mesh)) GetMeshItems().PushBack(item);
    for (const auto& skin : message.skins())
        if (auto item = BuildSkinMeshFromMessage(baseName, skin)) GetMeshItems().PushBack(item);
    for (const auto& model : message.models()) {
        std::shared_ptr<TModel> item = model.has_skeleton() ? BuildSkinnedModelFromMessage(baseName, model)
                                                            : BuildStaticModelFromMessage(baseName, model);
        if (item) GetModelItems().PushBack(item);
    }
    return true;
}

} // namespace ZB50
