/*
 * Keeps one block of float records and tracks their use by index: a doubly linked live list in
 * mNext and mPrev, and a stack of free indexes in mFree. SetCapacity builds both and must succeed
 * before a record can be made live. A record then moves from the free stack to the live head
 * through MakeLive and back through Remove, so an index is on one side at a time.
 */
#include "engine/graphics/particles/particlecollection.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <new>

namespace ZB50 {

namespace {
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 30;
} // namespace

TParticleCollection::~TParticleCollection() {
    Clear();
}

void TParticleCollection::EmptyLists() {
    mLiveHead = kNone;
    mNext.clear();
    mPrev.clear();
    mFree.clear();
    mCount = 0;
}

void TParticleCollection::Clear() {
    mOwned.reset();
    mStorage = nullptr;
    mExternal = false;
    mStride = 0;
    mCapacity = 0;
    EmptyLists();
}

bool TParticleCollection::SetCapacity(std::int32_t count, std::int32_t floatsPerParticle, float* buffer) {
    Clear();
    if (count < 0 || floatsPerParticle < 0) {
        LogLine(FormatTyped("ERROR: particle store of %d records of %d floats refused", count,
                            floatsPerParticle));
        return false;
    }
    // Both factors are below 2^31, so the 64-bit product cannot overflow; in 32 bits 65536 * 65536
    // would wrap to 0.
    const auto floats = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(floatsPerParticle);
    if (buffer != nullptr) {
        mStorage = buffer;
        mExternal = true;
    } else if (floats > 0) {
        // A size past any sensible block fails as an allocation failure, before the allocator sees it.
        if (floats > kMaxBlockBytes / sizeof(float)) {
            LogLine(FormatTyped("ERROR: particle store of %d records of %d floats is too large", count,
                                floatsPerParticle));
            return false;
        }
        mOwned.reset(new (std::nothrow) float[static_cast<std::size_t>(floats)]());
        if (mOwned == nullptr) {
            LogLine(FormatTyped("ERROR: particle store of %d records could not be allocated", count));
            return false;
        }
        mStorage = mOwned.get();
    }
    mStride = floatsPerParticle * static_cast<std::int32_t>(sizeof(float));
    mCapacity = count;
    mNext.assign(static_cast<std::size_t>(count), kNone);
    mPrev.assign(static_cast<std::size_t>(count), kNone);
    mFree.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        mFree.push_back(i);
    return true;
}

void TParticleCollection::MakeLive(std::int32_t index) {
    // Only the index that FrontFree currently gives is accepted; any other leaves both lists as
    // they were.
    if (mFree.empty() || mFree.back() != index) return;
    mFree.pop_back();
    const auto i = static_cast<std::size_t>(index);
    mPrev[i] = kNone;
    mNext[i] = mLiveHead;
    if (mLiveHead != kNone) mPrev[static_cast<std::size_t>(mLiveHead)] = index;
    mLiveHead = index;
    ++mCount;
}

std::int32_t TParticleCollection::Remove(std::int32_t index) {
    if (index < 0 || index >= mCapacity) return kNone;
    const auto i = static_cast<std::size_t>(index);
    // The live head has no predecessor either, so the comparison with mLiveHead is what tells it
    // from a free record.
    if (mPrev[i] == kNone && mLiveHead != index) return kNone; // not live
    const std::int32_t next = mNext[i];
    const std::int32_t prev = mPrev[i];
    if (prev != kNone)
        mNext[static_cast<std::size_t>(prev)] = next;
    else
        mLiveHead = next;
    if (next != kNone) mPrev[static_cast<std::size_t>(next)] = prev;
    // Cleared links let a second Remove of the same index be caught above, which keeps it from
    // entering the free stack twice.
    mNext[i] = kNone;
    mPrev[i] = kNone;
    mFree.push_back(index);
    --mCount;
    return next;
}

std::vector<std::int32_t> TParticleCollection::GetFreeOrder() const {
    return std::vector<std::int32_t>(mFree.rbegin(), mFree.rend());
}

} // namespace ZB50
