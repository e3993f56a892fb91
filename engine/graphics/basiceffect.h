#pragma once

// The effect that binds one texture with its filter and address modes, and the 2D
// effect the renderer uses for every 2D block.

#include "engine/graphics/effect.h"

namespace ZB50 {

enum TTextureFilter : std::int32_t {
    kFilterPoint = 0,
    kFilterLinear = 1,
};

// Address modes: 1 wrap, 2 mirror, anything else clamp.
enum TAddressMode : std::int32_t {
    kAddressClamp = 0,
    kAddressWrap = 1,
    kAddressMirror = 2,
};

class TBasicEffect : public TEffect {
public:
    TBasicEffect() = default;
    TBasicEffect(const TBasicEffect& other);

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TBasicEffect"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TEffect::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }

    std::shared_ptr<TEffect> Clone() const override;
    bool Apply(TRendererImpl& impl, TRendererData& data) override;
    void Reset() override;
    TTextureRef GetTexture() const override { return mTexture; }
    void SaveToMessage(ZbProtoBuf::Effect& message) const override;
    // A texture name is tried beside the model file first, then on its own.
    void LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) override;

    void SetTexture(TTextureRef texture);
    void SetTextureFilter(std::int32_t filter) { Change(mFilter, filter); }
    std::int32_t GetTextureFilter() const { return mFilter; }
    void SetAddressMode(std::int32_t u, std::int32_t v) {
        Change(mAddressU, u);
        Change(mAddressV, v);
    }
    std::int32_t GetAddressU() const { return mAddressU; }
    std::int32_t GetAddressV() const { return mAddressV; }

private:
    TTextureRef mTexture;
    std::int32_t mFilter = kFilterLinear;
    std::int32_t mAddressU = kAddressClamp;
    std::int32_t mAddressV = kAddressClamp;
};

class T2dEffect : public TBasicEffect {
public:
    T2dEffect() = default;
    T2dEffect(const T2dEffect&) = default;

    static std::shared_ptr<T2dEffect> Create();
    static TClassId GetClassId();
    const char* GetClassName() const override { return "T2dEffect"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TBasicEffect::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }
    std::shared_ptr<TEffect> Clone() const override;
    // Also writes the (empty) effect2d part that marks the class.
    void SaveToMessage(ZbProtoBuf::Effect& message) const override;
};

// False, with a warning in the log, for a texture name from a model file that
// leaves the asset tree: a "user:", "common:", "desktop:" or "buffer:" prefix,
// or a ".." part. Such names load nothing.
bool IsModelTextureNameSafe(const TString& name);
// The name a texture is saved under; empty for textures that are no assets.
TString GetTextureName(const TTextureRef& texture);

} // namespace ZB50
