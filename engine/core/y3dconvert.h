#pragma once

// Conversions between the model-file messages and the engine's value types.
// Floats are copied bit for bit and matrices row for row (never transposed).
// Readers take a message as its getter hands it (an absent one is the default
// instance); writers set every field they cover, even at its default.

#include "engine/core/effect.pb.h"
#include "engine/core/mat.pb.h"
#include "engine/core/material.pb.h"
#include "engine/core/mesh.pb.h"
#include "engine/core/vec.pb.h"
#include "engine/graphics/light.h"
#include "engine/graphics/vertexset.h"
#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/vector.h"

#include <cstdint>

namespace ZB50 {

void ReadVec2(const ZbProtoBuf::Vec2& in, float& x, float& y);
void ReadVec3(const ZbProtoBuf::Vec3& in, TVec3& out);
// Also a quaternion's value (x, y, z, w).
void ReadVec4(const ZbProtoBuf::Vec4& in, TVec4& out);
void ReadMat4(const ZbProtoBuf::Mat4& in, TMat4& out);
void ReadPackedColor(const ZbProtoBuf::Color& in, TPackedColor& out);
// Each byte divided by 255.
void ReadColor(const ZbProtoBuf::Color& in, TColor& out);
void ReadMaterial(const ZbProtoBuf::Material& in, TMaterial& out);
// The renderer's type for a schema value; the fan for any value it does not list.
TPrimitiveType ReadPrimitiveType(std::int32_t value);

void WriteVec2(float x, float y, ZbProtoBuf::Vec2& out);
void WriteVec3(const TVec3& in, ZbProtoBuf::Vec3& out);
void WriteVec4(const TVec4& in, ZbProtoBuf::Vec4& out);
void WriteMat4(const TMat4& in, ZbProtoBuf::Mat4& out);
void WritePackedColor(const TPackedColor& in, ZbProtoBuf::Color& out);
// Channels are clamped to 0..1, scaled by 255 and truncated.
void WriteColor(const TColor& in, ZbProtoBuf::Color& out);
void WriteMaterial(const TMaterial& in, ZbProtoBuf::Material& out);
// TRIANGLE_FAN for any renderer type it does not list (the fan included).
ZbProtoBuf::Mesh_PrimitiveType WritePrimitiveType(std::int32_t type);

// The effect enums. The schema's value 1 (and any value it does not declare)
// is the engine's "not set"; an engine value without a schema value is
// written as 1.
inline constexpr std::int32_t kEffectValueUnset = -1;

std::int32_t BlendModeFromMessage(std::int32_t value);
ZbProtoBuf::AbstractEffect_BlendMode BlendModeToMessage(std::int32_t mode);
std::int32_t CullModeFromMessage(std::int32_t value);
ZbProtoBuf::AbstractEffect_CullMode CullModeToMessage(std::int32_t mode);
std::int32_t ShadeModeFromMessage(std::int32_t value);
ZbProtoBuf::Effect3d_ShadeMode ShadeModeToMessage(std::int32_t mode);
std::int32_t TextureFilterFromMessage(std::int32_t value);
ZbProtoBuf::BasicEffect_TextureFilter TextureFilterToMessage(std::int32_t filter);
std::int32_t AddressModeFromMessage(std::int32_t value);
ZbProtoBuf::BasicEffect_AddressMode AddressModeToMessage(std::int32_t mode);

} // namespace ZB50
