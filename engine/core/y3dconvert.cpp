/*
 * Translates vectors, matrices, colours, materials and enum values between protobuf messages and
 * engine types, one function per direction. The larger readers and writers are built from the
 * smaller ones: a material goes through the colour functions, and a colour through its packed
 * form. Enums go through constant tables that both directions share, with a fallback for values
 * without a pair. No state is kept between calls.
 */
#include "engine/core/y3dconvert.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/devicestate.h"
#include "engine/graphics/effect.h"

#include <array>
#include <utility>

namespace ZB50 {
namespace {

using ZbProtoBuf::AbstractEffect;
using ZbProtoBuf::BasicEffect;
using ZbProtoBuf::Effect3d;
using ZbProtoBuf::Mesh;

// Pairs of (schema value, engine value); value 1 is "not set" in every effect enum.
template <std::size_t N> using TEnumTable = std::array<std::pair<std::int32_t, std::int32_t>, N>;

// The first matching pair wins, and a value without one gives other. The value is a plain integer
// so that numbers outside the schema's enum can be passed in as well.
template <std::size_t N>
std::int32_t FromMessage(const TEnumTable<N>& table, std::int32_t value, std::int32_t other) {
    for (const auto& [message, engine] : table)
        if (message == value) return engine;
    return other;
}

// The same search from the engine's side. As one table serves both directions, a value should
// appear once on each side; a repeated one would only ever find its first pair.
template <std::size_t N>
std::int32_t ToMessage(const TEnumTable<N>& table, std::int32_t value, std::int32_t other) {
    for (const auto& [message, engine] : table)
        if (engine == value) return message;
    return other;
}

// The fan is both a regular pair and the fallback of ReadPrimitiveType and WritePrimitiveType, so
// an unknown type cannot be told from a real fan afterwards.
constexpr TEnumTable<6> kPrimitiveTypes{{
    {Mesh::TRIANGLE_LIST, kPrimTriangleList},
    {Mesh::TRIANGLE_FAN, kPrimTriangleFan},
    {Mesh::TRIANGLE_STRIP, kPrimTriangleStrip},
    {Mesh::LINE_LIST, kPrimLineList},
    {Mesh::LINE_STRIP, kPrimLineStrip},
    {Mesh::POINT_LIST, kPrimPointList},
}};

constexpr TEnumTable<5> kBlendModes{{
    {AbstractEffect::BLEND_ALPHA, kBlendAlpha},
    {AbstractEffect::BLEND_OPAQUE, kBlendNone},
    {AbstractEffect::BLEND_ADDITIVE, kBlendAdditive},
    {AbstractEffect::BLEND_INVERSE_MULTIPLY, kBlendMultiplyInverse},
    {AbstractEffect::BLEND_MULTIPLY, kBlendMultiply},
}};

constexpr TEnumTable<3> kCullModes{{
    {AbstractEffect::CULL_NONE, kCullNone},
    {AbstractEffect::CULL_CLOCKWISE, kCullClockwise},
    {AbstractEffect::CULL_COUNTER_CLOCKWISE, kCullCounterClockwise},
}};

// The toon mode that TToonShadingEffect sets on the renderer has no pair here, so
// ShadeModeToMessage writes it as "not set".
constexpr TEnumTable<2> kShadeModes{{
    {Effect3d::SHADE_FLAT, kShadeFlat},
    {Effect3d::SHADE_GOURAUD, kShadeGouraud},
}};

constexpr TEnumTable<2> kTextureFilters{{
    {BasicEffect::FILTER_POINT, kFilterPoint},
    {BasicEffect::FILTER_LINEAR, kFilterLinear},
}};

constexpr TEnumTable<3> kAddressModes{{
    {BasicEffect::ADDRESS_CLAMP, kAddressClamp},
    {BasicEffect::ADDRESS_WRAP, kAddressWrap},
    {BasicEffect::ADDRESS_MIRROR, kAddressMirror},
}};

// Every effect enum's value 1.
constexpr std::int32_t kMessageUnset = 1;

} // namespace

void ReadVec2(const ZbProtoBuf::Vec2& in, float& x, float& y) {
    x = in.x();
    y = in.y();
}

void ReadVec3(const ZbProtoBuf::Vec3& in, TVec3& out) {
    out = TVec3(in.x(), in.y(), in.z());
}

void ReadVec4(const ZbProtoBuf::Vec4& in, TVec4& out) {
    out = TVec4(in.x(), in.y(), in.z(), in.w());
}

void ReadMat4(const ZbProtoBuf::Mat4& in, TMat4& out) {
    // The getters return references that live as long as the message, or the default instance for
    // an absent row, so these pointers stay valid through the loop.
    const ZbProtoBuf::Vec4* rows[4] = {&in.row0(), &in.row1(), &in.row2(), &in.row3()};
    for (int r = 0; r < 4; ++r) {
        TVec4 row;
        ReadVec4(*rows[r], row);
        // Row r goes to row r, so a translation held in the w of the first three rows ends up in
        // the fourth column, where the skinning code expects it.
        out.SetRow(r, row);
    }
}

void ReadPackedColor(const ZbProtoBuf::Color& in, TPackedColor& out) {
    out = TPackedColor(in.argb());
}

// Goes through the packed form, so a channel can take only 256 values: byte 128 becomes 128 / 255,
// about 0.502.
void ReadColor(const ZbProtoBuf::Color& in, TColor& out) {
    TPackedColor packed;
    ReadPackedColor(in, packed);
    out.SetFromPacked(packed);
}

// The four colours have byte precision, but power is a plain number and is copied unchanged.
void ReadMaterial(const ZbProtoBuf::Material& in, TMaterial& out) {
    ReadColor(in.diffuse(), out.diffuse);
    ReadColor(in.ambient(), out.ambient);
    ReadColor(in.specular(), out.specular);
    ReadColor(in.emissive(), out.emissive);
    out.power = in.power();
}

TPrimitiveType ReadPrimitiveType(std::int32_t value) {
    return static_cast<TPrimitiveType>(FromMessage(kPrimitiveTypes, value, kPrimTriangleFan));
}

void WriteVec2(float x, float y, ZbProtoBuf::Vec2& out) {
    out.set_x(x);
    out.set_y(y);
}

void WriteVec3(const TVec3& in, ZbProtoBuf::Vec3& out) {
    out.set_x(in.x);
    out.set_y(in.y);
    out.set_z(in.z);
}

void WriteVec4(const TVec4& in, ZbProtoBuf::Vec4& out) {
    out.set_x(in.x);
    out.set_y(in.y);
    out.set_z(in.z);
    out.set_w(in.w);
}

// The mutable getters create each row in the message, so all four are present even when they hold
// only zeros.
void WriteMat4(const TMat4& in, ZbProtoBuf::Mat4& out) {
    WriteVec4(in.GetRow(0), *out.mutable_row0());
    WriteVec4(in.GetRow(1), *out.mutable_row1());
    WriteVec4(in.GetRow(2), *out.mutable_row2());
    WriteVec4(in.GetRow(3), *out.mutable_row3());
}

void WritePackedColor(const TPackedColor& in, ZbProtoBuf::Color& out) {
    out.set_argb(in.value);
}

// Packing loses precision: 0.5 scales to 127.5, is stored as 127 and reads back as about 0.498.
void WriteColor(const TColor& in, ZbProtoBuf::Color& out) {
    WritePackedColor(TPackedColor(in), out);
}

void WriteMaterial(const TMaterial& in, ZbProtoBuf::Material& out) {
    WriteColor(in.diffuse, *out.mutable_diffuse());
    WriteColor(in.emissive, *out.mutable_emissive());
    WriteColor(in.ambient, *out.mutable_ambient());
    WriteColor(in.specular, *out.mutable_specular());
    out.set_power(in.power);
}

ZbProtoBuf::Mesh_PrimitiveType WritePrimitiveType(std::int32_t type) {
    return static_cast<ZbProtoBuf::Mesh_PrimitiveType>(ToMessage(kPrimitiveTypes, type, Mesh::TRIANGLE_FAN));
}

// This and the other effect enum readers return kEffectValueUnset for a value without a pair,
// which lets a caller tell "not set" from a real mode; primitive types have no such result.
std::int32_t BlendModeFromMessage(std::int32_t value) {
    return FromMessage(kBlendModes, value, kEffectValueUnset);
}

// The cast is needed because the tables hold plain integers. The fallback is the schema's own
// value 1, so the result stays a declared enum value, as in the other effect enum writers.
ZbProtoBuf::AbstractEffect_BlendMode BlendModeToMessage(std::int32_t mode) {
    return static_cast<ZbProtoBuf::AbstractEffect_BlendMode>(ToMessage(kBlendModes, mode, kMessageUnset));
}

std::int32_t CullModeFromMessage(std::int32_t value) {
    return FromMessage(kCullModes, value, kEffectValueUnset);
}

ZbProtoBuf::AbstractEffect_CullMode CullModeToMessage(std::int32_t mode) {
    return static_cast<ZbProtoBuf::AbstractEffect_CullMode>(ToMessage(kCullModes, mode, kMessageUnset));
}

std::int32_t ShadeModeFromMessage(std::int32_t value) {
    return FromMessage(kShadeModes, value, kEffectValueUnset);
}

ZbProtoBuf::Effect3d_ShadeMode ShadeModeToMessage(std::int32_t mode) {
    return static_cast<ZbProtoBuf::Effect3d_ShadeMode>(ToMessage(kShadeModes, mode, kMessageUnset));
}

std::int32_t TextureFilterFromMessage(std::int32_t value) {
    return FromMessage(kTextureFilters, value, kEffectValueUnset);
}

ZbProtoBuf::BasicEffect_TextureFilter TextureFilterToMessage(std::int32_t filter) {
    return static_cast<ZbProtoBuf::BasicEffect_TextureFilter>(
        ToMessage(kTextureFilters, filter, kMessageUnset));
}

std::int32_t AddressModeFromMessage(std::int32_t value) {
    return FromMessage(kAddressModes, value, kEffectValueUnset);
}

ZbProtoBuf::BasicEffect_AddressMode AddressModeToMessage(std::int32_t mode) {
    return static_cast<ZbProtoBuf::BasicEffect_AddressMode>(ToMessage(kAddressModes, mode, kMessageUnset));
}

} // namespace ZB50
