#pragma once
// The numbers the renderer uses to address device state. They keep the values of
// the Direct3D 9 enumerations, so engine code reads like the device it was written for.

#include <cstdint>

namespace port::gfx {

// Render states (SetRenderState). Only these are accepted; anything else is refused.
namespace rs {
inline constexpr std::uint32_t kZEnable = 7;             // 0 off, 1 on
inline constexpr std::uint32_t kFillMode = 8;            // fill::
inline constexpr std::uint32_t kShadeMode = 9;           // shade::
inline constexpr std::uint32_t kZWriteEnable = 14;       // bool
inline constexpr std::uint32_t kAlphaTestEnable = 15;    // bool
inline constexpr std::uint32_t kSrcBlend = 19;           // blend::
inline constexpr std::uint32_t kDestBlend = 20;          // blend::
inline constexpr std::uint32_t kCullMode = 22;           // cull::
inline constexpr std::uint32_t kZFunc = 23;              // cmp::
inline constexpr std::uint32_t kAlphaRef = 24;           // 0..255
inline constexpr std::uint32_t kAlphaFunc = 25;          // cmp::
inline constexpr std::uint32_t kAlphaBlendEnable = 27;   // bool
inline constexpr std::uint32_t kSpecularEnable = 29;     // bool
inline constexpr std::uint32_t kTextureFactor = 60;      // packed colour 0xAARRGGBB
inline constexpr std::uint32_t kClipping = 136;          // bool (OpenGL always clips)
inline constexpr std::uint32_t kLighting = 137;          // bool
inline constexpr std::uint32_t kAmbient = 139;           // packed colour
inline constexpr std::uint32_t kScissorTestEnable = 174; // bool
inline constexpr std::uint32_t kAntialiasedLineEnable = 176;
inline constexpr std::uint32_t kSeparateAlphaBlendEnable = 206;
inline constexpr std::uint32_t kSrcBlendAlpha = 207;  // blend::
inline constexpr std::uint32_t kDestBlendAlpha = 208; // blend::
inline constexpr std::uint32_t kCount = 256;          // size of a table indexed by render state
} // namespace rs

namespace fill {
inline constexpr std::uint32_t kPoint = 1;
inline constexpr std::uint32_t kWireframe = 2;
inline constexpr std::uint32_t kSolid = 3;
} // namespace fill

namespace shade {
inline constexpr std::uint32_t kFlat = 1;
inline constexpr std::uint32_t kGouraud = 2;
} // namespace shade

namespace blend {
inline constexpr std::uint32_t kZero = 1;
inline constexpr std::uint32_t kOne = 2;
inline constexpr std::uint32_t kSrcColor = 3;
inline constexpr std::uint32_t kInvSrcColor = 4;
inline constexpr std::uint32_t kSrcAlpha = 5;
inline constexpr std::uint32_t kInvSrcAlpha = 6;
inline constexpr std::uint32_t kDestAlpha = 7;
inline constexpr std::uint32_t kInvDestAlpha = 8;
inline constexpr std::uint32_t kDestColor = 9;
inline constexpr std::uint32_t kInvDestColor = 10;
} // namespace blend

namespace cmp {
inline constexpr std::uint32_t kNever = 1;
inline constexpr std::uint32_t kLess = 2;
inline constexpr std::uint32_t kEqual = 3;
inline constexpr std::uint32_t kLessEqual = 4;
inline constexpr std::uint32_t kGreater = 5;
inline constexpr std::uint32_t kNotEqual = 6;
inline constexpr std::uint32_t kGreaterEqual = 7;
inline constexpr std::uint32_t kAlways = 8;
} // namespace cmp

namespace cull {
inline constexpr std::uint32_t kNone = 1;
inline constexpr std::uint32_t kClockwise = 2; // faces clockwise on screen (y down) are dropped
inline constexpr std::uint32_t kCounterClockwise = 3;
} // namespace cull

// Texture-stage states (SetTextureStageState).
namespace tss {
inline constexpr std::uint32_t kColorOp = 1;
inline constexpr std::uint32_t kColorArg1 = 2;
inline constexpr std::uint32_t kColorArg2 = 3;
inline constexpr std::uint32_t kAlphaOp = 4;
inline constexpr std::uint32_t kAlphaArg1 = 5;
inline constexpr std::uint32_t kAlphaArg2 = 6;
inline constexpr std::uint32_t kTextureTransformFlags = 24; // ttff::
inline constexpr std::uint32_t kCount = 33;
} // namespace tss

// Texture-stage operations.
namespace top {
inline constexpr std::uint32_t kDisable = 1;
inline constexpr std::uint32_t kSelectArg1 = 2;
inline constexpr std::uint32_t kSelectArg2 = 3;
inline constexpr std::uint32_t kModulate = 4;
inline constexpr std::uint32_t kModulate2x = 5;
inline constexpr std::uint32_t kModulate4x = 6;
inline constexpr std::uint32_t kAdd = 7;
} // namespace top

// Texture-stage arguments, optionally or'ed with a modifier.
namespace ta {
inline constexpr std::uint32_t kDiffuse = 0;
inline constexpr std::uint32_t kCurrent = 1;
inline constexpr std::uint32_t kTexture = 2;
inline constexpr std::uint32_t kTFactor = 3;
inline constexpr std::uint32_t kSelectMask = 0x0f;
inline constexpr std::uint32_t kComplement = 0x10;
inline constexpr std::uint32_t kAlphaReplicate = 0x20;
} // namespace ta

// Texture transform flags: kCount2 applies the stage's texture transform to (u, v).
namespace ttff {
inline constexpr std::uint32_t kDisable = 0;
inline constexpr std::uint32_t kCount2 = 2;
} // namespace ttff

// Sampler states (SetSamplerState); OpenGL applies them to the texture when it is bound.
namespace samp {
inline constexpr std::uint32_t kAddressU = 1;
inline constexpr std::uint32_t kAddressV = 2;
inline constexpr std::uint32_t kMagFilter = 5;
inline constexpr std::uint32_t kMinFilter = 6;
inline constexpr std::uint32_t kMipFilter = 7;
inline constexpr std::uint32_t kCount = 14;
} // namespace samp

namespace address {
inline constexpr std::uint32_t kWrap = 1;
inline constexpr std::uint32_t kMirror = 2;
inline constexpr std::uint32_t kClamp = 3;
} // namespace address

namespace filter {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kPoint = 1;
inline constexpr std::uint32_t kLinear = 2;
} // namespace filter

// Transform slots (SetTransform); texture transform n is kTexture0 + n.
namespace ts {
inline constexpr std::uint32_t kView = 2;
inline constexpr std::uint32_t kProjection = 3;
inline constexpr std::uint32_t kTexture0 = 16;
inline constexpr std::uint32_t kWorld = 256;
} // namespace ts

namespace prim {
inline constexpr std::uint32_t kPointList = 1;
inline constexpr std::uint32_t kLineList = 2;
inline constexpr std::uint32_t kLineStrip = 3;
inline constexpr std::uint32_t kTriangleList = 4;
inline constexpr std::uint32_t kTriangleStrip = 5;
inline constexpr std::uint32_t kTriangleFan = 6;
} // namespace prim

namespace clear {
inline constexpr std::uint32_t kTarget = 1;
inline constexpr std::uint32_t kZBuffer = 2;
inline constexpr std::uint32_t kStencil = 4;
} // namespace clear

// Flexible vertex format bits. Components follow in this order: position, normal,
// diffuse colour (B, G, R, A bytes), texture coordinate (u, v).
namespace fvf {
inline constexpr std::uint32_t kXyz = 0x002;
inline constexpr std::uint32_t kXyzRhw = 0x004; // screen x, y, z and reciprocal w
inline constexpr std::uint32_t kNormal = 0x010;
inline constexpr std::uint32_t kDiffuse = 0x040;
inline constexpr std::uint32_t kTex1 = 0x100;
inline constexpr std::uint32_t kPosNormalTex = kXyz | kNormal | kTex1;    // 0x112, 32 bytes
inline constexpr std::uint32_t kPosColorTex = kXyz | kDiffuse | kTex1;    // 0x142, 24 bytes
inline constexpr std::uint32_t kRhwColorTex = kXyzRhw | kDiffuse | kTex1; // 0x144, 28 bytes
} // namespace fvf

namespace format {
inline constexpr std::uint32_t kUnknown = 0;
inline constexpr std::uint32_t kR8G8B8 = 20;
inline constexpr std::uint32_t kA8R8G8B8 = 21;
inline constexpr std::uint32_t kX8R8G8B8 = 22;
inline constexpr std::uint32_t kR5G6B5 = 23;
inline constexpr std::uint32_t kX1R5G5B5 = 24;
inline constexpr std::uint32_t kA1R5G5B5 = 25;
inline constexpr std::uint32_t kA4R4G4B4 = 26;
inline constexpr std::uint32_t kA8R3G3B2 = 29;
inline constexpr std::uint32_t kX4R4G4B4 = 30;
inline constexpr std::uint32_t kA2B10G10R10 = 31;
inline constexpr std::uint32_t kA8B8G8R8 = 32;
inline constexpr std::uint32_t kX8B8G8R8 = 33;
inline constexpr std::uint32_t kA2R10G10B10 = 35;
inline constexpr std::uint32_t kD32 = 71;
inline constexpr std::uint32_t kD24S8 = 75;
inline constexpr std::uint32_t kD24X8 = 77;
inline constexpr std::uint32_t kD16 = 80;
} // namespace format

namespace pool {
inline constexpr std::uint32_t kDefault = 0;   // dropped when the device is lost
inline constexpr std::uint32_t kManaged = 1;   // survives a loss
inline constexpr std::uint32_t kSystemMem = 2; // memory only, never bound
inline constexpr std::uint32_t kScratch = 3;   // memory only, any size and format
} // namespace pool

namespace usage {
inline constexpr std::uint32_t kRenderTarget = 0x1;
inline constexpr std::uint32_t kDepthStencil = 0x2;
inline constexpr std::uint32_t kDynamic = 0x200;
inline constexpr std::uint32_t kAutoGenMipMap = 0x400;
// Only for CheckDeviceFormat: blending into the format, wrapping and mipmapping it.
inline constexpr std::uint32_t kQueryPostPixelShaderBlending = 0x80000;
inline constexpr std::uint32_t kQueryWrapAndMip = 0x200000;
} // namespace usage

namespace lock {
inline constexpr std::uint32_t kReadOnly = 0x10;
inline constexpr std::uint32_t kDiscard = 0x2000;
} // namespace lock

namespace light {
inline constexpr std::uint32_t kPoint = 1;
inline constexpr std::uint32_t kSpot = 2;
inline constexpr std::uint32_t kDirectional = 3;
} // namespace light

namespace resource {
inline constexpr std::uint32_t kSurface = 1;
inline constexpr std::uint32_t kTexture = 3;
inline constexpr std::uint32_t kCubeTexture = 5;
} // namespace resource

// Cube faces in the order positive x, negative x, positive y, negative y, positive z, negative z.
namespace cube {
inline constexpr std::uint32_t kPositiveX = 0;
inline constexpr std::uint32_t kNegativeX = 1;
inline constexpr std::uint32_t kPositiveY = 2;
inline constexpr std::uint32_t kNegativeY = 3;
inline constexpr std::uint32_t kPositiveZ = 4;
inline constexpr std::uint32_t kNegativeZ = 5;
inline constexpr std::uint32_t kFaceCount = 6;
} // namespace cube

// Programs that stand in for compiled shader pairs (SetProgram).
namespace program {
inline constexpr std::uint32_t kFixedFunction = 0;
// Toon shading. Textures: stage 0 the normalisation cube map, stage 2 the shading
// texture, stage 3 the base texture. Vertex constants c0..c3 the transposed
// world x view x projection, c4..c6 the first three rows of the inverse world matrix,
// c7 and c8 the two light vectors (-direction, 1). Pixel constants c2 the material
// colour, c3 the light colour. Vertices are fvf::kPosNormalTex.
inline constexpr std::uint32_t kToon = 1;
inline constexpr int kVertexConstantCount = 9;
inline constexpr int kPixelConstantCount = 4;
} // namespace program

inline constexpr int kMaxTextureStages = 8;
inline constexpr int kMaxLights = 8;

} // namespace port::gfx
