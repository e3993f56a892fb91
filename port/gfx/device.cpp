#include "port/gfx/device.h"

#include <algorithm>

namespace port::gfx {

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

std::uint32_t FvfStride(std::uint32_t f) {
    constexpr std::uint32_t kKnown = fvf::kXyz | fvf::kXyzRhw | fvf::kNormal | fvf::kDiffuse | fvf::kTex1;
    if (f & ~kKnown) return 0;
    const bool xyz = f & fvf::kXyz, rhw = f & fvf::kXyzRhw;
    if (xyz == rhw) return 0; // exactly one position kind
    if (rhw && (f & fvf::kNormal)) return 0;
    std::uint32_t size = xyz ? 12 : 16;
    if (f & fvf::kNormal) size += 12;
    if (f & fvf::kDiffuse) size += 4;
    if (f & fvf::kTex1) size += 8;
    return size;
}

std::uint32_t VerticesForPrimitives(std::uint32_t type, std::uint32_t n) {
    if (n == 0) return 0;
    switch (type) {
    case prim::kPointList:
        return n;
    case prim::kLineList:
        return n * 2;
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

int FullMipChainLevels(int width, int height) {
    int levels = 1;
    for (int s = std::max(width, height); s > 1; s /= 2)
        ++levels;
    return levels;
}

} // namespace port::gfx
