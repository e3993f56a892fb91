/*
 * Stateless helpers for Direct3D 9 style rendering: a matrix product, sizes of pixels and
 * vertices, vertex and mip level counts, and the capability masks of a device. The size and count
 * lookups answer 0 for a code they don't know, so callers must treat 0 as unsupported and not as a
 * size. FillCapBits is the one that writes to its argument, deriving masks from fields already set
 * there.
 */
#include "port/gfx/device.h"

#include <algorithm>

namespace port::gfx {

// Order matters: for row vectors, a takes effect before b. The product is built in a local, so the
// result may be assigned to either operand.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Unused X bits count towards the size, so kX8R8G8B8 takes 4 bytes. kA8R3G3B2 takes 2, as 8 + 3 +
// 3 + 2 is 16 bits.
int FormatBytesPerPixel(std::uint32_t f) {
    switch (f) {
    case format::kR8G8B8:
        return 3;
    case format::kA8R8G8B8:
    case format::kX8R8G8B8:
    case format::kA8B8G8R8:
    case format::kX8B8G8R8:
    case format::kA2B10G10R10:
    case format::kA2R10G10B10:
        return 4;
    case format::kR5G6B5:
    case format::kX1R5G5B5:
    case format::kA1R5G5B5:
    case format::kA4R4G4B4:
    case format::kX4R4G4B4:
    case format::kA8R3G3B2:
        return 2;
    default:
        return 0;
    }
}

// Adds up the parts of a vertex: position, normal, diffuse and one texture set give 12 + 12 + 4 +
// 8 = 36 bytes. An unknown bit yields 0, since a stride that ignored it would misplace every
// following vertex.
std::uint32_t FvfStride(std::uint32_t f) {
    constexpr std::uint32_t kKnown = fvf::kXyz | fvf::kXyzRhw | fvf::kNormal | fvf::kDiffuse | fvf::kTex1;
    if (f & ~kKnown) return 0;
    const bool xyz = f & fvf::kXyz, rhw = f & fvf::kXyzRhw;
    if (xyz == rhw) return 0; // exactly one position kind
    // Positions with rhw are already transformed and bypass lighting, so a normal can't go with
    // them.
    if (rhw && (f & fvf::kNormal)) return 0;
    std::uint32_t size = xyz ? 12 : 16;
    if (f & fvf::kNormal) size += 12;
    if (f & fvf::kDiffuse) size += 4;
    if (f & fvf::kTex1) size += 8;
    return size;
}

std::uint32_t VerticesForPrimitives(std::uint32_t type, std::uint32_t n) {
    // Without this test strips and fans would ask for vertices with nothing to draw.
    if (n == 0) return 0;
    switch (type) {
    case prim::kPointList:
        return n;
    case prim::kLineList:
        return n * 2;
    // Strips and fans share vertices between neighbours: 10 triangles need 12 vertices, against 30
    // as a list.
    case prim::kLineStrip:
        return n + 1;
    case prim::kTriangleList:
        return n * 3;
    case prim::kTriangleStrip:
    case prim::kTriangleFan:
        return n + 2;
    default:
        return 0;
    }
}

// Set separateAlphaBlend, scissorTest and maxSimultaneousTextures before calling, as the masks
// depend on them. Each mask is overwritten, not merged. A negative texture count is raised to 0,
// since the mask would turn -1 into 65535 sets.
void FillCapBits(Caps& caps) {
    // Direct3D 9 bit values, named once here.
    constexpr std::uint32_t kFilterMinPoint = 0x100, kFilterMinLinear = 0x200;
    constexpr std::uint32_t kFilterMagPoint = 0x01000000, kFilterMagLinear = 0x02000000;
    constexpr std::uint32_t kAddressWrap = 0x1, kAddressMirror = 0x2, kAddressClamp = 0x4, kAddressBorder = 0x8,
                            kAddressIndependentUv = 0x10;
    constexpr std::uint32_t kMiscMaskZ = 0x2, kMiscCullNone = 0x10, kMiscCullCw = 0x20, kMiscCullCcw = 0x40,
                            kMiscColorWriteEnable = 0x80, kMiscBlendOp = 0x800, kMiscSeparateAlphaBlend = 0x20000;
    constexpr std::uint32_t kRasterDither = 0x1, kRasterZTest = 0x10, kRasterFogVertex = 0x80,
                            kRasterFogTable = 0x100, kRasterMipMapLodBias = 0x2000, kRasterScissorTest = 0x1000000;
    constexpr std::uint32_t kDevExecuteSystemMemory = 0x10, kDevTlVertexSystemMemory = 0x40,
                            kDevTextureVideoMemory = 0x200, kDevDrawPrimTlVertex = 0x400,
                            kDevCanRenderAfterFlip = 0x800, kDevDrawPrimitives2 = 0x2000,
                            kDevDrawPrimitives2Ex = 0x8000, kDevHwTransformAndLight = 0x10000,
                            kDevHwRasterization = 0x80000;
    constexpr std::uint32_t kFvfTexCoordCountMask = 0xFFFF, kFvfDoNotStripElements = 0x80000;

    caps.stretchRectFilterCaps = kFilterMinPoint | kFilterMinLinear | kFilterMagPoint | kFilterMagLinear;
    caps.textureAddressCaps = kAddressWrap | kAddressMirror | kAddressClamp | kAddressBorder | kAddressIndependentUv;
    caps.primitiveMiscCaps = kMiscMaskZ | kMiscCullNone | kMiscCullCw | kMiscCullCcw | kMiscColorWriteEnable |
                             kMiscBlendOp | (caps.separateAlphaBlend ? kMiscSeparateAlphaBlend : 0);
    caps.rasterCaps = kRasterDither | kRasterZTest | kRasterFogVertex | kRasterFogTable | kRasterMipMapLodBias |
                      (caps.scissorTest ? kRasterScissorTest : 0);
    caps.devCaps = kDevExecuteSystemMemory | kDevTlVertexSystemMemory | kDevTextureVideoMemory |
                   kDevDrawPrimTlVertex | kDevCanRenderAfterFlip | kDevDrawPrimitives2 | kDevDrawPrimitives2Ex |
                   kDevHwTransformAndLight | kDevHwRasterization;
    // The low word counts the texture coordinate sets a vertex may carry.
    caps.fvfCaps = kFvfDoNotStripElements |
                   (static_cast<std::uint32_t>(std::max(caps.maxSimultaneousTextures, 0)) & kFvfTexCoordCountMask);
}

// Halves the larger side, rounding down, until it reaches 1: 256 x 64 gives 9 levels, and so does
// 300 x 200. Sizes of 1 or less give 1.
int FullMipChainLevels(int width, int height) {
    int levels = 1;
    for (int s = std::max(width, height); s > 1; s /= 2)
        ++levels;
    return levels;
}

} // namespace port::gfx
