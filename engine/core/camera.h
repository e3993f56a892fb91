#pragma once

// Cameras of model files: a name and one matrix. A camera is loaded when
// made and is found through its container, never through the asset cache.

#include "engine/core/camera.pb.h"
#include "engine/platform/asset.h"
#include "engine/platform/matrix.h"
#include "engine/platform/tstring.h"

#include <memory>

namespace ZB50 {

class TCamera : public TAsset {
public:
    explicit TCamera(const TString& name) : mName(name) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TCamera"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TAsset::IsKindOf(id); }
    bool Process() override = 0;

    virtual const TMat4& GetTransform() const = 0;
    virtual void SetTransform(const TMat4& transform) = 0;
    virtual void SaveToMessage(ZbProtoBuf::Camera& message) const = 0;

    const TString& GetName() const { return mName; }

protected:
    TString mName;
};

class TCameraImpl : public TCamera {
public:
    // The identity matrix; loaded at once.
    explicit TCameraImpl(const TString& name);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TCameraImpl"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TCamera::IsKindOf(id); }
    bool Process() override { return GetLoadState() == kAssetLoaded; }

    const TMat4& GetTransform() const override { return mTransform; }
    void SetTransform(const TMat4& transform) override { mTransform = transform; }
    void SaveToMessage(ZbProtoBuf::Camera& message) const override;

private:
    TMat4 mTransform;
};

std::shared_ptr<TCameraImpl> CreateCamera(const TString& name);
// An absent transform gives the all-zero matrix. The base name is not used:
// cameras are not cached.
std::shared_ptr<TCameraImpl> BuildCameraFromMessage(const TString& baseName,
                                                    const ZbProtoBuf::Camera& message);

} // namespace ZB50
