#pragma once

// The store of one particle system's particles: records of floats in one
// block, live records newest first, free records handed out from the front
// (so the record freed last is reused first). The collection never looks
// inside a record.
//
// Both lists are index lists over the block, so creating, expiring and
// walking particles never allocates.

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

class TParticleCollection {
public:
    // Index of a record; kNone ends a walk.
    static constexpr std::int32_t kNone = -1;

    TParticleCollection() = default;
    TParticleCollection(const TParticleCollection&) = delete;
    TParticleCollection& operator=(const TParticleCollection&) = delete;
    virtual ~TParticleCollection();

    // Drops every particle and sizes the store to count records of floatsPerParticle floats, in
    // the given block (kept by the caller) or in a new one. Every record goes to the free list in
    // address order, so the last is handed out first. False, leaving an empty store, for a
    // negative size or a block that cannot be allocated.
    bool SetCapacity(std::int32_t count, std::int32_t floatsPerParticle, float* buffer);
    // Frees an owned block; empty store.
    void Clear();

    std::int32_t GetCount() const { return mCount; }
    std::int32_t GetCapacity() const { return mCapacity; }
    std::int32_t GetFloatsPerRecord() const { return mStride / static_cast<std::int32_t>(sizeof(float)); }
    // Bytes per record.
    std::int32_t GetStride() const { return mStride; }
    bool IsExternal() const { return mExternal; }

    float* GetRecord(std::int32_t index) const {
        return mStorage + static_cast<std::size_t>(index) * RecordFloats();
    }

    // The live list, newest first.
    std::int32_t FirstLive() const { return mLiveHead; }
    std::int32_t NextLive(std::int32_t index) const { return mNext[static_cast<std::size_t>(index)]; }

    // Creation: the record at the front of the free list, or kNone when none is free...
    std::int32_t FrontFree() const { return mFree.empty() ? kNone : mFree.back(); }
    // ...taken off the free list and put at the front of the live list.
    void MakeLive(std::int32_t index);
    // The live record goes to the front of the free list; answers the live record after it.
    std::int32_t Remove(std::int32_t index);

    // The free list from its front (for tests and diagnostics).
    std::vector<std::int32_t> GetFreeOrder() const;

private:
    std::size_t RecordFloats() const { return static_cast<std::size_t>(mStride) / sizeof(float); }
    void EmptyLists();

    float* mStorage = nullptr;
    std::int32_t mCapacity = 0;
    std::int32_t mStride = 0;
    bool mExternal = false;
    std::unique_ptr<float[]> mOwned;
    // Live list: doubly linked through the record indexes.
    std::int32_t mLiveHead = kNone;
    std::vector<std::int32_t> mNext;
    std::vector<std::int32_t> mPrev;
    // Free list as a stack: its back is the front of the list.
    std::vector<std::int32_t> mFree;
    std::int32_t mCount = 0;
};

} // namespace ZB50
