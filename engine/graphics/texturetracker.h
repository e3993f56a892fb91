#pragma once

// A virtual video memory of configurable size ("virtualvram") kept as a least-
// recently-used list of textures; counts per frame the bytes that would have had
// to be downloaded. Shown in the statistics overlay.

#include "engine/graphics/texturehandle.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace ZB50 {

class TTextureTracker {
public:
    TTextureTracker() = default;
    virtual ~TTextureTracker() = default;

    static TTextureTracker& GetInstance();

    virtual void BeginFrame();
    virtual void Use(const TTextureRef& texture);
    virtual std::int32_t GetFrameBytes() const { return mFrameBytes; }
    virtual void Clear();

    std::int32_t GetResidentBytes() const { return mResidentBytes; }
    std::int32_t GetCapacity() const { return mCapacity; }
    std::size_t GetEntryCount() const { return mList.size(); }

private:
    struct Entry {
        std::weak_ptr<TTextureHandle> texture;
        std::int32_t size = 0;
    };
    using List = std::list<Entry>;

    List mList; // least recently used first
    std::map<std::weak_ptr<TTextureHandle>, List::iterator, std::owner_less<std::weak_ptr<TTextureHandle>>>
        mIndex;
    std::int32_t mResidentBytes = 0;
    std::int32_t mCapacity = 0;
    std::int32_t mFrameBytes = 0;
};

} // namespace ZB50
