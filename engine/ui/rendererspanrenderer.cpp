#include "engine/ui/rendererspanrenderer.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/vertexset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZB50 {

namespace {

constexpr int kCornersPerQuad = 4;
constexpr int kIndicesPerQuad = 6;
// Quads per indexed draw: their corners and indices fit the 16-bit indices
// and the draw cache's index batch.
constexpr size_t kQuadsPerDraw = 8192;
// Pixel centres lie on whole numbers: a pixel's edges are half a pixel away.
constexpr float kHalfPixel = 0.5f;
// The rasterizer sets up every quad at the cost of filling several hundred
// pixels: a text becomes one image when it has a few quads and its box is
// not mostly empty.
constexpr size_t kFewestImageQuads = 8;
constexpr size_t kImagePixelsPerQuad = 256;
constexpr int kLargestImage = 1024;
// A glyph lays up to five spans on a pixel (an outline pass and a fill pass
// of its layers, see-through ones included), and a wide outline reaches into
// its neighbours'.
constexpr int kMostImageLayers = 16;
// Pixels the kept images may hold (their copies here, their textures on
// the device); past it, the images of texts not among the last few drawn
// go, and all of them when that is not enough (a text that changes every
// frame makes an image a frame).
constexpr size_t kKeptImagePixels = size_t{1} << 20;
constexpr std::uint64_t kRecentTexts = 64;
constexpr size_t kLargestImagePixels = kKeptImagePixels / 8;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

std::uint64_t HashPixels(const std::vector<std::uint32_t>& pixels, int width) {
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(width);
    for (const std::uint32_t p : pixels)
        h = (h ^ p) * 1099511628211ull;
    return h;
}

static_assert(sizeof(TSpanVertex) == sizeof(TVertexScreen), "spans are screen vertices");

} // namespace

void TRendererSpanRenderer::PrepareUntextured() {
    if (std::shared_ptr<TBasicEffect> effect = TRenderer::GetInstance()->GetBasicEffect())
        effect->SetTexture({});
}

void TRendererSpanRenderer::StartRow(float y) {
    // Only the row right below the last one can grow its quads; a jump
    // (the next glyph, the next line) leaves nothing open.
    if (y == mRow + 1.0f && !mRowQuads.empty()) {
        mOpenQuads.swap(mRowQuads);
    } else {
        mOpenQuads.clear();
    }
    mRowQuads.clear();
    mRow = y;
}

void TRendererSpanRenderer::DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) {
    for (int i = 0; i + 1 < count; i += 2) {
        const TSpanVertex& s = vertices[i];
        const float x0 = s.x - offsets.startX - kHalfPixel;
        const float x1 = vertices[i + 1].x - offsets.endX - kHalfPixel;
        const float y0 = s.y - offsets.y - kHalfPixel;
        const float y1 = y0 + 1.0f;
        if (y0 != mRow || mRowQuads.empty()) StartRow(y0);

        // Glyph stems repeat a span row after row, and every quad costs the
        // rasterizer its setup: a span of the same ends, colour and depth as
        // a quad ending on the row above grows that quad by a row. The span
        // is then drawn where the quad is, before the spans of its row that
        // came ahead of it; that is the same picture only when it shares no
        // pixel with them, since overlapping spans blend in their order.
        auto lower = [&](std::uint32_t q) -> TSpanVertex* { return &mQuads[q * kCornersPerQuad + 2]; };
        bool shares = false;
        for (const std::uint32_t q : mRowQuads)
            shares = shares || (lower(q)[1].x < x1 && x0 < lower(q)[0].x);
        if (!shares) {
            auto open = std::find_if(mOpenQuads.begin(), mOpenQuads.end(), [&](std::uint32_t q) {
                const TSpanVertex* c = lower(q);
                return c[1].x == x0 && c[0].x == x1 && c[0].colour == s.colour && c[0].z == s.z;
            });
            if (open != mOpenQuads.end()) {
                // Its lower corners move down by the row.
                TSpanVertex* c = lower(*open);
                c[0].y = c[1].y = y1;
                mRowQuads.push_back(*open);
                mOpenQuads.erase(open);
                continue;
            }
        }
        mRowQuads.push_back(static_cast<std::uint32_t>(mQuads.size() / kCornersPerQuad));
        // Corners: upper left, upper right, lower right, lower left.
        TSpanVertex corner = s;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            corner.x = x;
            corner.y = y;
            mQuads.push_back(corner);
        }
        if (mQuads.size() == kQuadsPerDraw * kCornersPerQuad) FinishSpans();
    }
}

void TRendererSpanRenderer::FinishSpans() {
    const size_t quads = mQuads.size() / kCornersPerQuad;
    mRowQuads.clear();
    mOpenQuads.clear();
    if (quads == 0) return;
    if (quads >= kFewestImageQuads && !mNoImages && DrawAsImage(quads)) {
        mQuads.clear();
        return;
    }
    // Four corners and six indices a quad rather than six corners: a third
    // fewer vertices for the device to transform, the same two triangles.
    if (mIndices.size() < quads * kIndicesPerQuad) {
        mIndices.clear();
        for (size_t q = 0; q < kQuadsPerDraw; ++q) {
            const auto c = static_cast<std::uint16_t>(q * kCornersPerQuad);
            for (const std::uint16_t corner : {0, 1, 2, 0, 2, 3})
                mIndices.push_back(static_cast<std::uint16_t>(c + corner));
        }
    }
    // The draw cache copies what it is given, so the quads are free again at once.
    const TVertexSet set(kVertexScreen, mQuads.data(), static_cast<std::int32_t>(quads * kCornersPerQuad));
    TRenderer::GetInstance()->DrawIndexedVertices(kPrimTriangleList, set, mIndices.data(),
                                                  static_cast<std::int32_t>(quads * kIndicesPerQuad));
    mQuads.clear();
}

bool TRendererSpanRenderer::DrawAsImage(size_t quads) {
    // The box of the quads, in whole pixels; quads off the pixel grid or of
    // another depth stay quads.
    const TSpanVertex& first = mQuads[0];
    float left = first.x, top = first.y, right = first.x, bottom = first.y;
    for (size_t q = 0; q < quads; ++q) {
        const TSpanVertex* c = &mQuads[q * kCornersPerQuad];
        for (const float v : {c[0].x, c[0].y, c[2].x, c[2].y})
            if (std::floor(v + kHalfPixel) != v + kHalfPixel) return false;
        if (c[0].z != first.z || c[0].rhw != first.rhw) return false;
        left = std::min(left, c[0].x);
        top = std::min(top, c[0].y);
        right = std::max(right, c[2].x);
        bottom = std::max(bottom, c[2].y);
    }
    const float boxWidth = right - left;
    const float boxHeight = bottom - top;
    if (boxWidth > kLargestImage || boxHeight > kLargestImage ||
        boxWidth * boxHeight > static_cast<float>(quads * kImagePixelsPerQuad))
        return false;
    const int width = static_cast<int>(boxWidth);
    const int height = static_cast<int>(boxHeight);

    // Each pixel of a layer takes the colour of its span, as the span blends
    // it. A span goes one layer above the spans before it that share its
    // pixels; drawn layer after layer, every pixel blends its spans in their
    // order.
    const size_t size = static_cast<size_t>(width) * height;
    mTopLayer.assign(size, -1);
    mQuadLayers.resize(quads);
    int layers = 1;
    auto rows = [&](const TSpanVertex* c, auto&& visit) {
        const int x0 = static_cast<int>(c[0].x - left);
        const int x1 = static_cast<int>(c[2].x - left);
        for (int y = static_cast<int>(c[0].y - top); y < static_cast<int>(c[2].y - top); ++y)
            visit(static_cast<size_t>(y) * width + x0, static_cast<size_t>(y) * width + x1);
    };
    for (size_t q = 0; q < quads; ++q) {
        int layer = 0;
        rows(&mQuads[q * kCornersPerQuad], [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                layer = std::max(layer, mTopLayer[i] + 1);
        });
        if (layer >= kMostImageLayers) return false;
        rows(&mQuads[q * kCornersPerQuad], [&](size_t from, size_t to) {
            std::fill(mTopLayer.begin() + static_cast<std::ptrdiff_t>(from),
                      mTopLayer.begin() + static_cast<std::ptrdiff_t>(to), static_cast<std::int8_t>(layer));
        });
        mQuadLayers[q] = static_cast<std::int8_t>(layer);
        layers = std::max(layers, layer + 1);
    }
    if (size * layers > quads * kImagePixelsPerQuad || size * layers > kLargestImagePixels) return false;
    mCanvas.assign(size * layers, 0);
    for (size_t q = 0; q < quads; ++q) {
        const TSpanVertex* c = &mQuads[q * kCornersPerQuad];
        const size_t base = size * mQuadLayers[q];
        rows(c, [&](size_t from, size_t to) {
            std::fill(mCanvas.begin() + static_cast<std::ptrdiff_t>(base + from),
                      mCanvas.begin() + static_cast<std::ptrdiff_t>(base + to), c[0].colour);
        });
    }
    const TImage* image = FindOrMakeImage(width, height, layers);
    if (image == nullptr) return false;

    // Whole pixels, white and point sampled: each pixel blends its texel as
    // it is, the colour its span would have brought.
    TRenderer* renderer = TRenderer::GetInstance();
    std::shared_ptr<TBasicEffect> effect = renderer->GetBasicEffect();
    if (!effect) return false;
    TSpanVertex corners[kCornersPerQuad];
    const float at[kCornersPerQuad][4] = {{left, top, 0.0f, 0.0f},
                                          {right, top, 1.0f, 0.0f},
                                          {right, bottom, 1.0f, 1.0f},
                                          {left, bottom, 0.0f, 1.0f}};
    for (int i = 0; i < kCornersPerQuad; ++i)
        corners[i] = TSpanVertex{at[i][0], at[i][1], first.z, first.rhw, kWhite, at[i][2], at[i][3]};
    static constexpr std::uint16_t kQuadIndices[kIndicesPerQuad] = {0, 1, 2, 0, 2, 3};
    const std::int32_t filter = effect->GetTextureFilter();
    effect->SetTextureFilter(kFilterPoint);
    for (const auto& layer : image->layers) {
        effect->SetTexture(layer);
        renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexScreen, corners, kCornersPerQuad),
                                      kQuadIndices, kIndicesPerQuad);
    }
    // Text leaves the untextured effect behind, as its quads do.
    effect->SetTextureFilter(filter);
    effect->SetTexture({});
    return true;
}

const TRendererSpanRenderer::TImage* TRendererSpanRenderer::FindOrMakeImage(int width, int height,
                                                                             int layers) {
    ++mTexts;
    const std::uint64_t key = HashPixels(mCanvas, width);
    auto found = mImages.find(key);
    if (found != mImages.end()) {
        TImage& image = found->second;
        if (image.width == width && image.height == height && image.pixels == mCanvas) {
            image.lastUse = mTexts;
            return &image;
        }
        // Another text of the same hash: the newer one keeps the place.
        mKeptPixels -= found->second.pixels.size();
        mImages.erase(found);
    }
    if (mKeptPixels + mCanvas.size() > kKeptImagePixels) {
        std::erase_if(mImages, [&](const auto& entry) {
            const bool old = entry.second.lastUse + kRecentTexts < mTexts;
            if (old) mKeptPixels -= entry.second.pixels.size();
            return old;
        });
        if (mKeptPixels + mCanvas.size() > kKeptImagePixels) {
            mImages.clear();
            mKeptPixels = 0;
        }
    }
    TImage made{{}, width, height, mCanvas, mTexts};
    const size_t size = static_cast<size_t>(width) * height;
    for (int layer = 0; layer < layers; ++layer) {
        std::shared_ptr<TSurfaceTexture> texture =
            TSurfaceTexture::CreateBlank(width, height, true, kBlankPlain, true, false);
        std::uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!texture || !texture->Lock(pixels, pitch, kLockWriteAll)) return nullptr;
        // Texels of fewer bits than the spans' colours would change them (the
        // format is picked with the first texture on a device).
        const std::uint32_t format = GetTextureFormats().alpha;
        if (format != port::gfx::format::kA8R8G8B8 && format != port::gfx::format::kA8B8G8R8) {
            texture->Unlock();
            mNoImages = true;
            return nullptr;
        }
        const std::uint32_t* from = mCanvas.data() + size * layer;
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * pitch, from + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width) * sizeof(std::uint32_t));
        texture->Unlock();
        made.layers.push_back(std::move(texture));
    }
    mKeptPixels += mCanvas.size();
    TImage& image = mImages[key];
    image = std::move(made);
    return &image;
}

} // namespace ZB50
