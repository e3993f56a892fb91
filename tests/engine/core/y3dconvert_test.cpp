/*
 * Checks the conversions between protobuf messages and the engine's colours, materials, primitive
 * types, matrices, vectors and effect enums. The tests convert values in both directions and
 * compare, and also read default messages and unknown numbers to fix what absent or foreign input
 * turns into. Two rules recur: a zero value is still written as a present field, and reading a
 * colour, material or matrix replaces what the target held before, even where the message is
 * empty.
 */
#include "engine/core/y3dconvert.h"
#include "engine/graphics/basiceffect.h"
#include "engine/graphics/devicestate.h"
#include "engine/graphics/effect.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

using ZbProtoBuf::AbstractEffect;
using ZbProtoBuf::BasicEffect;
using ZbProtoBuf::Effect3d;
using ZbProtoBuf::Mesh;

TEST(Y3dConvertTest, ColoursPackAndUnpack) {
    ZbProtoBuf::Color color;
    // The word is laid out as alpha, red, green, blue: 0xFF, 0x80 = 128, 0x40 = 64, 0xC0 = 192.
    color.set_argb(0xFF8040C0u);
    TColor read;
    ReadColor(color, read);
    EXPECT_EQ(read.r, 128 / 255.0f);
    EXPECT_EQ(read.g, 64 / 255.0f);
    EXPECT_EQ(read.b, 192 / 255.0f);
    EXPECT_EQ(read.a, 1.0f);
    TPackedColor packed;
    ReadPackedColor(color, packed);
    EXPECT_EQ(packed.value, 0xFF8040C0u);
    // The word survives a trip through TColor.
    ZbProtoBuf::Color back;
    WriteColor(read, back);
    // WriteColor truncates, so 128 / 255.0f times 255 must not land just below 128, or the red
    // channel would come back as 127.
    EXPECT_EQ(back.argb(), 0xFF8040C0u);

    // A message without argb reads as all zeros, alpha included, and replaces the colour left from
    // above.
    ReadColor(ZbProtoBuf::Color::default_instance(), read);
    EXPECT_EQ(read.r + read.g + read.b + read.a, 0.0f);

    struct Case {
        TColor color;
        std::uint32_t word;
    };
    const Case cases[] = {
        {TColor(0.5f, 0, 1, 1), 0xFF7F00FFu},     // 0.5 * 255 truncates to 127
        {TColor(1.5f, -0.2f, 0, 1), 0xFFFF0000u}, // out of range channels clamp
        {TColor(0, 0, 0, 0), 0u},
    };
    for (const Case& c : cases) {
        ZbProtoBuf::Color out;
        WriteColor(c.color, out);
        // The last case packs to 0, yet the field must be set and not left out as if it were a
        // default.
        EXPECT_TRUE(out.has_argb());
        EXPECT_EQ(out.argb(), c.word) << std::hex << c.word;
    }
    ZbProtoBuf::Color zero;
    WritePackedColor(TPackedColor(0u), zero);
    EXPECT_TRUE(zero.has_argb());
}

TEST(Y3dConvertTest, MaterialSlots) {
    ZbProtoBuf::Material onlyDiffuse;
    onlyDiffuse.mutable_diffuse()->set_argb(0xFFFF0000u);
    TMaterial material;
    // Ambient and power start out non-zero to show that ReadMaterial clears what the message lacks
    // instead of keeping it.
    material.ambient = TColor(1, 1, 1, 1);
    material.power = 5;
    ReadMaterial(onlyDiffuse, material);
    EXPECT_TRUE(SameColor(material.diffuse, TColor(1, 0, 0, 1)));
    EXPECT_TRUE(SameColor(material.ambient, TColor()));
    EXPECT_TRUE(SameColor(material.specular, TColor()));
    EXPECT_TRUE(SameColor(material.emissive, TColor()));
    EXPECT_EQ(material.power, 0.0f);

    TMaterial full;
    full.diffuse = TColor(1, 0, 0, 1);
    full.ambient = TColor(0, 1, 0, 1);
    full.specular = TColor(0, 0, 1, 1);
    // Alpha 0 with full colour: the packed word 0x00FFFFFF shows that alpha is stored as given and
    // not forced to opaque.
    full.emissive = TColor(1, 1, 1, 0);
    full.power = 12.5f;
    ZbProtoBuf::Material message;
    WriteMaterial(full, message);
    EXPECT_TRUE(message.has_diffuse() && message.has_ambient() && message.has_specular() &&
                message.has_emissive() && message.has_power());
    EXPECT_EQ(message.diffuse().argb(), 0xFFFF0000u);
    EXPECT_EQ(message.ambient().argb(), 0xFF00FF00u);
    EXPECT_EQ(message.specular().argb(), 0xFF0000FFu);
    EXPECT_EQ(message.emissive().argb(), 0x00FFFFFFu);
    TMaterial back;
    ReadMaterial(message, back);
    // Exact equality works because the channels are all 0 or 1, which survive the packing to 8
    // bits.
    EXPECT_EQ(back, full);

    ZbProtoBuf::Material zeros;
    // A default material still writes its slots, zeros included.
    WriteMaterial(TMaterial(), zeros);
    EXPECT_TRUE(zeros.has_diffuse() && zeros.has_emissive() && zeros.has_power());
}

TEST(Y3dConvertTest, PrimitiveTypesBothWays) {
    struct Case {
        std::int32_t message;
        TPrimitiveType renderer;
    };
    const Case cases[] = {
        {Mesh::TRIANGLE_LIST, kPrimTriangleList}, {Mesh::TRIANGLE_STRIP, kPrimTriangleStrip},
        {Mesh::LINE_LIST, kPrimLineList},         {Mesh::LINE_STRIP, kPrimLineStrip},
        {Mesh::POINT_LIST, kPrimPointList},       {Mesh::TRIANGLE_FAN, kPrimTriangleFan},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPrimitiveType(c.message), c.renderer) << c.message;
        EXPECT_EQ(WritePrimitiveType(c.renderer), c.message) << c.renderer;
    }
    EXPECT_EQ(ReadPrimitiveType(WritePrimitiveType(ReadPrimitiveType(Mesh::TRIANGLE_FAN))), kPrimTriangleFan);
    // Numbers outside the table fall back to the triangle fan in both directions, so a fan read
    // from a message may also stand for an unknown value.
    for (std::int32_t unknown : {0, 7, -1, 100}) {
        EXPECT_EQ(ReadPrimitiveType(unknown), kPrimTriangleFan) << unknown;
        EXPECT_EQ(WritePrimitiveType(unknown), Mesh::TRIANGLE_FAN) << unknown;
    }
    // An unset field does not count as unknown: its default reads as a triangle list.
    EXPECT_EQ(ReadPrimitiveType(Mesh::default_instance().primitive_type()), kPrimTriangleList);
}

TEST(Y3dConvertTest, MatricesCopyRowForRow) {
    // Sixteen different values make a transposed copy visible: row0.y must be m[0][1] = 2, and
    // row1.x must be m[1][0] = 5.
    const TMat4 asymmetric(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    ZbProtoBuf::Mat4 message;
    WriteMat4(asymmetric, message);
    EXPECT_EQ(message.row0().y(), 2.0f);
    EXPECT_EQ(message.row1().x(), 5.0f);
    EXPECT_EQ(message.row3().x(), 13.0f);
    EXPECT_EQ(message.row0().w(), 4.0f);
    EXPECT_TRUE(message.IsInitialized());
    TMat4 back;
    ReadMat4(message, back);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(back.m[r][c], asymmetric.m[r][c]) << r << "," << c;

    // An absent matrix reads as all zeros, not as the identity.
    TMat4 absent;
    ReadMat4(ZbProtoBuf::Mat4::default_instance(), absent);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(absent.m[r][c], 0.0f);
}

TEST(Y3dConvertTest, FloatsKeepEveryBit) {
    const float nanPayload = std::bit_cast<float>(0x7FC12345u);
    const float negZero = -0.0f;
    // Plain comparison cannot check the first two: -0 equals +0, and a NaN does not equal itself.
    // The checks on them therefore compare bit patterns.
    const float odd[4] = {negZero, nanPayload, std::numeric_limits<float>::denorm_min(), -1e30f};

    ZbProtoBuf::Vec4 v4;
    WriteVec4(TVec4(odd[0], odd[1], odd[2], odd[3]), v4);
    ZbProtoBuf::Vec4 parsed;
    // The trip through bytes covers the serialized form as well, where the NaN payload must pass
    // untouched.
    ASSERT_TRUE(parsed.ParseFromString(v4.SerializeAsString()));
    TVec4 back4;
    ReadVec4(parsed, back4);
    const float got4[4] = {back4.x, back4.y, back4.z, back4.w};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got4[i]), std::bit_cast<std::uint32_t>(odd[i]));

    ZbProtoBuf::Vec3 v3;
    WriteVec3(TVec3(odd[1], odd[0], odd[3]), v3);
    TVec3 back3;
    ReadVec3(v3, back3);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back3.x), std::bit_cast<std::uint32_t>(nanPayload));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back3.y), std::bit_cast<std::uint32_t>(negZero));
    EXPECT_EQ(back3.z, -1e30f);

    ZbProtoBuf::Vec2 v2;
    WriteVec2(negZero, nanPayload, v2);
    EXPECT_TRUE(v2.has_x() && v2.has_y());
    // Both start at 1 so that a value left unwritten would fail the checks.
    float u = 1, v = 1;
    ReadVec2(v2, u, v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(negZero));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(nanPayload));

    // Zeros are still written, so required fields are present.
    ZbProtoBuf::Vec3 zero;
    WriteVec3(TVec3(), zero);
    EXPECT_TRUE(zero.IsInitialized());
}

TEST(Y3dConvertTest, EffectEnumsBothWays) {
    struct Case {
        const char* name;
        std::int32_t (*from)(std::int32_t);
        // Plain function pointers need one exact signature, so the entries for this field are
        // lambdas that return each result as int32.
        std::int32_t (*to)(std::int32_t);
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs; // message, engine
        // Engine modes that no message value stands for. They are written as 1 and so read back as
        // kEffectValueUnset: kBlendReplace, for one, does not survive a write and a read.
        std::vector<std::int32_t> engineWithoutMessage;
    };
    const Case cases[] = {
        {"blend",
         BlendModeFromMessage,
         [](std::int32_t m) -> std::int32_t { return BlendModeToMessage(m); },
         {{AbstractEffect::BLEND_ALPHA, kBlendAlpha},
          {AbstractEffect::BLEND_OPAQUE, kBlendNone},
          {AbstractEffect::BLEND_ADDITIVE, kBlendAdditive},
          {AbstractEffect::BLEND_INVERSE_MULTIPLY, kBlendMultiplyInverse},
          {AbstractEffect::BLEND_MULTIPLY, kBlendMultiply}},
         {kBlendReplace, kBlendAlphaAccumulate}},
        {"cull",
         CullModeFromMessage,
         [](std::int32_t m) -> std::int32_t { return CullModeToMessage(m); },
         {{AbstractEffect::CULL_NONE, kCullNone},
          {AbstractEffect::CULL_CLOCKWISE, kCullClockwise},
          {AbstractEffect::CULL_COUNTER_CLOCKWISE, kCullCounterClockwise}},
         {0}},
        {"shade",
         ShadeModeFromMessage,
         [](std::int32_t m) -> std::int32_t { return ShadeModeToMessage(m); },
         {{Effect3d::SHADE_FLAT, kShadeFlat}, {Effect3d::SHADE_GOURAUD, kShadeGouraud}},
         {kShadeWireframe, kShadeToon}},
        {"filter",
         TextureFilterFromMessage,
         [](std::int32_t m) -> std::int32_t { return TextureFilterToMessage(m); },
         {{BasicEffect::FILTER_POINT, kFilterPoint}, {BasicEffect::FILTER_LINEAR, kFilterLinear}},
         {2}},
        {"address",
         AddressModeFromMessage,
         [](std::int32_t m) -> std::int32_t { return AddressModeToMessage(m); },
         {{BasicEffect::ADDRESS_CLAMP, kAddressClamp},
          {BasicEffect::ADDRESS_WRAP, kAddressWrap},
          {BasicEffect::ADDRESS_MIRROR, kAddressMirror}},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [message, engine] : c.pairs) {
            EXPECT_EQ(c.from(message), engine) << message;
            EXPECT_EQ(c.to(engine), message) << engine;
        }
        // Value 1 and undeclared values are "not set", and "not set" is written as 1.
        for (std::int32_t unknown : {1, 0, 9, -1})
            EXPECT_EQ(c.from(unknown), kEffectValueUnset) << unknown;
        EXPECT_EQ(c.to(kEffectValueUnset), 1);
        for (std::int32_t engine : c.engineWithoutMessage)
            EXPECT_EQ(c.to(engine), 1) << engine;
    }
}

} // namespace
} // namespace ZB50
