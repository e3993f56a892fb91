/*
 * Gathers triangle lists in a buffer in main memory until something forces them out as one device
 * call. Adding vertices first settles the vertex kind, then either appends to the batch or, for
 * shapes that cannot be joined, flushes and draws at once from the start of the same buffer. A
 * batch is either indexed or not, so switching between the two flushes, as do a new vertex kind
 * and a full buffer. Init has to run first, since the vertex limit is zero until then and added
 * vertices are dropped. The texture is read both when vertices are copied and when the batch is
 * drawn, so a flush must come before a change of texture.
 */
#include "engine/graphics/drawcache.h"

#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texturetracker.h"

#include <algorithm>
#include <cstring>

namespace ZB50 {

TDrawCache::TDrawCache(TRendererData* data, TRendererImpl* impl)
    : mData(data), mImpl(impl), mBatch(kVertexKindNone, &mPlaceholder, 1) {}

TDrawCache::~TDrawCache() = default;

void TDrawCache::Init() {
    // Multiplied in 64 bits so that a huge primitive limit cannot wrap before the cap applies. A
    // limit of 65535 gives 1834980 bytes; from 74899 primitives on, the cap of 2097152 decides.
    const std::uint64_t wanted = std::min<std::uint64_t>(
        std::uint64_t(mImpl->GetMaxPrimitiveCount()) * kBatchBytesPerPrimitive, kMaxBatchBytes);
    const auto bytes = std::uint32_t(wanted);
    if (mVertexCapacity < bytes) {
        // The old batch lived in the old buffer; whatever it held is dropped with it.
        // Left unfilled: a batch writes what it draws, and a frame writes far
        // less than the whole buffer, whose untouched pages then cost nothing.
        mVertices = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        mVertexCapacity = bytes;
        mBatch.SetData(mVertices.get());
        mHasContent = false;
        mBytesUsed = 0;
        mVertexCount = 0;
        mIndexCount = 0;
        // A vertex kind chosen earlier computed its limit from the old capacity, so the limit is
        // worked out again.
        if (mStride) mMaxVertices = std::min(mVertexCapacity / mStride, kMaxBatchVertices);
    }
    if (!mIndices) {
        mIndices = std::make_unique_for_overwrite<std::uint16_t[]>(kBatchIndexCapacity);
        mIndexCapacity = kBatchIndexCapacity;
        mIndexCount = 0;
    }
}

void TDrawCache::SetVertexKind(std::int32_t kind) {
    if (kind == mBatch.GetKind()) return;
    // Must precede the change of kind: the pending vertices have the old layout and are drawn
    // through mBatch.
    Flush();
    mBatch.SetKind(kind);
    if (kind >= kVertexLit && kind <= kVertexScreen) {
        mStride = VertexStride(kind);
        mMaxVertices = std::min(mVertexCapacity / mStride, kMaxBatchVertices);
    }
}

void TDrawCache::ReportTexture() {
    TTextureTracker::GetInstance().Use(mImpl->GetTexture());
}

void TDrawCache::Flush() {
    if (!mHasContent) return;
    // Cleared before drawing, so a Flush reached again from inside the device call returns at
    // once.
    mHasContent = false;
    mBatch.SetCount(std::int32_t(mVertexCount));
    ReportTexture();
    if (mIndexed) {
        mImpl->DrawIndexedPrimitives(kPrimTriangleList, mBatch, mIndices.get(), std::int32_t(mIndexCount));
        mIndexCount = 0;
    } else {
        mImpl->DrawPrimitives(kPrimTriangleList, mBatch);
    }
    mBytesUsed = 0;
    mVertexCount = 0;
}

void TDrawCache::ApplyTexCoordRect(std::uint8_t* first, std::uint32_t count) {
    const TTextureRef& texture = mImpl->GetTexture();
    if (!texture) return;
    TTexCoordRect rect;
    if (!texture->GetTexCoordRect(rect)) return;
    const std::uint32_t offset = VertexTexCoordOffset(mBatch.GetKind());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* at = first + std::size_t(i) * mStride + offset;
        // Copied out and back because a byte buffer promises no float alignment at this offset.
        float uv[2];
        std::memcpy(uv, at, sizeof uv);
        uv[0] = uv[0] * rect.uScale + rect.uOffset;
        uv[1] = uv[1] * rect.vScale + rect.vOffset;
        std::memcpy(at, uv, sizeof uv);
    }
}

void TDrawCache::CopyVertices(const TVertexSet& set, std::uint32_t offset) {
    const std::uint32_t count = std::uint32_t(set.GetCount());
    std::memcpy(mVertices.get() + offset, set.GetData(), std::size_t(count) * mStride);
    ApplyTexCoordRect(mVertices.get() + offset, count);
}

void TDrawCache::AppendTriangles(const TVertexSet& set) {
    if (mIndexed) {
        Flush();
        mIndexed = false;
    }
    const auto count = std::uint32_t(set.GetCount());
    // A flush sets mBytesUsed back to 0, so the copy below then starts at the head of the buffer.
    if (mVertexCount + count > mMaxVertices) Flush();
    CopyVertices(set, mBytesUsed);
    mBytesUsed += count * mStride;
    mVertexCount += count;
    mHasContent = true;
}

void TDrawCache::AddVertices(std::int32_t type, const TVertexSet& set) {
    if (!set.GetData() || set.GetCount() <= 0) return;
    SetVertexKind(set.GetKind());
    if (std::uint32_t(set.GetCount()) > mMaxVertices) return;

    if (type == kPrimTriangleList) {
        // Vertices that make no whole triangle would shift every later triangle of the batch.
        TVertexSet whole = set;
        whole.SetCount(set.GetCount() - set.GetCount() % 3);
        if (whole.GetCount() > 0) AppendTriangles(whole);
        return;
    }
    // A quad drawn as a fan is rewritten as triangles 0,1,2 and 0,2,3, so that it can join the
    // batch instead of costing a device call. The local array may end with this block because its
    // vertices are copied into the batch.
    if (type == kPrimTriangleFan && set.GetCount() == 4 && set.GetKind() == kVertexQuad) {
        const auto* fan = static_cast<const TVertexColored*>(set.GetData());
        TVertexColored list[6] = {fan[0], fan[1], fan[2], fan[0], fan[2], fan[3]};
        AppendTriangles(TVertexSet(kVertexQuad, list, 6));
        return;
    }
    // Other shapes cannot be joined to a triangle list. The pending batch goes first, which keeps
    // the drawing order and frees the start of the buffer; the vertices copied there are not
    // counted, so the next append overwrites them.
    Flush();
    CopyVertices(set, 0);
    ReportTexture();
    mImpl->DrawPrimitives(type, TVertexSet::WithData(set, mVertices.get()));
}

void TDrawCache::AddIndexedVertices(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                                    std::int32_t indexCount) {
    if (!set.GetData() || set.GetCount() <= 0 || !indices || indexCount <= 0) return;
    const auto count = std::uint32_t(set.GetCount());
    // An index past the set would draw memory the caller never gave.
    for (std::int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= count) return;
    SetVertexKind(set.GetKind());
    if (count > mMaxVertices) return;

    auto n = std::uint32_t(indexCount);
    // A list with more indices than the index buffer holds takes the direct path at the end.
    if (type == kPrimTriangleList && n <= mIndexCapacity) {
        n -= n % 3;
        if (n == 0) return;
        if (!mIndexed) {
            Flush();
            mIndexed = true;
        }
        if (mVertexCount + count > mMaxVertices || mIndexCount + n > mIndexCapacity) Flush();
        // Taken after the possible flush, which resets the vertex count. With 4 vertices already
        // in the batch, indices 0,1,2 become 4,5,6. The sum fits 16 bits because the batch never
        // exceeds 65535 vertices.
        const auto base = std::uint16_t(mVertexCount);
        for (std::uint32_t i = 0; i < n; ++i)
            mIndices[mIndexCount + i] = std::uint16_t(indices[i] + base);
        mIndexCount += n;
        CopyVertices(set, mBytesUsed);
        mBytesUsed += count * mStride;
        mVertexCount += count;
        mHasContent = true;
        return;
    }
    // Drawn alone with the caller's own indices; they need no shift because the vertices start at
    // offset 0.
    Flush();
    CopyVertices(set, 0);
    ReportTexture();
    mImpl->DrawIndexedPrimitives(type, TVertexSet::WithData(set, mVertices.get()), indices, indexCount);
}

} // namespace ZB50
