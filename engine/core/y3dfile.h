#pragma once

// A ".y3d" container: the whole file is one Y3dFile message, read in one read
// and parsed in one pass; the buffer lives only during the load step.

#include "engine/core/containerfile.h"

#include <cstdint>

namespace ZB50 {

class TY3dFile : public TContainerFileImpl {
public:
    // Not loaded, empty lists.
    explicit TY3dFile(const TString& fileName) : mFileName(fileName) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TY3dFile"; }
    bool IsKindOf(TClassId id) const override {
        return id == GetClassId() || TContainerFileImpl::IsKindOf(id);
    }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }

    const TString& GetFileName() const override { return mFileName; }

    // What the last load priced before building: the file's bytes, its parse
    // and its items (0 before a load got that far). The fuzz target checks
    // what the load really held against it.
    std::uint64_t GetPricedBytes() const { return mPricedBytes; }

protected:
    // Animations, cameras, meshes, skins (into the mesh list after every
    // plain mesh) and models, in that order; each builder caches its own
    // items, so models find the meshes built before them. An item its
    // builder refuses is left out, and so is one that would take the items
    // past FileBuildLimit of the file's size (with a line), failing the file.
    // Fails on a missing, short, oversized or unparsable file, and on one
    // whose parse alone would allocate past that limit (priced from the
    // wire format before parsing, and charged before the items).
    bool ReadItems() override;

private:
    TString mFileName;
    std::uint64_t mPricedBytes = 0;
};

} // namespace ZB50
