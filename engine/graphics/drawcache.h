#pragma once

// Collects consecutive triangle-list draws of one vertex kind and one set of states
// into one vertex batch (and one index batch) drawn by a single device call.

#include "engine/graphics/vertexset.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TRendererData;
class TRendererImpl;

inline constexpr std::uint32_t kMaxBatchVertices = 65535;
inline constexpr std::uint32_t kBatchIndexCapacity = 65535;
inline constexpr std::uint32_t kMaxBatchBytes = 2097152;
inline constexpr std::uint32_t kBatchBytesPerPrimitive = 28;

class TDrawCache {
public:
    TDrawCache(TRendererData* data, TRendererImpl* impl);
    virtual ~TDrawCache();
    TDrawCache(const TDrawCache&) = delete;
    TDrawCache& operator=(const TDrawCache&) = delete;

    // Sizes the buffers from the device's primitive limit; they only ever grow.
    void Init();
    void Flush();
    void SetVertexKind(std::int32_t kind);
    void AddVertices(std::int32_t type, const TVertexSet& set);
    void AddIndexedVertices(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                            std::int32_t indexCount);

    std::uint32_t GetVertexCount() const { return mVertexCount; }
    std::uint32_t GetIndexCount() const { return mIndexCount; }
    std::uint32_t GetMaxVertices() const { return mMaxVertices; }
    bool HasContent() const { return mHasContent; }
    bool IsIndexed() const { return mIndexed; }
    std::int32_t GetKind() const { return mBatch.GetKind(); }

private:
    void AppendTriangles(const TVertexSet& set);
    // Copies the set's vertices to the byte offset and maps their texture coordinates.
    void CopyVertices(const TVertexSet& set, std::uint32_t offset);
    void ApplyTexCoordRect(std::uint8_t* first, std::uint32_t count);
    void ReportTexture();

    TRendererData* mData;
    TRendererImpl* mImpl;
    std::unique_ptr<std::uint8_t[]> mVertices;
    std::uint32_t mVertexCapacity = 0;
    std::uint32_t mStride = 0;
    std::uint32_t mMaxVertices = 0;
    std::uint32_t mBytesUsed = 0;
    bool mHasContent = false;
    std::uint32_t mVertexCount = 0;
    std::unique_ptr<std::uint16_t[]> mIndices;
    std::uint32_t mIndexCapacity = 0;
    std::uint32_t mIndexCount = 0;
    bool mIndexed = false;
    TVertexSet mBatch;
    TVertexLit mPlaceholder;
};

} // namespace ZB50
