/*
 * Sends a filter and a pair of address modes to the renderer before the base effect applies, and
 * carries those settings and a texture name to and from a protobuf message. On loading, the
 * numeric settings go through Change, and a texture name must pass a check for paths outside the
 * asset tree before a texture is asked for. The 2D variant differs from the basic effect in its
 * class identity and in one empty message part.
 */
#include "engine/graphics/basiceffect.h"

#include "engine/core/effect.pb.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "engine/platform/log.h"

#include <cctype>
#include <string>

namespace ZB50 {

namespace {

// File-layer prefixes that reach outside the asset tree.
constexpr const char* kOutsidePrefixes[] = {"user:", "common:", "desktop:", "buffer:"};

// Two separate tests: a prefix match that lowers the case of the name only, as the prefixes are
// lower case already, and a search for a whole ".." part between slashes of either kind.
// "USER:a.png" and "a\..\b" leave the tree; "a/..b/c" does not, because the part is "..b".
bool LeavesAssetTree(const std::string& name) {
    for (const char* prefix : kOutsidePrefixes) {
        std::size_t i = 0;
        while (prefix[i] != 0 && i < name.size() &&
               std::tolower(static_cast<unsigned char>(name[i])) == static_cast<unsigned char>(prefix[i]))
            ++i;
        if (prefix[i] == 0) return true;
    }
    std::size_t start = 0;
    // The end position itself is still visited, so the part behind the last separator is tested
    // too: in "a/.." the second round starts at 2 and finds "..". An empty name takes one harmless
    // round and ends.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool IsModelTextureNameSafe(const TString& name) {
    if (!LeavesAssetTree(name.c_str())) return true;
    LogLine(TString("Warning: texture name \"") + name +
            "\" in a model file leaves the asset tree; not loaded");
    return false;
}

TString GetTextureName(const TTextureRef& texture) {
    if (const auto* asset = dynamic_cast<const TTexture*>(texture.get())) return asset->GetName();
    return {};
}

TBasicEffect::TBasicEffect(const TBasicEffect& other)
    : TEffect(other), mTexture(other.mTexture), mFilter(other.mFilter), mAddressU(other.mAddressU),
      mAddressV(other.mAddressV) {}

TClassId TBasicEffect::GetClassId() {
    return MakeClassId(&TBasicEffect::GetClassId);
}

std::shared_ptr<TEffect> TBasicEffect::Clone() const {
    return std::make_shared<TBasicEffect>(*this);
}

bool TBasicEffect::Apply(TRendererImpl& impl, TRendererData& data) {
    impl.SetTextureFilter(mFilter);
    impl.SetStageAddressMode(mAddressU, mAddressV, 0);
    return TEffect::Apply(impl, data);
}

// Both address modes go to wrap, not to the clamp a new effect starts with; filter and texture are
// not touched at this level.
void TBasicEffect::Reset() {
    SetAddressMode(kAddressWrap, kAddressWrap);
    TEffect::Reset();
}

void TBasicEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    ZbProtoBuf::BasicEffect& part = *message.mutable_basic_effect();
    part.set_texture_filter(TextureFilterToMessage(mFilter));
    part.set_address_u(AddressModeToMessage(mAddressU));
    part.set_address_v(AddressModeToMessage(mAddressV));
    // Without a texture the field stays unset, and loading such a message leaves the effect's
    // current texture in place.
    if (mTexture) part.set_texture_name(GetTextureName(mTexture).c_str());
    TEffect::SaveToMessage(message);
}

void TBasicEffect::LoadFromMessage(const TString& baseName, const ZbProtoBuf::Effect& message) {
    const ZbProtoBuf::BasicEffect& part = message.basic_effect();
    Change(mFilter, TextureFilterFromMessage(part.texture_filter()));
    Change(mAddressU, AddressModeFromMessage(part.address_u()));
    Change(mAddressV, AddressModeFromMessage(part.address_v()));
    if (part.has_texture_name()) {
        // Textures are asked for without waiting: this may run on the loader thread.
        const TString name(part.texture_name().c_str());
        TTextureRef texture;
        if (IsModelTextureNameSafe(name)) {
            const std::string base(baseName.c_str());
            // With base "models/tree/a.x" and name "bark.png", "models/tree/bark.png" is tried
            // first and "bark.png" second.
            const std::size_t slash = base.rfind('/');
            const TString folder(slash == std::string::npos ? "" : base.substr(0, slash).c_str());
            texture = TTexture::Get(folder + "/" + name);
            if (!texture) texture = TTexture::Get(name);
        }
        // Also reached for a refused name: the empty reference then replaces whatever texture the
        // effect had.
        SetTexture(std::move(texture));
    }
    TEffect::LoadFromMessage(baseName, message);
}

void TBasicEffect::SetTexture(TTextureRef texture) {
    // The texture is chosen per draw; a change of it needs no flush of its own.
    mTexture = std::move(texture);
}

std::shared_ptr<T2dEffect> T2dEffect::Create() {
    return std::make_shared<T2dEffect>();
}

TClassId T2dEffect::GetClassId() {
    return MakeClassId(&T2dEffect::GetClassId);
}

// Overridden so that cloning through a base pointer keeps the class; the inherited version would
// build a plain TBasicEffect.
std::shared_ptr<TEffect> T2dEffect::Clone() const {
    return std::make_shared<T2dEffect>(*this);
}

void T2dEffect::SaveToMessage(ZbProtoBuf::Effect& message) const {
    // In protobuf the mutable accessor alone makes the part present, so the discarded result is
    // intended.
    message.mutable_effect2d();
    TBasicEffect::SaveToMessage(message);
}

} // namespace ZB50
