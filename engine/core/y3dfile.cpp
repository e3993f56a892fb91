#include "engine/core/y3dfile.h"

#include "engine/core/camera.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dparse.h"

#include <memory>
#include <string>

namespace ZB50 {

TClassId TY3dFile::GetClassId() {
    return MakeClassId(&TY3dFile::GetClassId);
}

bool TY3dFile::ReadItems() {
    ZbProtoBuf::Y3dFile message;
    {
        std::string bytes;
        if (!ReadWholeFile(kY3dMaxBytes, bytes)) return false;
        if (!ParseY3dMessage(bytes.data(), bytes.size(), message)) return false;
    }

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
