/*
 * Creates cameras by name or from a message and writes them back, with name and transform as the
 * whole of what is stored.
 */
#include "engine/core/camera.h"

#include "engine/core/y3dconvert.h"

namespace ZB50 {

TClassId TCamera::GetClassId() {
    return MakeClassId(&TCamera::GetClassId);
}

TClassId TCameraImpl::GetClassId() {
    return MakeClassId(&TCameraImpl::GetClassId);
}

// A camera is complete once constructed, with nothing to read afterwards, so it is marked loaded
// at once.
TCameraImpl::TCameraImpl(const TString& name) : TCamera(name) {
    SetLoadState(kAssetLoaded);
}

void TCameraImpl::SaveToMessage(ZbProtoBuf::Camera& message) const {
    // Passing the byte length spares protobuf from searching for the terminator.
    message.set_name(mName.c_str(), mName.ByteLength());
    WriteMat4(mTransform, *message.mutable_transform());
}

std::shared_ptr<TCameraImpl> CreateCamera(const TString& name) {
    return std::make_shared<TCameraImpl>(name);
}

std::shared_ptr<TCameraImpl> BuildCameraFromMessage(const TString& baseName,
                                                    const ZbProtoBuf::Camera& message) {
    (void)baseName;
    TMat4 transform;
    ReadMat4(message.transform(), transform);
    std::shared_ptr<TCameraImpl> camera =
        CreateCamera(TString(message.name().data(), static_cast<std::int32_t>(message.name().size())));
    // Protobuf strings carry their own length, so data and size are passed together.
    camera->SetTransform(transform);
    return camera;
}

} // namespace ZB50
