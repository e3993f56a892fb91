/*
 * Finds or makes the container asset for a 3D file, loads its items once and makes them reachable
 * by name. Get returns the cached container or picks a class from the name, caches it and loads or
 * queues it. Loading reaches Process, which runs the format's ReadItems a single time and
 * remembers the answer; the list getters trigger that load on first use, and the Find functions go
 * through those getters. RegisterItems then publishes the filled lists in the asset cache, and
 * RegisterContainerAssets ties the file kinds and item lookups to this code.
 */
#include "engine/core/containerfile.h"

#include "engine/core/camera.h"
#include "engine/core/daefile.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/y3dfile.h"
#include "engine/graphics/animation.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/assetnames.h"
#include "engine/platform/file.h"
#include "engine/platform/log.h"

#include <cstring>
#include <new>

namespace ZB50 {
namespace {

bool Contains(const TString& text, const char* part) {
    return std::strstr(text.c_str(), part) != nullptr;
}

// The length test comes first because the unsigned subtraction would wrap round for a text shorter
// than the tail.
bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The first item of the list whose name is the given one.
template <class T>
std::shared_ptr<T> FindByName(const TQfLinkList<std::shared_ptr<T>>& list, const TString& name) {
    // Empty references in the list are skipped. Of several items with the same name only the first
    // can be found this way.
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next()) {
        const std::shared_ptr<T>& item = it.Get();
        if (item && item->GetName() == name) return item;
    }
    return {};
}

// With base name "cars/van" an item "wheel" is cached as "cars/van<wheel>". The cache shares
// ownership of the item with the list.
template <class T>
void RegisterList(TAssetManager& manager, const TString& baseName,
                  const TQfLinkList<std::shared_ptr<T>>& list) {
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next()) {
        const std::shared_ptr<T>& item = it.Get();
        // Without aliases: those would cut the name at a "." in a folder name.
        if (item) manager.Add(baseName + "<" + item->GetName() + ">", item, false);
    }
}

// "<item>" (the item part of an asset name) without its brackets.
TString ItemNameOf(const TString& itemPart) {
    // Each bracket is optional, so "<wheel>" and "wheel" both give "wheel". Emptiness is tested
    // again before the second bracket, since a lone "<" leaves nothing for back() to read.
    std::string text = itemPart.c_str();
    if (!text.empty() && text.front() == '<') text.erase(0, 1);
    if (!text.empty() && text.back() == '>') text.pop_back();
    return TString(text.c_str(), static_cast<std::int32_t>(text.size()));
}

} // namespace

// ---- TContainerFile ----------------------------------------------------------------------

TClassId TContainerFile::GetClassId() {
    return MakeClassId(&TContainerFile::GetClassId);
}

TContainerFileRef TContainerFile::Get(const TString& name, bool loadNow) {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr) return {};

    if (TAssetPtr cached = manager->Find(name)) {
        // Another kind cached under the name is left alone.
        if (!cached->IsKindOf(GetClassId())) return {};
        // Only a container not yet loaded is loaded here; one whose load has already failed is
        // returned as it is, without another try.
        if (loadNow && cached->GetLoadState() == kAssetNotLoaded) cached->Load();
        return std::static_pointer_cast<TContainerFile>(cached);
    }

    TContainerFileRef container;
    // The text may stand anywhere, so a name with options after the extension still matches. A
    // name holding both extensions becomes a Y3D container.
    if (Contains(name, ".y3d")) {
        container = std::make_shared<TY3dFile>(name);
    } else if (Contains(name, ".dae")) {
        container = std::make_shared<TDaeFile>(name);
    } else {
        // The asset manager made it and cached it under its own names.
        TAssetPtr asset = AssetCast(manager->LoadAsset(name, loadNow, false), GetClassId());
        return std::static_pointer_cast<TContainerFile>(asset);
    }

    // Cached before its load starts, so that a Get for the same name in the meantime finds this
    // container instead of making a second one.
    manager->Add(name, container, false);
    if (loadNow) {
        if (container->GetLoadState() == kAssetNotLoaded) container->Load();
    } else {
        container->RequestLoad(false);
    }
    return container;
}

std::shared_ptr<TCamera> TContainerFile::FindCamera(const TString& name) {
    return FindByName(GetCameras(), name);
}

std::shared_ptr<TMesh> TContainerFile::FindMesh(const TString& name) {
    return FindByName(GetMeshes(), name);
}

std::shared_ptr<TModel> TContainerFile::FindModel(const TString& name) {
    return FindByName(GetModels(), name);
}

std::shared_ptr<TAnimation> TContainerFile::FindAnimation(const TString& name) {
    return FindByName(GetAnimations(), name);
}

// A name shared between kinds gives the earlier kind: a camera "a" hides a mesh "a", which then
// needs FindMesh. The first lookup may load the file.
TAssetPtr TContainerFile::FindAny(const TString& name) {
    if (TAssetPtr camera = FindCamera(name)) return camera;
    if (TAssetPtr mesh = FindMesh(name)) return mesh;
    if (TAssetPtr model = FindModel(name)) return model;
    return FindAnimation(name);
}

// ---- TContainerFileImpl ------------------------------------------------------------------

TClassId TContainerFileImpl::GetClassId() {
    return MakeClassId(&TContainerFileImpl::GetClassId);
}

// The lists go in reverse order of declaration: animations, models, meshes, cameras.
TContainerFileImpl::~TContainerFileImpl() = default;

bool TContainerFileImpl::Process() {
    const std::int32_t state = GetLoadState();
    // Any state but "not loaded" is answered without reading, and only the loaded state counts as
    // success.
    if (state != kAssetNotLoaded) return state == kAssetLoaded;
    // The loader puts a finished step back to "not loaded" when it ended
    // during a display set-up or with the device gone; building again would
    // append every item twice under the readers' feet.
    if (mReadOutcome.load() == kNotRead) mReadOutcome.store(ReadItems() ? kReadOk : kReadFailed);
    return mReadOutcome.load() == kReadOk;
}

bool TContainerFileImpl::ReadWholeFile(std::size_t maxBytes, std::string& bytes) const {
    TFile file;
    // Asset options ("?...") name no part of the file.
    if (!file.Open(StripAssetOptions(GetFileName()), kFileRead)) return false;
    const std::int32_t size = file.GetSize();
    // Tested before the cast below, which would turn a negative size into a huge unsigned one.
    if (size < 0) return false;
    if (static_cast<std::size_t>(size) > maxBytes) {
        LogLine(TString::Format("Model file %s of %d bytes refused: larger than %zu bytes",
                                GetFileName().c_str(), size, maxBytes));
        return false;
    }
    // Running out of memory becomes an ordinary failed read, so no exception leaves the load step.
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A short read counts as failure, and bytes may then hold partial data, so callers must not
    // use it after false.
    return file.Read(bytes.data(), size) == size;
}

// After a failed load the getters return the lists as they stand. Code running inside ReadItems
// must use the Get...Items operations instead: the state is still "not loaded" there, so these
// getters would call Load again.
void TContainerFileImpl::LoadIfNeeded() {
    if (GetLoadState() == kAssetNotLoaded) Load();
}

const TContainerFile::TCameraList& TContainerFileImpl::GetCameras() {
    LoadIfNeeded();
    return mCameras;
}

const TContainerFile::TMeshList& TContainerFileImpl::GetMeshes() {
    LoadIfNeeded();
    return mMeshes;
}

const TContainerFile::TModelList& TContainerFileImpl::GetModels() {
    LoadIfNeeded();
    return mModels;
}

const TContainerFile::TAnimationList& TContainerFileImpl::GetAnimations() {
    LoadIfNeeded();
    return mAnimations;
}

// For "cars/van.y3d?x<wheel>" the cut at "?" leaves "cars/van.y3d" and the result is "cars/van".
// The order of the extension tests matters: "a.y3d.dae" loses both and gives "a", while
// "a.dae.y3d" gives "a.dae".
TString TContainerFileImpl::GetBaseName() const {
    std::string base = GetFileName().c_str();
    const std::size_t mark = base.find('?');
    if (mark != std::string::npos) base.resize(mark);
    const std::size_t lt = base.find('<');
    if (lt != std::string::npos) base.resize(lt);
    if (EndsWith(base, ".dae")) base.resize(base.size() - 4);
    if (EndsWith(base, ".y3d")) base.resize(base.size() - 4);
    return TString(base.c_str(), static_cast<std::int32_t>(base.size()));
}

// Call it once the lists are filled, as items appended later are not cached. Without an asset
// manager the items remain reachable through the container alone.
void TContainerFileImpl::RegisterItems() {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr) return;
    const TString baseName = GetBaseName();
    RegisterList(*manager, baseName, mCameras);
    RegisterList(*manager, baseName, mMeshes);
    RegisterList(*manager, baseName, mModels);
    RegisterList(*manager, baseName, mAnimations);
}

// ---- registration ------------------------------------------------------------------------

void RegisterContainerAssets(TAssetManager& manager) {
    // One creator serves both kinds because Get chooses the class from the name itself.
    const TAssetCreator creator = [](const TString& name, bool loadNow) -> TAssetPtr {
        return TContainerFile::Get(name, loadNow);
    };
    manager.SetCreator("y3d", creator);
    manager.SetCreator("dae", creator);
    manager.SetItemFinder([](const TAssetPtr& asset, const TString& itemPart) -> TAssetPtr {
        // The kind test is what makes the static cast below valid.
        if (!asset || !asset->IsKindOf(TContainerFile::GetClassId())) return {};
        return std::static_pointer_cast<TContainerFile>(asset)->FindAny(ItemNameOf(itemPart));
    });
}

} // namespace ZB50
