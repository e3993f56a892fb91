#pragma once

// An effect says how vertices are drawn: blend mode, depth, cull and alpha test.
// Effects form chains; drawing a vertex set runs every pass in turn. Model
// files keep effects as ZbProtoBuf::Effect messages, one part per class level.

#include "engine/graphics/texturehandle.h"
#include "engine/graphics/vertexset.h"
#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZbProtoBuf {
class Effect;
} // namespace ZbProtoBuf

namespace ZB50 {

class TRendererImpl;
class TRendererData;

enum TBlendMode : std::int32_t {
    kBlendAlpha = 0,
    kBlendNone = 1,
    kBlendAdditive = 2,
    kBlendMultiplyInverse = 3,
    kBlendMultiply = 4,
    kBlendReplace = 5,
    kBlendAlphaAccumulate = 6,
};

enum TCullMode : std::int32_t {
    kCullNone = 1,
    kCullClockwise = 2,
    kCullCounterClockwise = 3,
};

class TEffect : public std::enable_shared_from_this<TEffect> {
public:
    TEffect() = default;
    // Shares the rest of the chain; copies modes and state bytes, the changed mark included.
    TEffect(const TEffect& other);
    TEffect& operator=(const TEffect&) = delete;
    virtual ~TEffect() = default;

    static TClassId GetClassId();
    virtual const char* GetClassName() const { return "TEffect"; }
    virtual bool IsKindOf(TClassId id) const { return id == GetClassId(); }
    virtual bool InheritsFrom(TClassId id) const { return id == GetClassId(); }

    virtual std::shared_ptr<TEffect> Clone() const;
    // Records the pass's states in the implementation; false when the pass draws
    // itself through DrawOutline.
    virtual bool Apply(TRendererImpl& impl, TRendererData& data);
    virtual void DrawOutline(TRendererData& data, std::int32_t type, const TVertexSet& set,
                             const std::uint16_t* indices, std::int32_t indexCount);
    // True once after any pass of the chain changed.
    virtual bool ConsumeChanged();
    // Back-face culling and depth on, for 3D.
    virtual void Reset();
    virtual TTextureRef GetTexture() const { return {}; }
    // Writes this class's part and its bases' parts, then the next pass into next_pass.
    virtual void SaveToMessage(ZbProtoBuf::Effect& message) const;
    // Reads the parts SaveToMessage writes; baseName is the model file's (texture
    // names are looked up beside it). A next_pass part replaces the next pass,
    // its absence keeps it. The alpha-write flag and the alpha-test reference
    // are not kept in messages and stay as they are.
    virtual void LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message);

    std::shared_ptr<TEffect> GetNextPass() const { return mNextPass; }
    void SetNextPass(std::shared_ptr<TEffect> next);

    // Also switches the alpha test: off for the opaque modes 1 and 5, reference 1 otherwise.
    void SetBlendMode(std::int32_t mode);
    std::int32_t GetBlendMode() const { return mBlendMode; }
    void SetCullMode(std::int32_t mode) { Change(mCullMode, mode); }
    std::int32_t GetCullMode() const { return mCullMode; }
    void SetColorAlphaBlend(bool on) { Change(mColorAlphaBlend, std::uint8_t(on)); }
    bool GetColorAlphaBlend() const { return mColorAlphaBlend != 0; }
    void SetAlphaWrite(bool on) { Change(mAlphaWrite, std::uint8_t(on)); }
    bool GetAlphaWrite() const { return mAlphaWrite != 0; }
    void SetDepthTest(bool on) { Change(mDepthTest, std::uint8_t(on)); }
    bool GetDepthTest() const { return mDepthTest != 0; }
    void SetDepthWrite(bool on) { Change(mDepthWrite, std::uint8_t(on)); }
    bool GetDepthWrite() const { return mDepthWrite != 0; }
    // 0 off, else pixels with alpha below the reference are discarded.
    void SetAlphaTest(std::uint8_t reference) { Change(mAlphaTest, reference); }
    std::uint8_t GetAlphaTest() const { return mAlphaTest; }

protected:
    template <class T> void Change(T& field, T value) {
        if (field != value) {
            field = value;
            mChanged = true;
        }
    }
    void MarkChanged() { mChanged = true; }

private:
    std::shared_ptr<TEffect> mNextPass;
    std::int32_t mBlendMode = kBlendAlpha;
    std::int32_t mCullMode = kCullNone;
    std::uint8_t mColorAlphaBlend = 1;
    std::uint8_t mAlphaWrite = 1;
    std::uint8_t mDepthTest = 0;
    std::uint8_t mDepthWrite = 0;
    std::uint8_t mAlphaTest = 1;
    // Starts set, so the first draw through a new effect flushes what was batched
    // under other states.
    std::uint8_t mChanged = 1;
};

using TEffectRef = std::shared_ptr<TEffect>;

} // namespace ZB50
