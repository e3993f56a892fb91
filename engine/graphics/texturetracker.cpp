/*
 * Simulates a texture memory of limited size to count the bytes a frame would download. BeginFrame
 * rereads the capacity and zeroes the count; Use then resolves a texture to the one holding its
 * pixels and charges it only on a miss. mList holds the order of use and mIndex points into it, so
 * both must change together.
 */
#include "engine/graphics/texturetracker.h"

#include "engine/platform/settings.h"

#include <limits>

namespace ZB50 {

TTextureTracker& TTextureTracker::GetInstance() {
    static TTextureTracker tracker;
    return tracker;
}

void TTextureTracker::BeginFrame() {
    const std::int32_t capacity = GetSetting("virtualvram").ToInt();
    if (capacity != mCapacity) {
        mCapacity = capacity;
        Clear();
    }
    mFrameBytes = 0;
}

void TTextureTracker::Use(const TTextureRef& texture) {
    if (!texture) return;
    TTextureRef key;
    if (texture->IsSurface()) {
        key = texture;
    } else {
        TTextureRef t = texture;
        if (t->IsAnimated()) t = t->GetCurrentFrame();
        if (t && t->IsProxy())
            key = t->GetProxyTarget();
        else if (t && t->IsSurface())
            key = t;
    }
    if (!key) return;

    // Weak keys keep no texture alive, and owner ordering still finds an entry once its texture
    // has expired.
    const std::weak_ptr<TTextureHandle> weak = key;
    if (auto found = mIndex.find(weak); found != mIndex.end()) {
        // Splicing keeps the iterator stored in mIndex valid.
        if (std::next(found->second) != mList.end()) mList.splice(mList.end(), mList, found->second);
        return;
    }
    const std::int32_t size = key->IsSurface() ? key->GetAllocatedWidth() * key->GetAllocatedHeight() * 4 : 0;
    // Saturates: without a frame (hit tests, target draws) the count may run on.
    mFrameBytes = size > std::numeric_limits<std::int32_t>::max() - mFrameBytes
                      ? std::numeric_limits<std::int32_t>::max()
                      : mFrameBytes + size;
    if (size > mCapacity) {
        // It would push out every entry and then itself: nothing stays resident.
        Clear();
        return;
    }
    mResidentBytes += size;
    mList.push_back({weak, size});
    mIndex.emplace(weak, std::prev(mList.end()));
    // With capacity 1000000, a fourth 256x256 texture (262144 bytes) makes 1048576, so the oldest
    // goes and 786432 remain.
    while (mResidentBytes > mCapacity && !mList.empty()) {
        mResidentBytes -= mList.front().size;
        mIndex.erase(mList.front().texture);
        mList.pop_front();
    }
}

void TTextureTracker::Clear() {
    mResidentBytes = 0;
    mList.clear();
    mIndex.clear();
}

} // namespace ZB50
