#pragma once

// A ".dae" (COLLADA) container. The COLLADA reader is its load step: it
// fills the four lists through the Get...Items operations, in document order,
// caches the items with RegisterItems and answers whether the file loaded.

#include "engine/core/containerfile.h"

#include <cstddef>

namespace ZB50 {

// Larger documents are refused before they are read.
inline constexpr std::size_t kDaeMaxBytes = 64 * 1024 * 1024;

class TDaeFile : public TContainerFileImpl {
public:
    // Not loaded, empty lists.
    explicit TDaeFile(const TString& fileName) : mFileName(fileName) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TDaeFile"; }
    bool IsKindOf(TClassId id) const override {
        return id == GetClassId() || TContainerFileImpl::IsKindOf(id);
    }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }

    const TString& GetFileName() const override { return mFileName; }

protected:
    bool ReadItems() override;

private:
    TString mFileName;
};

} // namespace ZB50
