#pragma once

// Container files: one asset per 3D file (".y3d" or ".dae") whose load step
// builds every camera, mesh, model and skeletal animation the file holds and
// keeps them, in file order, in four lists. Items are reached through the
// container by name, and (all but Y3D cameras) through the asset cache as
// "<base name><item>".
//
// Threads: the load step runs where the asset manager runs load steps,
// normally the loader thread. The lists have no lock: only the load step
// fills them, while the status is 0, and the status becomes 1 only once they
// are complete; readers go through the list operations, which load first.
// The items are built once per container: a load step run again (the loader
// does so for a step that finished during a display set-up or with the
// device gone) answers the first outcome and touches no list.

#include "engine/platform/asset.h"
#include "engine/platform/qflist.h"
#include "engine/platform/tstring.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZB50 {

class TAnimation;
class TAssetManager;
class TCamera;
class TMesh;
class TModel;

class TContainerFile : public TAsset {
public:
    using TCameraList = TQfLinkList<std::shared_ptr<TCamera>>;
    using TMeshList = TQfLinkList<std::shared_ptr<TMesh>>;
    using TModelList = TQfLinkList<std::shared_ptr<TModel>>;
    using TAnimationList = TQfLinkList<std::shared_ptr<TAnimation>>;

    static TClassId GetClassId();
    // The cached container of the name (loaded at once first with loadNow
    // when it is not loaded), else a new one cached under exactly the name:
    // Y3D when ".y3d" occurs in it, COLLADA when ".dae" does (both tests
    // case-sensitive), else whatever container the asset manager makes of
    // the name. Without loadNow a new container is queued for the loader.
    // Empty when the name names no container.
    static std::shared_ptr<TContainerFile> Get(const TString& name, bool loadNow);

    const char* GetClassName() const override { return "TContainerFile"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TAsset::IsKindOf(id); }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }

    virtual const TString& GetFileName() const = 0;
    // The lists, each loading the file first while the status is 0.
    virtual const TCameraList& GetCameras() = 0;
    virtual const TMeshList& GetMeshes() = 0;
    virtual const TModelList& GetModels() = 0;
    virtual const TAnimationList& GetAnimations() = 0;

    // The first item of the kind with the name, in file order; empty when none.
    std::shared_ptr<TCamera> FindCamera(const TString& name);
    std::shared_ptr<TMesh> FindMesh(const TString& name);
    std::shared_ptr<TModel> FindModel(const TString& name);
    std::shared_ptr<TAnimation> FindAnimation(const TString& name);
    // Cameras, then meshes, models and animations.
    TAssetPtr FindAny(const TString& name);
};

using TContainerFileRef = std::shared_ptr<TContainerFile>;

class TContainerFileImpl : public TContainerFile {
public:
    ~TContainerFileImpl() override;

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TContainerFileImpl"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TContainerFile::IsKindOf(id); }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }

    // The load step: reads the file once (ReadItems) and keeps that outcome.
    bool Process() override;

    const TCameraList& GetCameras() override;
    const TMeshList& GetMeshes() override;
    const TModelList& GetModels() override;
    const TAnimationList& GetAnimations() override;

    // The file name cut before any "?" and "<", less a trailing ".dae" and
    // then a trailing ".y3d": the prefix of every item's cached name.
    TString GetBaseName() const;
    // Caches every item (cameras, meshes, models, animations, each list in
    // order) under "<base name><item name>".
    void RegisterItems();

    // The lists as they stand, without loading: for the load steps that fill
    // them (the format readers append at the back, in file order).
    TCameraList& GetCameraItems() { return mCameras; }
    TMeshList& GetMeshItems() { return mMeshes; }
    TModelList& GetModelItems() { return mModels; }
    TAnimationList& GetAnimationItems() { return mAnimations; }

protected:
    TContainerFileImpl() = default;
    // Fills the lists from the file; true when it is loaded. Runs at most once.
    virtual bool ReadItems() = 0;
    // The bytes of the file named by GetFileName (asset options cut off);
    // false when it cannot be read or is larger than maxBytes, checked before
    // anything is allocated.
    bool ReadWholeFile(std::size_t maxBytes, std::string& bytes) const;

private:
    void LoadIfNeeded();

    TCameraList mCameras;
    TMeshList mMeshes;
    TModelList mModels;
    TAnimationList mAnimations;
    // What the one run of ReadItems answered.
    enum : std::int32_t { kNotRead, kReadOk, kReadFailed };
    std::atomic<std::int32_t> mReadOutcome{kNotRead};
};

// The "y3d" and "dae" asset kinds and the finder of a container's items
// ("<item>" parts of asset names).
void RegisterContainerAssets(TAssetManager& manager);

} // namespace ZB50
